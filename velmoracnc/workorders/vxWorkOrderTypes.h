// Value types of the work orders: the enumerations shared by the whole subsystem (their numbers are those stored in
// the order files and sent over the remote API), the order record with its eight file slots and its event log, and
// the short records handed to the remote API and the pages. Every record is a plain value: copying one copies its
// texts and its log, and nothing in it refers to the manager.
#pragma once

#include "vxAPIDateTime.h"
#include "vxCNCTypes.h"
#include "vxSysUtils.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

enum TWorkOrderState : uint8_t {
  wost_Draft,
  wost_Edit,
  wost_Released,
  wost_Ready,
  wost_Active,
  wost_Running,
  wost_Completed,
  wost_Archived,
  // Never the state of a stored order: the answer of a state query for a code that no order has.
  wost_DoNotExist,
};
constexpr int WorkOrderStateCount = 9;

enum TWorkOrderPriority : uint8_t { wopr_Lowest, wopr_Low, wopr_Normal, wopr_High, wopr_Highest };
constexpr int WorkOrderPriorityCount = 5;

enum TWorkOrderFileState : uint8_t { wofs_Closed, wofs_Open, wofs_Running };
constexpr int WorkOrderFileStateCount = 3;

// woli_None and woli_Archived are never logged by this subsystem; a loaded log may hold them.
enum TWorkOrderLogID : uint8_t {
  woli_None,
  woli_Activated,
  woli_Deactivated,
  woli_FileOpened,
  woli_FileClosed,
  woli_FileStarted,
  woli_FileStopped,
  woli_FileFinished,
  woli_Archived,
};
constexpr int WorkOrderLogIDCount = 9;

enum TWorkOrderFileType : uint8_t { woft_Directory, woft_File };

enum TWorkOrderPersistentMode : uint8_t {
  wopm_None,     // nothing is stored on disk
  wopm_Archive,  // only archived orders are stored
  wopm_All,      // every order is stored
};

enum TWorkOrderChange : uint8_t {
  woch_WorkOrders,       // the set of orders or their order changed
  woch_WorkOrdersData,   // data of an order changed
  woch_ActiveOrderData,  // declared for the active order's data; the manager never signals it
};

// A set of TWorkOrderChange in one byte (bit n = value n).
class TWorkOrderChanges {
 public:
  constexpr TWorkOrderChanges() = default;
  constexpr explicit TWorkOrderChanges(uint8_t Bits) : FBits(Bits) {}
  constexpr TWorkOrderChanges(std::initializer_list<TWorkOrderChange> Changes) {
    for (TWorkOrderChange c : Changes) FBits |= static_cast<uint8_t>(1u << c);
  }

  bool Contains(TWorkOrderChange Change) const { return (FBits >> Change) & 1u; }
  void Include(TWorkOrderChange Change) { FBits |= static_cast<uint8_t>(1u << Change); }
  void Include(TWorkOrderChanges Changes) { FBits |= Changes.FBits; }
  void Clear() { FBits = 0; }
  bool IsEmpty() const { return FBits == 0; }
  uint8_t Bits() const { return FBits; }
  bool operator==(const TWorkOrderChanges& Other) const = default;

 private:
  uint8_t FBits = 0;
};

// The pages of the work-order host page.
enum TWorkOrderViewMode : uint8_t { wovm_Active, wovm_List, wovm_Archive, wovm_Reports };

// What the two lists are sorted by (the comparisons: vxWorkOrderSort.cpp).
enum TWorkOrdersSortMode : uint8_t {
  wssm_None,
  wssm_OrderCode_Asc,
  wssm_OrderCode_Dsc,
  wssm_JobOrderCode_Asc,
  wssm_JobOrderCode_Dsc,
  wssm_CustomerCode_Asc,
  wssm_CustomerCode_Dsc,
  wssm_ItemCode_Asc,
  wssm_ItemCode_Dsc,
  wssm_OrderState_Asc,
  wssm_OrderState_Dsc,
  wssm_OrderPriority_Asc,
  wssm_OrderPriority_Dsc,
  wssm_DeadlineDateTime_Asc,
  wssm_DeadlineDateTime_Dsc,
};
constexpr int WorkOrdersSortModeCount = 15;

// Events. Sender is the manager.
using TOnWorkOrderChanges = TMethod<void(void* Sender, TWorkOrderChanges Changes)>;
using TOnWorkOrderProgramExecutionStopReason = TMethod<void(void* Sender, TCNCProgramStopReason Reason)>;
// Raised by the pages to ask the host page for another view.
using TOnWorkOrderViewModeChangeRequest = TMethod<void(void* Sender, TWorkOrderViewMode ViewMode)>;

// The number of G-code file slots of an order.
constexpr int WorkOrderFileSlots = 8;

constexpr bool IsValidWorkOrderFileIndex(int32_t Index) { return Index >= 0 && Index < WorkOrderFileSlots; }

// One G-code file slot of an order. An empty FileName means the slot is not in use.
struct TWorkOrderFileData {
  QString FileName;  // as the operator or the remote API gave it
  TWorkOrderFileState FileState = wofs_Closed;
  uint32_t PiecesPerFile = 1;  // pieces one run of the file makes
  uint32_t RequestedPieces = 1;
  uint32_t ProducedPieces = 0;  // good pieces so far
  uint32_t DiscardedPieces = 0;

  void Init() { *this = TWorkOrderFileData(); }
  void Assign(const TWorkOrderFileData& Source) { *this = Source; }
  // Texts compared exactly.
  bool IsEqualTo(const TWorkOrderFileData& Data) const { return *this == Data; }
  bool operator==(const TWorkOrderFileData& Other) const = default;
};

// One event of an order's log.
struct TWorkOrderLogItem {
  TWorkOrderLogID LogID = woli_None;
  TAPIDateTime LogDateTime;  // UTC, millisecond resolution
  QString LogInfo1;          // the slot's file name for the file events
  QString LogInfo2;          // always written empty

  void Init() { *this = TWorkOrderLogItem(); }
  bool IsEqualTo(const TWorkOrderLogItem& Data) const { return *this == Data; }
  bool operator==(const TWorkOrderLogItem& Other) const = default;
};
using TWorkOrderLogItemsArray = std::vector<TWorkOrderLogItem>;  // oldest first

// A whole order.
struct TWorkOrderData {
  uint32_t RevisionNumber = 0;  // raised by every change the manager makes
  TWorkOrderState OrderState = wost_Draft;
  bool OrderLocked = false;
  QString OrderCode;  // unique among all orders; names the order's folder and file
  TWorkOrderPriority OrderPriority = wopr_Normal;
  QString JobOrderCode;
  QString CustomerCode;
  QString ItemCode;
  QString MaterialCode;
  QString OrderNotes;  // several lines
  std::array<TWorkOrderFileData, WorkOrderFileSlots> FileData;
  bool UseDeadlineDateTime = false;
  TAPIDateTime CreationDateTime;
  TAPIDateTime DeadlineDateTime;
  TAPIDateTime ReceptionDateTime;
  TAPIDateTime AcceptanceDateTime;
  TAPIDateTime BeginDateTime;     // set on the first activation
  TAPIDateTime EndDateTime;       // kept and stored; nothing here sets it
  TAPIDateTime ArchivedDateTime;  // set when the order is archived
  // Milliseconds, computed from the log (LogEvaluateTimes); a load restores them as stored.
  int32_t TimeForSetup = 0;
  int32_t TimeForIdle = 0;
  int32_t TimeForWork = 0;
  int32_t TimeTotal = 0;
  QString OperatorNotes;  // several lines
  TWorkOrderLogItemsArray LogItems;

  // Default values with CreationDateTime now.
  void Init();
  void Assign(const TWorkOrderData& Source) { *this = Source; }
  TWorkOrderData Clone() const { return *this; }
  // Empties the log.
  void Free() { LogItems.clear(); }
  // Field by field, texts exactly, date-times as 64-bit values, the logs item by item.
  bool IsEqualTo(const TWorkOrderData& Data) const { return *this == Data; }
  bool operator==(const TWorkOrderData& Other) const = default;
  // Slots whose file name holds more than blanks and control characters.
  int32_t GetFileNameCount() const;
  // Appends one item logged now and recomputes the four times.
  void LogAdd(TWorkOrderLogID ID, const QString& Info1, const QString& Info2);
  // Empties the log and sets the four times to 0.
  void LogClear();
  // The four times from the log: total = time active, open = time files were open, work = time programs ran;
  // setup = open - work and idle = total - open, neither below 0. Summed in 64 bits and stored saturated at the
  // limits of the 32-bit fields (about 24.8 days).
  void LogEvaluateTimes();
};

// What a client needs to see that an order changed without fetching it.
struct TWorkOrderCodeBaseInfo {
  QString OrderCode;
  TWorkOrderState OrderState = wost_Draft;
  uint32_t RevisionNumber = 0;

  bool IsEqualTo(const TWorkOrderCodeBaseInfo& Data) const { return *this == Data; }
  bool operator==(const TWorkOrderCodeBaseInfo& Other) const = default;
};
using TWorkOrderCodeBaseInfoArray = std::vector<TWorkOrderCodeBaseInfo>;

struct TWorkOrderActiveOrderInfo {
  QString OrderCode;           // empty when no order is active
  int32_t FileDataIndex = -1;  // the active order's open slot, -1 when none
};

// One entry of a folder listing. The times are file times (100 ns since 1601-01-01 UTC).
struct TWorkOrderFileInfo {
  TWorkOrderFileType FileType = woft_File;
  QString FileName;  // without folder
  int64_t FileSize = 0;
  int64_t FileCreationTime = 0;
  int64_t FileLastAccessTime = 0;
  int64_t FileLastWriteTime = 0;

  void Assign(const TWorkOrderFileInfo& Source) { *this = Source; }
  void Assign(const TWorkOrderFileInfo* Source) {
    if (Source) *this = *Source;
  }
  bool IsEqualTo(const TWorkOrderFileInfo& Data) const { return *this == Data; }
  bool operator==(const TWorkOrderFileInfo& Other) const = default;
};
using PWorkOrderFileInfo = TWorkOrderFileInfo*;
using TWorkOrderFileInfoArray = std::vector<TWorkOrderFileInfo>;

// The current instant as a file time (UTC, millisecond resolution).
TAPIDateTime WorkOrderNow();
