// The widgets of the main window (its "form"): areas, toolbars with their actions, the bottom area with the job
// buttons and the alarm and warning lines, the status bar, and the empty panels that hosted frames fill.
//
//   TopArea (44): BannerImage | CNCToolBar
//   MainArea: LeftArea (221: MachineControlsPanel | MachineToolBarPanel) | SceneArea
//     SceneArea: CenterArea (UICenterArea (UICommandsPanel, UICenterPanel > ScenePanel) | GCodeSplitter |
//                UIRightArea ([scan controls], EditorFeedSpindleArea (GCodeEditorPanel, CNCSpindleFeedPanel)));
//                BottomArea (CNCAlarmPanel, CNCControlsPanel)
//   StatusBarFrame
#include "vxDesktopView.h"

#include "vxAxisLetters.h"
#include "vxFeedListView.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxImageRepositories.h"
#include "vxModuleInfo.h"
#include "vxStatusBarFrame.h"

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
constexpr int kMachineToolBarWidth = TDesktopView::kLeftAreaWidth - TDesktopView::kLeftAreaWidthWithoutToolBar;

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

QToolBar* ToolBar(const QString& Name, QWidget* Parent, int IconSize) {
  auto* bar = new QToolBar(Parent);
  bar->setObjectName(Name);
  bar->setIconSize(QSize(IconSize, IconSize));
  bar->setMovable(false);
  bar->setFloatable(false);
  return bar;
}

}  // namespace

QAction* TDesktopView::AddAction(const QString& Name, const QString& Caption, int32_t ImageIndex) {
  auto* action = new QAction(Caption, this);
  action->setObjectName(Name);
  action->setToolTip(Caption);
  FActions[Name] = action;
  if (ImageIndex >= 0) SetActionImageIndex(action, ImageIndex);
  return action;
}

QWidget* TDesktopView::AddArea(const QString& Name, QWidget* Widget) {
  Widget->setObjectName(Name);
  FAreas[Name] = Widget;
  return Widget;
}

QAction* TDesktopView::Action(const QString& Name) const {
  const auto found = FActions.find(Name);
  return found == FActions.end() ? nullptr : found->second;
}

QWidget* TDesktopView::Area(const QString& Name) const {
  const auto found = FAreas.find(Name);
  return found == FAreas.end() ? nullptr : found->second;
}

void TDesktopView::BuildLayout() {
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
  topLayout->addWidget(toolBarPanel, 1);
  FCNCToolBar = ToolBar(QStringLiteral("CNCToolBar"), toolBarPanel, 32);
  HBox(toolBarPanel)->addWidget(FCNCToolBar);
  baseLayout->addWidget(top);

  QWidget* main = AddArea(QStringLiteral("MainArea"), new QWidget(base));
  QHBoxLayout* mainLayout = HBox(main);
  baseLayout->addWidget(main, 1);

  QWidget* left = AddArea(QStringLiteral("LeftArea"), new QWidget(main));
  left->setFixedWidth(kLeftAreaWidth);
  mainLayout->addWidget(left);
  QWidget* scene = AddArea(QStringLiteral("SceneArea"), new QWidget(main));
  scene->setAutoFillBackground(true);
  mainLayout->addWidget(scene, 1);

  FStatusBarFrame = new TStatusBarFrame(base);
  baseLayout->addWidget(FStatusBarFrame);

  BuildCNCToolBar();
  BuildLeftArea();
  BuildCenterArea();
  BuildBottomArea();
  BuildMenu();
}

void TDesktopView::BuildCNCToolBar() {
  QToolBar* bar = FCNCToolBar;
  QAction* mainMenu = AddAction(QStringLiteral("CNCTMainMenuPopupAction"), _("Main Menu"), 88);
  bar->addAction(mainMenu);
  FActions[QStringLiteral("CNCTSeparator01")] = bar->addSeparator();
  QAction* connection = AddAction(QStringLiteral("CNCTConnectionAction"), _("Open Connection"), 0);
  connect(connection, &QAction::triggered, this, [this]() { ConnectionCommand(); });
  bar->addAction(connection);
  bar->addSeparator();
  bar->addAction(AddAction(QStringLiteral("CNCTAccessLevelAction"), _("Access Level"), 93));
  bar->addAction(AddAction(QStringLiteral("CNCTUserControlModeAction"), QString(), 4));
  bar->addSeparator();
  bar->addAction(AddAction(QStringLiteral("CNCTOpenFileAction"), _("Open File"), 128));
  bar->addSeparator();
  bar->addAction(AddAction(QStringLiteral("CNCTWorkCoordinatesAction"), _("Work Coordinates"), 63));
  bar->addAction(AddAction(QStringLiteral("CNCTParametersLibraryAction"), _("Parameters Library"), 61));
  bar->addAction(AddAction(QStringLiteral("CNCTToolsLibraryAction"), _("Tools Library"), 62));
  QAction* feedList = AddAction(QStringLiteral("CNCTShowFeedListAction"), _("Feed List"), 59);
  connect(feedList, &QAction::triggered, this, [this]() {
    if (FFeedListView) FFeedListView->setVisible(!FFeedListView->isVisible());
  });
  bar->addAction(feedList);
  bar->addSeparator();
  QAction* homing = AddAction(QStringLiteral("CNCTHomingAction"), _("Homing"), kHomingDisabledImage);
  FHomingPopupMenu = new QMenu(this);
  FHomingPopupMenu->setObjectName(QStringLiteral("CNCTHomingPopupMenu"));
  bar->addAction(homing);
  bar->addSeparator();
  const auto addFunction = [&](TFunctionButton Button, const QString& Caption) {
    QAction* a =
        AddAction(QLatin1String(kFunctionButtons[Button].ActionName), Caption, kFunctionButtons[Button].Disabled);
    a->setEnabled(false);
    FFunctionActions[Button] = a;
    bar->addAction(a);
  };
  addFunction(fnbt_SpindleCW, _("Spindle CW"));
  addFunction(fnbt_SpindleCCW, _("Spindle CCW"));
  bar->addSeparator();
  addFunction(fnbt_Torch, _("Plasma Torch"));
  addFunction(fnbt_THCDisable, _("THC Disable"));
  bar->addSeparator();
  addFunction(fnbt_Mist, _("Mist"));
  addFunction(fnbt_Flood, _("Flood"));
  bar->addSeparator();
  bar->addAction(AddAction(QStringLiteral("CNCTJogModeAction"), _("Jog Mode"), 122));
  bar->addSeparator();
  for (int n = 0; n < 8; ++n) addFunction(static_cast<TFunctionButton>(fnbt_Aux1 + n), _("AUX %1").arg(n + 1));
  bar->addSeparator();
  FProbeImage = new QLabel(bar);
  FProbeImage->setObjectName(QStringLiteral("CNCTProbeImage"));
  FProbeImage->setFixedSize(32, 32);
  FActions[QStringLiteral("CNCTContainerStatusItem")] = bar->addWidget(FProbeImage);
  bar->addSeparator();
  QAction* viewMode = AddAction(QStringLiteral("CNCTViewModeAction"), _("ISO 1"), 51);
  bar->addAction(viewMode);
}

void TDesktopView::BuildLeftArea() {
  QWidget* left = Area(QStringLiteral("LeftArea"));
  QHBoxLayout* leftLayout = HBox(left);
  QWidget* controls = AddArea(QStringLiteral("MachineControlsPanel"), new QWidget(left));
  leftLayout->addWidget(controls, 1);
  QVBoxLayout* controlsLayout = VBox(controls);

  QWidget* features = AddArea(QStringLiteral("FeaturesPanel"), new QWidget(controls));
  QVBoxLayout* featuresLayout = VBox(features);
  QWidget* featuresToolBarPanel = AddArea(QStringLiteral("FeaturesToolBarPanel"), new QWidget(features));
  FFeaturesToolBar = ToolBar(QStringLiteral("FeaturesToolBar"), featuresToolBarPanel, 16);
  HBox(featuresToolBarPanel)->addWidget(FFeaturesToolBar);
  QAction* work = AddAction(QStringLiteral("FeatureWorkItem"), _("Work"));
  QAction* overrides = AddAction(QStringLiteral("FeatureOverridesItem"), _("Overrides"));
  for (QAction* a : {work, overrides}) {
    a->setCheckable(true);
    FFeaturesToolBar->addAction(a);
  }
  connect(work, &QAction::triggered, this, [this]() { SetFeaturesMode(femdWork); });
  connect(overrides, &QAction::triggered, this, [this]() { SetFeaturesMode(femdOverrides); });
  featuresLayout->addWidget(featuresToolBarPanel);
  featuresLayout->addWidget(AddArea(QStringLiteral("FeatureOverridesPanel"), new QWidget(features)));
  featuresLayout->addWidget(AddArea(QStringLiteral("FeatureWorkPanel"), new QWidget(features)));
  featuresLayout->addStretch(1);
  controlsLayout->addWidget(features);

  QWidget* monitor = AddArea(QStringLiteral("MonitorPanel"), new QWidget(controls));
  FCoordinatesToolBar = ToolBar(QStringLiteral("CoordinatesToolBar"), monitor, 16);
  FCoordinatesToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  HBox(monitor)->addWidget(FCoordinatesToolBar);
  QAction* program = AddAction(QStringLiteral("CoordinatesProgramItem"), _("Program"));
  QAction* machine = AddAction(QStringLiteral("CoordinatesMachineItem"), _("Machine"));
  for (QAction* a : {program, machine}) {
    a->setCheckable(true);
    FCoordinatesToolBar->addAction(a);
  }
  connect(program, &QAction::triggered, this, [this]() { SetCoordinatesMode(comdProgram); });
  connect(machine, &QAction::triggered, this, [this]() { SetCoordinatesMode(comdMachine); });
  controlsLayout->addWidget(monitor);
  QWidget* positions = AddArea(QStringLiteral("PositionsPanel"), new QWidget(controls));
  controlsLayout->addWidget(positions, 1);

  QWidget* machineToolBarPanel = AddArea(QStringLiteral("MachineToolBarPanel"), new QWidget(left));
  machineToolBarPanel->setFixedWidth(kMachineToolBarWidth);
  FMACToolBar = ToolBar(QStringLiteral("MACToolBar"), machineToolBarPanel, 24);
  FMACToolBar->setOrientation(Qt::Vertical);
  VBox(machineToolBarPanel)->addWidget(FMACToolBar);
  FPositionPopupMenu = new QMenu(this);
  FPositionPopupMenu->setObjectName(QStringLiteral("PositionPopupMenu"));
  for (int i = 0; i < kPositionAxisCount; ++i) {
    auto* a = new QAction(_("Zero %1").arg(AxisLetterChar(i)), this);
    a->setObjectName(QStringLiteral("MACTZero%1Action").arg(AxisLetterChar(i)));
    FActions[a->objectName()] = a;
    if (ImagesRepository()) a->setIcon(ImagesRepository()->ToolBarLeftImageList().Icon(i));
    FMACToolBar->addAction(a);
  }
  leftLayout->addWidget(machineToolBarPanel);
}

void TDesktopView::BuildCenterArea() {
  QWidget* scene = Area(QStringLiteral("SceneArea"));
  QVBoxLayout* sceneLayout = VBox(scene);
  QWidget* center = AddArea(QStringLiteral("CenterArea"), new QWidget(scene));
  sceneLayout->addWidget(center, 1);
  FGCodeSplitter = new QSplitter(Qt::Horizontal, center);
  FGCodeSplitter->setObjectName(QStringLiteral("GCodeSplitter"));
  FGCodeSplitter->setChildrenCollapsible(false);
  FGCodeSplitterHandleWidth = FGCodeSplitter->handleWidth();
  HBox(center)->addWidget(FGCodeSplitter);

  QWidget* uiCenter = AddArea(QStringLiteral("UICenterArea"), new QWidget(FGCodeSplitter));
  uiCenter->setMinimumWidth(kRightAreaWidth);
  QVBoxLayout* uiCenterLayout = VBox(uiCenter);
  QWidget* commands = AddArea(QStringLiteral("UICommandsPanel"), new QWidget(uiCenter));
  FCenterAreaToolBar = ToolBar(QStringLiteral("CenterAreaToolBar"), commands, 16);
  FCenterAreaToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  HBox(commands)->addWidget(FCenterAreaToolBar);
  const std::array<std::pair<const char*, const char*>, kCenterAreaModeCount> pages = {{
      {"CAMainViewItem", "Main View"},
      {"CAGCodeEditorItem", "G-Code Editor"},
      {"CAScanManagementItem", "Scan Management"},
      {"CAPlasmaPlotItem", "Plasma Plot"},
      {"CAMeasurementCyclesItem", "Measurement Cycles"},
      {"CAMachiningReportItem", "Machining Report"},
      {"CAWorkOrderManagementItem", "Work Orders"},
  }};
  for (int i = 0; i < kCenterAreaModeCount; ++i) {
    auto* button = new QToolButton(FCenterAreaToolBar);
    button->setObjectName(QLatin1String(pages[size_t(i)].first));
    button->setText(_(pages[size_t(i)].second));
    button->setCheckable(true);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, i]() { SetCenterAreaMode(static_cast<TCenterAreaMode>(i)); });
    FCenterAreaButtons[size_t(i)] = button;
    FCenterAreaToolBar->addWidget(button);
  }
  uiCenterLayout->addWidget(commands);
  QWidget* uiCenterPanel = AddArea(QStringLiteral("UICenterPanel"), new QWidget(uiCenter));
  QVBoxLayout* centerPanelLayout = VBox(uiCenterPanel);
  QWidget* scenePanel = AddArea(QStringLiteral("ScenePanel"), new QWidget(uiCenterPanel));
  scenePanel->setAutoFillBackground(true);
  centerPanelLayout->addWidget(scenePanel);
  uiCenterLayout->addWidget(uiCenterPanel, 1);

  QWidget* right = AddArea(QStringLiteral("UIRightArea"), new QWidget(FGCodeSplitter));
  QWidget* editorArea = AddArea(QStringLiteral("EditorFeedSpindleArea"), new QWidget(right));
  VBox(right)->addWidget(editorArea, 1);
  QVBoxLayout* rightLayout = VBox(editorArea);
  QWidget* editorPanel = AddArea(QStringLiteral("GCodeEditorPanel"), new QWidget(editorArea));
  QVBoxLayout* editorLayout = VBox(editorPanel);
  FGCodeEditorTools = ToolBar(QStringLiteral("GCodeEditorTools"), editorPanel, 16);
  FGCodeEditorTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* blockDelete = AddAction(QStringLiteral("GCTBlockDeleteItem"), _("Block Delete"));
  blockDelete->setCheckable(true);
  FGCodeEditorTools->addAction(blockDelete);
  editorLayout->addWidget(FGCodeEditorTools);
  rightLayout->addWidget(editorPanel, 1);
  rightLayout->addWidget(AddArea(QStringLiteral("CNCSpindleFeedPanel"), new QWidget(editorArea)));
  FGCodeSplitter->addWidget(uiCenter);
  FGCodeSplitter->addWidget(right);
  FGCodeSplitter->setStretchFactor(0, 1);
  FGCodeSplitter->setStretchFactor(1, 0);
  FGCodeSplitter->setSizes({kMinimumWidth - kLeftAreaWidth - kRightAreaWidth, kRightAreaWidth});
}

void TDesktopView::BuildBottomArea() {
  QWidget* scene = Area(QStringLiteral("SceneArea"));
  QWidget* bottom = AddArea(QStringLiteral("BottomArea"), new QWidget(scene));
  bottom->setFixedHeight(kBottomAreaHeight);
  QHBoxLayout* bottomLayout = HBox(bottom);
  static_cast<QVBoxLayout*>(scene->layout())->addWidget(bottom);

  const auto resetButton = [this](const QString& Name, const QString& Hint, QWidget* Parent) {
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
  alarms->hide();
  bottomLayout->addWidget(alarms, 1);

  QWidget* controls = AddArea(QStringLiteral("CNCControlsPanel"), new QWidget(bottom));
  QHBoxLayout* controlsLayout = HBox(controls);
  QWidget* container = AddArea(QStringLiteral("CNCControlsContainer"), new QWidget(controls));
  container->setFixedHeight(kBottomAreaHeight);
  for (int i = 0; i < kJobButtonCount; ++i) {
    auto* b = new QToolButton(container);
    b->setObjectName(QLatin1String(kJobButtons[size_t(i)].Name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(32, 32));
    b->setGeometry(0, (kBottomAreaHeight - kJobButtonSize) / 2, kJobButtonSize, kJobButtonSize);
    b->setEnabled(false);
    FJobButtons[size_t(i)] = b;
  }
  controlsLayout->addWidget(container);
  FCurrentWarningLabel = new THTMLStaticText(controls);
  FCurrentWarningLabel->setObjectName(QStringLiteral("CurrentWarningLabel"));
  controlsLayout->addWidget(FCurrentWarningLabel, 1);
  FResetWarningsItemTB = resetButton(QStringLiteral("ResetWarningsItemTB"), _("Reset Warnings"), controls);
  controlsLayout->addWidget(FResetWarningsItemTB);
  FCurrentWarningLabel->hide();
  FResetWarningsItemTB->hide();
  bottomLayout->addWidget(controls, 1);
}

void TDesktopView::BuildMenu() {
  // The main menu; its actions (files, view, machine, setup, functions, help) belong to the menu commands.
  QMenuBar* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("MainMenu"));
  QMenu* file = bar->addMenu(_("&File"));
  QAction* exit = AddAction(QStringLiteral("ExitAction"), _("Exit"));
  connect(exit, &QAction::triggered, this, &QWidget::close);
  file->addAction(exit);
  QMenu* view = bar->addMenu(_("&View"));
  QAction* fullScreen = AddAction(QStringLiteral("ToogleFullscreenAction"), _("Toogle Fullscreen"));
  fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
  connect(fullScreen, &QAction::triggered, this, [this]() { WMFullScreen(); });
  view->addAction(fullScreen);
  addAction(fullScreen);
  bar->addMenu(_("&Machine"));
  bar->addMenu(_("&Setup"));
  bar->addMenu(_("F&unctions"));
  bar->addMenu(_("&Help"));
  auto* popup = new QMenu(this);
  popup->setObjectName(QStringLiteral("MainMenuPopup"));
  for (QAction* a : bar->actions()) popup->addAction(a);
  Action(QStringLiteral("CNCTMainMenuPopupAction"))->setMenu(popup);
  if (CmdLine().UseMainMenuPopup) {
    // No menu bar: the main menu drops down from the first toolbar button.
    delete bar;
    Action(QStringLiteral("CNCTMainMenuPopupAction"))->setVisible(true);
    Action(QStringLiteral("CNCTSeparator01"))->setVisible(true);
  } else {
    setMenuBar(bar);
    Action(QStringLiteral("CNCTMainMenuPopupAction"))->setVisible(false);
    Action(QStringLiteral("CNCTSeparator01"))->setVisible(false);
  }
}
