/*
 * Paints a widget with a linear gradient of two colours, or of three joined in the middle. The
 * setters store a value and ask for a repaint just when it differs, so repeating a call costs
 * nothing. paintEvent then reads the stored colours and leaves the filling to FillGradientRect,
 * which it calls twice when the middle colour is enabled.
 */
#include "vxGradientArea.h"

#include <QLinearGradient>
#include <QPainter>

// Mouse events pass through to the widget beneath, so a separator does not swallow clicks.
TGradientArea::TGradientArea(QWidget* Parent) : QWidget(Parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void TGradientArea::SetColor(const QColor& Value) {
  if (FColor == Value) return;
  FColor = Value;
  update();
}

void TGradientArea::SetColorMiddle(const QColor& Value) {
  if (FColorMiddle == Value) return;
  FColorMiddle = Value;
  update();
}

void TGradientArea::SetColorMiddleEnabled(bool Value) {
  if (FColorMiddleEnabled == Value) return;
  FColorMiddleEnabled = Value;
  update();
}

void TGradientArea::SetColorTo(const QColor& Value) {
  if (FColorTo == Value) return;
  FColorTo = Value;
  update();
}

void TGradientArea::SetDirection(TGradientDirection Value) {
  if (FDirection == Value) return;
  FDirection = Value;
  update();
}

// The palette is read once, at the call: after a palette change the colours stay as they were
// until this is called again.
void TGradientArea::SetSeparatorColors() {
  const QPalette p = palette();
  SetColor(p.color(QPalette::Button));
  SetColorMiddle(p.color(QPalette::Dark));
  SetColorTo(p.color(QPalette::Button));
}

void FillGradientRect(QPainter& Painter, const QRect& Rect, const QColor& From, const QColor& To,
                      TGradientDirection Direction) {
  if (Rect.isEmpty()) return;
  const auto solid = [](const QColor& c) { return c.isValid() ? c : QColor(Qt::black); };
  const int length = Direction == gdHorizontal ? Rect.width() : Rect.height();
  if (length == 1) {
    // A single pixel along the gradient shows its start colour.
    Painter.fillRect(Rect, solid(From));
    return;
  }
  // Pixel centres of the first and last row (column) carry the two colours exactly.
  const QPointF start = Direction == gdHorizontal ? QPointF(Rect.left() + 0.5, 0) : QPointF(0, Rect.top() + 0.5);
  const QPointF stop = Direction == gdHorizontal ? QPointF(Rect.right() + 0.5, 0) : QPointF(0, Rect.bottom() + 0.5);
  QLinearGradient g(start, stop);
  g.setColorAt(0, solid(From));
  g.setColorAt(1, solid(To));
  Painter.fillRect(Rect, g);
}

void TGradientArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  if (!FColorMiddleEnabled) {
    FillGradientRect(painter, QRect(0, 0, w, h), FColor, FColorTo, FDirection);
    return;
  }
  // The second half takes the odd pixel: height 5 gives rows 0-1 and 2-4, with the middle colour
  // on rows 1 and 2. At size 1 the first half is empty and is skipped, which leaves one pixel of
  // the middle colour.
  if (FDirection == gdHorizontal) {
    FillGradientRect(painter, QRect(0, 0, w / 2, h), FColor, FColorMiddle, FDirection);
    FillGradientRect(painter, QRect(w / 2, 0, w - w / 2, h), FColorMiddle, FColorTo, FDirection);
  } else {
    FillGradientRect(painter, QRect(0, 0, w, h / 2), FColor, FColorMiddle, FDirection);
    FillGradientRect(painter, QRect(0, h / 2, w, h - h / 2), FColorMiddle, FColorTo, FDirection);
  }
}
