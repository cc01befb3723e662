/*
 * Keeps a list of board symbols that a refresh thread reads in turn, so that other threads can
 * take the latest values from memory. AddSymbol checks a reference and registers it,
 * ThreadRefreshData reads at most one entry per call and stores the result, and the GetSymbolValue
 * family hands it out with a state that tells whether it is new. ReadValue, WriteValue and their
 * array forms bypass the list and talk to the board directly. Code that needs both locks takes the
 * board lock before FDataLock; the reverse order could deadlock against a running refresh step.
 */
#include "vxTargetKyronAccess.h"

#include <QString>

#include "vxBoardLinkLog.h"
#include "vxExceptionUtils.h"
#include "vxTimeUtils.h"

namespace {

// Integer literal of a reference ("7", "-3", "$1F", "0x1F") that fits 32 bits.
bool LiteralIndex(TTargetKyron& Target, const std::string& Text, int32_t& Value) {
  TKyrelSymbolInfo info;
  if (Target.ExtractInfoFromSymbol(Text, info) != kTkOk) return false;
  // Only an integer constant passes. An index given as a variable is refused because the entry
  // stores a fixed number, which the refresh step uses without evaluating the reference again.
  if (info.DataGroup != symgr_Const || info.DataType != symtp_Long) return false;
  return TryStrToInt(QString::fromStdString(Text), Value);
}

}  // namespace

TTargetKyronAccess::TTargetKyronAccess() {
  FRefreshDataInfo = std::make_unique<TSymbolInfo>();
  FThreadTargetKyron = std::make_unique<TThreadTargetKyron>(true);
  FThreadTargetKyron->SetConnectionErrorRecovery(true);
  FThreadTargetKyron->OnRefreshData = [this](void* Sender, bool& Completed) { ThreadRefreshData(Sender, Completed); };
  FThreadTargetKyron->OnRefreshDataDone = [this](void* Sender, TConnectionState State, bool Completed) {
    ThreadRefreshDataDone(Sender, State, Completed);
  };
  FThreadTargetKyron->SetRefreshDataEnabled(false);
  FThreadTargetKyron->SetThreadSlotTime(100);
  // Started last, so that both handlers and the work entry exist before the first step can run.
  FThreadTargetKyron->Start();
}

TTargetKyronAccess::~TTargetKyronAccess() {
  // The refresh thread uses the list and the work entry: it goes first. It is stopped before the pointer is cleared,
  // because a running step still reaches the board lock through it.
  FThreadTargetKyron->TerminateAndWait();
  FThreadTargetKyron.reset();
  TCriticalSectionLocker lock(FDataLock);
  FSymbolsInfoList.clear();
}

// ---------------------------------------------------------------------------------------------
// Registration

int32_t TTargetKyronAccess::FindSymbol(const std::string& Symbol) const {
  // The caller holds FDataLock, and the index found is good only while that lock is held. The text
  // is compared exactly, so two spellings of one reference count as two entries.
  for (size_t i = 0; i < FSymbolsInfoList.size(); ++i) {
    if (FSymbolsInfoList[i]->Symbol == Symbol) return static_cast<int32_t>(i);
  }
  return -1;
}

// Returns the index of the entry, the existing one if the same text is already registered, or -1
// if the reference is refused or an exception is caught. It can wait for a whole board read, since
// a refresh step keeps the board lock from start to end.
int32_t TTargetKyronAccess::AddSymbol(const std::string& Symbol) {
  try {
    TTargetKyronLock board(*this);
    TCriticalSectionLocker data(FDataLock);
    const int32_t existing = FindSymbol(Symbol);
    if (existing >= 0) return existing;

    TTargetKyron& target = board.Target();
    TKyrelReferenceSymbols ref;
    if (target.ExtractSymbolsFromReference(Symbol, ref) != kTkOk) return -1;
    TKyrelSymbolInfo info;
    // Only the base name is looked up here; its data group then decides which index parts the
    // reference may carry.
    if (target.ExtractInfoFromSymbol(ref.Base, info) != kTkOk) return -1;

    auto entry = std::make_unique<TSymbolInfo>();
    switch (info.DataGroup) {
      case symgr_System:
      case symgr_Global:
      case symgr_InputOutput:
        // These groups are read by name alone, so a reference with any index part is refused.
        if (!ref.First.empty() || !ref.Second.empty()) return -1;
        entry->InitSimple(Symbol, ref.Base);
        break;
      case symgr_ArrSys:
      case symgr_ArrGbl: {
        int32_t first = 0;
        // An array needs at least a first index. With first part 7 alone the entry is element 7;
        // with a second part 4 it becomes a range with first index 7 and count 4.
        if (ref.First.empty() || !LiteralIndex(target, ref.First, first)) return -1;
        if (ref.Second.empty()) {
          entry->InitArray(Symbol, ref.Base, first);
        } else {
          int32_t count = 0;
          if (!LiteralIndex(target, ref.Second, count)) return -1;
          entry->InitArrayRange(Symbol, ref.Base, first, count);
        }
        break;
      }
      default: return -1;
    }
    // Appended at the end, so the indexes of the existing entries stay as they are.
    FSymbolsInfoList.push_back(std::move(entry));
    FSymbolsInfoListChanged = true;
    return static_cast<int32_t>(FSymbolsInfoList.size() - 1);
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    return -1;
  }
}

// Takes no board lock, so it can run in the middle of a refresh read; the changed flag tells that
// read to drop its value. Later entries move down: with four entries, removing index 1 turns 2 and
// 3 into 1 and 2, so indexes kept from AddSymbol no longer fit. An unknown name is ignored.
void TTargetKyronAccess::RemoveSymbol(const std::string& Symbol) {
  TCriticalSectionLocker data(FDataLock);
  const int32_t i = FindSymbol(Symbol);
  if (i < 0) return;
  FSymbolsInfoList.erase(FSymbolsInfoList.begin() + i);
  FSymbolsInfoListChanged = true;
}

void TTargetKyronAccess::RemoveSymbols() {
  TCriticalSectionLocker data(FDataLock);
  FSymbolsInfoList.clear();
  FSymbolsInfoListChanged = true;
}

// ---------------------------------------------------------------------------------------------
// Cache reads

TSymbolValueState TTargetKyronAccess::GetSymbolData(const std::string& Symbol, TKyrelVariant& Data) {
  TCriticalSectionLocker data(FDataLock);
  const int32_t i = FindSymbol(Symbol);
  if (i < 0) return svstSymbolNotAddedInList;
  TSymbolInfo& entry = *FSymbolsInfoList[static_cast<size_t>(i)];
  switch (entry.State) {
    case svstOk:
      // The first reader after a refresh gets svstOk and later ones get svstOkSame until the
      // refresh step stores a new value. The mark belongs to the entry and not to the reader, so
      // of two clients polling one symbol only one sees each value as new.
      entry.State = svstOkSame;
      Data = entry.Data;
      return svstOk;
    case svstOkSame: Data = entry.Data; return svstOkSame;
    // Data is left untouched here, so callers must test the state before using it.
    default: return entry.State;
  }
}

// Converts the cached variant to the wanted scalar type. Value is assigned only once the
// conversion has succeeded, so the caller's variable survives every failure.
template <typename T>
TSymbolValueState TTargetKyronAccess::GetScalar(const std::string& Symbol, T& Value) {
  TKyrelVariant v;
  const TSymbolValueState state = GetSymbolData(Symbol, v);
  if (!IsValidValueState(state)) return state;
  if (!v.HasData) return svstValueNotAvailable;
  T tmp{};
  if (!v.Normalized(tmp)) return svstInternalConversionError;
  Value = tmp;
  return state;
}

template <typename T>
TSymbolValueState TTargetKyronAccess::GetArray(const std::string& Symbol, T& Values, TKyrelSymbolType Type) {
  TKyrelVariant v;
  const TSymbolValueState state = GetSymbolData(Symbol, v);
  if (!IsValidValueState(state)) return state;
  if (!v.HasData) return svstValueNotAvailable;
  // Unlike GetScalar, nothing is converted: the element type must match exactly. The
  // GetSymbolValues overloads pair T with Type, and the last branch below serves any T not named
  // before it, so a new array type needs its own branch.
  if (!IsArrayGroup(v.SymbolGroup) || v.SymbolType != Type) return svstInternalConversionError;
  if constexpr (std::is_same_v<T, Kyrel_BYTE_DynArray>)
    Values = v.A_B;
  else if constexpr (std::is_same_v<T, Kyrel_WORD_DynArray>)
    Values = v.A_W;
  else if constexpr (std::is_same_v<T, Kyrel_LONG_DynArray>)
    Values = v.A_L;
  else
    Values = v.A_D;
  return state;
}

TSymbolValueState TTargetKyronAccess::GetSymbolValue(const std::string& Symbol, bool& Value) {
  return GetScalar(Symbol, Value);
}
TSymbolValueState TTargetKyronAccess::GetSymbolValue(const std::string& Symbol, int8_t& Value) {
  return GetScalar(Symbol, Value);
}
TSymbolValueState TTargetKyronAccess::GetSymbolValue(const std::string& Symbol, int16_t& Value) {
  return GetScalar(Symbol, Value);
}
TSymbolValueState TTargetKyronAccess::GetSymbolValue(const std::string& Symbol, int32_t& Value) {
  return GetScalar(Symbol, Value);
}
TSymbolValueState TTargetKyronAccess::GetSymbolValues(const std::string& Symbol, Kyrel_BYTE_DynArray& Values) {
  return GetArray(Symbol, Values, symtp_Byte);
}
TSymbolValueState TTargetKyronAccess::GetSymbolValues(const std::string& Symbol, Kyrel_DOUBLE_DynArray& Values) {
  return GetArray(Symbol, Values, symtp_Double);
}
TSymbolValueState TTargetKyronAccess::GetSymbolValues(const std::string& Symbol, Kyrel_WORD_DynArray& Values) {
  return GetArray(Symbol, Values, symtp_Word);
}
TSymbolValueState TTargetKyronAccess::GetSymbolValues(const std::string& Symbol, Kyrel_LONG_DynArray& Values) {
  return GetArray(Symbol, Values, symtp_Long);
}

// Returns a copy owned by the caller, which later refreshes do not change, or null for an unknown
// name. Looking at an entry this way does not turn svstOk into svstOkSame.
std::unique_ptr<TSymbolInfo> TTargetKyronAccess::GetSymbolInfo(const std::string& Symbol) {
  TCriticalSectionLocker data(FDataLock);
  const int32_t i = FindSymbol(Symbol);
  if (i < 0) return nullptr;
  return std::make_unique<TSymbolInfo>(*FSymbolsInfoList[static_cast<size_t>(i)]);
}

std::unique_ptr<TSymbolInfo> TTargetKyronAccess::GetSymbolInfo(int32_t Index) {
  TCriticalSectionLocker data(FDataLock);
  if (Index < 0 || static_cast<size_t>(Index) >= FSymbolsInfoList.size()) return nullptr;
  return std::make_unique<TSymbolInfo>(*FSymbolsInfoList[static_cast<size_t>(Index)]);
}

int32_t TTargetKyronAccess::SymbolsCount() {
  TCriticalSectionLocker data(FDataLock);
  return static_cast<int32_t>(FSymbolsInfoList.size());
}

// Moves on at the end of each cycle and at each step that finds the board not connected. Compare
// it for a difference, not for greater, because the 32-bit value wraps to 0.
uint32_t TTargetKyronAccess::ValuesUpdateCounter() {
  TCriticalSectionLocker data(FDataLock);
  return FValuesUpdateCounter;
}

int32_t TTargetKyronAccess::ValuesUpdateTime() {
  TCriticalSectionLocker data(FDataLock);
  return FValuesUpdateTime;
}

// ---------------------------------------------------------------------------------------------
// Direct board access

template <typename Op>
bool TTargetKyronAccess::Direct(int32_t Retries, Op&& Operation) {
  // With no tries allowed the board lock is not even taken.
  if (Retries <= 0) return false;
  try {
    TTargetKyronLock board(*this);
    // The lock is held across all tries, so no other user of the board gets in between.
    // TTargetKyron repeats each board call itself, so Retries 2 with Attempts 3 can mean six
    // calls.
    for (int32_t i = 0; i < Retries; ++i) {
      if (Operation(board.Target()) == kTkOk) return true;
    }
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
  }
  return false;
}

namespace {

// Reads into a temporary and hands the value over only on success, so that a failed
// read leaves the caller's value as it was.
template <typename T, typename Read>
int32_t ReadInto(T& Value, Read&& ReadOp) {
  // Created anew for each try, so nothing from a failed one is carried over.
  T tmp{};
  const int32_t rc = ReadOp(tmp);
  if (rc == kTkOk) Value = std::move(tmp);
  return rc;
}

}  // namespace

bool TTargetKyronAccess::ReadValue(int8_t& Value, const std::string& Symbol, int32_t Retries) {
  return Direct(Retries, [&](TTargetKyron& t) {
    return ReadInto(Value, [&](int8_t& v) { return t.GetValue(ksyt_Simple, v, {Symbol}); });
  });
}
bool TTargetKyronAccess::ReadValue(double& Value, const std::string& Symbol, int32_t Retries) {
  return Direct(Retries, [&](TTargetKyron& t) {
    return ReadInto(Value, [&](double& v) { return t.GetValue(ksyt_Simple, v, {Symbol}); });
  });
}
bool TTargetKyronAccess::ReadValue(int32_t& Value, const std::string& Symbol, int32_t Retries) {
  return Direct(Retries, [&](TTargetKyron& t) {
    return ReadInto(Value, [&](int32_t& v) { return t.GetValue(ksyt_Simple, v, {Symbol}); });
  });
}
// Args holds name, first index and count. Pass the count as int32_t: TKyronArg turns an unsigned
// 32-bit or a 64-bit integer into akInt64, which is meant only for the count of a range write.
bool TTargetKyronAccess::ReadValues(Kyrel_BYTE_DynArray& Values, const TKyronArgs& Args, int32_t Retries) {
  return Direct(Retries, [&](TTargetKyron& t) {
    return ReadInto(Values, [&](Kyrel_BYTE_DynArray& v) { return t.GetValues(ksyt_ArrayRange, v, Args); });
  });
}
bool TTargetKyronAccess::ReadValues(Kyrel_DOUBLE_DynArray& Values, const TKyronArgs& Args, int32_t Retries) {
  return Direct(Retries, [&](TTargetKyron& t) {
    return ReadInto(Values, [&](Kyrel_DOUBLE_DynArray& v) { return t.GetValues(ksyt_ArrayRange, v, Args); });
  });
}
bool TTargetKyronAccess::ReadValues(Kyrel_LONG_DynArray& Values, const TKyronArgs& Args, int32_t Retries) {
  return Direct(Retries, [&](TTargetKyron& t) {
    return ReadInto(Values, [&](Kyrel_LONG_DynArray& v) { return t.GetValues(ksyt_ArrayRange, v, Args); });
  });
}
// Leaves the symbol list alone: GetSymbolValue keeps returning the former value until the refresh
// step reads that entry again.
bool TTargetKyronAccess::WriteValue(int32_t Value, const std::string& Symbol, int32_t Retries) {
  return Direct(Retries, [&](TTargetKyron& t) { return t.SetValue(ksyt_Simple, Value, {Symbol}); });
}
bool TTargetKyronAccess::WriteValues(const Kyrel_BYTE_DynArray& Values, const TKyronArgs& Args, int32_t Retries) {
  return Direct(Retries, [&](TTargetKyron& t) { return t.SetValues(ksyt_ArrayRange, Values, Args); });
}
bool TTargetKyronAccess::WriteValues(const Kyrel_DOUBLE_DynArray& Values, const TKyronArgs& Args, int32_t Retries) {
  return Direct(Retries, [&](TTargetKyron& t) { return t.SetValues(ksyt_ArrayRange, Values, Args); });
}
bool TTargetKyronAccess::WriteValues(const Kyrel_LONG_DynArray& Values, const TKyronArgs& Args, int32_t Retries) {
  return Direct(Retries, [&](TTargetKyron& t) { return t.SetValues(ksyt_ArrayRange, Values, Args); });
}

// ---------------------------------------------------------------------------------------------
// Lock, state, mode, events

TTargetKyron* TTargetKyronAccess::Lock() { return FThreadTargetKyron->Lock(); }

void TTargetKyronAccess::Unlock() { FThreadTargetKyron->Unlock(); }

// Takes the board lock and so can wait for a running refresh read.
TConnectionState TTargetKyronAccess::ConnectionState() {
  TTargetKyronLock board(*this);
  return board.Target().ConnectionState();
}

// Returns the mode stored by the refresh thread and sends no query, so it can lag behind the
// board.
uint8_t TTargetKyronAccess::GetKyronMode() {
  TCriticalSectionLocker mode(FKyronModeLock);
  return FKyronMode;
}

TRefreshDataDoneEvent TTargetKyronAccess::OnRefreshDataDone() const {
  std::lock_guard<std::mutex> l(FEventLock);
  return FOnRefreshDataDone;
}

void TTargetKyronAccess::SetOnRefreshDataDone(TRefreshDataDoneEvent Value) {
  std::lock_guard<std::mutex> l(FEventLock);
  FOnRefreshDataDone = std::move(Value);
}

void TTargetKyronAccess::ThreadRefreshDataDone(void* /*Sender*/, TConnectionState State, bool Completed) {
  // The handler is copied under FEventLock and called after its release, so it may itself call
  // SetOnRefreshDataDone without blocking on the mutex.
  const TRefreshDataDoneEvent handler = OnRefreshDataDone();
  if (handler) handler(this, State, Completed);
}

// ---------------------------------------------------------------------------------------------
// Refresh step (refresh thread)

void TTargetKyronAccess::UpdateValuesTime() {
  const int64_t now = GetTickCount64();
  // The time between the last two cycle ends: ticks 5000 and 5250 give 250. The first call has
  // nothing to compare with and gives 0.
  FValuesUpdateTime = FHasElapsedTime ? static_cast<int32_t>(now - FElapsedTime) : 0;
  FElapsedTime = now;
  FHasElapsedTime = true;
}

// Counts as the end of a cycle: the counter and the cycle time move under FDataLock, where their readers look.
void TTargetKyronAccess::InvalidateSymbolValues() {
  TCriticalSectionLocker data(FDataLock);
  ++FValuesUpdateCounter;
  // Only the state changes. The old data stays in the entry, but GetSymbolData does not hand it
  // out in this state.
  for (auto& entry : FSymbolsInfoList) entry->State = svstNotEvaluatedYet;
  UpdateValuesTime();
}

// Under FDataLock.
void TTargetKyronAccess::EndCycle(bool& Completed) {
  ++FValuesUpdateCounter;
  Completed = true;
  UpdateValuesTime();
  FPhaseIndex = 0;
}

// Does one slot of a cycle per call. FPhaseIndex 0 is the mode slot and k stands for list entry
// k-1, so two entries take three calls: mode, entry 0, entry 1. FPhaseIndex and the work entry
// need no lock of their own because only this step uses them.
void TTargetKyronAccess::ThreadRefreshData(void* /*Sender*/, bool& Completed) {
  try {
    TTargetKyronLock board(*this);
    TTargetKyron& target = board.Target();

    // Not connected: every entry becomes not evaluated, the mode unavailable.
    if (target.ConnectionState() != cncs_Connected) {
      {
        TCriticalSectionLocker mode(FKyronModeLock);
        // Makes the mode due at the first mode slot after the link is back.
        FKyronModeUpdateTimer = 0;
        FKyronMode = kKyronModeUnavailable;
      }
      InvalidateSymbolValues();
      return;
    }

    // Mode slot.
    if (FPhaseIndex == 0) {
      FPhaseIndex = 1;
      const uint32_t interval = KyronModeUpdateTime();
      const int64_t now = GetTickCount64();
      // A mode that is not yet due still uses up this call; the next one starts with the symbols.
      // An interval of 0 asks in every cycle.
      if (interval != 0 && now < FKyronModeUpdateTimer) return;
      FKyronModeUpdateTimer = now + interval;
      TCriticalSectionLocker mode(FKyronModeLock);
      FKyronMode = target.GetKyronMode();
      // The check is made for its effect on the connection state: if it fails, the next step can
      // take the branch for a lost connection.
      if (FKyronMode == kKyronModeUnavailable) (void)target.ConnectionCheck();
      return;
    }

    // Symbol slot k = FPhaseIndex.
    {
      TCriticalSectionLocker data(FDataLock);
      // True for an empty list, or when removals have left fewer entries than the slot number,
      // such as slot 3 with one entry left.
      if (FSymbolsInfoList.size() < static_cast<size_t>(FPhaseIndex)) {
        EndCycle(Completed);
      } else {
        FRefreshDataInfo->Assign(FSymbolsInfoList[static_cast<size_t>(FPhaseIndex - 1)].get());
      }
      // Cleared under the same lock that covers taking the entry, so a flag found set after the
      // read means the list changed in the meantime.
      FSymbolsInfoListChanged = false;
    }
    // EndCycle has just reset the index, so there is nothing to read in this call.
    if (FPhaseIndex == 0) return;

    // The read runs without FDataLock, so that cache readers never wait for the board.
    TSymbolInfo& work = *FRefreshDataInfo;
    bool read = true;
    int32_t rc = kTkOk;
    switch (work.SymbolType) {
      case ksyt_Simple: rc = target.GetValue(ksyt_Simple, work.Data, {work.SymbolName}); break;
      case ksyt_Array: rc = target.GetValue(ksyt_Array, work.Data, {work.SymbolName, work.Index}); break;
      case ksyt_ArrayRange:
        rc = target.GetValues(ksyt_ArrayRange, work.Data, {work.SymbolName, work.Index, work.Elements});
        break;
      // An entry of any other type is neither read nor written back, but the index still advances,
      // so it cannot hold up the cycle.
      default: read = false; break;
    }
    if (read) {
      if (rc != kTkOk) work.Data.Init();
      work.State = rc == kTkOk ? svstOk : svstError;
    }

    TCriticalSectionLocker data(FDataLock);
    // A list changed by another thread during the read drops the value.
    if (read && !FSymbolsInfoListChanged && static_cast<size_t>(FPhaseIndex) <= FSymbolsInfoList.size()) {
      FSymbolsInfoList[static_cast<size_t>(FPhaseIndex - 1)]->Assign(&work);
    }
    ++FPhaseIndex;
    // The cycle ends in the same call that handles the last entry, without an extra empty step.
    if (FSymbolsInfoList.size() < static_cast<size_t>(FPhaseIndex)) EndCycle(Completed);
  } catch (...) {
    // An exception during a symbol read leaves FPhaseIndex unchanged, so the next call on a
    // connected board takes the same slot again.
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
  }
}
