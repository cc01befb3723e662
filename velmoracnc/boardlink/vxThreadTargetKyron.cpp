/*
 * Runs the loop that works the board link: a pass stops early on a closed link, checks
 * communication while in error, writes the keep-alive counter when due, asks the owner for one
 * refresh step, reports it and sleeps. Other threads reach the same board object through Lock and
 * Unlock, so the loop gives up FLock before it sleeps. The handlers run on this thread.
 */
#include "vxThreadTargetKyron.h"

#include <algorithm>

#include "vxBoardLinkLog.h"
#include "vxExceptionUtils.h"
#include "vxTimeUtils.h"

namespace {

constexpr uint32_t kClosedLinkPauseMs = 100;
constexpr uint32_t kFailurePauseMs = 100;
constexpr int64_t kRecoveryIntervalMs = 5000;
constexpr uint32_t kSleepSliceMs = 10;
}  // namespace

// The base is created suspended whatever the argument says, because the board object and the entry
// point must exist before the loop runs.
TThreadTargetKyron::TThreadTargetKyron(bool CreateSuspended) : TThreadWrapper(true) {
  FTargetKyron = std::make_unique<TTargetKyron>();
  MainEntryPoint = [this](TThreadWrapper*) { RefreshLoop(); };
  if (!CreateSuspended) Start();
}

TThreadTargetKyron::~TThreadTargetKyron() {
  // The loop uses this object's members: it must have ended before they go.
  TerminateAndWait();
  // Waits for a caller on another thread that is still between Lock and Unlock before the board
  // object goes.
  TCriticalSectionLocker lock(FLock);
  FTargetKyron.reset();
}

TTargetKyron* TThreadTargetKyron::Lock() {
  FLock.Enter();
  return FTargetKyron.get();
}

void TThreadTargetKyron::Unlock() { FLock.Leave(); }

bool TThreadTargetKyron::KeepAliveEnabled() const {
  std::lock_guard<std::mutex> l(FKeepAliveLock);
  return FKeepAliveEnabled;
}

void TThreadTargetKyron::SetKeepAliveEnabled(bool Value) {
  std::lock_guard<std::mutex> l(FKeepAliveLock);
  FKeepAliveEnabled = Value;
}

std::string TThreadTargetKyron::KeepAliveSymbol() const {
  std::lock_guard<std::mutex> l(FKeepAliveLock);
  return FKeepAliveSymbol;
}

void TThreadTargetKyron::SetKeepAliveSymbol(const std::string& Value) {
  std::lock_guard<std::mutex> l(FKeepAliveLock);
  FKeepAliveSymbol = Value;
}

uint32_t TThreadTargetKyron::KeepAliveTime() const {
  std::lock_guard<std::mutex> l(FKeepAliveLock);
  return FKeepAliveTime;
}

void TThreadTargetKyron::SetKeepAliveTime(uint32_t Value) {
  std::lock_guard<std::mutex> l(FKeepAliveLock);
  FKeepAliveTime = Value;
}

void TThreadTargetKyron::SetRefreshDataEnabled(bool Value) {
  if (FRefreshDataEnabled.load() != Value) FRefreshDataEnabled.store(Value);
}

void TThreadTargetKyron::SetThreadSlotTime(int32_t Value) {
  if (Value >= 0) FThreadSlotTime.store(Value);
}

void TThreadTargetKyron::Sleep(uint32_t Ms) {
  while (Ms > 0 && !Terminated()) {
    // Short slices let a stop request through quickly: 25 ms runs as 10, 10 and 5, with Terminated
    // tested before each.
    const uint32_t slice = std::min(Ms, kSleepSliceMs);
    QThread::msleep(slice);
    Ms -= slice;
  }
}

bool TThreadTargetKyron::IsTargetConnected() {
  TCriticalSectionLocker lock(FLock);
  return FTargetKyron->Connected();
}

void TThreadTargetKyron::RefreshLoop() {
  // A lock taken in a pass is released on every way out of it, exceptions included.
  struct TPassLock {
    TThreadTargetKyron& Owner;
    int Held = 0;
    TTargetKyron* Take() {
      ++Held;
      return Owner.Lock();
    }
    void Release() {
      if (Held > 0) {
        --Held;
        Owner.Unlock();
      }
    }
    ~TPassLock() {
      while (Held > 0) Release();
    }
  };

  int64_t slotStamp = GetPerformanceCounter();
  int64_t recoveryDue = 0;  // 0: no recovery pending
  int32_t keepAliveCounter = 0;
  int64_t keepAliveDue = GetTickCount64() + KeepAliveTime();
  bool completed = false;

  while (!Terminated()) {
    try {
      TPassLock pass{*this};

      // Link closed.
      if (!IsTargetConnected()) {
        if (OnRefreshDataDone) OnRefreshDataDone(this, cncs_Disconnected, false);
        Sleep(kClosedLinkPauseMs);
        recoveryDue = 0;
        continue;
      }

      // Error recovery: one communication check every 5000 ms while in error.
      if (ConnectionErrorRecovery()) {
        if (recoveryDue != 0 && GetTickCount64() < recoveryDue) {
          Sleep(1);
          continue;
        }
        TTargetKyron* target = pass.Take();
        // Both conditions are tested under the lock, since another thread may have closed or
        // repaired the link in the meantime; then the deadline is just cleared.
        if (IsTargetConnected() && target->ConnectionState() == cncs_Error) {
          // Set before the check, so after a failed one the following passes, while the link stays
          // open, only sleep 1 ms each until the 5000 ms are over.
          recoveryDue = GetTickCount64() + kRecoveryIntervalMs;
          if (OnRefreshDataDone) OnRefreshDataDone(this, cncs_Error, false);
          // A refresh step in the error state lets the owner mark its data as no longer
          // current for as long as the board does not answer.
          if (RefreshDataEnabled() && OnRefreshData) {
            bool ignored = false;
            OnRefreshData(this, ignored);
          }
          if (target->ConnectionCheck() != kTkOk) {
            pass.Release();
            continue;
          }
        }
        recoveryDue = 0;
        pass.Release();
      }

      // Keep-alive counter.
      bool keepAliveEnabled;
      uint32_t keepAliveTime;
      {
        // Copied out so that this lock is free again before the board lock is taken; a setter then
        // does not wait for a board exchange.
        std::lock_guard<std::mutex> l(FKeepAliveLock);
        keepAliveEnabled = FKeepAliveEnabled;
        keepAliveTime = FKeepAliveTime;
      }
      if (keepAliveEnabled) {
        if (GetTickCount64() >= keepAliveDue) {
          keepAliveDue = GetTickCount64() + keepAliveTime;
          TTargetKyron* target = pass.Take();
          if (IsTargetConnected()) {
            ++keepAliveCounter;
            (void)target->SetValue(ksyt_Simple, keepAliveCounter, {KeepAliveSymbol()});
          }
          pass.Release();
        }
      } else {
        // While disabled the deadline keeps moving, so after enabling a full period passes before
        // the first write.
        keepAliveDue = GetTickCount64() + keepAliveTime;
      }

      // State before the step.
      TConnectionState state = pass.Take()->ConnectionState();
      pass.Release();

      // One refresh step and its report.
      if (RefreshDataEnabled()) {
        completed = false;
        if (OnRefreshData) OnRefreshData(this, completed);
        if (OnRefreshDataDone) OnRefreshDataDone(this, state, completed);
      }

      // Pacing.
      const int32_t slotTime = ThreadSlotTime();
      if (state == cncs_Disconnected) {
        slotStamp = GetPerformanceCounter();
        Sleep(kClosedLinkPauseMs);
      } else if (completed && slotTime > 0) {
        // The sleep fills the cycle up to the slot time; the next cycle is timed from its end.
        const int64_t elapsed = CounterDeltaMs(slotStamp, GetPerformanceCounter());
        // With a slot of 50 ms, a cycle that took 30 ms sleeps 20 and one that took 60 sleeps 1.
        // Steps of an unfinished cycle take the 1 ms branch below, so their time counts towards
        // the same slot.
        Sleep(elapsed < slotTime ? static_cast<uint32_t>(slotTime - elapsed) : 1);
        slotStamp = GetPerformanceCounter();
      } else {
        Sleep(1);
      }
    } catch (...) {
      // The pass object is already destroyed here, so other threads can use the board during the
      // pause.
      LogCaughtException(lcBoardLink, Q_FUNC_INFO);
      recoveryDue = 0;
      Sleep(kFailurePauseMs);
    }
  }
}
