// The thread-safe door to the motion board. It owns the board refresh thread (and through
// it the board object) and offers:
//   - a cache of registered symbols, read one per refresh step in registration order and
//     kept with a value state; any thread reads the last value without board traffic;
//   - the board's run mode, polled once per cycle at most every KyronModeUpdateTime ms;
//   - direct reads and writes of single symbols and array ranges, retried under the
//     board lock;
//   - the board lock itself for callers that drive the board object directly.
//
// Lock order: board lock, then FDataLock or FKyronModeLock. No path takes the board lock
// while holding either of the later two.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vxSysUtils.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronTypes.h"
#include "vxThreadTargetKyron.h"

class TTargetKyronAccess {
 public:
  TTargetKyronAccess();
  // Stops the refresh thread (which frees the board object) before anything it uses.
  ~TTargetKyronAccess();
  TTargetKyronAccess(const TTargetKyronAccess&) = delete;
  TTargetKyronAccess& operator=(const TTargetKyronAccess&) = delete;

  // Registration (any thread). AddSymbol answers the list index of the entry (new or
  // already registered), or -1 when the reference cannot be registered.
  int32_t AddSymbol(const std::string& Symbol);
  void RemoveSymbol(const std::string& Symbol);
  void RemoveSymbols();

  // Cache reads (any thread, no board traffic). svstOk is answered once per successful
  // refresh of an entry; later reads answer svstOkSame until the next refresh.
  TSymbolValueState GetSymbolData(const std::string& Symbol, TKyrelVariant& Data);
  TSymbolValueState GetSymbolValue(const std::string& Symbol, bool& Value);
  TSymbolValueState GetSymbolValue(const std::string& Symbol, int8_t& Value);
  TSymbolValueState GetSymbolValue(const std::string& Symbol, int16_t& Value);
  TSymbolValueState GetSymbolValue(const std::string& Symbol, int32_t& Value);
  TSymbolValueState GetSymbolValues(const std::string& Symbol, Kyrel_BYTE_DynArray& Values);
  TSymbolValueState GetSymbolValues(const std::string& Symbol, Kyrel_DOUBLE_DynArray& Values);
  TSymbolValueState GetSymbolValues(const std::string& Symbol, Kyrel_WORD_DynArray& Values);
  TSymbolValueState GetSymbolValues(const std::string& Symbol, Kyrel_LONG_DynArray& Values);
  // A copy of the entry that the caller owns, or nullptr when there is none.
  std::unique_ptr<TSymbolInfo> GetSymbolInfo(const std::string& Symbol);
  std::unique_ptr<TSymbolInfo> GetSymbolInfo(int32_t Index);
  int32_t SymbolsCount();

  // Completed refresh cycles plus invalidations (wraps as a 32-bit number), and the ms
  // between the last two cycle ends.
  uint32_t ValuesUpdateCounter();
  int32_t ValuesUpdateTime();

  // Direct board access (any thread). Each holds the board lock for all its tries and
  // answers true on success; Retries of 0 or less answers false without any exchange.
  bool ReadValue(int8_t& Value, const std::string& Symbol, int32_t Retries);
  bool ReadValue(double& Value, const std::string& Symbol, int32_t Retries);
  bool ReadValue(int32_t& Value, const std::string& Symbol, int32_t Retries);
  // Args: name, first index, count.
  bool ReadValues(Kyrel_BYTE_DynArray& Values, const TKyronArgs& Args, int32_t Retries);
  bool ReadValues(Kyrel_DOUBLE_DynArray& Values, const TKyronArgs& Args, int32_t Retries);
  bool ReadValues(Kyrel_LONG_DynArray& Values, const TKyronArgs& Args, int32_t Retries);
  bool WriteValue(int32_t Value, const std::string& Symbol, int32_t Retries);
  bool WriteValues(const Kyrel_BYTE_DynArray& Values, const TKyronArgs& Args, int32_t Retries);
  bool WriteValues(const Kyrel_DOUBLE_DynArray& Values, const TKyronArgs& Args, int32_t Retries);
  bool WriteValues(const Kyrel_LONG_DynArray& Values, const TKyronArgs& Args, int32_t Retries);

  // The board lock: between Lock and Unlock the caller may use the board object freely.
  TTargetKyron* Lock();
  void Unlock();
  void DataLock() { FDataLock.Enter(); }
  void DataUnlock() { FDataLock.Leave(); }

  // The board object's state, read under the board lock.
  TConnectionState ConnectionState();
  // Last polled run mode; 255 when not available.
  uint8_t GetKyronMode();

  bool KeepAliveEnabled() const { return FThreadTargetKyron->KeepAliveEnabled(); }
  void SetKeepAliveEnabled(bool Value) { FThreadTargetKyron->SetKeepAliveEnabled(Value); }
  std::string KeepAliveSymbol() const { return FThreadTargetKyron->KeepAliveSymbol(); }
  void SetKeepAliveSymbol(const std::string& Value) { FThreadTargetKyron->SetKeepAliveSymbol(Value); }
  uint32_t KeepAliveTime() const { return FThreadTargetKyron->KeepAliveTime(); }
  void SetKeepAliveTime(uint32_t Value) { FThreadTargetKyron->SetKeepAliveTime(Value); }
  bool RefreshDataEnabled() const { return FThreadTargetKyron->RefreshDataEnabled(); }
  void SetRefreshDataEnabled(bool Value) { FThreadTargetKyron->SetRefreshDataEnabled(Value); }
  int32_t ThreadSlotTime() const { return FThreadTargetKyron->ThreadSlotTime(); }
  void SetThreadSlotTime(int32_t Value) { FThreadTargetKyron->SetThreadSlotTime(Value); }
  uint32_t KyronModeUpdateTime() const { return FKyronModeUpdateTime.load(); }
  void SetKyronModeUpdateTime(uint32_t Value) { FKyronModeUpdateTime.store(Value); }

  // Re-raised report of each refresh step, with this facade as Sender; runs on the
  // refresh thread.
  TRefreshDataDoneEvent OnRefreshDataDone() const;
  void SetOnRefreshDataDone(TRefreshDataDoneEvent Value);

 private:
  void ThreadRefreshData(void* Sender, bool& Completed);
  void ThreadRefreshDataDone(void* Sender, TConnectionState State, bool Completed);
  void InvalidateSymbolValues();
  void UpdateValuesTime();
  void EndCycle(bool& Completed);
  // Index of the first entry with exactly this text, or -1 (under FDataLock).
  int32_t FindSymbol(const std::string& Symbol) const;
  template <typename T>
  TSymbolValueState GetScalar(const std::string& Symbol, T& Value);
  template <typename T>
  TSymbolValueState GetArray(const std::string& Symbol, T& Values, TKyrelSymbolType Type);
  template <typename Op>
  bool Direct(int32_t Retries, Op&& Operation);

  TSmartCriticalSection FDataLock;
  int64_t FElapsedTime = 0;  // clock ms at the end of the last cycle (refresh thread only)
  bool FHasElapsedTime = false;
  mutable std::mutex FEventLock;
  TRefreshDataDoneEvent FOnRefreshDataDone;
  int32_t FPhaseIndex = 0;
  uint8_t FKyronMode = kKyronModeUnavailable;
  TSmartCriticalSection FKyronModeLock;
  std::atomic<uint32_t> FKyronModeUpdateTime{0};
  int64_t FKyronModeUpdateTimer = 0;  // clock ms after which the next poll is due
  std::unique_ptr<TSymbolInfo> FRefreshDataInfo;
  std::vector<std::unique_ptr<TSymbolInfo>> FSymbolsInfoList;
  bool FSymbolsInfoListChanged = false;
  uint32_t FValuesUpdateCounter = 0;
  int32_t FValuesUpdateTime = 0;
  std::unique_ptr<TThreadTargetKyron> FThreadTargetKyron;  // last: stopped first
};

// Holds the board lock of a facade for the length of a scope.
class TTargetKyronLock {
 public:
  explicit TTargetKyronLock(TTargetKyronAccess& Access) : FAccess(Access), FTarget(Access.Lock()) {}
  ~TTargetKyronLock() { FAccess.Unlock(); }
  TTargetKyronLock(const TTargetKyronLock&) = delete;
  TTargetKyronLock& operator=(const TTargetKyronLock&) = delete;
  TTargetKyron& Target() const { return *FTarget; }

 private:
  TTargetKyronAccess& FAccess;
  TTargetKyron* FTarget;
};
