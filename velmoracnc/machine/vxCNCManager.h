// The one machine-state hub of the program: it builds the machine folders and every manager at start-up, follows the
// board on a 50 ms timer, computes which operations are allowed now, and offers the command facade through which the
// user interface, the remote API and the OPC UA host drive the machine.
//
// Life: created (timer off) -> InitAndCheckPaths -> InitAndCheckModules (managers built and loaded, board thread and
// compile runtime started, timer on) -> DetachActivities (servers, timer, runtime and board link stopped) -> destroyed,
// which frees every manager it owns, the board access object (and with it the board thread) last.
//
// Threads: the main thread owns the object. The board thread calls the refresh handler after each refresh cycle, the
// board object's connection-state change may come from any thread, and the compile-runtime thread calls the
// ICNCManager operations; each of those touches only data under its own lock.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>

#include "vxBareObject.h"
#include "vxBoardConnectionHost.h"
#include "vxCNCLogManager.h"
#include "vxCNCManagerRoles.h"
#include "vxCNCManagerServices.h"
#include "vxCNCSystemInfo.h"
#include "vxCNCTypes.h"
#include "vxICNCManager.h"
#include "vxKyronMachineHost.h"
#include "vxProgramSettingsTypes.h"
#include "vxSysUtils.h"

class IGCodeEditor;
class ILogManager;
class TAlarmsWarningsManager;
class TConnectionManager;
class TControllerSettings;
class TControllerSettingsLink;
class TJogManager;
class TKyronDataMonitor;
class TMessagesManager;
class TMRUManager;
class TNGCParameters;
class TNGCPositions;
class TNGCTools;
class TProgramSettings;
class TTargetKyronAccess;
class TCNCManagerTestAccess;

// Outcome of a start-up step.
enum TCNCStartUpResult : uint8_t {
  csur_Ok,          // go on
  csur_Failed,      // an unexpected exception: the program ends without a further message
  csur_EndProgram,  // a failure that was shown to the operator, or the operator chose to end: the program ends
};

// Folder of the user data below the base folder, and the machine used when the command line names none.
inline constexpr const char* kUserDataFolderName = "VelmoraCNC-1";
inline constexpr const char* kDefaultMachineName = "VelmoraCNC";
// Period of the update timer and entries of the most-recently-used list.
constexpr int32_t kUpdateTimerIntervalMs = 50;
constexpr int32_t kMRUMaxItems = 8;
// The refresh handler counts the board's keep-alive word up at this period.
constexpr int64_t kKeepAlivePeriodMs = 500;
// The board thread polls the board's run mode at most this often.
constexpr uint32_t kKyronModeUpdateTimeMs = 500;

using TCNCCompileModeEvent = std::function<void(void* Sender, int32_t Mode)>;
using TCNCCompileClearEvent = std::function<void(void* Sender)>;
using TCNCCompileMessageEvent = std::function<void(void* Sender, int32_t Line, int32_t Code, int32_t FileLine,
                                                   const QString& FileName, const QString& Msg)>;
// Named apart from the simulator's own update event (a method pointer) of the compile pipeline.
using TCNCManagerSimulatorUpdateEvent = std::function<void(void* Sender, int64_t DataIndex)>;
using TCNCCompileProgressEvent = std::function<void(void* Sender, int32_t Progress)>;
using TUpdateTimerEvents = TThreadSafeMultiEvent<TNotifyEvent>;

class TCNCManager final : public QObject,
                          public TBareObject,
                          public ICNCManager,
                          public IKyronMachineHost,
                          public IMachineStateLink,
                          public IMachineSettingsLink,
                          public IMachineMotionLink,
                          public IMachineJobLink,
                          public IMachineProgramLink,
                          public IMachineAlarmsLink,
                          public IMachineConnectionLink {
  Q_OBJECT
 public:
  // Field defaults, the two multi-events and the disabled update timer; no manager is created here.
  explicit TCNCManager(TCNCManagerServices Services = DefaultCNCManagerServices());
  // Frees every owned object in the fixed order, the board access object last.
  ~TCNCManager() override;
  TCNCManager(const TCNCManager&) = delete;
  TCNCManager& operator=(const TCNCManager&) = delete;

  // ---- Start-up and shutdown ----
  // Builds the user-data and machine folders and checks for OpenGL; a failure is shown in the error box.
  TCNCStartUpResult InitAndCheckPaths();
  // Creates and loads every manager in the fixed order (the "Files Check" question when files do not load), starts
  // the board thread and the compile runtime, and enables the update timer.
  TCNCStartUpResult InitAndCheckModules();
  // Stops every activity before the user interface goes away; SaveFiles also saves messages, tools and parameters.
  // False when a step raised (the remaining steps are skipped).
  bool DetachActivities(bool SaveFiles);

  // ---- ICNCManager ----
  bool CheckOutOfWorkingAreaAxes(double X, double Y, double Z, double A, double B, double C, QString& Axes) override;
  int32_t GetAxesEnabledMask(int32_t CheckMask) override;
  double GetAxisPostHomingPosition(int32_t AxisIndex) override;
  bool IsAxisEnabled(int32_t AxisIndex, int32_t CheckMask) override;
  bool JobContinue() override;
  bool JobStop() override;
  bool OperatorRequestClear() override;
  bool OperatorRequestSet(const TOperatorRequestInfo& RequestInfo) override;
  bool OperatorResponseSet(const TOperatorResponseInfo& ResponseInfo) override;
  void ProgramStopReasonSet(TCNCProgramStopReason Reason) override;
  bool ActiveGCodeEditorEmpty() override;
  TCNCLogManager* CNCLogManager() override { return FCNCLogManager.get(); }
  TCNCSystemInfo CNCSystemInfo() override;
  TConnectionState ConnectionState() override;
  TControllerSettings* ControllerSettings() override { return FControllerSettings.get(); }
  QString HUDUserMessage() override;
  QString MachineCustomizePath() override { return FMachineCustomizePath; }
  QString MachineMacrosPath() override { return FMachineMacrosPath; }
  QString MachineMediaPath() override { return FMachineMediaPath; }
  QString MachinePath() override { return FMachinePath; }
  QString MachineRunPath() override { return FMachineRunPath; }
  QString MachineVmPath() override { return FMachineVmPath; }
  TNGCParameters* NGCParameters() override { return FNGCParameters.get(); }
  TNGCTools* NGCTools() override { return FNGCTools.get(); }
  TOperatorRequestInfo OperatorRequestInfo() override;
  TProgramSettings* ProgramSettings() override { return FProgramSettings.get(); }
  TKyronDataMonitor* KyronDataMonitor() override { return FKyronDataMonitor.get(); }
  TTargetKyronAccess* TargetKyronAccess() override { return FTargetKyronAccess.get(); }
  uint32_t InterpSampleTime() override { return FInterpSampleTime; }
  uint32_t InterpBufferSize() override { return FInterpBufferSize; }
  double GetAxisOriginX(int32_t AxisID, const TControllerSettings& Settings) override;
  double GetAxisOriginY(int32_t AxisID, const TControllerSettings& Settings) override;
  double GetAxisOriginZ(int32_t AxisID, const TControllerSettings& Settings) override;
  double GetFixedMinForAxis(char Axis) override;
  double GetFixedMaxForAxis(char Axis) override;
  TCNCSystemIdentity CNCSystemIdentity() override;

  // ---- IKyronMachineHost (ConnectionState, TargetKyronAccess and IsAxisEnabled as above) ----
  int32_t ControllerSettingsValueByName(const QString& Name) override;
  int32_t AUXParametersCount() override;
  double MAPDAxis(int32_t AxisIndex) override;
  int32_t GetCoordSystemIndex(int32_t AxisNumber) override;
  double GetNGCParameterValue(int32_t Number) override;
  TCNCSimulatorState SimulatorState() override;
  TCNCSimulatorAxesInfo SimulatorAxesInfo() override;
  void SimulatorProgramStop() override;

  // ---- The board-link host (connection manager, connect dialog, firmware manager) ----
  IBoardConnectionHost& BoardConnectionHost() override;

  // ---- Axis helpers (axis index 0..8 = X..W, axis id = index + 1; masks by bit index) ----
  static int32_t GetAxisIDFromIndex(int32_t AxisIndex) { return AxisIndex + 1; }
  static int32_t GetAxisIndexFromID(int32_t AxisID) { return AxisID - 1; }
  // 1..6 for "X".."C" exactly; any other name 1.
  static int32_t GetAxisIDFromName(const QString& AxisName);
  // "X".."W" for 1..9 (0..8); any other number as its decimal text.
  static QString GetAxisNameFromID(int32_t AxisID);
  static QString GetAxisNameFromIndex(int32_t AxisIndex);
  int32_t GetAxesHomingAvailableMask(int32_t CheckMask);
  int32_t GetAxesHomingEnabledMask(int32_t CheckMask);
  int32_t GetAxesJogEnabledMask(int32_t CheckMask);
  // <L>Measure div <L>Pulse; 0 when either is not positive.
  int32_t GetAxisQuantum(int32_t AxisID);

  // ---- Available features ----
  // Computes the set, stores it and hands a changed set to the board interface monitor.
  TCNCAvailableFeatures GetAndUpdateAvailableFeatures();
  // A copy of the last stored set (any thread).
  TCNCAvailableFeatures AvailableFeatures() override;

  // ---- Conditions of the commands ----
  bool InRun();
  bool CanExecuteMDI() override;
  bool CanExecuteMacro() override { return CanExecuteMDI(); }
  bool CanContinue();
  bool CanResume();
  // Why the last stopped job cannot be resumed now; empty when it can (CanResume).
  QString ResumeRefusal();
  // The compiled program is the one on the board and fits the working area.
  bool ProgramIsAligned() override;

  // ---- Job, MDI, macro and homing commands (main thread; false when refused or failed, never raise) ----
  // Analysis compile of the active editor's text (an empty editor closes the program instead).
  bool ExecuteProgramAnalysis() override;
  // An editor with text, no activity of the board, the compiler or the program file, and the board allows a start.
  bool EvaluateStartJobRequirements();
  // Compile for the run and start it on the board (the job execution state reset first); the work orders are told.
  bool ExecuteProgram() override;
  bool ExecuteProgramFromLine(uint32_t Line) override;
  bool ExecuteProgramResume();
  bool ExecuteProgramResumeFromLine(uint32_t Line) override;
  // Point counts from 1 into the program's start and resume points.
  bool ExecuteProgramFromPoint(uint32_t Point);
  bool ExecuteProgramResumeFromPoint(uint32_t Point);
  bool ExecuteMDI(const QString& GCode) override;
  // FileName is a plain file name inside the machine's macros folder; a path, "..", a double quote or a line break is
  // refused.
  bool ExecuteMacro(const QString& FileName) override;
  // Asks before the main window runs a macro: refused without homing (a box unless Silent), and confirmed by the
  // operator when the program settings ask for it.
  bool EvaluateStartMacroRequirements(const QString& Info, bool Silent) override;
  // The G-code line that calls the macro Name of the macros folder, the enciphered file preferred:
  // G65 P"Name.ngx" or G65 P"Name.ngc"; empty when neither exists or the name is not a plain name.
  QString GetMacroG65CallCode(const QString& Name) override;
  bool JobStart() override;
  bool JobPause() override;
  bool JobResume() override;
  TCNCJobContinueIsRequestEvent& JobContinueIsRequestEvent() override { return OnJobContinueIsRequest; }
  // Bit 0..5 = X..C; only in the idle and limit states.
  bool ExecuteHoming(uint8_t AxesMask) override;

  // ---- Machine functions, overrides, positions and resets (main thread) ----
  // Function 0/1 spindle clockwise/counter-clockwise, 10/11 mist/flood, 20 torch, 21 torch-height control disabled,
  // 30 jog mode, 40..71 auxiliary output 1..32. Mode 0 off, 1 on, 2 toggle; for the jog mode 3 axis jog, 4
  // interpolated jog, 5 toggle.
  bool ChangeFunctionStateMode(uint8_t Function, uint8_t Mode) override;
  // Within the override's board range, while it is enabled and not locked; false when a board write failed.
  bool SetOverrideValue(TCNCOverrideType OverrideType, int16_t Value) override;
  // Runs the MDI text that makes ToolID (0: none) the tool in the spindle, with its length compensation when asked.
  bool DefineToolInSpindle(int16_t ToolID, bool EnableG43Compensation) override;
  // The positions object's setters, the parameters library saved after each.
  bool ProgramPositionSet(int32_t AxisID, double Value) override;
  bool ProgramPositionZero(int32_t AxisID) override;
  bool ProgramPositionZeroAll() override;
  bool SetAllPositions(int32_t Left, int32_t Top) override;
  bool SetPosition(int32_t AxisID, int32_t Left, int32_t Top) override;
  bool ResetAlarms() override;
  bool ResetAlarmsHistory() override;
  bool ResetWarnings() override;
  bool ResetWarningsHistory() override;
  // Starts a new measure of the job time; always true.
  bool ResetExecutionTime() override;

  // ---- Program file and system information ----
  bool ProjectFileLoad(const QString& FileName) override;
  bool ProjectFileSave(const QString& FileName) override;
  bool UpdateCNCSystemInfo() override;
  // The project's simulator generates no samples while the program setting DisableToolpathSimulationDataGeneration or
  // the command-line switch "/dtsdg" is on; the window and the headless module call this at start-up and after every
  // change of the settings.
  void RefreshSimulationOption() override;
  // Copies the program settings that connection threads read (the work orders' G-code folder) for them; the window
  // and the headless module call it on the main thread once the settings are loaded and after every change.
  void PublishProgramSettings() override;
  // The copy last published; any thread.
  QString PublishedWorkOrdersGCodeFilesFolder() const;

  // ---- Properties ----
  IGCodeEditor* ActiveGCodeEditor() const override { return FActiveGCodeEditor; }
  void SetActiveGCodeEditor(IGCodeEditor* Value) {
    FActiveGCodeEditor = Value;
    FHasActiveGCodeEditor = Value != nullptr;
  }
  // Makes Editor the program's editor: the active editor, every change of whose text marks the program modified (the
  // text that loading or closing a program puts into it excepted). Its owner, the main window or the headless module,
  // attaches it at creation and detaches it before it goes; detaching an editor that is no longer active only
  // unhooks it.
  void AttachGCodeEditor(IGCodeEditor& Editor);
  void DetachGCodeEditor(IGCodeEditor& Editor);
  // Whether an active editor is set, readable from any thread (the remote API asks before calling the main thread).
  bool HasActiveGCodeEditor() const { return FHasActiveGCodeEditor; }
  TAlarmsWarningsManager* AlarmsWarningsManager() const override { return FAlarmsWarningsManager.get(); }
  TConnectionManager* ConnectionManager() const override { return FConnectionManager.get(); }
  TConnectionStateChangeEvents& ConnectionStateChangeEvents() override { return *FConnectionStateChangeEvents; }
  uint32_t ExecutionTime() const override { return FExecutionTime; }
  bool InCompiling() const override { return FInCompiling; }
  bool InProjectFileLoad() const { return FInProjectFileLoading; }
  bool InProjectFileSave() const { return FInProjectFileSaving; }
  TJogManager* JogManager() const { return FJogManager.get(); }
  int32_t LastCompileErrorCode() const { return FLastCompileErrorCode; }
  int32_t LastCompileErrorCodeLine() const { return FLastCompileErrorCodeLine; }
  int32_t LastCompileErrorFileLine() const { return FLastCompileErrorFileLine; }
  const QString& LastCompileErrorFileName() const { return FLastCompileErrorFileName; }
  const QString& LastCompileErrorMessage() const { return FLastCompileErrorMessage; }
  ILogManager* LogManager() const { return FLogManager.get(); }
  const QString& Machine() const override { return FMachine; }
  const QString& MachineBackupPath() const { return FMachineBackupPath; }
  const QString& MachineWorkOrdersPath() const { return FMachineWorkOrdersPath; }
  TMessagesManager* MessagesManager() const override { return FMessagesManager.get(); }
  TMRUManager* MRUManager() const override { return FMRUManager.get(); }
  TNGCPositions* NGCPositions() const override { return FNGCPositions.get(); }
  const QString& OpenSSLDLLPath() const { return FOpenSSLDLLPath; }
  IProjectManagerLink* ProjectManager() const override { return FProjectManager.get(); }
  const QString& SamplesPath() const { return FSamplesPath; }
  IServiceServersLink* ServiceServersManager() const { return FServiceServersManager.get(); }
  IPendixManagerLink* PendixManager() const { return FPendixManager.get(); }
  TToolPathMode ToolPathMode() const override { return FToolPathMode; }
  void SetToolPathMode(TToolPathMode Value) override { FToolPathMode = Value; }
  bool UpdateTimerEnabled() const { return FUpdateTimer->isActive(); }
  void SetUpdateTimerEnabled(bool Value);
  TUpdateTimerEvents& UpdateTimerEvents() { return *FUpdateTimerEvents; }
  TUserControlMode UserControlMode() const override { return FUserControlMode; }
  void SetUserControlMode(TUserControlMode Value) { FUserControlMode = Value; }
  const QString& UserDataPath() const override { return FUserDataPath; }
  IWorkOrderManagerLink* WorkOrderManager() const override { return FWorkOrderManager.get(); }

  // Forwarded events of the project manager (unassigned: nothing happens).
  TCNCCompileModeEvent OnCompileBegin;
  TCNCCompileClearEvent OnCompileClear;
  TCNCCompileModeEvent OnCompileEnd;
  TCNCCompileMessageEvent OnCompileMessage;
  TCNCCompileProgressEvent OnCompileProgress;
  TCNCJobContinueIsRequestEvent OnJobContinueIsRequest;
  TCNCManagerSimulatorUpdateEvent OnSimulatorUpdate;

  // One tick of the update timer (what the timer runs every 50 ms).
  void UpdateTimerTimer();
  // The board object's connection-state change (any thread).
  void ConnectionStateChangeEvent(void* Sender, TConnectionState State);
  // The board thread's report after each refresh step: keep-alive, accessory data, process image, program transfer.
  // Allocates nothing on its common path.
  void RefreshDataDoneEvent(void* Sender, TConnectionState State, bool Completed);

 private:
  friend class TCNCManagerTestAccess;
  class TBoardHost;

  void ReleaseClientJogBeforeDetach();

  // Start-up steps.
  void CreateAndLoadManagers(QStringList& FailedFiles);
  bool AskFilesCheck(const QStringList& FailedFiles);
  void SaveDefaultsOf(const QStringList& FailedFiles);
  void CreateBoardAccess();
  void HookProjectManager();
  // Clears the board object's handlers and disconnects it, under the board lock.
  void UnhookAndDisconnectBoard();

  // Steps of the update timer.
  void UpdateBoardRequests(TStateMachine State);
  void UpdateExecutionTime(TStateMachine State);
  // Stops a running job whose board has waited too long for program blocks that no compile sends any more.
  void UpdateBlockStarvation(TStateMachine State);
  void UpdateBoardClock();
  void UpdateStopReason();

  // Program starts: the requirements, Compile, the board's start.
  template <typename TCompile>
  bool StartCompiledJob(TCompile&& Compile);
  bool ExecuteProgramPoint(uint32_t Point, bool Resume);
  // Writes Value to a symbol of the board (three attempts).
  bool WriteBoardValue(const char* Symbol, int32_t Value);
  bool ResetCommand(const char* Symbol, TCNCLogItem Item);
  bool ChangeSpindle(uint8_t Function, uint8_t Mode);
  bool ChangeFlag(const char* Symbol, uint8_t Mode);
  bool ChangeAuxOutput(int32_t Output, uint8_t Mode);
  bool ChangeJogMode(uint8_t Mode);

  // Compile events of the project manager.
  void DoCompileBegin(int32_t Mode);
  void DoCompileEnd(int32_t Mode);
  void DoCompileMessage(int32_t Line, int32_t Code, int32_t FileLine, const QString& FileName, const QString& Msg);

  TCNCAvailableFeatures ComputeAvailableFeatures();
  // Travel limit of axis 'X'..'C' widened by its quantum; 0 for other letters.
  double FixedLimitForAxis(char Axis, bool Max);
  bool FileBusy() const { return FInCompiling || FInProjectFileLoading || FInProjectFileSaving; }
  TStateMachine BoardState();
  bool MachineMode() const { return FUserControlMode == ucmdMachine; }
  // Writes 1 to a command symbol of the board (three attempts).
  bool WriteBoardCommand(const char* Symbol);
  // Writes StartJob and waits until the monitor has seen the board take it, so that a second start or MDI checked
  // right after this one finds the board at work rather than the idle state from before the write.
  bool StartBoardJob();
  void LogItem(TCNCLogItem Item, const TFormatArgs& Args);
  bool RunAsAPIServer() const;

  TCNCManagerServices FServices;

  // Fields in the order of the object's description.
  IGCodeEditor* FActiveGCodeEditor = nullptr;
  std::atomic<bool> FHasActiveGCodeEditor{false};
  bool FSettingGCodeSources = false;  // the project manager is putting a program into the active editor
  std::unique_ptr<TAlarmsWarningsManager> FAlarmsWarningsManager;
  TCNCAvailableFeatures FAvailableFeatures;
  TSmartCriticalSection FAvailableFeaturesLock;
  TFlagState FChangeToolIsRequestState = flgsUndefined;
  std::unique_ptr<TCNCLogManager> FCNCLogManager;
  TCNCRTCState FCNCRTCState = rtcs_Undefined;
  int64_t FCNCRTCUpdateTime = 0;              // monotonic ms of the clock's next step
  std::optional<int64_t> FBlockStarvedSince;  // monotonic ms since the running board waits for blocks in vain
  TCNCSystemInfo FCNCSystemInfo;              // under FConnectionStateLock (cleared by the connection-state handler)
  uint64_t FConnectionGeneration = 0;         // counts connection-state changes, under FConnectionStateLock
  std::unique_ptr<TConnectionManager> FConnectionManager;
  TConnectionState FConnectionState = cncs_Disconnected;
  std::unique_ptr<TConnectionStateChangeEvents> FConnectionStateChangeEvents;
  TSmartCriticalSection FConnectionStateLock;
  std::unique_ptr<TControllerSettings> FControllerSettings;
  std::unique_ptr<TControllerSettingsLink> FControllerSettingsLink;
  // Job time on the 32-bit millisecond tick (its wrap is allowed for).
  uint32_t FExecutionTime = 0;
  uint32_t FExecutionTimeBPoint = 0;
  uint32_t FExecutionTimeEPoint = 0;
  TStateMachine FExecutionTimeStateMachine = smInit;
  bool FInCompiling = false;
  bool FInProjectFileLoading = false;
  bool FInProjectFileSaving = false;
  uint32_t FInterpBufferSize = 2000;
  uint32_t FInterpSampleTime = 4;
  TFlagState FJobContinueIsRequestState = flgsUndefined;
  TFlagState FJobStartIsRequestState = flgsUndefined;
  std::unique_ptr<TJogManager> FJogManager;
  int64_t FKeepAliveTimer = 0;  // monotonic ms of the next keep-alive increment (board thread)
  int32_t FLastCompileErrorCode = 0;
  int32_t FLastCompileErrorCodeLine = 0;
  int32_t FLastCompileErrorFileLine = 0;
  QString FLastCompileErrorFileName;
  QString FLastCompileErrorMessage;
  // The compile error last written to the CNC log, until a compilation goes through: starts refused again and again
  // for the same error (a client retrying them) log it once.
  QString FLoggedCompileError;
  bool FCompileErrorInThisCompile = false;
  std::unique_ptr<ILogManager> FLogManager;
  QString FMachine;
  QString FMachineBackupPath;
  QString FMachineCustomizePath;
  QString FMachineMacrosPath;
  QString FMachineMediaPath;
  QString FMachinePath;
  // Set when the machine folder did not exist before this start: a machine name nobody set up (a mistyped one, or
  // a new machine). Reported before any question about its files, and in the "Files Check" details.
  QString FNewMachineNote;
  QString FMachineRunPath;
  QString FMachineVmPath;
  QString FMachineWorkOrdersPath;
  int8_t FMacroInputIsRequestState = -1;
  std::unique_ptr<TMessagesManager> FMessagesManager;
  std::unique_ptr<TMRUManager> FMRUManager;
  std::unique_ptr<TNGCParameters> FNGCParameters;
  std::unique_ptr<TNGCPositions> FNGCPositions;
  std::unique_ptr<TNGCTools> FNGCTools;
  QString FOpenSSLDLLPath;
  TOperatorRequestInfo FOperatorRequestInfo;
  TSmartCriticalSection FOperatorRequestLock;
  std::unique_ptr<TProgramSettings> FProgramSettings;
  mutable std::mutex FPublishedSettingsLock;
  QString FPublishedWorkOrdersGCodeFilesFolder;
  TCNCProgramStopReason FProgramStopReason = cnsr_None;
  std::unique_ptr<TSmartCriticalSection> FProgramStopReasonCriticalSection;
  std::unique_ptr<IProjectManagerLink> FProjectManager;
  std::unique_ptr<TKyronDataMonitor> FKyronDataMonitor;
  TFlagState FResumeIsRequestState = flgsUndefined;
  QString FSamplesPath;
  std::unique_ptr<IServiceServersLink> FServiceServersManager;
  TPendixInputData FPendixData;
  std::unique_ptr<TSmartCriticalSection> FPendixDataCriticalSection;
  std::unique_ptr<IPendixManagerLink> FPendixManager;
  TStateMachine FStateMachineMemory = smDisconnected;
  std::unique_ptr<TTargetKyronAccess> FTargetKyronAccess;
  TToolPathMode FToolPathMode = tpmd_ModelTool;
  std::unique_ptr<QTimer> FUpdateTimer;
  std::unique_ptr<TUpdateTimerEvents> FUpdateTimerEvents;
  TUserControlMode FUserControlMode = ucmdMachine;
  QString FUserDataPath;
  std::unique_ptr<IWorkOrderManagerLink> FWorkOrderManager;

  // Liveness of the handlers hooked into the board link and the accessory, one per hook: revoked (waiting for a
  // running call) before anything they touch is freed.
  std::shared_ptr<TSubscriptionToken> FBoardHandlersToken;      // refresh handler (board thread)
  std::shared_ptr<TSubscriptionToken> FConnectionHandlerToken;  // connection-state handler (any thread)
  std::shared_ptr<TSubscriptionToken> FPendixHandlerToken;      // accessory input (reader thread)
  std::unique_ptr<TBoardHost> FBoardHost;
  bool FHostInstalled = false;
};
