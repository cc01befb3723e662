/*
 * Creates the page selectors' toolbar items and commands, and keeps their states in step with the
 * window. A click runs a page action, which asks the window to change the mode; the window holds
 * the current mode, and this module keeps only the centre toolbar and its buttons. All three Build
 * methods must have run before Update, which looks up actions from each of them and relies on the
 * stored toolbar and button pointers.
 */
#include "vxPageActions.h"

#include "vxActionStates.h"
#include "vxDesktopView.h"
#include "vxGNUGetTextUtils.h"
#include "vxToolBarUtils.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

namespace {

// The centre area's pages: the button, its action and its caption, in mode order.
struct TCenterAreaPage {
  // The row's position is the TCenterAreaMode value: BuildCenterArea casts the index to the mode
  // and UpdateCenterArea indexes by mode, so a new page must take the same place in both.
  const char* Button;
  TActionId Id;
  const char* Caption;
};
constexpr std::array<TCenterAreaPage, kCenterAreaModeCount> kCenterAreaPages = {{
    {"CAMainViewItem", TActionId::CAMainViewAction, " Main View "},
    {"CAGCodeEditorItem", TActionId::CAGCodeEditorAction, " G-Code Editor "},
    {"CAScanManagementItem", TActionId::CAScanManagementAction, " Scan Management "},
    {"CAPlasmaPlotItem", TActionId::CAPlasmaPlotAction, " Plasma Monitoring "},
    {"CAMeasurementCyclesItem", TActionId::CAMeasurementCyclesAction, " Measurement Cycles "},
    {"CAMachiningReportItem", TActionId::CAMachiningReportAction, " Machining Report "},
    {"CAWorkOrderManagementItem", TActionId::CAWorkOrderManagementAction, " Work Orders "},
}};
// The separators between the page buttons, each before the button of its number.
constexpr TActionId kCenterAreaSeparators[kCenterAreaModeCount - 1] = {
    TActionId::CASeparator01, TActionId::CASeparator02, TActionId::CASeparator03,
    TActionId::CASeparator04, TActionId::CASeparator05, TActionId::CASeparator06};

// Pictures of the editor area's hide button: open area, collapsed area.
constexpr TActionPicture kEditorHidePicture = {apl_CAEditor, "editor_hide"};
constexpr TActionPicture kEditorHiddenPicture = {apl_CAEditor, "editor_hidden"};

}  // namespace

// The toolbars and actions are not made here but by the Build methods.
TPageActions::TPageActions(TDesktopView& Window) : TActionModule(Window, "pages") {}

void TPageActions::BuildFeatures(QToolBar& Bar) {
  using enum TActionId;
  // The toolbar's items run the pages' commands.
  for (const auto& [item, caption, page] : {std::tuple{FeatureWorkItem, _("Work"), FeatureWorkAction},
                                            std::tuple{FeatureOverridesItem, _("Overrides"), FeatureOverridesAction}}) {
    // The page action is looked up by its id at the click, so the item can be created before the
    // action it runs. The init capture copies the id, as the loop variable is gone by then.
    QAction* a = Add(item, caption, [this, Page = page]() { Actions().Run(Page); });
    a->setCheckable(true);
    Bar.addAction(a);
  }
  Add(FeatureWorkAction, _(" Work "), [this]() { SelectFeatures(femdWork); });
  Add(FeatureOverridesAction, _(" Overrides "), [this]() { SelectFeatures(femdOverrides); });
}

void TPageActions::BuildCoordinates(QToolBar& Bar) {
  using enum TActionId;
  for (const auto& [item, caption, page] :
       {std::tuple{CoordinatesProgramItem, _("Program"), CoordinatesProgramAction},
        std::tuple{CoordinatesMachineItem, _("Machine"), CoordinatesMachineAction}}) {
    QAction* a = Add(item, caption, [this, Page = page]() { Actions().Run(Page); });
    a->setCheckable(true);
    Bar.addAction(a);
  }
  Add(CoordinatesProgramAction, _(" Program "), [this]() {
    SelectCoordinates(comdProgram);
  })->setToolTip(_("Coordinates Program"));
  Add(CoordinatesMachineAction, _(" Machine "), [this]() {
    SelectCoordinates(comdMachine);
  })->setToolTip(_("Coordinates Machine"));
  Add(CoordinatesInfoAction, _(" Info "), []() {});
}

// Page buttons are separate widgets that trigger the page actions, so button and action each carry
// their own enabled state, which UpdateCenterArea sets together.
void TPageActions::BuildCenterArea(QToolBar& Bar) {
  using enum TActionId;
  FCenterAreaToolBar = &Bar;
  for (int i = 0; i < kCenterAreaModeCount; ++i) {
    const TCenterAreaPage& p = kCenterAreaPages[size_t(i)];
    // Separator i - 1 stands before button i: CASeparator03 precedes button 3, plasma monitoring.
    // Adopting it under an id lets UpdateCenterArea hide it with its page.
    if (i > 0) Adopt(kCenterAreaSeparators[i - 1], Bar.addSeparator());
    auto* button = new QToolButton(&Bar);
    button->setObjectName(QLatin1String(p.Button));
    button->setText(_(p.Caption));
    button->setCheckable(true);
    button->setAutoRaise(true);
    // The page's action runs the page change; the button shows its state.
    QAction* page = Add(p.Id, button->text(), [this, Mode = static_cast<TCenterAreaMode>(i)]() {
      // The mode changes first, because UpdateCenterArea reads it back from the window to decide
      // on the hide and restore actions.
      Window().SetCenterAreaMode(Mode);
      UpdateCenterArea(Window().Snapshot());
    });
    QObject::connect(button, &QToolButton::clicked, page, &QAction::trigger);
    FCenterAreaButtons[size_t(i)] = button;
    Bar.addWidget(button);
  }
  // Hide and restore the editor area, at the toolbar's right end.
  auto* spacer = new QWidget(&Bar);
  // The expanding spacer takes up the free width and so pushes the following two actions to the
  // right end.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  Bar.addWidget(spacer);
  // Width 0 collapses the area; -1 is a marker that the handler replaces with kRightAreaWidth.
  for (const auto& [id, width] : {std::pair{CAEditorHideAction, 0}, std::pair{CAEditorRestoreAction, -1}}) {
    QAction* a = Add(id, QString(), [this, Width = width]() {
      Window().SetRightAreaWidth(Width < 0 ? TDesktopView::kRightAreaWidth : Width);
      UpdateCenterArea(Window().Snapshot());
    });
    Bar.addAction(a);
    // No taller than the page buttons: the toolbar keeps the height it has without them.
    Bar.widgetForAction(a)->setMaximumHeight(FCenterAreaButtons[0]->sizeHint().height());
  }
  // Applies to the buttons the toolbar makes for hide and restore; tool buttons added as widgets
  // do not follow it, so the page buttons keep their captions.
  Bar.setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// Requests arriving while the window updates itself are dropped. Qt toggles a checkable item
// before its handler runs, so clicking the current page's item has just released it; that branch
// presses it again without a mode change.
void TPageActions::SelectCoordinates(TCoordinatesMode Mode) {
  TDesktopView& window = Window();
  if (window.InUpdate()) return;
  if (Mode == window.CoordinatesMode())
    SetToolBarButtonDown(
        Action(Mode == comdProgram ? TActionId::CoordinatesProgramItem : TActionId::CoordinatesMachineItem), true);
  else
    window.SetCoordinatesMode(Mode);
}

// Follows the same pattern as SelectCoordinates, with the work and overrides items.
void TPageActions::SelectFeatures(TFeaturesMode Mode) {
  TDesktopView& window = Window();
  if (window.InUpdate()) return;
  if (Mode == window.FeaturesMode())
    SetToolBarButtonDown(Action(Mode == femdWork ? TActionId::FeatureWorkItem : TActionId::FeatureOverridesItem), true);
  else
    window.SetFeaturesMode(Mode);
}

// The item's state is copied from FeatureOverridesAction, whose own state is not changed here.
void TPageActions::Update(const TDesktopSnapshot& S) {
  using enum TActionId;
  SetActionEnabled(Action(CoordinatesProgramAction), true);
  SetActionEnabled(Action(CoordinatesMachineAction), true);
  SetActionEnabled(Action(CoordinatesInfoAction), false);
  SetActionEnabled(Action(FeatureWorkAction), true);
  // The toolbar items follow their actions.
  SetActionEnabled(Action(FeatureOverridesItem), Action(FeatureOverridesAction)->isEnabled());
  UpdateCenterArea(S);
}

void TPageActions::UpdateCenterArea(const TDesktopSnapshot& S) {
  using enum TActionId;
  // The plasma page only where the plasma controls are usable; the measurement cycles are not offered.
  const auto set = [this](TCenterAreaMode Mode, bool Enabled, bool Visible) {
    // The button is disabled along with its action, since triggering a disabled action does
    // nothing.
    QToolButton* button = FCenterAreaButtons[size_t(Mode)];
    if (button->isEnabled() != Enabled) button->setEnabled(Enabled);
    QAction* page = Action(kCenterAreaPages[size_t(Mode)].Id);
    SetActionEnabled(page, Enabled);
    SetActionVisible(page, Visible);
    // A widget of a toolbar is shown and hidden through its action.
    for (QAction* action : FCenterAreaToolBar->actions())
      if (FCenterAreaToolBar->widgetForAction(action) == button) SetActionVisible(action, Visible);
  };
  for (const TCenterAreaMode mode :
       {camdMainView, camdGCodeEditor, camdScanManagement, camdMachiningReport, camdWorkOrderManagement})
    set(mode, true, true);
  set(camdPlasmaPlot, S.CanPlasmaControls, S.CanPlasmaControls);
  set(camdMeasurementCycles, false, false);
  for (const TActionId id : {CASeparator01, CASeparator02, CASeparator05, CASeparator06})
    SetActionVisible(Action(id), true);
  // Each separator goes with the page to its right. Without plasma controls, separators 03 and 04
  // are both hidden, so only 05 remains between scan management and the machining report.
  SetActionVisible(Action(CASeparator03), S.CanPlasmaControls);
  SetActionVisible(Action(CASeparator04), false);
  // Hide and restore of the editor area, on the pages that show it beside the 3D view or the page.
  QAction* hide = Action(CAEditorHideAction);
  QAction* restore = Action(CAEditorRestoreAction);
  const TCenterAreaMode mode = Window().CenterAreaMode();
  const bool beside = mode == camdMainView || mode == camdPlasmaPlot || mode == camdMachiningReport;
  SetActionVisible(hide, beside);
  SetActionVisible(restore, beside);
  // On the other pages both actions are hidden, so the enabled state and picture are left as they
  // were until a page with the editor area returns.
  if (!beside) return;
  // Openness is taken from the area's actual width, not from a stored flag, so a collapse by other
  // means counts too. When collapsed, hide is disabled and changes its picture.
  const bool open = Window().Area(QStringLiteral("UIRightArea"))->width() > 0;
  SetActionEnabled(hide, open);
  SetActionPicture(hide, open ? kEditorHidePicture : kEditorHiddenPicture);
}
