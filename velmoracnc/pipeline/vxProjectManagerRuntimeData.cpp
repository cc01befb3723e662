// The board's requests while a job runs, served by the compile-runtime thread in every cycle before the state machine:
// the operator requests (a user media or user message window) handed to the main thread, and the answers of the
// commands that need values known only on the board (probe, wait for an input, read an input group), which are
// acknowledged on the board and continue the compilation.
#include <QThread>

#include <exception>

#include "vxCNCLogManager.h"
#include "vxFormatArgs.h"
#include "vxICNCManager.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxProjectManager.h"
#include "vxProjectManagerPrivate.h"
#include "vxProjectManagerUtils.h"
#include "vxTThreadWrapper.h"
#include "vxTargetKyronAccess.h"
#include "vxTimeUtils.h"
#include "vxUserRequestViews.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

// The board's RuntimeDataType: the canonical command that waits for its value.
constexpr int32_t RuntimeDataProbe = rdcc_StraightProbe;
constexpr int32_t RuntimeDataWaitInput = rdcc_WaitInput;
constexpr int32_t RuntimeDataInputGroup = rdcc_ReadInputGroup;
constexpr int32_t RuntimeDataNone = 0;
// RuntimeDataState once the answer is ready: the condition was met (probe tripped) or timed out (not tripped).
constexpr int8_t RuntimeDataMet = 2;
constexpr int8_t RuntimeDataNotMet = 3;

constexpr const char* RuntimeDataCmdIdSymbol = "INTFMON.RuntimeDataCmdId";
constexpr const char* RuntimeDataStateSymbol = "INTFMON.RuntimeDataState";
constexpr const char* RuntimeDataValueSymbol = "INTFMON.RuntimeDataValue";
constexpr const char* RuntimeDataProbingPositionSymbol = "INTFMON.RuntimeDataProbingPosition";
constexpr const char* RuntimeDataValuesSymbol = "INTFMON.RuntimeDataValues";
constexpr const char* RuntimeDataRequestTypeSymbol = "INTFMON.RuntimeDataRequestType";
constexpr const char* UserMediaWindowTypeSymbol = "INTFMON.UserMediaWindowType";
constexpr const char* UserMessageWindowTypeSymbol = "INTFMON.UserMessageWindowType";

// The command id of the board's request is read this often, this far apart, before it counts as another one.
constexpr int32_t CmdIdReads = 5;
constexpr int32_t CmdIdReadPauseMs = 50;
constexpr int64_t RuntimeDataAckTimeoutMs = 1000;
constexpr int32_t ProbeAxes = 6;
constexpr int32_t InputGroupValues = 16;

const QString ElaborationTimer = QStringLiteral("DYNAMIC_ELABORATION");
const QString GetDataTimer = QStringLiteral("DYNAMIC_GET_DATA");
const QString SetDataTimer = QStringLiteral("DYNAMIC_SET_DATA");

bool IsRunState(TStateMachine State) { return State == smRun || State == smPause || State == smRetract; }

// The compile states in which the board's requests are served: not while a step works on the compile info.
bool ServesRequests(TCompileRuntimeState State) {
  return State == crtsReady || State == crtsFirstStep || State == crtsWaitingForData || State == crtsFinished;
}

}  // namespace

bool TProjectManager::BoardInRun(TKyronDataMonitor* Monitor) const {
  return Monitor != nullptr && IsRunState(Monitor->StateMachine());
}

void TProjectManager::ServeRuntimeData() {
  if (!FBlockAValid || !ServesRequests(CompileRuntimeState())) return;
  TKyronDataMonitor* monitor = ThreadDataMonitor();
  const TStateMachine boardState = monitor->StateMachine();

  // Headless, nobody answers a request the board has withdrawn: it is cleared here.
  if (CmdLine().RunAsApiServer.Given && (FUserMediaViewPending || FUserMessageViewPending) && !IsRunState(boardState)) {
    if (CmdLine().LogOperatorRequestResponse)
      if (TCNCLogManager* log = FCNCManager.CNCLogManager())
        log->Add(QStringLiteral("OPERATOR REQ/RES -> ACQUIRED FORCED CLEAR"), etInfo);
    FUserMediaViewPending = false;
    FUserMessageViewPending = false;
    FCNCManager.OperatorRequestClear();
  }
  if (!FUserMediaViewPending && !FUserMessageViewPending && IsRunState(boardState)) ServeOperatorRequests();
  ServeBoardRuntimeData(monitor->RuntimeDataType());
}

void TProjectManager::ServeOperatorRequests() {
  TKyronDataMonitor* monitor = ThreadDataMonitor();
  try {
    // The flags are read again after the pending flags: a request the main thread has just acknowledged (its flag
    // seen dropped in the same board data) is never taken a second time from an older copy.
    if (!IsValidValueState(monitor->UpdateBlockA(0))) return;
    TCNCLogManager* log = CmdLine().LogOperatorRequestResponse ? FCNCManager.CNCLogManager() : nullptr;
    if (monitor->UserMediaIsRequest() && CheckRuntimeDataRequest(rdrk_UserMedia)) {
      if (log) log->Add(QStringLiteral("OPERATOR REQ/RES -> ACQUIRED USER MEDIA"), etInfo);
      FUserMediaViewPending = true;
      FWindow->PostMessage(pmmsg_UserMedia);
    }
    if (monitor->UserMessageIsRequest() && CheckRuntimeDataRequest(rdrk_UserMessage)) {
      if (log) log->Add(QStringLiteral("OPERATOR REQ/RES -> ACQUIRED USER MESSAGE"), etInfo);
      FUserMessageViewPending = true;
      FWindow->PostMessage(pmmsg_UserMessage);
    }
  } catch (const std::exception&) {
    // The request is looked at again in the next cycle.
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
}

void TProjectManager::ServeBoardRuntimeData(int32_t RuntimeDataType) {
  if (RuntimeDataType != RuntimeDataProbe && RuntimeDataType != RuntimeDataWaitInput &&
      RuntimeDataType != RuntimeDataInputGroup)
    return;
  TKyronDataMonitor* monitor = ThreadDataMonitor();
  TTargetKyronAccess* access = FCNCManager.TargetKyronAccess();
  const bool timed = RuntimeDataType != RuntimeDataInputGroup;
  if (timed) CompileDebugStart(ElaborationTimer, QString());
  const TRuntimeDataRequestKind kind = RuntimeDataType == RuntimeDataProbe       ? rdrk_Probe
                                       : RuntimeDataType == RuntimeDataWaitInput ? rdrk_WaitInput
                                                                                 : rdrk_InputGroup;
  if (!CheckRuntimeDataRequest(kind) || access == nullptr) return;

  // A read that fails ends this cycle's service: the request stays on the board and is read again next cycle.
  TCNCRuntimeData answer;
  answer.Init();
  if (timed) {
    CompileDebugStart(GetDataTimer, QString());
    int8_t state = 0;
    if (!access->ReadValue(state, RuntimeDataStateSymbol, BoardSymbolRetries)) return;
    if (state != RuntimeDataMet && state != RuntimeDataNotMet) return;  // not ready yet
    double value = 0;
    if (kind == rdrk_Probe) {
      if (!IsValidValueState(monitor->UpdateBlockA(0)) || !IsValidValueState(monitor->UpdateBlockB(0))) return;
      Kyrel_DOUBLE_DynArray position;
      if (!access->ReadValue(value, RuntimeDataValueSymbol, BoardSymbolRetries) ||
          !access->ReadValues(position, {RuntimeDataProbingPositionSymbol, 1, ProbeAxes}, BoardSymbolRetries) ||
          position.size() != static_cast<size_t>(ProbeAxes))
        return;
      if (!AcknowledgeRuntimeDataRequest()) return;
      answer.D(1) = value;
      for (int i = 0; i < ProbeAxes; ++i) {
        answer.D(2 + i) = position[static_cast<size_t>(i)];
        answer.D(11 + i) = monitor->TCPPosition(i) / BoardUnitsPerMillimetre;
      }
    } else {
      if (!access->ReadValue(value, RuntimeDataValueSymbol, BoardSymbolRetries)) return;
      if (!AcknowledgeRuntimeDataRequest()) return;
      answer.D(1) = value;
      answer.D(2) = state == RuntimeDataNotMet ? 1 : 0;
    }
    CompileDebugLog(QString());
    CompileDebugDone(GetDataTimer, QStringLiteral("\u00B7 Dynamic get data          : %d ms"));
    CompileDebugStart(SetDataTimer, QString());
    AddCompileRuntimeData(answer, crdo_Board);
    CompileDebugDone(SetDataTimer, QStringLiteral("\u00B7 Dynamic set data          : %d ms"));
    return;
  }

  Kyrel_DOUBLE_DynArray values;
  if (!access->ReadValues(values, {RuntimeDataValuesSymbol, 1, InputGroupValues}, BoardSymbolRetries) ||
      values.size() != static_cast<size_t>(InputGroupValues))
    return;
  if (!AcknowledgeRuntimeDataRequest()) return;
  for (int i = 0; i < InputGroupValues; ++i) answer.D(1 + i) = values[static_cast<size_t>(i)];
  AddCompileRuntimeData(answer, crdo_Board);
}

bool TProjectManager::CheckRuntimeDataRequest(TRuntimeDataRequestKind Kind) {
  TKyronDataMonitor* monitor = ThreadDataMonitor();
  if (!BoardInRun(monitor)) return false;
  try {
    TTargetKyronAccess* access = FCNCManager.TargetKyronAccess();
    if (access == nullptr) {
      FailRuntimeDataRequest(cec_RuntimeDataCheck);
      return false;
    }
    if (Kind == rdrk_UserMedia || Kind == rdrk_UserMessage) {
      int32_t windowType = 0;
      const char* symbol = Kind == rdrk_UserMedia ? UserMediaWindowTypeSymbol : UserMessageWindowTypeSymbol;
      if (!access->ReadValue(windowType, symbol, BoardSymbolRetries)) {
        FailRuntimeDataRequest(cec_RuntimeDataCheck);
        return false;
      }
      // Only the one value of type 3 answers the compilation's request; the other types are no runtime data.
      if (windowType != urwt_ValueOrStop) return true;
    }
    const TCompileRuntimeDataManager& data = FCompileInfo->RuntimeDataManager();
    if (data.State() != crstWaitingData) {
      FailRuntimeDataRequest(cec_RuntimeDataUnwanted);
      return false;
    }
    int32_t boardId = 0;
    for (int32_t read = 0; read < CmdIdReads; ++read) {
      if (read > 0) QThread::msleep(CmdIdReadPauseMs);
      if (!access->ReadValue(boardId, RuntimeDataCmdIdSymbol, BoardSymbolRetries)) {
        FailRuntimeDataRequest(cec_RuntimeDataCheck);
        return false;
      }
      if (static_cast<uint32_t>(boardId) == data.DataId()) return true;
    }
    const QString ids = Format(QStringLiteral("( CNC: %d, PC: %d )"), {boardId, static_cast<int32_t>(data.DataId())});
    FailRuntimeDataRequest(0,
                           FillPercentS(GetCompilerErrorText(monitor->GCodeLine(), cec_RuntimeDataInconsistent), ids));
    return false;
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    FailRuntimeDataRequest(cec_RuntimeDataCheck);
    return false;
  }
}

void TProjectManager::FailRuntimeDataRequest(int32_t Code, const QString& Text) {
  if (Code != 0)
    DoCompileMessage(Code);
  else
    DoCompileMessage(0, 0, Text);
  SetCompileRuntimeState(crtsError);
  FCNCManager.JobStop();
}

bool TProjectManager::AcknowledgeRuntimeDataRequest() {
  TTargetKyronAccess* access = FCNCManager.TargetKyronAccess();
  if (access == nullptr || !access->WriteValue(0, RuntimeDataRequestTypeSymbol, BoardSymbolRetries)) return false;
  // The board clears its request type on the acknowledgement; one board refresh per look, at most a second.
  TKyronDataMonitor* monitor = ThreadDataMonitor();
  const int64_t deadline = GetTickCount64() + RuntimeDataAckTimeoutMs;
  while (GetTickCount64() < deadline && !(FCompileRuntimeThread && FCompileRuntimeThread->Terminated())) {
    if (IsValidValueState(monitor->UpdateBlockA(1)) && monitor->RuntimeDataType() == RuntimeDataNone) break;
  }
  return true;
}
