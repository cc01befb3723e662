// The operations that API requests accept and answer at once but run afterwards on the main thread: program load,
// save and analysis. They run one after the other in the order they were accepted, each to its end before the next
// starts, never one inside another (a load that compiles serves the event loop meanwhile, and a save accepted after
// it must not run in the middle of it).
#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TAPIDeferredQueue {
 public:
  // Operations accepted and not yet finished at most: a load compiles for seconds on the main thread, and a client
  // that pipelines thousands of them would hold the program (connection requests, a stop signal) for hours.
  static constexpr size_t MaxPending = 8;

  // With an application object, the application's quit closes the queue: a stop signal ends the program after the
  // operation that runs, not after every queued one.
  TAPIDeferredQueue();
  // Drops what has not run yet.
  ~TAPIDeferredQueue();
  TAPIDeferredQueue(const TAPIDeferredQueue&) = delete;
  TAPIDeferredQueue& operator=(const TAPIDeferredQueue&) = delete;

  // Any thread. False (nothing queued) once Close was called, or while MaxPending operations are unfinished; Refusal,
  // when given, then receives the reason.
  bool Enqueue(std::function<void()> Operation, QString* Refusal = nullptr);
  // What has not started is dropped, and nothing is accepted until Reopen (the servers stop).
  void Close();
  void Reopen();
  // Operations accepted and not yet finished.
  size_t Pending() const;

 private:
  struct TState;
  // Main thread: runs the next operation, then hands the rest to a later turn of the event loop, so that what the loop
  // has to deliver meanwhile (a stop signal, a connection request) is not held back by the whole queue; does nothing
  // when called while one runs.
  static void Drain(const std::shared_ptr<TState>& State);
  static void CloseState(TState& State);

  std::shared_ptr<TState> FState;
};
