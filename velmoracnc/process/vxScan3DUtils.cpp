/*
 * Stores scan points in growing columns and keeps their count and Z range up to date, with the
 * public operations here working under one lock. Assign rebuilds the content through Clear and
 * AddData while already holding that lock, which works only because it is re-entrant.
 */
#include "vxScan3DUtils.h"

#include "vxProcessLog.h"

#include <algorithm>
#include <mutex>
#include <new>

TScan3DBlockDataStorage::~TScan3DBlockDataStorage() { Clear(); }

// Takes no lock itself, so the caller must hold it; the pointer returned can dangle once FData is
// resized.
const TScan3DBlockDataStorage::TColumn* TScan3DBlockDataStorage::Column(int32_t Col) const {
  return Col >= 0 && size_t(Col) < FData.size() ? &FData[size_t(Col)] : nullptr;
}

void TScan3DBlockDataStorage::AddData(int32_t Col, std::unique_ptr<TScan3DBlockData> Item) {
  std::lock_guard lock(FLock);
  if (!Item || Col < 0) return;
  if (size_t(Col) >= FData.size()) FData.resize(size_t(Col) + 1);
  const int32_t z = Item->MachineCoordZ;
  // The first point sets both bounds directly. Compared with the cleared 0 instead, a first Z of
  // -1200 would leave the maximum at 0.
  if (FCount == 0) {
    FDataMaxZ = z;
    FDataMinZ = z;
  } else {
    FDataMaxZ = std::max(FDataMaxZ.load(), z);
    FDataMinZ = std::min(FDataMinZ.load(), z);
  }
  TColumn& column = FData[size_t(Col)];
  // Only the last point of the same column is compared, so an equal point further back does not
  // stop the append.
  if (!column.empty() && column.back()->IsEqualTo(Item.get())) return;
  column.push_back(std::move(Item));
  ++FCount;
}

void TScan3DBlockDataStorage::Assign(const TScan3DBlockDataStorage& Source) {
  Clear();
  if (&Source == this) return;
  std::lock_guard lock(FLock);
  try {
    const int32_t cols = Source.CountCols();
    for (int32_t c = 0; c < cols; ++c) {
      const int32_t rows = Source.GetCountRows(c);
      for (int32_t r = 0; r < rows; ++r) {
        const PScan3DBlockData p = Source.GetData(c, r);
        auto copy = std::make_unique<TScan3DBlockData>();
        copy->Assign(p);
        AddData(c, std::move(copy));
      }
    }
    // AddData has derived the bounds from the stored points alone, whereas the source's cover each
    // Z offered to it, dropped duplicates included.
    FDataMaxZ = Source.DataMaxZ();
    FDataMinZ = Source.DataMinZ();
  } catch (const std::bad_alloc&) {
    qCWarning(lcProcess) << "scan data copy of" << Source.Count() << "points failed: out of memory";
    Clear();
  }
}

void TScan3DBlockDataStorage::Clear() {
  std::lock_guard lock(FLock);
  FData.clear();
  FCount = 0;
  FDataMaxZ = 0;
  FDataMinZ = 0;
}

PScan3DBlockData TScan3DBlockDataStorage::GetData(int32_t Col, int32_t Row) const {
  std::lock_guard lock(FLock);
  const TColumn* column = Column(Col);
  return column && Row >= 0 && size_t(Row) < column->size() ? (*column)[size_t(Row)].get() : nullptr;
}

int32_t TScan3DBlockDataStorage::GetCountRows(int32_t Col) const {
  std::lock_guard lock(FLock);
  const TColumn* column = Column(Col);
  return column ? int32_t(column->size()) : 0;
}

int32_t TScan3DBlockDataStorage::GetCapacity(int32_t Col) const {
  std::lock_guard lock(FLock);
  const TColumn* column = Column(Col);
  return column ? int32_t(std::min<size_t>(column->capacity(), INT32_MAX)) : 0;
}

void TScan3DBlockDataStorage::SetCapacity(int32_t Col, int32_t NewCapacity) {
  std::lock_guard lock(FLock);
  if (Col < 0 || NewCapacity < 0) return;
  if (size_t(Col) >= FData.size()) FData.resize(size_t(Col) + 1);
  // A reserve never shrinks a vector, so a smaller NewCapacity has no effect.
  FData[size_t(Col)].reserve(size_t(NewCapacity));
}

int32_t TScan3DBlockDataStorage::Count() const {
  std::lock_guard lock(FLock);
  return FCount;
}

int32_t TScan3DBlockDataStorage::CountCols() const {
  std::lock_guard lock(FLock);
  return int32_t(FData.size());
}
