// What the core asks of the windowed layer without linking it: the busy cursor, the list of top-level windows and
// the state of the Esc key.
// The windowed program installs the hooks at start-up; without them the core does without (headless, tests).
#pragma once

#include <QList>
#include <QObject>

#include <functional>

struct TUiHooks {
  std::function<void()> BeginBusyCursor;
  std::function<void()> EndBusyCursor;
  // The application's top-level windows and modules, in creation order where known.
  std::function<QList<QObject*>()> TopLevelComponents;
  // The Esc key is held down now, whichever window has the focus (the operator's way to stop a long wait).
  std::function<bool()> EscapeKeyDown;
};

void SetUiHooks(const TUiHooks& hooks);
TUiHooks GetUiHooks();

// Shows the busy cursor for its lifetime (when the windowed layer provides one).
class TBusyCursorScope {
 public:
  explicit TBusyCursorScope(bool Enabled = true);
  ~TBusyCursorScope();
  TBusyCursorScope(const TBusyCursorScope&) = delete;
  TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;

 private:
  std::function<void()> FEnd;
};
