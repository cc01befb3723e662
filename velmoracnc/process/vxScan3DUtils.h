// The point store of the 3D scan: a locked list of columns, each a list of points in the order they were added.
//
// The acquisition worker fills one while the main thread reads it for the live display; the scan manager keeps its
// points in one, and the mesh builder uses another as a grid of scan lines, one column per line. A point is the
// board's record TScan3DBlockData (machine X, Y, Z in thousandths of a millimetre).
//
// Every point is allocated on its own and owned by the storage, so a pointer handed out by GetData stays valid until
// Clear or destruction. A column never holds two equal points in a row: AddData drops a point equal to the column's
// last one.
//
// Threads: every operation takes the storage's re-entrant lock; Lock and Unlock let a caller hold it across several
// operations. DataMaxZ and DataMinZ are plain reads without the lock.
#pragma once

#include "vxKyronDataMonitorTypes.h"
#include "vxSysUtils.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Pointers into a storage; the array does not own them.
using QScan3DBlockDataArray = std::vector<PScan3DBlockData>;

class TScan3DBlockDataStorage {
 public:
  TScan3DBlockDataStorage() = default;
  ~TScan3DBlockDataStorage();
  TScan3DBlockDataStorage(const TScan3DBlockDataStorage&) = delete;
  TScan3DBlockDataStorage& operator=(const TScan3DBlockDataStorage&) = delete;

  // Appends Item to column Col, creating the columns up to Col; the storage owns it from now on. Nothing happens for
  // a null Item; a negative Col frees it. The Z bounds take the item's Z first, so a dropped duplicate still counts.
  void AddData(int32_t Col, std::unique_ptr<TScan3DBlockData> Item);
  // Replaces the content by copies of the source's points, column by column (consecutive duplicates dropped again),
  // then takes the source's Z bounds. Empty when the copy fails.
  void Assign(const TScan3DBlockDataStorage& Source);
  // Frees every point and column; Count and both Z bounds become 0.
  void Clear();

  // The stored point; nullptr when Col or Row is out of range.
  PScan3DBlockData GetData(int32_t Col, int32_t Row) const;
  // Rows of the column; 0 for a missing column.
  int32_t GetCountRows(int32_t Col) const;
  // Rows reserved in the column; 0 for a missing column.
  int32_t GetCapacity(int32_t Col) const;
  // Reserves NewCapacity rows in column Col (created with the columns before it), content unchanged; ignored for a
  // negative Col or NewCapacity.
  void SetCapacity(int32_t Col, int32_t NewCapacity);

  void Lock() { FLock.Enter(); }
  void Unlock() { FLock.Leave(); }
  // BasicLockable, so that std::lock_guard holds the storage across several operations.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // Points over all columns.
  int32_t Count() const;
  int32_t CountCols() const;
  // The greatest and smallest Z offered to AddData since the last Clear (both 0 after it).
  int32_t DataMaxZ() const { return FDataMaxZ.load(std::memory_order_relaxed); }
  int32_t DataMinZ() const { return FDataMinZ.load(std::memory_order_relaxed); }

  // The indexed properties of the same names.
  PScan3DBlockData Data(int32_t Col, int32_t Row) const { return GetData(Col, Row); }
  int32_t CountRows(int32_t Col) const { return GetCountRows(Col); }
  int32_t Capacity(int32_t Col) const { return GetCapacity(Col); }

 private:
  using TColumn = std::vector<std::unique_ptr<TScan3DBlockData>>;

  const TColumn* Column(int32_t Col) const;

  mutable TSmartCriticalSection FLock;
  int32_t FCount = 0;
  std::vector<TColumn> FData;
  std::atomic<int32_t> FDataMaxZ{0};
  std::atomic<int32_t> FDataMinZ{0};
};
