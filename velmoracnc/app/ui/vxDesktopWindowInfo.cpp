/*
 * Turns a stored window element into a usable rectangle and writes it back. Reading starts from
 * the caller's current values, overlays what the element holds, then for the main window the
 * command-line options, and passes the result through HoldDesktopWindowOnScreen last, so no later
 * source can push the window off the screen. Writing stores the values as given, because the
 * screen check belongs to reading.
 */
#include "vxDesktopWindowInfo.h"

#include "vxModuleInfo.h"

#include <algorithm>

namespace {

struct TRectValues {
  int32_t Left, Top, Width, Height;
};

TRectValues ValuesOf(const QRect& R) { return {R.left(), R.top(), R.width(), R.height()}; }

// V must come in filled: a value the element lacks is meant to keep what V already holds.
void ReadRect(const IMementoPtr& WindowInfo, TRectValues& V) {
  WindowInfo->GetInteger(QStringLiteral("left"), V.Left);
  WindowInfo->GetInteger(QStringLiteral("top"), V.Top);
  WindowInfo->GetInteger(QStringLiteral("width"), V.Width);
  WindowInfo->GetInteger(QStringLiteral("height"), V.Height);
}

}  // namespace

// Size is cut before position, since the left and top checks use the final width and height. With
// a screen 1920 wide and a minimum width of 800 the margin is 200: Left 1900 becomes 1720, and
// Left -1000 with Width 900 becomes -700.
QRect HoldDesktopWindowOnScreen(QRect Rect, QSize Screen, QSize Minimum) {
  TRectValues v = ValuesOf(Rect);
  const int32_t marginX = Minimum.width() / 4;
  const int32_t marginY = Minimum.height() / 4;
  // Not larger than the screen.
  if (Screen.width() < v.Width) {
    v.Left = 0;
    v.Width = Screen.width();
  }
  if (Screen.height() < v.Height) {
    v.Top = 0;
    v.Height = Screen.height();
  }
  // Not beyond the right and bottom edges.
  if (Screen.width() - v.Left < marginX) v.Left = Screen.width() - marginX;
  if (Screen.height() - v.Top < marginY) v.Top = Screen.height() - marginY;
  // Not beyond the left and top edges.
  if (v.Left + v.Width < marginX) v.Left = marginX - v.Width;
  if (v.Top + v.Height < marginY) v.Top = marginY - v.Height;
  return QRect(v.Left, v.Top, v.Width, v.Height);
}

TDesktopWindowInfo ReadDesktopWindowInfo(const IMementoPtr& WindowInfo, const TDesktopWindowInfo& Current,
                                         const TCommandLineOptions& Options, QSize Screen, QSize Minimum) {
  TDesktopWindowInfo info = Current;
  if (!WindowInfo) return info;
  TRectValues v = ValuesOf(Current.Rect);
  ReadRect(WindowInfo, v);
  // Pairs each option with the value it replaces; an option not given leaves that value alone.
  const std::pair<const TCmdLineInteger*, int32_t*> options[] = {
      {&Options.Left, &v.Left}, {&Options.Top, &v.Top}, {&Options.Width, &v.Width}, {&Options.Height, &v.Height}};
  for (const auto& [option, value] : options)
    if (option->Given) *value = option->Value;
  info.Rect = HoldDesktopWindowOnScreen(QRect(v.Left, v.Top, v.Width, v.Height), Screen, Minimum);
  WindowInfo->GetInteger(QStringLiteral("state"), info.State);
  if (Options.State.Given) info.State = Options.State.Value;
  int32_t editorWidth = 0;
  // A stored 0 or negative width becomes 1; without the entry, Current's width stays.
  if (WindowInfo->GetInteger(QStringLiteral("editor_width"), editorWidth)) info.EditorWidth = std::max(editorWidth, 1);
  return info;
}

QRect ReadWindowRect(const IMementoPtr& WindowInfo, const QRect& Current, QSize Screen, QSize Minimum) {
  if (!WindowInfo) return Current;
  TRectValues v = ValuesOf(Current);
  ReadRect(WindowInfo, v);
  return HoldDesktopWindowOnScreen(QRect(v.Left, v.Top, v.Width, v.Height), Screen, Minimum);
}

void WriteWindowRect(const IMementoPtr& WindowInfo, const QRect& Rect) {
  WindowInfo->PutInteger(QStringLiteral("left"), Rect.left());
  WindowInfo->PutInteger(QStringLiteral("top"), Rect.top());
  WindowInfo->PutInteger(QStringLiteral("width"), Rect.width());
  WindowInfo->PutInteger(QStringLiteral("height"), Rect.height());
}

void WriteDesktopWindowInfo(const IMementoPtr& WindowInfo, const TDesktopWindowInfo& Info) {
  WriteWindowRect(WindowInfo, Info.Rect);
  WindowInfo->PutInteger(QStringLiteral("state"), Info.State);
  // No entry is written while the width is unset, so a later read can tell unset from a number.
  if (Info.EditorWidth) WindowInfo->PutInteger(QStringLiteral("editor_width"), *Info.EditorWidth);
}
