// The work-order manager: owns every work order of the current machine in two lists (the orders, and the archive),
// stores each order as its own file in its own folder, enforces the order life cycle, remembers the active order and
// which of its files is in use on the machine, writes the machine's program starts and ends into the active order's
// log, and tells its subscribers what changed.
//
// Callers never get a TWorkOrder: they get copies of TWorkOrderData or single values. Codes are compared exactly
// (case counts) and name at most one order over both lists. Failure is reported by the Boolean result (readers give
// default values); no operation raises.
//
// Threads: every operation that touches the lists or the active order takes the re-entrant WorkOrdersLock, so any
// thread may call it, and a caller may hold the lock across several calls. OnWorkOrderChanges is raised only on the
// main thread, after the operation has released its hold on the lock; a change made on another thread outside a
// batch is not reported (BeginUpdate, EndUpdate, the subscribers and the property writers belong to the main thread).
#pragma once

#include "vxSysUtils.h"
#include "vxWorkOrder.h"
#include "vxWorkOrderTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TWorkOrderManager {
 public:
  TWorkOrderManager();
  // Detaches the subscribers and frees every order; writes nothing to disk.
  virtual ~TWorkOrderManager();
  TWorkOrderManager(const TWorkOrderManager&) = delete;
  TWorkOrderManager& operator=(const TWorkOrderManager&) = delete;

  // ---- Set-up ----------------------------------------------------------------------------------------------------

  // Empties both lists, then loads the order of every sub-folder of WorkOrdersPath that holds a readable order file
  // named after it (the folder name is the code). Folders whose file is missing or does not load are skipped and
  // stay on disk. Loads nothing with wopm_None, only archived orders with wopm_Archive. The lists are not sorted.
  bool LoadWorkOrders();
  // Frees the orders of the order list (Mode 1), of the archive list (Mode 2) or of both (any other Mode); disk, the
  // active order and its file index stay as they are.
  void Clear(int32_t Mode);
  // A batch: changes signalled inside are held and merged into one OnWorkOrderChanges at the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();

  // ---- Orders ----------------------------------------------------------------------------------------------------

  // True when Code can name an order's folder: not empty or blank, not "." or "..", and no path delimiter, drive
  // separator, wildcard, control character or other character that folder names cannot hold (<, >, ", |).
  static bool IsValidOrderCode(const QString& Code);

  // A new draft order with this code at the end of the order list (stored at once with wopm_All, in a folder of its
  // own that starts empty; a folder of that name left behind goes to the trash first).
  bool Add(const QString& OrderCode);
  // A new order holding a full copy of Data (code, state, revision and log included); into the archive list when
  // Data's state is wost_Archived. Refused like Add, and for values outside their enumerations.
  bool AddWithWorkOrderData(const TWorkOrderData& Data);
  // Removes the order from whichever list holds it; its folder goes to the trash. The active order is refused.
  bool Delete(const QString& OrderCode);
  // Moves an order in wost_Ready or wost_Completed to the archive list with state wost_Archived and the archive time
  // set (true at once for an order already archived). The archived copy is written first: when that fails, the order
  // stays as it was. The active order is refused.
  bool Archive(const QString& OrderCode);
  // Replaces all data of an existing order (looked up in the archive list when Data's state is wost_Archived), with
  // no life-cycle rule and no revision step. Refused for values outside their enumerations.
  bool AssignWorkOrderDataByOrderCode(const QString& OrderCode, const TWorkOrderData& Data);
  bool ExistOrderCode(const QString& OrderCode) const;
  // The life-cycle step (table in vxWorkOrderManagerStates.cpp); same state: true with nothing changed.
  bool SetValueOrderState(const QString& OrderCode, TWorkOrderState Value);
  // Opens, runs or closes one file slot of an order of the order list; for the active order it logs the opening and
  // closing and moves the active file index.
  bool SetValueFileState(const QString& OrderCode, int32_t Index, TWorkOrderFileState Value);

  // ---- Active order and program runs -------------------------------------------------------------------------------

  TWorkOrderActiveOrderInfo GetActiveOrderInfo() const;
  // A program run started on the machine: logs woli_FileStarted in the active order when one of its files is in use.
  void DoWorkOrderProgramExecutionStart();
  // A program run ended (cnsr_Aborted or cnsr_Finished): logs the end in the active order, then raises
  // OnWorkOrderProgramExecutionStopReason on the calling thread, outside the lock.
  void DoWorkOrderProgramExecutionStopReason(TCNCProgramStopReason Reason);

  // ---- Whole orders and code lists (copies) ---------------------------------------------------------------------

  bool GetWorkOrderDataByIndex(int32_t Index, TWorkOrderData& Data) const;
  bool GetWorkOrderArchivedDataByIndex(int32_t Index, TWorkOrderData& Data) const;
  // The order list first, then the archive list.
  bool GetWorkOrderDataByOrderCode(const QString& OrderCode, TWorkOrderData& Data) const;
  QStringList GetOrderCodes() const;
  TWorkOrderCodeBaseInfoArray GetOrderCodesBaseInfo() const;
  TWorkOrderCodeBaseInfoArray GetOrderCodesBaseInfoArchived() const;

  // ---- Field readers: orders of the order list only; a code it does not hold (or a slot outside 0..7) gives the
  // default shown. ------------------------------------------------------------------------------------------------

  TAPIDateTime GetValueCreationDateTime(const QString& OrderCode) const;                 // null
  QString GetValueCustomerCode(const QString& OrderCode) const;                          // empty
  TAPIDateTime GetValueDeadlineDateTime(const QString& OrderCode) const;                 // null
  uint32_t GetValueFileDiscardedPieces(const QString& OrderCode, int32_t Index) const;   // 0
  QString GetValueFileName(const QString& OrderCode, int32_t Index) const;               // empty
  uint32_t GetValueFilePiecesPerFile(const QString& OrderCode, int32_t Index) const;     // 0
  uint32_t GetValueFileProducedPieces(const QString& OrderCode, int32_t Index) const;    // 0
  uint32_t GetValueFileRequestedPieces(const QString& OrderCode, int32_t Index) const;   // 0
  TWorkOrderFileState GetValueFileState(const QString& OrderCode, int32_t Index) const;  // wofs_Closed
  QString GetValueItemCode(const QString& OrderCode) const;                              // empty
  QString GetValueJobOrderCode(const QString& OrderCode) const;                          // empty
  QString GetValueMaterialCode(const QString& OrderCode) const;                          // empty
  QString GetValueOperatorNotes(const QString& OrderCode) const;                         // empty
  bool GetValueOrderLocked(const QString& OrderCode) const;                              // false
  QString GetValueOrderNotes(const QString& OrderCode) const;                            // empty
  TWorkOrderPriority GetValueOrderPriority(const QString& OrderCode) const;              // wopr_Normal
  TWorkOrderState GetValueOrderState(const QString& OrderCode) const;                    // wost_DoNotExist
  int32_t GetValueTimeForIdle(const QString& OrderCode) const;                           // 0
  int32_t GetValueTimeForSetup(const QString& OrderCode) const;                          // 0
  int32_t GetValueTimeForWork(const QString& OrderCode) const;                           // 0
  int32_t GetValueTimeTotal(const QString& OrderCode) const;                             // 0
  bool GetValueUseDeadlineDateTime(const QString& OrderCode) const;                      // false

  // ---- Field writers: orders of the order list only. An unchanged value gives true with nothing else done; a
  // change raises the revision, stores the order (the result is then the write's) and signals woch_WorkOrdersData.
  // False for an unknown code, a slot outside 0..7, a priority outside the enumeration and 0 pieces per file. ---------

  bool SetValueAcceptanceDateTime(const QString& OrderCode, int64_t Value);
  bool SetValueCustomerCode(const QString& OrderCode, const QString& Value);
  bool SetValueDeadlineDateTime(const QString& OrderCode, int64_t Value);
  bool SetValueFileDiscardedPieces(const QString& OrderCode, int32_t Index, uint32_t Value);
  bool SetValueFileName(const QString& OrderCode, int32_t Index, const QString& Value);
  bool SetValueFilePiecesPerFile(const QString& OrderCode, int32_t Index, uint32_t Value);
  bool SetValueFileProducedPieces(const QString& OrderCode, int32_t Index, uint32_t Value);
  bool SetValueFileRequestedPieces(const QString& OrderCode, int32_t Index, uint32_t Value);
  bool SetValueItemCode(const QString& OrderCode, const QString& Value);
  bool SetValueJobOrderCode(const QString& OrderCode, const QString& Value);
  bool SetValueMaterialCode(const QString& OrderCode, const QString& Value);
  bool SetValueOperatorNotes(const QString& OrderCode, const QString& Value);
  bool SetValueOrderLocked(const QString& OrderCode, bool Value);
  bool SetValueOrderNotes(const QString& OrderCode, const QString& Value);
  bool SetValueOrderPriority(const QString& OrderCode, TWorkOrderPriority Value);
  bool SetValueReceptionDateTime(const QString& OrderCode, int64_t Value);
  bool SetValueUseDeadlineDateTime(const QString& OrderCode, bool Value);

  // ---- Folder listing ----------------------------------------------------------------------------------------------

  // The sub-folders and the files of the folder APath/AArgPath (AArgPath alone when it is absolute; backslashes read
  // as "/"), in the order the file system gives them. Files are kept when ArgFileFilter is empty or their name
  // matches one of its ";"-separated masks (*, ?, [set]; letters in any case; blanks belong to the mask). Empty on any
  // failure. Takes no lock and does not keep the path inside APath: the caller does that.
  static TWorkOrderFileInfoArray GetFileList(const QString& APath, const QString& AArgPath,
                                             const QString& ArgFileFilter);

  // ---- Properties --------------------------------------------------------------------------------------------------

  QString ActiveOrderCode() const;
  int32_t ActiveOrderFileDataIndex() const;
  int32_t Count() const;
  int32_t CountArchived() const;
  const TOnWorkOrderChanges& OnWorkOrderChanges() const { return FOnWorkOrderChanges; }
  void SetOnWorkOrderChanges(const TOnWorkOrderChanges& Value) { FOnWorkOrderChanges = Value; }
  const TOnWorkOrderProgramExecutionStopReason& OnWorkOrderProgramExecutionStopReason() const {
    return FOnWorkOrderProgramExecutionStopReason;
  }
  void SetOnWorkOrderProgramExecutionStopReason(const TOnWorkOrderProgramExecutionStopReason& Value) {
    FOnWorkOrderProgramExecutionStopReason = Value;
  }
  TWorkOrderPersistentMode PersistentMode() const { return FPersistentMode; }
  void SetPersistentMode(TWorkOrderPersistentMode Value) { FPersistentMode = Value; }
  TSmartCriticalSection& WorkOrdersLock() const { return FLock; }
  QString WorkOrdersPath() const { return FWorkOrdersPath; }
  // The folder of the order folders; a trailing "/" is added when missing.
  void SetWorkOrdersPath(const QString& Value);
  TWorkOrdersSortMode WorkOrdersSortMode() const { return FWorkOrdersSortMode; }
  // Stores the mode, sorts both lists by it (also when it is the current one) and signals woch_WorkOrders.
  void SetWorkOrdersSortMode(TWorkOrdersSortMode Value);

 protected:
  // Writes one order file (a seam for tests that make the disk fail).
  virtual bool SaveOrderFile(const TWorkOrder& Order, const QString& FileName) const;

 private:
  using TWorkOrderList = std::vector<std::unique_ptr<TWorkOrder>>;
  // What a change of one order's data did.
  enum class TDataChange { Refused, Unchanged, Changed };

  int32_t IndexOfOrderCode(const QString& Code) const;
  int32_t IndexOfArchivedOrderCode(const QString& Code) const;
  QString GetWorkOrderFolder(const QString& Code) const;
  QString GetWorkOrderFileName(const QString& Code) const;
  // True when the folders of Code and of another order are one folder (a file system that ignores letter case).
  bool SharesFolderWithOtherOrder(const QString& Code) const;
  bool IsStored(TWorkOrderState State) const;
  // Moves the order's folder to the trash (true when there is none, or nothing is stored).
  bool DeleteWorkOrderFolder(const QString& Code);
  // A new empty folder for the order (an old one goes to the trash first).
  bool ForceWorkOrderFolder(const QString& Code);
  // Writes the order when its list is stored in the current mode; true without a write.
  bool StoreOrder(const TWorkOrder& Order);
  bool AddOrder(const TWorkOrderData& Data);
  // Puts the archived copy of Current in place of the order's folder; false leaves Current's file as it was.
  bool WriteArchivedOrder(const TWorkOrder& Archived, const TWorkOrder& Current);
  void NotifyWorkOrderChanges(TWorkOrderChanges Changes);
  void DeliverWorkOrderChanges(TWorkOrderChanges Changes);
  // Under the lock, on the order of the order list with that code: Change alters its data or refuses; a change
  // raises the revision, stores the order and signals woch_WorkOrdersData after the lock is released.
  bool ChangeOrderData(const QString& OrderCode, const std::function<TDataChange(TWorkOrderData&)>& Change);
  template <typename T>
  bool SetField(const QString& OrderCode, T TWorkOrderData::*Member, const T& Value);
  template <typename T>
  bool SetSlotField(const QString& OrderCode, int32_t Index, T TWorkOrderFileData::*Member, const T& Value);
  template <typename T>
  T GetField(const QString& OrderCode, T TWorkOrderData::*Member, const T& Default) const;
  template <typename T>
  T GetSlotField(const QString& OrderCode, int32_t Index, T TWorkOrderFileData::*Member, const T& Default) const;
  bool SortWorkOrders();
  bool SortWorkOrdersList(TWorkOrderList& List) const;

  QString FActiveOrderCode;
  int32_t FActiveOrderFileDataIndex = -1;
  mutable TSmartCriticalSection FLock;
  TOnWorkOrderChanges FOnWorkOrderChanges;
  TOnWorkOrderProgramExecutionStopReason FOnWorkOrderProgramExecutionStopReason;
  TWorkOrderPersistentMode FPersistentMode = wopm_None;
  std::mutex FUpdateLock;  // guards the two below; never held while a subscriber runs
  TWorkOrderChanges FUpdateChanges;
  int32_t FUpdateCount = 0;
  TWorkOrderList FWorkOrders;
  TWorkOrderList FWorkOrdersArchived;
  QString FWorkOrdersPath;
  TWorkOrdersSortMode FWorkOrdersSortMode = wssm_OrderState_Asc;
};
