// Where a floating window restored from the desktop file goes, so that a place saved on a larger or another screen
// never leaves it out of reach.
#pragma once

#include <QRect>
#include <QSize>

// Where a window saved at Window goes on Screen: a window larger than the screen takes the screen's width (height)
// from its left (top); otherwise at least a quarter of Minimum stays on the screen at each edge.
QRect HoldWindowOnScreen(QRect Window, const QRect& Screen, const QSize& Minimum);
