/*
 * Runs a caller-supplied body on a worker thread, ends it by request rather than by force, and
 * passes routines from the worker to the main thread, keeping exceptions from either as state that
 * callers can query.
 */
#include "vxTThreadWrapper.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"
#include "vxSysUtils.h"

namespace {
// Upper limit of one wait on the main thread before it serves queued calls again.
constexpr unsigned long kWaitSliceMs = 5;
}

TThreadWrapper::TThreadWrapper(bool CreateSuspended) {
  if (!CreateSuspended) start();
}

TThreadWrapper::~TThreadWrapper() { TerminateAndWait(); }

void TThreadWrapper::Terminate() {
  FTerminated.store(true);
  requestInterruption();
}

void TThreadWrapper::WaitFor() {
  // A thread cannot wait for its own end, so a call from the body returns at once.
  if (QThread::currentThread() == this) return;
  if (!IsMainThread()) {
    wait();
    return;
  }
  while (!wait(kWaitSliceMs)) ProcessMainThreadCalls();
}

void TThreadWrapper::TerminateAndWait() {
  Terminate();
  if (isRunning()) WaitFor();
}

void TThreadWrapper::run() {
  if (!MainEntryPoint) return;
  try {
    MainEntryPoint(this);
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    std::lock_guard<std::mutex> lock(FFatalLock);
    FFatalException = std::current_exception();
  }
}

std::exception_ptr TThreadWrapper::FatalException() const { return LockedValue(FFatalLock, FFatalException); }

bool TThreadWrapper::SynchronizeMethod(const TThreadMethod& AMethod) {
  std::lock_guard<std::mutex> lock(FLock);
  FMethod = AMethod;
  try {
    SynchronizeOnMainThread([this] {
      FMethodHadRaisedAnException = false;
      try {
        if (FMethod) FMethod();
      } catch (...) {
        LogCaughtException(lcFoundation, Q_FUNC_INFO);
        FMethodHadRaisedAnException = true;
      }
    });
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    FMethodHadRaisedAnException = true;
  }
  // Drops whatever the routine captured while FLock is still held.
  FMethod = nullptr;
  return FMethodHadRaisedAnException;
}
