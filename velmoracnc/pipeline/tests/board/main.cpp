// The project manager against the board emulator runs with an application object; built with windows it is of the
// windowed kind (on the offscreen platform under ctest), so that the operator's windows of the tests run their own
// modal loops.
#ifdef VX_TEST_WINDOWS
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  TTestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
