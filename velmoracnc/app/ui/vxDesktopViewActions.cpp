// The main window's action framework: the update pass over every family (run every 250 ms by the window's timer and
// directly after commands whose effect must show at once) and the largest family, the CNC toolbar. Qt has no update
// event for actions: each family's update handler sets its whole family and writes a state only when it changes, so an
// idle machine costs no repaint. Execute handlers compare the action that fired with the window's actions; a command
// another family owns runs that family's handler with its action, so the owner's checks run too.
#include "vxDesktopView.h"
#include "vxActionStates.h"

#include "vxAccessLevelManager.h"
#include "vxAccessLevelView.h"
#include "vxAppUiLog.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxExceptionUtils.h"
#include "vxFeedListView.h"
#include "vxGLSceneTypes.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxProgramUtils.h"

#include <QAction>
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
// Pictures of the toolbar image list.
constexpr int32_t kAccessLevelImages[4] = {41, 42, 43, 44};
constexpr int32_t kAccessLevelDisabledImage = 93;
constexpr int32_t kUserModeNotConnectedImage = 4;
constexpr int32_t kUserModeSafeImage = 5;
constexpr int32_t kUserModeMachineImage = 6;
constexpr int32_t kOpenFileEnabledImage = 129;
constexpr int32_t kOpenFileDisabledImage = 128;
constexpr int32_t kFeedListEnabledImage = 60;
constexpr int32_t kFeedListDisabledImage = 59;
constexpr int32_t kViewModeImage = 51;
// Macro n (1..8): enabled picture 70 + 2n, disabled 69 + 2n.
constexpr int32_t MacroImage(int N, bool Enabled) { return 69 + 2 * N + (Enabled ? 1 : 0); }

// The settings of macro and external program n (1..8).
struct TMacroSettings {
  // Pointers to members name a field of the settings class without holding an object, so the
  // tables can be compile-time constants. Each reader applies them to the settings it has at that
  // moment, as in s.*m.Visible, and so sees the current values.
  bool TProgramSettings::*Visible;
  QString TProgramSettings::*FileName;
  QString TProgramSettings::*Hint;
};
// The row's position is the macro's number less one: row 0 belongs to macro 1 and to the action
// named for 1. Execute and update both index with n - 1, so rows must stay in number order or a
// button would show one macro and start another.
constexpr TMacroSettings kMacroSettings[8] = {
    {&TProgramSettings::Macro1Visible, &TProgramSettings::Macro1FileName, &TProgramSettings::Macro1Hint},
    {&TProgramSettings::Macro2Visible, &TProgramSettings::Macro2FileName, &TProgramSettings::Macro2Hint},
    {&TProgramSettings::Macro3Visible, &TProgramSettings::Macro3FileName, &TProgramSettings::Macro3Hint},
    {&TProgramSettings::Macro4Visible, &TProgramSettings::Macro4FileName, &TProgramSettings::Macro4Hint},
    {&TProgramSettings::Macro5Visible, &TProgramSettings::Macro5FileName, &TProgramSettings::Macro5Hint},
    {&TProgramSettings::Macro6Visible, &TProgramSettings::Macro6FileName, &TProgramSettings::Macro6Hint},
    {&TProgramSettings::Macro7Visible, &TProgramSettings::Macro7FileName, &TProgramSettings::Macro7Hint},
    {&TProgramSettings::Macro8Visible, &TProgramSettings::Macro8FileName, &TProgramSettings::Macro8Hint},
};
// Unlike a macro, an external program also carries a parameter string, which is handed to the
// launcher next to the file name.
struct TExternalProgramSettings {
  bool TProgramSettings::*Visible;
  QString TProgramSettings::*FileName;
  QString TProgramSettings::*Parameters;
  QString TProgramSettings::*Hint;
};
// Follows the same n - 1 rule as the macro table, and one loop in the execute handler walks both
// tables together, so both need the same number of rows.
constexpr TExternalProgramSettings kExternalProgramSettings[8] = {
    {&TProgramSettings::ExternalProgram1Visible, &TProgramSettings::ExternalProgram1FileName,
     &TProgramSettings::ExternalProgram1Parameters, &TProgramSettings::ExternalProgram1Hint},
    {&TProgramSettings::ExternalProgram2Visible, &TProgramSettings::ExternalProgram2FileName,
     &TProgramSettings::ExternalProgram2Parameters, &TProgramSettings::ExternalProgram2Hint},
    {&TProgramSettings::ExternalProgram3Visible, &TProgramSettings::ExternalProgram3FileName,
     &TProgramSettings::ExternalProgram3Parameters, &TProgramSettings::ExternalProgram3Hint},
    {&TProgramSettings::ExternalProgram4Visible, &TProgramSettings::ExternalProgram4FileName,
     &TProgramSettings::ExternalProgram4Parameters, &TProgramSettings::ExternalProgram4Hint},
    {&TProgramSettings::ExternalProgram5Visible, &TProgramSettings::ExternalProgram5FileName,
     &TProgramSettings::ExternalProgram5Parameters, &TProgramSettings::ExternalProgram5Hint},
    {&TProgramSettings::ExternalProgram6Visible, &TProgramSettings::ExternalProgram6FileName,
     &TProgramSettings::ExternalProgram6Parameters, &TProgramSettings::ExternalProgram6Hint},
    {&TProgramSettings::ExternalProgram7Visible, &TProgramSettings::ExternalProgram7FileName,
     &TProgramSettings::ExternalProgram7Parameters, &TProgramSettings::ExternalProgram7Hint},
    {&TProgramSettings::ExternalProgram8Visible, &TProgramSettings::ExternalProgram8FileName,
     &TProgramSettings::ExternalProgram8Parameters, &TProgramSettings::ExternalProgram8Hint},
};

// The result is used as a lookup key among the window's actions and must match the object name
// exactly; 3 gives CNCTMacro3Action. An action registered under another spelling would not be
// found.
QString MacroActionName(int N) { return QStringLiteral("CNCTMacro%1Action").arg(N); }
QString ExternalProgramActionName(int N) { return QStringLiteral("CNCTExternalProgram%1Action").arg(N); }

}  // namespace

// Calls the handlers in table order. They take no arguments and leave their results in the actions
// themselves, which is how a later family can read what an earlier one decided in the same pass. A
// new family needs a row here, placed after every family whose actions it reads.
void TDesktopView::UpdateActions() {
  // The families built so far. A family that copies another's state runs after it: Edit follows the G-code toolbar's
  // Find and Replace, the CNC toolbar's open-file button the File menu's, the Machine menu's tool in spindle and go to
  // position the machine toolbar's.
  const std::pair<const char*, void (TDesktopView::*)()> handlers[] = {
      {"g-code toolbar", &TDesktopView::GCodeToolBarActionUpdate},
      {"g-code editor", &TDesktopView::GCodeEditorActionUpdate},
      {"file", &TDesktopView::FileActionUpdate},
      {"edit", &TDesktopView::EditActionUpdate},
      {"cnc toolbar", &TDesktopView::CNCToolBarActionUpdate},
      {"view", &TDesktopView::ViewActionUpdate},
      {"view mode", &TDesktopView::ViewModeActionUpdate},
      {"tool-path mode", &TDesktopView::ToolPathModeActionUpdate},
      {"machine toolbar", &TDesktopView::MACToolBarActionUpdate},
      {"machine", &TDesktopView::MachineActionUpdate},
      {"homing", &TDesktopView::HomingActionUpdate},
      {"position", &TDesktopView::PositionActionUpdate},
      {"coordinates", &TDesktopView::CoordinatesActionUpdate},
      {"feature", &TDesktopView::FeatureActionUpdate},
      {"centre area", &TDesktopView::UpdateCenterAreaActions},
      {"setup", &TDesktopView::SetupActionUpdate},
      {"functions", &TDesktopView::FunctionsActionUpdate},
      {"help", &TDesktopView::HelpActionUpdate},
  };
  // One family's failure leaves the others current.
  for (const auto& [name, handler] : handlers) {
    // The try stands inside the loop, so a handler that throws loses only the rest of its own
    // work: the actions it had not reached keep their state from the previous pass, and the next
    // row still runs.
    try {
      (this->*handler)();
    } catch (...) {
      // The row's name tells the families apart in the log, because the function name is the same
      // for all of them.
      LogCaughtException(lcAppUi, Q_FUNC_INFO, name);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// CNC toolbar.

void TDesktopView::CNCToolBarActionExecute(QAction* Sender) {
  // Matches by pointer, after looking the action up by name. Sender must not be null: the lookup
  // answers nullptr for an unknown name, and the two would compare equal.
  const auto is = [this, Sender](const char* Name) { return Sender == Action(QLatin1String(Name)); };
  TProgramSettings& s = *FManager.ProgramSettings();
  if (is("CNCTConnectionAction")) ConnectionCommand();
  // The dialog is modal and lives on the stack, so it is gone when this block ends, before the
  // window that is its parent. It borrows the access level manager, which the program settings
  // keep. The dialog's result is not looked at, so the settings are applied again after a cancel
  // too.
  if (is("CNCTAccessLevelAction")) {
    TAccessLevelView view(this);
    view.SetAccessLevelEditMode(alem_ChangeAccessLevel);
    view.SetAccessLevelManager(s.AccessLevelManager.get());
    ExecDialog(view);
    ApplySettings();
  }
  if (is("CNCTUserControlModeAction")) {
    // The mode is read once, before either switch. If the second test asked the manager again, it
    // could see the machine mode just set by the first and switch straight back to safe. A mode
    // other than these two is left alone.
    const TUserControlMode mode = FManager.UserControlMode();
    if (mode == ucmdSafe) SetUserControlMode(ucmdMachine);
    if (mode == ucmdMachine) SetUserControlMode(ucmdSafe);
  }
  // Passes the File menu's own action, not the toolbar's, because the receiving handler recognises
  // commands by the action it is given. The same holds for the setup and functions commands
  // forwarded below.
  if (is("CNCTOpenFileAction")) FileActionExecute(Action(QStringLiteral("OpenFileAction")));
  if (is("CNCTWorkCoordinatesAction")) SetupActionExecute(Action(QStringLiteral("WorkCoordinatesAction")));
  if (is("CNCTParametersLibraryAction")) SetupActionExecute(Action(QStringLiteral("ParametersLibraryAction")));
  if (is("CNCTToolsLibraryAction")) SetupActionExecute(Action(QStringLiteral("ToolsLibraryAction")));
  // The list is refreshed after its visibility has changed, on hiding as well as on showing.
  // Without a feed list view the click does nothing.
  if (is("CNCTShowFeedListAction") && FFeedListView) {
    FFeedListView->setVisible(!FFeedListView->isVisible());
    RefreshFeedList();
  }
  // The mask has one bit for each axis: 63 is binary 111111, bits 0 to 5.
  if (is("CNCTHomingAction") && s.HomingButtonType == hbmtSingle) FManager.ExecuteHoming(kHomingAllAxesMask);
  // The array position is the TFunctionButton value, so the index that matches the sender is also
  // the button, which FunctionButtonCode then turns into the function number the manager takes.
  for (int i = 0; i < kFunctionButtonCount; ++i)
    if (Sender == FFunctionActions[size_t(i)])
      FManager.ChangeFunctionStateMode(FunctionButtonCode(static_cast<TFunctionButton>(i)), kFunctionToggleMode);
  if (is("CNCTATCManagementAction")) FunctionsActionExecute(Action(QStringLiteral("ATCManagementAction")));
  if (is("CNCTMacrosManagementAction")) FunctionsActionExecute(Action(QStringLiteral("MacrosManagementAction")));
  if (is("CNCTJogModeAction")) FManager.ChangeFunctionStateMode(kJogModeFunction, kJogModeToggle);
  for (int n = 1; n <= 8; ++n) {
    const TMacroSettings& m = kMacroSettings[n - 1];
    // The order of the && matters: the requirements are evaluated only for the macro whose action
    // fired, not for all eight on every toolbar click. They are asked at the moment of the click,
    // since the button's enabled state dates from the last update, and a false answer leaves the
    // macro unstarted.
    if (Sender == Action(MacroActionName(n)) && FManager.EvaluateStartMacroRequirements(s.*m.Hint, false))
      FManager.ExecuteMacro(s.*m.FileName);
    const TExternalProgramSettings& e = kExternalProgramSettings[n - 1];
    // The launcher splits the parameters into an argument vector; no shell sees them. A program that cannot start
    // shows nothing here (the launcher logs it).
    if (Sender == Action(ExternalProgramActionName(n)))
      ExecuteProgram(s.*e.FileName, s.*e.Parameters, QString(), QLatin1String(kExternalProgramsPythonFolder),
                     kShowNormal, true);
  }
  if (is("CNCTViewModeAction") && FFrames.GLSceneFrame) FFrames.GLSceneFrame->ZoomToFit(glzm_ISO_1);
}

// Brings the whole toolbar in line with the settings, the connection and the board. Where a button
// is hidden by its setting, its picture and hint are mostly left as they were and are set again on
// the first pass that shows it. Separators are shown when at least one button of their group is,
// so that no empty group leaves a line behind.
void TDesktopView::CNCToolBarActionUpdate() {
  const TProgramSettings& s = *FManager.ProgramSettings();
  // Read once for the whole pass, so that the connection picture, its hint and the buttons that
  // depend on being connected describe the same state even if the connection changes meanwhile.
  const TConnectionState state = FManager.ConnectionState();
  const bool connected = state == cncs_Connected;
  const auto a = [this](const char* Name) { return Action(QLatin1String(Name)); };
  // 1. Connection: pictures 0..3 in state order.
  QAction* connection = a("CNCTConnectionAction");
  // The enumerator's value is the picture number, so reordering TConnectionState would change the
  // pictures.
  SetActionImageIndex(connection, static_cast<int32_t>(state));
  // Only the disconnected state offers to open; every other state, including those that are not
  // yet connected, offers to close.
  SetActionHint(connection, state == cncs_Disconnected ? _("Open Connection") : _("Close Connection"));
  // 2.
  SetActionVisible(a("CNCTSeparator02"), true);
  // 3. Access level: without a master password there is nothing to change.
  QAction* access = a("CNCTAccessLevelAction");
  if (s.AccessLevelVisible) {
    const TAccessLevelManager* levels = s.AccessLevelManager.get();
    // A missing manager is treated like a missing master password: disabled picture, disabled
    // button.
    if (levels && levels->HasMasterPassword()) {
      // The table holds the untranslated texts and is built once; translation happens where a hint
      // is set, so a change of language shows at the next pass.
      static const char* const hints[4] = {"Active End-User Access Level", "Active Technical Access Level",
                                           "Active Installer Access Level", "Active VEK Staff Access Level"};
      // Keeps the index inside the two four-entry tables: a level of 5 is shown as 3, and a
      // negative one as 0.
      const int level = std::clamp(int(levels->Level()), 0, 3);
      SetActionImageIndex(access, kAccessLevelImages[level]);
      SetActionHint(access, _(hints[level]));
      SetActionEnabled(access, s.AccessLevelEnabled);
    } else {
      SetActionImageIndex(access, kAccessLevelDisabledImage);
      SetActionHint(access, _("Access Level Disabled"));
      SetActionEnabled(access, false);
    }
  }
  SetActionVisible(access, s.AccessLevelVisible);
  // 4. User control mode.
  QAction* mode = a("CNCTUserControlModeAction");
  if (s.SafeMachineVisible) {
    if (connected) {
      const TUserControlMode m = FManager.UserControlMode();
      // The hint names the mode a click would switch to, while the picture stands for the mode
      // that is active. In a mode other than these two, hint and picture stay as they were.
      if (m == ucmdSafe) {
        SetActionHint(mode, _("Switch To Machine Mode"));
        SetActionImageIndex(mode, kUserModeSafeImage);
      } else if (m == ucmdMachine) {
        SetActionHint(mode, _("Switch To Safe Mode"));
        SetActionImageIndex(mode, kUserModeMachineImage);
      }
      SetActionEnabled(mode, s.SafeMachineEnabled);
    } else {
      SetActionEnabled(mode, false);
      SetActionHint(mode, QString());
      SetActionImageIndex(mode, kUserModeNotConnectedImage);
    }
  }
  SetActionVisible(mode, s.SafeMachineVisible);
  // 5. Open file follows the File menu's command.
  const bool openFile = a("OpenFileAction")->isEnabled();
  SetActionEnabled(a("CNCTOpenFileAction"), openFile);
  SetActionImageIndex(a("CNCTOpenFileAction"), openFile ? kOpenFileEnabledImage : kOpenFileDisabledImage);
  // 6.
  SetActionVisible(a("CNCTSeparator03"), s.AccessLevelVisible || s.SafeMachineVisible);
  SetActionVisible(a("CNCTOpenFileAction"), s.OpenFileVisible);
  SetActionVisible(a("CNCTSeparator04"), s.OpenFileVisible);
  SetActionVisible(a("CNCTWorkCoordinatesAction"), s.WorkCoordinatesVisible);
  SetActionVisible(a("CNCTParametersLibraryAction"), s.ParametersLibraryVisible);
  SetActionVisible(a("CNCTToolsLibraryAction"), s.ToolsLibraryVisible);
  // 7. Feed list: enabled once the tool path has feed changes.
  QAction* feedList = a("CNCTShowFeedListAction");
  if (s.FeedListVisible) {
    // Without a project there are no feeds, so the button is disabled rather than the pass
    // failing.
    const bool feeds = FProject && FProject->FeedRateCount() > 0;
    SetActionImageIndex(feedList, feeds ? kFeedListEnabledImage : kFeedListDisabledImage);
    SetActionEnabled(feedList, feeds);
  }
  SetActionVisible(feedList, s.FeedListVisible);
  // 8.
  SetActionVisible(a("CNCTSeparator05"), s.WorkCoordinatesVisible || s.ParametersLibraryVisible ||
                                             s.ToolsLibraryVisible || s.FeedListVisible);
  // 9. Homing: with the full type the button drops down the homing menu and its click does nothing.
  QAction* homing = a("CNCTHomingAction");
  SetActionVisible(homing, s.HomingButtonVisible);
  SetActionVisible(a("CNCTSeparator06"), s.HomingButtonVisible);
  // The toolbar makes the button for the action itself, so it has to be asked for it; the cast
  // gives nullptr when there is no such tool button, and the step is skipped.
  if (auto* button = qobject_cast<QToolButton*>(FCNCToolBar->widgetForAction(homing))) {
    const bool full = s.HomingButtonType == hbmtFull;
    // Acts only when the homing type has changed: no menu yet and the full type set, or a menu
    // present and the type no longer full. In the steady state both sides agree and the button is
    // not touched.
    if ((button->menu() != nullptr) != full) {
      button->setMenu(full ? FHomingPopupMenu : nullptr);
      // MenuButtonPopup gives the button a separate arrow for the menu, while its main part still
      // fires the action. That is why the execute handler checks the homing type as well.
      button->setPopupMode(full ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    }
  }
  // 10-12. Machine function buttons.
  const auto functions = [&](TFunctionButton First, TFunctionButton Second, const char* Separator) {
    const bool first = FunctionButtonVisible(s, First), second = FunctionButtonVisible(s, Second);
    SetActionVisible(FFunctionActions[First], first);
    SetActionVisible(FFunctionActions[Second], second);
    SetActionVisible(a(Separator), first || second);
  };
  functions(fnbt_SpindleCW, fnbt_SpindleCCW, "CNCTSeparator07");
  functions(fnbt_Torch, fnbt_THCDisable, "CNCTSeparator08");
  functions(fnbt_Mist, fnbt_Flood, "CNCTSeparator09");
  // 13. Jog mode: the board's active mode, else the board setting's default mode.
  QAction* jogMode = a("CNCTJogModeAction");
  if (s.JogModeVisible) {
    const TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
    // Without a monitor the active mode counts as 0, and without board settings the default counts
    // as 0 too, so the picture is then chosen as for mode 0.
    const int8_t active = monitor ? monitor->ActiveJogMode() : 0;
    const TControllerSettings* board = FManager.ControllerSettings();
    const int32_t byDefault = board ? board->GetValueByName(QStringLiteral("JogModeDefault")) : 0;
    // In each pair the higher number is the connected picture. Active mode 0 with default 1 gives
    // 125 while connected and 124 otherwise; active mode 1 gives 127 or 126 whatever the default.
    // Any other combination keeps the current picture.
    if (active == 1)
      SetActionImageIndex(jogMode, connected ? 127 : 126);
    else if (active == 0 && byDefault == 0)
      SetActionImageIndex(jogMode, connected ? 123 : 122);
    else if (active == 0 && byDefault == 1)
      SetActionImageIndex(jogMode, connected ? 125 : 124);
  }
  SetActionVisible(jogMode, s.JogModeVisible);
  SetActionVisible(a("CNCTSeparator10"), s.JogModeVisible);
  // 14.
  SetActionVisible(a("CNCTATCManagementAction"), s.ATCManagementVisible);
  SetActionVisible(a("CNCTMacrosManagementAction"), s.MacrosManagementVisible);
  SetActionEnabled(a("CNCTATCManagementAction"), true);
  SetActionEnabled(a("CNCTMacrosManagementAction"), true);
  SetActionVisible(a("CNCTSeparator11"), s.ATCManagementVisible || s.MacrosManagementVisible);
  // 15. AUX outputs.
  bool anyAux = false;
  for (int n = 0; n < 8; ++n) {
    // Relies on the eight AUX enumerators following each other without a gap from fnbt_Aux1; n = 7
    // reaches the last of them.
    const auto button = static_cast<TFunctionButton>(fnbt_Aux1 + n);
    const bool visible = FunctionButtonVisible(s, button);
    SetActionVisible(FFunctionActions[button], visible);
    anyAux = anyAux || visible;
  }
  SetActionVisible(a("CNCTSeparator12"), anyAux);
  // 16. External programs.
  bool anyProgram = false;
  for (int n = 1; n <= 8; ++n) {
    const TExternalProgramSettings& e = kExternalProgramSettings[n - 1];
    QAction* program = Action(ExternalProgramActionName(n));
    const bool visible = s.*e.Visible;
    SetActionVisible(program, visible);
    // A visible program is always enabled: neither the connection nor the board's state matters
    // for starting one, unlike the macros below.
    SetActionEnabled(program, visible);
    if (visible) SetActionHint(program, s.*e.Hint);
    anyProgram = anyProgram || visible;
  }
  SetActionVisible(a("CNCTSeparator13"), anyProgram);
  // 17-19. Macros: shown only with a file name; startable in machine mode on an idle board.
  const TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
  // Worked out once for all eight macros. A missing monitor makes it false, so no macro can be
  // started while the board's state is unknown.
  const bool macrosEnabled = FManager.UserControlMode() == ucmdMachine && monitor && monitor->StateMachine() == smIdle;
  bool anyMacro = false;
  for (int n = 1; n <= 8; ++n) {
    const TMacroSettings& m = kMacroSettings[n - 1];
    QAction* macro = Action(MacroActionName(n));
    // A file name of nothing but spaces counts as empty and hides the button even when its visible
    // setting is on.
    const bool visible = s.*m.Visible && !(s.*m.FileName).trimmed().isEmpty();
    SetActionVisible(macro, visible);
    anyMacro = anyMacro || visible;
    SetActionEnabled(macro, macrosEnabled && visible);
    if (visible) {
      // The picture follows the shared start condition: macro 3 shows 69 + 6 + 1 = 76 when macros
      // can start and 75 when they cannot.
      SetActionImageIndex(macro, MacroImage(n, macrosEnabled));
      SetActionHint(macro, s.*m.Hint);
    }
  }
  SetActionVisible(a("CNCTSeparator14"), anyMacro);
  // 20.
  SetActionVisible(a("CNCTContainerStatusItem"), s.ProbeStateVisible);
  SetActionVisible(a("CNCTSeparator15"), s.ProbeStateVisible);
  // 21.
  QAction* viewMode = a("CNCTViewModeAction");
  SetActionImageIndex(viewMode, kViewModeImage);
  SetActionHint(viewMode, _("ISO 1"));
  // The text is translated anew on each pass, so a change of language reaches the button without a
  // separate step, and the comparison avoids writing it while it stays the same.
  if (viewMode->text() != _("ISO 1")) viewMode->setText(_("ISO 1"));
}
