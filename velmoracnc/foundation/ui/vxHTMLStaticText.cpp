#include "vxHTMLStaticText.h"

#include "vxTimeUtils.h"

#include <QMouseEvent>
#include <QRegularExpression>

THTMLStaticText::THTMLStaticText(QWidget* Parent) : QLabel(Parent) {
  setTextFormat(Qt::RichText);
  setTextInteractionFlags(Qt::NoTextInteraction);
}

QString THTMLStaticText::Render(const QString& Text, bool BlinkVisible) {
  static const QRegularExpression blink(
      QStringLiteral("<BLINK>(.*?)</BLINK>"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  QString out = Text;
  out.replace(blink, BlinkVisible ? QStringLiteral("\\1") : QString());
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
