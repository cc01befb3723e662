/*
 * Supplies the SVG text of a named icon, from an installed provider or else from the compiled-in
 * resources, and paints such a text as a one-colour image.
 */
#include "vxGCodeEditorIcons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

TSVGImageTextProvider& Provider() {
  static TSVGImageTextProvider provider;
  return provider;
}

QString BuiltInSVGText(const QString& Name) {
  QFile file(QStringLiteral(":/toolsui/icons/%1.svg").arg(Name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

void SetGCodeEditorSVGProvider(TSVGImageTextProvider P) { Provider() = std::move(P); }

QString GCodeEditorSVGImageText(const QString& Name) {
  // An installed provider has the last word: its empty answer is not replaced by the built-in
  // copy.
  if (Provider()) return Provider()(Name);
  return BuiltInSVGText(Name);
}

QImage RenderFixedColorIcon(const QString& SvgText, int Size, const QColor& Color) {
  if (SvgText.isEmpty() || Size <= 0) return {};
  QSvgRenderer renderer(SvgText.toUtf8());
  if (!renderer.isValid()) return {};
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);
  QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, and the SourceIn step below keeps whatever alpha it
  // finds, so the square must start out transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, Size, Size));
  // One colour for every shape: keep the icon's coverage, replace its colours.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), Color);
  painter.end();
  return image;
}
