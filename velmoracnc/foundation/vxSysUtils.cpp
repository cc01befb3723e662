#include "vxSysUtils.h"

#include <QCoreApplication>
#include <QThread>

#include "vxFoundationLog.h"

#include <cerrno>
#include <exception>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------------------------------
// Main thread.

namespace {

// The thread that started the program (static initialisation runs on it).
const std::thread::id StartThreadId = std::this_thread::get_id();

}  // namespace

bool IsMainThread() {
  if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  return std::this_thread::get_id() == StartThreadId;
}

void LogHandlerException(const char* Where) noexcept { LogCaughtException(lcFoundation, Where); }

void QueueOnMainThread(std::function<void()> Fn) {
  auto guarded = [fn = std::move(Fn)]() {
    try {
      fn();
    } catch (...) {
      // Nobody waits for a queued call; what it raises ends here.
      LogCaughtException(lcFoundation, Q_FUNC_INFO);
    }
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    guarded();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(guarded), Qt::QueuedConnection);
}

void SynchronizeOnMainThread(const std::function<void()>& Fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || IsMainThread()) {
    Fn();
    return;
  }
  // The caller waits, so the call refers to Fn where it stands; what Fn raises on the main thread is kept and raised
  // again here. No task, future or copy of Fn is made per call.
  bool ran = false;
  std::exception_ptr raised;
  QMetaObject::invokeMethod(
      app,
      [&Fn, &ran, &raised]() {
        ran = true;
        try {
          Fn();
        } catch (...) {
          raised = std::current_exception();  // handed to the caller, not swallowed
        }
      },
      Qt::BlockingQueuedConnection);
  if (raised) std::rethrow_exception(raised);
  // The call is let go unrun when the application goes before it serves it: that is no success.
  if (!ran) throw Exception(QStringLiteral("the main thread ended before it ran a synchronised call"));
}

void ProcessMainThreadCalls() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !IsMainThread()) return;
  QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
}

// ---------------------------------------------------------------------------------------------------------------------
// TSubscriptionToken

void TSubscriptionToken::Revoke() {
  // Taking the mutex waits for a call that is running under the token on another thread.
  std::lock_guard<std::recursive_mutex> lock(FMutex);
  FValid.store(false);
}

bool TSubscriptionToken::RunIfValid(const std::function<void()>& Fn) {
  std::lock_guard<std::recursive_mutex> lock(FMutex);
  if (!FValid.load()) return false;
  Fn();
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// TBitField

void TBitField::Clear() {
  FCapacity = 0;
  FCount = 0;
  FData.clear();
  FData.shrink_to_fit();
}

void TBitField::SetBit(int32_t Index, bool Value) {
  if (Index < 0) return;
  const int32_t byteIndex = Index / 8;
  if (byteIndex >= FCapacity) {
    int32_t delta;
    if (FCapacity < 9)
      delta = 4;
    else if (FCapacity < 65)
      delta = 16;
    else
      delta = FCapacity / 4;
    FCapacity = byteIndex + delta;
    FData.resize(static_cast<size_t>(FCapacity), 0);
  }
  if (Index > FCount) FCount = Index;
  const uint8_t mask = static_cast<uint8_t>(1u << (Index % 8));
  if (Value)
    FData[static_cast<size_t>(byteIndex)] |= mask;
  else
    FData[static_cast<size_t>(byteIndex)] &= static_cast<uint8_t>(~mask);
}

bool TBitField::GetBit(int32_t Index) const {
  if (Index < 0 || Index > FCount) return false;
  const int32_t byteIndex = Index / 8;
  if (byteIndex >= FCapacity) return false;
  return (FData[static_cast<size_t>(byteIndex)] >> (Index % 8)) & 1u;
}

// ---------------------------------------------------------------------------------------------------------------------
// TPriorityState

namespace {

int PriorityToNice(int32_t Priority) {
  if (Priority >= THREAD_PRIORITY_TIME_CRITICAL) return -20;
  if (Priority <= THREAD_PRIORITY_IDLE) return 19;
  switch (Priority) {
    case THREAD_PRIORITY_HIGHEST: return -10;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_NORMAL: return 0;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_LOWEST: return 10;
    default: return Priority > 0 ? -10 : 10;
  }
}

int64_t CurrentThreadId() { return static_cast<int64_t>(::syscall(SYS_gettid)); }

}  // namespace

void TPriorityState::SetThreadPriority(int32_t Priority) {
  ThreadChanged = false;
  ThreadHandle = CurrentThreadId();
  OldThreadPriority = 0;
  errno = 0;
  const int old = ::getpriority(PRIO_PROCESS, static_cast<id_t>(ThreadHandle));
  if (old == -1 && errno != 0) return;
  OldThreadPriority = old;
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(ThreadHandle), PriorityToNice(Priority)) == 0) ThreadChanged = true;
}

void TPriorityState::Restore() {
  if (!ThreadChanged) return;
  ThreadChanged = false;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(ThreadHandle), OldThreadPriority);
}
