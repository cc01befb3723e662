/*
 * Turns mouse and enabled-change events into one of four states and paints the picture belonging
 * to it. State changes after construction go through SetState, which stores the state, requests a
 * repaint and then calls OnChangeState, so the callback already reads the new state.
 */
#include "vxImageButton.h"

#include "vxPictureList.h"

#include <QMouseEvent>
#include <QPainter>

TImageButton::TImageButton(QWidget* Parent) : QWidget(Parent), FState(isEnabled() ? ibstReleased : ibstDisabled) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt sends move events only while a button is held, and ibstFocused would not
  // be reached by hovering.
  setMouseTracking(true);
}

void TImageButton::SetImageList(TPictureList* List) {
  FImageList = List;
  update();
}

void TImageButton::SetState(TImageButtonState State) {
  if (State == FState) return;
  FState = State;
  update();
  if (OnChangeState) OnChangeState(this, State);
}

void TImageButton::paintEvent(QPaintEvent*) {
  // The order must match TImageButtonState, since the state is the index into this array.
  const int32_t indices[] = {StateDisabledImageIndex, StateReleasedImageIndex, StateFocusedImageIndex,
                             StatePressedImageIndex};
  const int32_t index = indices[FState];
  if (!FImageList || index < 0) return;
  QPainter p(this);
  const uint32_t rgb = ColorToRGB(Color);
  // Red is in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  p.fillRect(rect(), QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
  p.drawPixmap(0, 0, FImageList->Pixmap(index));
}

void TImageButton::mousePressEvent(QMouseEvent* Event) {
  if (!isEnabled()) return;
  SetState(rect().contains(Event->position().toPoint()) ? ibstPressed : ibstReleased);
}

void TImageButton::mouseMoveEvent(QMouseEvent* Event) {
  if (!isEnabled() || (Event->buttons() & Qt::LeftButton)) return;
  SetState(rect().contains(Event->position().toPoint()) ? ibstFocused : ibstReleased);
}

void TImageButton::mouseReleaseEvent(QMouseEvent* Event) {
  if (!isEnabled()) return;
  // Worked out before SetState overwrites FState. The position is tested again because a drag
  // outside keeps the pressed state.
  const bool click =
      FState == ibstPressed && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint());
  SetState(ibstReleased);
  if (click && OnClick) OnClick(this);
}

void TImageButton::leaveEvent(QEvent*) {
  if (FState == ibstFocused) SetState(ibstReleased);
}

void TImageButton::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::EnabledChange) SetState(isEnabled() ? ibstReleased : ibstDisabled);
  QWidget::changeEvent(Event);
}
