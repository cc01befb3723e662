// The drawing tests share one application object on the display server the test script starts. It lives until the
// process exits, on purpose: deleting it closes the display connection and unloads the GL driver, and the sanitizer
// build's leak check at exit could then no longer tell the driver's own allocations by their library.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  new QApplication(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
