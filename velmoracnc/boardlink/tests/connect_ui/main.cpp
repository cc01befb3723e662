// The dialog tests need an application object with widgets (offscreen platform by default, Xvfb for screenshots).
#include <QApplication>

#include <gtest/gtest.h>

int main(int Argc, char** Argv) {
  QApplication app(Argc, Argv);
  ::testing::InitGoogleTest(&Argc, Argv);
  return RUN_ALL_TESTS();
}
