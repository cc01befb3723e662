// The machine tests run with an application object: the update timer, the queued connection events and the
// synchronised calls of the connect sequence need the main thread's event loop.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
