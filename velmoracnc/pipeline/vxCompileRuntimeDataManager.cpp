/*
 * Carries one request at a time through three states and collects the answers in a list.
 * WaitingForData stores the request's four fields, Add joins them with the answer and marks the
 * data ready, and DataReadyEvaluated returns to idle, the one state in which Push accepts a
 * finished answer. Calls made in the wrong state are ignored without an error, so their order
 * decides what the list holds. Assign and Clone copy request, state and list, while the memento
 * methods carry only state and list.
 */
#include "vxCompileRuntimeDataManager.h"

#include <exception>

#include <QLoggingCategory>

#include "vxExceptionUtils.h"

namespace {

Q_LOGGING_CATEGORY(lcRuntimeData, "velmoracnc.pipeline.runtimedata")

const QString ElementName = QStringLiteral("compile_runtime_data");

// Pads the number to two digits, so 1 gives data_01 and 20 gives data_20. Saving and loading both
// build their names here, which keeps them matched.
QString ValueName(int n) { return QStringLiteral("data_%1").arg(n, 2, 10, QLatin1Char('0')); }

// Turns a failed read into an abort, so LoadFromMemento can read a record as a plain sequence and
// give up at the first gap.
template <typename T, typename Get>
void Require(Get&& Getter, const QString& Name, T& Value) {
  if (!Getter(Name, Value))
    RaiseAbortWithReason(lcRuntimeData, QStringLiteral("runtime data: attribute %1 missing").arg(Name));
}

}  // namespace

void TCompileRuntimeDataManager::WaitingForData(uint32_t Id, uint32_t CanonCode, uint32_t GCodeLine,
                                                uint32_t CanonSegmentNum) {
  TCriticalSectionLocker lock(FLock);
  // A request still unanswered is overwritten here; the answers already in the list stay.
  FDataId = Id;
  FDataCanonCode = CanonCode;
  FDataGCodeLine = GCodeLine;
  FDataCanonSegmentNum = CanonSegmentNum;
  FState = crstWaitingData;
}

void TCompileRuntimeDataManager::Add(const TCNCRuntimeData& Data) {
  TCriticalSectionLocker lock(FLock);
  // One request takes at most one answer: the first moves the state on, and a later or unrequested
  // one is dropped here.
  if (FState != crstWaitingData) return;
  TCompileRuntimeData item;
  item.Date = DateTimeNow();
  item.Id = FDataId;
  item.CanonCode = FDataCanonCode;
  item.GCodeLine = FDataGCodeLine;
  item.CanonSegmentNum = FDataCanonSegmentNum;
  item.Data = Data;
  FList.push_back(item);
  FState = crstDataReady;
}

void TCompileRuntimeDataManager::Resume() {
  TCriticalSectionLocker lock(FLock);
  // The list gets no entry, yet DataReadyEvaluated then returns to idle just as after a real
  // answer.
  if (FState == crstWaitingData) FState = crstDataReady;
}

void TCompileRuntimeDataManager::DataReadyEvaluated() {
  TCriticalSectionLocker lock(FLock);
  if (FState == crstDataReady) FState = crdstIdle;
}

void TCompileRuntimeDataManager::Push(const TCompileRuntimeData& Data) {
  TCriticalSectionLocker lock(FLock);
  // While a request is waiting or its answer is not yet evaluated, the record is dropped and the
  // caller is not told.
  if (FState == crdstIdle) FList.push_back(Data);
}

// The walk relies on ascending ids. With Id 6, a list of 5, 7, 9 shrinks to 5, but 9, 5 stays
// whole because the last entry already ends the walk.
void TCompileRuntimeDataManager::PurgeAllAfterId(uint32_t Id) {
  TCriticalSectionLocker lock(FLock);
  while (!FList.empty() && FList.back().Id > Id) FList.pop_back();
}

TCompileRuntimeData TCompileRuntimeDataManager::GetItem(int32_t Index) const {
  TCriticalSectionLocker lock(FLock);
  if (Index < 0 || Index >= static_cast<int32_t>(FList.size())) return {};
  return FList[static_cast<size_t>(Index)];
}

int32_t TCompileRuntimeDataManager::GetCount() const {
  TCriticalSectionLocker lock(FLock);
  return static_cast<int32_t>(FList.size());
}

TCompileRuntimeDataState TCompileRuntimeDataManager::GetState() const { return LockedValue(FLock, FState); }

// The caller holds FLock. Besides the list, this forgets the pending request.
void TCompileRuntimeDataManager::ClearLocked() {
  FDataId = FDataCanonCode = FDataGCodeLine = FDataCanonSegmentNum = 0;
  FState = crdstIdle;
  FList.clear();
}

void TCompileRuntimeDataManager::Clear() {
  TCriticalSectionLocker lock(FLock);
  ClearLocked();
}

TCompileRuntimeDataManager::TSnapshot TCompileRuntimeDataManager::Snapshot() const {
  TCriticalSectionLocker lock(FLock);
  // The values follow the member order of TSnapshot. The first four share one type, so swapping
  // two would compile and silently mix up the request.
  return {FDataCanonCode, FDataCanonSegmentNum, FDataGCodeLine, FDataId, FState, FList};
}

void TCompileRuntimeDataManager::Assign(const TCompileRuntimeDataManager& Source) {
  if (&Source == this) return;
  try {
    // The source's lock is released before this manager's is taken: no two locks are ever held together.
    TSnapshot s = Source.Snapshot();
    TCriticalSectionLocker lock(FLock);
    FDataCanonCode = s.DataCanonCode;
    FDataCanonSegmentNum = s.DataCanonSegmentNum;
    FDataGCodeLine = s.DataGCodeLine;
    FDataId = s.DataId;
    FState = s.State;
    FList = std::move(s.List);
  } catch (const std::exception& e) {
    qCWarning(lcRuntimeData) << "Assign:" << e.what();
    // A failed copy leaves this manager empty and idle instead of keeping its former answers.
    Clear();
  }
}

std::unique_ptr<TCompileRuntimeDataManager> TCompileRuntimeDataManager::Clone() const {
  try {
    auto copy = std::make_unique<TCompileRuntimeDataManager>();
    copy->Assign(*this);
    return copy;
  } catch (const std::exception& e) {
    qCWarning(lcRuntimeData) << "Clone:" << e.what();
    return nullptr;
  }
}

bool TCompileRuntimeDataManager::SaveToMemento(const IMementoPtr& Memento) const {
  if (!Memento) return false;
  try {
    IMementoPtr element = Memento->CreateChild(ElementName);
    if (!element) return false;
    element->PutInteger(QStringLiteral("version"), CurrentVersion);
    // Held until the last record is written, so the saved state and list belong to the same
    // moment.
    TCriticalSectionLocker lock(FLock);
    IMementoPtr info = element->CreateChild(QStringLiteral("info"));
    if (!info) return false;
    info->PutCardinal(QStringLiteral("state"), FState);
    for (const TCompileRuntimeData& item : FList) {
      IMementoPtr data = element->CreateChild(QStringLiteral("data"));
      if (!data) return false;
      data->PutDouble(QStringLiteral("date"), item.Date);
      data->PutCardinal(QStringLiteral("id"), item.Id);
      data->PutCardinal(QStringLiteral("canon_code"), item.CanonCode);
      data->PutCardinal(QStringLiteral("gcode_line"), item.GCodeLine);
      data->PutCardinal(QStringLiteral("canon_segment_num"), item.CanonSegmentNum);
      data->PutCardinal(QStringLiteral("user_media_message_elements"), item.Data.UserMediaMessageElements);
      for (int n = 1; n <= 20; ++n) data->PutDouble(ValueName(n), item.Data.D(n));
    }
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcRuntimeData) << "SaveToMemento:" << e.what();
    return false;
  }
}

bool TCompileRuntimeDataManager::LoadFromMemento(const IMementoPtr& Memento) {
  // Held for the whole load, so other threads that take the lock see the manager before or after
  // it, never half filled.
  TCriticalSectionLocker lock(FLock);
  ClearLocked();
  if (!Memento) return false;
  try {
    const IMementoPtr element = Memento->GetName() == ElementName ? Memento : Memento->GetChild(ElementName);
    if (!element) RaiseAbortWithReason(lcRuntimeData, QStringLiteral("runtime data: no element %1").arg(ElementName));
    int32_t version = 0;
    if (!element->GetInteger(QStringLiteral("version"), version) || version < 1 || version > CurrentVersion)
      RaiseAbortWithReason(
          lcRuntimeData,
          QStringLiteral("runtime data: version %1 not read (1 .. %2)").arg(version).arg(CurrentVersion));
    const IMementoPtr info = element->GetChild(QStringLiteral("info"));
    if (!info) RaiseAbortWithReason(lcRuntimeData, QStringLiteral("runtime data: no info element"));
    int32_t state = 0;
    // Checked before the cast to the enum below: 0 to 2 pass, 3 is refused.
    if (!info->GetInteger(QStringLiteral("state"), state) || state < crdstIdle || state > crstDataReady)
      RaiseAbortWithReason(lcRuntimeData, QStringLiteral("runtime data: state %1 unknown").arg(state));
    // Answers gather in a local list, so a record that fails halfway leaves nothing in FList.
    std::vector<TCompileRuntimeData> list;
    for (const IMementoPtr& data : element->GetChildren(QStringLiteral("data"))) {
      TCompileRuntimeData item;
      // These two adapters give the integer and the floating-point getter the same call shape, as
      // Require expects.
      auto cardinal = [&data](const QString& Name, uint32_t& Value) { return data->GetCardinal(Name, Value); };
      auto real = [&data](const QString& Name, double& Value) { return data->GetDouble(Name, Value); };
      Require(real, QStringLiteral("date"), item.Date);
      Require(cardinal, QStringLiteral("id"), item.Id);
      Require(cardinal, QStringLiteral("canon_code"), item.CanonCode);
      Require(cardinal, QStringLiteral("gcode_line"), item.GCodeLine);
      Require(cardinal, QStringLiteral("canon_segment_num"), item.CanonSegmentNum);
      // Versions 1 and 2 know no element count.
      if (version >= 3)
        Require(cardinal, QStringLiteral("user_media_message_elements"), item.Data.UserMediaMessageElements);
      for (int n = 1; n <= 20; ++n) Require(real, ValueName(n), item.Data.D(n));
      list.push_back(item);
    }
    FState = static_cast<TCompileRuntimeDataState>(state);
    FList = std::move(list);
    return true;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    qCWarning(lcRuntimeData) << "LoadFromMemento:" << e.what();
  }
  // Both handlers fall through to here, so every failure ends with the same empty, idle manager.
  ClearLocked();
  return false;
}
