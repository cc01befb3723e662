// The CNC manager's job commands: program starts (whole, from a line, resume, from a start or resume point), MDI,
// machine macros, the operator's start, pause, continue, resume and stop, homing, and the analysis compile. Each
// compiles through the project manager and reaches the board by writing INTFMON command symbols.
#include "vxCNCManager.h"

#include "vxCNCManagerPrivate.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxIGCodeEditor.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxSysUtils.h"
#include "vxTargetKyronAccess.h"

#include <QFileInfo>

#include <utility>

namespace {

// A macro is named by a plain file name inside the macros folder: no folder part, no way out of it, nothing that
// would end the quoted name of a G65 call or the line.
bool IsPlainMacroName(const QString& Name) {
  // An empty name is refused as well. The ".." test matches anywhere in the name, so "a..b.ngc" is
  // refused even though it holds no folder part.
  if (Name.isEmpty() || Name.contains(QLatin1String(".."))) return false;
  for (const QChar c : Name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('"') || c.unicode() < 0x20 ||
        c.unicode() == 0x7F)
      return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Conditions.

bool TCNCManager::InRun() {
  // The simulator state counts as a run besides the states in which the board is at work, so
  // program starts and the analysis compile are refused while simulating too.
  const TStateMachine state = BoardState();
  return state == smSimulator || IsBoardAtWork(state);
}

// Stricter than a program start: the state must be exactly smIdle. The monitor pointer is tested
// first because StartAllowed is called through it.
bool TCNCManager::CanExecuteMDI() {
  return FKyronDataMonitor && FKyronDataMonitor->StartAllowed() && BoardState() == smIdle;
}

bool TCNCManager::CanContinue() { return FProjectManager && FProjectManager->CanContinue(); }

bool TCNCManager::CanResume() { return FProjectManager && FProjectManager->CanResume(); }

// An empty text means that a resume is allowed; JobResume relies on this. Without a project
// manager the text is therefore never empty.
QString TCNCManager::ResumeRefusal() {
  return FProjectManager ? FProjectManager->ResumeRefusal() : QStringLiteral("no program is attached");
}

// True needs a compiled program, a connected board and a match between that program and the file
// CRC that the board reports. A missing manager or monitor counts as not aligned.
bool TCNCManager::ProgramIsAligned() {
  if (!FProjectManager || !FKyronDataMonitor) return false;
  return FProjectManager->Compiled() && BoardState() != smDisconnected &&
         FProjectManager->CompiledProgramMatches(FKyronDataMonitor->FileCRC());
}

// Lets the job held by the board go on with a single command and compiles nothing, unlike
// JobResume, which builds and starts a new job. The outcome is logged even when the request is
// refused.
bool TCNCManager::JobContinue() {
  bool result = false;
  try {
    result = CanContinue() && WriteBoardCommand("INTFMON.ResumeJob");
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  LogItem(clgi_CNCContinue, {result});
  return result;
}

// Sent without testing the state or the project manager, so a stop is attempted in every
// situation. The operator request is cleared even when the write failed or raised.
bool TCNCManager::JobStop() {
  bool result = false;
  try {
    result = WriteBoardCommand("INTFMON.StopJob");
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  LogItem(clgi_CNCStop, {result});
  OperatorRequestClear();
  return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// Program starts.

bool TCNCManager::EvaluateStartJobRequirements() {
  // More than a query: an empty editor also clears the project, so that no earlier compiled
  // program stays behind an empty text. The state, file and monitor conditions are looked at only
  // when there is text to run.
  if (FActiveGCodeEditor == nullptr) return false;
  if (ActiveGCodeEditorEmpty()) {
    if (FProjectManager) FProjectManager->Clear();
    FlushMouseMessages();
    return false;
  }
  return !InRun() && !FileBusy() && FKyronDataMonitor && FKyronDataMonitor->StartAllowed();
}

// The common path of the four program starts, which differ only in the compile step they pass in.
// Each step runs only if the one before succeeded, and an exception anywhere ends as false.
template <typename TCompile>
bool TCNCManager::StartCompiledJob(TCompile&& Compile) {
  try {
    // The project manager must be tested before Compile is called, because the callers' lambdas
    // use the pointer without a test of their own.
    if (!EvaluateStartJobRequirements() || !FProjectManager) return false;
    if (!Compile() || !FProjectManager->CanStart()) return false;
    // The execution state is zeroed before the start command; if that write fails the job is not
    // started at all.
    if (!WriteBoardValue("INTFMON.JobExecutionState", 0)) return false;
    const bool started = StartBoardJob();
    // Work orders hear of the start only once StartBoardJob has succeeded, so a refused start
    // leaves no trace there.
    if (started && FWorkOrderManager) FWorkOrderManager->DoWorkOrderProgramExecutionStart();
    return started;
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    return false;
  }
}

bool TCNCManager::ExecuteProgram() {
  return StartCompiledJob([this]() { return FProjectManager->CompileProgram(FToolPathMode); });
}

bool TCNCManager::ExecuteProgramFromLine(uint32_t Line) {
  return StartCompiledJob([this, Line]() { return FProjectManager->CompileProgramFromLine(FToolPathMode, Line); });
}

bool TCNCManager::ExecuteProgramResume() {
  return StartCompiledJob([this]() { return FProjectManager->CompileProgramForResume(FToolPathMode); });
}

bool TCNCManager::ExecuteProgramResumeFromLine(uint32_t Line) {
  return StartCompiledJob(
      [this, Line]() { return FProjectManager->CompileProgramForResumeFromLine(FToolPathMode, Line); });
}

// Turns a point number into a program line and hands it to the matching start from a line, which
// does all the checks of a start. Point 3, for example, is looked up at index 2.
bool TCNCManager::ExecuteProgramPoint(uint32_t Point, bool Resume) {
  try {
    // Points count from 1; 0 and numbers beyond the list come back as a missing point.
    if (!FProjectManager || Point == 0 || Point > static_cast<uint32_t>(INT32_MAX)) return false;
    // Both values begin as -1, the mark of a missing point. The block number only helps to tell
    // whether the point exists; the start itself uses the line.
    int32_t line = -1;
    int32_t blockId = -1;
    FProjectManager->StartResumePoint(static_cast<int32_t>(Point - 1), line, blockId);
    if (line == -1 || blockId == -1) return false;
    return Resume ? ExecuteProgramResumeFromLine(static_cast<uint32_t>(line))
                  : ExecuteProgramFromLine(static_cast<uint32_t>(line));
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    return false;
  }
}

bool TCNCManager::ExecuteProgramFromPoint(uint32_t Point) { return ExecuteProgramPoint(Point, false); }

bool TCNCManager::ExecuteProgramResumeFromPoint(uint32_t Point) { return ExecuteProgramPoint(Point, true); }

// Compiles without starting anything, so neither homing nor a monitor is required. Every call logs
// a begin and an end entry and resets the execution time, also when the compile was refused or
// raised.
bool TCNCManager::ExecuteProgramAnalysis() {
  LogItem(clgi_ExecuteProgramAnalysisBegin, {});
  bool result = false;
  try {
    if (!InRun() && !FInCompiling && !FInProjectFileSaving && FActiveGCodeEditor != nullptr && FProjectManager) {
      if (ActiveGCodeEditorEmpty()) {
        FProjectManager->Clear();
        FlushMouseMessages();
      } else {
        result = FProjectManager->CompileProgramForAnalysis(FToolPathMode);
      }
    }
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    result = false;
  }
  ResetExecutionTime();
  LogItem(clgi_ExecuteProgramAnalysisEnd, {result});
  return result;
}

// ---------------------------------------------------------------------------------------------------------------------
// MDI and macros.

bool TCNCManager::ExecuteMDI(const QString& GCode) {
  // The text is compiled first and the board started only if that succeeded. DefineToolInSpindle
  // sends its tool change through here too, so it needs the idle state as well.
  try {
    if (!CanExecuteMDI() || !FProjectManager) return false;
    return FProjectManager->CompileMDI(FToolPathMode, GCode) && StartBoardJob();
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    return false;
  }
}

bool TCNCManager::ExecuteMacro(const QString& FileName) {
  try {
    // The name is checked before it is joined to the macros folder, which already ends with a path
    // delimiter.
    if (!IsPlainMacroName(FileName) || !CanExecuteMacro() || !FProjectManager) return false;
    return FProjectManager->CompileMacro(FToolPathMode, FMachineMacrosPath + FileName) && StartBoardJob();
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    return false;
  }
}

// Only decides whether a macro may run; the caller starts it. Silent suppresses both the error box
// and the question, but a machine that does not allow a start is still refused.
bool TCNCManager::EvaluateStartMacroRequirements(const QString& Info, bool Silent) {
  if (!FKyronDataMonitor || !FKyronDataMonitor->StartAllowed()) {
    // "\n" is the two-character sequence that the dialog shows as a line break.
    if (!Silent)
      ShowErrorMessage(_("Homing Procedure not Performed"), _("Press OK button to continue"),
                       _("Start macro not possible !\\n\\nHoming procedure must be performed yet."), QString());
    return false;
  }
  if (FProgramSettings && FProgramSettings->AskBeforeExecuteMacro && !Silent) {
    QString question = _("Do you want to continue to execute the macro ?");
    const QString info = Info.trimmed();
    if (!info.isEmpty()) question += QStringLiteral("\r\n\r\n") + QStringLiteral("' %1 '").arg(info);
    const int32_t answer = ShowCustomMessage(_("User Confirmation Request"), _("Select desired option:"), question,
                                             QString(), {_("Continue"), _("Abort")}, tiQuestion);
    // CustomButtonBase + 1 is the second button of the list, Abort.
    return answer != CustomButtonBase + 1;
  }
  return true;
}

// Name comes without its extension. With only probe.ngc in the folder, "probe" gives G65
// P"probe.ngc".
QString TCNCManager::GetMacroG65CallCode(const QString& Name) {
  try {
    if (!IsPlainMacroName(Name)) return QString();
    // The order matters: when both files exist, the .ngx one is called.
    for (const char* extension : {".ngx", ".ngc"}) {
      const QString file = Name + QLatin1String(extension);
      if (QFileInfo(FMachineMacrosPath + file).isFile()) return QStringLiteral("G65 P\"%1\"").arg(file);
    }
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  return QString();
}

// ---------------------------------------------------------------------------------------------------------------------
// The operator's job commands and homing.

bool TCNCManager::JobStart() {
  // No try block is needed around the start, since ExecuteProgram turns its exceptions into false.
  const bool result = ExecuteProgram();
  LogItem(clgi_CNCStart, {result});
  return result;
}

bool TCNCManager::JobPause() {
  bool result = false;
  try {
    result = WriteBoardCommand("INTFMON.PauseJob");
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  LogItem(clgi_CNCPause, {result});
  return result;
}

bool TCNCManager::JobResume() {
  bool result = false;
  try {
    // The reason is fetched once and used both as the test and as the logged text.
    const QString refusal = ResumeRefusal();
    if (!refusal.isEmpty())
      qCWarning(lcCNCManager).noquote() << "resume refused:" << refusal;
    else
      result = ExecuteProgramResume();
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  LogItem(clgi_CNCResume, {result});
  return result;
}

// AxesMask carries one bit per axis from X at bit 0, so X and Z together are 1 + 4 = 5. A true
// result means that the board accepted the write, not that homing has finished.
bool TCNCManager::ExecuteHoming(uint8_t AxesMask) {
  bool result = false;
  try {
    const TStateMachine state = BoardState();
    if ((state == smIdle || state == smLimit) && FTargetKyronAccess) {
      // Written directly, one attempt: a homing command is never repeated behind the operator's back.
      TTargetKyronLock board(*FTargetKyronAccess);
      result = board.Target().SetValue(ksyt_Simple, static_cast<int8_t>(AxesMask), {"INTFMON.StartHoming"}) == kTkOk;
    }
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    result = false;
  }
  LogItem(clgi_CNCHoming, {static_cast<int>(AxesMask), result});
  return result;
}
