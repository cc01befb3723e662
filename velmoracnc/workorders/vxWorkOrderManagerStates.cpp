// The order life cycle, the file slots' states and the program runs of the machine in the active order's log.
#include "vxWorkOrderManager.h"

#include "vxWorkOrdersLog.h"

namespace {

constexpr uint16_t Bit(TWorkOrderState State) { return static_cast<uint16_t>(1u << State); }

// The states each state may change to (a change to the same state is accepted with nothing done). An archived
// order is final; wost_DoNotExist is never a target.
constexpr uint16_t kTransitions[wost_DoNotExist] = {
    Bit(wost_Edit) | Bit(wost_Released),                       // wost_Draft
    Bit(wost_Draft),                                           // wost_Edit
    Bit(wost_Ready),                                           // wost_Released
    Bit(wost_Active),                                          // wost_Ready
    Bit(wost_Ready) | Bit(wost_Running),                       // wost_Active
    Bit(wost_Ready) | Bit(wost_Active) | Bit(wost_Completed),  // wost_Running
    Bit(wost_Ready) | Bit(wost_Archived),                      // wost_Completed
    0,                                                         // wost_Archived
};

bool IsTransition(TWorkOrderState From, TWorkOrderState To) {
  return From < wost_DoNotExist && To < wost_DoNotExist && (kTransitions[From] & Bit(To)) != 0;
}

}  // namespace

bool TWorkOrderManager::SetValueOrderState(const QString& OrderCode, TWorkOrderState Value) {
  bool stored = true;
  {
    TCriticalSectionLocker lock(FLock);
    int32_t i = IndexOfOrderCode(OrderCode);
    if (i < 0) return false;
    const TWorkOrderState current = FWorkOrders[static_cast<size_t>(i)]->Data.OrderState;
    if (Value == current) return true;
    if (!IsTransition(current, Value)) return false;
    const bool active = OrderCode == FActiveOrderCode;
    // An archived active order could never be deactivated, and no other order activated: it is deactivated first.
    if (active && Value == wost_Archived) {
      qCInfo(lcWorkOrders).noquote() << "Work order" << OrderCode << "not archived: it is the active order";
      return false;
    }
    FWorkOrders[static_cast<size_t>(i)]->Data.OrderState = Value;

    if (Value == wost_Ready && active) {
      // A complete operation of its own (logged, counted, stored and signalled) on the open file, if any.
      SetValueFileState(OrderCode, FActiveOrderFileDataIndex, wofs_Closed);
      // Its subscriber may have called back into the manager: the order is looked up again.
      i = IndexOfOrderCode(OrderCode);
      if (i < 0) return false;
      FWorkOrders[static_cast<size_t>(i)]->Data.LogAdd(woli_Deactivated, QString(), QString());
      FActiveOrderCode.clear();
      FActiveOrderFileDataIndex = -1;
    }
    TWorkOrderData& data = FWorkOrders[static_cast<size_t>(i)]->Data;
    if (Value == wost_Active) {
      if (data.BeginDateTime.IsNull()) data.BeginDateTime = WorkOrderNow();
      FActiveOrderCode = OrderCode;  // an order active before keeps its state, files and log
      data.LogAdd(woli_Activated, QString(), QString());
    }
    if (Value != wost_Running && Value != wost_Completed) {
      for (TWorkOrderFileData& slot : data.FileData) slot.FileState = wofs_Closed;
      // The index belongs to the active order: a change of another order leaves it alone.
      if (OrderCode == FActiveOrderCode) FActiveOrderFileDataIndex = -1;
    }
    ++data.RevisionNumber;
    stored = StoreOrder(*FWorkOrders[static_cast<size_t>(i)]);
  }
  NotifyWorkOrderChanges({woch_WorkOrdersData});
  return stored;
}

bool TWorkOrderManager::SetValueFileState(const QString& OrderCode, int32_t Index, TWorkOrderFileState Value) {
  bool stored = true;
  {
    TCriticalSectionLocker lock(FLock);
    const int32_t i = IndexOfOrderCode(OrderCode);
    if (i < 0 || !IsValidWorkOrderFileIndex(Index)) return false;
    TWorkOrder& order = *FWorkOrders[static_cast<size_t>(i)];
    TWorkOrderFileData& slot = order.Data.FileData[static_cast<size_t>(Index)];
    if (Value == slot.FileState) return true;
    if (Value > wofs_Running) return false;
    // Opening a slot does not close another open one of the same order: callers close the previous one first.
    if (OrderCode == FActiveOrderCode) {
      switch (Value) {
        case wofs_Closed:
          order.Data.LogAdd(woli_FileClosed, slot.FileName, QString());
          FActiveOrderFileDataIndex = -1;
          break;
        case wofs_Open:
          order.Data.LogAdd(woli_FileOpened, slot.FileName, QString());
          FActiveOrderFileDataIndex = Index;
          break;
        case wofs_Running: FActiveOrderFileDataIndex = Index; break;
      }
    }
    slot.FileState = Value;
    ++order.Data.RevisionNumber;
    stored = StoreOrder(order);
  }
  NotifyWorkOrderChanges({woch_WorkOrdersData});
  return stored;
}

void TWorkOrderManager::DoWorkOrderProgramExecutionStart() {
  TCriticalSectionLocker lock(FLock);
  const int32_t i = IndexOfOrderCode(FActiveOrderCode);
  if (i < 0 || !IsValidWorkOrderFileIndex(FActiveOrderFileDataIndex)) return;
  TWorkOrder& order = *FWorkOrders[static_cast<size_t>(i)];
  order.Data.LogAdd(woli_FileStarted, order.Data.FileData[static_cast<size_t>(FActiveOrderFileDataIndex)].FileName,
                    QString());
  ++order.Data.RevisionNumber;
  StoreOrder(order);  // a failed write is logged; the next change writes the order again
}

void TWorkOrderManager::DoWorkOrderProgramExecutionStopReason(TCNCProgramStopReason Reason) {
  {
    TCriticalSectionLocker lock(FLock);
    const int32_t i = IndexOfOrderCode(FActiveOrderCode);
    if (i < 0 || !IsValidWorkOrderFileIndex(FActiveOrderFileDataIndex)) return;
    TWorkOrder& order = *FWorkOrders[static_cast<size_t>(i)];
    order.Data.LogAdd(Reason == cnsr_Aborted ? woli_FileStopped : woli_FileFinished,
                      order.Data.FileData[static_cast<size_t>(FActiveOrderFileDataIndex)].FileName, QString());
    ++order.Data.RevisionNumber;
    StoreOrder(order);
  }
  // Outside the lock: the subscriber (the operator's piece confirmation) may show a dialog.
  if (FOnWorkOrderProgramExecutionStopReason) FOnWorkOrderProgramExecutionStopReason(this, Reason);
}
