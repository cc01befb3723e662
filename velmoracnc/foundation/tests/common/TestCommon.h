// What the test programs of every subsystem share: serving the main thread's events until a condition holds, and
// reading and writing a whole file.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <functional>
#include <thread>

// Serves the main thread's events until Done holds or TimeoutMs passed; answers Done's last answer. The default is
// generous, for the slowest machine under the sanitizers: a passing test never waits for it.
inline bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!Done()) {
    if (t.elapsed() > TimeoutMs) return Done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The whole file; empty when it cannot be read.
inline QByteArray ReadAll(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the file whole (its folder made first); false when any of it could not be written.
inline bool WriteBytes(const QString& Path, const QByteArray& Data) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile f(Path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Data) == Data.size();
}
