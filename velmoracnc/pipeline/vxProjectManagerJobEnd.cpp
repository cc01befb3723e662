// The board's end of a job, served by the compile-runtime thread at the start of every cycle: the permission to start
// is withdrawn whenever the board invalidates its program or the link is not up; an end the board reports is
// acknowledged, the parameters and tools the program left reach the machine manager and its files, the data of a
// resume at the stop point are kept or dropped, and the machine manager learns why the program stopped.
#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include "vxCNCManagerInstance.h"
#include "vxICNCManager.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxProjectManager.h"
#include "vxProjectManagerPrivate.h"
#include "vxProjectManagerUtils.h"
#include "vxTargetKyronAccess.h"
#include "vxTThreadWrapper.h"
#include "vxTimeUtils.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

// The board's job execution state at the end of a job (0 once the end is acknowledged).
constexpr int8_t JobExecutionAcknowledged = 0;
constexpr int8_t JobExecutionAborted = 2;
constexpr int8_t JobExecutionFinished = 3;

constexpr const char* JobExecutionStateSymbol = "INTFMON.JobExecutionState";
constexpr const char* LastStopPositionSymbol = "INTFMON.LastStopPosition";

constexpr int32_t JobEndAckRetries = 10;
constexpr int64_t JobEndAckTimeoutMs = 5000;
// Each look at the acknowledgement waits for this many refresh cycles of the board thread.
constexpr uint32_t JobEndAckRefreshCycles = 3;

// The board shows a job's end only once it is at rest in one of these states.
bool IsJobEndState(TStateMachine State) {
  return State == smAlarm || State == smIdle || State == smLimit || State == smSafetyIdle || State == smSafety;
}

void SetStopPositionParameters(TNGCParameters& Parameters, const TCNCAxesData& Position) {
  for (int i = 0; i < kNGCParameterAxes; ++i) Parameters.SetValue(nspStopTCPPositionX + i, Position[i]);
}

TCNCAxesData NoPosition() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan, nan, nan, nan, nan, nan};
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Start permission

void TProjectManager::CheckRunInvalidation() {
  try {
    if (!FBlockAValid) {
      FRunInvalidationKnown = false;
      SetCanStart(false);
      // No job-end evaluation on this cycle: it would act on the state of a block that failed to refresh, and a link
      // that is down fails the acknowledgement, which drops the resume data. The board shows the end until it is
      // acknowledged, so the next cycle with a fresh block A serves it.
      return;
    }
    const int8_t value = ThreadDataMonitor()->RunInvalidationChangeEvent();
    if (!FRunInvalidationKnown || value != FRunInvalidation) {
      // A program compiled before the link came up, or one the board has dropped since, must not start.
      FRunInvalidationKnown = true;
      FRunInvalidation = value;
      SetCanStart(false);
    }
    EvaluateJobEnd();
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    SetCanStart(false);
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Job end

bool TProjectManager::ServingJobEnd() const {
  TCriticalSectionLocker lock(FCompileRuntimeLock);
  return FServingJobEnd;
}

bool TProjectManager::JobEndShownByBoard() const {
  // Only a thread that runs and a board that is connected will ever serve it.
  if (!CompileRuntimeThreadRunning() || !BoardConnected()) return false;
  TKyronDataMonitor* monitor = MachineDataMonitor();
  if (!monitor || !IsValidValueState(monitor->UpdateBlockA(0))) return false;
  const int8_t end = monitor->JobExecutionState();
  return IsJobEndState(monitor->StateMachine()) && (end == JobExecutionFinished || end == JobExecutionAborted);
}

bool TProjectManager::JobEndPending() const {
  if (ServingJobEnd()) return true;
  // The copy as it stands, not refreshed: its state and its job execution state come from the same block.
  TKyronDataMonitor* monitor = MachineDataMonitor();
  if (!monitor) return false;
  const int8_t end = monitor->JobExecutionState();
  return IsJobEndState(monitor->StateMachine()) && (end == JobExecutionFinished || end == JobExecutionAborted);
}

bool TProjectManager::EvaluateJobEnd() {
  TKyronDataMonitor* monitor = ThreadDataMonitor();
  if (!IsJobEndState(monitor->StateMachine())) return false;
  const int8_t end = monitor->JobExecutionState();
  if (end != JobExecutionFinished && end != JobExecutionAborted) return false;

  // The evaluation works on the compile info: a compile request waits until it is done (it is refused meanwhile).
  {
    TCriticalSectionLocker lock(FCompileRuntimeLock);
    FServingJobEnd = true;
  }
  const TCompileMode mode = FCompileInfo->Arguments().Mode;
  bool result = false;
  try {
    result = end == JobExecutionFinished ? EvaluateFinishedJob(mode) : EvaluateAbortedJob(mode);
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    result = false;
  }
  TCriticalSectionLocker lock(FCompileRuntimeLock);
  FServingJobEnd = false;
  return result;
}

bool TProjectManager::EvaluateFinishedJob(TCompileMode Mode) {
  if (!AcknowledgeJobEnd()) {
    // Dropped before the message: whoever reads the message finds no resume data left.
    DropResumeData();
    DoCompileMessage(cec_BoardStatesRead);
    return false;
  }
  // The board shows the end no more: whatever fails from here, the machine manager still learns that the job ended.
  bool completed = false;
  try {
    const std::unique_ptr<TNGCParameters> parametersBefore = FCompileInfo->NGCParameters().Clone();
    const std::unique_ptr<TNGCTools> toolsBefore = FCompileInfo->NGCTools().Clone();
    if (ImportCompilerResults()) {
      SetStopPositionParameters(FCompileInfo->NGCParameters(), NoPosition());
      HandOverParametersAndTools(*parametersBefore, *toolsBefore);
      completed = true;
    }
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
  // No resume after a finished job.
  DropResumeData();
  if (ModeIsProgramRun(Mode)) FCNCManager.ProgramStopReasonSet(cnsr_Finished);
  return completed;
}

bool TProjectManager::EvaluateAbortedJob(TCompileMode Mode) {
  TKyronDataMonitor* monitor = ThreadDataMonitor();
  const bool programRun = ModeIsProgramRun(Mode);
  TCNCAxesData stop = NoPosition();
  if (!IsValidValueState(monitor->UpdateBlockA(JobEndAckRefreshCycles))) {
    // The stop line and command come from a fresh block only, else a resume could start from another line. Nothing
    // has been acknowledged yet: the board shows the end until then, and a later cycle with a fresh block serves it.
    qCWarning(lcProjectManager) << "the job end waits for the next cycle: the board status did not refresh";
    return false;
  }
  const uint32_t stopLine = static_cast<uint32_t>(monitor->GCodeLine());
  const uint32_t stopCmdId = static_cast<uint32_t>(monitor->GCodeCanonCmdId());

  if (programRun) {
    Kyrel_DOUBLE_DynArray values;
    TTargetKyronAccess* access = FCNCManager.TargetKyronAccess();
    if (!access || !access->ReadValues(values, {LastStopPositionSymbol, 1, 6}, BoardSymbolRetries) ||
        values.size() != 6) {
      const bool acknowledged = AcknowledgeJobEnd();
      DropResumeData();
      DoCompileMessage(cec_BoardStatesRead);
      if (acknowledged) FCNCManager.ProgramStopReasonSet(cnsr_Aborted);
      return false;
    }
    for (int i = 0; i < 6; ++i) stop[i] = values[static_cast<size_t>(i)] / BoardUnitsPerMillimetre;
    CompileTimingLog(QStringLiteral("Acquired last stop positions:"));
    static const char* const Formats[6] = {" \u00B7 X: %12.3f ", " \u00B7 Y: %12.3f ", " \u00B7 Z: %12.3f ",
                                           " \u00B7 A: %12.3f ", " \u00B7 B: %12.3f ", " \u00B7 C: %12.3f "};
    for (int i = 0; i < 6; ++i) CompileTimingLogFmt(QString::fromUtf8(Formats[i]), {stop[i]});
  }

  if (!AcknowledgeJobEnd()) {
    DropResumeData();
    DoCompileMessage(cec_BoardStatesRead);
    return false;
  }

  // The board shows the end no more: the stop line is kept for a resume and the stop reason is given whatever fails
  // from here.
  bool completed = false;
  try {
    DoCompileBegin(Mode);
    FCompileInfo->Arguments().LastCmdId = stopCmdId;
    bool recompiled = false;
    try {
      recompiled = CompileUpToStopPoint();
    } catch (const std::exception&) {
      LogCaughtException(lcProjectManager, Q_FUNC_INFO, "recompile");
    }
    DoCompileEnd(Mode);
    const std::unique_ptr<TNGCParameters> parametersBefore = FCompileInfo->NGCParameters().Clone();
    const std::unique_ptr<TNGCTools> toolsBefore = FCompileInfo->NGCTools().Clone();
    if (recompiled && ImportCompilerResults()) {
      SetStopPositionParameters(FCompileInfo->NGCParameters(), stop);
      HandOverParametersAndTools(*parametersBefore, *toolsBefore);
      completed = true;
    }
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
  if (programRun) {
    KeepResumeData(stopLine, stopCmdId, stop);
    FCNCManager.ProgramStopReasonSet(cnsr_Aborted);
  } else {
    DropResumeData();
  }
  return completed;
}

bool TProjectManager::AcknowledgeJobEnd() {
  try {
    TTargetKyronAccess* access = FCNCManager.TargetKyronAccess();
    if (!access || !access->WriteValue(JobExecutionAcknowledged, JobExecutionStateSymbol, JobEndAckRetries))
      return false;
    TKyronDataMonitor* monitor = ThreadDataMonitor();
    const int64_t deadline = GetTickCount64() + JobEndAckTimeoutMs;
    while (GetTickCount64() < deadline) {
      if (FCompileRuntimeThread && FCompileRuntimeThread->Terminated()) return false;
      if (IsValidValueState(monitor->UpdateBlockA(JobEndAckRefreshCycles)) &&
          monitor->JobExecutionState() == JobExecutionAcknowledged)
        return true;
    }
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
  return false;
}

bool TProjectManager::ImportCompilerResults() {
  try {
    if (!FCompileInfo->NGCParameters().ImportValuesFromFile(FGCodeParametersGCCNewFileName)) {
      DoCompileMessage(cec_ParametersFileRead);
      return false;
    }
    if (!FCompileInfo->NGCTools().ImportValuesFromFile(FGCodeToolsGCCNewFileName, false)) {
      DoCompileMessage(cec_ToolsFileRead);
      return false;
    }
    return true;
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    return false;
  }
}

void TProjectManager::HandOverParametersAndTools(const TNGCParameters& ParametersBefore, const TNGCTools& ToolsBefore) {
  // The machine manager's tables live on the main thread, which reads and edits them: they are changed and saved
  // there, from copies made here. Only what the program changed is taken over: the tables the compilation started
  // from are old by now, and a tool or parameter the operator changed meanwhile (a tools-library request while the
  // job ran) must not be undone by the job's end.
  const std::shared_ptr<const TNGCParameters> parametersBefore = ParametersBefore.Clone();
  const std::shared_ptr<const TNGCParameters> parameters = FCompileInfo->NGCParameters().Clone();
  const std::shared_ptr<const TNGCTools> toolsBefore = ToolsBefore.Clone();
  const std::shared_ptr<const TNGCTools> tools = FCompileInfo->NGCTools().Clone();
  SynchronizeOnMainThread([this, parametersBefore, parameters, toolsBefore, tools]() {
    if (TNGCParameters* live = FCNCManager.NGCParameters(); live && parameters) {
      live->TakeChanges(*parametersBefore, *parameters);
      // The stop position is the job end's own: set (an aborted run) or cleared (a finished one) whatever it was.
      for (int i = 0; i < kNGCParameterAxes; ++i)
        live->SetValue(nspStopTCPPositionX + i, parameters->GetValue(nspStopTCPPositionX + i));
      if (!live->SaveToFile(FGCodeParametersFileName)) DoCompileMessage(cec_ParametersFileSave);
    }
    if (TNGCTools* live = FCNCManager.NGCTools(); live && tools) {
      live->TakeChanges(*toolsBefore, *tools);
      if (!live->SaveToFile(FGCodeToolsFileName)) DoCompileMessage(cec_ToolsFileSave);
    }
  });
}

void TProjectManager::KeepResumeData(uint32_t StopLine, uint32_t StopCmdId, const TCNCAxesData& StopPosition) {
  TCompileInfoManager& backup = *FCompileInfoBackup;
  backup.HasData = true;
  backup.HasResumeData = true;
  backup.Arguments().LastLine = StopLine;
  backup.Arguments().LastCmdId = StopCmdId;
  SetStopPositionParameters(backup.NGCParameters(), StopPosition);
  backup.RuntimeDataManager().Assign(FCompileInfo->RuntimeDataManager());
  if (!backup.SaveToFile(FCompileInfoFileName))
    qCWarning(lcProjectManager) << "the compile info could not be saved to" << FCompileInfoFileName;
}

void TProjectManager::DropResumeData() {
  FCompileInfoBackup->Clear();
  TCompileInfoManager::DeleteFile(FCompileInfoFileName);
}
