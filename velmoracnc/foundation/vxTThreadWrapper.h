// The one worker-thread class of the program. The thread body is an event
// (MainEntryPoint) instead of an overridden method, and a routine can be run on the main
// thread with a plain report of whether it raised.
//
// A class derived from it whose body uses the derived object's members must call
// TerminateAndWait() in its own destructor, before those members go away.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

#include <QThread>

class TThreadWrapper;
using TThreadMainEntryPoint = std::function<void(TThreadWrapper* AThread)>;
using TThreadMethod = std::function<void()>;

class TThreadWrapper : public QThread {
 public:
  // Created suspended when asked; otherwise the thread starts at once (and ends at once
  // unless a derived class has set MainEntryPoint before).
  explicit TThreadWrapper(bool CreateSuspended = true);
  // Asks the body to end and waits for it.
  ~TThreadWrapper() override;

  TThreadMainEntryPoint MainEntryPoint;

  void Start() { QThread::start(); }
  // Sets Terminated; the body is expected to poll it.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // The body has returned.
  bool Finished() const { return isFinished(); }
  // Waits for the body to return. On the main thread, synchronised calls that workers
  // wait for are served meanwhile, so a body blocked in SynchronizeMethod can finish.
  void WaitFor();
  void TerminateAndWait();

  // Runs AMethod on the main thread and waits for it (on the main thread it runs at
  // once). Returns true when AMethod raised; the exception does not reach the worker.
  bool SynchronizeMethod(const TThreadMethod& AMethod);

  // The exception that escaped MainEntryPoint, if any.
  std::exception_ptr FatalException() const;

 protected:
  void run() override;

 private:
  std::atomic<bool> FTerminated{false};
  std::mutex FLock;  // serialises SynchronizeMethod calls on one wrapper
  TThreadMethod FMethod;
  bool FMethodHadRaisedAnException = false;
  mutable std::mutex FFatalLock;
  std::exception_ptr FFatalException;
};
