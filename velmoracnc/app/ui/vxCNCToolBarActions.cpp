/*
 * Builds the main window's CNC toolbar, runs its commands and keeps its buttons in step with the
 * settings and the board. Build has to come first, because it creates the actions and stores the
 * bar that the other methods use. After that Update takes a snapshot and sets visibility, hints
 * and most pictures, while the Refresh methods handle the homing button, the function buttons and
 * the probe image. Clicks go to the machine manager, to the window or to commands that belong to
 * other actions. Repeated updates write only what has changed, so they can run on every tick.
 */
#include "vxCNCToolBarActions.h"

#include "vxAccessLevelManager.h"
#include "vxAccessLevelView.h"
#include "vxActionStates.h"
#include "vxAppUiLog.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxDesktopView.h"
#include "vxExceptionUtils.h"
#include "vxFeedListView.h"
#include "vxGLSceneTypes.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineActions.h"
#include "vxPictureList.h"
#include "vxProgramSettings.h"
#include "vxProgramUtils.h"
#include "vxTargetKyronAccess.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// All six axes for the single homing button.
constexpr uint8_t kHomingAllAxesMask = 63;
// The jog-mode command: toggles between the board's jog modes.
constexpr uint8_t kJogModeFunction = 30;
constexpr uint8_t kJogModeToggle = 5;
// Python folder of the external programs' scripts, and the shell's "normal" show mode.
constexpr const char* kExternalProgramsPythonFolder = "VelmoraCNC.python";
constexpr int kShowNormal = 1;
constexpr int kMacroCount = 8;

// Pictures of the toolbar list.
TActionPicture ToolBarPicture(const char* Key) { return {apl_ToolBar, Key}; }
// Indexed directly by the connection state in Update, so the order must follow the values of that
// enum.
constexpr const char* kConnectionPictures[4] = {"state_disconnected", "state_connecting", "state_connected",
                                                "state_error"};
// Indexed by the access level after it is clamped to 0..3; the hints in Update use the same order.
constexpr const char* kAccessLevelPictures[4] = {"access_level_user", "access_level_technical",
                                                 "access_level_installer", "access_level_vek_staff"};

// The actions of macro and external program n (1..8) and their settings.
struct TMacro {
  TActionId Id;
  const char* PictureEnabled;
  const char* PictureDisabled;
  // Pointers to members of the settings: s.*m.Visible reads this macro's own field from whichever
  // settings object s is. One loop can so serve all eight macros.
  bool TProgramSettings::*Visible;
  QString TProgramSettings::*FileName;
  QString TProgramSettings::*Hint;
};
// Entry n - 1 belongs to macro n: RunMacro(3) reads kMacros[2]. Each row must name fields of the
// same number, or a button would show one macro's hint and start another.
constexpr TMacro kMacros[kMacroCount] = {
    {TActionId::CNCTMacro1Action, "macro_1_E01", "macro_1_D01", &TProgramSettings::Macro1Visible,
     &TProgramSettings::Macro1FileName, &TProgramSettings::Macro1Hint},
    {TActionId::CNCTMacro2Action, "macro_2_E01", "macro_2_D01", &TProgramSettings::Macro2Visible,
     &TProgramSettings::Macro2FileName, &TProgramSettings::Macro2Hint},
    {TActionId::CNCTMacro3Action, "macro_3_E01", "macro_3_D01", &TProgramSettings::Macro3Visible,
     &TProgramSettings::Macro3FileName, &TProgramSettings::Macro3Hint},
    {TActionId::CNCTMacro4Action, "macro_4_E01", "macro_4_D01", &TProgramSettings::Macro4Visible,
     &TProgramSettings::Macro4FileName, &TProgramSettings::Macro4Hint},
    {TActionId::CNCTMacro5Action, "macro_5_E01", "macro_5_D01", &TProgramSettings::Macro5Visible,
     &TProgramSettings::Macro5FileName, &TProgramSettings::Macro5Hint},
    {TActionId::CNCTMacro6Action, "macro_6_E01", "macro_6_D01", &TProgramSettings::Macro6Visible,
     &TProgramSettings::Macro6FileName, &TProgramSettings::Macro6Hint},
    {TActionId::CNCTMacro7Action, "macro_7_E01", "macro_7_D01", &TProgramSettings::Macro7Visible,
     &TProgramSettings::Macro7FileName, &TProgramSettings::Macro7Hint},
    {TActionId::CNCTMacro8Action, "macro_8_E01", "macro_8_D01", &TProgramSettings::Macro8Visible,
     &TProgramSettings::Macro8FileName, &TProgramSettings::Macro8Hint},
};
struct TExternalProgram {
  TActionId Id;
  // One picture is enough here: a program button is enabled exactly when it is visible, so it
  // needs no disabled picture of its own.
  const char* Picture;
  bool TProgramSettings::*Visible;
  QString TProgramSettings::*FileName;
  QString TProgramSettings::*Parameters;
  QString TProgramSettings::*Hint;
};
constexpr TExternalProgram kExternalPrograms[kMacroCount] = {
    {TActionId::CNCTExternalProgram1Action, "external_program_1_E01", &TProgramSettings::ExternalProgram1Visible,
     &TProgramSettings::ExternalProgram1FileName, &TProgramSettings::ExternalProgram1Parameters,
     &TProgramSettings::ExternalProgram1Hint},
    {TActionId::CNCTExternalProgram2Action, "external_program_2_E01", &TProgramSettings::ExternalProgram2Visible,
     &TProgramSettings::ExternalProgram2FileName, &TProgramSettings::ExternalProgram2Parameters,
     &TProgramSettings::ExternalProgram2Hint},
    {TActionId::CNCTExternalProgram3Action, "external_program_3_E01", &TProgramSettings::ExternalProgram3Visible,
     &TProgramSettings::ExternalProgram3FileName, &TProgramSettings::ExternalProgram3Parameters,
     &TProgramSettings::ExternalProgram3Hint},
    {TActionId::CNCTExternalProgram4Action, "external_program_4_E01", &TProgramSettings::ExternalProgram4Visible,
     &TProgramSettings::ExternalProgram4FileName, &TProgramSettings::ExternalProgram4Parameters,
     &TProgramSettings::ExternalProgram4Hint},
    {TActionId::CNCTExternalProgram5Action, "external_program_5_E01", &TProgramSettings::ExternalProgram5Visible,
     &TProgramSettings::ExternalProgram5FileName, &TProgramSettings::ExternalProgram5Parameters,
     &TProgramSettings::ExternalProgram5Hint},
    {TActionId::CNCTExternalProgram6Action, "external_program_6_E01", &TProgramSettings::ExternalProgram6Visible,
     &TProgramSettings::ExternalProgram6FileName, &TProgramSettings::ExternalProgram6Parameters,
     &TProgramSettings::ExternalProgram6Hint},
    {TActionId::CNCTExternalProgram7Action, "external_program_7_E01", &TProgramSettings::ExternalProgram7Visible,
     &TProgramSettings::ExternalProgram7FileName, &TProgramSettings::ExternalProgram7Parameters,
     &TProgramSettings::ExternalProgram7Hint},
    {TActionId::CNCTExternalProgram8Action, "external_program_8_E01", &TProgramSettings::ExternalProgram8Visible,
     &TProgramSettings::ExternalProgram8FileName, &TProgramSettings::ExternalProgram8Parameters,
     &TProgramSettings::ExternalProgram8Hint},
};

bool In(TStateMachine State, std::initializer_list<TStateMachine> States) {
  return std::find(States.begin(), States.end(), State) != States.end();
}

}  // namespace

TCNCToolBarActions::TCNCToolBarActions(TDesktopView& Window) : TActionModule(Window, "cnc toolbar") {}

// Creates the actions in the order in which the buttons stand on the bar. Each separator closes
// the group added before it, and Update relies on that when it hides a separator along with its
// group.
void TCNCToolBarActions::Build(QToolBar& Bar) {
  using enum TActionId;
  FBar = &Bar;
  // Separators are registered under an id of their own, so that Update can find them again and
  // show or hide them.
  const auto separator = [&](TActionId Id) { Adopt(Id, Bar.addSeparator()); };
  const auto add = [&](TActionId Id, const QString& Hint, std::function<void()> Handler,
                       const QKeySequence& Shortcut = {}) {
    QAction* a = Add(Id, Hint, std::move(Handler), Shortcut);
    Bar.addAction(a);
    return a;
  };
  // For buttons that only repeat a command from elsewhere: the click runs the action with that id,
  // so the command's logic stays in one place.
  const auto run = [this](TActionId Id) { return [this, Id]() { Actions().Run(Id); }; };
  add(CNCTMainMenuPopupAction, _("Main Menu"), []() {});
  separator(CNCTSeparator01);
  add(CNCTConnectionAction, _("Open Connection"), [this]() { ConnectionCommand(); });
  separator(CNCTSeparator02);
  add(CNCTAccessLevelAction, _("Access Level Disabled"), [this]() { ChangeAccessLevel(); });
  add(CNCTUserControlModeAction, QString(), [this]() {
    // The mode is read once, before either switch. Safe becomes machine in the next line, and the
    // test after it still compares the old value, so the same click does not switch back.
    const TUserControlMode mode = Manager().UserControlMode();
    if (mode == ucmdSafe) SetUserControlMode(ucmdMachine);
    if (mode == ucmdMachine) SetUserControlMode(ucmdSafe);
  });
  separator(CNCTSeparator03);
  add(CNCTOpenFileAction, _("Open File"), run(OpenFileAction));
  separator(CNCTSeparator04);
  add(CNCTWorkCoordinatesAction, _("Work Coordinates"), run(WorkCoordinatesAction));
  add(CNCTParametersLibraryAction, _("Parameters Library"), run(ParametersLibraryAction));
  add(CNCTToolsLibraryAction, _("Tools Library"), run(ToolsLibraryAction));
  add(CNCTShowFeedListAction, _("Feed List"), [this]() { ToggleFeedList(); });
  separator(CNCTSeparator05);
  add(CNCTHomingAction, _("Homing"), [this]() {
    // With the full type the button drops down the homing menu and its click does nothing.
    if (Manager().ProgramSettings()->HomingButtonType == hbmtSingle) Manager().ExecuteHoming(kHomingAllAxesMask);
  });
  // Created here but attached to the button only in Update, and only while the homing button has
  // the full type. The window is its parent and deletes it.
  FHomingPopupMenu = new QMenu(&Window());
  FHomingPopupMenu->setObjectName(QStringLiteral("CNCTHomingPopupMenu"));
  separator(CNCTSeparator06);
  const auto addFunction = [&](TFunctionButton Button, const QString& Hint) {
    // Function buttons start disabled, and RefreshFunctionButtons enables them once there is a
    // board state that allows it. The lambda copies Button, since it runs long after this call has
    // returned.
    add(kFunctionButtons[Button].Id, Hint, [this, Button]() {
      Manager().ChangeFunctionStateMode(FunctionButtonCode(Button), kFunctionToggleMode);
    })->setEnabled(false);
  };
  addFunction(fnbt_SpindleCW, _("Spindle CW"));
  addFunction(fnbt_SpindleCCW, _("Spindle CCW"));
  separator(CNCTSeparator07);
  addFunction(fnbt_Torch, _("Torch"));
  addFunction(fnbt_THCDisable, _("THC Disable"));
  separator(CNCTSeparator08);
  addFunction(fnbt_Mist, _("Mist"));
  addFunction(fnbt_Flood, _("Flood"));
  separator(CNCTSeparator09);
  add(CNCTJogModeAction, _("Select Jog Mode"),
      [this]() { Manager().ChangeFunctionStateMode(kJogModeFunction, kJogModeToggle); });
  separator(CNCTSeparator10);
  add(CNCTATCManagementAction, _("ATC Management"), run(ATCManagementAction));
  add(CNCTMacrosManagementAction, _("Macros Management"), run(MacrosManagementAction));
  separator(CNCTSeparator11);
  // Needs the eight Aux values of the enum to follow one another from fnbt_Aux1. The hint counts
  // from one: n = 0 gives "Toggle Aux 1".
  for (int n = 0; n < 8; ++n) addFunction(static_cast<TFunctionButton>(fnbt_Aux1 + n), _("Toggle Aux %1").arg(n + 1));
  separator(CNCTSeparator12);
  for (int n = 1; n <= kMacroCount; ++n) {
    // The shortcut is counted up from F1: n = 1 gives Ctrl+Shift+F1 and n = 8 gives Ctrl+Shift+F8.
    // This works because Qt numbers its function keys consecutively.
    QAction* a = add(
        kExternalPrograms[n - 1].Id, QString(), [this, n]() { RunExternalProgram(n); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | static_cast<Qt::Key>(Qt::Key_F1 + n - 1)));
    // Narrow buttons: the picture at half the toolbar's width.
    if (QWidget* w = Bar.widgetForAction(a)) w->setFixedWidth(Bar.iconSize().width() / 2 + 8);
  }
  separator(CNCTSeparator13);
  for (int n = 1; n <= kMacroCount; ++n) add(kMacros[n - 1].Id, QString(), [this, n]() { RunMacro(n); });
  separator(CNCTSeparator14);
  // A plain label rather than a button: it shows the probe input and takes no command.
  // RefreshProbeImage gives it its pixmap.
  FProbeImage = new QLabel(&Bar);
  FProbeImage->setObjectName(QStringLiteral("CNCTProbeImage"));
  FProbeImage->setFixedSize(32, 32);
  Adopt(CNCTContainerStatusItem, Bar.addWidget(FProbeImage));
  separator(CNCTSeparator15);
  auto* customStates = new QWidget(&Bar);
  customStates->setObjectName(QStringLiteral("CNCTContainerCustomStatesItem"));
  Adopt(CNCTContainerCustomStatesItem, Bar.addWidget(customStates));
  separator(CNCTSeparator16);
  add(CNCTViewModeAction, _("ISO 1"), [this]() {
    // The window may have no 3D view, in which case the click does nothing.
    if (IDesktopSceneView* scene = Window().Frames().GLSceneFrame) scene->ZoomToFit(glzm_ISO_1);
  });
  // The macro buttons start hidden: the first update shows those that have a file.
  for (const TMacro& m : kMacros) Action(m.Id)->setVisible(false);
  // Hot and pressed buttons: a blue border on a grey-blue face (the toolbar stylers' colours).
  Bar.setStyleSheet(
      QStringLiteral("QToolButton:hover { border: 1px solid #0000ff; background: #b6bed2; }"
                     "QToolButton:pressed, QToolButton:checked { border: 1px solid #0000ff; background: #8592b5; }"));
}

// The dialog gets a bare pointer to the access level manager held by the program settings, so that
// manager must stay in place until the dialog closes. The dialog's result is not read: the
// settings are applied again after a cancel too.
void TCNCToolBarActions::ChangeAccessLevel() {
  TAccessLevelView view(&Window());
  view.SetAccessLevelEditMode(alem_ChangeAccessLevel);
  view.SetAccessLevelManager(Manager().ProgramSettings()->AccessLevelManager.get());
  Window().ExecDialog(view);
  Window().ApplySettings();
}

// Does nothing when the editor link has no feed list window. The list is refreshed after the
// switch, on hiding as well as on showing.
void TCNCToolBarActions::ToggleFeedList() {
  TFeedListView* feedList = Window().EditorLink().FeedListView();
  if (!feedList) return;
  feedList->setVisible(!feedList->isVisible());
  Window().EditorLink().RefreshFeedList();
}

// N counts from 1 to 8 and is not checked here; the handlers made in Build pass only these values.
// The file is executed only if the manager's start requirements are met, and the macro's hint is
// handed to that check.
void TCNCToolBarActions::RunMacro(int N) {
  const TProgramSettings& s = *Manager().ProgramSettings();
  const TMacro& m = kMacros[N - 1];
  if (Manager().EvaluateStartMacroRequirements(s.*m.Hint, false)) Manager().ExecuteMacro(s.*m.FileName);
}

// N counts from 1 to 8, as for the macros. No start requirements are evaluated here: an external
// program can be started whatever state the board is in.
void TCNCToolBarActions::RunExternalProgram(int N) {
  const TProgramSettings& s = *Manager().ProgramSettings();
  const TExternalProgram& e = kExternalPrograms[N - 1];
  // The launcher splits the parameters into an argument vector; no shell sees them. A program that cannot start shows
  // nothing here (the launcher logs it).
  ExecuteProgram(s.*e.FileName, s.*e.Parameters, QString(), QLatin1String(kExternalProgramsPythonFolder), kShowNormal,
                 true);
}

void TCNCToolBarActions::SetUserControlMode(TUserControlMode Mode) {
  // Choosing the mode that is already active writes nothing and triggers no updates.
  if (Mode == Manager().UserControlMode()) return;
  Manager().SetUserControlMode(Mode);
  // The mode button and the homing menu show the new mode at once.
  Window().UpdateActions(*this);
  Window().MachineActions().UpdateHoming(Window().Snapshot());
  Window().UpdateView();
}

// One command for both directions. In any state but disconnected, so also while connecting or
// after an error, it disconnects and returns. Only from the disconnected state does it go on to
// the connect dialog, to which FastMode is passed through.
void TCNCToolBarActions::ConnectionCommand(bool FastMode) {
  TCNCManager& manager = Manager();
  TTargetKyronAccess* access = manager.TargetKyronAccess();
  if (manager.ConnectionState() != cncs_Disconnected) {
    if (access) {
      // The lock is held only inside this block and is released before the monitor blocks are
      // updated.
      TTargetKyronLock lock(*access);
      lock.Target().Disconnect();
    }
    Window().UpdateMonitorBlocks();
    return;
  }
  const TDesktopComponents& components = Window().Components();
  // Without a dialog component there is nothing to open; leaving here, before the timers are
  // stopped, means nothing has to be restored.
  if (!components.ShowConnectDialog) return;
  QTimer& timer = Window().UpdateTimer();
  // The window's timer and the manager's timer both stay off until the method ends, so neither
  // ticks while the connection is being changed by the dialogs below.
  timer.stop();
  manager.SetUpdateTimerEnabled(false);
  // Restarts both timers in its destructor, so they come back on every way out, also when a dialog
  // throws. As a local of the whole method it acts last, after the settings are applied and the
  // monitor blocks are updated.
  struct TRestart {
    QTimer& Timer;
    TCNCManager& Manager;
    ~TRestart() {
      Timer.start();
      Manager.SetUpdateTimerEnabled(true);
    }
  } restart{timer, manager};
  // Both are passed to the dialog and tested after it returns; they stay false if the dialog
  // leaves them alone.
  bool needFirmware = false, settingsChanged = false;
  components.ShowConnectDialog(manager, FastMode, needFirmware, settingsChanged);
  // The link is closed before the firmware manager opens. The inner block ends the lock first, so
  // the firmware manager does not run with the target still locked by this method.
  if (needFirmware && access) {
    {
      TTargetKyronLock lock(*access);
      lock.Target().Disconnect();
    }
    if (components.ShowFirmwareManager) components.ShowFirmwareManager(manager);
  }
  // If the monitor reports the simulator state after the dialog, the simulated program is stopped.
  if (TKyronDataMonitor* monitor = manager.KyronDataMonitor(); monitor && monitor->StateMachine() == smSimulator)
    if (ISimulatorLink* simulator = manager.ProjectManager()) simulator->SimulatorProgramStop();
  // Changed settings drop the project's data, otherwise only its compilation is invalidated. One
  // of the two happens after every dialog, even if no connection was made.
  if (IDesktopProjectLink* project = Window().Project()) {
    if (settingsChanged)
      project->ClearData();
    else
      project->InvalidateCompilation();
  }
  Window().ApplySettings();
  Window().UpdateMonitorBlocks();
}

// Sets visibility straight from the settings passed in, without a snapshot. Update computes the
// same for these actions, so a visibility rule changed here has to be changed there as well.
void TCNCToolBarActions::ApplySettings(const TProgramSettings& Settings) {
  using enum TActionId;
  // Which function buttons the toolbar shows.
  for (int i = 0; i < kFunctionButtonCount; ++i)
    Action(kFunctionButtons[size_t(i)].Id)
        ->setVisible(FunctionButtonVisible(Settings, static_cast<TFunctionButton>(i)));
  Action(CNCTHomingAction)->setVisible(Settings.HomingButtonVisible);
  Action(CNCTContainerStatusItem)->setVisible(Settings.ProbeStateVisible);
}

// Neither Update nor ApplySettings writes these two actions, so they stay hidden after this call.
void TCNCToolBarActions::HideCustomStates() {
  Action(TActionId::CNCTContainerCustomStatesItem)->setVisible(false);
  Action(TActionId::CNCTSeparator16)->setVisible(false);
}

// Gives each external program button the current width of the macro button with the same number,
// in place of the narrow width set in Build. If the bar has no widget for one of the two, the
// width stays as it is. The program pictures are set here and not in Update.
void TCNCToolBarActions::ApplyCustomization() {
  for (int n = 1; n <= kMacroCount; ++n) {
    QAction* program = Action(kExternalPrograms[n - 1].Id);
    QAction* macro = Action(kMacros[n - 1].Id);
    if (QWidget* button = FBar->widgetForAction(program))
      if (const QWidget* macroButton = FBar->widgetForAction(macro)) button->setFixedWidth(macroButton->width());
    SetActionPicture(program, ToolBarPicture(kExternalPrograms[n - 1].Picture));
  }
}

void TCNCToolBarActions::Update(const TDesktopSnapshot& S) {
  using enum TActionId;
  const TProgramSettings& s = *S.Settings;
  // Connection.
  QAction* connection = Action(CNCTConnectionAction);
  SetActionPicture(connection, ToolBarPicture(kConnectionPictures[S.Connection]));
  // Connecting and error also read "Close Connection", which matches ConnectionCommand: it
  // disconnects in both.
  SetActionHint(connection, S.Connection == cncs_Disconnected ? _("Open Connection") : _("Close Connection"));
  SetActionVisible(Action(CNCTSeparator02), true);
  // Access level: without a master password there is nothing to change.
  QAction* access = Action(CNCTAccessLevelAction);
  if (s.AccessLevelVisible) {
    const TAccessLevelManager* levels = s.AccessLevelManager.get();
    if (levels && levels->HasMasterPassword()) {
      static const char* const hints[4] = {"Active End-User Access Level", "Active Technical Access Level",
                                           "Active Installer Access Level", "Active VEK Staff Access Level"};
      // Clamping keeps the index inside both tables of four: a level of 5 would show the last
      // entry, a negative one the first.
      const int level = std::clamp(int(levels->Level()), 0, 3);
      SetActionPicture(access, ToolBarPicture(kAccessLevelPictures[level]));
      // The table holds the untranslated texts and the translation is looked up on each pass, not
      // once when the static table is set up.
      SetActionHint(access, _(hints[level]));
      SetActionEnabled(access, s.AccessLevelEnabled);
    } else {
      SetActionPicture(access, ToolBarPicture("access_level_disabled"));
      SetActionHint(access, _("Access Level Disabled"));
      SetActionEnabled(access, false);
    }
  }
  SetActionVisible(access, s.AccessLevelVisible);
  // User control mode.
  QAction* mode = Action(CNCTUserControlModeAction);
  if (s.SafeMachineVisible) {
    if (S.Connected) {
      // A mode that is neither safe nor machine leaves the hint and picture as they were.
      if (S.UserMode == ucmdSafe) {
        SetActionHint(mode, _("Switch To Machine Mode"));
        SetActionPicture(mode, ToolBarPicture("ucmd_safe"));
      } else if (S.UserMode == ucmdMachine) {
        SetActionHint(mode, _("Switch To Safe Mode"));
        SetActionPicture(mode, ToolBarPicture("ucmd_machine"));
      }
      SetActionEnabled(mode, s.SafeMachineEnabled);
    } else {
      // Without a connection the button stays in its place but is disabled, with an empty hint and
      // a picture of its own.
      SetActionEnabled(mode, false);
      SetActionHint(mode, QString());
      SetActionPicture(mode, ToolBarPicture("ucmd_disabled"));
    }
  }
  SetActionVisible(mode, s.SafeMachineVisible);
  // Open file follows the File menu's command (updated before).
  const bool openFile = Action(OpenFileAction)->isEnabled();
  SetActionEnabled(Action(CNCTOpenFileAction), openFile);
  SetActionPicture(Action(CNCTOpenFileAction), ToolBarPicture(openFile ? "open_file_E01" : "open_file_D01"));
  // A separator is shown only if its group, the buttons between it and the separator before, has a
  // visible member. Otherwise two separators would stand side by side. The other groups below
  // follow the same rule.
  SetActionVisible(Action(CNCTSeparator03), s.AccessLevelVisible || s.SafeMachineVisible);
  SetActionVisible(Action(CNCTOpenFileAction), s.OpenFileVisible);
  SetActionVisible(Action(CNCTSeparator04), s.OpenFileVisible);
  SetActionVisible(Action(CNCTWorkCoordinatesAction), s.WorkCoordinatesVisible);
  SetActionVisible(Action(CNCTParametersLibraryAction), s.ParametersLibraryVisible);
  SetActionVisible(Action(CNCTToolsLibraryAction), s.ToolsLibraryVisible);
  // Feed list: enabled once the tool path has feed changes.
  QAction* feedList = Action(CNCTShowFeedListAction);
  if (s.FeedListVisible) {
    // A window without a project counts as having no feed changes, so the button is shown
    // disabled.
    const bool feeds = Window().Project() && Window().Project()->FeedRateCount() > 0;
    SetActionPicture(feedList, ToolBarPicture(feeds ? "feed_list_enabled" : "feed_list_disabled"));
    SetActionEnabled(feedList, feeds);
  }
  SetActionVisible(feedList, s.FeedListVisible);
  SetActionVisible(Action(CNCTSeparator05), s.WorkCoordinatesVisible || s.ParametersLibraryVisible ||
                                                s.ToolsLibraryVisible || s.FeedListVisible);
  // Homing: with the full type the button drops down the homing menu and its click does nothing.
  QAction* homing = Action(CNCTHomingAction);
  SetActionVisible(homing, s.HomingButtonVisible);
  SetActionVisible(Action(CNCTSeparator06), s.HomingButtonVisible);
  if (auto* button = qobject_cast<QToolButton*>(FBar->widgetForAction(homing))) {
    const bool full = s.HomingButtonType == hbmtFull;
    // Whether a menu is attached tells which type the button is set up for. Only a mismatch, such
    // as the full type with no menu yet, changes the button; on the other ticks it is left alone.
    if ((button->menu() != nullptr) != full) {
      button->setMenu(full ? FHomingPopupMenu : nullptr);
      button->setPopupMode(full ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    }
  }
  // Machine function buttons.
  const auto functions = [&](TFunctionButton First, TFunctionButton Second, TActionId Separator) {
    // Handles a pair of buttons that share a separator: one visible button is enough to show it,
    // and it disappears when both are hidden.
    const bool first = FunctionButtonVisible(s, First), second = FunctionButtonVisible(s, Second);
    SetActionVisible(Action(kFunctionButtons[First].Id), first);
    SetActionVisible(Action(kFunctionButtons[Second].Id), second);
    SetActionVisible(Action(Separator), first || second);
  };
  functions(fnbt_SpindleCW, fnbt_SpindleCCW, CNCTSeparator07);
  functions(fnbt_Torch, fnbt_THCDisable, CNCTSeparator08);
  functions(fnbt_Mist, fnbt_Flood, CNCTSeparator09);
  // Jog mode: the board's active mode, else the board setting's default mode.
  QAction* jogMode = Action(CNCTJogModeAction);
  if (s.JogModeVisible) {
    // Without a monitor the active mode counts as 0, and without a board the default does too,
    // which leads to the jog_mode_n pictures.
    const int8_t active = S.Monitor ? S.Monitor->ActiveJogMode() : 0;
    const int32_t byDefault = S.Board ? S.Board->GetValueByName(QStringLiteral("JogModeDefault")) : 0;
    const auto jog = [&](const char* Connected, const char* Disconnected) {
      SetActionPicture(jogMode, ToolBarPicture(S.Connected ? Connected : Disconnected));
    };
    // An active mode of 1 decides alone; the default counts only while the active mode is 0. With
    // active 0, default 1 and a connection the picture is jog_mode_i_E01, without a connection
    // jog_mode_i_D01. Any other pair of values keeps the current picture.
    if (active == 1)
      jog("jog_mode_at_E01", "jog_mode_at_D01");
    else if (active == 0 && byDefault == 0)
      jog("jog_mode_n_E01", "jog_mode_n_D01");
    else if (active == 0 && byDefault == 1)
      jog("jog_mode_i_E01", "jog_mode_i_D01");
  }
  SetActionVisible(jogMode, s.JogModeVisible);
  SetActionVisible(Action(CNCTSeparator10), s.JogModeVisible);
  SetActionVisible(Action(CNCTATCManagementAction), s.ATCManagementVisible);
  SetActionVisible(Action(CNCTMacrosManagementAction), s.MacrosManagementVisible);
  SetActionEnabled(Action(CNCTATCManagementAction), true);
  SetActionEnabled(Action(CNCTMacrosManagementAction), true);
  SetActionVisible(Action(CNCTSeparator11), s.ATCManagementVisible || s.MacrosManagementVisible);
  // AUX outputs.
  bool anyAux = false;
  // Gathers whether at least one Aux button is visible, which then decides on the separator after
  // the group.
  for (int n = 0; n < 8; ++n) {
    const auto button = static_cast<TFunctionButton>(fnbt_Aux1 + n);
    const bool visible = FunctionButtonVisible(s, button);
    SetActionVisible(Action(kFunctionButtons[button].Id), visible);
    anyAux = anyAux || visible;
  }
  SetActionVisible(Action(CNCTSeparator12), anyAux);
  // External programs.
  bool anyProgram = false;
  for (const TExternalProgram& e : kExternalPrograms) {
    QAction* program = Action(e.Id);
    const bool visible = s.*e.Visible;
    SetActionVisible(program, visible);
    // Visibility alone decides, not the connection or the board state. Disabling a hidden program
    // also keeps its Ctrl+Shift shortcut from starting it.
    SetActionEnabled(program, visible);
    if (visible) SetActionHint(program, s.*e.Hint);
    anyProgram = anyProgram || visible;
  }
  SetActionVisible(Action(CNCTSeparator13), anyProgram);
  // Macros: shown only with a file name; startable in machine mode on an idle board.
  const bool macrosEnabled = S.UserMode == ucmdMachine && S.Monitor && S.State == smIdle;
  bool anyMacro = false;
  for (const TMacro& m : kMacros) {
    QAction* macro = Action(m.Id);
    // A file name made only of blanks counts as none, so a macro switched on without a file stays
    // hidden.
    const bool visible = s.*m.Visible && !(s.*m.FileName).trimmed().isEmpty();
    SetActionVisible(macro, visible);
    anyMacro = anyMacro || visible;
    // While macros cannot be started, the visible ones stay on the bar, disabled and with their
    // disabled picture.
    SetActionEnabled(macro, macrosEnabled && visible);
    if (visible) {
      SetActionPicture(macro, ToolBarPicture(macrosEnabled ? m.PictureEnabled : m.PictureDisabled));
      SetActionHint(macro, s.*m.Hint);
    }
  }
  SetActionVisible(Action(CNCTSeparator14), anyMacro);
  SetActionVisible(Action(CNCTContainerStatusItem), s.ProbeStateVisible);
  SetActionVisible(Action(CNCTSeparator15), s.ProbeStateVisible);
  QAction* viewMode = Action(CNCTViewModeAction);
  SetActionPicture(viewMode, ToolBarPicture("view_mode_iso_1"));
  SetActionHint(viewMode, _("ISO 1"));
  // The text has no write-on-change setter like the hint and picture, so it is compared here;
  // otherwise the action would notify its button on every pass.
  if (viewMode->text() != _("ISO 1")) viewMode->setText(_("ISO 1"));
}

// Sets only the enabled state and the picture, both from the homing feature in the snapshot.
// Visibility and the drop-down menu belong to Update.
void TCNCToolBarActions::RefreshHomingButton(const TDesktopSnapshot& S) {
  const bool available = S.Features.Contains(cncf_ExecuteHoming);
  QAction* homing = Action(TActionId::CNCTHomingAction);
  SetActionEnabled(homing, available);
  SetActionPicture(homing, ToolBarPicture(available ? "homing_enabled" : "homing_disabled"));
}

// Sets the enabled state and picture of every function button from the board's state. Without a
// usable state, or if reading it throws, all of them are disabled. Visibility is not touched here;
// it only decides whether a picture is worth setting.
void TCNCToolBarActions::RefreshFunctionButtons(const TDesktopSnapshot& S) {
  const auto allDisabled = [this, &S]() {
    for (int i = 0; i < kFunctionButtonCount; ++i) {
      const TFunctionButtonInfo& info = kFunctionButtons[size_t(i)];
      QAction* a = Action(info.Id);
      SetActionEnabled(a, false);
      // Hidden buttons are disabled too but get no picture; a later refresh sets it once they are
      // visible.
      if (FunctionButtonVisible(*S.Settings, static_cast<TFunctionButton>(i)))
        SetActionPicture(a, ToolBarPicture(info.Disabled));
    }
  };
  // The monitor is tested here once, so the loop below can use it without a further check. An
  // alarm disables the buttons even though the board is connected.
  if (In(S.State, {smDisconnected, smSimulator, smAlarm}) || !S.Monitor) {
    allDisabled();
    return;
  }
  const bool machineMode = S.UserMode == ucmdMachine;
  try {
    // Worked out once for all buttons: outside machine mode, or during tool measuring, a 3D scan
    // or a tool change, it is false.
    const bool stateAllows = machineMode && !In(S.State, {smMeasureTool, smScan3D, smChangeTool});
    for (int i = 0; i < kFunctionButtonCount; ++i) {
      const auto button = static_cast<TFunctionButton>(i);
      const TFunctionButtonInfo& info = kFunctionButtons[size_t(i)];
      QAction* a = Action(info.Id);
      if (FunctionButtonVisible(*S.Settings, button)) {
        const bool spindle = button == fnbt_SpindleCW || button == fnbt_SpindleCCW;
        // The monitor is asked about readiness only in machine mode and only for the two spindle
        // buttons; for the others the answer is simply false.
        const bool notReady = machineMode && spindle && S.Monitor->SpindleNotReady();
        // The blink phase goes into the choice of picture, so a button's picture can change
        // between two ticks while the board's state stays the same.
        SetActionPicture(a, ToolBarPicture(FunctionButtonPicture(button, FunctionButtonOn(*S.Monitor, button), notReady,
                                                                 machineMode, S.BlinkFirstHalf)));
      }
      // During a tool change in machine mode a state-dependent button is disabled, while one that
      // is not state-dependent stays enabled if the settings allow it. In safe mode both kinds are
      // disabled.
      const bool enabled = info.StateDependent ? stateAllows && FunctionButtonEnabled(*S.Settings, button)
                                               : machineMode && FunctionButtonEnabled(*S.Settings, button);
      SetActionEnabled(a, enabled);
    }
  } catch (...) {
    // A failure counts as the buttons' "unavailable" case.
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
    // The loop may have stopped halfway, with some buttons already set from the new state, so all
    // of them are reset and not just the rest.
    allDisabled();
  }
}

// Chooses one of three pictures: on, off, or disabled when there is no valid block or the read
// throws.
void TCNCToolBarActions::RefreshProbeImage(const TDesktopSnapshot& S) {
  const char* picture = "probe_disabled";
  try {
    // BlockAValid guards the use of S.Monitor, which has no null test here, so it may be true only
    // when a monitor is present.
    if (S.BlockAValid) picture = S.Monitor->ProbeInputStatus() ? "probe_enabled_on" : "probe_enabled_off";
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
    picture = "probe_disabled";
  }
  // The label is not an action, so SetActionPicture cannot do the comparing; the last picture name
  // is kept here, and an unchanged one leaves the pixmap alone.
  if (FProbePicture == QLatin1String(picture)) return;
  FProbePicture = QLatin1String(picture);
  if (TPictureList* list = ActionPictureList(apl_ToolBar))
    FProbeImage->setPixmap(list->Pixmap(list->IndexOf(FProbePicture)));
}
