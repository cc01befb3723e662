// The tables of the window: its actions with what they execute and what enables them, and its edits with the rule
// that accepts a text. Private to the window's files.
#pragma once

#include "vxDesktopView.h"

#include <QString>

class QAction;
class QLineEdit;

struct TDesktopView::TActionRow {
  QAction* Action = nullptr;
  // Runs the engine call; its Boolean result is not shown.
  std::function<void(TDesktopView&)> Execute;
  // Whether the action is enabled while connected.
  std::function<bool(const TAPIEnabledCommands&)> Enabled;
};

struct TDesktopView::TEditRule {
  QLineEdit* Edit = nullptr;
  // Stores the trimmed text when it is acceptable; null for an edit without a rule.
  std::function<void(TDesktopView&, const QString&)> Accept;
};

// Jog codes of the twelve jog buttons in their order (code = index + 1; 0 stops the jog).
constexpr int JogButtonCount = 12;
constexpr int JogStopCode = 0;
inline const char* const JogButtonCaptions[JogButtonCount] = {"X -", "X +", "Y -", "Y +", "Z -", "Z +",
                                                              "A -", "A +", "B -", "B +", "C -", "C +"};
inline int JogAxisOf(int ButtonIndex) { return ButtonIndex / 2; }
