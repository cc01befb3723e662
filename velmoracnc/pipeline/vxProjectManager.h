// The project manager: the current G-code program (its file, its modified state, a watch on the file) and everything
// that compiling and running it produces. Every compilation runs on the manager's own compile-runtime thread while the
// requesting (main) thread waits and keeps serving its events; the same thread serves the board while a job runs.
//
// A compilation writes the compiler's work files in the machine's run folder ("board.ngc", "board.par", "board.tol";
// "board.xci" keeps the compile info of the last program run for a resume), sets the compiler's parameters and the
// named G-code parameters, compiles through the motion library, cuts the canonical words into the board's transfer
// blocks and interpolates them offline (tool path, tool-path information, start and resume points, simulation
// samples). A program whose commands need values known only while it runs (probe, input, operator entries) compiles up
// to the first such command; each answer continues it (the continuation recompiles from the start with all answers).
//
// Threads:
// - main thread: every public operation, the compile entries and the events (begin, end, clear and message events
//   always run on the main thread: raised on the compile-runtime thread they are handed over synchronously);
// - compile-runtime thread: the compile steps, its 100 ms cycle; its own board data monitor for the status blocks;
// - file watcher thread: sets the file-changed flag.
// Locks: FCompileRuntimeLock guards the compile state, the start permission, the compiled flag, the clear request and
// the filling of the compile info by a request; it is never held while waiting for the thread or the main thread.
// FLock guards the file name, the file information and the file-changed flag; FPublishedLock the copies of a step's
// results that the main thread reads (the motion library is never called from the main thread while a step may run).
//
// Failures reach the operator as compile messages (OnCompileMessage, with the codes of vxVelmoraCNCCompilerErrors);
// nothing here raises to its callers.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <variant>
#include <vector>

#include "vxCNCInterpolatorTypes.h"
#include "vxCNCTypes.h"
#include "vxFileUtils.h"
#include "vxIGCodeEditor.h"
#include "vxProjectManagerTypes.h"
#include "vxProjectManagerWindow.h"
#include "vxSysUtils.h"
#include "vxVelmoraCNC.h"

class ICNCManager;
class IGLSceneFrame;
class TCNCInterpolator;
class TCNCSimulatorManager;
class TFileNotification;
class TKyronDataMonitor;
class TProjectManager;
class TThreadWrapper;
class TToolPathManager;
class TTransferManager;
struct TCompilerErrorInfoEvo;

using TCompileModeEvent = std::function<void(TProjectManager* Sender, TCompileMode Mode)>;
using TCompileClearEvent = std::function<void(TProjectManager* Sender)>;
using TCompileMessageEvent = std::function<void(TProjectManager* Sender, int32_t Line, int32_t Code, int32_t FileLine,
                                                const QString& FileName, const QString& Msg)>;
using TCompileProgressEvent = std::function<void(TProjectManager* Sender, int32_t Progress)>;
using TGCodeGetSourcesEvent = std::function<void(TProjectManager* Sender, QString& Code)>;
using TGCodeSetSourcesEvent = std::function<void(TProjectManager* Sender, const TTextPieces& Code)>;

// Who gave a runtime-data answer: the operator (a window or a remote client) or the board (probe, inputs).
enum TCompileRuntimeDataOrigin : uint8_t { crdo_Operator, crdo_Board };

// What a compile step leaves for the main thread, copied on the compile-runtime thread at the end of each step: the
// program's user messages and media paths, the numbered parameters that initialise the operator's entry fields
// (nspOperatorValue and the values from nspOperatorValuesFirst on) and the last programmed target position.
struct TCompiledProgramTexts {
  static constexpr int32_t ValuesParameters = 20;

  QStringList Messages;
  QStringList MediaPaths;
  double Value = 0;                    // parameter nspOperatorValue
  std::vector<double> Values;          // ValuesParameters from nspOperatorValuesFirst on
  bool HasLastTargetPosition = false;  // the library answered
  TCNCAxesData LastTargetPosition;     // X..C
};

class TProjectManager {
 public:
  // Files of the run folder and the machine folder.
  static constexpr const char* CompileInfoFile = "board.xci";
  static constexpr const char* CanonTraceFile = "board.can";
  static constexpr const char* ErrorFile = "board.err";
  static constexpr const char* InputFile = "board.ngc";
  static constexpr const char* OutputFile = "board.hex";
  static constexpr const char* ParametersLibraryFile = "velmoracnc1.cpf";
  static constexpr const char* ParametersFile = "board.par";
  static constexpr const char* ParametersNewFile = "board.par.new";
  static constexpr const char* ToolsLibraryFile = "velmoracnc1.ctf";
  static constexpr const char* ToolsFile = "board.tol";
  static constexpr const char* ToolsNewFile = "board.tol.new";

  // Cycle of the compile-runtime thread.
  static constexpr int32_t CycleMs = 100;
  // Longest wait of a clear request for the thread.
  static constexpr int32_t ClearTimeoutMs = 10000;
  // Longest wait of a compile request for the job end the thread is serving (an aborted program is compiled again up
  // to its stop point), and for one the board shows that the thread has not begun to serve (a few of its cycles).
  static constexpr int32_t JobEndServingTimeoutMs = 60000;
  static constexpr int32_t JobEndUnservedTimeoutMs = 3000;
  // Planned work time above which no simulation samples are made (10 hours), unless /simulator_unlimited_time.
  static constexpr uint32_t SimulatorTimeLimitMs = 36000000;
  // Field sets of TCNCInterpolator::UpdateInfoFields used by the steps.
  static constexpr uint8_t InfoFieldsAll = 126;
  static constexpr uint8_t InfoFieldsSimulator = 20;

  // The CNC manager outlives the project manager. The compile info of the last program run is read from the run
  // folder (a missing or unreadable file gives empty compile infos). The compile-runtime thread is made suspended.
  explicit TProjectManager(ICNCManager& CNCManager);
  ~TProjectManager();
  TProjectManager(const TProjectManager&) = delete;
  TProjectManager& operator=(const TProjectManager&) = delete;

  // ---- Program file (main thread) ----
  // Reads the file (every byte kept, as Windows-1252 text) into the editor through OnGCodeSetSources and watches
  // it. A failure leaves an unnamed, unwatched program with an empty editor; the reason goes to the compile timing
  // log only.
  void Load(const QString& FileName);
  // Writes the editor's text (Windows-1252, every byte kept) to FileName through a temporary file renamed into
  // place. False, with the old file untouched, when it cannot.
  bool Save();
  // Saves under a new name (".ngc" appended to a name without extension); on failure the program keeps its old name
  // and the answer is false.
  bool SaveToFile(const QString& FileName);
  // Closes the program: unnamed, not modified, nothing compiled, an empty editor.
  void Clear();
  // Drops every compilation result and raises OnCompileClear.
  void ClearData();
  void ClearFileChangedExternally();

  // ---- Compile entries (main thread). True when the compilation reached crtsWaitingForData or crtsFinished, or an
  // analysis was taken over for a run. A call made while another entry waits is refused with message 408. ----
  bool CompileMDI(TToolPathMode ToolPathMode, const QString& GCode);
  bool CompileMacro(TToolPathMode ToolPathMode, const QString& FileName);
  bool CompileProgram(TToolPathMode ToolPathMode);
  bool CompileProgramFromLine(TToolPathMode ToolPathMode, uint32_t Line);
  bool CompileProgramForResume(TToolPathMode ToolPathMode);
  bool CompileProgramForResumeFromLine(TToolPathMode ToolPathMode, uint32_t Line);
  bool CompileProgramForAnalysis(TToolPathMode ToolPathMode);
  // The waiting entry aborts its compilation (message 501).
  void AbortCompile();
  // A compiled program counts as not compiled any more (its inputs changed).
  void InvalidateCompilation();
  // Starts the compile-runtime thread (once).
  void CoreCompileRuntimeResume();
  // Stops and frees the compile-runtime thread; a second call does nothing.
  void CoreCompileRuntimeStop();

  // Adds an answer to the runtime-data request the compilation waits for (any thread): the state machine then
  // continues the compilation. For a program run the backup compile info gets the answers and, for an operator's
  // answer always and a board's answer unless /use_fast_way, is saved. False when no request waits.
  bool AddCompileRuntimeData(const TCNCRuntimeData& Data, TCompileRuntimeDataOrigin Origin);

  // The operator's answer to the pending request of the API-server mode (main thread; the CNC manager hands over its
  // pending request with the client's answer). Stores a Continue's values as runtime data, acknowledges the board,
  // continues a paused job or stops it. Any failure (not the API-server mode, no request, another id, a response type
  // other than Continue or Stop, a Continue whose value count differs from the request's) stops the job, clears the
  // request and both pending flags and answers false.
  bool DoOperatorResponseSet(const TOperatorRequestInfo& RequestInfo, const TOperatorResponseInfo& ResponseInfo);

  // The Index-th (from 1) user message or user media path of the last compilation; empty when there is none.
  QString GetCompiledUserMessage(int32_t Index) const;
  QString GetCompiledUserMediaPath(int32_t Index) const;
  // Everything the last compile step left for the main thread.
  TCompiledProgramTexts CompiledProgramTexts() const;

  // ---- Properties ----
  bool CanContinue();
  // The last stopped job may be resumed: ResumeRefusal is empty.
  bool CanResume();
  // Why the last stopped job cannot be resumed now (empty when it can); the caller that refuses logs it.
  QString ResumeRefusal();
  bool CanStart() const;
  bool Compiled() const;
  // The CRC of the compiled program as the board will report it.
  uint32_t CompiledCRC() const;
  TCompileMode CompileMode() const;
  TCompileRuntimeDataManager& CompileRuntimeDataManager();
  TCompileRuntimeState CompileRuntimeState() const;
  bool Compiling() const { return FCompiling; }
  uint32_t EndLineNumber() const { return FEndLineNumber.load(); }
  bool FileChangedExternally() const;
  QString FileName() const;
  // The file name without folder, or the translated "Unnamed".
  QString FileNameFormal() const;
  QString GCodeErrorFileName() const { return FGCodeErrorFileName; }
  QString GCodeInputFileName() const { return FGCodeInputFileName; }
  QString GCodeOutputFileName() const { return FGCodeOutputFileName; }
  QString GCodeParametersFileName() const { return FGCodeParametersFileName; }
  QString GCodeParametersGCCFileName() const { return FGCodeParametersGCCFileName; }
  QString GCodeToolsFileName() const { return FGCodeToolsFileName; }
  QString GCodeToolsGCCFileName() const { return FGCodeToolsGCCFileName; }
  IGLSceneFrame* GLSceneFrame() const { return FGLSceneFrame; }
  // Attaches the main window's scene frame (once; the same frame again does nothing): compilations fill its
  // tool-path manager from then on.
  void SetGLSceneFrame(IGLSceneFrame* Frame);
  // The attached frame is going (another frame does nothing): no model or tool path is drawn any longer, and the tool
  // paths are collected in a manager of the project manager's own again. Called while the compile-runtime thread is
  // stopped.
  void DetachGLSceneFrame(IGLSceneFrame* Frame);
  bool HasInfo() const { return FHasInfo.load(); }
  QString HUDUserMessage() const;
  void SetHUDUserMessage(const QString& Value);
  bool Modified() const { return FModified.load(); }
  // True drops the compiled state (the tool path and transfer data stay until the next compilation); False does
  // nothing.
  void SetModified(bool Value);
  TCNCSimulatorManager& SimulatorManager();
  TCNCStartResumePoints& StartResumePoints() { return FStartResumePoints; }
  // A copy of the tool-path information of the last compile step.
  TCNCToolPathInfo ToolPathInfo() const;
  TToolPathManager& ToolPathManager() { return *FToolPathManager; }
  TTransferManager& TransferManager() { return *FTransferManager; }
  // The hidden window that takes the requests of the running program (restart error, user media, user message).
  TProjectManagerWindow& Window() { return *FWindow; }

  // ---- Events (set before the compile-runtime thread starts) ----
  TCompileModeEvent OnCompileBegin;
  TCompileModeEvent OnCompileEnd;
  TCompileClearEvent OnCompileClear;
  TCompileMessageEvent OnCompileMessage;
  TCompileProgressEvent OnCompileProgress;  // raised by nothing here
  TGCodeGetSourcesEvent OnGCodeGetSources;
  TGCodeSetSourcesEvent OnGCodeSetSources;

 private:
  friend class TProjectManagerTestAccess;

  // One compiler setting: key and typed value.
  struct TCompilerSetting {
    const char* Key;
    std::variant<bool, uint32_t, double> Value;
  };

  // ---- Events ----
  void DoCompileBegin(TCompileMode Mode);
  void DoCompileEnd(TCompileMode Mode);
  void DoCompileClear();
  void DoCompileMessage(int32_t Line, int32_t Code, int32_t FileLine, const QString& FileName, const QString& Msg);
  void DoCompileMessage(int32_t Code);
  void DoCompileMessage(const QString& Msg);
  void DoCompileMessage(int32_t Line, int32_t Code, const QString& Msg);
  QString DoGCodeGetSources();
  void DoGCodeSetSources(const QString& Code) { DoGCodeSetSources(TTextPieces::Slices(Code)); }
  void DoGCodeSetSources(const TTextPieces& Code);

  // ---- Files ----
  void SetFileName(const QString& Value);
  void Watch(const QString& Name);
  void StopWatching();
  void UpdateCompiledFileInfo(const QString& FileName);

  // ---- Compile entries and the requesting side ----
  bool RunCompileEntry(TCompileMode Mode, const QString& Code, TToolPathMode ToolPathMode, uint32_t Line);
  bool CoreCompileAndWait(TCompileMode Mode, const QString& Code, TToolPathMode ToolPathMode, uint32_t Line);
  bool FillCompileRequest(TCompileMode Mode, const QString& Code, TToolPathMode ToolPathMode, uint32_t Line,
                          const TCNCAxesData& Joints, bool& TakenOver);
  bool WaitForCompilation();
  // Waits while the board shows the end of the last job until the thread has served it: the evaluation works on the
  // compile info that a new request replaces. False when it was not served in time.
  bool WaitForJobEndServed();
  void DeleteCanonTraceFiles();
  void ClearCompileRuntime();
  void AbortCoreCompile();
  void ClearCompileResults(bool Full);
  bool CompileRuntimeThreadRunning() const;

  // ---- Compile-runtime thread ----
  void CompileRuntimeMain(TThreadWrapper* Thread);
  void RunCompileRuntimeCycle();
  void RunCompileStateMachine();
  void SetCompileRuntimeState(TCompileRuntimeState Value);
  // Sets To when the state is still From (under the lock); false when it changed meanwhile.
  bool ChangeCompileRuntimeState(TCompileRuntimeState From, TCompileRuntimeState To);
  void SetCanStart(bool Value);
  void SetCompiled(bool Value);
  // The job end and the board's runtime-data requests, served in every cycle before the state machine.
  void CheckRunInvalidation();
  // The live tools, parameters, program settings and board settings are still those the current compilation was
  // requested with (under FCompileRuntimeLock).
  bool CompiledWithLiveData() const;
  void ServeRuntimeData();

  // ---- Job end (compile-runtime thread) ----
  // True when the board's end of a job was handled (whatever followed its acknowledgement).
  bool EvaluateJobEnd();
  // Whether the thread serves a job end now, and whether the board shows one not yet acknowledged (main thread).
  bool ServingJobEnd() const;
  bool JobEndShownByBoard() const;
  // The thread serves a job end, or the main thread's copy of the board status shows one still to be served.
  bool JobEndPending() const;
  bool EvaluateFinishedJob(TCompileMode Mode);
  bool EvaluateAbortedJob(TCompileMode Mode);
  // Writes 0 to the board's job execution state and waits up to 5 s for the board to show it.
  bool AcknowledgeJobEnd();
  // The parameters and tools the compiler wrote back into the compile info (messages 600, 601).
  bool ImportCompilerResults();
  // Reports a compiler error; one in the work copy of the program is reported as one in the operator's program.
  void DoCompilerErrorMessage(const TCompilerErrorInfoEvo& Error);
  // The machine manager's parameters and tools become copies of the compile info's and are saved, on the main thread.
  // Hands what the program changed over to the machine manager's parameters and tools, from the compile info's
  // tables as they were before ImportCompilerResults (Before...) and after it.
  void HandOverParametersAndTools(const TNGCParameters& ParametersBefore, const TNGCTools& ToolsBefore);
  // The backup compile info keeps the data of a resume at the stop point and is saved; DropResumeData clears it and
  // deletes its file.
  void KeepResumeData(uint32_t StopLine, uint32_t StopCmdId, const TCNCAxesData& StopPosition);
  void DropResumeData();

  // ---- Runtime data of the board (compile-runtime thread) ----
  enum TRuntimeDataRequestKind : uint8_t {
    rdrk_UserMedia,
    rdrk_UserMessage,
    rdrk_Probe,
    rdrk_WaitInput,
    rdrk_InputGroup,
  };
  void ServeOperatorRequests();
  void ServeBoardRuntimeData(int32_t RuntimeDataType);
  bool CheckRuntimeDataRequest(TRuntimeDataRequestKind Kind);
  // The compile state becomes crtsError and the job is stopped, after a message with Code (0: Text as it is).
  void FailRuntimeDataRequest(int32_t Code, const QString& Text = QString());
  // Writes 0 to the board's request type and waits up to 1 s for the board to clear it; false when the write failed.
  bool AcknowledgeRuntimeDataRequest();

  // ---- Operator requests (main thread) ----
  void HandleWindowMessage(TProjectManagerMessage Message);
  void ShowRestartError();
  // The request of the board's media (Media) or message symbols with a window, or published for the remote clients.
  void ShowUserRequestView(bool Media);
  void AsAPIServerShowUserRequest(bool Media);
  // A message of window type 4: a log line for a text beginning with "$", else the head-up message.
  void ShowHeadUpOrLogText(const QString& Text);
  // The acknowledgement of a request with a window: stops the job first when asked, then AcknowledgeUserRequest and,
  // after Continue in a paused job, continues it. Failures end it quietly.
  void UserRequestDone(bool Media, bool Stop);
  // Writes 2 to the request symbol, waits up to 1 s for the board to drop its flag, writes 1 to the done symbol.
  bool AcknowledgeUserRequest(bool Media);
  std::atomic<bool>& ViewPending(bool Media) { return Media ? FUserMediaViewPending : FUserMessageViewPending; }
  bool BoardInRun(TKyronDataMonitor* Monitor) const;

  // ---- Core compile ----
  TCompileRuntimeState CoreCompileFirstStep();
  bool SaveCompileInputFile();
  bool GeneratePartialToolPath();
  bool IsRTCPFeatureEnabled(int32_t KinematicsModel);
  std::vector<TCompilerSetting> CompilerSettings();
  void ApplyCompilerSettings(const std::vector<TCompilerSetting>& Settings);
  int32_t InitCompiler();
  void ReportCompileResult(int32_t Result, bool FirstStep);
  bool ReportOutOfRange(const TCNCToolPathInfo& Info);
  void CopyDisplaySettingsToInterpolator();
  std::span<const uint32_t> CanonWords() const;

  // ---- Named parameters and the compiler's files ----
  int32_t SetCompilerNamedParameters();
  bool PrepareParametersAndTools();
  void SetUserMacroDirectory();

  // ---- Continuation ----
  TCompileRuntimeState CoreCompileDynamicStep();
  bool CompileUpToStopPoint();

  // ---- Compile services ----
  std::vector<uint32_t> GetCanonCmdBuffer();
  bool ReportInterpolatorError();
  void LinkToolPathToScene(bool LogTiming);
  // Copies what the main thread may read of the step just run (compile-runtime thread).
  void PublishStepResults();

  // Board values of the compile-runtime thread: its own monitor while the thread runs.
  TKyronDataMonitor* ThreadDataMonitor() const { return FThreadDataMonitor.get(); }
  // The machine manager's monitor (process image, the main thread's board values); may be nullptr.
  TKyronDataMonitor* MachineDataMonitor() const;
  bool BoardConnected() const;

  ICNCManager& FCNCManager;

  std::atomic<bool> FAbortCompile{false};
  bool FCanStart = false;  // under FCompileRuntimeLock
  bool FCompiled = false;  // under FCompileRuntimeLock
  std::unique_ptr<TCompileInfoManager> FCompileInfo;
  std::unique_ptr<TCompileInfoManager> FCompileInfoBackup;
  QString FCompileInfoFileName;
  bool FCompileRuntimeClearRequired = false;  // under FCompileRuntimeLock
  mutable TSmartCriticalSection FCompileRuntimeLock;
  TCompileRuntimeState FCompileRuntimeState = crtsInit;  // under FCompileRuntimeLock
  std::unique_ptr<TThreadWrapper> FCompileRuntimeThread;
  bool FCompileRuntimeThreadStarted = false;
  bool FCompiling = false;
  std::atomic<uint32_t> FEndLineNumber{0};
  bool FFileChangedExternally = false;  // under FLock
  vxFileUtils::TFileInfo FFileInfo;     // under FLock
  QString FFileName;                    // under FLock
  std::unique_ptr<TFileNotification> FFileNotification;
  QString FGCodeCanonFileName;
  uint32_t FGCodeCanonFileNameFRC = 1;
  QString FGCodeErrorFileName;
  QString FGCodeInputFileName;
  QString FGCodeOutputFileName;
  QString FGCodeParametersFileName;
  QString FGCodeParametersGCCFileName;
  QString FGCodeParametersGCCNewFileName;
  QString FGCodeToolsFileName;
  QString FGCodeToolsGCCFileName;
  QString FGCodeToolsGCCNewFileName;
  IGLSceneFrame* FGLSceneFrame = nullptr;
  std::unique_ptr<TProjectManagerWindow> FWindow;
  std::atomic<bool> FHasInfo{false};
  QString FHUDUserMessage;  // under FHUDUserMessageLock
  mutable TSmartCriticalSection FHUDUserMessageLock;
  std::unique_ptr<TCNCInterpolator> FInterpolator;
  bool FIsFirstCompileAfterResume = false;          // compile-runtime thread
  bool FIsFirstCompileAfterResumeFromLine = false;  // compile-runtime thread
  mutable TSmartCriticalSection FLock;
  std::atomic<bool> FModified{false};
  std::atomic<bool> FModifiedAfterCompile{false};
  TCNCStartResumePoints FStartResumePoints;
  TToolPathManager* FToolPathManager = nullptr;
  std::unique_ptr<TToolPathManager> FPrivateToolPathManager;  // FToolPathManagerIsDummy: this one is in use
  std::unique_ptr<TTransferManager> FTransferManager;
  // The live parameters as the current compilation was requested with them (the compile info's copy gains the
  // machine state while it is prepared); under FCompileRuntimeLock.
  std::unique_ptr<TNGCParameters> FRequestedParameters;
  uint32_t FRequestedSettingsCRC = 0;  // of the live board settings, likewise

  // A user media or user message request was taken and is not answered yet: set by the compile-runtime thread
  // (before its message is posted), cleared by the main thread's handlers or by the thread's forced clear.
  std::atomic<bool> FUserMediaViewPending{false};
  std::atomic<bool> FUserMessageViewPending{false};
  // The compile-runtime thread works on the compile info for a job end: no request may replace it meanwhile.
  bool FServingJobEnd = false;  // under FCompileRuntimeLock
  std::atomic<std::thread::id> FCompileRuntimeThreadId{};

  // Compile-runtime thread only.
  std::unique_ptr<TKyronDataMonitor> FThreadDataMonitor;
  bool FBlockAValid = false;
  bool FRunInvalidationKnown = false;
  int8_t FRunInvalidation = 0;
  std::vector<int32_t> FCanonWords;  // the words the interpolator runs on (it keeps their address)

  mutable std::mutex FPublishedLock;
  TCompiledProgramTexts FPublishedTexts;
  TCNCToolPathInfo FPublishedInfo;
};
