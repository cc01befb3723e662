// Construction and destruction of the CNC manager, its properties, the board-link hosts and connection handler, the
// operator requests and the program file.
#include "vxCNCManager.h"

#include "vxAlarmsWarningsManager.h"
#include "vxCNCManagerPrivate.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsLink.h"
#include "vxGNUGetTextUtils.h"
#include "vxIGCodeEditor.h"
#include "vxILogManager.h"
#include "vxJogManager.h"
#include "vxKyronDataMonitor.h"
#include "vxMRUManager.h"
#include "vxMessagesManager.h"
#include "vxModuleInfo.h"
#include "vxNGCParameters.h"
#include "vxNGCPositions.h"
#include "vxNGCTools.h"
#include "vxProgramSettings.h"
#include "vxTargetKyronAccess.h"
#include "vxTimeUtils.h"
#include "vxUnitsUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <exception>

Q_LOGGING_CATEGORY(lcCNCManager, "vx.machine.cncmanager")

// ---------------------------------------------------------------------------------------------------------------------
// The host of the board link's connect sequence, connect dialog and firmware manager.

class TCNCManager::TBoardHost final : public IBoardConnectionHost {
 public:
  // Keeps only a reference and reads the owner's fields at each call, so the host can be built in
  // the constructor, before the managers exist. Until they do, the pointer answers are null.
  explicit TBoardHost(TCNCManager& Owner) : FOwner(Owner) {}

  TTargetKyronAccess* TargetKyronAccess() override { return FOwner.FTargetKyronAccess.get(); }
  IControllerSettingsLink* ControllerSettings() override { return FOwner.FControllerSettingsLink.get(); }
  QString UserDataPath() override { return FOwner.FUserDataPath; }
  QString MachinePath() override { return FOwner.FMachinePath; }
  TConnectionState ConnectionState() override { return FOwner.ConnectionState(); }
  TConnectionStateChangeEvents* ConnectionStateChangeEvents() override {
    return FOwner.FConnectionStateChangeEvents.get();
  }
  void AddToCNCLog(const QString& Text, TEventType EventType) override {
    // Text that arrives while there is no log manager is dropped.
    if (FOwner.FCNCLogManager) FOwner.FCNCLogManager->Add(Text, EventType);
  }
  QString ResourceIP() override {
    // The default address answers until the program settings have been created.
    return FOwner.FProgramSettings ? FOwner.FProgramSettings->ResourceIP : QString::fromLatin1(DefaultResourceIP);
  }
  bool EnableOverwriteCNCBoardSettingsAtConnection() override {
    // Without program settings the answer is no, so the board's settings are not overwritten by
    // default.
    return FOwner.FProgramSettings && FOwner.FProgramSettings->EnableOverwriteCNCBoardSettingsAtConnection;
  }
  TJobState ServiceConnect(bool UseFastMode) override { return FOwner.FServices.ServiceConnect(UseFastMode); }
  // The monitor's four blocks follow the board: read in the background while it is connected, not otherwise.
  void UpdateSymbols() override {
    TKyronDataMonitor* monitor = FOwner.FKyronDataMonitor.get();
    if (monitor == nullptr) return;
    // Read once through the locked accessor, so the four blocks get the same value even if the
    // state changes during the loop.
    const bool connected = FOwner.ConnectionState() == cncs_Connected;
    for (TKyronDataMonitor::TBlock b :
         {TKyronDataMonitor::mbA, TKyronDataMonitor::mbB, TKyronDataMonitor::mbC, TKyronDataMonitor::mbD})
      monitor->SetEnabledBlock(b, connected);
  }

 private:
  TCNCManager& FOwner;
};

// ---------------------------------------------------------------------------------------------------------------------
// Construction and destruction.

TCNCManager::TCNCManager(TCNCManagerServices Services) : FServices(std::move(Services)) {
  // A service left empty by the caller is the build's own.
  const TCNCManagerServices defaults = DefaultCNCManagerServices();
  // Each service is tested on its own, so a caller can supply just one, say CreatePendixManager,
  // and still get the defaults for the rest.
  if (!FServices.CreateProjectManager) FServices.CreateProjectManager = defaults.CreateProjectManager;
  if (!FServices.CreateWorkOrderManager) FServices.CreateWorkOrderManager = defaults.CreateWorkOrderManager;
  if (!FServices.CreateServiceServersManager)
    FServices.CreateServiceServersManager = defaults.CreateServiceServersManager;
  if (!FServices.CreatePendixManager) FServices.CreatePendixManager = defaults.CreatePendixManager;
  if (!FServices.OpenGLAvailable) FServices.OpenGLAvailable = defaults.OpenGLAvailable;
  if (!FServices.ServiceUIIsBusy) FServices.ServiceUIIsBusy = defaults.ServiceUIIsBusy;
  if (!FServices.ServiceUIAvailable) FServices.ServiceUIAvailable = defaults.ServiceUIAvailable;
  if (!FServices.ServiceConnect) FServices.ServiceConnect = defaults.ServiceConnect;

  FCNCSystemInfo.Init();
  FOperatorRequestInfo.Init();
  FPendixData.Init();
  FAvailableFeatures.Clear();
  // The three tokens must exist from construction on, because the destructor revokes them without
  // a null check, even when start-up never hooked a handler.
  FBoardHandlersToken = std::make_shared<TSubscriptionToken>();
  FConnectionHandlerToken = std::make_shared<TSubscriptionToken>();
  FPendixHandlerToken = std::make_shared<TSubscriptionToken>();
  FBoardHost = std::make_unique<TBoardHost>(*this);
  FConnectionStateChangeEvents = std::make_unique<TConnectionStateChangeEvents>(true);
  GNURetranslateManager().UpdateLocaleInfos(GetLocaleFolder());
  FUpdateTimerEvents = std::make_unique<TUpdateTimerEvents>(false);
  FUpdateTimer = std::make_unique<QTimer>();
  // Only the period is set here. The timer stays off until SetUpdateTimerEnabled(true), so no tick
  // runs before the managers are built.
  FUpdateTimer->setInterval(kUpdateTimerIntervalMs);
  QObject::connect(FUpdateTimer.get(), &QTimer::timeout, this, [this]() { UpdateTimerTimer(); });
}

TCNCManager::~TCNCManager() {
  // The board thread and the connection events must not reach anything freed below, whatever DetachActivities did:
  // their handlers are withdrawn (waiting for a call in progress) and the host is removed first.
  FBoardHandlersToken->Revoke();
  FConnectionHandlerToken->Revoke();
  FPendixHandlerToken->Revoke();
  if (FTargetKyronAccess) FTargetKyronAccess->SetOnRefreshDataDone({});
  // The global host is cleared only if it is still this object; a host installed by someone else
  // since then is left in place. The axis data source below follows the same rule.
  if (FHostInstalled && KyronMachineHost() == this) SetKyronMachineHost(nullptr);
  FHostInstalled = false;
  if (FNGCPositions && GetAxisDataSource() == FNGCPositions.get()) SetAxisDataSource(nullptr);
  FUpdateTimer->stop();

  if (FPendixManager) FPendixManager->SetOnDeviceInputData({});
  if (FLogManager) FLogManager->ResetMemo();
  // The explicit resets set the order of destruction. Left to the members, it would be the reverse
  // of their declaration: FTargetKyronAccess, for example, is declared after FKyronDataMonitor and
  // would be freed before it.
  FServiceServersManager.reset();
  FUpdateTimerEvents.reset();
  FConnectionStateChangeEvents.reset();
  FUpdateTimer.reset();
  FWorkOrderManager.reset();
  FProjectManager.reset();
  FProgramStopReasonCriticalSection.reset();
  FProgramSettings.reset();
  FNGCParameters.reset();
  FNGCPositions.reset();
  FNGCTools.reset();
  FMRUManager.reset();
  FMessagesManager.reset();
  FLogManager.reset();
  FJogManager.reset();
  FControllerSettingsLink.reset();
  FControllerSettings.reset();
  FCNCSystemInfo.Init();
  FConnectionManager.reset();
  FCNCLogManager.reset();
  FAlarmsWarningsManager.reset();
  FPendixManager.reset();
  FPendixDataCriticalSection.reset();
  FKyronDataMonitor.reset();
  if (FTargetKyronAccess) {
    // An exception that left the destructor would end the program, so a failing disconnect is only
    // logged and the board object is still freed below.
    try {
      UnhookAndDisconnectBoard();
    } catch (...) {
      LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    }
    FTargetKyronAccess.reset();  // stops and frees the board thread
  }
}

IBoardConnectionHost& TCNCManager::BoardConnectionHost() { return *FBoardHost; }

void TCNCManager::UnhookAndDisconnectBoard() {
  // One lock covers the whole sequence, so no other holder of the board lock gets in between the
  // withdrawal of the handlers and the disconnect.
  TTargetKyronLock lock(*FTargetKyronAccess);
  TTargetKyron& target = lock.Target();
  // The handlers are cleared first so that the disconnect does not call back into the manager.
  // When the destructor gets here, FConnectionStateChangeEvents has already been freed.
  target.SetOnCheckSymbols({});
  target.SetOnConnectionPhaseLog({});
  target.SetOnConnectionStateChange({});
  target.Disconnect();
}

// ---------------------------------------------------------------------------------------------------------------------
// Small helpers.

void TCNCManager::LogItem(TCNCLogItem Item, const TFormatArgs& Args) {
  // Safe to call before the log manager is created and after it is freed: the entry is then
  // dropped.
  if (FCNCLogManager) FCNCLogManager->Add(Item, Args);
}

bool TCNCManager::RunAsAPIServer() const { return CmdLine().RunAsApiServer.Given; }

TStateMachine TCNCManager::BoardState() {
  // Without a monitor the board counts as disconnected, so callers need no null check of their
  // own.
  return FKyronDataMonitor ? FKyronDataMonitor->StateMachine() : smDisconnected;
}

bool TCNCManager::WriteBoardCommand(const char* Symbol) { return WriteBoardValue(Symbol, 1); }

bool TCNCManager::StartBoardJob() {
  // A failed write returns without waiting, as there is no start for the monitor to see.
  if (!WriteBoardCommand("INTFMON.StartJob")) return false;
  if (FKyronDataMonitor) FKyronDataMonitor->UpdateBlockA(kJobStartRefreshCycles);
  // True means that StartJob was written; how the wait above ended is not part of the result.
  return true;
}

bool TCNCManager::WriteBoardValue(const char* Symbol, int32_t Value) {
  if (!FTargetKyronAccess) return false;
  // Without a link there is nothing to write to; trying would leave the board object in its error state, where the
  // connection can no longer be opened until it is closed first.
  if (FTargetKyronAccess->ConnectionState() == cncs_Disconnected) {
    qCWarning(lcCNCManager, "%s not written: the board is not connected", Symbol);
    return false;
  }
  return FTargetKyronAccess->WriteValue(Value, Symbol, kBoardCommandRetries);
}

void TCNCManager::SetUpdateTimerEnabled(bool Value) {
  // Starting a timer that already runs begins its 50 ms interval anew. QTimer must be started and
  // stopped on the thread it lives in, so this is a main-thread call.
  if (Value)
    FUpdateTimer->start();
  else
    FUpdateTimer->stop();
}

// ---------------------------------------------------------------------------------------------------------------------
// Interface reads.

TConnectionState TCNCManager::ConnectionState() {
  TCriticalSectionLocker lock(FConnectionStateLock);
  return FConnectionState;
}

TCNCSystemInfo TCNCManager::CNCSystemInfo() {
  // The caller gets a copy made under the lock, because the connection-state handler may clear the
  // record from another thread.
  TCriticalSectionLocker lock(FConnectionStateLock);
  return FCNCSystemInfo;
}

TCNCSystemIdentity TCNCManager::CNCSystemIdentity() {
  TCriticalSectionLocker lock(FConnectionStateLock);
  // The three values are taken under one lock, so HasData and the two identifiers describe the
  // same reading of the board.
  return {FCNCSystemInfo.HasData, FCNCSystemInfo.ApplicationInfo.KyronCPUID,
          FCNCSystemInfo.ApplicationInfo.SerialNumber};
}

TOperatorRequestInfo TCNCManager::OperatorRequestInfo() {
  TCriticalSectionLocker lock(FOperatorRequestLock);
  return FOperatorRequestInfo;
}

QString TCNCManager::HUDUserMessage() { return FProjectManager ? FProjectManager->HUDUserMessage() : QString(); }

void TCNCManager::AttachGCodeEditor(IGCodeEditor& Editor) {
  // The handler captures this manager, so the editor must be detached before the manager is
  // destroyed. A handler set on OnChange earlier is replaced.
  Editor.OnChange = [this](IGCodeEditor*) {
    if (!FSettingGCodeSources && FProjectManager) FProjectManager->SetModified(true);
  };
  SetActiveGCodeEditor(&Editor);
}

void TCNCManager::DetachGCodeEditor(IGCodeEditor& Editor) {
  Editor.OnChange = nullptr;
  // Another editor may have taken over meanwhile: after attaching A and then B, detaching A only
  // unhooks A, and B stays active.
  if (FActiveGCodeEditor == &Editor) SetActiveGCodeEditor(nullptr);
}

// Having no editor counts as having an empty one.
bool TCNCManager::ActiveGCodeEditorEmpty() { return FActiveGCodeEditor == nullptr || FActiveGCodeEditor->GetIsEmpty(); }

TCNCAvailableFeatures TCNCManager::AvailableFeatures() {
  TCriticalSectionLocker lock(FAvailableFeaturesLock);
  return FAvailableFeatures;
}

// ---------------------------------------------------------------------------------------------------------------------
// IKyronMachineHost.

int32_t TCNCManager::ControllerSettingsValueByName(const QString& Name) {
  // 0 also stands for settings that are not created yet, so a caller cannot tell that case from a
  // stored 0.
  return FControllerSettings ? FControllerSettings->GetValueByName(Name) : 0;
}

int32_t TCNCManager::AUXParametersCount() {
  return FControllerSettings ? FControllerSettings->AUXParametersCount() : 0;
}

double TCNCManager::MAPDAxis(int32_t AxisIndex) {
  if (!FProgramSettings) return 0.0;
  const TProgramSettings& s = *FProgramSettings;
  // The order of the list is the axis index: index 4 gives MAPDAxisB, while 6 or -1 falls outside
  // the range check and gives 0.0.
  const double values[] = {s.MAPDAxisX, s.MAPDAxisY, s.MAPDAxisZ, s.MAPDAxisA, s.MAPDAxisB, s.MAPDAxisC};
  return AxisIndex >= 0 && AxisIndex < 6 ? values[AxisIndex] : 0.0;
}

int32_t TCNCManager::GetCoordSystemIndex(int32_t AxisNumber) {
  return FNGCParameters ? FNGCParameters->GetCoordSystemIndex(AxisNumber) : 0;
}

double TCNCManager::GetNGCParameterValue(int32_t Number) {
  return FNGCParameters ? FNGCParameters->GetValue(Number) : 0.0;
}

TCNCSimulatorState TCNCManager::SimulatorState() {
  // Without a project manager nothing can be simulating, hence idle.
  return FProjectManager ? FProjectManager->SimulatorState() : csst_Idle;
}

TCNCSimulatorAxesInfo TCNCManager::SimulatorAxesInfo() {
  return FProjectManager ? FProjectManager->SimulatorAxesInfo() : TCNCSimulatorAxesInfo{};
}

void TCNCManager::SimulatorProgramStop() {
  if (FProjectManager) FProjectManager->SimulatorProgramStop();
}

// ---------------------------------------------------------------------------------------------------------------------
// Board-link handlers.

void TCNCManager::ConnectionStateChangeEvent(void* Sender, TConnectionState State) {
  {
    // The lock covers only the update of the fields and is released before the listeners are
    // notified, so a listener that asks for ConnectionState() does not find it held by this call.
    TCriticalSectionLocker lock(FConnectionStateLock);
    // Logged before the assignment, while FConnectionState still holds the old state that the
    // entry needs.
    LogItem(clgi_ChangeConnectionState, {static_cast<int>(FConnectionState), static_cast<int>(State)});
    FConnectionState = State;
    FCNCSystemInfo.Init();  // read again for the new connection
    // Lets UpdateCNCSystemInfo notice a change that came while it was asking the board. A copy
    // taken at generation 4 is thrown away once the counter stands at 5.
    ++FConnectionGeneration;
  }
  // Synchronised event: raised off the main thread, the listeners are called there later (queued, never waited for).
  FConnectionStateChangeEvents->Notify(
      [Sender, State](const TConnectionStateChangeMethod& Handler) { Handler(Sender, State); });
}

// ---------------------------------------------------------------------------------------------------------------------
// Compile events of the project manager.

void TCNCManager::HookProjectManager() {
  TProjectManagerEvents events;
  events.CompileBegin = [this](int32_t Mode) { DoCompileBegin(Mode); };
  events.CompileClear = [this]() {
    // The forwarding handlers look up the manager's public event when they fire, so a listener may
    // be assigned or removed after this hook-up.
    if (OnCompileClear) OnCompileClear(this);
  };
  events.CompileEnd = [this](int32_t Mode) { DoCompileEnd(Mode); };
  events.CompileMessage = [this](int32_t Line, int32_t Code, int32_t FileLine, const QString& FileName,
                                 const QString& Msg) { DoCompileMessage(Line, Code, FileLine, FileName, Msg); };
  // With no active editor the compiler gets an empty source text.
  events.GCodeGetSources = [this]() { return FActiveGCodeEditor ? FActiveGCodeEditor->GetText() : QString(); };
  events.GCodeSetSources = [this](const TTextPieces& Code) {
    if (!FActiveGCodeEditor) return;
    // A program loaded or closed is put into the editor: no edit of the program.
    const QScopedValueRollback<bool> setting(FSettingGCodeSources, true);
    // The guard above puts the flag back when the scope ends, also after an exception; a flag left
    // set would stop later edits from marking the program modified.
    FActiveGCodeEditor->SetTextInPieces(Code);
  };
  events.CompileProgress = [this](int32_t Progress) {
    if (OnCompileProgress) OnCompileProgress(this, Progress);
  };
  events.SimulatorUpdate = [this](int64_t DataIndex) {
    if (OnSimulatorUpdate) OnSimulatorUpdate(this, DataIndex);
  };
  FProjectManager->SetEvents(events);
}

void TCNCManager::DoCompileBegin(int32_t Mode) {
  // Set before the features are recomputed and the listener is called, so both already find the
  // compilation running. DoCompileEnd clears it at the same point for the same reason.
  FInCompiling = true;
  // Cleared for each compilation; DoCompileMessage sets it at the first non-zero code, and
  // DoCompileEnd reads it to tell whether the run went through.
  FCompileErrorInThisCompile = false;
  GetAndUpdateAvailableFeatures();
  if (OnCompileBegin) OnCompileBegin(this, Mode);
}

void TCNCManager::DoCompileEnd(int32_t Mode) {
  FInCompiling = false;
  if (!FCompileErrorInThisCompile) FLoggedCompileError.clear();  // it went through: the next error is news again
  GetAndUpdateAvailableFeatures();
  if (OnCompileEnd) OnCompileEnd(this, Mode);
}

void TCNCManager::DoCompileMessage(int32_t Line, int32_t Code, int32_t FileLine, const QString& FileName,
                                   const QString& Msg) {
  // The last-error fields take over every message, including one with code 0, so they describe the
  // latest message and not necessarily an error.
  FLastCompileErrorCode = Code;
  FLastCompileErrorCodeLine = Line;
  FLastCompileErrorFileLine = FileLine;
  FLastCompileErrorFileName = FileName;
  FLastCompileErrorMessage = Msg;
  if (OnCompileMessage) OnCompileMessage(this, Line, Code, FileLine, FileName, Msg);
  // Code 0 is no error: the listener has been told, but the compilation is not marked as failed
  // and nothing is logged.
  if (Code == 0) return;
  FCompileErrorInThisCompile = true;
  const QString logged = QStringLiteral("%1|%2|%3|%4|%5").arg(Code).arg(Line).arg(FileLine).arg(FileName, Msg);
  // Compared with the last logged error only: A, A, B is logged as A, B, and a further A is logged
  // again.
  if (logged == FLoggedCompileError) return;
  FLoggedCompileError = logged;
  LogItem(clgi_CompileMessageEvent, {Code, Line, FileLine, FileName, Msg});
}

// ---------------------------------------------------------------------------------------------------------------------
// Operator requests (held only in the API-server mode).

bool TCNCManager::OperatorRequestSet(const TOperatorRequestInfo& RequestInfo) {
  if (!RunAsAPIServer()) return false;
  // Written before the check below, so a request that is then refused shows up in the log as well.
  if (CmdLine().LogOperatorRequestResponse && FCNCLogManager)
    FCNCLogManager->Add(QStringLiteral("OPERATOR REQ/RES -> REQUEST SET : %1").arg(RequestInfo.ToString()), etInfo);
  TCriticalSectionLocker lock(FOperatorRequestLock);
  // One request is held at a time, and a second is refused until OperatorRequestClear. Test and
  // store share the lock, so two threads cannot both find the place free.
  if (FOperatorRequestInfo.RequestType != orqtNone) return false;
  FOperatorRequestInfo = RequestInfo;
  return true;
}

bool TCNCManager::OperatorResponseSet(const TOperatorResponseInfo& ResponseInfo) {
  if (!RunAsAPIServer()) return false;
  // Works on a copy, so FOperatorRequestLock is not held while the project manager handles the
  // response and that code may set or clear the request itself.
  const TOperatorRequestInfo request = OperatorRequestInfo();
  if (CmdLine().LogOperatorRequestResponse && FCNCLogManager) {
    FCNCLogManager->Add(QStringLiteral("OPERATOR REQ/RES -> RESPONSE SET : Request {%1} | Response { %2 }")
                            .arg(request.ToString(), ResponseInfo.ToString()),
                        etInfo);
  }
  return FProjectManager && FProjectManager->DoOperatorResponseSet(request, ResponseInfo);
}

bool TCNCManager::OperatorRequestClear() {
  if (!RunAsAPIServer()) return false;
  {
    TCriticalSectionLocker lock(FOperatorRequestLock);
    // Resetting the record is what lets the next OperatorRequestSet pass its orqtNone check.
    // Clearing when no request is pending also succeeds.
    FOperatorRequestInfo.Init();
  }
  if (CmdLine().LogOperatorRequestResponse && FCNCLogManager)
    FCNCLogManager->Add(QStringLiteral("OPERATOR REQ/RES -> REQUEST CLEAR"), etInfo);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Program file and system information.

bool TCNCManager::ProjectFileLoad(const QString& FileName) {
  LogItem(clgi_ProjectFileLoadBegin, {FileName});
  // FileBusy() reports true from here until the flag is cleared after the try block, a point
  // reached both after success and after a caught exception.
  FInProjectFileLoading = true;
  bool result = false;
  try {
    const QString name = FileName.trimmed();
    // An empty name, a missing file or a folder ends in false without touching the loaded program.
    if (!name.isEmpty() && QFileInfo(name).isFile() && FProjectManager) {
      FProjectManager->Load(name);
      // The list gets the name the project manager holds after loading, not the text that was
      // passed in.
      if (FMRUManager) FMRUManager->Push(FProjectManager->FileName());
      // The result of the analysis is not looked at: a program with compile errors still counts as
      // loaded, and its errors arrive through DoCompileMessage.
      ExecuteProgramAnalysis();
      result = true;
    }
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    result = false;
  }
  FInProjectFileLoading = false;
  // Written for each outcome, so every begin entry in the log has its end entry with the result.
  LogItem(clgi_ProjectFileLoadEnd, {FileName, result});
  return result;
}

bool TCNCManager::ProjectFileSave(const QString& FileName) {
  FInProjectFileSaving = true;
  bool result = false;
  try {
    const QString name = FileName.trimmed();
    // The file itself need not exist, but its folder must; it is not created here. The tests run
    // from left to right, so SaveToFile is reached only when the others hold.
    if (!name.isEmpty() && QFileInfo(name).absoluteDir().exists() && FProjectManager &&
        FProjectManager->SaveToFile(FileName)) {
      // Only a save that succeeded enters the list of recent files.
      if (FMRUManager) FMRUManager->Push(FProjectManager->FileName());
      result = true;
    }
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    result = false;
  }
  FInProjectFileSaving = false;
  return result;
}

bool TCNCManager::UpdateCNCSystemInfo() {
  // The record is worked on as a copy: the connection-state handler may clear it from another thread meanwhile, and
  // no lock of this object is held while the board is asked.
  TCNCSystemInfo info;
  TCNCSystemInfoSources sources;
  uint64_t generation;
  {
    TCriticalSectionLocker lock(FConnectionStateLock);
    info = FCNCSystemInfo;
    // Taken under the same lock as the record, so the number belongs to exactly this copy.
    generation = FConnectionGeneration;
    sources.ConnectionState = FConnectionState;
  }
  sources.KyronDataMonitor = FKyronDataMonitor.get();
  sources.TargetKyronAccess = FTargetKyronAccess.get();
  sources.MachineName = FMachine;
  // Handed over as a function, so the compiler version is fetched only if the update asks for it;
  // without a project manager it is empty.
  sources.CoreVersion = [this]() { return FProjectManager ? FProjectManager->CompilerVersion() : QString(); };
  // Runs without the lock, so a slow answer from the board does not block ConnectionState() or the
  // connection-state handler.
  const bool result = info.UpdateFromBoard(sources);
  TCriticalSectionLocker lock(FConnectionStateLock);
  if (generation != FConnectionGeneration) return false;  // cleared for a new connection: read again next time
  // Stored even when the update reports false, so the record then holds whatever UpdateFromBoard
  // left in it.
  FCNCSystemInfo = info;
  return result;
}

void TCNCManager::PublishProgramSettings() {
  if (!FProgramSettings) return;
  // The settings object is read before the lock is taken and only on the main thread; other
  // threads see just the published copy, which the lock guards.
  const QString folder = FProgramSettings->WorkOrdersGCodeFilesFolder;
  std::lock_guard lock(FPublishedSettingsLock);
  FPublishedWorkOrdersGCodeFilesFolder = folder;
}

QString TCNCManager::PublishedWorkOrdersGCodeFilesFolder() const {
  std::lock_guard lock(FPublishedSettingsLock);
  // The returned string is copied while the lock is held, so a publication at the same moment
  // cannot change it halfway.
  return FPublishedWorkOrdersGCodeFilesFolder;
}

void TCNCManager::RefreshSimulationOption() {
  // With either object missing the simulator keeps its present option, which is why the call has
  // to be repeated once both exist.
  if (!FProjectManager || !FProgramSettings) return;
  // Either source is enough to switch the simulator off: with the command-line switch given,
  // clearing the program setting does not turn it on again.
  FProjectManager->SetSimulatorDisabledByOption(FProgramSettings->DisableToolpathSimulationDataGeneration ||
                                                CmdLine().DisableToolpathSimulationDataGeneration);
}
