/*
 * Keeps a CNC manager running without a main window. The constructor hooks the manager, loads the
 * settings and starts the servers; from then on the timer, the tray and outside callers drive the
 * methods. Each tick reads fresh board data, while some compilations and dialogs, a connection and
 * a write of board settings pause that one timer. The pauses are not counted, so a single start
 * ends them however many stops came before. Changed settings are copied into the manager's own
 * objects, never swapped for them, so pointers to those objects stay good.
 */
#include "vxServiceDataModule.h"

#include "vxApplicationStartUp.h"
#include "vxBoardAddressChange.h"
#include "vxCNCManager.h"
#include "vxConnectSequence.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMRUManager.h"
#include "vxModuleInfo.h"
#include "vxMessagesManager.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxPlainGCodeEditor.h"
#include "vxProgramSettings.h"
#include "vxProjectManagerTypes.h"
#include "vxServiceDesktopFile.h"
#include "vxServiceDialogFollowUp.h"
#include "vxServiceServersManager.h"
#include "vxServicesLog.h"
#include "vxTThreadWrapper.h"
#include "vxTargetKyronAccess.h"
#include "vxTimeUtils.h"
#include "vxUnitsUtils.h"
#include "vxXMLMemento.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The timer of the module ticks every millisecond; the tray actions are brought up to date every 250 ms.
constexpr int kModuleTimerIntervalMs = 1;
constexpr int64_t kUpdateActionsPeriodMs = 250;

// Not owned: the constructor sets it and the destructor clears it, so a second module alive at the
// same time would take its place.
TServiceDataModule* GModule = nullptr;

// Begin and end of a compilation both ask this, so a mode that stops the timer is also one that
// starts it again.
bool PausesBoardRefresh(int32_t Mode) {
  return Mode == cmmd_MDI || Mode == cmmd_Macro || Mode == cmmd_Program || Mode == cmmd_ProgramForAnalysis;
}

// Clears the busy flag and restarts the timers however the dialog ends.
class TBusyScope {
 public:
  // End must hold a callable and must not throw: it runs in the destructor, where an exception
  // would end the program. Copying is deleted so that it runs once.
  explicit TBusyScope(std::function<void()> End) : FEnd(std::move(End)) {}
  ~TBusyScope() { FEnd(); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  std::function<void()> FEnd;
};

}  // namespace

TServiceDataModule* ServiceDataModule() { return GModule; }

TServiceDataModule::TServiceDataModule(TCNCManager& Manager, TServiceServersManager* Servers, IServiceModuleUi* Ui,
                                       std::unique_ptr<IGCodeEditor> GCodeEditor, QObject* Parent)
    : QObject(Parent),
      FManager(Manager),
      FServers(Servers),
      FUi(Ui),
      FGCodeEditor(GCodeEditor ? std::move(GCodeEditor) : std::make_unique<TPlainGCodeEditor>()) {
  GModule = this;
  FUpdateTimer.setInterval(kModuleTimerIntervalMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TServiceDataModule::UpdateTimerTimer);
  SetDesktopManager(this);
  // Replies and screens convert with the units the program settings hold at that moment.
  SetUnitsModeProvider([settings = FManager.ProgramSettings()]() { return settings->UnitsMode; });
  HookManager();
  // The settings must be loaded before StartServers hands them to the servers and before the
  // simulation option is worked out from them.
  LoadDesktop();
  StartServers();
  FManager.RefreshSimulationOption();
  FUpdateTimer.start();
  // The tray gets a reference to this module and may ask for action states at once, so it comes
  // after the manager, the settings and the servers are set up.
  if (FUi) FUi->ShowTray(*this);
  // Connecting waits for the board; it runs from the message loop, once the servers answer.
  if (FManager.ProgramSettings()->EnableAutoConnection) QTimer::singleShot(0, this, [this]() { Connect(); });
  // The tray's captions in the language the desktop file named, and in every language chosen later.
  GNURetranslateManager().Add(this, [this](QObject*) {
    if (FUi) FUi->Retranslate();
  });
  // LoadDesktop ran before the registration above, so the captions are set once here for the
  // language already in force.
  if (FUi) FUi->Retranslate();
}

TServiceDataModule::~TServiceDataModule() {
  FUpdateTimer.stop();
  GNURetranslateManager().Remove(this);
  try {
    // An exception must not leave a destructor, as that would end the program; once caught, the
    // steps below still run.
    FManager.DetachActivities(false);
  } catch (...) {
    LogCaughtException(lcServiceModule, Q_FUNC_INFO, "detach");
  }
  SaveDesktop();
  // The three hooks capture this module, and the manager lives on after it, so they are emptied
  // before the module is gone.
  FManager.OnCompileBegin = nullptr;
  FManager.OnCompileEnd = nullptr;
  FManager.OnCompileClear = nullptr;
  // The editor is freed with this module's members, so the manager has to let go of it first.
  FManager.DetachGCodeEditor(*FGCodeEditor);
  SetUnitsModeProvider(nullptr);
  // Callers must never reach a freed module through the global reference.
  if (DesktopManager() == this) SetDesktopManager(nullptr);
  GModule = nullptr;
}

void TServiceDataModule::HookManager() {
  // An MDI, a macro, a program run from its start and an analysis keep the board refresh of this timer out of their
  // way; the other compilations (from a line, for a resume) leave it running.
  FManager.OnCompileBegin = [this](void*, int32_t Mode) {
    if (PausesBoardRefresh(Mode)) FUpdateTimer.stop();
  };
  FManager.OnCompileEnd = [this](void*, int32_t Mode) {
    if (PausesBoardRefresh(Mode)) FUpdateTimer.start();
  };
  FManager.OnCompileClear = [this](void*) { FManager.ResetExecutionTime(); };
  // The hidden editor holds the program: what changes its text marks the program modified.
  FManager.AttachGCodeEditor(*FGCodeEditor);
}

void TServiceDataModule::LoadDesktop() {
  // A file that has no readable settings keeps them: the defaults are used and never written over them.
  FProgramSettingsUnread = LoadServiceDesktop(FManager);
}

bool TServiceDataModule::SaveDesktop() {
  if (SaveServiceDesktop(FManager, !FProgramSettingsUnread)) {
    FProgramSettingsUnread = false;
    return true;
  }
  // A failed write is logged and answered with false; the callers in this module carry on
  // regardless.
  qCWarning(lcServiceModule) << "desktop file not written:" << ServiceDesktopFileName(FManager);
  return false;
}

void TServiceDataModule::StartServers() {
  // A program without service servers passes nullptr, and there is nothing to start.
  if (!FServers) return;
  FServers->AssignSettings(*FManager.ProgramSettings());
  FServers->Start();
}

// ---- Timer and board data ----

void TServiceDataModule::UpdateTimerTimer() {
  ForceProgramNumberFormat();
  const int64_t now = GetTickCount64();
  // The time starts at 0, so the first tick updates the actions at once. After an update at 1000
  // ms the next time is 1250, and as the test is strict, the next update comes at 1251 ms at the
  // earliest.
  if (FUpdateActionsTime < now) {
    FUpdateActionsTime = now + kUpdateActionsPeriodMs;
    if (FUi) FUi->UpdateActions();
  }
  RefreshBoardData();
}

void TServiceDataModule::RefreshBoardData() {
  // Called from a timer slot, and Qt does not support exceptions passing through its event loop. A
  // failure skips the remaining blocks of this pass; the next tick tries them all again.
  try {
    FManager.UpdateCNCSystemInfo();
    if (TKyronDataMonitor* monitor = FManager.KyronDataMonitor()) {
      monitor->UpdateBlockA();
      monitor->UpdateBlockB();
      monitor->UpdateBlockC();
    }
  } catch (...) {
    LogCaughtException(lcServiceModule, Q_FUNC_INFO);
  }
}

void TServiceDataModule::UpdateSymbols() {
  if (TKyronDataMonitor* monitor = FManager.KyronDataMonitor()) {
    const bool connected = FManager.ConnectionState() == cncs_Connected;
    monitor->SetEnabledBlockA(connected);
    monitor->SetEnabledBlockB(connected);
    monitor->SetEnabledBlockC(connected);
  }
  RefreshBoardData();
}

// ---- Connection ----

TJobState TServiceDataModule::ConnectWithoutDialog(bool& SettingsChanged) {
  // The worker writes into this local through a reference, so the method must not return before
  // WaitFor has seen the thread end.
  TConnectSequenceResult result;
  TThreadWrapper worker(true);
  worker.MainEntryPoint = [this, &result](TThreadWrapper*) {
    TConnectSequence sequence(FManager.BoardConnectionHost());
    sequence.OverwriteCNCSettings = FManager.ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection;
    result = sequence.Run();
  };
  worker.Start();
  worker.WaitFor();  // serves the worker's questions meanwhile
  SettingsChanged = result.SettingsAreChanged;
  // An abort is logged as information and an error as an error; other outcomes, or an empty text,
  // log nothing.
  if ((result.JobState == jbstError || result.JobState == jbstAbort) && !result.FailureText.isEmpty())
    FManager.BoardConnectionHost().AddToCNCLog(result.FailureText, result.JobState == jbstError ? etError : etInfo);
  return result.JobState;
}

TJobState TServiceDataModule::ServiceConnect(bool FastMode) {
  // Stays an error if something throws before the connect step has answered; an exception after it
  // leaves the answered outcome in place.
  TJobState outcome = jbstError;
  try {
    // An open connection is closed first, so a call while connected is a reconnection. If it does
    // not close, the attempt ends here, before either timer is touched.
    if (FManager.ConnectionState() == cncs_Connected) {
      FManager.ConnectionManager()->Disconnect();
      if (FManager.ConnectionState() == cncs_Connected) return jbstError;
    }
    bool settingsChanged = false;
    FUpdateTimer.stop();
    FManager.SetUpdateTimerEnabled(false);
    {
      // Restarts both timers when the block ends, also when the dialog or the sequence throws, and
      // before the project is brought up to date.
      TBusyScope restart([this]() {
        FUpdateTimer.start();
        FManager.SetUpdateTimerEnabled(true);
      });
      // Without windows FastMode has no effect, since there is no dialog whose display times it
      // could shorten.
      outcome = FUi ? FUi->ShowConnectDialog(FastMode, settingsChanged) : ConnectWithoutDialog(settingsChanged);
    }
    // Depends on settingsChanged alone, not on the outcome: replaced board settings clear the
    // project's data, otherwise only the compilation is invalidated, even after a failed attempt.
    if (ICompileStateLink* project = FManager.ProjectManager()) {
      if (settingsChanged)
        project->ClearData();
      else
        project->InvalidateCompilation();
    }
    if (TKyronDataMonitor* monitor = FManager.KyronDataMonitor(); monitor && monitor->StateMachine() == smSimulator)
      if (ISimulatorLink* simulator = FManager.ProjectManager()) simulator->SimulatorProgramStop();
    // The connect sequence may have replaced the board settings.
    FManager.RefreshSimulationOption();
  } catch (...) {
    LogCaughtException(lcServiceModule, Q_FUNC_INFO);
  }
  // Outside the try, so the monitor blocks match the real connection state after a failure too.
  UpdateSymbols();
  return outcome;
}

void TServiceDataModule::Connect() { ServiceConnect(true); }

// ---- Dialogs ----

bool TServiceDataModule::ShowUIIsBusy() const {
  // The lock covers one read. Testing the flag and then setting it are separate steps, which holds
  // together because only the main thread opens dialogs.
  std::lock_guard<std::mutex> lock(FShowUIIsBusyLock);
  return FShowUIIsBusy;
}

void TServiceDataModule::SetShowUIIsBusy(bool Value) {
  std::lock_guard<std::mutex> lock(FShowUIIsBusyLock);
  FShowUIIsBusy = Value;
}

bool TServiceDataModule::AccessAllowed(int32_t Feature) const {
  const TProgramSettings* settings = FManager.ProgramSettings();
  // Feature 0 means no restriction and passes even without settings. Any other number needs both
  // the settings and their access level manager, and is refused when either is absent.
  return Feature == 0 ||
         (settings && settings->AccessLevelManager && settings->AccessLevelManager->IsFeatureEnabled(Feature));
}

bool TServiceDataModule::BoardAtWork() const {
  TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
  // The program must not be ended from the tray while the board is at work.
  return IsBoardAtWork(monitor ? monitor->StateMachine() : smDisconnected);
}

// Leaves out the busy flag, which ActionEnabled tests for itself before it gets here.
bool TServiceDataModule::DialogAllowed(TServiceDialog Dialog) const {
  const TServiceWindowTerms* terms = FUi ? FUi->WindowTerms(Dialog) : nullptr;
  return terms && AccessAllowed(terms->AccessLevelFeature);
}

TServiceDialogResult TServiceDataModule::ShowUI(TServiceDialog Dialog) {
  // Terms can only come from FUi, so a non-null pointer also proves that FUi exists; RunDialog
  // relies on this and uses FUi unchecked.
  const TServiceWindowTerms* terms = FUi ? FUi->WindowTerms(Dialog) : nullptr;
  // Tested before the busy flag, so a dialog without terms is answered as not available even while
  // another one is showing.
  if (!terms) return sdrs_NotAvailable;
  if (ShowUIIsBusy() || !AccessAllowed(terms->AccessLevelFeature)) return sdrs_Cancelled;
  return RunDialog(Dialog, *terms);
}

TServiceDialogResult TServiceDataModule::RunDialog(TServiceDialog Dialog, const TServiceWindowTerms& Terms) {
  // A modal dialog keeps handling events, so tray actions and other requests can arrive while it
  // is open; the flag makes ShowUI cancel them.
  SetShowUIIsBusy(true);
  const bool stopTimer = Terms.PausesBoardRefresh;
  if (stopTimer) FUpdateTimer.stop();
  // Stands before the address check so that its early return also restarts the timer and clears
  // the flag. The follow-up runs inside this scope too, still busy and, where the terms say so,
  // with the timer stopped.
  TBusyScope end([this, stopTimer]() {
    if (stopTimer) FUpdateTimer.start();
    SetShowUIIsBusy(false);
  });
  // Never while the board runs a job, a jog or a homing; an open connection is closed only with the operator's yes.
  // Without the window there is nothing to close the connection for: only its "not available" box shows.
  if (Terms.ChangesBoardAddress && FUi->HasDialog(Dialog) &&
      PrepareBoardAddressChange(FManager, FManager) != bacs_Ready)
    return sdrs_Cancelled;
  TServiceDialogResult result = sdrs_Cancelled;
  try {
    // If the dialog throws, the answer stays cancelled; if only the follow-up throws, the dialog's
    // own answer is returned.
    result = FUi->ShowDialog(Dialog);
    RunDialogFollowUp(FManager, Terms.FollowUp, result);
  } catch (...) {
    LogCaughtException(lcServiceModule, Q_FUNC_INFO, Terms.Name);
  }
  return result;
}

// ---- Tray actions ----

bool TServiceDataModule::ActionEnabled(TServiceTrayAction Action) {
  const TServiceTrayActionInfo& info = ServiceTrayActionInfo(Action);
  const uint32_t mask = static_cast<uint32_t>(CmdLine().RunAsApiServer.Value);
  // The command-line value is a set of bits, and an action needs its own bit in it. With a MaskBit
  // of 4, a value of 5 lets the action through (5 & 4 = 4), while 3 disables it (3 & 4 = 0).
  if (ShowUIIsBusy() || (mask & info.MaskBit) == 0) return false;
  switch (info.Condition) {
    case strc_None: return true;
    case strc_ConnectionOpenFeature: return FManager.AvailableFeatures().Contains(cncf_ConnectionOpen);
    case strc_ConnectionCloseFeature: return FManager.AvailableFeatures().Contains(cncf_ConnectionClose);
    // The dialog is optional in the action's data; an action with this condition but no dialog
    // stays disabled.
    case strc_AccessLevelFeature: return info.Dialog && DialogAllowed(*info.Dialog);
    case strc_BoardNotAtWork: return !BoardAtWork();
  }
  return false;
}

void TServiceDataModule::ExecuteAction(TServiceTrayAction Action) {
  // Tested again because the state shown in the tray may be a quarter of a second old, and callers
  // other than the tray may come here.
  if (!ActionEnabled(Action)) return;
  const TServiceTrayActionInfo& info = ServiceTrayActionInfo(Action);
  switch (Action) {
    case stra_ConnectionOpen: Connect(); break;
    case stra_ConnectionClose: FManager.ConnectionManager()->Disconnect(); break;
    case stra_Exit: EndApplication(); break;
    default:
      if (info.Dialog) ShowUI(*info.Dialog);
      break;
  }
  // Shows the new state at once instead of waiting for the next periodic update.
  if (FUi) FUi->UpdateActions();
}

// Returns to its caller: the message loop ends only when control gets back to it, and without a
// running loop the call does nothing.
void TServiceDataModule::EndApplication() { QCoreApplication::exit(0); }

// ---- IDesktopManager ----

void TServiceDataModule::ChangeLanguage(const QString& LocaleName) {
  try {
    // The language must be switched before Retranslate, which calls the registered objects, among
    // them the constructor's callback that relabels the tray.
    GNURetranslateManager().ChangeCurrentLanguage(LocaleName);
    // Registered frames (an open settings window) rebuild their lists and captions in their notifications.
    GNURetranslateManager().Retranslate();
    SaveDesktop();
  } catch (...) {
    LogCaughtException(lcServiceModule, Q_FUNC_INFO);
  }
}

void TServiceDataModule::MessagesManagerChanged(TMessagesManager* Source) {
  try {
    // A null Source, or the manager's own object, means there is nothing to copy; the file is
    // written either way.
    if (Source && Source != FManager.MessagesManager()) FManager.MessagesManager()->Assign(*Source);
    // Path and name are joined as they are, so MachinePath has to end with its separator.
    FManager.MessagesManager()->SaveToFile(FManager.MachinePath() + QLatin1String(kMessagesFileName));
    FManager.RefreshSimulationOption();
  } catch (...) {
    LogCaughtException(lcServiceModule, Q_FUNC_INFO);
  }
}

void TServiceDataModule::NGCParametersChanged(TNGCParameters* Source) {
  try {
    if (Source && Source != FManager.NGCParameters()) FManager.NGCParameters()->Assign(*Source);
    // The project names the file, so without one the new values live only in the manager.
    if (IProjectManagerLink* project = FManager.ProjectManager()) {
      FManager.NGCParameters()->SaveToFile(project->GCodeParametersFileName());
      project->InvalidateCompilation();
    }
    FManager.RefreshSimulationOption();
  } catch (...) {
    LogCaughtException(lcServiceModule, Q_FUNC_INFO);
  }
}

void TServiceDataModule::NGCToolsChanged(TNGCTools* Source) {
  try {
    if (Source && Source != FManager.NGCTools()) FManager.NGCTools()->Assign(*Source);
    // As with the parameters, saving needs the project's file name; the compilation is invalidated
    // because it was made with the former tools.
    if (IProjectManagerLink* project = FManager.ProjectManager()) {
      FManager.NGCTools()->SaveToFile(project->GCodeToolsFileName());
      project->InvalidateCompilation();
    }
  } catch (...) {
    LogCaughtException(lcServiceModule, Q_FUNC_INFO);
  }
}

bool TServiceDataModule::ControllerSettingsChanged(TControllerSettings* Source) {
  try {
    TControllerSettings* settings = FManager.ControllerSettings();
    if (!Source || !settings) return false;
    // Equal checksums count as no change: the answer is true with nothing sent to the board, saved
    // or cleared.
    if (Source->CRC32() == settings->CRC32()) return true;
    if (FManager.ConnectionState() == cncs_Connected) {
      // Settings the board did not take are not adopted: the panel and the board would disagree.
      TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
      if (!monitor || !monitor->ParametersUpdateAllowed()) return false;
      bool written = false;
      FUpdateTimer.stop();
      {
        // Declared before the lock, so it is destroyed after it: the target is released first, and
        // only then does the timer start again.
        TBusyScope restart([this]() { FUpdateTimer.start(); });
        TTargetKyronLock lock(*FManager.TargetKyronAccess());
        written = Source->SaveToTarget(&lock.Target());
      }
      if (!written) return false;
    }
    // Reached only without a connection or after the board took the settings, so a refused write
    // leaves the panel's settings and their file as they were.
    settings->Assign(*Source);
    settings->SaveToFile(FManager.MachinePath() + QLatin1String(kControllerSettingsFileName));
    if (ICompileStateLink* project = FManager.ProjectManager()) project->ClearData();
    FManager.RefreshSimulationOption();
    return true;
  } catch (...) {
    LogCaughtException(lcServiceModule, Q_FUNC_INFO);
    return false;
  }
}

void TServiceDataModule::ProgramSettingsChanged(TProgramSettings* Source, TMessagesManager* Messages) {
  try {
    // Catches its own exceptions, so a messages file that cannot be written does not keep the
    // program settings from being applied. With null Messages it still saves the current ones.
    MessagesManagerChanged(Messages);
    // Copied in place because the units provider set in the constructor holds a pointer to this
    // object and reads the new units from it.
    if (Source && Source != FManager.ProgramSettings()) FManager.ProgramSettings()->Assign(*Source);
    FManager.PublishProgramSettings();
    SaveDesktop();
    FManager.RefreshSimulationOption();
  } catch (...) {
    LogCaughtException(lcServiceModule, Q_FUNC_INFO);
  }
}
