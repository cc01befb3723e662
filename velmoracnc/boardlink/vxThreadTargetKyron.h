// The board refresh thread: owns the board object and the lock that serialises every use
// of it, and runs the loop that keeps the link alive. While the link is open it recovers
// from communication errors, writes an optional keep-alive counter and asks its owner
// for one refresh step per pass, reporting each step back.
//
// Deadlines are kept on the program's 64-bit monotonic clock (Clock()), so they expire
// correctly however long the program runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "vxSysUtils.h"
#include "vxTThreadWrapper.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronTypes.h"

// One refresh step: the handler reads one more piece of board data and sets Completed
// when a whole cycle of its data has been read.
using TRefreshDataEvent = std::function<void(void* Sender, bool& Completed)>;
// Report of one step (or of a closed link, or of an error recovery).
using TRefreshDataDoneEvent = std::function<void(void* Sender, TConnectionState ConnectionState, bool Completed)>;

class TThreadTargetKyron : public TThreadWrapper {
 public:
  explicit TThreadTargetKyron(bool CreateSuspended = true);
  // Stops the loop (waits for a running step), then frees the board object.
  ~TThreadTargetKyron() override;

  // Enters the board lock and returns the board object; pair every call with Unlock on
  // the same thread.
  TTargetKyron* Lock();
  void Unlock();

  bool ConnectionErrorRecovery() const { return FConnectionErrorRecovery.load(); }
  void SetConnectionErrorRecovery(bool Value) { FConnectionErrorRecovery.store(Value); }
  bool KeepAliveEnabled() const;
  void SetKeepAliveEnabled(bool Value);
  std::string KeepAliveSymbol() const;
  void SetKeepAliveSymbol(const std::string& Value);
  uint32_t KeepAliveTime() const;
  void SetKeepAliveTime(uint32_t Value);
  bool RefreshDataEnabled() const { return FRefreshDataEnabled.load(); }
  void SetRefreshDataEnabled(bool Value);
  int32_t ThreadSlotTime() const { return FThreadSlotTime.load(); }
  // Negative values are ignored.
  void SetThreadSlotTime(int32_t Value);

  // Set by the owner before the thread starts.
  TRefreshDataEvent OnRefreshData;
  TRefreshDataDoneEvent OnRefreshDataDone;

 protected:
  // Pauses the loop for about Ms milliseconds; returns early once the thread is asked to
  // end.
  virtual void Sleep(uint32_t Ms);

 private:
  void RefreshLoop();
  bool IsTargetConnected();

  std::atomic<bool> FConnectionErrorRecovery{false};
  bool FKeepAliveEnabled = false;
  mutable std::mutex FKeepAliveLock;
  std::string FKeepAliveSymbol;
  uint32_t FKeepAliveTime = 0;
  TSmartCriticalSection FLock;
  std::atomic<bool> FRefreshDataEnabled{false};
  std::unique_ptr<TTargetKyron> FTargetKyron;
  std::atomic<int32_t> FThreadSlotTime{0};
};
