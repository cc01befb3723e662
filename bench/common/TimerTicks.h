// The rate of a timer's timeouts over a stretch of a blocking event loop, as the program's own loop runs it.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop for RunMs and returns the timeouts of Timer per second.
inline double TimerTicksPerSecond(QTimer& Timer, int RunMs) {
  long ticks = 0;
  const QMetaObject::Connection c = QObject::connect(&Timer, &QTimer::timeout, [&ticks]() { ++ticks; });
  QEventLoop loop;
  QTimer::singleShot(RunMs, &loop, &QEventLoop::quit);
  QElapsedTimer t;
  Timer.start();
  t.start();
  loop.exec();
  Timer.stop();
  QObject::disconnect(c);
  return ticks * 1000.0 / static_cast<double>(t.elapsed());
}
