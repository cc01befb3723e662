// Shared helpers of the foundation core tests.
#pragma once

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

// Serves main-thread calls until cond holds (or a generous bound passes, so that a fault fails instead of hanging).
inline bool PumpUntil(const std::function<bool()>& Cond, int MaxMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxMs);
  while (!Cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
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

inline QByteArray ReadAll(const QString& Path) {
  QFile f(Path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

inline bool WriteBytes(const QString& Path, const QByteArray& Data) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile f(Path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(Data) == Data.size();
}

inline QString FixtureDir() {
  const QByteArray source = qgetenv("VX_SOURCE_DIR");
  if (!source.isEmpty())
    return QString::fromLocal8Bit(source) + QStringLiteral("/velmoracnc/foundation/tests/core/fixtures");
  return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures");
}
