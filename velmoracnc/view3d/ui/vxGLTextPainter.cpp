/*
 * Turns a scene font into a QFont and uses that one conversion both to paint a text into an image
 * and to measure its width, so the measured width and the picture's width agree.
 * InstallSceneTextMeasurer hands the measuring part to TGLBitmapFont.
 */
#include "vxGLTextPainter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Families of the Windows desktop that scene fonts name; anything else is asked of the font system as it is.
bool IsWindowsFamily(const QString& Family) {
  static const char* const families[] = {"Tahoma",   "MS Sans Serif", "Microsoft Sans Serif", "Arial",
                                         "Segoe UI", "Verdana",       "Courier New",          "Times New Roman"};
  for (const char* f : families)
    if (Family.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) return true;
  return false;
}

QColor ToQColor(const TGLColor& C) {
  // Components outside 0 to 1 are clamped first: a red of 1.3 is painted as 1.0.
  return QColor::fromRgbF(std::clamp(C.r, 0.0f, 1.0f), std::clamp(C.g, 0.0f, 1.0f), std::clamp(C.b, 0.0f, 1.0f),
                          std::clamp(C.a, 0.0f, 1.0f));
}

}  // namespace

QFont SceneFontToQFont(const TGLBitmapFont& Font) {
  QFont f(IsWindowsFamily(Font.FontName()) || Font.FontName().isEmpty() ? QStringLiteral("DejaVu Sans")
                                                                        : Font.FontName());
  // Qt takes only pixel sizes above 0, so a height of 0 or less becomes 1.
  f.setPixelSize(std::max(1, Font.PixelHeight()));
  f.setBold(Font.Bold());
  f.setStyleStrategy(Font.AntiAliased() ? QFont::PreferAntialias : QFont::NoAntialias);
  return f;
}

QImage PaintSceneText(const TGLBitmapFont& Font, const QString& Text) {
  const QFont font = SceneFontToQFont(Font);
  const QFontMetrics metrics(font);
  // An empty text advances by 0, and an image of width 0 is null and cannot be painted on.
  const int width = std::max(1, metrics.horizontalAdvance(Text));
  const int height = std::max(1, metrics.height());
  QImage image(width, height, QImage::Format_RGBA8888);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(ToQColor(Font.Color()));
  p.setRenderHint(QPainter::TextAntialiasing, Font.AntiAliased());
  // drawText places the baseline, so the ascent as y puts the top of the line at row 0.
  p.drawText(0, metrics.ascent(), Text);
  p.end();
  return image;
}

void InstallSceneTextMeasurer() {
  TGLBitmapFont::SetTextMeasurer([](const TGLBitmapFont& Font, const QString& Text) {
    return QFontMetrics(SceneFontToQFont(Font)).horizontalAdvance(Text);
  });
}
