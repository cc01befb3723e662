#include "vxSysUtils.h"

#include <QCoreApplication>
#include <QThread>

#include "vxFoundationLog.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>
#include <vector>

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

namespace {

// How often a synchronised caller yields before it sleeps: about as long as the main thread takes for a few short
// calls of other threads queued ahead.
constexpr int SyncCallYields = 256;

// A synchronised call, on its caller's stack while the caller waits.
struct TSyncCall {
  const std::function<void()>* Fn = nullptr;
  std::thread::id Caller = std::this_thread::get_id();
  std::exception_ptr Raised;
  bool Ran = false;
  std::atomic<uint32_t> Done{0};
};

// The callers whose synchronised calls the main thread runs now, the innermost last (main thread only).
std::vector<std::thread::id> ServedCallers;

// The event that runs one synchronised call in its place among the main thread's events, and lets its caller go.
// Dropped unrun (the application ends first), it lets the caller go without a run. The caller may leave as soon as
// it sees Done set: the wake-up that follows only names the address, it reads nothing there.
class TSyncEvent {
 public:
  explicit TSyncEvent(TSyncCall& Call) : FCall(&Call) {}
  TSyncEvent(TSyncEvent&& Other) noexcept : FCall(std::exchange(Other.FCall, nullptr)) {}
  TSyncEvent(const TSyncEvent&) = delete;
  TSyncEvent& operator=(const TSyncEvent&) = delete;
  TSyncEvent& operator=(TSyncEvent&&) = delete;
  ~TSyncEvent() {
    if (FCall) Release();
  }
  void operator()() {
    FCall->Ran = true;
    ServedCallers.push_back(FCall->Caller);
    try {
      (*FCall->Fn)();
    } catch (...) {
      FCall->Raised = std::current_exception();  // handed to the caller, not swallowed
    }
    ServedCallers.pop_back();
    Release();
  }

 private:
  void Release() {
    TSyncCall* call = std::exchange(FCall, nullptr);
    call->Done.store(1, std::memory_order_release);
    call->Done.notify_one();
  }

  TSyncCall* FCall;
};

}  // namespace

void SynchronizeOnMainThread(const std::function<void()>& Fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || IsMainThread()) {
    Fn();
    return;
  }
  // The caller waits, so the call refers to Fn where it stands; what Fn raises on the main thread is kept and raised
  // again here. No task, future, copy of Fn or semaphore is made per call: the caller waits on a word of its own.
  TSyncCall call;
  call.Fn = &Fn;
  QMetaObject::invokeMethod(app, TSyncEvent(call), Qt::QueuedConnection);
  // A call served soon is caught while the caller yields, so that the main thread need not wake it; a long one puts
  // the caller to sleep.
  for (int i = 0; i < SyncCallYields && call.Done.load(std::memory_order_acquire) == 0; ++i) std::this_thread::yield();
  while (call.Done.load(std::memory_order_acquire) == 0) call.Done.wait(0, std::memory_order_acquire);
  if (call.Raised) std::rethrow_exception(call.Raised);
  // The call is let go unrun when the application goes before it serves it: that is no success.
  if (!call.Ran) throw Exception(QStringLiteral("the main thread ended before it ran a synchronised call"));
}

void ProcessMainThreadCalls() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !IsMainThread()) return;
  QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
}

bool ServesSynchronisedCallOf(std::thread::id Caller) {
  return IsMainThread() && std::find(ServedCallers.begin(), ServedCallers.end(), Caller) != ServedCallers.end();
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
