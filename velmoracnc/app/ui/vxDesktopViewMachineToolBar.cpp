// The machine toolbar: the vertical strip left of the 3D view with the zero buttons of the present axes, go to
// position, tool in spindle and the floating panels' buttons. Its buttons are laid out by the update from the top
// down (each 5 pixels under the one above), so that axis types changed in the board settings move them at once. The
// go-to-position command runs its dialog with the window's memory of the last targets.
#include "vxDesktopView.h"
#include "vxActionStates.h"

#include "vxAppUiLog.h"
#include "vxAxisLetters.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxGNUGetTextUtils.h"
#include "vxGoToPositionView.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kButtonLeft = 2;
// With the gap of 5, each visible button moves the next control down by 35.
constexpr int kButtonSize = 30;
// A control placed below another starts this far under its bottom edge.
constexpr int kGap = 5;
constexpr int kShapeHeight = 2;
constexpr int kIconSize = 24;

// The floating panels' buttons, top to bottom, with their pictures; each runs its View menu twin (the name without
// "MACT").
struct TPanelButton {
  const char* Name;
  const char* Hint;
  // An index into the left toolbar's picture list. The zero buttons use their axis index, 0 to 5,
  // and the two commands use 6 and 7, so the panels start at 8.
  int32_t Image;
};
constexpr TPanelButton kLeftPanelButtons[] = {{"MACTShowMachiningInfoAction", "Show Machining Info", 9},
                                              {"MACTShowJogControlsAction", "Show Jog Controls", 8},
                                              {"MACTShowPlasmaControlsAction", "Show Plasma Parameters", 14}};
constexpr TPanelButton kRightPanelButtons[] = {{"MACTShowDynamicOffsetsAction", "Show Dynamic Offsets", 10},
                                               {"MACTShowSimulatorControlsAction", "Show Simulator Controls", 12},
                                               {"MACTShowMDICommandsAction", "Show MDI Commands", 11},
                                               {"MACTShowCustomValuesAction", "Show Custom Values", 13}};
constexpr int32_t kGoToPositionImage = 6;
constexpr int32_t kDefineToolInSpindleImage = 7;

// Links an action to its button: MACTZeroXAction becomes MACTZeroXItem. BuildMachineToolBar names
// the buttons with it and MACToolBarButton finds them by it. It replaces every "Action" in the
// name, so a name should hold that word once. The copy keeps the caller's string unchanged.
QString ItemName(const QString& ActionName) {
  return QString(ActionName).replace(QLatin1String("Action"), QLatin1String("Item"));
}

}  // namespace

void TDesktopView::BuildMachineToolBar(QWidget* Panel) {
  FMACToolBar = new QWidget(Panel);
  FMACToolBar->setObjectName(QStringLiteral("MACToolBar"));
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout just stretches the strip over the panel. The strip has no layout of its own, which
  // leaves its children free to be moved by MACToolBarActionUpdate.
  layout->addWidget(FMACToolBar);
  // Without an image repository the buttons are still made, just without icons.
  TPictureList* images = ImagesRepository() ? &ImagesRepository()->ToolBarLeftImageList() : nullptr;
  const auto button = [&](const QString& Name, const QString& Hint, int32_t Image) {
    QAction* a = AddFamilyAction(acfm_MACToolBar, Name, Hint);
    if (images) a->setIcon(images->Icon(Image));
    connect(a, &QAction::triggered, this, [this, a]() { MACToolBarActionExecute(a); });
    auto* b = new QToolButton(FMACToolBar);
    b->setObjectName(ItemName(Name));
    // The button takes its icon, tooltip, enabled and checked state from the action, but not its
    // visibility, which is why the update sets that on both.
    b->setDefaultAction(a);
    b->setAutoRaise(true);
    b->setIconSize(QSize(kIconSize, kIconSize));
    // The top of 0 is provisional: all buttons lie on one another until the first update places
    // them.
    b->setGeometry(kButtonLeft, 0, kButtonSize, kButtonSize);
    return a;
  };
  const auto shape = [this](const char* Name) {
    auto* s = new QFrame(FMACToolBar);
    s->setObjectName(QLatin1String(Name));
    s->setFrameShape(QFrame::HLine);
    s->setFrameShadow(QFrame::Sunken);
    s->setGeometry(kButtonLeft, 0, kButtonSize, kShapeHeight);
  };
  for (int i = 0; i < kPositionAxisCount; ++i) {
    const QString name = QStringLiteral("MACTZero%1Action").arg(AxisLetterChar(i));
    // The button has to exist before WatchZeroButton below looks it up by name.
    button(name, _("Zero %1").arg(AxisLetterChar(i)), i);
    // Tag 1..6: the axis the popup's Zero and Set Position act on.
    WatchZeroButton(MACToolBarButton(name), i + 1);
  }
  shape("ShapeExtraCommands");
  button(QStringLiteral("MACTGoToPositionAction"), _("Go to Position..."), kGoToPositionImage);
  button(QStringLiteral("MACTDefineToolInSpindleAction"), _("Define Tool In Spindle..."), kDefineToolInSpindleImage);
  shape("ShapeFloatLeftPanels");
  for (const TPanelButton& p : kLeftPanelButtons) button(QLatin1String(p.Name), _(p.Hint), p.Image)->setCheckable(true);
  shape("ShapeFloatRightPanels");
  for (const TPanelButton& p : kRightPanelButtons)
    button(QLatin1String(p.Name), _(p.Hint), p.Image)->setCheckable(true);
  // Custom values come only from the desktop file.
  QAction* customValues = Action(QStringLiteral("MACTShowCustomValuesAction"));
  customValues->setEnabled(false);
  customValues->setVisible(false);
  // Hiding the action does not hide a button placed by hand, so the button is hidden as well.
  MACToolBarButton(customValues->objectName())->hide();
}

// Gives null when no direct child of the strip has that name. The strip itself must have been
// built.
QToolButton* TDesktopView::MACToolBarButton(const QString& ActionName) const {
  return FMACToolBar->findChild<QToolButton*>(ItemName(ActionName), Qt::FindDirectChildrenOnly);
}

void TDesktopView::MACToolBarActionExecute(QAction* Sender) {
  // The Machine menu's Go to Position also comes through here, so this test stops a disabled
  // command whichever way it was called.
  if (!Sender || !Sender->isEnabled()) return;
  const QString name = Sender->objectName();
  for (int i = 0; i < kPositionAxisCount; ++i)
    if (name == QStringLiteral("MACTZero%1Action").arg(AxisLetterChar(i))) FManager.ProgramPositionZero(i + 1);
  if (name == QLatin1String("MACTGoToPositionAction")) GoToPositionCommand();
  if (name == QLatin1String("MACTDefineToolInSpindleAction")) DefineToolInSpindle(false);
  // Cutting off the four characters of MACT turns MACTShowJogControlsAction into
  // ShowJogControlsAction, the View menu action that does the work.
  if (name.startsWith(QLatin1String("MACTShow"))) ViewActionExecute(Action(name.mid(4)));
}

void TDesktopView::MACToolBarActionUpdate() {
  const TProgramSettings& s = *FManager.ProgramSettings();
  const TControllerSettings* board = FManager.ControllerSettings();
  // 1. The machine may take position commands.
  const TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
  // The same test as PositionCommandsAllowed but without the need for a present axis, since
  // defining the tool in the spindle also hangs on it.
  const bool allowed = FManager.UserControlMode() == ucmdMachine && monitor && monitor->StartAllowed() &&
                       monitor->StateMachine() == smIdle;
  // The running top edge for the next visible control. With X, Y and Z alone the zero buttons land
  // at 1, 36 and 71, the first separator at 111, Go to Position at 118 and the tool button at 153.
  int y = 1;
  const auto place = [&](const QString& Name, bool Visible) {
    QAction* a = Action(Name);
    SetActionVisible(a, Visible);
    QToolButton* b = MACToolBarButton(Name);
    // isHidden tells the button's own setting, whereas isVisible would also be false while the
    // window is not shown. Equal values here mean the button has to change; otherwise it is left
    // alone.
    if (b->isHidden() == Visible) b->setVisible(Visible);
    // A hidden control takes no space, so those below it move up.
    if (!Visible) return;
    if (b->pos() != QPoint(kButtonLeft, y)) b->move(kButtonLeft, y);
    y += kButtonSize + kGap;
  };
  const auto placeShape = [&](const char* Name, bool Visible) {
    auto* shape = FMACToolBar->findChild<QFrame*>(QLatin1String(Name), Qt::FindDirectChildrenOnly);
    if (shape->isHidden() == Visible) shape->setVisible(Visible);
    if (!Visible) return;
    // Comparing the height alone is enough, because a separator is created at the right left edge
    // and keeps it.
    if (shape->y() != y) shape->move(kButtonLeft, y);
    y += kShapeHeight + kGap;
  };
  // 2. Zero buttons of the present axes.
  bool anyAxis = false;
  for (int i = 0; i < kPositionAxisCount; ++i) {
    const QString name = QStringLiteral("MACTZero%1Action").arg(AxisLetterChar(i));
    const bool present = AxisPresent(i);
    anyAxis = anyAxis || present;
    place(name, present);
    if (present) SetActionEnabled(Action(name), allowed);
  }
  // 3.
  if (anyAxis) y += kGap;
  placeShape("ShapeExtraCommands", anyAxis);
  // 4-5.
  place(QStringLiteral("MACTGoToPositionAction"), true);
  SetActionEnabled(Action(QStringLiteral("MACTGoToPositionAction")),
                   FManager.AvailableFeatures().Contains(cncf_GoToPosition));
  place(QStringLiteral("MACTDefineToolInSpindleAction"), true);
  // The board pointer is tested before the lookup, so without settings the command is just
  // disabled. A tool change type of 0 disables it too.
  SetActionEnabled(Action(QStringLiteral("MACTDefineToolInSpindleAction")),
                   allowed && board && board->GetValueByName(QStringLiteral("ToolChangeType")) != 0);
  // 6-8. The left-hand panels.
  placeShape("ShapeFloatLeftPanels", true);
  place(QStringLiteral("MACTShowMachiningInfoAction"), true);
  place(QStringLiteral("MACTShowJogControlsAction"), s.ShowJogControlsVisible);
  // Must be read before the place() call below, which changes that very state; read afterwards,
  // the comparison would find no change.
  const bool plasmaWasVisible = Action(QStringLiteral("MACTShowPlasmaControlsAction"))->isVisible();
  place(QStringLiteral("MACTShowPlasmaControlsAction"), FCanPlasmaControls);
  // The strip is repainted only when the plasma button has appeared or gone.
  if (plasmaWasVisible != FCanPlasmaControls) FMACToolBar->update();
  // 9-11. The right-hand stack.
  placeShape("ShapeFloatRightPanels", true);
  place(QStringLiteral("MACTShowDynamicOffsetsAction"), true);
  place(QStringLiteral("MACTShowSimulatorControlsAction"), true);
  place(QStringLiteral("MACTShowMDICommandsAction"), s.ShowMDICommandsVisible);
  place(QStringLiteral("MACTShowCustomValuesAction"), false);
}

int32_t TDesktopView::MACToolBarButtonTop(const QString& ActionName) const {
  const QToolButton* b = MACToolBarButton(ActionName);
  // An unknown or hidden button gives -1, which cannot be confused with a laid-out top, as those
  // start at 1.
  return b && !b->isHidden() ? b->y() : -1;
}

// ---------------------------------------------------------------------------------------------------------------------
// Go to position.

void TDesktopView::GoToPositionCommand() {
  TGoToPositionView dialog(FManager, this);
  // Each run starts with no axis ticked, but with the last targets and coordinate system.
  dialog.SetAxesMask(FGoToPositionAxesMask);
  dialog.SetAxesMask(0);
  // The dialog counts axes from 1 and the stored array from 0, so X goes from element 0 to axis 1.
  // Reading back below uses the same shift.
  for (int i = 0; i < kPositionAxisCount; ++i) dialog.SetAxisValue(i + 1, FGoToPositionAxes[size_t(i)]);
  dialog.SetMode(FGoToPositionMode);
  // Cancelling keeps the remembered targets and mode, so values typed into a cancelled dialog are
  // forgotten.
  if (ExecDialog(dialog) != QDialog::Accepted) {
    FGotoPositionRunnnig = false;
    return;
  }
  FGotoPositionRunnnig = true;
  FGoToPositionAxesMask = dialog.AxesMask();
  // All six targets are kept, including those of axes that were not ticked, so the next run offers
  // them again.
  for (int i = 0; i < kPositionAxisCount; ++i) FGoToPositionAxes[size_t(i)] = dialog.GetAxisValue(i + 1);
  FGoToPositionMode = dialog.Mode();
}
