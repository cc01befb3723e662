// The widgets of the main window (its "form"): areas, toolbars and menus that the action families fill, the bottom
// area with the job buttons and the alarm and warning lines, the status bar, and the empty panels that hosted frames
// fill.
//
//   TopArea (44): BannerImage | CNCToolBar
//   MainArea: LeftArea (221: MachineControlsPanel | MachineToolBarPanel) | SceneArea
//     SceneArea: CenterArea (UICenterArea (UICommandsPanel, UICenterPanel > ScenePanel) | GCodeSplitter |
//                UIRightArea ([scan controls], EditorFeedSpindleArea (GCodeEditorPanel, CNCSpindleFeedPanel)));
//                BottomArea (CNCAlarmPanel, CNCControlsPanel)
//   StatusBarFrame
#include "vxDesktopView.h"

#include "vxCNCToolBarActions.h"
#include "vxEditActions.h"
#include "vxGNUGetTextUtils.h"
#include "vxFileActions.h"
#include "vxGCodeToolsActions.h"
#include "vxHTMLStaticText.h"
#include "vxMachineActions.h"
#include "vxMachineToolBarActions.h"
#include "vxModuleInfo.h"
#include "vxPageActions.h"
#include "vxSetupActions.h"
#include "vxStatusBarFrame.h"
#include "vxViewActions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kJobButtonSize = 44;
constexpr int kBottomAreaHeight = 52;
// Derived, so that hiding the toolbar in ShowMachineToolBar frees exactly its own width.
constexpr int kMachineToolBarWidth = TDesktopView::kLeftAreaWidth - TDesktopView::kLeftAreaWidthWithoutToolBar;

// The layout installs itself on W, and a Qt widget accepts only one layout: call this or HBox once
// per widget and reach the layout later through layout(). Margins and spacing are 0 so that
// neighbouring areas touch.
QVBoxLayout* VBox(QWidget* W) {
  auto* l = new QVBoxLayout(W);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

QHBoxLayout* HBox(QWidget* W) {
  auto* l = new QHBoxLayout(W);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

// These toolbars sit in ordinary panels, not in the main window's toolbar areas, so dragging and
// floating are switched off.
QToolBar* ToolBar(const QString& Name, QWidget* Parent, int IconSize) {
  auto* bar = new QToolBar(Parent);
  bar->setObjectName(Name);
  bar->setIconSize(QSize(IconSize, IconSize));
  bar->setMovable(false);
  bar->setFloatable(false);
  return bar;
}

}  // namespace

// Registers the widget under its name for Area() and returns it, so the call can be nested in
// addWidget. The map holds plain pointers; the widget belongs to its Qt parent. Adding a name
// again replaces the earlier entry.
QWidget* TDesktopView::AddArea(const QString& Name, QWidget* Widget) {
  Widget->setObjectName(Name);
  FAreas[Name] = Widget;
  return Widget;
}

QAction* TDesktopView::Action(const QString& Name) const { return FActions.Action(QStringView(Name)); }

// Null for an unknown name. The callers in the layout code use the result unchecked, so an area
// must be added before it is looked up.
QWidget* TDesktopView::Area(const QString& Name) const {
  const auto found = FAreas.find(Name);
  return found == FAreas.end() ? nullptr : found->second;
}

// Searches all descendants of the window by object name, so a menu is found only after it has been
// named and parented below the window. Null if there is none.
QMenu* TDesktopView::Menu(const QString& Name) const { return findChild<QMenu*>(Name); }

void TDesktopView::BuildLayout() {
  // The families, made first: each fills the menus and toolbars it is handed below.
  FFileActions = &FActions.AddModule(std::make_unique<TFileActions>(*this));
  // FActions takes ownership of each module; the members are plain pointers to it, valid only
  // while FActions keeps the module.
  FEditActions = &FActions.AddModule(std::make_unique<TEditActions>(*this));
  FGCodeToolsActions = &FActions.AddModule(std::make_unique<TGCodeToolsActions>(*this));
  FCNCToolBarActions = &FActions.AddModule(std::make_unique<TCNCToolBarActions>(*this));
  FViewActions = &FActions.AddModule(std::make_unique<TViewActions>(*this));
  FMachineToolBarActions = &FActions.AddModule(std::make_unique<TMachineToolBarActions>(*this));
  FMachineActions = &FActions.AddModule(std::make_unique<TMachineActions>(*this));
  FPageActions = &FActions.AddModule(std::make_unique<TPageActions>(*this));
  FSetupActions = &FActions.AddModule(std::make_unique<TSetupActions>(*this));

  QWidget* base = AddArea(QStringLiteral("BaseArea"), new QWidget(this));
  setCentralWidget(base);
  QVBoxLayout* baseLayout = VBox(base);

  QWidget* top = AddArea(QStringLiteral("TopArea"), new QWidget(base));
  top->setFixedHeight(kTopAreaHeight);
  QHBoxLayout* topLayout = HBox(top);
  FBannerImage = new QLabel(top);
  FBannerImage->setObjectName(QStringLiteral("BannerImage"));
  topLayout->addWidget(FBannerImage);
  QWidget* toolBarPanel = AddArea(QStringLiteral("CNCToolBarPanel"), new QWidget(top));
  // The banner takes the width it needs and the stretch of 1 gives the toolbar the rest.
  topLayout->addWidget(toolBarPanel, 1);
  FCNCToolBar = ToolBar(QStringLiteral("CNCToolBar"), toolBarPanel, 32);
  HBox(toolBarPanel)->addWidget(FCNCToolBar);
  baseLayout->addWidget(top);

  QWidget* main = AddArea(QStringLiteral("MainArea"), new QWidget(base));
  QHBoxLayout* mainLayout = HBox(main);
  // The main area is the only stretching row of the base: the top area and the status bar keep
  // their heights when the window grows.
  baseLayout->addWidget(main, 1);

  QWidget* left = AddArea(QStringLiteral("LeftArea"), new QWidget(main));
  left->setFixedWidth(kLeftAreaWidth);
  mainLayout->addWidget(left);
  QWidget* scene = AddArea(QStringLiteral("SceneArea"), new QWidget(main));
  scene->setAutoFillBackground(true);
  mainLayout->addWidget(scene, 1);

  FStatusBarFrame = new TStatusBarFrame(base);
  baseLayout->addWidget(FStatusBarFrame);

  // The order of these calls matters. BuildMenu needs the homing popup and the main menu button of
  // this toolbar, and the editor's toolbar reads its style sheet.
  FCNCToolBarActions->Build(*FCNCToolBar);
  BuildLeftArea();
  BuildCenterArea();
  // Above the editor; all disabled until the first update.
  FGCodeToolsActions->BuildToolBar(*FGCodeEditorTools, FCNCToolBar->styleSheet());
  FGCodeToolsActions->BuildPopupMenu();
  // Comes after BuildCenterArea, which creates the layout of SceneArea that the bottom area is
  // appended to.
  BuildBottomArea();
  // Last, because it fills popups and touches toolbar buttons that the earlier steps made.
  BuildMenu();
}

void TDesktopView::BuildLeftArea() {
  QWidget* left = Area(QStringLiteral("LeftArea"));
  QHBoxLayout* leftLayout = HBox(left);
  QWidget* controls = AddArea(QStringLiteral("MachineControlsPanel"), new QWidget(left));
  // Takes what the fixed-width machine toolbar leaves of LeftArea, and all of it when that toolbar
  // is hidden.
  leftLayout->addWidget(controls, 1);
  QVBoxLayout* controlsLayout = VBox(controls);

  QWidget* features = AddArea(QStringLiteral("FeaturesPanel"), new QWidget(controls));
  QVBoxLayout* featuresLayout = VBox(features);
  QWidget* featuresToolBarPanel = AddArea(QStringLiteral("FeaturesToolBarPanel"), new QWidget(features));
  QToolBar* featuresToolBar = ToolBar(QStringLiteral("FeaturesToolBar"), featuresToolBarPanel, 16);
  HBox(featuresToolBarPanel)->addWidget(featuresToolBar);
  FPageActions->BuildFeatures(*featuresToolBar);
  featuresLayout->addWidget(featuresToolBarPanel);
  // The two pages follow each other in one column; UpdateOverridesLayout sets their heights and
  // that of the whole FeaturesPanel.
  featuresLayout->addWidget(AddArea(QStringLiteral("FeatureOverridesPanel"), new QWidget(features)));
  featuresLayout->addWidget(AddArea(QStringLiteral("FeatureWorkPanel"), new QWidget(features)));
  // Takes up spare height, so the toolbar and the page stay at the top.
  featuresLayout->addStretch(1);
  controlsLayout->addWidget(features);

  QWidget* monitor = AddArea(QStringLiteral("MonitorPanel"), new QWidget(controls));
  QToolBar* coordinatesToolBar = ToolBar(QStringLiteral("CoordinatesToolBar"), monitor, 16);
  coordinatesToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  HBox(monitor)->addWidget(coordinatesToolBar);
  FPageActions->BuildCoordinates(*coordinatesToolBar);
  controlsLayout->addWidget(monitor);
  QWidget* positions = AddArea(QStringLiteral("PositionsPanel"), new QWidget(controls));
  // The positions get all the height that the features and the coordinates toolbar leave.
  controlsLayout->addWidget(positions, 1);

  QWidget* machineToolBarPanel = AddArea(QStringLiteral("MachineToolBarPanel"), new QWidget(left));
  machineToolBarPanel->setFixedWidth(kMachineToolBarWidth);
  // The zero buttons' popup, filled with the Machine menu.
  auto* positionPopup = new QMenu(this);
  // BuildMenu finds the popup by this name through Menu() and dereferences the result, so the name
  // here and there must stay the same.
  positionPopup->setObjectName(QStringLiteral("PositionPopupMenu"));
  FMachineToolBarActions->Build(*machineToolBarPanel);
  leftLayout->addWidget(machineToolBarPanel);
}

void TDesktopView::BuildCenterArea() {
  QWidget* scene = Area(QStringLiteral("SceneArea"));
  QVBoxLayout* sceneLayout = VBox(scene);
  QWidget* center = AddArea(QStringLiteral("CenterArea"), new QWidget(scene));
  sceneLayout->addWidget(center, 1);
  FGCodeSplitter = new QSplitter(Qt::Horizontal, center);
  FGCodeSplitter->setObjectName(QStringLiteral("GCodeSplitter"));
  // Neither pane can be dragged down to nothing; the right one is exempted below.
  FGCodeSplitter->setChildrenCollapsible(false);
  // Read while the splitter still has the handle width its style gives it.
  FGCodeSplitterHandleWidth = FGCodeSplitter->handleWidth();
  HBox(center)->addWidget(FGCodeSplitter);

  QWidget* uiCenter = AddArea(QStringLiteral("UICenterArea"), new QWidget(FGCodeSplitter));
  // With collapsing off, this is the least width that dragging the splitter can leave to the 3D
  // view.
  uiCenter->setMinimumWidth(kRightAreaWidth);
  QVBoxLayout* uiCenterLayout = VBox(uiCenter);
  QWidget* commands = AddArea(QStringLiteral("UICommandsPanel"), new QWidget(uiCenter));
  QToolBar* centerAreaToolBar = ToolBar(QStringLiteral("CenterAreaToolBar"), commands, 16);
  centerAreaToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  HBox(commands)->addWidget(centerAreaToolBar);
  FPageActions->BuildCenterArea(*centerAreaToolBar);
  uiCenterLayout->addWidget(commands);
  QWidget* uiCenterPanel = AddArea(QStringLiteral("UICenterPanel"), new QWidget(uiCenter));
  QVBoxLayout* centerPanelLayout = VBox(uiCenterPanel);
  QWidget* scenePanel = AddArea(QStringLiteral("ScenePanel"), new QWidget(uiCenterPanel));
  scenePanel->setAutoFillBackground(true);
  centerPanelLayout->addWidget(scenePanel);
  // The stretch gives the 3D view the height below the row of page buttons.
  uiCenterLayout->addWidget(uiCenterPanel, 1);

  QWidget* right = AddArea(QStringLiteral("UIRightArea"), new QWidget(FGCodeSplitter));
  QWidget* editorArea = AddArea(QStringLiteral("EditorFeedSpindleArea"), new QWidget(right));
  VBox(right)->addWidget(editorArea, 1);
  QVBoxLayout* rightLayout = VBox(editorArea);
  QWidget* editorPanel = AddArea(QStringLiteral("GCodeEditorPanel"), new QWidget(editorArea));
  QVBoxLayout* editorLayout = VBox(editorPanel);
  FGCodeEditorTools = ToolBar(QStringLiteral("GCodeEditorTools"), editorPanel, 16);
  FGCodeEditorTools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  editorLayout->addWidget(FGCodeEditorTools);
  rightLayout->addWidget(editorPanel, 1);
  rightLayout->addWidget(AddArea(QStringLiteral("CNCSpindleFeedPanel"), new QWidget(editorArea)));
  // The order fixes the indexes: 0 is the centre and 1 the editor side. The stretch factors, the
  // collapsible setting and GCodeSplitterDblClick rely on it.
  FGCodeSplitter->addWidget(uiCenter);
  FGCodeSplitter->addWidget(right);
  // When the window is resized the centre takes the difference, while the editor side tends to
  // keep its width.
  FGCodeSplitter->setStretchFactor(0, 1);
  FGCodeSplitter->setStretchFactor(1, 0);
  // The editor area may be hidden by its toolbar button (width 0).
  FGCodeSplitter->setCollapsible(1, true);
  // The two sizes add up to kMinimumWidth - kLeftAreaWidth, the width SceneArea has in a window of
  // minimum width. QSplitter adapts them to the real width.
  FGCodeSplitter->setSizes({kMinimumWidth - kLeftAreaWidth - kRightAreaWidth, kRightAreaWidth});
}

void TDesktopView::BuildBottomArea() {
  QWidget* scene = Area(QStringLiteral("SceneArea"));
  QWidget* bottom = AddArea(QStringLiteral("BottomArea"), new QWidget(scene));
  bottom->setFixedHeight(kBottomAreaHeight);
  QHBoxLayout* bottomLayout = HBox(bottom);
  // The cast holds because BuildCenterArea gave SceneArea a QVBoxLayout; another layout type there
  // would break it. Added without stretch, the bottom area keeps its fixed height below
  // CenterArea.
  static_cast<QVBoxLayout*>(scene->layout())->addWidget(bottom);

  // Shared by the alarm and the warning reset button, so both match the job buttons in size: a 32
  // pixel icon in a 44 pixel button.
  const auto resetButton = [](const QString& Name, const QString& Hint, QWidget* Parent) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(Name);
    b->setToolTip(Hint);
    b->setAutoRaise(true);
    b->setIconSize(QSize(32, 32));
    b->setFixedSize(kJobButtonSize, kJobButtonSize);
    return b;
  };

  QWidget* alarms = AddArea(QStringLiteral("CNCAlarmPanel"), new QWidget(bottom));
  QHBoxLayout* alarmsLayout = HBox(alarms);
  FResetAlarmsItemTB = resetButton(QStringLiteral("ResetAlarmsItemTB"), _("Reset Alarms"), alarms);
  alarmsLayout->addWidget(FResetAlarmsItemTB);
  FCurrentAlarmLabel = new THTMLStaticText(alarms);
  FCurrentAlarmLabel->setObjectName(QStringLiteral("CurrentAlarmLabel"));
  alarmsLayout->addWidget(FCurrentAlarmLabel, 1);
  // Hidden, the alarm panel gives up its room and the controls fill the row. Shown, it shares the
  // row with them, as both have a stretch of 1.
  alarms->hide();
  bottomLayout->addWidget(alarms, 1);

  QWidget* controls = AddArea(QStringLiteral("CNCControlsPanel"), new QWidget(bottom));
  QHBoxLayout* controlsLayout = HBox(controls);
  // The container has no layout: its buttons are placed by geometry, so they do not give it a
  // width by themselves.
  QWidget* container = AddArea(QStringLiteral("CNCControlsContainer"), new QWidget(controls));
  container->setFixedHeight(kBottomAreaHeight);
  for (int i = 0; i < kJobButtonCount; ++i) {
    auto* b = new QToolButton(container);
    // Button i takes its name from entry i of kJobButtons, so FJobButtons and that table share one
    // index.
    b->setObjectName(QLatin1String(kJobButtons[size_t(i)].Name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(32, 32));
    // Centres the button vertically: (52 - 44) / 2 leaves 4 pixels above and below. All of them
    // start at x = 0, so the loop leaves their horizontal places open.
    b->setGeometry(0, (kBottomAreaHeight - kJobButtonSize) / 2, kJobButtonSize, kJobButtonSize);
    // No job command can be clicked before an update has enabled its button.
    b->setEnabled(false);
    FJobButtons[size_t(i)] = b;
  }
  controlsLayout->addWidget(container);
  FCurrentWarningLabel = new THTMLStaticText(controls);
  FCurrentWarningLabel->setObjectName(QStringLiteral("CurrentWarningLabel"));
  controlsLayout->addWidget(FCurrentWarningLabel, 1);
  FResetWarningsItemTB = resetButton(QStringLiteral("ResetWarningsItemTB"), _("Reset Warnings"), controls);
  controlsLayout->addWidget(FResetWarningsItemTB);
  // The warning line and its reset button keep their room while hidden: the job buttons stay where they are when a
  // warning comes and goes.
  for (QWidget* w : {static_cast<QWidget*>(FCurrentWarningLabel), static_cast<QWidget*>(FResetWarningsItemTB)}) {
    // sizePolicy() returns a copy, so the changed policy has to be set back on the widget.
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
    w->hide();
  }
  bottomLayout->addWidget(controls, 1);
}

// Builds the menus once on a menu bar and offers them in one of two ways: as the window's menu bar
// or as a drop-down of the first toolbar button.
void TDesktopView::BuildMenu() {
  QMenuBar* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("MainMenu"));
  // The new menu belongs to the bar. Its object name lets Menu() find it, as the bar is a child of
  // the window.
  const auto barMenu = [bar](const char* Name, const QString& Caption) {
    QMenu* m = bar->addMenu(Caption);
    m->setObjectName(QLatin1String(Name));
    return m;
  };
  FFileActions->Build(*barMenu("FileItem", _("&File")));
  FEditActions->Build(*barMenu("EditItem", _("&Edit")));
  // These menus are kept in variables because their families are built further down, some of them
  // with several menus in one call.
  QMenu* view = barMenu("ViewItem", _("&View"));
  QMenu* machine = barMenu("MachineItem", _("&Machine"));
  QMenu* setup = barMenu("SetupItem", _("&Setup"));
  QMenu* functions = barMenu("FunctionsItem", _("F&unctions"));
  QMenu* help = barMenu("HelpItem", _("&Help"));
  FSetupActions->Build(*setup, *functions, *help);
  auto* popup = new QMenu(this);
  popup->setObjectName(QStringLiteral("MainMenuPopup"));
  // The drop-down shares the bar's actions and so opens the very same submenus. The list is taken
  // once: a menu added to the bar after this loop would be missing from the drop-down.
  for (QAction* a : bar->actions()) popup->addAction(a);
  QAction* mainMenu = FActions.Action(TActionId::CNCTMainMenuPopupAction);
  mainMenu->setMenu(popup);
  FViewActions->Build(*view, popup);
  // Tool-path modes, dropped down from the compile button of the editor's toolbar.
  FGCodeToolsActions->BuildToolPathModes();
  // Fills the Machine menu and the two popups in one call. Both popups must exist by now: the
  // position popup comes from BuildLeftArea, the homing popup from the CNC toolbar's family.
  FMachineActions->Build(*machine, *Menu(QStringLiteral("PositionPopupMenu")), *FCNCToolBarActions->HomingPopupMenu());
  // The toolbar makes the button for the action itself, so it can only be fetched afterwards.
  // InstantPopup opens the menu on a plain press; the default mode would need the button held
  // down.
  if (auto* b = qobject_cast<QToolButton*>(FCNCToolBar->widgetForAction(mainMenu)))
    b->setPopupMode(QToolButton::InstantPopup);
  const bool popupMenu = CmdLine().UseMainMenuPopup;
  if (popupMenu) {
    // No menu bar: the main menu drops down from the first toolbar button. The bar stays, hidden and not the
    // window's menu bar, since it owns the menus the drop-down shows.
    bar->hide();
  } else {
    // The window takes ownership of the bar and places it above the central widget.
    setMenuBar(bar);
  }
  // The drop-down button and its separator appear only when the menu bar does not, so the main
  // menu is never offered twice.
  mainMenu->setVisible(popupMenu);
  FActions.Action(TActionId::CNCTSeparator01)->setVisible(popupMenu);
}
