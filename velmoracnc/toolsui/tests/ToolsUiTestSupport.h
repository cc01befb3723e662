// What the tests of the tools windows share: one application object for the whole test program, and a wait for a
// condition while events run.
#pragma once

#include "TestCommon.h"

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
