// Shared helpers of the foundation core tests.
#pragma once

#include "TestCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/resource.h>

// The application object of the test program, created on first use on the main thread.
inline QCoreApplication& TestApp() {
  static int argc = 1;
  static char name[] = "foundation_core_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs call while the system refuses to let a file grow beyond maxBytes (a write past it fails instead of
// raising SIGXFSZ); the limit is lifted again before the result is returned.
template <typename Call>
auto WithFileSizeLimit(rlim_t MaxBytes, Call call) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = MaxBytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const auto result = call();
  ::setrlimit(RLIMIT_FSIZE, &old);
  return result;
}

inline QString FixtureDir() {
  const QByteArray source = qgetenv("VX_SOURCE_DIR");
  if (!source.isEmpty())
    return QString::fromLocal8Bit(source) + QStringLiteral("/velmoracnc/foundation/tests/core/fixtures");
  return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures");
}
