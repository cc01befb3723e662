/*
 * Takes the board's scan block from the access facade and decodes single fields out of the private
 * copy. Update stores the block and its state together under FLock, and the getters read through
 * Word, which answers 0 unless the state is valid and the copy has its full length.
 */
#include "vxKyronDataScan3DData.h"

#include "vxKyronMachineHost.h"
#include "vxTargetKyronAccess.h"

namespace {
constexpr size_t kScanBlockWords = 49;
}

void TKyronDataScan3DData::Update() {
  TCriticalSectionLocker lock(FLock);
  IKyronMachineHost* host = KyronMachineHost();
  TTargetKyronAccess* access = host != nullptr ? host->TargetKyronAccess() : nullptr;
  if (access == nullptr) {
    // The old block stays in FData; Word hides it because this state is not valid.
    FValueState = svstSymbolNotAvailable;
    return;
  }
  Kyrel_LONG_DynArray values;
  TSymbolValueState state = access->GetSymbolValues(kSymbol, values);
  if (IsValidValueState(state)) {
    if (values.size() == kScanBlockWords) {
      FData = std::move(values);
    } else {
      state = svstInternalConversionError;
    }
  }
  FValueState = state;
}

TSymbolValueState TKyronDataScan3DData::ValueState() const { return LockedValue(FLock, FValueState); }

int32_t TKyronDataScan3DData::Word(int32_t Index) const {
  TCriticalSectionLocker lock(FLock);
  if (!IsValidValueState(FValueState) || FData.size() != kScanBlockWords || Index < 0 ||
      static_cast<size_t>(Index) >= FData.size()) {
    return 0;
  }
  return FData[static_cast<size_t>(Index)];
}

int32_t TKyronDataScan3DData::Scan3DTotalMovements() const { return Word(0); }
int32_t TKyronDataScan3DData::Scan3DMovement() const { return Word(1); }
int32_t TKyronDataScan3DData::Scan3DAcquiredPoints() const { return Word(2); }
int8_t TKyronDataScan3DData::Scan3DErrorCode() const { return static_cast<int8_t>(Word(3) & 0xFF); }
// Word 3 packs two codes: 0x0205 gives error code 5 and message code 2.
int8_t TKyronDataScan3DData::Scan3DMessageCode() const { return static_cast<int8_t>((Word(3) >> 8) & 0xFF); }
int32_t TKyronDataScan3DData::Scan3DBlockNum() const { return Word(4); }
int8_t TKyronDataScan3DData::Scan3DPoints() const { return static_cast<int8_t>(Word(5) & 0xFF); }

TScan3DBlockData TKyronDataScan3DData::GetScan3DBlockData(int32_t Index) const {
  TScan3DBlockData point;
  point.Init();
  // Held across the count and the three reads so that Update cannot swap the block between them.
  // Word enters FLock again, so the lock must be re-entrant.
  TCriticalSectionLocker lock(FLock);
  // The count comes from the board: it is bounded by the room of the block as well.
  if (Index < 0 || Index >= kScan3DMaxBlockPoints || Index >= Scan3DPoints()) return point;
  // Index 13, the last allowed, reads words 45, 46 and 47.
  point.MachineCoordX = Word(6 + 3 * Index);
  point.MachineCoordY = Word(7 + 3 * Index);
  point.MachineCoordZ = Word(8 + 3 * Index);
  return point;
}
