// Copies of whole orders, the code lists, and one reader and one writer per field of an order.
#include "vxWorkOrderManager.h"

// ---- Whole orders and code lists -----------------------------------------------------------------------------------

bool TWorkOrderManager::GetWorkOrderDataByIndex(int32_t Index, TWorkOrderData& Data) const {
  // The lock covers both the range check and the copy, so the list cannot shrink or be re-sorted
  // between them. Once it is released, the index promises nothing: SetWorkOrdersSortMode can move
  // another order to the same position.
  TCriticalSectionLocker lock(FLock);
  // With 3 orders, 0 to 2 pass, while -1 and 3 return false; an empty list refuses every index.
  // Data is left as the caller passed it on refusal.
  if (Index < 0 || Index >= static_cast<int32_t>(FWorkOrders.size())) return false;
  Data.Assign(FWorkOrders[static_cast<size_t>(Index)]->Data);
  return true;
}

// Index counts positions in the archived list alone, so the same number names unrelated orders
// here and in GetWorkOrderDataByIndex.
bool TWorkOrderManager::GetWorkOrderArchivedDataByIndex(int32_t Index, TWorkOrderData& Data) const {
  TCriticalSectionLocker lock(FLock);
  if (Index < 0 || Index >= static_cast<int32_t>(FWorkOrdersArchived.size())) return false;
  Data.Assign(FWorkOrdersArchived[static_cast<size_t>(Index)]->Data);
  return true;
}

// Searches the current orders first and the archived ones second, so a code present in both lists
// yields the current order. The single-field readers below differ: they search only the current
// orders.
bool TWorkOrderManager::GetWorkOrderDataByOrderCode(const QString& OrderCode, TWorkOrderData& Data) const {
  TCriticalSectionLocker lock(FLock);
  if (const int32_t i = IndexOfOrderCode(OrderCode); i >= 0) {
    Data.Assign(FWorkOrders[static_cast<size_t>(i)]->Data);
    return true;
  }
  if (const int32_t i = IndexOfArchivedOrderCode(OrderCode); i >= 0) {
    Data.Assign(FWorkOrdersArchived[static_cast<size_t>(i)]->Data);
    return true;
  }
  return false;
}

// The codes come in the list's present order, as a copy that does not follow later changes.
QStringList TWorkOrderManager::GetOrderCodes() const {
  TCriticalSectionLocker lock(FLock);
  QStringList codes;
  codes.reserve(static_cast<qsizetype>(FWorkOrders.size()));
  for (const auto& order : FWorkOrders) codes.append(order->Data.OrderCode);
  return codes;
}

namespace {

// Takes no lock itself: the caller must hold FLock until the array is built. RevisionNumber is
// included, so a caller can compare it with the number it saw before and fetch the whole order
// only when it has moved.
template <typename List>
TWorkOrderCodeBaseInfoArray BaseInfoOf(const List& Orders) {
  TWorkOrderCodeBaseInfoArray infos;
  infos.reserve(Orders.size());
  for (const auto& order : Orders)
    infos.push_back({order->Data.OrderCode, order->Data.OrderState, order->Data.RevisionNumber});
  return infos;
}

}  // namespace

TWorkOrderCodeBaseInfoArray TWorkOrderManager::GetOrderCodesBaseInfo() const {
  TCriticalSectionLocker lock(FLock);
  // The returned array is built before the lock is released, since locals are destroyed after the
  // return value is made.
  return BaseInfoOf(FWorkOrders);
}

TWorkOrderCodeBaseInfoArray TWorkOrderManager::GetOrderCodesBaseInfoArchived() const {
  TCriticalSectionLocker lock(FLock);
  return BaseInfoOf(FWorkOrdersArchived);
}

// ---- Readers -------------------------------------------------------------------------------------------------------

template <typename T>
T TWorkOrderManager::GetField(const QString& OrderCode, T TWorkOrderData::*Member, const T& Default) const {
  // Member selects the field, so one lookup serves every whole-order reader. T is deduced from
  // both Member and Default, which must therefore agree exactly.
  TCriticalSectionLocker lock(FLock);
  const int32_t i = IndexOfOrderCode(OrderCode);
  // The field is copied out while the lock is still held. An unknown code gives Default, which
  // looks the same as a field that really holds that value.
  return i < 0 ? Default : FWorkOrders[static_cast<size_t>(i)]->Data.*Member;
}

// Slot counterpart of GetField: an unknown order and an invalid slot index both give Default, and
// the index is checked before FileData is touched.
template <typename T>
T TWorkOrderManager::GetSlotField(const QString& OrderCode, int32_t Index, T TWorkOrderFileData::*Member,
                                  const T& Default) const {
  TCriticalSectionLocker lock(FLock);
  const int32_t i = IndexOfOrderCode(OrderCode);
  if (i < 0 || !IsValidWorkOrderFileIndex(Index)) return Default;
  return FWorkOrders[static_cast<size_t>(i)]->Data.FileData[static_cast<size_t>(Index)].*Member;
}

TAPIDateTime TWorkOrderManager::GetValueCreationDateTime(const QString& C) const {
  return GetField(C, &TWorkOrderData::CreationDateTime, TAPIDateTime());
}
QString TWorkOrderManager::GetValueCustomerCode(const QString& C) const {
  return GetField(C, &TWorkOrderData::CustomerCode, QString());
}
TAPIDateTime TWorkOrderManager::GetValueDeadlineDateTime(const QString& C) const {
  return GetField(C, &TWorkOrderData::DeadlineDateTime, TAPIDateTime());
}
uint32_t TWorkOrderManager::GetValueFileDiscardedPieces(const QString& C, int32_t Index) const {
  // The suffix in 0u matters: a plain 0 would make T an int in one argument and uint32_t in the
  // other, and the call would not compile.
  return GetSlotField(C, Index, &TWorkOrderFileData::DiscardedPieces, 0u);
}
QString TWorkOrderManager::GetValueFileName(const QString& C, int32_t Index) const {
  return GetSlotField(C, Index, &TWorkOrderFileData::FileName, QString());
}
uint32_t TWorkOrderManager::GetValueFilePiecesPerFile(const QString& C, int32_t Index) const {
  return GetSlotField(C, Index, &TWorkOrderFileData::PiecesPerFile, 0u);
}
uint32_t TWorkOrderManager::GetValueFileProducedPieces(const QString& C, int32_t Index) const {
  return GetSlotField(C, Index, &TWorkOrderFileData::ProducedPieces, 0u);
}
uint32_t TWorkOrderManager::GetValueFileRequestedPieces(const QString& C, int32_t Index) const {
  return GetSlotField(C, Index, &TWorkOrderFileData::RequestedPieces, 0u);
}
TWorkOrderFileState TWorkOrderManager::GetValueFileState(const QString& C, int32_t Index) const {
  // A missing order or slot reads as closed, so this answer alone does not prove that the slot
  // exists.
  return GetSlotField(C, Index, &TWorkOrderFileData::FileState, wofs_Closed);
}
QString TWorkOrderManager::GetValueItemCode(const QString& C) const {
  return GetField(C, &TWorkOrderData::ItemCode, QString());
}
QString TWorkOrderManager::GetValueJobOrderCode(const QString& C) const {
  return GetField(C, &TWorkOrderData::JobOrderCode, QString());
}
QString TWorkOrderManager::GetValueMaterialCode(const QString& C) const {
  return GetField(C, &TWorkOrderData::MaterialCode, QString());
}
QString TWorkOrderManager::GetValueOperatorNotes(const QString& C) const {
  return GetField(C, &TWorkOrderData::OperatorNotes, QString());
}
bool TWorkOrderManager::GetValueOrderLocked(const QString& C) const {
  return GetField(C, &TWorkOrderData::OrderLocked, false);
}
QString TWorkOrderManager::GetValueOrderNotes(const QString& C) const {
  return GetField(C, &TWorkOrderData::OrderNotes, QString());
}
TWorkOrderPriority TWorkOrderManager::GetValueOrderPriority(const QString& C) const {
  return GetField(C, &TWorkOrderData::OrderPriority, wopr_Normal);
}
TWorkOrderState TWorkOrderManager::GetValueOrderState(const QString& C) const {
  // Unlike the other defaults, this one tells a missing order apart, because SetValueOrderState
  // never stores wost_DoNotExist. An order held in the archived list also reads this way.
  return GetField(C, &TWorkOrderData::OrderState, wost_DoNotExist);
}
int32_t TWorkOrderManager::GetValueTimeForIdle(const QString& C) const {
  return GetField(C, &TWorkOrderData::TimeForIdle, 0);
}
int32_t TWorkOrderManager::GetValueTimeForSetup(const QString& C) const {
  return GetField(C, &TWorkOrderData::TimeForSetup, 0);
}
int32_t TWorkOrderManager::GetValueTimeForWork(const QString& C) const {
  return GetField(C, &TWorkOrderData::TimeForWork, 0);
}
int32_t TWorkOrderManager::GetValueTimeTotal(const QString& C) const {
  return GetField(C, &TWorkOrderData::TimeTotal, 0);
}
bool TWorkOrderManager::GetValueUseDeadlineDateTime(const QString& C) const {
  return GetField(C, &TWorkOrderData::UseDeadlineDateTime, false);
}

// ---- Writers -------------------------------------------------------------------------------------------------------

bool TWorkOrderManager::ChangeOrderData(const QString& OrderCode,
                                        const std::function<TDataChange(TWorkOrderData&)>& Change) {
  // Common path of the field writers: find the order, let Change edit it, step the revision and
  // store, all under the lock, then signal.
  bool stored = true;
  {
    // The inner block ends this lock before NotifyWorkOrderChanges, so subscribers are not called
    // under it.
    TCriticalSectionLocker lock(FLock);
    const int32_t i = IndexOfOrderCode(OrderCode);
    if (i < 0) return false;
    TWorkOrder& order = *FWorkOrders[static_cast<size_t>(i)];
    // Change runs under the lock on the live data, and nothing is rolled back here: it must decide
    // on Refused or Unchanged before it alters any field.
    switch (Change(order.Data)) {
      case TDataChange::Refused: return false;
      case TDataChange::Unchanged: return true;  // no revision step, no write, no signal
      case TDataChange::Changed: break;
    }
    // Stepped before the write, so the stored order carries the new number: a change at revision 7
    // is stored as 8, and writing the same value again leaves it at 8.
    ++order.Data.RevisionNumber;
    stored = StoreOrder(order);  // a failed write keeps the change in memory, counted and signalled
  }
  NotifyWorkOrderChanges({woch_WorkOrdersData});
  // False can mean that nothing was changed (unknown order, refused value) or that the change was
  // made but not written.
  return stored;
}

// The comparison comes before the assignment, so repeating a value costs no revision, write or
// signal. The lambda may capture by reference because ChangeOrderData calls it before returning.
template <typename T>
bool TWorkOrderManager::SetField(const QString& OrderCode, T TWorkOrderData::*Member, const T& Value) {
  return ChangeOrderData(OrderCode, [&](TWorkOrderData& Data) {
    if (Data.*Member == Value) return TDataChange::Unchanged;
    Data.*Member = Value;
    return TDataChange::Changed;
  });
}

template <typename T>
bool TWorkOrderManager::SetSlotField(const QString& OrderCode, int32_t Index, T TWorkOrderFileData::*Member,
                                     const T& Value) {
  // Checked ahead of ChangeOrderData, which knows nothing of slots; the lambda can then index
  // FileData directly.
  if (!IsValidWorkOrderFileIndex(Index)) return false;
  return ChangeOrderData(OrderCode, [&](TWorkOrderData& Data) {
    T& field = Data.FileData[static_cast<size_t>(Index)].*Member;
    if (field == Value) return TDataChange::Unchanged;
    field = Value;
    return TDataChange::Changed;
  });
}

namespace {

// Wraps the raw number in the field's own type, which SetField needs to deduce a single T. The
// value is taken as it is, with no range check.
TAPIDateTime DateTimeOf(int64_t Value) {
  TAPIDateTime d;
  d.AsInt64 = Value;
  return d;
}

}  // namespace

bool TWorkOrderManager::SetValueAcceptanceDateTime(const QString& C, int64_t Value) {
  return SetField(C, &TWorkOrderData::AcceptanceDateTime, DateTimeOf(Value));
}
// Each writer is a complete change of its own: setting three fields to new values makes three
// revisions, three writes and three signals.
bool TWorkOrderManager::SetValueCustomerCode(const QString& C, const QString& Value) {
  return SetField(C, &TWorkOrderData::CustomerCode, Value);
}
bool TWorkOrderManager::SetValueDeadlineDateTime(const QString& C, int64_t Value) {
  return SetField(C, &TWorkOrderData::DeadlineDateTime, DateTimeOf(Value));
}
bool TWorkOrderManager::SetValueFileDiscardedPieces(const QString& C, int32_t Index, uint32_t Value) {
  return SetSlotField(C, Index, &TWorkOrderFileData::DiscardedPieces, Value);
}
// Only the name changes. The slot keeps its piece counts and state, so putting a different file in
// it calls for separate writes of those.
bool TWorkOrderManager::SetValueFileName(const QString& C, int32_t Index, const QString& Value) {
  return SetSlotField(C, Index, &TWorkOrderFileData::FileName, Value);
}
bool TWorkOrderManager::SetValueFilePiecesPerFile(const QString& C, int32_t Index, uint32_t Value) {
  // Pieces are counted per run by dividing by this number: 0 is refused.
  if (Value == 0) return false;
  return SetSlotField(C, Index, &TWorkOrderFileData::PiecesPerFile, Value);
}
// The value replaces the count and is not added to it: writing 3 over 10 leaves 3. It is not
// compared with RequestedPieces.
bool TWorkOrderManager::SetValueFileProducedPieces(const QString& C, int32_t Index, uint32_t Value) {
  return SetSlotField(C, Index, &TWorkOrderFileData::ProducedPieces, Value);
}
bool TWorkOrderManager::SetValueFileRequestedPieces(const QString& C, int32_t Index, uint32_t Value) {
  return SetSlotField(C, Index, &TWorkOrderFileData::RequestedPieces, Value);
}
bool TWorkOrderManager::SetValueItemCode(const QString& C, const QString& Value) {
  return SetField(C, &TWorkOrderData::ItemCode, Value);
}
bool TWorkOrderManager::SetValueJobOrderCode(const QString& C, const QString& Value) {
  return SetField(C, &TWorkOrderData::JobOrderCode, Value);
}
bool TWorkOrderManager::SetValueMaterialCode(const QString& C, const QString& Value) {
  return SetField(C, &TWorkOrderData::MaterialCode, Value);
}
bool TWorkOrderManager::SetValueOperatorNotes(const QString& C, const QString& Value) {
  return SetField(C, &TWorkOrderData::OperatorNotes, Value);
}
bool TWorkOrderManager::SetValueOrderLocked(const QString& C, bool Value) {
  return SetField(C, &TWorkOrderData::OrderLocked, Value);
}
bool TWorkOrderManager::SetValueOrderNotes(const QString& C, const QString& Value) {
  return SetField(C, &TWorkOrderData::OrderNotes, Value);
}
bool TWorkOrderManager::SetValueOrderPriority(const QString& C, TWorkOrderPriority Value) {
  // A priority outside the enumeration would later pick a text or list item by number.
  if (Value >= WorkOrderPriorityCount) return false;
  return SetField(C, &TWorkOrderData::OrderPriority, Value);
}
bool TWorkOrderManager::SetValueReceptionDateTime(const QString& C, int64_t Value) {
  return SetField(C, &TWorkOrderData::ReceptionDateTime, DateTimeOf(Value));
}
// The flag and the date are stored independently: clearing the flag keeps DeadlineDateTime, and
// setting it again brings the same date back into use.
bool TWorkOrderManager::SetValueUseDeadlineDateTime(const QString& C, bool Value) {
  return SetField(C, &TWorkOrderData::UseDeadlineDateTime, Value);
}
