// Transfer of a compiled job to the board: the stream of 32-bit canonical command words,
// cut into numbered blocks of 94 words, goes to the board through a handshake on the
// "IMED.*" symbols, one step per refresh round (TransferToTarget, on the refresh thread).
// The board asks for blocks by number; a request for a block that is not held (0, or
// beyond the blocks held, or past the pause block in the dynamic modes) is left
// unanswered until the data grow.
//
// CreateData and Init (compile pipeline thread) build the new blocks aside and swap them
// in under the manager's own lock, which a step holds for its whole length; so a step
// never sees half-built data. Lock order: this lock, then the board lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vxCompileHashes.h"
#include "vxKyronSymbolsTypes.h"
#include "vxSysUtils.h"

class TKyronDataMonitor;

enum TTransferMode : uint8_t {
  trmFull = 0,        // the whole job is compiled before the transfer
  trmDynamic = 1,     // more words will follow; the pause block applies
  trmDynamicEnd = 2,  // the last words of a dynamic compilation
};

enum TTransferPhase : uint8_t {
  trpStandby = 0,
  trpInitDownload = 1,
  trpWaitAccepted = 2,
  trpSendDataBlock = 3,
  trpClose = 4,
};

constexpr int32_t kTransferBlockWords = 94;

// The compiled words: a pointer to Count words (owned by the compiler, valid until the
// next compilation), or nullptr.
using TCanonCmdBufferSource = std::function<const uint32_t*(uint64_t& Count)>;

class TTransferManager {
 public:
  TTransferManager();
  ~TTransferManager();
  TTransferManager(const TTransferManager&) = delete;
  TTransferManager& operator=(const TTransferManager&) = delete;

  // Empties the manager: no blocks, standby, mode full.
  void Init();
  // Takes the compiled words from the buffer source and builds the blocks. False (and the
  // manager emptied) for no buffer, no words, a dynamic call after the end of a dynamic
  // compilation, or an unknown mode.
  bool CreateData(TTransferMode AMode, int32_t PauseBlock);
  // One step of the handshake; raises nothing.
  void TransferToTarget();

  // Where CreateData takes the compiled words from (the compiler binding).
  void SetCanonCmdBufferSource(TCanonCmdBufferSource Source);

  TCompileHashes Hashes() const;
  void SetHashes(const TCompileHashes& Value);
  TTransferMode Mode() const;
  TTransferPhase Phase() const;
  int32_t TotalBlocks() const;
  int32_t PauseBlock() const;
  int32_t Percent() const;
  int32_t ActiveBlock() const;
  // A copy of the compiled words of the last CreateData.
  Kyrel_LONG_DynArray DataFull() const;
  // Block Number (from 1) as it is sent; empty for a number outside 1 .. TotalBlocks.
  Kyrel_LONG_DynArray DataBlock(int32_t Number) const;

  // N words in ceil(N / 94) blocks of 94, the last padded with zeros.
  static std::vector<Kyrel_LONG_DynArray> BuildDataBlocks(const Kyrel_LONG_DynArray& Words);

 private:
  void InitLocked();
  void ResetTransferProgress();
  void Step();

  mutable TSmartCriticalSection FDataLock;
  TCanonCmdBufferSource FCanonCmdBufferSource;
  int32_t FActiveBlock = 0;
  std::vector<Kyrel_LONG_DynArray> FDataBlocks;
  TCompileHashes FHashes;
  TTransferMode FMode = trmFull;
  int32_t FPauseBlock = 0;
  int32_t FPercent = 0;
  TTransferPhase FPhase = trpStandby;
  int32_t FTotalBlocks = 0;
  bool FTotalBlocksChanged = false;
  std::unique_ptr<TKyronDataMonitor> FTransferKyronDataMonitor;
  Kyrel_LONG_DynArray FDataFull;
};
