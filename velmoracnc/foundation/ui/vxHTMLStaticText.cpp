/*
 * Shows text with blinking spans and indentations in a QLabel, which knows neither. The text as
 * written stays in FText, and Show passes it through Render to the base label whenever the text,
 * the blink setting or the visible half changes.
 */
#include "vxHTMLStaticText.h"

#include "vxTimeUtils.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>

THTMLStaticText::THTMLStaticText(QWidget* Parent) : QLabel(Parent) {
  setTextFormat(Qt::RichText);
  setTextInteractionFlags(Qt::NoTextInteraction);
}

namespace {

// A transparent picture one pixel high: stretched to the indentation's width, it moves what follows on the line.
const QString& IndentPictureSource() {
  static const QString source = []() {
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::transparent);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixel.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
  }();
  return source;
}

}  // namespace

QString THTMLStaticText::Render(const QString& Text, bool BlinkVisible) {
  // The lazy match ends at the nearest closing tag, so two spans on one line stay separate. A
  // BLINK tag without a closing one is not matched.
  static const QRegularExpression blink(
      QStringLiteral("<BLINK>(.*?)</BLINK>"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression indent(QStringLiteral("<IND\\s+x\\s*=\\s*\"?(\\d{1,4})\"?\\s*/?>"),
                                         QRegularExpression::CaseInsensitiveOption);
  QString out = Text;
  out.replace(blink, BlinkVisible ? QStringLiteral("\\1") : QString());
  // arg() fills in only the picture source; the \1 is left for replace(), so <IND x="12"> becomes
  // a picture with width="12".
  out.replace(indent, QStringLiteral("<img src=\"%1\" width=\"\\1\" height=\"1\">").arg(IndentPictureSource()));
  return out;
}

void THTMLStaticText::setText(const QString& Text) {
  FText = Text;
  Show();
}

void THTMLStaticText::SetBlinkEnabled(bool Value) {
  if (FBlinkEnabled == Value) return;
  FBlinkEnabled = Value;
  FBlinkVisible = true;
  Show();
}

void THTMLStaticText::StepBlink() {
  if (!FBlinkEnabled) return;
  // Tick 350 is still in the visible half, 351 starts the hidden one and 700 is visible again.
  // Labels reading the same clock blink in step.
  const bool visible = BlinkFirstHalf(GetTickCount64());
  if (visible == FBlinkVisible) return;
  FBlinkVisible = visible;
  // A text without a blinking span looks the same in both halves: nothing to repaint.
  if (FText.contains(QLatin1String("<BLINK>"), Qt::CaseInsensitive)) Show();
}

void THTMLStaticText::Show() { QLabel::setText(Render(FText, !FBlinkEnabled || FBlinkVisible)); }

void THTMLStaticText::mouseDoubleClickEvent(QMouseEvent* Event) {
  QLabel::mouseDoubleClickEvent(Event);
  emit DoubleClicked();
}
