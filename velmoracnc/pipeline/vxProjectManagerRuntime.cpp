// The compile entries, the requesting side that waits for a compilation, the compile-runtime thread with its cycle
// and the compile state machine, and the clear request.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <array>
#include <exception>
#include <thread>

#include "vxCNCInterpolator.h"
#include "vxControllerSettings.h"
#include "vxFormatArgs.h"
#include "vxICNCManager.h"
#include "vxIGLSceneFrame.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxProgramSettings.h"
#include "vxProjectManager.h"
#include "vxProjectManagerPrivate.h"
#include "vxProjectManagerUtils.h"
#include "vxTThreadWrapper.h"
#include "vxTimeUtils.h"
#include "vxUiHooks.h"
#include "vxVelmoraCNCCompiler.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

// The two states in which the thread works on the compile info: a request must not touch it then.
bool IsRunningState(TCompileRuntimeState State) {
  return State == crtsFirstStepRunning || State == crtsWaitingForDataRunning;
}

// The thread sleeps its cycle in steps of this many milliseconds, so that a stop request is seen soon.
constexpr int32_t SleepStepMs = 10;
// The clear request looks this often whether the thread took it.
constexpr int32_t ClearPollMs = 10;

// A compile entry: its mode, whether the board must be idle, and its timing log texts.
struct TCompileEntrySpec {
  TCompileMode Mode;
  bool IdleRequired;
  bool WithLine;          // the begin text names the line
  const char* BeginText;  // "%d": the line
  const char* EndText;    // "%d": the milliseconds
};

constexpr std::array<TCompileEntrySpec, 7> CompileEntries{{
    {cmmd_MDI, true, false, "Begin MDI compilation:", "End MDI compilation in %d ms"},
    {cmmd_Macro, true, false, "Begin macro compilation:", "End macro compilation in %d ms"},
    {cmmd_Program, true, false, "Begin program compilation:", "End program compilation in %d ms"},
    {cmmd_ProgramFromLine, false, true,
     "Begin program compilation from line %d:", "End program compilation from line in %d ms"},
    {cmmd_ProgramForResume, false, false,
     "Begin program compilation for resume:", "End program compilation for resume in %d ms"},
    {cmmd_ProgramForResumeFromLine, false, true,
     "Begin program compilation for resume from line %d:", "End program compilation for resume from line in %d ms"},
    {cmmd_ProgramForAnalysis, false, false, "Begin program analysis:", "End program analysis in %d ms"},
}};

const TCompileEntrySpec& EntrySpec(TCompileMode Mode) {
  for (const TCompileEntrySpec& e : CompileEntries)
    if (e.Mode == Mode) return e;
  return CompileEntries.back();
}

// Begin and end of a batched update of the scene frame, on every path.
class TSceneUpdate {
 public:
  explicit TSceneUpdate(IGLSceneFrame* Frame) : FFrame(Frame) {
    if (FFrame) FFrame->BeginUpdate();
  }
  ~TSceneUpdate() {
    if (FFrame) FFrame->EndUpdate();
  }
  TSceneUpdate(const TSceneUpdate&) = delete;
  TSceneUpdate& operator=(const TSceneUpdate&) = delete;

 private:
  IGLSceneFrame* FFrame;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Compile entries (main thread)

bool TProjectManager::CompileMDI(TToolPathMode ToolPathMode, const QString& GCode) {
  return RunCompileEntry(cmmd_MDI, GCode + QStringLiteral("\r\nM102"), ToolPathMode, 0);
}

bool TProjectManager::CompileMacro(TToolPathMode ToolPathMode, const QString& FileName) {
  return RunCompileEntry(cmmd_Macro, FileName, ToolPathMode, 0);
}

bool TProjectManager::CompileProgram(TToolPathMode ToolPathMode) {
  return RunCompileEntry(cmmd_Program, QString(), ToolPathMode, 0);
}

bool TProjectManager::CompileProgramFromLine(TToolPathMode ToolPathMode, uint32_t Line) {
  return RunCompileEntry(cmmd_ProgramFromLine, QString(), ToolPathMode, Line);
}

bool TProjectManager::CompileProgramForResume(TToolPathMode ToolPathMode) {
  return RunCompileEntry(cmmd_ProgramForResume, QString(), ToolPathMode, 0);
}

bool TProjectManager::CompileProgramForResumeFromLine(TToolPathMode ToolPathMode, uint32_t Line) {
  return RunCompileEntry(cmmd_ProgramForResumeFromLine, QString(), ToolPathMode, Line);
}

bool TProjectManager::CompileProgramForAnalysis(TToolPathMode ToolPathMode) {
  return RunCompileEntry(cmmd_ProgramForAnalysis, QString(), ToolPathMode, 0);
}

bool TProjectManager::RunCompileEntry(TCompileMode Mode, const QString& Code, TToolPathMode ToolPathMode,
                                      uint32_t Line) {
  // The wait serves the main thread's events, through which another entry can be reached; it would replace the
  // compile info under the waiting one. It is refused and leaves the waiting entry alone.
  if (FCompiling) {
    DoCompileMessage(cec_CompilerInUse);
    return false;
  }
  const TCompileEntrySpec& spec = EntrySpec(Mode);
  const QString timer = QStringLiteral("CompilationTime");
  FCompiling = true;
  CompileTimingStart(timer,
                     spec.WithLine ? Format(QLatin1String(spec.BeginText), {Line}) : QLatin1String(spec.BeginText));
  // Cleared before the begin: it shows the busy window, whose ABORT may come at once.
  FAbortCompile = false;
  DoCompileBegin(Mode);
  bool result = false;
  try {
    TKyronDataMonitor* monitor = MachineDataMonitor();
    if (spec.IdleRequired && (!monitor || monitor->StateMachine() != smIdle)) {
      DoCompileMessage(cec_WrongCNCState);
    } else if (Mode == cmmd_Macro) {
      // The macro as named, else the file of that name in the machine's macros folder.
      QString macro = Code;
      if (!QFileInfo(macro).isFile()) macro = FCNCManager.MachineMacrosPath() + QFileInfo(Code).fileName();
      if (QFileInfo(macro).isFile()) {
        result = CoreCompileAndWait(Mode, macro, ToolPathMode, Line);
      } else {
        DoCompileMessage(0, 0, FillPercentS(GetCompilerErrorText(0, cec_MacroFileNotFound), Code));
      }
    } else {
      result = CoreCompileAndWait(Mode, Code, ToolPathMode, Line);
    }
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    ClearCompileResults(true);
    DoCompileMessage(cec_CompilingException);
    result = false;
  }
  DoCompileEnd(Mode);
  CompileTimingDone(timer, QLatin1String(spec.EndText) + QStringLiteral("\r\n"));
  FCompiling = false;
  return result;
}

void TProjectManager::AbortCompile() { FAbortCompile = true; }

// ---------------------------------------------------------------------------------------------------------------------
// The requesting side (main thread)

bool TProjectManager::CoreCompileAndWait(TCompileMode Mode, const QString& Code, TToolPathMode ToolPathMode,
                                         uint32_t Line) {
  TSceneUpdate sceneUpdate(FGLSceneFrame);
  try {
    // The board shows idle before the thread has taken the end of the job over: a client that waited for idle is
    // served once the thread is done with it, not refused.
    if (!WaitForJobEndServed()) {
      DoCompileMessage(cec_CompilerInUse);
      return false;
    }
    if (IsRunningState(CompileRuntimeState())) {
      DoCompileMessage(cec_CompilerInUse);
      return false;
    }
    DeleteCanonTraceFiles();

    // The joint positions are the board's thousandths, taken as they are.
    TCNCAxesData joints;
    if (TKyronDataMonitor* monitor = MachineDataMonitor())
      for (int i = 0; i < 6; ++i) joints[i] = monitor->JointPosition(i);
    QString axes;
    if (FCNCManager.CheckOutOfWorkingAreaAxes(joints.X, joints.Y, joints.Z, joints.A, joints.B, joints.C, axes)) {
      ClearCompileResults(true);
      DoCompileMessage(0, 0, FillPercentS(GetCompilerErrorText(0, cec_OutOfWorkingArea), axes));
      return false;
    }

    bool takenOver = false;
    if (!FillCompileRequest(Mode, Code, ToolPathMode, Line, joints, takenOver)) return false;
    if (takenOver) return true;
    return WaitForCompilation();
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
    return false;
  }
}

bool TProjectManager::FillCompileRequest(TCompileMode Mode, const QString& Code, TToolPathMode ToolPathMode,
                                         uint32_t Line, const TCNCAxesData& Joints, bool& TakenOver) {
  TakenOver = false;
  TCriticalSectionLocker lock(FCompileRuntimeLock);
  // Checked again under the lock: the thread may have started a continuation or a job end since the first look.
  if (IsRunningState(FCompileRuntimeState) || FServingJobEnd) {
    DoCompileMessage(cec_CompilerInUse);
    return false;
  }
  TCompileArguments& arguments = FCompileInfo->Arguments();
  switch (Mode) {
    case cmmd_None: return false;
    case cmmd_ProgramForResume:
      ClearCompileResults(true);
      // The stopped job ended at its last command: the resumed compilation starts there.
      FCompileInfoBackup->Arguments().FirstCmdId = FCompileInfoBackup->Arguments().LastCmdId;
      FCompileInfo->Clear();
      FCompileInfo->Assign(*FCompileInfoBackup);
      arguments.X = Joints.X;
      arguments.Y = Joints.Y;
      arguments.Z = Joints.Z;
      arguments.A = Joints.A;
      arguments.B = Joints.B;
      arguments.C = Joints.C;
      arguments.Mode = cmmd_ProgramForResume;
      arguments.ToolPathMode = ToolPathMode;
      break;
    case cmmd_ProgramForResumeFromLine:
      ClearCompileResults(true);
      FCompileInfo->Clear();
      FCompileInfo->Assign(*FCompileInfoBackup);
      arguments.Init(Mode, QString(), Joints.X, Joints.Y, Joints.Z, Joints.A, Joints.B, Joints.C, ToolPathMode, Line, 0,
                     0, 0);
      break;
    default: {
      const TProgramSettings* live = FCNCManager.ProgramSettings();
      // An analysis that is still valid is taken over for the run, but only while the tools, parameters and settings
      // are those it was compiled with: after an edit the board would run a program made with the old values, so the
      // run compiles anew.
      if (Mode == cmmd_Program && arguments.Mode == cmmd_ProgramForAnalysis && FCanStart && FCompiled &&
          CompiledWithLiveData()) {
        arguments.Mode = cmmd_Program;
        FCompileInfoBackup->Assign(*FCompileInfo);
        if (!FCompileInfoBackup->SaveToFile(FCompileInfoFileName))
          qCWarning(lcProjectManager) << "the compile info could not be saved to" << FCompileInfoFileName;
        TakenOver = true;
        return true;
      }
      ClearCompileResults(true);
      FCompileInfo->Clear();
      FCompileInfo->FileName = FileName();
      arguments.Init(Mode, Code, Joints.X, Joints.Y, Joints.Z, Joints.A, Joints.B, Joints.C, ToolPathMode, Line, 0, 0,
                     0);
      FCompileInfo->HomingPositionX = FCNCManager.GetAxisPostHomingPosition(0);
      FCompileInfo->HomingPositionY = FCNCManager.GetAxisPostHomingPosition(1);
      FCompileInfo->HomingPositionZ = FCNCManager.GetAxisPostHomingPosition(2);
      FCompileInfo->HomingPositionA = FCNCManager.GetAxisPostHomingPosition(3);
      FCompileInfo->HomingPositionB = FCNCManager.GetAxisPostHomingPosition(4);
      FCompileInfo->HomingPositionC = FCNCManager.GetAxisPostHomingPosition(5);
      if (TControllerSettings* s = FCNCManager.ControllerSettings()) {
        FCompileInfo->ControllerSettings().Assign(*s);
        FRequestedSettingsCRC = s->CRC32();
      }
      FRequestedParameters.reset();
      if (TNGCParameters* p = FCNCManager.NGCParameters()) {
        FCompileInfo->NGCParameters().Assign(*p);
        FRequestedParameters = p->Clone();
      }
      if (TNGCTools* t = FCNCManager.NGCTools()) FCompileInfo->NGCTools().Assign(*t);
      if (live) FCompileInfo->ProgramSettings().Assign(*live);
      FCompileInfo->RuntimeDataManager().Clear();
      break;
    }
  }
  SetCompileRuntimeState(crtsFirstStep);
  return true;
}

bool TProjectManager::CompiledWithLiveData() const {
  // What the machine manager does not have cannot have been edited; everything else is compared in full, so an edit
  // reaches the board however it was made (windows, the API, a job end).
  if (const TProgramSettings* live = FCNCManager.ProgramSettings())
    if (!(static_cast<const TProgramSettingsFields&>(*live) == FCompileInfo->ProgramSettings())) return false;
  if (const TControllerSettings* live = FCNCManager.ControllerSettings())
    if (live->CRC32() != FRequestedSettingsCRC) return false;
  if (const TNGCTools* live = FCNCManager.NGCTools())
    if (!live->IsEqualTo(FCompileInfo->NGCTools())) return false;
  if (const TNGCParameters* live = FCNCManager.NGCParameters())
    if (!FRequestedParameters || !live->IsEqualTo(*FRequestedParameters)) return false;
  return true;
}

bool TProjectManager::WaitForCompilation() {
  const std::function<bool()> escapeKeyDown = GetUiHooks().EscapeKeyDown;
  for (;;) {
    switch (CompileRuntimeState()) {
      case crtsError: return false;
      case crtsWaitingForData:
      case crtsFinished: return true;
      // Back at rest although the request set crtsFirstStep: a clear took the compilation away.
      case crtsInit:
      case crtsReady: return false;
      default: break;
    }
    if (!CompileRuntimeThreadRunning()) {
      // Nobody would ever take the request.
      DoCompileMessage(cec_DuringCompilation);
      return false;
    }
    QThread::msleep(1);
    ProcessMainThreadCalls();
    if (QCoreApplication::instance()) {
      if (QCoreApplication::closingDown()) return false;
      QCoreApplication::processEvents();
    }
    if (FAbortCompile || (escapeKeyDown && escapeKeyDown())) AbortCoreCompile();
  }
}

bool TProjectManager::WaitForJobEndServed() {
  // Reached from a call of the thread itself (an event of its job end): it waits for this thread, which must not wait
  // for it in turn.
  if (ServesSynchronisedCallOf(FCompileRuntimeThreadId.load())) return !ServingJobEnd() && !JobEndShownByBoard();
  const int64_t start = GetTickCount64();
  int64_t unservedSince = start;
  for (;;) {
    const int64_t now = GetTickCount64();
    // The board first, then the thread: the thread marks itself serving before it acknowledges the end, so a board
    // that shows no end, followed by a thread that serves none, means the end is served. The other order would let a
    // whole acknowledgement happen between the two looks and take a job end being served for one served.
    const bool shown = JobEndShownByBoard();
    if (ServingJobEnd()) {
      unservedSince = now;
      if (now - start >= JobEndServingTimeoutMs) break;
    } else if (!shown) {
      return true;
    } else if (now - unservedSince >= JobEndUnservedTimeoutMs) {
      break;
    }
    QThread::msleep(ClearPollMs);
    // The thread hands the parameters and tools of the ended job over through this thread.
    ProcessMainThreadCalls();
    if (QCoreApplication::instance()) {
      if (QCoreApplication::closingDown()) return false;
      QCoreApplication::processEvents();
    }
  }
  qCWarning(lcProjectManager) << "the end of the last job was not served in time: the compile request is refused";
  return false;
}

void TProjectManager::DeleteCanonTraceFiles() {
  const QDir run(FCNCManager.MachineRunPath());
  if (FCNCManager.MachineRunPath().isEmpty() || !run.exists()) return;
  for (const QString& name : run.entryList({QStringLiteral("*.can")}, QDir::Files))
    if (!QFile::remove(run.filePath(name))) qCDebug(lcProjectManager) << "cannot delete" << run.filePath(name);
  FGCodeCanonFileNameFRC = 1;
}

void TProjectManager::AbortCoreCompile() {
  try {
    CompilerAbortCompilation();
    FInterpolator->SetAbortRequired(true);
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
}

void TProjectManager::ClearCompileRuntime() {
  // A job end still brings the parameters and tools up to date from the compile info: the clear waits for it.
  const int64_t jobEndStart = GetTickCount64();
  for (;;) {
    {
      TCriticalSectionLocker lock(FCompileRuntimeLock);
      if (!FServingJobEnd) break;
    }
    if (GetTickCount64() - jobEndStart >= ClearTimeoutMs) break;
    QThread::msleep(ClearPollMs);
    ProcessMainThreadCalls();
  }
  const TCompileRuntimeState state = CompileRuntimeState();
  if (state == crtsInit || state == crtsReady) return;
  AbortCoreCompile();
  {
    TCriticalSectionLocker lock(FCompileRuntimeLock);
    if (!CompileRuntimeThreadRunning()) {
      // No thread runs a step: the clear is done here at once.
      FCompileRuntimeClearRequired = false;
      FCanStart = false;
      SetCompileRuntimeState(crtsReady);
      return;
    }
    FCompileRuntimeClearRequired = true;
  }
  const int64_t start = GetTickCount64();
  for (;;) {
    {
      TCriticalSectionLocker lock(FCompileRuntimeLock);
      if (!FCompileRuntimeClearRequired) return;
    }
    if (GetTickCount64() - start >= ClearTimeoutMs) return;
    QThread::msleep(ClearPollMs);
    // The thread's step may be handing an event to this thread.
    ProcessMainThreadCalls();
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// The compile-runtime thread

bool TProjectManager::CompileRuntimeThreadRunning() const {
  return FCompileRuntimeThread && FCompileRuntimeThread->isRunning() && !FCompileRuntimeThread->Terminated();
}

void TProjectManager::CoreCompileRuntimeResume() {
  if (!FCompileRuntimeThread || FCompileRuntimeThreadStarted) return;
  FCompileRuntimeThreadStarted = true;
  FCompileRuntimeThread->Start();
}

void TProjectManager::CoreCompileRuntimeStop() {
  if (!FCompileRuntimeThread) return;
  {
    TCriticalSectionLocker lock(FCompileRuntimeLock);
    AbortCoreCompile();
    FCompileRuntimeThread->Terminate();
  }
  // Without the lock: the thread takes it in every cycle. The wait serves the events the thread hands over.
  FCompileRuntimeThread->WaitFor();
  FCompileRuntimeThread.reset();
}

void TProjectManager::CompileRuntimeMain(TThreadWrapper* Thread) {
  FCompileRuntimeThreadId.store(std::this_thread::get_id());
  try {
    SetCanStart(false);
    FBlockAValid = false;
    FThreadDataMonitor = std::make_unique<TKyronDataMonitor>();
    while (!Thread->Terminated()) {
      try {
        RunCompileRuntimeCycle();
      } catch (const std::exception&) {
        // A failed cycle ends only itself.
        LogCaughtException(lcProjectManager, Q_FUNC_INFO);
      }
      for (int32_t slept = 0; slept < CycleMs && !Thread->Terminated(); slept += SleepStepMs)
        QThread::msleep(SleepStepMs);
    }
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
  FThreadDataMonitor.reset();
}

void TProjectManager::RunCompileRuntimeCycle() {
  FBlockAValid = BoardConnected() && IsValidValueState(FThreadDataMonitor->UpdateBlockA(0));
  CheckRunInvalidation();
  ServeRuntimeData();
  RunCompileStateMachine();
}

void TProjectManager::SetCompileRuntimeState(TCompileRuntimeState Value) {
  TCriticalSectionLocker lock(FCompileRuntimeLock);
  FCompileRuntimeState = Value;
  // The board sees the compile state as the compiling internal phase.
  if (TKyronDataMonitor* monitor = MachineDataMonitor()) monitor->SetCompilingInternalPhase(Value);
}

bool TProjectManager::ChangeCompileRuntimeState(TCompileRuntimeState From, TCompileRuntimeState To) {
  TCriticalSectionLocker lock(FCompileRuntimeLock);
  if (FCompileRuntimeState != From) return false;
  SetCompileRuntimeState(To);
  return true;
}

void TProjectManager::SetCanStart(bool Value) { SetLocked(FCompileRuntimeLock, FCanStart, Value); }

void TProjectManager::RunCompileStateMachine() {
  {
    TCriticalSectionLocker lock(FCompileRuntimeLock);
    if (FCompileRuntimeClearRequired) {
      SetCanStart(false);
      SetCompileRuntimeState(crtsReady);
      FCompileRuntimeClearRequired = false;
    }
  }
  switch (CompileRuntimeState()) {
    case crtsInit: ChangeCompileRuntimeState(crtsInit, crtsReady); break;
    case crtsFirstStep: ChangeCompileRuntimeState(crtsFirstStep, crtsFirstStepRunning); break;
    case crtsFirstStepRunning: {
      SetCanStart(false);
      if (TKyronDataMonitor* monitor = MachineDataMonitor())
        monitor->SetCompilationID(static_cast<uint16_t>(static_cast<uint16_t>(monitor->CompilationID()) + 1u));
      TCompileRuntimeState result = crtsError;
      try {
        result = CoreCompileFirstStep();
      } catch (const std::exception&) {
        LogCaughtException(lcProjectManager, Q_FUNC_INFO);
        result = crtsError;
      }
      TCriticalSectionLocker lock(FCompileRuntimeLock);
      if (result == crtsWaitingForData || result == crtsFinished) {
        SetCompileRuntimeState(result);
        SetCanStart(true);
      } else {
        SetCompileRuntimeState(crtsError);
      }
      break;
    }
    case crtsWaitingForData: {
      if (FCompileInfo->RuntimeDataManager().State() != crstDataReady) break;
      if (!ChangeCompileRuntimeState(crtsWaitingForData, crtsWaitingForDataRunning)) break;
      TPriorityState priority;
      if (CmdLine().UseThreadRealtimeDynamics) priority.SetThreadPriority(THREAD_PRIORITY_HIGHEST);
      TCompileRuntimeState result = crtsError;
      try {
        result = CoreCompileDynamicStep();
      } catch (const std::exception&) {
        LogCaughtException(lcProjectManager, Q_FUNC_INFO);
        result = crtsError;
      }
      if (result == crtsWaitingForData || result == crtsFinished) {
        SetCompileRuntimeState(result);
        CompileDebugDone(QStringLiteral("DYNAMIC_ELABORATION"), QStringLiteral("· Dynamic elaboration       : %d ms"));
      } else {
        SetCompileRuntimeState(crtsError);
        if (BoardConnected()) FCNCManager.JobStop();
      }
      priority.Restore();
      break;
    }
    default: break;
  }
}
