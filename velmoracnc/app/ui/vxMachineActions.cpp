/*
 * Builds the commands that operate the machine and keeps them in step with the board. Build makes
 * the actions once, fills the menus with them and connects the bottom buttons, whose clicks run
 * those same actions. After that, state flows from the desktop snapshot: RefreshJobButtons lays
 * out and enables the bottom buttons, and UpdateMachine copies their enabled state onto the menu
 * commands, so the menu is only as current as the buttons. The zero buttons share one popup, and
 * FPositionPopupMenuAxis carries the pressed axis to its commands.
 */
#include "vxMachineActions.h"

#include "vxActionStates.h"
#include "vxAlarmsWarningsManager.h"
#include "vxAppUiLog.h"
#include "vxAxisLetters.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxDefineToolInSpindleView.h"
#include "vxDesktopView.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineFrameUtils.h"
#include "vxPictureList.h"
#include "vxProgramSettings.h"
#include "vxTargetKyronAccess.h"
#include "vxToolBarUtils.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace {

constexpr const char* kJogNoSoftLimitsMaskSymbol = "INTFMON.JogNoSoftLimitsMask";
// Soft limits off while jogging: on every axis; 0 keeps them.
constexpr int32_t kAllAxesNoSoftLimits = 63;
constexpr int32_t kSoftLimitsKept = 0;
constexpr int32_t kSoftLimitsWriteRetries = 1;
// Rotary axis types that hide the axis.
constexpr int32_t kHiddenRotaryTypes[] = {0, 5, 6};
// Alarm codes whose second value is a line of the compiled program.
constexpr std::pair<int32_t, int32_t> kLineAlarmCodes[] = {{61, 76}, {81, 94}};
// Where the set-positions dialog opens: this client point of the scene panel.
const QPoint kSetPositionsPoint(10, 10);
// The left edge of the first job button, in the job buttons' container.
constexpr int kJobButtonsLeft = 8;

// Homing per axis: the action, the axes mask, the features that show and enable it.
struct THomingAction {
  TActionId Id;
  uint8_t Mask;
  TCNCAvailableFeature Available;
  TCNCAvailableFeature Execute;
};
// Each mask is one bit, from X = 1 to C = 32, and goes to ExecuteHoming as it stands. The order
// here is also the order in the homing popup.
constexpr THomingAction kHomingActions[] = {
    {TActionId::XAction, 1, cncf_AvailableHomingX, cncf_ExecuteHomingX},
    {TActionId::YAction, 2, cncf_AvailableHomingY, cncf_ExecuteHomingY},
    {TActionId::ZAction, 4, cncf_AvailableHomingZ, cncf_ExecuteHomingZ},
    {TActionId::AAction, 8, cncf_AvailableHomingA, cncf_ExecuteHomingA},
    {TActionId::BAction, 16, cncf_AvailableHomingB, cncf_ExecuteHomingB},
    {TActionId::CAction, 32, cncf_AvailableHomingC, cncf_ExecuteHomingC},
};
// All six axis bits together: 1 + 2 + 4 + 8 + 16 + 32 = 63. A further axis in the table would need
// its bit added here.
constexpr uint8_t kHomingAllMask = 63;

// The zero and set-position commands of each axis (index 0..5 = X..C).
constexpr TActionId kZeroActions[kPositionAxisCount] = {TActionId::ZeroXAction, TActionId::ZeroYAction,
                                                        TActionId::ZeroZAction, TActionId::ZeroAAction,
                                                        TActionId::ZeroBAction, TActionId::ZeroCAction};
constexpr TActionId kSetPositionActions[kPositionAxisCount] = {
    TActionId::SetPositionXAction, TActionId::SetPositionYAction, TActionId::SetPositionZAction,
    TActionId::SetPositionAAction, TActionId::SetPositionBAction, TActionId::SetPositionCAction};

// Runs a handler on mouse presses of the watched widgets (the reset buttons, the zero buttons).
class TMousePressWatcher : public QObject {
 public:
  TMousePressWatcher(QObject* Parent, std::function<void(QObject*, Qt::MouseButton)> OnPress)
      : QObject(Parent), FOnPress(std::move(OnPress)) {}
  // Returning false lets the press travel on to the widget, so a watched button still goes down
  // and clicks as usual. The cast is valid because the type was checked first.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::MouseButtonPress) FOnPress(Watched, static_cast<QMouseEvent*>(Event)->button());
    return false;
  }

 private:
  std::function<void(QObject*, Qt::MouseButton)> FOnPress;
};

// Sets a button's picture from a list when its key differs from the one shown (the button repaints).
void SetButtonPicture(QToolButton* Button, TPictureList& List, const char* Key) {
  const QString key = QLatin1String(Key);
  // The window refresh calls this again and again; the key remembered on the button keeps it from
  // setting the icon and repainting when nothing changed. A null button is skipped.
  if (!Button || ObjectShowsPicture(Button, -1, key)) return;
  RememberObjectPicture(Button, -1, key);
  Button->setIcon(List.Icon(List.IndexOf(key)));
  Button->repaint();
}

}  // namespace

// Without a board, or with an index outside 0..5, the axis counts as absent. The same type can
// mean different things by index: type 5 leaves X (index 0) present but hides A (index 3).
bool AxisPresent(const TControllerSettings* Board, int Index) {
  if (!Board || Index < 0 || Index >= kPositionAxisCount) return false;
  const int32_t type = Board->GetValueByName(AxisTypeSettingName(Index));
  if (Index < 3) return type != 0;
  return std::find(std::begin(kHiddenRotaryTypes), std::end(kHiddenRotaryTypes), type) == std::end(kHiddenRotaryTypes);
}

TMachineActions::TMachineActions(TDesktopView& Window) : TActionModule(Window, "machine") {}

// Runs before the updates and settings, which look the actions up by Id. The order inside matters
// too: the position popup reuses the Zero All and Set All Positions actions, so the Machine
// submenus that create them are filled first.
void TMachineActions::Build(QMenu& Machine, QMenu& PositionPopup, QMenu& HomingPopup) {
  using enum TActionId;
  FPositionPopupMenu = &PositionPopup;
  const auto add = [this](QMenu* Menu, TActionId Id, const QString& Caption, std::function<void()> Handler,
                          const QKeySequence& Shortcut = {}) {
    QAction* a = Add(Id, Caption, std::move(Handler), Shortcut);
    if (Menu) Menu->addAction(a);
    return a;
  };
  const auto ctrl = [](Qt::Key Key) { return QKeySequence(Qt::CTRL | Key); };
  add(
      &Machine, StartAction, _("Start"), [this]() { Manager().JobStart(); }, ctrl(Qt::Key_F5));
  add(
      &Machine, StopAction, _("Stop"), [this]() { Manager().JobStop(); }, ctrl(Qt::Key_F6));
  add(
      &Machine, PauseAction, _("Pause"), [this]() { Manager().JobPause(); }, ctrl(Qt::Key_F7));
  add(
      &Machine, ContinueAction, _("Continue"), [this]() { Manager().JobContinue(); }, ctrl(Qt::Key_F8));
  add(
      &Machine, ResumeAction, _("Resume"), [this]() { Manager().JobResume(); }, ctrl(Qt::Key_F9));
  Machine.addSeparator();
  // Zero and set-position submenus; their own items are the ZeroAxes and SetAxesPositions actions.
  const auto submenu = [&](const char* MenuName, TActionId Id, const QString& Caption) {
    QMenu* m = Machine.addMenu(Caption);
    m->setObjectName(QLatin1String(MenuName));
    // The submenu's own item is registered under Id, which lets UpdatePositions enable or disable
    // the whole submenu like a plain command.
    Adopt(Id, m->menuAction());
    return m;
  };
  QMenu* zero = submenu("ZeroAxesItem", ZeroAxesAction, _("Zero Axes..."));
  // The tables count axes from 0 while the manager's position commands count from 1: i = 0 is X
  // and passes 1, i = 5 is C and passes 6. The index is captured by value because the handler runs
  // long after the loop.
  for (int i = 0; i < kPositionAxisCount; ++i)
    add(zero, kZeroActions[i], _("Zero %1").arg(AxisLetterChar(i)),
        [this, i]() { Manager().ProgramPositionZero(i + 1); });
  zero->addSeparator();
  add(zero, ZeroAllAction, _("Zero All"), [this]() { Manager().ProgramPositionZeroAll(); });
  QMenu* set = submenu("SetAxesPositionsItem", SetAxesPositionsAction, _("Set Axes Positions..."));
  for (int i = 0; i < kPositionAxisCount; ++i)
    add(set, kSetPositionActions[i], _("Set Position %1").arg(AxisLetterChar(i)),
        [this, i]() { SetAxisPosition(i + 1); });
  set->addSeparator();
  add(set, SetAllPositionsAction, _("Set All Positions"), [this]() { SetAllPositions(); });
  // Runs the machine toolbar's command instead of a handler of its own; UpdatePositions takes the
  // enabled state from that command as well.
  add(&Machine, GoToPositionAction, _("Go to Position..."), [this]() { Actions().Run(MACTGoToPositionAction); });
  Machine.addSeparator();
  add(
      &Machine, DefineToolInSpindleAction, _("Define Tool In Spindle..."), [this]() { DefineToolInSpindle(true); },
      ctrl(Qt::Key_F10));
  // Being checkable, the action flips its check before the handler runs, and
  // ToggleSoftLimitsWithJog relies on that.
  add(&Machine, DisableSoftLimitsWithJogAction, _("Disable Soft Limits With Jog"), [this]() {
    ToggleSoftLimitsWithJog();
  })->setCheckable(true);
  Machine.addSeparator();
  add(
      &Machine, ResetAlarmsAction, _("Reset Alarms"), [this]() { ResetAlarms(); }, ctrl(Qt::Key_F11));
  add(
      &Machine, ResetWarningsAction, _("Reset Warnings"), [this]() { ResetWarnings(); }, ctrl(Qt::Key_F12));

  // The popup of the machine toolbar's zero buttons.
  add(&PositionPopup, ZeroAction, _("Zero"), [this]() { Manager().ProgramPositionZero(FPositionPopupMenuAxis); });
  // The same action object sits in both menus, so enabling it once serves both.
  PositionPopup.addAction(Action(ZeroAllAction));
  PositionPopup.addSeparator();
  add(&PositionPopup, SetPositionAction, _("Set Position"), [this]() { SetAxisPosition(FPositionPopupMenuAxis); });
  PositionPopup.addAction(Action(SetAllPositionsAction));

  // Homing per axis, dropped down from the homing button.
  for (const THomingAction& h : kHomingActions) {
    // Mask 8 is A, the first rotary axis: the separator parts X, Y and Z from A, B and C.
    if (h.Mask == 8) HomingPopup.addSeparator();
    // The caption is the first character of the action's name in its row, so it is not translated.
    // The mask is copied into the handler.
    add(&HomingPopup, h.Id, QLatin1String(ActionRow(h.Id).Name).left(1),
        [this, Mask = h.Mask]() { Manager().ExecuteHoming(Mask); });
  }
  HomingPopup.addSeparator();
  add(&HomingPopup, AllAction, _("All"), [this]() { Manager().ExecuteHoming(kHomingAllMask); });

  // The bottom command buttons and the alarm and warning lines.
  TDesktopView& window = Window();
  for (int i = 0; i < kJobButtonCount; ++i) {
    QToolButton* button = window.JobButton(static_cast<TJobButton>(i));
    QObject::connect(button, &QToolButton::clicked, &window, [this, button]() { CommandsClick(button); });
  }
  QToolButton* resetAlarms = window.ResetAlarmsButton();
  QToolButton* resetWarnings = window.ResetWarningsButton();
  for (QToolButton* reset : {resetAlarms, resetWarnings})
    QObject::connect(reset, &QToolButton::clicked, &window, [this, reset]() { CommandsClick(reset); });
  // A button's clicked signal comes from the left mouse button only, so the right press that
  // resets at once has to be caught as a raw event. The watcher is installed on the two reset
  // buttons alone, which makes the cast to QToolButton valid.
  auto* commandsWatcher = new TMousePressWatcher(&window, [this](QObject* Watched, Qt::MouseButton Button) {
    CommandsMouseDown(static_cast<QToolButton*>(Watched), Button);
  });
  resetAlarms->installEventFilter(commandsWatcher);
  resetWarnings->installEventFilter(commandsWatcher);
  for (THTMLStaticText* label : {window.CurrentAlarmLabel(), window.CurrentWarningLabel()})
    QObject::connect(label, &THTMLStaticText::DoubleClicked, &window, [this]() { CurrentAlarmLabelDblClick(); });
}

void TMachineActions::WatchZeroButton(QToolButton* Button, int32_t AxisID) {
  // The press reaches the filter before the context menu request is sent, so the axis is already
  // stored when the popup opens. The watcher belongs to the button and goes with it.
  auto* watcher =
      new TMousePressWatcher(Button, [this, AxisID](QObject*, Qt::MouseButton) { PositionMouseDown(AxisID); });
  Button->installEventFilter(watcher);
  Button->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(Button, &QWidget::customContextMenuRequested, &Window(), [this, Button](const QPoint& Where) {
    // The popup is asked for at the click's place in the button's own coordinates, hence the
    // mapping to the screen.
    if (Window().PositionPopupAutoPopup()) FPositionPopupMenu->popup(Button->mapToGlobal(Where));
  });
}

bool TMachineActions::PositionCommandsAllowed(const TDesktopSnapshot& S) const {
  bool anyAxis = false;
  // One present axis is enough here; whether a certain axis may be commanded is decided per axis
  // in UpdatePositions.
  for (int i = 0; i < kPositionAxisCount; ++i) anyAxis = anyAxis || AxisPresent(S.Board, i);
  return anyAxis && S.UserMode == ucmdMachine && S.Monitor && S.Monitor->StartAllowed() && S.State == smIdle;
}

// ---------------------------------------------------------------------------------------------------------------------
// Commands.

void TMachineActions::ToggleSoftLimitsWithJog() {
  QAction* action = Action(TActionId::DisableSoftLimitsWithJogAction);
  // The click toggled the check; the state shown is the board's, read back by the next update.
  const bool wasChecked = !action->isChecked();
  action->setChecked(wasChecked);
  if (TTargetKyronAccess* access = Manager().TargetKyronAccess()) {
    // The lock is held over the write until the end of this block.
    TTargetKyronLock lock(*access);
    const int32_t mask = wasChecked ? kSoftLimitsKept : kAllAxesNoSoftLimits;
    // A failed write is only logged. The check was put back above, so the menu goes on showing
    // what the board reports.
    if (!access->WriteValue(mask, kJogNoSoftLimitsMaskSymbol, kSoftLimitsWriteRetries))
      qCWarning(lcAppUi) << "soft limits with jog: mask" << mask << "not written";
  }
}

// Ctrl held down at this moment (not when the menu opened): the shortcut resets at once, a menu click shows the list.
void TMachineActions::ResetAlarms() {
  if (QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier))
    Manager().ResetAlarms();
  else
    Actions().Run(TActionId::ShowAlarmsAction);
}

void TMachineActions::ResetWarnings() {
  if (QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier))
    Manager().ResetWarnings();
  else
    Actions().Run(TActionId::ShowWarningsAction);
}

// Shows the dialog with the G43 choice of the last accepted one. Cancelling returns before
// anything is stored, so the choice, the tool path and the scene stay as they were.
void TMachineActions::DefineToolInSpindle(bool ClearProjectData) {
  TDefineToolInSpindleView view(Manager(), Manager(), Manager(), &Window());
  view.SetEnableG43Compensation(FDefineToolInSpindleEnableG43Compensation);
  if (Window().ExecDialog(view) != QDialog::Accepted) return;
  FDefineToolInSpindleEnableG43Compensation = view.EnableG43Compensation();
  // The menu's command drops the tool path made with the former tool; the toolbar's keeps it.
  if (ClearProjectData && Window().Project()) Window().Project()->ClearData();
  // The scene frame may be absent; the scene settings are applied either way.
  if (IDesktopSceneView* scene = Window().Frames().GLSceneFrame) scene->UpdatePositions(true);
  Window().ApplySceneSettings();
}

void TMachineActions::SetAxisPosition(int32_t AxisID) {
  // The manager gets screen coordinates, so the point is mapped from the panel, and the dialog
  // follows the window wherever it stands.
  const QPoint at = Window().Area(QStringLiteral("ScenePanel"))->mapToGlobal(kSetPositionsPoint);
  Manager().SetPosition(AxisID, at.x(), at.y());
}

void TMachineActions::SetAllPositions() {
  const QPoint at = Window().Area(QStringLiteral("ScenePanel"))->mapToGlobal(kSetPositionsPoint);
  Manager().SetAllPositions(at.x(), at.y());
}

// Finds the command by comparing button pointers. For a reset button the command is ResetAlarms or
// ResetWarnings, so a plain left click without Ctrl opens the list instead of resetting.
void TMachineActions::CommandsClick(QToolButton* Button) {
  for (int i = 0; i < kJobButtonCount; ++i)
    if (Button == Window().JobButton(static_cast<TJobButton>(i))) Actions().Run(kJobButtons[size_t(i)].Id);
  if (Button == Window().ResetAlarmsButton()) Actions().Run(TActionId::ResetAlarmsAction);
  if (Button == Window().ResetWarningsButton()) Actions().Run(TActionId::ResetWarningsAction);
}

void TMachineActions::CommandsMouseDown(QToolButton* Button, Qt::MouseButton Which) {
  // Left presses are left to the clicked signal; handling them here too would run the command
  // twice.
  if (Which != Qt::RightButton) return;
  if (Button == Window().ResetAlarmsButton()) Manager().ResetAlarms();
  if (Button == Window().ResetWarningsButton()) Manager().ResetWarnings();
}

void TMachineActions::CurrentAlarmLabelDblClick() {
  TGCodeEditor* editor = Window().GCodeEditor();
  if (!editor || !editor->GetEnabled()) return;
  const TAlarmsWarningsManager* alarms = Manager().AlarmsWarningsManager();
  if (!alarms) return;
  const TAlarmWarningInfo info = alarms->ActiveAlarmInfo();
  // Both ends of a range belong to it: codes 61 and 76 count as line codes, 77 to 80 do not.
  const bool lineCode = std::any_of(std::begin(kLineAlarmCodes), std::end(kLineAlarmCodes),
                                    [&](const auto& R) { return info.Code >= R.first && info.Code <= R.second; });
  if (lineCode && info.Info2 != 0) Window().EditorLink().ShowGCodeLine(info.Info2);
}

// ---------------------------------------------------------------------------------------------------------------------
// Updates.

void TMachineActions::Update(const TDesktopSnapshot& S) {
  UpdateMachine(S);
  UpdateHoming(S);
  UpdatePositions(S);
}

void TMachineActions::UpdateMachine(const TDesktopSnapshot& S) {
  using enum TActionId;
  TDesktopView& window = Window();
  // The bottom buttons are the source here: RefreshJobButtons enables them by feature, and the
  // command follows unless a compilation is running. The compiling flag is tested on its own
  // because it locks the commands before the buttons are refreshed.
  for (int i = 0; i < kJobButtonCount; ++i)
    SetActionEnabled(Action(kJobButtons[size_t(i)].Id),
                     !S.Compiling && window.JobButton(static_cast<TJobButton>(i))->isEnabled());
  SetActionEnabled(Action(ResetAlarmsAction), !S.Compiling && window.ResetAlarmsButton()->isEnabled());
  SetActionEnabled(Action(ResetWarningsAction), !S.Compiling && window.ResetWarningsButton()->isEnabled());
  // The machine toolbar's button is updated before.
  SetActionEnabled(Action(DefineToolInSpindleAction), Action(MACTDefineToolInSpindleAction)->isEnabled());
  QAction* softLimits = Action(DisableSoftLimitsWithJogAction);
  // Without a monitor the block counts as not evaluated, which makes valid false; that in turn
  // keeps the last line from reading the mask through a null monitor.
  const TSymbolValueState block = S.Monitor ? S.Monitor->ValueStateBlockA() : svstNotEvaluatedYet;
  const bool valid = S.Connected && (block == svstOk || block == svstOkSame) && S.Monitor;
  SetActionEnabled(softLimits, valid);
  // Any mask other than 0 shows as checked, not just the 63 written from here, so limits lifted on
  // a single axis are visible too.
  SetActionChecked(softLimits, valid && S.Monitor->JogNoSoftLimitMask() != 0);
}

void TMachineActions::UpdateHoming(const TDesktopSnapshot& S) {
  for (const THomingAction& h : kHomingActions) {
    QAction* a = Action(h.Id);
    // Two features per axis: one decides whether the item is there, the other whether it can be
    // used now. An axis may therefore be shown but greyed.
    SetActionVisible(a, S.Features.Contains(h.Available));
    SetActionEnabled(a, S.Features.Contains(h.Execute));
  }
  // Homing of all axes has a feature of its own and is not derived from the single axes.
  SetActionEnabled(Action(TActionId::AllAction), S.Features.Contains(cncf_ExecuteHoming));
}

void TMachineActions::UpdatePositions(const TDesktopSnapshot& S) {
  using enum TActionId;
  const bool allowed = PositionCommandsAllowed(S);
  bool anyAxis = false;
  for (int i = 0; i < kPositionAxisCount; ++i) {
    const bool present = AxisPresent(S.Board, i);
    anyAxis = anyAxis || present;
    for (const TActionId id : {kZeroActions[i], kSetPositionActions[i]}) {
      SetActionVisible(Action(id), present);
      // On a machine with X, Y and Z only, the commands for A, B and C are hidden and disabled,
      // while X, Y and Z follow the common permission.
      SetActionEnabled(Action(id), allowed && present);
    }
  }
  // These need no axis test of their own, since the permission already requires at least one
  // present axis.
  for (const TActionId id :
       {ZeroAxesAction, ZeroAction, ZeroAllAction, SetAxesPositionsAction, SetPositionAction, SetAllPositionsAction})
    SetActionEnabled(Action(id), allowed);
  // The machine toolbar's button is updated before.
  SetActionEnabled(Action(GoToPositionAction), Action(MACTGoToPositionAction)->isEnabled() && anyAxis);
}

void TMachineActions::ApplySettings(const TProgramSettings& Settings) {
  // Button and menu item are shown or hidden together, so a command hidden by the settings is
  // missing in both places. RefreshJobButtons closes the gap in the row afterwards.
  for (int i = 0; i < kJobButtonCount; ++i) {
    const bool visible = JobButtonVisible(Settings, static_cast<TJobButton>(i));
    Window().JobButton(static_cast<TJobButton>(i))->setVisible(visible);
    Action(kJobButtons[size_t(i)].Id)->setVisible(visible);
  }
}

void TMachineActions::RefreshJobButtons(const TDesktopSnapshot& S) {
  TDesktopView& window = Window();
  int x = kJobButtonsLeft;
  TPictureList* commands = ActionPictureList(apl_Commands);
  for (int i = 0; i < kJobButtonCount; ++i) {
    QToolButton* b = window.JobButton(static_cast<TJobButton>(i));
    const TJobButtonInfo& info = kJobButtons[size_t(i)];
    // A hidden button does not advance x, so the row has no gaps. With three buttons 40 wide they
    // start at 8, 48 and 88; with the second hidden, the third moves to 48 and the row ends at 88.
    if (JobButtonVisible(*S.Settings, static_cast<TJobButton>(i))) {
      SetVisibleIfChanged(b, true);
      if (b->x() != x) b->move(x, b->y());
      x += b->width();
    } else {
      SetVisibleIfChanged(b, false);
    }
    const bool available = S.Features.Contains(info.Feature);
    if (commands) SetButtonPicture(b, *commands, available ? info.PictureAvailable : info.PictureNotAvailable);
    // UpdateMachine reads this state back through isEnabled(), so it decides the menu command as
    // well.
    SetEnabledIfChanged(b, available);
  }
  QWidget* container = window.Area(QStringLiteral("CNCControlsContainer"));
  // x is now the right edge of the last shown button, and the container is fitted to it.
  if (container->width() != x) container->setFixedWidth(x);

  const TAlarmsWarningsManager* alarms = Manager().AlarmsWarningsManager();
  if (!alarms || !commands) return;
  // Index of the picture for this half of the blink period; the alternation of the two halves is
  // what makes the button blink.
  const int half = S.BlinkFirstHalf ? 0 : 1;
  const bool machineMode = S.UserMode == ucmdMachine;
  QToolButton* resetAlarms = window.ResetAlarmsButton();
  QToolButton* resetWarnings = window.ResetWarningsButton();
  // Alarms go first: warnings are looked at only while no alarm is current, so with both present
  // just the alarm button is updated. Outside machine mode the button is disabled but goes on
  // blinking with its other pair of pictures.
  if (alarms->HasAlarmsCurrent()) {
    SetEnabledIfChanged(resetAlarms, machineMode);
    SetButtonPicture(resetAlarms, *commands,
                     machineMode ? kResetAlarmsEnabledPictures[half] : kResetAlarmsDisabledPictures[half]);
  } else if (alarms->HasWarningsCurrent()) {
    SetEnabledIfChanged(resetWarnings, machineMode);
    SetButtonPicture(resetWarnings, *commands,
                     machineMode ? kResetWarningsEnabledPictures[half] : kResetWarningsDisabledPictures[half]);
  }
}
