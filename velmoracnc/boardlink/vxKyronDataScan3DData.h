// Holder of the board's 3D scan block ("INTFMON.scan3DData[1, 49]"): a locked copy taken
// from the refresh cache of the machine manager's access facade, decoded on demand.
// The scan controls register the symbol while a scan runs; their timer and the
// acquisition worker read the holder from different threads.
#pragma once

#include <cstdint>

#include "vxKyronDataMonitorTypes.h"
#include "vxKyronSymbolsTypes.h"
#include "vxSysUtils.h"
#include "vxTargetKyronTypes.h"

// Points a block has room for (words 6 .. 47).
constexpr int32_t kScan3DMaxBlockPoints = 14;

class TKyronDataScan3DData {
 public:
  static constexpr char kSymbol[] = "INTFMON.scan3DData[1, 49]";

  TKyronDataScan3DData() = default;
  TKyronDataScan3DData(const TKyronDataScan3DData&) = delete;
  TKyronDataScan3DData& operator=(const TKyronDataScan3DData&) = delete;

  // Takes the block from the refresh cache (the copy is replaced only with valid data of
  // the right length) and keeps the returned state.
  void Update();
  // For several reads that must see one copy; every getter also locks.
  void Lock() { FLock.Enter(); }
  void Unlock() { FLock.Leave(); }
  TSymbolValueState ValueState() const;

  // 0 while the state is not svstOk or svstOkSame.
  int32_t Scan3DTotalMovements() const;
  int32_t Scan3DMovement() const;
  int32_t Scan3DAcquiredPoints() const;
  int8_t Scan3DErrorCode() const;
  int8_t Scan3DMessageCode() const;
  int32_t Scan3DBlockNum() const;
  int8_t Scan3DPoints() const;
  // Point Index of the block; a zero record unless the data are valid and
  // 0 <= Index < min(Scan3DPoints, 14).
  TScan3DBlockData GetScan3DBlockData(int32_t Index) const;
  TScan3DBlockData Scan3DBlockData(int32_t Index) const { return GetScan3DBlockData(Index); }

 private:
  int32_t Word(int32_t Index) const;

  Kyrel_LONG_DynArray FData;
  mutable TSmartCriticalSection FLock;
  TSymbolValueState FValueState = svstNotEvaluatedYet;
};
