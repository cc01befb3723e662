// What operates the machine from the main window: the Machine menu (job commands, alarm and warning resets, tool in
// spindle, soft limits while jogging), homing per axis, zeroing and setting positions, and the page selectors of the
// lower area. The bottom command buttons, the alarm and warning lines and the machine toolbar's zero buttons run the
// same handlers.
//
// Axes: X, Y and Z are present when their board axis type is not 0; A, B and C when it is none of 0, 5 and 6.
// Position commands need machine mode, a present axis, the board's start permission and an idle board.
#include "vxDesktopView.h"
#include "vxActionStates.h"

#include "vxAlarmsWarningsManager.h"
#include "vxAppUiLog.h"
#include "vxAxisLetters.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxDefineToolInSpindleView.h"
#include "vxExceptionUtils.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxKyronDataMonitor.h"
#include "vxTargetKyronAccess.h"
#include "vxToolBarUtils.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

namespace {

// The soft limits command in MachineActionExecute writes this symbol, while MachineActionUpdate
// takes the check mark from the monitor's JogNoSoftLimitMask, not from what was last written here.
constexpr const char* kJogNoSoftLimitsMaskSymbol = "INTFMON.JogNoSoftLimitsMask";
// Soft limits off while jogging: on every axis; 0 keeps them.
constexpr int32_t kAllAxesNoSoftLimits = 63;
constexpr int32_t kSoftLimitsKept = 0;
constexpr int32_t kWriteRetries = 1;
// Rotary axis types that hide the axis.
constexpr int32_t kHiddenRotaryTypes[] = {0, 5, 6};
// Alarm codes whose second value is a line of the compiled program.
constexpr std::pair<int32_t, int32_t> kLineAlarmCodes[] = {{61, 76}, {81, 94}};
// Where the set-positions dialog opens: this client point of the scene panel.
const QPoint kSetPositionsPoint(10, 10);

// The job commands of the Machine menu and their bottom buttons.
constexpr std::pair<const char*, TJobButton> kJobActions[] = {{"StartAction", jbbt_Start},
                                                              {"StopAction", jbbt_Stop},
                                                              {"PauseAction", jbbt_Pause},
                                                              {"ContinueAction", jbbt_Continue},
                                                              {"ResumeAction", jbbt_Resume}};

// Homing per axis: the action, the axes mask, the features that show and enable it.
struct THomingAction {
  // The name is the lookup key for Action() and must begin with the axis letter, because
  // BuildMachineMenu cuts the caption from its first character.
  const char* Name;
  uint8_t Mask;
  // HomingActionUpdate uses Available to show the item and Execute to enable it, so an axis can be
  // listed while its homing is blocked.
  TCNCAvailableFeature Available;
  TCNCAvailableFeature Execute;
};
// Each mask is 1 shifted left by the axis index: X at index 0 gives 1, Z at index 2 gives 4, C at
// index 5 gives 32.
constexpr THomingAction kHomingActions[] = {
    {"XAction", 1, cncf_AvailableHomingX, cncf_ExecuteHomingX},
    {"YAction", 2, cncf_AvailableHomingY, cncf_ExecuteHomingY},
    {"ZAction", 4, cncf_AvailableHomingZ, cncf_ExecuteHomingZ},
    {"AAction", 8, cncf_AvailableHomingA, cncf_ExecuteHomingA},
    {"BAction", 16, cncf_AvailableHomingB, cncf_ExecuteHomingB},
    {"CAction", 32, cncf_AvailableHomingC, cncf_ExecuteHomingC},
};
// The sum of the six masks above: 1 + 2 + 4 + 8 + 16 + 32 = 63. An axis added to the table needs
// its bit added here too.
constexpr uint8_t kHomingAllMask = 63;

// Runs a handler on mouse presses of the watched widgets (the reset buttons, the zero buttons).
class TMousePressWatcher : public QObject {
 public:
  // The parent owns the watcher and deletes it, so whatever the callback captures must live at
  // least as long as that parent.
  TMousePressWatcher(QObject* Parent, std::function<void(QObject*, Qt::MouseButton)> OnPress)
      : QObject(Parent), FOnPress(std::move(OnPress)) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // The cast is valid only behind the type test. A double click's second press arrives as
    // MouseButtonDblClick and is therefore not reported.
    if (Event->type() == QEvent::MouseButtonPress) FOnPress(Watched, static_cast<QMouseEvent*>(Event)->button());
    // Returning false passes the event on, so the button still presses, clicks and asks for its
    // context menu. Returning true would swallow the press and leave the button dead.
    return false;
  }

 private:
  std::function<void(QObject*, Qt::MouseButton)> FOnPress;
};

}  // namespace

// Index counts from 0, unlike the AxisID of the position commands, which counts from 1. With no
// board settings or an index out of range the axis counts as absent. The same type can give
// different answers: type 5 on Y (index 1) is present, on A (index 3) it is hidden.
bool TDesktopView::AxisPresent(int Index) const {
  const TControllerSettings* board = FManager.ControllerSettings();
  if (!board || Index < 0 || Index >= kPositionAxisCount) return false;
  const int32_t type = board->GetValueByName(QStringLiteral("%1AxisType").arg(AxisLetterChar(Index)));
  if (Index < 3) return type != 0;
  return std::find(std::begin(kHiddenRotaryTypes), std::end(kHiddenRotaryTypes), type) == std::end(kHiddenRotaryTypes);
}

// The monitor pointer is tested before its two calls in the same condition, so a missing monitor
// simply means not allowed. PositionActionUpdate asks this once per pass and combines the answer
// with each axis's own presence.
bool TDesktopView::PositionCommandsAllowed() const {
  const TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
  bool anyAxis = false;
  // Once one axis is found, the left operand short-circuits the rest and the board settings are
  // not read again.
  for (int i = 0; i < kPositionAxisCount; ++i) anyAxis = anyAxis || AxisPresent(i);
  return anyAxis && FManager.UserControlMode() == ucmdMachine && monitor && monitor->StartAllowed() &&
         monitor->StateMachine() == smIdle;
}

// ---------------------------------------------------------------------------------------------------------------------
// Building.

void TDesktopView::BuildMachineMenu(QMenu* Machine) {
  // Makes one action of a family and binds it to a handler. The handlers tell commands apart by
  // comparing action pointers, so the action itself is captured and handed over as the sender.
  // With a null Menu the action exists without a menu entry, as the page actions below need.
  const auto add = [this](TActionFamily Family, QMenu* Menu, const QString& Name, const QString& Caption,
                          void (TDesktopView::*Execute)(QAction*), const QKeySequence& Shortcut = {}) {
    QAction* a = AddFamilyAction(Family, Name, Caption, Shortcut);
    connect(a, &QAction::triggered, this, [this, a, Execute]() { (this->*Execute)(a); });
    if (Menu) Menu->addAction(a);
    return a;
  };
  const auto machine = [&](const char* Name, const QString& Caption, const QKeySequence& Shortcut = {}) {
    return add(acfm_Machine, Machine, QLatin1String(Name), Caption, &TDesktopView::MachineActionExecute, Shortcut);
  };
  const auto ctrl = [](Qt::Key Key) { return QKeySequence(Qt::CTRL | Key); };
  machine("StartAction", _("Start"), ctrl(Qt::Key_F5));
  machine("StopAction", _("Stop"), ctrl(Qt::Key_F6));
  machine("PauseAction", _("Pause"), ctrl(Qt::Key_F7));
  machine("ContinueAction", _("Continue"), ctrl(Qt::Key_F8));
  machine("ResumeAction", _("Resume"), ctrl(Qt::Key_F9));
  Machine->addSeparator();
  // Zero and set-position submenus; their own items are the family's ZeroAxes and SetAxesPositions actions.
  const auto submenu = [&](const char* MenuName, const char* ActionName, const QString& Caption) {
    // The action registered here is the one Qt makes for the submenu itself. Registering it lets
    // PositionActionUpdate grey out the whole submenu by name; it gets no handler, since choosing
    // it just opens the submenu.
    QMenu* m = Machine->addMenu(Caption);
    m->setObjectName(QLatin1String(MenuName));
    FMenus[m->objectName()] = m;
    QAction* a = m->menuAction();
    RegisterAction(QLatin1String(ActionName), a);
    FFamilies[acfm_Position].push_back(a);
    return m;
  };
  const auto position = [&](QMenu* Menu, const QString& Name, const QString& Caption) {
    return add(acfm_Position, Menu, Name, Caption, &TDesktopView::PositionActionExecute);
  };
  QMenu* zero = submenu("ZeroAxesItem", "ZeroAxesAction", _("Zero Axes..."));
  // These names are a contract: PositionActionExecute and PositionActionUpdate build the same
  // patterns from the axis letter, such as ZeroXAction for index 0. A change of pattern has to be
  // made in all three places.
  for (int i = 0; i < kPositionAxisCount; ++i)
    position(zero, QStringLiteral("Zero%1Action").arg(AxisLetterChar(i)), _("Zero %1").arg(AxisLetterChar(i)));
  zero->addSeparator();
  position(zero, QStringLiteral("ZeroAllAction"), _("Zero All"));
  QMenu* set = submenu("SetAxesPositionsItem", "SetAxesPositionsAction", _("Set Axes Positions..."));
  for (int i = 0; i < kPositionAxisCount; ++i)
    position(set, QStringLiteral("SetPosition%1Action").arg(AxisLetterChar(i)),
             _("Set Position %1").arg(AxisLetterChar(i)));
  set->addSeparator();
  position(set, QStringLiteral("SetAllPositionsAction"), _("Set All Positions"));
  position(Machine, QStringLiteral("GoToPositionAction"), _("Go to Position..."));
  Machine->addSeparator();
  machine("DefineToolInSpindleAction", _("Define Tool In Spindle..."), ctrl(Qt::Key_F10));
  // Being checkable makes Qt flip the check before it emits triggered, which MachineActionExecute
  // relies on when it works out the former state.
  machine("DisableSoftLimitsWithJogAction", _("Disable Soft Limits With Jog"))->setCheckable(true);
  Machine->addSeparator();
  machine("ResetAlarmsAction", _("Reset Alarms"), ctrl(Qt::Key_F11));
  machine("ResetWarningsAction", _("Reset Warnings"), ctrl(Qt::Key_F12));

  // The popup of the machine toolbar's zero buttons.
  position(FPositionPopupMenu, QStringLiteral("ZeroAction"), _("Zero"));
  // The popup shares this action with the Zero Axes submenu, so one handler and one enabled state
  // serve both. It has to be created above before it can be looked up here.
  FPositionPopupMenu->addAction(Action(QStringLiteral("ZeroAllAction")));
  FPositionPopupMenu->addSeparator();
  position(FPositionPopupMenu, QStringLiteral("SetPositionAction"), _("Set Position"));
  FPositionPopupMenu->addAction(Action(QStringLiteral("SetAllPositionsAction")));

  // Homing per axis, dropped down from the homing button.
  for (const THomingAction& h : kHomingActions) {
    // Mask 8 belongs to A, the first rotary axis, so the line falls between X, Y, Z and A, B, C.
    if (h.Mask == 8) FHomingPopupMenu->addSeparator();
    add(acfm_Homing, FHomingPopupMenu, QLatin1String(h.Name), QLatin1String(h.Name).left(1),
        &TDesktopView::HomingActionExecute);
  }
  FHomingPopupMenu->addSeparator();
  add(acfm_Homing, FHomingPopupMenu, QStringLiteral("AllAction"), _("All"), &TDesktopView::HomingActionExecute);

  // Coordinates and feature pages: the toolbar items run the family's commands.
  const auto page = [&](TActionFamily Family, const char* Name, const QString& Caption, const QString& Hint,
                        void (TDesktopView::*Execute)(QAction*), const char* Item) {
    QAction* a = add(Family, nullptr, QLatin1String(Name), Caption, Execute);
    a->setToolTip(Hint.isEmpty() ? Caption : Hint);
    // The Info page passes no item, and the lookup result is tested as well, so a page without a
    // toolbar item still gets its action.
    if (QAction* item = Item ? Action(QLatin1String(Item)) : nullptr) {
      // Drops the connections already made from this item to the window. It must come before the
      // connect below, or one click would also run the earlier handler.
      item->disconnect(this);
      // The page action is passed as the sender instead of the clicked item, because the execute
      // methods compare the sender with the page actions.
      connect(item, &QAction::triggered, this, [this, a, Execute]() { (this->*Execute)(a); });
    }
  };
  page(acfm_Coordinates, "CoordinatesProgramAction", _(" Program "), _("Coordinates Program"),
       &TDesktopView::CoordinatesActionExecute, "CoordinatesProgramItem");
  page(acfm_Coordinates, "CoordinatesMachineAction", _(" Machine "), _("Coordinates Machine"),
       &TDesktopView::CoordinatesActionExecute, "CoordinatesMachineItem");
  page(acfm_Coordinates, "CoordinatesInfoAction", _(" Info "), QString(), &TDesktopView::CoordinatesActionExecute,
       nullptr);
  page(acfm_Feature, "FeatureWorkAction", _(" Work "), QString(), &TDesktopView::FeatureActionExecute,
       "FeatureWorkItem");
  page(acfm_Feature, "FeatureOverridesAction", _(" Overrides "), QString(), &TDesktopView::FeatureActionExecute,
       "FeatureOverridesItem");

  // The bottom command buttons and the alarm and warning lines.
  for (int i = 0; i < kJobButtonCount; ++i)
    connect(FJobButtons[size_t(i)], &QToolButton::clicked, this,
            [this, i]() { CommandsClick(FJobButtons[size_t(i)]); });
  for (QToolButton* reset : {FResetAlarmsItemTB, FResetWarningsItemTB})
    connect(reset, &QToolButton::clicked, this, [this, reset]() { CommandsClick(reset); });
  // A tool button emits clicked for the left button only, so right presses on the reset buttons
  // are caught by this event filter.
  auto* commandsWatcher = new TMousePressWatcher(this, [this](QObject* Watched, Qt::MouseButton Button) {
    // The cast holds because this watcher is installed on the two reset tool buttons and nothing
    // else. Installing it on another kind of widget would break it.
    CommandsMouseDown(static_cast<QToolButton*>(Watched), Button);
  });
  FResetAlarmsItemTB->installEventFilter(commandsWatcher);
  FResetWarningsItemTB->installEventFilter(commandsWatcher);
  for (THTMLStaticText* label : {FCurrentAlarmLabel, FCurrentWarningLabel})
    connect(label, &THTMLStaticText::DoubleClicked, this, [this]() { CurrentAlarmLabelDblClick(); });
}

// Every press stores the button's axis through PositionMouseDown, so the shared popup knows which
// axis to zero or set when one of its entries is chosen. AxisID counts from 1.
void TDesktopView::WatchZeroButton(QToolButton* Button, int32_t AxisID) {
  auto* watcher =
      new TMousePressWatcher(Button, [this, AxisID](QObject*, Qt::MouseButton) { PositionMouseDown(AxisID); });
  // The watcher is a child of the button and goes away with it.
  Button->installEventFilter(watcher);
  // With this policy Qt emits customContextMenuRequested instead of calling the button's own
  // context menu handling; without it the lambda below would not run.
  Button->setContextMenuPolicy(Qt::CustomContextMenu);
  // Where is in the button's own coordinates and is mapped to the screen, as popup() expects. The
  // popup opens only while FPositionPopupAutoPopup is set.
  connect(Button, &QWidget::customContextMenuRequested, this, [this, Button](const QPoint& Where) {
    if (FPositionPopupAutoPopup) FPositionPopupMenu->popup(Button->mapToGlobal(Where));
  });
}

// ---------------------------------------------------------------------------------------------------------------------
// Machine.

void TDesktopView::MachineActionExecute(QAction* Sender) {
  // Commands are matched by pointer, so the sender has to be the registered action; another action
  // with the same caption would match nothing.
  const auto is = [this, Sender](const char* Name) { return Sender == Action(QLatin1String(Name)); };
  if (is("StartAction")) FManager.JobStart();
  if (is("StopAction")) FManager.JobStop();
  if (is("PauseAction")) FManager.JobPause();
  if (is("ContinueAction")) FManager.JobContinue();
  if (is("ResumeAction")) FManager.JobResume();
  if (is("DefineToolInSpindleAction")) DefineToolInSpindle(true);
  if (is("DisableSoftLimitsWithJogAction")) {
    // The click toggled the check; the state shown is the board's, read back by the next update.
    const bool wasChecked = !Sender->isChecked();
    // Undoes the toggle before anything is written, so a missing connection or a failed write
    // leaves the display as it was. setChecked does not emit triggered, so this handler is not
    // entered again.
    Sender->setChecked(wasChecked);
    if (TTargetKyronAccess* access = FManager.TargetKyronAccess()) {
      // The lock lives to the end of this block and so spans the write.
      TTargetKyronLock lock(*access);
      // The new mask is the opposite of the former state. An unchecked item arrives here checked,
      // wasChecked becomes false and 63 is written; a checked item gives true and 0 is written.
      const int32_t mask = wasChecked ? kSoftLimitsKept : kAllAxesNoSoftLimits;
      if (!access->WriteValue(mask, kJogNoSoftLimitsMaskSymbol, kWriteRetries))
        qCWarning(lcAppUi) << "soft limits with jog: mask" << mask << "not written";
    }
  }
  // Ctrl held down at this moment (not when the menu opened): the shortcut resets at once, a menu click shows the
  // list.
  const bool ctrl = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
  // A left click on the bottom reset button comes here too, so Ctrl with a click resets and a
  // plain click opens the list. The same holds for the warnings below.
  if (is("ResetAlarmsAction")) {
    if (ctrl)
      FManager.ResetAlarms();
    else
      ViewActionExecute(Action(QStringLiteral("ShowAlarmsAction")));
  }
  if (is("ResetWarningsAction")) {
    if (ctrl)
      FManager.ResetWarnings();
    else
      ViewActionExecute(Action(QStringLiteral("ShowWarningsAction")));
  }
}

// The bottom buttons are the source for the job and reset entries, which merely copy their state,
// so the buttons have to be brought up to date first. A widget also reports itself disabled when
// its parent is disabled.
void TDesktopView::MachineActionUpdate() {
  // While a program is being compiled, the job commands and both resets are off in the menu,
  // whatever their buttons show.
  const bool compiling = FManager.InCompiling();
  for (const auto& [name, button] : kJobActions)
    SetActionEnabled(Action(QLatin1String(name)), !compiling && FJobButtons[button]->isEnabled());
  SetActionEnabled(Action(QStringLiteral("ResetAlarmsAction")), !compiling && FResetAlarmsItemTB->isEnabled());
  SetActionEnabled(Action(QStringLiteral("ResetWarningsAction")), !compiling && FResetWarningsItemTB->isEnabled());
  // Copies the state that MACToolBarActionUpdate gives the toolbar's twin. If that runs later in a
  // pass, this entry lags by one update.
  SetActionEnabled(Action(QStringLiteral("DefineToolInSpindleAction")),
                   Action(QStringLiteral("MACTDefineToolInSpindleAction"))->isEnabled());
  QAction* softLimits = Action(QStringLiteral("DisableSoftLimitsWithJogAction"));
  const TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
  // A missing monitor is treated like a value not read yet, which leaves the soft limits item
  // disabled.
  const TSymbolValueState block = monitor ? monitor->ValueStateBlockA() : svstNotEvaluatedYet;
  const bool valid =
      FManager.ConnectionState() == cncs_Connected && (block == svstOk || block == svstOkSame) && monitor;
  SetActionEnabled(softLimits, valid);
  // Any nonzero mask counts as checked, so one axis without limits is enough. While the block is
  // not valid the item is shown unchecked, and since valid includes the monitor test, the call on
  // the pointer is guarded.
  SetActionChecked(softLimits, valid && monitor->JogNoSoftLimitMask() != 0);
}

// The G43 choice is remembered in the window from one accepted dialog to the next. Project data,
// when it is to be cleared, goes before the positions and scene settings are refreshed, so the
// scene is brought up to date after the clearing.
void TDesktopView::DefineToolInSpindle(bool ClearProjectData) {
  TDefineToolInSpindleView view(FManager, this);
  view.SetEnableG43Compensation(FDefineToolInSpindleEnableG43Compensation);
  // Cancelling leaves the project, the scene and the remembered G43 choice untouched.
  if (ExecDialog(view) != QDialog::Accepted) return;
  FDefineToolInSpindleEnableG43Compensation = view.EnableG43Compensation();
  // The menu's command drops the tool path made with the former tool; the toolbar's keeps it.
  if (ClearProjectData && FProject) FProject->ClearData();
  if (FFrames.GLSceneFrame) FFrames.GLSceneFrame->UpdatePositions(true);
  ApplySceneSettings();
}

// ---------------------------------------------------------------------------------------------------------------------
// Bottom command buttons and the alarm line.

void TDesktopView::CommandsClick(QToolButton* Button) {
  for (const auto& [name, button] : kJobActions)
    if (Button == FJobButtons[button]) MachineActionExecute(Action(QLatin1String(name)));
  if (Button == FResetAlarmsItemTB) MachineActionExecute(Action(QStringLiteral("ResetAlarmsAction")));
  if (Button == FResetWarningsItemTB) MachineActionExecute(Action(QStringLiteral("ResetWarningsAction")));
}

// A right press resets at once, with no Ctrl needed and without going through
// MachineActionExecute. Other buttons are left to the normal click path.
void TDesktopView::CommandsMouseDown(QToolButton* Button, Qt::MouseButton Which) {
  if (Which != Qt::RightButton) return;
  if (Button == FResetAlarmsItemTB) FManager.ResetAlarms();
  if (Button == FResetWarningsItemTB) FManager.ResetWarnings();
}

// Jumps to the program line named by the active alarm. Nothing happens while the editor is missing
// or disabled, or when there is no alarm manager.
void TDesktopView::CurrentAlarmLabelDblClick() {
  if (!FGCodeEditor || !FGCodeEditor->GetEnabled()) return;
  const TAlarmsWarningsManager* alarms = FManager.AlarmsWarningsManager();
  if (!alarms) return;
  const TAlarmWarningInfo info = alarms->ActiveAlarmInfo();
  // Both ends of each range count. Code 76 leads to a line, 77 to 80 fall between the ranges and
  // do not, and 81 does again.
  const bool lineCode = std::any_of(std::begin(kLineAlarmCodes), std::end(kLineAlarmCodes),
                                    [&](const auto& R) { return info.Code >= R.first && info.Code <= R.second; });
  if (lineCode && info.Info2 != 0) ShowGCodeLine(info.Info2);
}

// ---------------------------------------------------------------------------------------------------------------------
// Homing.

void TDesktopView::HomingActionExecute(QAction* Sender) {
  // The Y entry, for example, passes mask 2.
  for (const THomingAction& h : kHomingActions)
    if (Sender == Action(QLatin1String(h.Name))) FManager.ExecuteHoming(h.Mask);
  // All axes go out as one call with mask 63, not as six calls, and the mask is the same whichever
  // axes are currently shown.
  if (Sender == Action(QStringLiteral("AllAction"))) FManager.ExecuteHoming(kHomingAllMask);
}

void TDesktopView::HomingActionUpdate() {
  const TCNCAvailableFeatures features = FManager.AvailableFeatures();
  for (const THomingAction& h : kHomingActions) {
    QAction* a = Action(QLatin1String(h.Name));
    SetActionVisible(a, features.Contains(h.Available));
    SetActionEnabled(a, features.Contains(h.Execute));
  }
  // The All entry hangs on a feature of its own and is not worked out from the single axes.
  SetActionEnabled(Action(QStringLiteral("AllAction")), features.Contains(cncf_ExecuteHoming));
}

// ---------------------------------------------------------------------------------------------------------------------
// Positions.

void TDesktopView::PositionActionExecute(QAction* Sender) {
  const auto is = [this, Sender](const QString& Name) { return Sender == Action(Name); };
  // The popup's two entries name no axis themselves; they use the one stored by the last press on
  // a zero button.
  if (is(QStringLiteral("ZeroAction"))) FManager.ProgramPositionZero(FPositionPopupMenuAxis);
  if (is(QStringLiteral("SetPositionAction"))) SetAxisPosition(FPositionPopupMenuAxis);
  // The loop index becomes an axis ID by adding 1: ZeroYAction matches at index 1 and zeroes axis
  // 2.
  for (int i = 0; i < kPositionAxisCount; ++i) {
    if (is(QStringLiteral("Zero%1Action").arg(AxisLetterChar(i)))) FManager.ProgramPositionZero(i + 1);
    if (is(QStringLiteral("SetPosition%1Action").arg(AxisLetterChar(i)))) SetAxisPosition(i + 1);
  }
  if (is(QStringLiteral("ZeroAllAction"))) FManager.ProgramPositionZeroAll();
  if (is(QStringLiteral("SetAllPositionsAction"))) {
    // The manager is given screen coordinates, so the panel point (10, 10) is mapped first; the
    // dialog then follows the window wherever it stands.
    const QPoint at = Area(QStringLiteral("ScenePanel"))->mapToGlobal(kSetPositionsPoint);
    FManager.SetAllPositions(at.x(), at.y());
  }
  if (is(QStringLiteral("GoToPositionAction")))
    MACToolBarActionExecute(Action(QStringLiteral("MACTGoToPositionAction")));
}

// Absent axes are hidden as well as disabled, while present ones stay visible and are greyed out
// when commands are not allowed.
void TDesktopView::PositionActionUpdate() {
  const bool allowed = PositionCommandsAllowed();
  // Gathered separately from allowed, because Go to Position needs a present axis but takes the
  // rest of its condition from the toolbar action.
  bool anyAxis = false;
  for (int i = 0; i < kPositionAxisCount; ++i) {
    const bool present = AxisPresent(i);
    anyAxis = anyAxis || present;
    for (const QString& name : {QStringLiteral("Zero%1Action"), QStringLiteral("SetPosition%1Action")}) {
      QAction* a = Action(name.arg(AxisLetterChar(i)));
      SetActionVisible(a, present);
      SetActionEnabled(a, allowed && present);
    }
  }
  // This list includes the two submenu actions, so a blocked machine greys out the submenus
  // themselves and not just their contents.
  for (const char* name : {"ZeroAxesAction", "ZeroAction", "ZeroAllAction", "SetAxesPositionsAction",
                           "SetPositionAction", "SetAllPositionsAction"})
    SetActionEnabled(Action(QLatin1String(name)), allowed);
  SetActionEnabled(Action(QStringLiteral("GoToPositionAction")),
                   Action(QStringLiteral("MACTGoToPositionAction"))->isEnabled() && anyAxis);
}

void TDesktopView::SetAxisPosition(int32_t AxisID) {
  const QPoint at = Area(QStringLiteral("ScenePanel"))->mapToGlobal(kSetPositionsPoint);
  FManager.SetPosition(AxisID, at.x(), at.y());
}

// The axis stays stored until the next press on a zero button; the per-axis entries of the Machine
// menu neither read nor change it.
void TDesktopView::PositionMouseDown(int32_t AxisID) { FPositionPopupMenuAxis = AxisID; }

// ---------------------------------------------------------------------------------------------------------------------
// Coordinates and feature pages.

void TDesktopView::CoordinatesActionExecute(QAction* Sender) {
  // Triggers that arrive while the window is updating itself are dropped, so that refreshing the
  // display cannot switch the mode.
  if (FInUpdate) return;
  const std::pair<const char*, TCoordinatesMode> modes[] = {{"CoordinatesProgramAction", comdProgram},
                                                            {"CoordinatesMachineAction", comdMachine}};
  for (const auto& [name, mode] : modes) {
    if (Sender != Action(QLatin1String(name))) continue;
    // Choosing the mode already active changes nothing, but its toolbar item is set down again so
    // that it goes on showing the current mode after the click.
    if (mode == FCoordinatesMode)
      SetToolBarButtonDown(
          Action(QLatin1String(mode == comdProgram ? "CoordinatesProgramItem" : "CoordinatesMachineItem")), true);
    else
      SetCoordinatesMode(mode);
  }
}

void TDesktopView::CoordinatesActionUpdate() {
  SetActionEnabled(Action(QStringLiteral("CoordinatesProgramAction")), true);
  SetActionEnabled(Action(QStringLiteral("CoordinatesMachineAction")), true);
  // Info stays disabled, in keeping with CoordinatesActionExecute, whose table holds just the
  // program and machine modes.
  SetActionEnabled(Action(QStringLiteral("CoordinatesInfoAction")), false);
}

// Works like CoordinatesActionExecute: triggers during an update are dropped, the current page
// just gets its item set down again, and another page goes to SetFeaturesMode.
void TDesktopView::FeatureActionExecute(QAction* Sender) {
  if (FInUpdate) return;
  const std::pair<const char*, TFeaturesMode> pages[] = {{"FeatureWorkAction", femdWork},
                                                         {"FeatureOverridesAction", femdOverrides}};
  for (const auto& [name, page] : pages) {
    if (Sender != Action(QLatin1String(name))) continue;
    if (page == FFeaturesMode)
      SetToolBarButtonDown(Action(QLatin1String(page == femdWork ? "FeatureWorkItem" : "FeatureOverridesItem")), true);
    else
      SetFeaturesMode(page);
  }
}

void TDesktopView::FeatureActionUpdate() {
  SetActionEnabled(Action(QStringLiteral("FeatureWorkAction")), true);
  // The toolbar items follow their actions.
  SetActionEnabled(Action(QStringLiteral("FeatureOverridesItem")),
                   Action(QStringLiteral("FeatureOverridesAction"))->isEnabled());
}
