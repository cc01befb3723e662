// The connect and firmware tests run with an application object, so that the synchronised calls of the workers
// really travel to the main thread (where Connect and the download's stop wait for them).
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
