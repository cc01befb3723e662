/*
 * Turns mouse, touch, enable and hide events into one pad state and paints the picture that
 * belongs to it. Press, hover and release handlers work out the new state, looking up the button
 * under the pointer in the mask picture, and pass it to SetState, where FState changes after
 * construction and the owner is called. The picture list and its indexes have to be set first:
 * without a mask, GetButtonAt answers -1 and a press ends in the released state. CheckCapture
 * relies on the owner calling it repeatedly, since a lost grab is noticed only there.
 */
#include "vxJoypad.h"

#include "vxAppUiLog.h"
#include "vxExceptionUtils.h"
#include "vxPictureList.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

TJoypadText::TJoypadText(QWidget* Parent) : QWidget(Parent) {
  // Qt then erases nothing before a paint, so paintEvent has to fill the background itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
  // Moves must arrive with no button held, or the hover states would never be entered.
  setMouseTracking(true);
  FState = isEnabled() ? jpstReleased : jpstDisabled;
}

void TJoypadText::SetImageList(const TPictureList* List) {
  FImageList = List;
  // The mask is converted once, at the first hit test, and dropped only here; StateMaskImageIndex
  // should therefore be set before that test.
  FBitmapMask = QImage();
  update();
}

// With 4 buttons the hover pictures are 3 to 6 and the pressed ones 7 to 10; buttons 5 to 8 get
// -1.
void TJoypadText::UseStandardImageIndexes(int Buttons) {
  StateDisabledImageIndex = 0;
  StateReleasedImageIndex = 1;
  StateMaskImageIndex = 2;
  for (int b = 0; b < kJoypadButtonCount; ++b) {
    StateFocusedImageIndex[size_t(b)] = b < Buttons ? 3 + b : -1;
    StatePressedImageIndex[size_t(b)] = b < Buttons ? 3 + Buttons + b : -1;
  }
}

void TJoypadText::SetText(int Index, const QString& Text, QPoint Position) {
  if (Index < 1 || Index > kJoypadButtonCount) return;
  FTexts[size_t(Index - 1)] = Text;
  FTextPositions[size_t(Index - 1)] = Position;
}

void TJoypadText::SetState(TJoypadState State) {
  if (State == FState) return;
  const bool wasPressed = IsJoypadPressed(FState);
  FState = State;
  // The grab goes before the owner is told, so its handler runs with the mouse already free.
  if (wasPressed && !IsJoypadPressed(State) && mouseGrabber() == this) releaseMouse();
  update();
  if (OnChangeState) OnChangeState(this, State);
}

int TJoypadText::GetButtonAt(int X, int Y) {
  return CallProtected(lcAppUi, Q_FUNC_INFO, [&]() -> int {
    if (!FImageList || StateMaskImageIndex < 0 || StateMaskImageIndex >= FImageList->Count()) return -1;
    if (FBitmapMask.isNull())
      FBitmapMask = FImageList->Image(StateMaskImageIndex).convertToFormat(QImage::Format_RGB32);
    // Callers treat both -1 and a blue value outside 1 to 8 as no button.
    if (!FBitmapMask.valid(X, Y)) return -1;
    // The mask is drawn as 0x00BBGGRR: the button number is its blue component.
    return qBlue(FBitmapMask.pixel(X, Y));
  });
}

void TJoypadText::Press(QPoint Point) {
  FLast = QPoint(-1000, -1000);
  if (!isEnabled()) return;
  const int button = GetButtonAt(Point.x(), Point.y());
  SetState(button >= 1 && button <= kJoypadButtonCount ? JoypadPressedState(button) : jpstReleased);
  // This tests FState again, not the button, because the OnChangeState handler may already have
  // changed the state. A touch takes no grab.
  if (IsJoypadPressed(FState) && !FTouchActive && isVisible()) grabMouse();
  if (OnMouseDown) OnMouseDown(this);
}

void TJoypadText::Release() {
  FLast = QPoint(-1000, -1000);
  if (isEnabled()) SetState(jpstReleased);
}

void TJoypadText::mousePressEvent(QMouseEvent* Event) {
  QWidget::mousePressEvent(Event);
  if (Event->button() == Qt::LeftButton) Press(Event->position().toPoint());
}

void TJoypadText::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  // Press and Release reset FLast, so the next move is evaluated even at an unchanged position.
  if (p == FLast) return;
  FLast = p;
  QWidget::mouseMoveEvent(Event);
  // While the button is held the press stays on its button, even if the pointer slides off it.
  if (!isEnabled() || (Event->buttons() & Qt::LeftButton) || IsJoypadPressed(FState)) return;
  const int button = GetButtonAt(p.x(), p.y());
  SetState(button >= 1 && button <= kJoypadButtonCount ? JoypadFocusedState(button) : jpstReleased);
}

void TJoypadText::mouseReleaseEvent(QMouseEvent* Event) {
  QWidget::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton) Release();
}

void TJoypadText::leaveEvent(QEvent* Event) {
  QWidget::leaveEvent(Event);
  // A pressed state survives leaving the pad; its release arrives through the grab.
  if (IsJoypadFocused(FState)) SetState(jpstReleased);
}

void TJoypadText::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::EnabledChange) SetState(isEnabled() ? jpstReleased : jpstDisabled);
}

void TJoypadText::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  // The end of a touch may not reach a hidden pad, and a flag left set would switch CheckCapture
  // off.
  FTouchActive = false;
  if (IsJoypadPressed(FState)) SetState(jpstReleased);
}

void TJoypadText::CheckCapture() {
  // A touch press holds no grab, so without this exception the check would release it at once.
  if (!IsJoypadPressed(FState) || FTouchActive) return;
  if (mouseGrabber() != this || QApplication::activePopupWidget() != nullptr) {
    qCInfo(lcAppUi) << "jog pad lost the pointer while pressed; released";
    SetState(jpstReleased);
  }
}

bool TJoypadText::event(QEvent* Event) {
  switch (Event->type()) {
    case QEvent::TouchBegin: {
      // A finger presses at once, without waiting for a press-and-hold.
      const auto* touch = static_cast<QTouchEvent*>(Event);
      if (!touch->points().isEmpty()) {
        // Set before Press, which reads it to decide about the grab.
        FTouchActive = true;
        Press(touch->points().first().position().toPoint());
      }
      Event->accept();
      return true;
    }
    // A sliding finger keeps the button it first pressed.
    case QEvent::TouchUpdate: Event->accept(); return true;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      FTouchActive = false;
      Release();
      Event->accept();
      return true;
    default: return QWidget::event(Event);
  }
}

int TJoypadText::ImageIndex(TJoypadState State) const {
  if (State == jpstDisabled) return StateDisabledImageIndex;
  if (State == jpstReleased) return StateReleasedImageIndex;
  // Only states with a button 1 to 8 get here, so the index stays within 0 to 7.
  if (IsJoypadFocused(State)) return StateFocusedImageIndex[size_t(JoypadStateButton(State) - 1)];
  return StatePressedImageIndex[size_t(JoypadStateButton(State) - 1)];
}

void TJoypadText::paintEvent(QPaintEvent*) {
  if (!FImageList || FImageList->Count() == 0) return;
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(backgroundRole()));
  const int index = ImageIndex(FState);
  // A state without a picture paints the background only, never a stale picture.
  if (index < 0 || index >= FImageList->Count()) return;
  painter.drawImage(0, 0, FImageList->Image(index));
  QFont f = font();
  f.setBold(true);
  painter.setFont(f);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(FState == jpstDisabled ? TextDisabledColor : TextEnabledColor);
  for (int i = 0; i < kJoypadButtonCount; ++i) {
    if (FTexts[size_t(i)].isEmpty()) continue;
    painter.drawText(QRect(FTextPositions[size_t(i)], QSize(width(), height())), Qt::AlignLeft | Qt::AlignTop,
                     FTexts[size_t(i)]);
  }
}
