// The connect and firmware tests run with an application object, so that the synchronised calls of the workers
// really travel to the main thread (where Connect and the download's stop wait for them).
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int Argc, char** Argv) {
  QCoreApplication app(Argc, Argv);
  ::testing::InitGoogleTest(&Argc, Argv);
  return RUN_ALL_TESTS();
}
