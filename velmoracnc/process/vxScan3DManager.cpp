/*
 * Keeps one scan's settings and points, copies them between managers and straightens lines
 * acquired backwards. Straightening works in place on the single acquisition column, taking
 * neighbouring rows with an equal cross-axis coordinate as one line, so it needs the points still
 * in acquisition order.
 */
#include "vxScan3DManager.h"

#include <algorithm>
#include <mutex>
#include <utility>

TScan3DManager::TScan3DManager() : FScanData(std::make_unique<TScan3DBlockDataStorage>()) { Init(); }

TScan3DManager::~TScan3DManager() = default;

void TScan3DManager::Init() { static_cast<TScan3DSettings&>(*this) = TScan3DSettings(); }

void TScan3DManager::Assign(const TScan3DManager& Source) {
  if (&Source == this) return;
  FScanData->Assign(*Source.FScanData);
  FScanMeshColorMode = Source.FScanMeshColorMode;
  // Copies both tables whole; the resizes below then trim them. The mesh cell limit is not a
  // setting and stays the target's own.
  static_cast<TScan3DSettings&>(*this) = Source;
  // The count and the tables come from the board settings separately: a count beyond a table copies what it holds.
  const size_t n = size_t(std::max<int8_t>(Source.ScanLaserLinearizationPoints, 0));
  ScanLaserLinearizationPs.resize(std::min(n, Source.ScanLaserLinearizationPs.size()));
  ScanLaserLinearizationMs.resize(std::min(n, Source.ScanLaserLinearizationMs.size()));
}

void TScan3DManager::SetScanMeshColorMode(TScanColorMode Value) {
  if (Value == sccm_FixedColor || Value == sccm_FullSpectrum) FScanMeshColorMode = Value;
}

bool TScan3DManager::RemoveScanDataZigZagAfterAcquiring() {
  TScan3DBlockDataStorage& data = *FScanData;
  std::lock_guard lock(data);
  const int32_t rows = data.GetCountRows(0);
  if (data.CountCols() != 1 || rows < 1) return false;
  int32_t TScan3DBlockData::*key;
  int32_t TScan3DBlockData::*run;
  switch (ScanAxis) {
    case scax_X:
      key = &TScan3DBlockData::MachineCoordY;
      run = &TScan3DBlockData::MachineCoordX;
      break;
    case scax_Y:
      key = &TScan3DBlockData::MachineCoordX;
      run = &TScan3DBlockData::MachineCoordY;
      break;
    default: return false;
  }
  // Rows First..Last (inclusive) are one line; it runs backwards when it ends lower than it starts.
  auto straighten = [&](int32_t First, int32_t Last) {
    // Only the end points decide, so a single point or equal ends stay as they are.
    if (Last <= First || data.GetData(0, Last)->*run >= data.GetData(0, First)->*run) return;
    // Whole points are swapped, keeping each Z with its X and Y: runs 30, 20, 10 become 10, 20,
    // 30.
    for (int32_t a = First, b = Last; a < b; ++a, --b) std::swap(*data.GetData(0, a), *data.GetData(0, b));
  };
  int32_t first = 0;
  for (int32_t r = 1; r < rows; ++r)
    if (data.GetData(0, r)->*key != data.GetData(0, first)->*key) {
      straighten(first, r - 1);
      first = r;
    }
  // No key change follows the last line, so the loop leaves it to this call.
  straighten(first, rows - 1);
  return true;
}
