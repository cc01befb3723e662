// The runtime data of a compiled job: the request the compiler waits for (a command whose value is known only while
// the program runs: an operator's input, a probe result, an input state), a three-valued state, and the ordered list of
// the answers given so far, which every recompilation of the job hands to the compiler again.
//
// Threads: every operation takes the manager's re-entrant lock; a caller may hold it (Lock / Unlock) around several
// calls that must see one consistent list. Assign copies its source under the source's lock first and only then takes
// its own, so two managers assigning each other on two threads never wait for each other.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vxCNCTypes.h"
#include "vxIMemento.h"
#include "vxSysUtils.h"
#include "vxTimeUtils.h"

// The canonical commands of the interpreter whose value comes back as runtime data while the program runs.
enum TRuntimeDataCanonCode : uint32_t {
  rdcc_StraightProbe = 24,   // CANON_CMD_STRAIGHT_PROBE
  rdcc_WaitInput = 48,       // CANON_CMD_WAIT_INPUT
  rdcc_UserMessage = 59,     // CANON_CMD_USER_MESSAGE_INSTRUCTION (M109)
  rdcc_UserMedia = 60,       // CANON_CMD_USER_MEDIA_PATH_INSTRUCTION (M120)
  rdcc_ReadInputGroup = 66,  // CANON_CMD_READ_INPUT_GROUP (M166/M167)
};

// The first member's prefix differs from the others': the names are those of the file and the remote API.
enum TCompileRuntimeDataState : uint8_t { crdstIdle, crstWaitingData, crstDataReady };

// One answered request.
struct TCompileRuntimeData {
  TDateTime Date = 0;  // local time at which the answer was added
  uint32_t Id = 0;     // command id of the canonical command that needed the value
  uint32_t CanonCode = 0;
  uint32_t GCodeLine = 0;
  uint32_t CanonSegmentNum = 0;  // transfer block of the canonical program in which it lies
  TCNCRuntimeData Data;

  void Init() { *this = TCompileRuntimeData{}; }
  void Assign(const TCompileRuntimeData& Source) { *this = Source; }
  void Assign(const TCompileRuntimeData* Source) { Source ? Assign(*Source) : Init(); }
  bool operator==(const TCompileRuntimeData&) const = default;
};
using PCompileRuntimeData = TCompileRuntimeData*;

class TCompileRuntimeDataManager {
 public:
  // Version of the element "compile_runtime_data" written by SaveToMemento.
  static constexpr int32_t CurrentVersion = 3;

  TCompileRuntimeDataManager() = default;
  TCompileRuntimeDataManager(const TCompileRuntimeDataManager&) = delete;
  TCompileRuntimeDataManager& operator=(const TCompileRuntimeDataManager&) = delete;

  void Lock() { FLock.Enter(); }
  void Unlock() { FLock.Leave(); }

  // Records the request and waits for its answer, whatever the state was.
  void WaitingForData(uint32_t Id, uint32_t CanonCode, uint32_t GCodeLine, uint32_t CanonSegmentNum);
  // Only while waiting: appends the answer to the recorded request (dated now) and sets crstDataReady.
  void Add(const TCNCRuntimeData& Data);
  // Only while waiting: crstDataReady without an answer.
  void Resume();
  // Only with data ready: back to idle (the recompilation has handed every answer to the compiler).
  void DataReadyEvaluated();
  // Only while idle: appends a copy of a whole answer.
  void Push(const TCompileRuntimeData& Data);
  // Walks from the last answer backwards and removes each whose Id is above Id, up to the first that is not.
  void PurgeAllAfterId(uint32_t Id);
  // A copy of answer Index; a cleared record outside the list.
  TCompileRuntimeData GetItem(int32_t Index) const;
  int32_t GetCount() const;
  int32_t Count() const { return GetCount(); }
  TCompileRuntimeDataState GetState() const;
  TCompileRuntimeDataState State() const { return GetState(); }
  uint32_t DataId() const { return FDataId; }
  uint32_t DataCanonCode() const { return FDataCanonCode; }
  uint32_t DataGCodeLine() const { return FDataGCodeLine; }
  uint32_t DataCanonSegmentNum() const { return FDataCanonSegmentNum; }
  void Clear();
  void Assign(const TCompileRuntimeDataManager& Source);
  // A new manager with the same request, state and answers; nullptr when it cannot be made.
  std::unique_ptr<TCompileRuntimeDataManager> Clone() const;

  // Appends the element "compile_runtime_data" (version 3) to Memento; false for a missing memento or on an error.
  bool SaveToMemento(const IMementoPtr& Memento) const;
  // Memento itself when named "compile_runtime_data", else its child of that name (versions 1 to 3). All or
  // nothing: any missing or unreadable part leaves an empty, idle manager and answers false.
  bool LoadFromMemento(const IMementoPtr& Memento);

 private:
  struct TSnapshot {
    uint32_t DataCanonCode = 0, DataCanonSegmentNum = 0, DataGCodeLine = 0, DataId = 0;
    TCompileRuntimeDataState State = crdstIdle;
    std::vector<TCompileRuntimeData> List;
  };
  TSnapshot Snapshot() const;
  void ClearLocked();

  uint32_t FDataCanonCode = 0;
  uint32_t FDataCanonSegmentNum = 0;
  uint32_t FDataGCodeLine = 0;
  uint32_t FDataId = 0;
  std::vector<TCompileRuntimeData> FList;
  mutable TSmartCriticalSection FLock;
  TCompileRuntimeDataState FState = crdstIdle;
};
