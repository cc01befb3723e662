/*
 * Converts one work order between TWorkOrderData and an XML memento tree, and that tree to and
 * from a file. The field tables drive reading and writing alike, so both directions use the same
 * names and members. Loading is strict: a missing element or attribute raises an exception, which
 * LoadFromMemento turns into an error text, and the order's data is replaced only after everything
 * has been read. Saving writes the data as it stands and reports failure by returning false.
 */
#include "vxWorkOrder.h"

#include "vxExceptionUtils.h"
#include "vxIPersistable.h"
#include "vxWorkOrdersLog.h"
#include "vxXMLMemento.h"

#include <array>
#include <iterator>

namespace {

// Element names (matched ignoring case by the memento, as every memento file of the program).
const QString kWorkOrder = QStringLiteral("work_order");
const QString kData = QStringLiteral("data");
const QString kFile = QStringLiteral("file");
const QString kOrderNotes = QStringLiteral("order_notes");
const QString kOperatorNotes = QStringLiteral("operator_notes");
const QString kLogs = QStringLiteral("logs");
const QString kLog = QStringLiteral("log");

// The attributes of data, by kind, each group in the order the file holds them.
struct TTextField {
  const char* Name;
  QString TWorkOrderData::*Member;
};
// A row added here is both written and required: files saved without the new attribute would then
// be refused at load, unless the reading is relaxed or the version handled.
constexpr TTextField kCodeFields[] = {
    {"job_order_code", &TWorkOrderData::JobOrderCode},
    {"customer_code", &TWorkOrderData::CustomerCode},
    {"item_code", &TWorkOrderData::ItemCode},
    {"material_code", &TWorkOrderData::MaterialCode},
};

struct TDateTimeField {
  const char* Name;
  TAPIDateTime TWorkOrderData::*Member;
};
// Each is stored as the raw 64-bit value of its AsInt64, without conversion to text or another
// time zone.
constexpr TDateTimeField kDateTimeFields[] = {
    {"creation_datetime", &TWorkOrderData::CreationDateTime},
    {"deadline_datetime", &TWorkOrderData::DeadlineDateTime},
    {"reception_datetime", &TWorkOrderData::ReceptionDateTime},
    {"acceptance_datetime", &TWorkOrderData::AcceptanceDateTime},
    {"begin_datetime", &TWorkOrderData::BeginDateTime},
    {"end_datetime", &TWorkOrderData::EndDateTime},
    {"archived_datetime", &TWorkOrderData::ArchivedDateTime},
};

struct TTimeField {
  const char* Name;
  int32_t TWorkOrderData::*Member;
};
constexpr TTimeField kTimeFields[] = {
    {"time_for_setup", &TWorkOrderData::TimeForSetup},
    {"time_for_idle", &TWorkOrderData::TimeForIdle},
    {"time_for_work", &TWorkOrderData::TimeForWork},
    {"time_total", &TWorkOrderData::TimeTotal},
};

// These point into a file slot, not into the order, so the table is applied once per file element.
struct TPiecesField {
  const char* Name;
  uint32_t TWorkOrderFileData::*Member;
};
constexpr TPiecesField kPiecesFields[] = {
    {"pieces_per_file", &TWorkOrderFileData::PiecesPerFile},
    {"requested_pieces", &TWorkOrderFileData::RequestedPieces},
    {"produced_pieces", &TWorkOrderFileData::ProducedPieces},
    {"discarded_pieces", &TWorkOrderFileData::DiscardedPieces},
};

// The stored state as it loads: an order cannot come back in the middle of an edit, active or running, because
// nothing of that survives a restart. Values 8 and above do not load.
constexpr TWorkOrderState kLoadedState[] = {
    wost_Draft,  // wost_Draft
    wost_Draft,  // wost_Edit
    wost_Released,  wost_Ready,
    wost_Ready,  // wost_Active
    wost_Ready,  // wost_Running
    wost_Completed, wost_Archived,
};

// The attribute name of a field table's entry, made once per name: the tables are read for every order loaded.
template <typename Field, size_t N>
const QString& Name(const Field (&Table)[N], const Field& F) {
  // The static belongs to one combination of Field type and table length. Each table has its own
  // Field type, so the names cannot mix; a second table of the same type and length would wrongly
  // receive the names of whichever was used first.
  static const std::array<QString, N> names = [&] {
    std::array<QString, N> made;
    for (size_t i = 0; i < N; ++i) made[i] = QString::fromLatin1(Table[i].Name);
    return made;
  }();
  // F must be a reference to an element of Table itself, as the position comes from its address:
  // for the third entry of kCodeFields the difference is 2, which gives item_code. A copied entry
  // would yield a meaningless index, hence the loops by reference.
  return names[static_cast<size_t>(&F - Table)];
}

// Leaves by exception from any depth of reading or writing. LoadFromMemento hands the text to its
// caller; the save methods log it and return false.
[[noreturn]] void Refuse(const QString& Reason) { RaiseAbortMessage(Reason); }

IMementoPtr RequireChild(const IMemento& Parent, const QString& Name) {
  IMementoPtr child = Parent.GetChild(Name);
  if (!child) Refuse(QStringLiteral("element '%1' is missing in '%2'").arg(Name, Parent.GetName()));
  return child;
}

// Each Require reads one attribute that must be present; a malformed value raises EConvertError in the memento.
template <typename T, typename Getter>
T Require(const IMemento& E, const QString& Name, Getter Get) {
  T value{};
  if (!(E.*Get)(Name, value)) Refuse(QStringLiteral("attribute '%1' of '%2' is missing").arg(Name, E.GetName()));
  return value;
}
// These wrappers tie each value type to its memento getter, so the reading code below names only
// the element and the attribute.
uint32_t RequireCardinal(const IMemento& E, const QString& N) {
  return Require<uint32_t>(E, N, &IMemento::GetCardinal);
}
int32_t RequireInteger(const IMemento& E, const QString& N) { return Require<int32_t>(E, N, &IMemento::GetInteger); }
int64_t RequireInt64(const IMemento& E, const QString& N) { return Require<int64_t>(E, N, &IMemento::GetInt64); }
bool RequireBoolean(const IMemento& E, const QString& N) { return Require<bool>(E, N, &IMemento::GetBoolean); }
QString RequireString(const IMemento& E, const QString& N) { return Require<QString>(E, N, &IMemento::GetString); }

// The element has to exist, but its text may be empty: the result of GetTextData is not checked
// and the string starts out empty.
QString RequireText(const IMemento& Parent, const QString& Name) {
  QString text;
  RequireChild(Parent, Name)->GetTextData(text);
  return text;
}

// An exception can leave D partly filled, so callers must pass a temporary and discard it on
// failure.
void ReadData(const IMemento& E, TWorkOrderData& D) {
  D.RevisionNumber = RequireCardinal(E, QStringLiteral("revision_number"));
  const uint32_t state = RequireCardinal(E, QStringLiteral("order_state"));
  // The whole stored number is checked, not only its low byte: 264 is no state.
  if (state >= std::size(kLoadedState)) Refuse(QStringLiteral("order_state %1 is not a stored state").arg(state));
  // An order saved while running has its state turned into wost_Ready here, and one saved in edit
  // returns as wost_Draft.
  D.OrderState = kLoadedState[state];
  D.OrderLocked = RequireBoolean(E, QStringLiteral("order_locked"));
  // A priority outside the enumeration would later pick a text or list item by number: it loads as the default.
  const uint32_t priority = RequireCardinal(E, QStringLiteral("order_priority"));
  D.OrderPriority = priority < WorkOrderPriorityCount ? static_cast<TWorkOrderPriority>(priority) : wopr_Normal;
  for (const TTextField& f : kCodeFields) D.*f.Member = RequireString(E, Name(kCodeFields, f));
  D.UseDeadlineDateTime = RequireBoolean(E, QStringLiteral("use_deadline_datetime"));
  for (const TDateTimeField& f : kDateTimeFields) (D.*f.Member).AsInt64 = RequireInt64(E, Name(kDateTimeFields, f));
  for (const TTimeField& f : kTimeFields) D.*f.Member = RequireInteger(E, Name(kTimeFields, f));

  const IMementoArray files = E.GetChildren(kFile);
  // One file element is enough. Slots that have none keep the values D came in with, so D must be
  // initialised beforehand.
  if (files.empty()) Refuse(QStringLiteral("element 'data' has no 'file' element"));
  for (const IMementoPtr& file : files) {
    const int32_t id = RequireInteger(*file, QStringLiteral("id"));
    if (!IsValidWorkOrderFileIndex(id)) continue;  // not a slot: ignored
    // Slots are addressed by id, not by position in the file, so the elements may come in any
    // order; if an id occurs twice, the later element overwrites the earlier one.
    TWorkOrderFileData& slot = D.FileData[static_cast<size_t>(id)];
    slot.FileName = RequireString(*file, QStringLiteral("file_name"));
    for (const TPiecesField& f : kPiecesFields) slot.*f.Member = RequireCardinal(*file, Name(kPiecesFields, f));
    slot.FileState = wofs_Closed;  // no file is open after a restart; file_state is not read
  }
  D.OrderNotes = RequireText(E, kOrderNotes);
  D.OperatorNotes = RequireText(E, kOperatorNotes);
}

// Items are appended in file order, and the list is not cleared first. An empty logs element is
// valid, but each log present must have all four attributes.
void ReadLogs(const IMemento& Logs, TWorkOrderData& D) {
  const IMementoArray logs = Logs.GetChildren(kLog);
  D.LogItems.reserve(D.LogItems.size() + logs.size());
  for (const IMementoPtr& log : logs) {
    TWorkOrderLogItem item;
    const int32_t id = RequireInteger(*log, QStringLiteral("log_id"));
    // Unknown identifiers are kept as woli_None, which counts nothing and names no event.
    item.LogID = id >= 0 && id < WorkOrderLogIDCount ? static_cast<TWorkOrderLogID>(id) : woli_None;
    item.LogDateTime.AsInt64 = RequireInt64(*log, QStringLiteral("log_datetime"));
    item.LogInfo1 = RequireString(*log, QStringLiteral("log_info_1"));
    item.LogInfo2 = RequireString(*log, QStringLiteral("log_info_2"));
    D.LogItems.push_back(std::move(item));
  }
}

IMementoPtr MustCreate(const IMementoPtr& Parent, const QString& Name) {
  IMementoPtr child = Parent->CreateChild(Name);
  if (!child) Refuse(QStringLiteral("element '%1' could not be created").arg(Name));
  return child;
}

// Everything ReadData and ReadLogs require has to be written here, even when it is empty, or the
// saved order could not be loaded again.
void WriteOrder(const IMementoPtr& Memento, const TWorkOrderData& D) {
  const IMementoPtr order = MustCreate(Memento, kWorkOrder);
  order->PutInteger(QStringLiteral("version"), WorkOrderFileVersion);
  order->PutString(QStringLiteral("order_code"), D.OrderCode);

  const IMementoPtr data = MustCreate(order, kData);
  data->PutCardinal(QStringLiteral("revision_number"), D.RevisionNumber);
  // The state is written as it is in memory, wost_Active and wost_Running included; kLoadedState
  // maps it only when the order is read back.
  data->PutCardinal(QStringLiteral("order_state"), D.OrderState);
  data->PutBoolean(QStringLiteral("order_locked"), D.OrderLocked);
  data->PutCardinal(QStringLiteral("order_priority"), D.OrderPriority);
  for (const TTextField& f : kCodeFields) data->PutString(Name(kCodeFields, f), D.*f.Member);
  data->PutBoolean(QStringLiteral("use_deadline_datetime"), D.UseDeadlineDateTime);
  for (const TDateTimeField& f : kDateTimeFields) data->PutInt64(Name(kDateTimeFields, f), (D.*f.Member).AsInt64);
  for (const TTimeField& f : kTimeFields) data->PutInteger(Name(kTimeFields, f), D.*f.Member);
  // Unused slots are written too, which also satisfies the reader's demand for at least one file
  // element.
  for (int32_t id = 0; id < WorkOrderFileSlots; ++id) {
    const TWorkOrderFileData& slot = D.FileData[static_cast<size_t>(id)];
    const IMementoPtr file = MustCreate(data, kFile);
    file->PutInteger(QStringLiteral("id"), id);
    file->PutString(QStringLiteral("file_name"), slot.FileName);
    file->PutInteger(QStringLiteral("file_state"), slot.FileState);
    for (const TPiecesField& f : kPiecesFields) file->PutCardinal(Name(kPiecesFields, f), slot.*f.Member);
  }
  // Notes are stored as element text rather than as attributes, and the elements are created for
  // empty notes as well because RequireText insists on them.
  MustCreate(data, kOrderNotes)->PutTextData(D.OrderNotes);
  MustCreate(data, kOperatorNotes)->PutTextData(D.OperatorNotes);

  const IMementoPtr logs = MustCreate(order, kLogs);
  for (const TWorkOrderLogItem& item : D.LogItems) {
    const IMementoPtr log = MustCreate(logs, kLog);
    log->PutInteger(QStringLiteral("log_id"), item.LogID);
    log->PutInt64(QStringLiteral("log_datetime"), item.LogDateTime.AsInt64);
    log->PutString(QStringLiteral("log_info_1"), item.LogInfo1);
    log->PutString(QStringLiteral("log_info_2"), item.LogInfo2);
  }
}

// Error is optional; a caller that passes null learns of the failure only from the return value.
void SetError(QString* Error, const QString& Text) {
  if (Error) *Error = Text;
}

}  // namespace

// Whatever the order held before is gone once this is called, even if the file turns out to be
// unreadable: on failure Data is left in its initial state.
bool TWorkOrder::LoadFromFile(const QString& FileName, QString* Error) {
  Data.Init();
  const IMementoPtr root = LoadXMLMemento(FileName);
  if (!root) {
    SetError(Error, QStringLiteral("the file is missing or is not XML"));
  } else if (root->GetName() != WorkOrderRootName) {  // case counts here, unlike for the elements below it
    SetError(Error, QStringLiteral("the root element is '%1', not '%2'").arg(root->GetName(), WorkOrderRootName));
  } else {
    // LoadFromMemento resets Data itself when it fails, so the reset below serves only the two
    // error branches above.
    return LoadFromMemento(root, Error);
  }
  Data.Init();
  return false;
}

bool TWorkOrder::LoadFromMemento(const IMementoPtr& Memento, QString* Error) {
  Data.Init();
  try {
    if (!Memento) Refuse(QStringLiteral("no element"));
    const IMementoPtr order = RequireChild(*Memento, kWorkOrder);
    const int32_t version = RequireInteger(*order, QStringLiteral("version"));
    // Only an exact match is accepted, so files of an older version are refused just like those of
    // a newer one.
    if (version != WorkOrderFileVersion)
      Refuse(QStringLiteral("version %1 is not %2").arg(version).arg(WorkOrderFileVersion));
    // order_code is not read: the manager takes the code from the folder's name.
    TWorkOrderData loaded;
    // Reading goes into this local, so a refusal halfway, say in the logs after the data was read,
    // never leaves a mixed order in Data.
    loaded.Init();
    ReadData(*RequireChild(*order, kData), loaded);
    ReadLogs(*RequireChild(*order, kLogs), loaded);
    Data = std::move(loaded);  // the four times as stored, not recomputed
    return true;
  } catch (const Exception& e) {
    // A refusal or a malformed value is an expected outcome and is only reported; the other
    // standard exceptions below are also written to the log.
    SetError(Error, e.Message());
  } catch (const std::exception& e) {
    SetError(Error, QString::fromLocal8Bit(e.what()));
    LogCaughtException(lcWorkOrders, Q_FUNC_INFO);
  }
  Data.Init();
  return false;
}

// The whole tree is built in memory first, so an order that cannot be converted returns false
// before the file is touched.
bool TWorkOrder::SaveToFile(const QString& FileName) const {
  try {
    const IMementoPtr root = CreateXMLMemento(WorkOrderRootName);
    if (!SaveToMemento(root)) return false;
    // Writing to disk goes through the root's persistence interface; a root that does not offer it
    // counts as a failed save.
    const IPersistablePtr document = AsPersistable(root);
    return document && document->SaveToFile(FileName, MementoEncodingUTF8, false);
  } catch (...) {
    LogCaughtException(lcWorkOrders, Q_FUNC_INFO);
  }
  return false;
}

// No exception leaves this method. When it returns false after writing began, Memento may already
// hold part of the order and should not be used further.
bool TWorkOrder::SaveToMemento(const IMementoPtr& Memento) const {
  try {
    if (!Memento) return false;
    WriteOrder(Memento, Data);
    return true;
  } catch (...) {
    LogCaughtException(lcWorkOrders, Q_FUNC_INFO);
  }
  return false;
}
