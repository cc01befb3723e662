/*
 * Moves a signal out of handler context: OnTerminationSignal writes to a process-wide pipe, the
 * notifier wakes the event loop, and Read calls FOnSignal. The pipe stays open for a later
 * instance, and the destructor resets only the signal handlers.
 */
#include "vxTerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end is used by the signal handler: a write to a pipe is async-signal-safe.
int GSignalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(GSignalPipe[1], &byte, 1);
}

}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> OnSignal) : FOnSignal(std::move(OnSignal)) {
  // If no pipe can be made, the signal handling stays untouched and FInstalled false.
  if (GSignalPipe[0] < 0 && ::pipe2(GSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FNotifier = std::make_unique<QSocketNotifier>(GSignalPipe[0], QSocketNotifier::Read);
  connect(FNotifier.get(), &QSocketNotifier::activated, this, &TTerminationSignals::Read);
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  FInstalled = ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

TTerminationSignals::~TTerminationSignals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void TTerminationSignals::Read() {
  // Draining the pipe merges waiting signals: three pending bytes give one FOnSignal call.
  char buffer[16];
  bool received = false;
  while (::read(GSignalPipe[0], buffer, sizeof buffer) > 0) received = true;
  if (received && FOnSignal) FOnSignal();
}
