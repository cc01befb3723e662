#include "vxWorkOrderManager.h"

#include "vxExceptionUtils.h"
#include "vxWorkOrderFolders.h"
#include "vxWorkOrdersLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Characters that a folder name cannot hold on the file systems order folders are kept on or carried to.
bool IsForbiddenCodeChar(QChar c) {
  static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
  return c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c);
}

// Every enumeration of the record holds one of its values: the pages and the remote API pick texts by them.
bool HasValidEnumerations(const TWorkOrderData& Data) {
  if (Data.OrderState >= wost_DoNotExist || Data.OrderPriority >= WorkOrderPriorityCount) return false;
  for (const TWorkOrderFileData& f : Data.FileData)
    if (f.FileState >= WorkOrderFileStateCount) return false;
  for (const TWorkOrderLogItem& item : Data.LogItems)
    if (item.LogID >= WorkOrderLogIDCount) return false;
  return true;
}

}  // namespace

TWorkOrderManager::TWorkOrderManager() = default;

TWorkOrderManager::~TWorkOrderManager() {
  FOnWorkOrderChanges = {};
  FOnWorkOrderProgramExecutionStopReason = {};
  Clear(0);
}

// ---- Set-up --------------------------------------------------------------------------------------------------------

void TWorkOrderManager::SetWorkOrdersPath(const QString& Value) {
  FWorkOrdersPath = Value.isEmpty() ? Value : PathWithDelimiter(Value);
}

bool TWorkOrderManager::LoadWorkOrders() {
  Clear(0);
  try {
    QStringList names;
    if (!FWorkOrdersPath.isEmpty()) {
      QDirIterator it(FWorkOrdersPath, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
      while (it.hasNext()) names.append(QFileInfo(it.next()).fileName());
    }
    TCriticalSectionLocker lock(FLock);
    // The codes the lists hold, kept beside them while they fill: one look-up per folder, not a walk of both lists.
    QSet<QString> held;
    for (const TWorkOrderList* list : {&FWorkOrders, &FWorkOrdersArchived})
      for (const auto& order : *list) held.insert(order->Data.OrderCode);
    for (const QString& name : names) {
      const QString fileName = GetWorkOrderFileName(name);
      if (!QFileInfo::exists(fileName) || (!name.isEmpty() && held.contains(name))) continue;
      auto order = std::make_unique<TWorkOrder>();
      QString error;
      if (!order->LoadFromFile(fileName, &error)) {
        qCInfo(lcWorkOrders).noquote() << "Work order folder" << name << "skipped:" << error;
        continue;
      }
      order->Data.OrderCode = name;  // the folder's name decides the code, not the file
      const bool archived = order->Data.OrderState == wost_Archived;
      if (FPersistentMode == wopm_All || (FPersistentMode == wopm_Archive && archived)) {
        (archived ? FWorkOrdersArchived : FWorkOrders).push_back(std::move(order));
        held.insert(name);
      }
    }
    return true;
  } catch (...) {
    LogCaughtException(lcWorkOrders, Q_FUNC_INFO);
  }
  TCriticalSectionLocker lock(FLock);
  FWorkOrders.clear();
  FWorkOrdersArchived.clear();
  return false;
}

void TWorkOrderManager::Clear(int32_t Mode) {
  {
    TCriticalSectionLocker lock(FLock);
    if (Mode != 2) FWorkOrders.clear();
    if (Mode != 1) FWorkOrdersArchived.clear();
  }
  NotifyWorkOrderChanges({woch_WorkOrders});
}

void TWorkOrderManager::BeginUpdate() {
  std::lock_guard<std::mutex> guard(FUpdateLock);
  ++FUpdateCount;
}

void TWorkOrderManager::EndUpdate() {
  TWorkOrderChanges changes;
  {
    std::lock_guard<std::mutex> guard(FUpdateLock);
    if (FUpdateCount <= 0 || --FUpdateCount > 0) return;
    changes = FUpdateChanges;
    FUpdateChanges.Clear();
  }
  if (!changes.IsEmpty()) DeliverWorkOrderChanges(changes);
}

void TWorkOrderManager::NotifyWorkOrderChanges(TWorkOrderChanges Changes) {
  TWorkOrderChanges changes;
  {
    // The held changes are taken and emptied in one step, so that a change signalled on another thread can neither
    // drop nor steal one that the main thread is about to report.
    std::lock_guard<std::mutex> guard(FUpdateLock);
    if (FUpdateChanges.IsEmpty() && Changes.IsEmpty()) return;
    FUpdateChanges.Include(Changes);
    if (FUpdateCount > 0) return;  // held until the batch closes
    changes = FUpdateChanges;
    FUpdateChanges.Clear();
  }
  DeliverWorkOrderChanges(changes);
}

void TWorkOrderManager::DeliverWorkOrderChanges(TWorkOrderChanges Changes) {
  // Subscribers are windows: a change signalled on another thread outside a batch is not reported.
  if (FOnWorkOrderChanges && IsMainThread()) FOnWorkOrderChanges(this, Changes);
}

// ---- Lookups and folders -------------------------------------------------------------------------------------------

int32_t TWorkOrderManager::IndexOfOrderCode(const QString& Code) const {
  if (Code.isEmpty()) return -1;
  TCriticalSectionLocker lock(FLock);
  for (size_t i = 0; i < FWorkOrders.size(); ++i)
    if (FWorkOrders[i]->Data.OrderCode == Code) return static_cast<int32_t>(i);
  return -1;
}

int32_t TWorkOrderManager::IndexOfArchivedOrderCode(const QString& Code) const {
  if (Code.isEmpty()) return -1;
  TCriticalSectionLocker lock(FLock);
  for (size_t i = 0; i < FWorkOrdersArchived.size(); ++i)
    if (FWorkOrdersArchived[i]->Data.OrderCode == Code) return static_cast<int32_t>(i);
  return -1;
}

QString TWorkOrderManager::GetWorkOrderFolder(const QString& Code) const { return FWorkOrdersPath + Code; }

QString TWorkOrderManager::GetWorkOrderFileName(const QString& Code) const {
  return GetWorkOrderFolder(Code) + QLatin1Char('/') + Code + QStringLiteral(".xml");
}

bool TWorkOrderManager::IsValidOrderCode(const QString& Code) {
  if (Code.trimmed().isEmpty() || Code == QLatin1String(".") || Code == QLatin1String("..")) return false;
  for (QChar c : Code)
    if (IsForbiddenCodeChar(c)) return false;
  return true;
}

bool TWorkOrderManager::SharesFolderWithOtherOrder(const QString& Code) const {
  if (FPersistentMode == wopm_None) return false;
  TCriticalSectionLocker lock(FLock);
  for (const TWorkOrderList* list : {&FWorkOrders, &FWorkOrdersArchived})
    for (const auto& order : *list) {
      const QString& other = order->Data.OrderCode;
      if (other != Code && other.compare(Code, Qt::CaseInsensitive) == 0 &&
          IsSameFolder(GetWorkOrderFolder(other), GetWorkOrderFolder(Code)))
        return true;
    }
  return false;
}

bool TWorkOrderManager::IsStored(TWorkOrderState State) const {
  return FPersistentMode == wopm_All || (FPersistentMode == wopm_Archive && State == wost_Archived);
}

bool TWorkOrderManager::DeleteWorkOrderFolder(const QString& Code) {
  if (FPersistentMode == wopm_None || FWorkOrdersPath.isEmpty()) return true;
  const QString folder = GetWorkOrderFolder(Code);
  if (!QFileInfo(folder).isDir()) return true;
  return MoveFolderToTrash(folder);
}

bool TWorkOrderManager::ForceWorkOrderFolder(const QString& Code) {
  if (FPersistentMode == wopm_None) return true;
  // Without a folder for the orders a code would name a folder of the working directory.
  if (FWorkOrdersPath.isEmpty() || !DeleteWorkOrderFolder(Code)) return false;
  const QString folder = GetWorkOrderFolder(Code);
  return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

bool TWorkOrderManager::SaveOrderFile(const TWorkOrder& Order, const QString& FileName) const {
  return Order.SaveToFile(FileName);
}

bool TWorkOrderManager::StoreOrder(const TWorkOrder& Order) {
  if (!IsStored(Order.Data.OrderState)) return true;
  const QString fileName = GetWorkOrderFileName(Order.Data.OrderCode);
  if (!FWorkOrdersPath.isEmpty() && SaveOrderFile(Order, fileName)) return true;
  qCWarning(lcWorkOrders).noquote() << "Work order file" << fileName << "not written";
  return false;
}

// ---- Orders --------------------------------------------------------------------------------------------------------

bool TWorkOrderManager::ExistOrderCode(const QString& OrderCode) const {
  TCriticalSectionLocker lock(FLock);
  return IndexOfOrderCode(OrderCode) >= 0 || IndexOfArchivedOrderCode(OrderCode) >= 0;
}

bool TWorkOrderManager::Add(const QString& OrderCode) {
  TWorkOrderData data;
  data.Init();
  data.OrderCode = OrderCode;
  return AddOrder(data);
}

bool TWorkOrderManager::AddWithWorkOrderData(const TWorkOrderData& Data) {
  if (!HasValidEnumerations(Data)) return false;
  return AddOrder(Data);
}

bool TWorkOrderManager::AddOrder(const TWorkOrderData& Data) {
  const QString& code = Data.OrderCode;
  if (!IsValidOrderCode(code)) return false;
  try {
    TCriticalSectionLocker lock(FLock);
    if (ExistOrderCode(code)) return false;
    // On a file system that ignores case, "a1" is the folder of "A1": taking it would bin the other order's folder.
    if (SharesFolderWithOtherOrder(code)) {
      qCInfo(lcWorkOrders).noquote() << "Work order" << code << "refused: its folder is that of another order";
      return false;
    }
    const bool archived = Data.OrderState == wost_Archived;
    TWorkOrderList& list = archived ? FWorkOrdersArchived : FWorkOrders;
    auto order = std::make_unique<TWorkOrder>();
    order->Data = Data;
    list.push_back(std::move(order));
    const TWorkOrder& added = *list.back();
    if (IsStored(Data.OrderState) && !(ForceWorkOrderFolder(code) && StoreOrder(added))) {
      list.pop_back();
      DeleteWorkOrderFolder(code);
      return false;
    }
  } catch (...) {
    LogCaughtException(lcWorkOrders, Q_FUNC_INFO);
    return false;
  }
  NotifyWorkOrderChanges({woch_WorkOrders});
  return true;
}

bool TWorkOrderManager::Delete(const QString& OrderCode) {
  bool removed = false;
  try {
    TCriticalSectionLocker lock(FLock);
    // The active order cannot go: nothing could deactivate it afterwards, and no other order could be activated.
    if (!OrderCode.isEmpty() && OrderCode == FActiveOrderCode) {
      qCInfo(lcWorkOrders).noquote() << "Work order" << OrderCode << "not deleted: it is the active order";
      return false;
    }
    for (TWorkOrderList* list : {&FWorkOrders, &FWorkOrdersArchived}) {
      const int32_t i = list == &FWorkOrders ? IndexOfOrderCode(OrderCode) : IndexOfArchivedOrderCode(OrderCode);
      if (i < 0) continue;
      list->erase(list->begin() + i);
      DeleteWorkOrderFolder(OrderCode);  // the order is gone whether or not its folder could be binned
      removed = true;
    }
  } catch (...) {
    LogCaughtException(lcWorkOrders, Q_FUNC_INFO);
    return false;
  }
  if (removed) NotifyWorkOrderChanges({woch_WorkOrders});
  return removed;
}

bool TWorkOrderManager::WriteArchivedOrder(const TWorkOrder& Archived, const TWorkOrder& Current) {
  const QString& code = Archived.Data.OrderCode;
  const QString folder = GetWorkOrderFolder(code);
  // The archived copy is written into a new folder first; the order's folder goes to the trash only once that
  // succeeded, and the new folder then takes its place.
  if (FWorkOrdersPath.isEmpty() || !QDir().mkpath(FWorkOrdersPath)) return false;
  QTemporaryDir staging(FWorkOrdersPath + QStringLiteral(".archive-XXXXXX"));
  if (!staging.isValid()) return false;
  if (!SaveOrderFile(Archived, staging.filePath(code + QStringLiteral(".xml")))) {
    qCWarning(lcWorkOrders).noquote() << "Archived copy of work order" << code << "not written";
    return false;
  }
  if (!DeleteWorkOrderFolder(code)) return false;
  if (QDir().rename(staging.path(), folder)) {
    staging.setAutoRemove(false);
    return true;
  }
  // The old folder is in the trash already: give the order a folder again with its data as before.
  qCWarning(lcWorkOrders).noquote() << "Archived folder of work order" << code << "not put in place";
  if (QDir().mkpath(folder)) StoreOrder(Current);
  return false;
}

bool TWorkOrderManager::Archive(const QString& OrderCode) {
  try {
    TCriticalSectionLocker lock(FLock);
    if (IndexOfArchivedOrderCode(OrderCode) >= 0) return true;
    const int32_t i = IndexOfOrderCode(OrderCode);
    if (i < 0) return false;
    const TWorkOrder& order = *FWorkOrders[static_cast<size_t>(i)];
    if (order.Data.OrderState != wost_Ready && order.Data.OrderState != wost_Completed) return false;
    if (OrderCode == FActiveOrderCode) {
      qCInfo(lcWorkOrders).noquote() << "Work order" << OrderCode << "not archived: it is the active order";
      return false;
    }
    auto archived = std::make_unique<TWorkOrder>();
    archived->Data = order.Data;
    archived->Data.OrderState = wost_Archived;
    archived->Data.ArchivedDateTime = WorkOrderNow();
    FWorkOrdersArchived.reserve(FWorkOrdersArchived.size() + 1);  // nothing below may fail once the disk changed
    if (IsStored(wost_Archived) && !WriteArchivedOrder(*archived, order)) return false;
    FWorkOrdersArchived.push_back(std::move(archived));
    FWorkOrders.erase(FWorkOrders.begin() + i);
  } catch (...) {
    LogCaughtException(lcWorkOrders, Q_FUNC_INFO);
    return false;
  }
  NotifyWorkOrderChanges({woch_WorkOrders});
  return true;
}

bool TWorkOrderManager::AssignWorkOrderDataByOrderCode(const QString& OrderCode, const TWorkOrderData& Data) {
  if (!HasValidEnumerations(Data)) return false;
  bool stored = true;
  {
    TCriticalSectionLocker lock(FLock);
    const bool archived = Data.OrderState == wost_Archived;
    const int32_t i = archived ? IndexOfArchivedOrderCode(OrderCode) : IndexOfOrderCode(OrderCode);
    if (i < 0) return false;
    TWorkOrder& order = *(archived ? FWorkOrdersArchived : FWorkOrders)[static_cast<size_t>(i)];
    // The code names the order's folder and is unique: it stays what it is.
    TWorkOrderData data = Data;
    data.OrderCode = OrderCode;
    if (order.Data.IsEqualTo(data)) return true;
    order.Data = std::move(data);
    // The file lies under the code it was found by.
    if (IsStored(order.Data.OrderState)) {
      const QString fileName = GetWorkOrderFileName(OrderCode);
      stored = !FWorkOrdersPath.isEmpty() && SaveOrderFile(order, fileName);
      if (!stored) qCWarning(lcWorkOrders).noquote() << "Work order file" << fileName << "not written";
    }
  }
  NotifyWorkOrderChanges({woch_WorkOrdersData});
  return stored;
}

// ---- Properties ----------------------------------------------------------------------------------------------------

QString TWorkOrderManager::ActiveOrderCode() const { return LockedValue(FLock, FActiveOrderCode); }

int32_t TWorkOrderManager::ActiveOrderFileDataIndex() const { return LockedValue(FLock, FActiveOrderFileDataIndex); }

TWorkOrderActiveOrderInfo TWorkOrderManager::GetActiveOrderInfo() const {
  TCriticalSectionLocker lock(FLock);
  return {FActiveOrderCode, FActiveOrderFileDataIndex};
}

int32_t TWorkOrderManager::Count() const {
  TCriticalSectionLocker lock(FLock);
  return static_cast<int32_t>(FWorkOrders.size());
}

int32_t TWorkOrderManager::CountArchived() const {
  TCriticalSectionLocker lock(FLock);
  return static_cast<int32_t>(FWorkOrdersArchived.size());
}
