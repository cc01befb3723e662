/*
 * Moves or shrinks a saved window rectangle to fit a screen, treating width and height
 * independently.
 */
#include "vxWindowPlacement.h"

QRect HoldWindowOnScreen(QRect Window, const QRect& Screen, const QSize& Minimum) {
  if (Window.width() > Screen.width()) {
    Window.moveLeft(Screen.left());
    Window.setWidth(Screen.width());
  } else {
    // QRect's right is left + width - 1, hence the ones below. With a minimum width of 400 on a
    // screen spanning 0 to 1919, keep is 100 and left is at most 1820.
    const int keep = Minimum.width() / 4;
    if (Window.left() > Screen.right() + 1 - keep) Window.moveLeft(Screen.right() + 1 - keep);
    if (Window.right() + 1 < Screen.left() + keep) Window.moveRight(Screen.left() + keep - 1);
  }
  if (Window.height() > Screen.height()) {
    Window.moveTop(Screen.top());
    Window.setHeight(Screen.height());
  } else {
    const int keep = Minimum.height() / 4;
    if (Window.top() > Screen.bottom() + 1 - keep) Window.moveTop(Screen.bottom() + 1 - keep);
    if (Window.bottom() + 1 < Screen.top() + keep) Window.moveBottom(Screen.top() + keep - 1);
  }
  return Window;
}
