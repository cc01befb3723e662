/*
 * Builds the toolbar's actions, buttons and separator lines once, then decides on each desktop
 * snapshot which of them show, where they sit and whether they can be used. Build makes the
 * controls as direct children of FBar, and Update finds them again by object name, so that name is
 * the link between the two. Build has to run first, because FBar is null until then and the lookup
 * dereferences it. Zeroing goes to the manager, the panel buttons run another action, and the
 * go-to-position command keeps its dialog values in members between runs.
 */
#include "vxMachineToolBarActions.h"

#include "vxActionStates.h"
#include "vxAxisLetters.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxDesktopView.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineActions.h"
#include "vxProgramSettings.h"

#include <QAction>
#include <QFrame>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kButtonLeft = 2;
constexpr int kButtonSize = 30;
// A control placed below another starts this far under its bottom edge.
constexpr int kGap = 5;
constexpr int kShapeHeight = 2;
constexpr int kIconSize = 24;

// Indexed by axis 0..5, in the order of AxisPresent and AxisLetterChar; a different order here
// would zero another axis than the button's hint names.
constexpr TActionId kZeroButtons[kPositionAxisCount] = {TActionId::MACTZeroXAction, TActionId::MACTZeroYAction,
                                                        TActionId::MACTZeroZAction, TActionId::MACTZeroAAction,
                                                        TActionId::MACTZeroBAction, TActionId::MACTZeroCAction};

// The floating panels' buttons, top to bottom; each runs its View menu twin.
struct TPanelButton {
  TActionId Id;
  TActionId Twin;
  // Untranslated text, passed through _() when the button is made.
  const char* Hint;
};
constexpr TPanelButton kLeftPanelButtons[] = {
    {TActionId::MACTShowMachiningInfoAction, TActionId::ShowMachiningInfoAction, "Show Machining Info"},
    {TActionId::MACTShowJogControlsAction, TActionId::ShowJogControlsAction, "Show Jog Controls"},
    {TActionId::MACTShowPlasmaControlsAction, TActionId::ShowPlasmaControlsAction, "Show Plasma Parameters"}};
constexpr TPanelButton kRightPanelButtons[] = {
    {TActionId::MACTShowDynamicOffsetsAction, TActionId::ShowDynamicOffsetsAction, "Show Dynamic Offsets"},
    {TActionId::MACTShowSimulatorControlsAction, TActionId::ShowSimulatorControlsAction, "Show Simulator Controls"},
    {TActionId::MACTShowMDICommandsAction, TActionId::ShowMDICommandsAction, "Show MDI Commands"},
    {TActionId::MACTShowCustomValuesAction, TActionId::ShowCustomValuesAction, "Show Custom Values"}};

// The button of an action: its object name with "Item" for "Action" ("MACTZeroXItem").
QString ItemName(TActionId Id) {
  return QString::fromLatin1(ActionRow(Id).Name).replace(QLatin1String("Action"), QLatin1String("Item"));
}

}  // namespace

TMachineToolBarActions::TMachineToolBarActions(TDesktopView& Window) : TActionModule(Window, "machine toolbar") {}

void TMachineToolBarActions::Build(QWidget& Panel) {
  using enum TActionId;
  FBar = new QWidget(&Panel);
  FBar->setObjectName(QStringLiteral("MACToolBar"));
  auto* layout = new QVBoxLayout(&Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FBar);
  // A disabled button's command does nothing, also when another family forwards it.
  const auto button = [&](TActionId Id, const QString& Hint, std::function<void()> Handler) {
    // The handler is wrapped so that the enabled state is read when the command runs, not when the
    // button is made.
    QAction* a = Add(Id, Hint, [this, Id, Handler = std::move(Handler)]() {
      if (Action(Id)->isEnabled()) Handler();
    });
    auto* b = new QToolButton(FBar);
    b->setObjectName(ItemName(Id));
    // The button takes its hint, enabled and checked state from the action, but not its
    // visibility, which is why showing and hiding is done on both.
    b->setDefaultAction(a);
    b->setAutoRaise(true);
    b->setIconSize(QSize(kIconSize, kIconSize));
    // The top of 0 is provisional; Update moves the button to its place in the column.
    b->setGeometry(kButtonLeft, 0, kButtonSize, kButtonSize);
    return a;
  };
  const auto shape = [this](const char* Name) {
    auto* s = new QFrame(FBar);
    s->setObjectName(QLatin1String(Name));
    s->setFrameShape(QFrame::HLine);
    s->setFrameShadow(QFrame::Sunken);
    s->setGeometry(kButtonLeft, 0, kButtonSize, kShapeHeight);
  };
  TMachineActions& machine = Window().MachineActions();
  for (int i = 0; i < kPositionAxisCount; ++i) {
    // The manager counts axes from 1, so X (index 0) is zeroed as axis 1 and C as axis 6.
    button(kZeroButtons[i], _("Zero %1").arg(AxisLetterChar(i)), [this, i]() { Manager().ProgramPositionZero(i + 1); });
    // Tag 1..6: the axis the popup's Zero and Set Position act on.
    machine.WatchZeroButton(Button(kZeroButtons[i]), i + 1);
  }
  shape("ShapeExtraCommands");
  button(MACTGoToPositionAction, _("Go to Position..."), [this]() { GoToPositionCommand(); });
  button(MACTDefineToolInSpindleAction, _("Define Tool In Spindle..."),
         [this]() { Window().MachineActions().DefineToolInSpindle(false); });
  const auto panel = [&](const TPanelButton& P) {
    // Checkable, so that the button can stay pressed. The twin's id is copied into the handler,
    // which therefore does not depend on P after this call.
    button(P.Id, _(P.Hint), [this, Twin = P.Twin]() { Actions().Run(Twin); })->setCheckable(true);
  };
  shape("ShapeFloatLeftPanels");
  for (const TPanelButton& p : kLeftPanelButtons) panel(p);
  shape("ShapeFloatRightPanels");
  for (const TPanelButton& p : kRightPanelButtons) panel(p);
  // Custom values come only from the desktop file.
  QAction* customValues = Action(MACTShowCustomValuesAction);
  customValues->setEnabled(false);
  customValues->setVisible(false);
  // Hiding the action does not hide a tool button that has it as default action, so the button is
  // hidden as well.
  Button(MACTShowCustomValuesAction)->hide();
}

QToolButton* TMachineToolBarActions::Button(TActionId Id) const {
  return FBar->findChild<QToolButton*>(ItemName(Id), Qt::FindDirectChildrenOnly);
}

// Lays the column out with a running top y, which place and placeShape advance only for what is
// shown, so hidden controls leave no hole. With X, Y and Z present the zero buttons stand at 1, 36
// and 71, y is then 106, the extra gap makes it 111 for the first line, and Go to Position follows
// at 118.
void TMachineToolBarActions::Update(const TDesktopSnapshot& S) {
  using enum TActionId;
  const TProgramSettings& s = *S.Settings;
  // The machine may take position commands.
  const bool allowed = S.UserMode == ucmdMachine && S.Monitor && S.Monitor->StartAllowed() && S.State == smIdle;
  int y = 1;
  const auto place = [&](TActionId Id, bool Visible) {
    SetActionVisible(Action(Id), Visible);
    QToolButton* b = Button(Id);
    // isHidden tells the button's own state even while the toolbar itself is not on screen;
    // isVisible would be false then and the button would be shown again on every update.
    if (b->isHidden() == Visible) b->setVisible(Visible);
    if (!Visible) return;
    if (b->pos() != QPoint(kButtonLeft, y)) b->move(kButtonLeft, y);
    y += kButtonSize + kGap;
  };
  const auto placeShape = [&](const char* Name, bool Visible) {
    auto* shape = FBar->findChild<QFrame*>(QLatin1String(Name), Qt::FindDirectChildrenOnly);
    if (shape->isHidden() == Visible) shape->setVisible(Visible);
    if (!Visible) return;
    if (shape->y() != y) shape->move(kButtonLeft, y);
    y += kShapeHeight + kGap;
  };
  // Zero buttons of the present axes.
  bool anyAxis = false;
  for (int i = 0; i < kPositionAxisCount; ++i) {
    const bool present = AxisPresent(S.Board, i);
    anyAxis = anyAxis || present;
    place(kZeroButtons[i], present);
    if (present) SetActionEnabled(Action(kZeroButtons[i]), allowed);
  }
  // With no axis present both this gap and the line are left out, so Go to Position moves up to
  // the top of the strip at 1.
  if (anyAxis) y += kGap;
  placeShape("ShapeExtraCommands", anyAxis);
  place(MACTGoToPositionAction, true);
  // Depends on the feature set alone, not on the idle machine that the zero buttons ask for.
  SetActionEnabled(Action(MACTGoToPositionAction), S.Features.Contains(cncf_GoToPosition));
  place(MACTDefineToolInSpindleAction, true);
  // Without board settings, or with a ToolChangeType of 0, the command stays disabled even on an
  // idle machine.
  SetActionEnabled(Action(MACTDefineToolInSpindleAction),
                   allowed && S.Board && S.Board->GetValueByName(QStringLiteral("ToolChangeType")) != 0);
  // The left-hand panels.
  placeShape("ShapeFloatLeftPanels", true);
  place(MACTShowMachiningInfoAction, true);
  place(MACTShowJogControlsAction, s.ShowJogControlsVisible);
  // Read before place, which overwrites the action's visibility; the bar is repainted only when
  // that visibility has changed.
  const bool plasmaWasVisible = Action(MACTShowPlasmaControlsAction)->isVisible();
  place(MACTShowPlasmaControlsAction, S.CanPlasmaControls);
  if (plasmaWasVisible != S.CanPlasmaControls) FBar->update();
  // The right-hand stack.
  placeShape("ShapeFloatRightPanels", true);
  place(MACTShowDynamicOffsetsAction, true);
  place(MACTShowSimulatorControlsAction, true);
  place(MACTShowMDICommandsAction, s.ShowMDICommandsVisible);
  // Repeated on each update, so the button stays hidden even if its action was made visible in
  // between.
  place(MACTShowCustomValuesAction, false);
}

int32_t TMachineToolBarActions::ButtonTop(TActionId Id) const {
  const QToolButton* b = Button(Id);
  return b && !b->isHidden() ? b->y() : -1;
}

// The memory is written only after the dialog is accepted; a cancelled run leaves the old targets
// and clears the running flag. After an accepted run the flag stays set until
// SetGotoPositionRunnnig(false) or a later cancelled run.
void TMachineToolBarActions::GoToPositionCommand() {
  TGoToPositionView dialog(Manager(), Manager(), Manager(), &Window());
  // Each run starts with no axis ticked, but with the last targets and coordinate system.
  dialog.SetAxesMask(FGoToPositionAxesMask);
  dialog.SetAxesMask(0);
  // The dialog numbers axes from 1 and the memory from 0, here and when the values are read back.
  for (int i = 0; i < kPositionAxisCount; ++i) dialog.SetAxisValue(i + 1, FGoToPositionAxes[size_t(i)]);
  dialog.SetMode(FGoToPositionMode);
  if (Window().ExecDialog(dialog) != QDialog::Accepted) {
    FGotoPositionRunnnig = false;
    return;
  }
  FGotoPositionRunnnig = true;
  FGoToPositionAxesMask = dialog.AxesMask();
  for (int i = 0; i < kPositionAxisCount; ++i) FGoToPositionAxes[size_t(i)] = dialog.GetAxisValue(i + 1);
  FGoToPositionMode = dialog.Mode();
}
