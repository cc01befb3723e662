// The one application object of the foundation's window tests, created by the first test that needs it.
#pragma once

#include <QApplication>

inline QApplication& FoundationUiTestApp() {
  static int argc = 1;
  static char name[] = "foundation_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
