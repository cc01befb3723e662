// SIGINT and SIGTERM end the program as the end of a session does: the handler only writes a byte into a pipe, and
// the main thread's event loop reads it and runs the program's own shutdown. A second signal while the shutdown runs
// is ignored (the shutdown is already on its way).
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class TTerminationSignals final : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; OnSignal runs on the main thread once per received signal.
  explicit TTerminationSignals(std::function<void()> OnSignal);
  // Restores the default handlers.
  ~TTerminationSignals() override;
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

  // Installed (the pipe and the handlers could be set up).
  bool Installed() const { return FInstalled; }

 private:
  void Read();

  std::function<void()> FOnSignal;
  std::unique_ptr<QSocketNotifier> FNotifier;
  bool FInstalled = false;
};
