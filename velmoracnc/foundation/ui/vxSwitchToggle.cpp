/*
 * Paints a checkable button as a knob on a rounded track; the checked state lives in
 * QAbstractButton, and only the background colour is kept here.
 */
#include "vxSwitchToggle.h"

#include <QPainter>
#include <QPalette>

TSwitchToggle::TSwitchToggle(QWidget* Parent) : QAbstractButton(Parent), FBackgroundColor(palette().base().color()) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
}

void TSwitchToggle::SetBackgroundColor(const QColor& Value) {
  if (FBackgroundColor == Value) return;
  FBackgroundColor = Value;
  update();
}

QSize TSwitchToggle::sizeHint() const { return {44, 22}; }

void TSwitchToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), FBackgroundColor);
  const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
  const QColor on = isEnabled() ? palette().highlight().color() : palette().mid().color();
  painter.setPen(palette().dark().color());
  painter.setBrush(isChecked() ? on : palette().button().color());
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // The knob is a circle 2 pixels inside the top and bottom edges. At the hinted 44 x 22 it is 18
  // wide and starts at x = 2 when off and at 44 - 18 - 2 = 24 when on.
  const qreal knob = height() - 4;
  const qreal x = isChecked() ? width() - knob - 2 : 2;
  painter.setBrush(palette().light().color());
  painter.drawEllipse(QRectF(x, 2, knob, knob));
}
