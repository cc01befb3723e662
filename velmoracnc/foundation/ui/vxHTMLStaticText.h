// A rich-text label for the small HTML dialect the program writes (FONT color/face/size, B, I, U, P align, BR, and
// IND x="n", an indentation of n pixels at that point of the line) with blinking: text inside <BLINK> ... </BLINK> is shown during the first half of the program's 700 ms blink cycle and
// left out during the second half. Qt's rich text has no blinking, so the label keeps the text as written (text())
// and shows a rendering of it; StepBlink, driven by its owner's timer, switches the rendering when the half changes.
//
// text()/setText() hide QLabel's on purpose: SetHTMLabelText/SetHTMLStaticText compare and write the text as written,
// so an unchanged text never causes a repaint.
#pragma once

#include <QLabel>
#include <QString>

#include <cstdint>

// The visible half of the program's blink cycle: the first 351 ms of every 700.
constexpr int64_t kBlinkCycleMs = 700;
constexpr int64_t kBlinkFirstHalfLastMs = 350;
inline bool BlinkFirstHalf(int64_t TickMs) { return TickMs % kBlinkCycleMs <= kBlinkFirstHalfLastMs; }

class THTMLStaticText : public QLabel {
  Q_OBJECT
 public:
  explicit THTMLStaticText(QWidget* Parent = nullptr);

  // The text as written (with its BLINK tags).
  QString text() const { return FText; }
  void setText(const QString& Text);

  void SetBlinkEnabled(bool Value);
  // Takes the blink half of the program clock's current millisecond; re-renders only when the half changed.
  void StepBlink();
  // The text shown now (BLINK spans resolved).
  QString RenderedText() const { return QLabel::text(); }

  // The text as shown for one half of the blink cycle.
  static QString Render(const QString& Text, bool BlinkVisible);

 signals:
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

 private:
  void Show();

  QString FText;
  bool FBlinkEnabled = false;
  bool FBlinkVisible = true;
};
