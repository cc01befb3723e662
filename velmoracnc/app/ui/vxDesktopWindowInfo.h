// A window's place as the desktop file keeps it ("window_info": "left", "top", "width", "height", and for the main
// window "state" and "editor_width"), read with the command-line options that win over it, and held on the screen:
// a window wider or taller than the screen is cut to it, and at least a quarter of the main window's minimum size
// stays on the screen on every side.
#pragma once

#include "vxIMemento.h"

#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

struct TCommandLineOptions;

// Window states of the file: 0 normal, 1 minimised, 2 maximised.
enum TDesktopWindowState : int32_t { dwst_Normal, dwst_Minimised, dwst_Maximised };

struct TDesktopWindowInfo {
  QRect Rect;  // the normal (restored) rectangle
  int32_t State = dwst_Normal;
  // The editor panel's width, when the file gives one (never below 1).
  std::optional<int32_t> EditorWidth;
};

// Holds Rect on a screen of size Screen, with the margins of a window of minimum size Minimum.
QRect HoldDesktopWindowOnScreen(QRect Rect, QSize Screen, QSize Minimum);

// The main window's "window_info" over Current: each value the element has, then the /left, /top, /width, /height and
// /state options where given; held on the screen.
TDesktopWindowInfo ReadDesktopWindowInfo(const IMementoPtr& WindowInfo, const TDesktopWindowInfo& Current,
                                         const TCommandLineOptions& Options, QSize Screen, QSize Minimum);
// Another window's "window_info" over Current (no options): held on the screen.
QRect ReadWindowRect(const IMementoPtr& WindowInfo, const QRect& Current, QSize Screen, QSize Minimum);

void WriteWindowRect(const IMementoPtr& WindowInfo, const QRect& Rect);
void WriteDesktopWindowInfo(const IMementoPtr& WindowInfo, const TDesktopWindowInfo& Info);
