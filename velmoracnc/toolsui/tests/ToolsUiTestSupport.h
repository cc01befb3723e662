// What the tests of the tools windows share: one application object for the whole test program, and a wait for a
// condition while events run.
#pragma once

#include <QApplication>

#include <chrono>
#include <functional>

inline QApplication& ToolsUiApp() {
  static int argc = 1;
  static char name[] = "toolsui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

inline bool PumpUntil(const std::function<bool()>& Condition, int MaxMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxMs);
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}
