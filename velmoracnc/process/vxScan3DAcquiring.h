// The acquisition worker of a 3D scan: polls the board's scan block every millisecond, takes each new block's points
// into the scan data and acknowledges the block at once, so that the board may replace it.
//
// Locks: the scan data's lock while the points go in, then the board lock for the acknowledgement; never both.
#pragma once

#include "vxTThreadWrapper.h"

#include <atomic>
#include <cstdint>

class TKyronDataScan3DData;
class TScan3DBlockDataStorage;
class TTargetKyronAccess;

class TAcquiringThreadWrapper : public TThreadWrapper {
 public:
  // The points go into column 0 of Storage; the board is reached through Access. All three outlive the worker.
  TAcquiringThreadWrapper(bool CreateSuspended, TKyronDataScan3DData& AKyronDataScan3DData,
                          TScan3DBlockDataStorage& Storage, TTargetKyronAccess& Access);
  ~TAcquiringThreadWrapper() override;

  // Blocks taken and acknowledged, and the points they held (read by any thread).
  int64_t BlocksTaken() const { return FBlocksTaken.load(); }
  int64_t PointsTaken() const { return FPointsTaken.load(); }

 private:
  void Acquire(TThreadWrapper* Thread);
  // One pass: a new block taken and acknowledged.
  void Pass();

  TKyronDataScan3DData& FKyronDataScan3DData;
  TScan3DBlockDataStorage& FStorage;
  TTargetKyronAccess& FAccess;
  // The first block is taken whatever its number: a board may number it 0.
  bool FHasBlock = false;
  int32_t FLastBlockNum = 0;
  std::atomic<int64_t> FBlocksTaken{0}, FPointsTaken{0};
};
