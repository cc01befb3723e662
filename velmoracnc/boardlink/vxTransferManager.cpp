/*
 * Cuts a word buffer into blocks of equal size and feeds them to the board on request. CreateData
 * builds the blocks; TransferToTarget has to be called again and again, and each call works on one
 * phase, led by the state and block indexes read from the board. FDataLock guards blocks, mode and
 * progress, and a step holds it during its board exchanges, so the getters can block that long. A
 * lost connection or an empty block list drops the transfer back to standby.
 */
#include "vxTransferManager.h"

#include <limits>

#include "vxBoardLinkLog.h"
#include "vxExceptionUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxKyronMachineHost.h"
#include "vxTargetKyronAccess.h"

namespace {

constexpr char kSyncroState[] = "IMED.SyncroState";
constexpr char kTotalBlocks[] = "IMED.TotalBlocks";
constexpr char kISOFileCRC[] = "INTFMON.ISOFileCRC";
constexpr char kInputBlockIndex[] = "IMED.InputBlockIndex";
constexpr char kOutputBlockIndex[] = "IMED.OutputBlockIndex";
constexpr char kDataBlock[] = "IMED.DataBlock";

// Handshake states of "IMED.SyncroState".
constexpr int8_t kSyncroWantsProgram = 1;
constexpr int8_t kSyncroReady = 2;
constexpr int8_t kSyncroFetching = 3;
constexpr int8_t kSyncroFinished = 4;

}  // namespace

TTransferManager::TTransferManager() : FTransferKyronDataMonitor(std::make_unique<TKyronDataMonitor>()) {
  FHashes.Init();
  Init();
}

TTransferManager::~TTransferManager() = default;

void TTransferManager::SetCanonCmdBufferSource(TCanonCmdBufferSource Source) {
  TCriticalSectionLocker lock(FDataLock);
  FCanonCmdBufferSource = std::move(Source);
}

void TTransferManager::InitLocked() {
  FActiveBlock = 0;
  FMode = trmFull;
  FPauseBlock = 0;
  FPercent = 0;
  FTotalBlocks = 0;
  FPhase = trpStandby;
  FTotalBlocksChanged = false;
  FDataBlocks.clear();
  FDataFull.clear();
}

void TTransferManager::Init() {
  TCriticalSectionLocker lock(FDataLock);
  InitLocked();
}

std::vector<Kyrel_LONG_DynArray> TTransferManager::BuildDataBlocks(const Kyrel_LONG_DynArray& Words) {
  std::vector<Kyrel_LONG_DynArray> blocks;
  const size_t n = Words.size();
  // Rounds up: with 100-word blocks, 250 words would give (250 + 99) / 100 = 3, the last block
  // being 50 words and 50 zeros. The padding matters because Step sends kTransferBlockWords
  // elements whatever the block holds.
  const size_t count = (n + kTransferBlockWords - 1) / kTransferBlockWords;
  blocks.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    Kyrel_LONG_DynArray block(kTransferBlockWords, 0);
    const size_t from = k * kTransferBlockWords;
    const size_t take = std::min<size_t>(kTransferBlockWords, n - from);
    std::copy(Words.begin() + static_cast<std::ptrdiff_t>(from),
              Words.begin() + static_cast<std::ptrdiff_t>(from + take), block.begin());
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// trmFull is accepted in any mode; the dynamic modes need trmFull or trmDynamic before them, so
// one that follows trmDynamicEnd is refused. A refused or failed call also throws away the data
// held.
bool TTransferManager::CreateData(TTransferMode AMode, int32_t PauseBlock) {
  TCanonCmdBufferSource source;
  TTransferMode mode;
  {
    TCriticalSectionLocker lock(FDataLock);
    source = FCanonCmdBufferSource;
    mode = FMode;
  }
  auto fail = [this]() {
    Init();
    return false;
  };
  try {
    uint64_t count = 0;
    // Called without the lock, so a slow source does not hold up the getters. The words must stay
    // readable until the copy loop below has ended.
    const uint32_t* words = source ? source(count) : nullptr;
    if (words == nullptr || count == 0) return fail();
    // The block count must fit the board's 32-bit block numbers.
    if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max() - 1) * kTransferBlockWords) return fail();
    switch (AMode) {
      case trmFull: break;
      case trmDynamic:
      case trmDynamicEnd:
        if (mode != trmFull && mode != trmDynamic) return fail();
        break;
      default: return fail();
    }

    // Built aside, swapped in under the lock.
    Kyrel_LONG_DynArray full(count);
    for (uint64_t i = 0; i < count; ++i) full[i] = static_cast<int32_t>(words[i]);
    std::vector<Kyrel_LONG_DynArray> blocks = BuildDataBlocks(full);
    const auto total = static_cast<int32_t>(blocks.size());

    TCriticalSectionLocker lock(FDataLock);
    // Another thread may have changed the mode while the blocks were built. The lock is held here,
    // hence InitLocked and not fail.
    if (AMode != trmFull && FMode != trmFull && FMode != trmDynamic) {
      InitLocked();
      return false;
    }
    FDataFull = std::move(full);
    FDataBlocks = std::move(blocks);
    switch (AMode) {
      case trmFull:
        FTotalBlocks = total;
        FActiveBlock = 1;
        FPercent = 0;
        FPhase = trpStandby;
        break;
      case trmDynamic:
      case trmDynamicEnd:
        // FPhase is left alone here, so a running transfer goes on with the new blocks; the flag
        // makes the sending phase report the new total, say 14 after 10.
        FTotalBlocksChanged = total != FTotalBlocks;
        FTotalBlocks = total;
        FPauseBlock = AMode == trmDynamic ? PauseBlock : 0;
        break;
    }
    FMode = AMode;
    return true;
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    return fail();
  }
}

// The blocks and their total stay, so after a reconnect the transfer can start again from standby
// without another CreateData.
void TTransferManager::ResetTransferProgress() {
  FPhase = trpStandby;
  FPercent = 0;
  FActiveBlock = 0;
  FPauseBlock = 0;
}

void TTransferManager::TransferToTarget() {
  try {
    TCriticalSectionLocker lock(FDataLock);
    Step();
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
  }
}

void TTransferManager::Step() {
  IKyronMachineHost& host = KyronMachineHostOrNone();
  TTargetKyronAccess* access = host.TargetKyronAccess();
  if (host.ConnectionState() != cncs_Connected || FTotalBlocks == 0 || access == nullptr) {
    ResetTransferProgress();
    return;
  }
  if (FPhase == trpClose) {
    FPhase = trpStandby;
    return;
  }

  // Taken with FDataLock already held, so code that holds the board lock must not call this class,
  // or two threads can wait for each other.
  TTargetKyronLock board(*access);
  TTargetKyron& t = board.Target();

  switch (FPhase) {
    case trpStandby: {
      int8_t state = 0;
      if (t.GetValue(ksyt_Simple, state, {kSyncroState}) != kTkOk) break;
      if (state == kSyncroWantsProgram) FPhase = trpInitDownload;
      break;
    }
    case trpInitDownload:
      // The total and the CRC go first, so they are in place when the board sees the ready state.
      // The first failed write skips the rest and falls back to standby.
      if (t.SetValue(ksyt_Simple, FTotalBlocks, {kTotalBlocks}) != kTkOk ||
          t.SetValue(ksyt_Simple, static_cast<int32_t>(FHashes.CRC), {kISOFileCRC}) != kTkOk ||
          t.SetValue(ksyt_Simple, kSyncroReady, {kSyncroState}) != kTkOk) {
        FPhase = trpStandby;
        break;
      }
      FPhase = trpWaitAccepted;
      break;
    case trpWaitAccepted: {
      int8_t state = 0;
      if (t.GetValue(ksyt_Simple, state, {kSyncroState}) != kTkOk) {
        FPhase = trpStandby;
        break;
      }
      switch (state) {
        case kSyncroReady: break;
        case kSyncroFetching: {
          const TSymbolValueState s = FTransferKyronDataMonitor->UpdateBlockA(0);
          if (IsValidValueState(s) && FTransferKyronDataMonitor->SyncroState() == kSyncroFetching) {
            FPercent = -1;
            FPhase = trpSendDataBlock;
          }
          break;
        }
        case kSyncroFinished: FPhase = trpClose; break;
        default: FPhase = trpStandby; break;
      }
      break;
    }
    case trpSendDataBlock: {
      const TSymbolValueState s = FTransferKyronDataMonitor->UpdateBlockA(0);
      if (!IsValidValueState(s)) break;
      if (FTransferKyronDataMonitor->SyncroState() != kSyncroFetching) {
        FPhase = trpClose;
        break;
      }
      // A failed access leaves the phase as it is: the next step retries.
      int32_t in = 0;
      int32_t out = 0;
      if (t.GetValue(ksyt_Simple, in, {kInputBlockIndex}) != kTkOk) break;
      if (t.GetValue(ksyt_Simple, out, {kOutputBlockIndex}) != kTkOk) break;
      bool maySend = true;
      if (FMode == trmDynamic || FMode == trmDynamicEnd) {
        if (FTotalBlocksChanged) {
          if (t.SetValue(ksyt_Simple, FTotalBlocks, {kTotalBlocks}) != kTkOk) break;
          FTotalBlocksChanged = false;
        }
        // With a pause block of 8, requests 1 to 8 are served and 9 waits until CreateData moves
        // the limit or trmDynamicEnd sets it to 0.
        maySend = FPauseBlock == 0 || in <= FPauseBlock;
      }
      // The requested number comes from the board: only blocks that are held are served.
      const bool held = in >= 1 && in <= FTotalBlocks && static_cast<size_t>(in) <= FDataBlocks.size();
      // The board asks for block in, and out is the last one delivered: 5 and 4 send
      // FDataBlocks[4]. Once out is 5 too, later steps send nothing until in rises.
      if (maySend && held && out < in) {
        if (t.SetValues(ksyt_ArrayRange, FDataBlocks[static_cast<size_t>(in - 1)],
                        {kDataBlock, 1, kTransferBlockWords}) != kTkOk) {
          break;
        }
        // Written after the data, because it marks the block as delivered; if either write fails,
        // the phase stays and the next step sends the block again.
        if (t.SetValue(ksyt_Simple, in, {kOutputBlockIndex}) != kTkOk) break;
        // Block 3 of 8 gives 37. The product is 64-bit since in * 100 leaves the 32-bit range from
        // block 21474837 on.
        FPercent = static_cast<int32_t>(static_cast<int64_t>(in) * 100 / FTotalBlocks);
      }
      break;
    }
    case trpClose: FPhase = trpStandby; break;
  }
}

TCompileHashes TTransferManager::Hashes() const { return LockedValue(FDataLock, FHashes); }

void TTransferManager::SetHashes(const TCompileHashes& Value) { SetLocked(FDataLock, FHashes, Value); }

TTransferMode TTransferManager::Mode() const { return LockedValue(FDataLock, FMode); }

TTransferPhase TTransferManager::Phase() const { return LockedValue(FDataLock, FPhase); }

int32_t TTransferManager::TotalBlocks() const { return LockedValue(FDataLock, FTotalBlocks); }

int32_t TTransferManager::PauseBlock() const { return LockedValue(FDataLock, FPauseBlock); }

int32_t TTransferManager::Percent() const { return LockedValue(FDataLock, FPercent); }

int32_t TTransferManager::ActiveBlock() const { return LockedValue(FDataLock, FActiveBlock); }

Kyrel_LONG_DynArray TTransferManager::DataFull() const { return LockedValue(FDataLock, FDataFull); }

Kyrel_LONG_DynArray TTransferManager::DataBlock(int32_t Number) const {
  TCriticalSectionLocker lock(FDataLock);
  // Numbers start at 1, as on the board: 3 gives FDataBlocks[2], while 0 or one past the end gives
  // an empty array.
  if (Number < 1 || static_cast<size_t>(Number) > FDataBlocks.size()) return {};
  return FDataBlocks[static_cast<size_t>(Number - 1)];
}
