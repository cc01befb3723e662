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
#include "vxCNCManager.h"
#include "vxImageRepositories.h"
#include "vxModuleInfo.h"
#include "vxStatusBarFrame.h"

#include <QAction>
#include <QFileDialog>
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
  action->setToolTip(Caption);
  RegisterAction(Name, action);
  if (ImageIndex >= 0) SetActionImageIndex(action, ImageIndex);
  return action;
}

QAction* TDesktopView::RegisterAction(const QString& Name, QAction* Action) {
  const std::optional<TActionId> id = ActionIdByName(Name);
  Q_ASSERT_X(id, Q_FUNC_INFO, "every action of the window has its row in vxDesktopActionIds.cpp");
  if (!id) {
    Action->setObjectName(Name);
    return Action;
  }
  return FActions.Add(*id, Action);
}

QWidget* TDesktopView::AddArea(const QString& Name, QWidget* Widget) {
  Widget->setObjectName(Name);
  FAreas[Name] = Widget;
  return Widget;
}

QAction* TDesktopView::Action(const QString& Name) const { return FActions.Action(QStringView(Name)); }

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
  BuildGCodeToolBar();
  BuildGCodePopupMenu();
  BuildBottomArea();
  BuildMenu();
}

QAction* TDesktopView::AddFamilyAction(TActionFamily Family, const QString& Name, const QString& Caption,
                                       const QKeySequence& Shortcut, int32_t ImageIndex) {
  QAction* action = AddAction(Name, Caption, ImageIndex);
  if (!Shortcut.isEmpty()) {
    action->setShortcut(Shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);  // the shortcut works while the window has the input, menu bar or not
  }
  FFamilies[Family].push_back(action);
  return action;
}

void TDesktopView::BuildCNCToolBar() {
  QToolBar* bar = FCNCToolBar;
  const auto separator = [this, bar](int Number) {
    RegisterAction(QStringLiteral("CNCTSeparator%1").arg(Number, 2, 10, QLatin1Char('0')), bar->addSeparator());
  };
  const auto add = [this, bar](const char* Name, const QString& Hint, int32_t Image,
                               const QKeySequence& Shortcut = {}) {
    QAction* a = AddFamilyAction(acfm_CNCToolBar, QLatin1String(Name), Hint, Shortcut, Image);
    connect(a, &QAction::triggered, this, [this, a]() { CNCToolBarActionExecute(a); });
    bar->addAction(a);
    return a;
  };
  add("CNCTMainMenuPopupAction", _("Main Menu"), 88);
  separator(1);
  add("CNCTConnectionAction", _("Open Connection"), 0);
  separator(2);
  add("CNCTAccessLevelAction", _("Access Level Disabled"), 93);
  add("CNCTUserControlModeAction", QString(), 4);
  separator(3);
  add("CNCTOpenFileAction", _("Open File"), 128);
  separator(4);
  add("CNCTWorkCoordinatesAction", _("Work Coordinates"), 63);
  add("CNCTParametersLibraryAction", _("Parameters Library"), 61);
  add("CNCTToolsLibraryAction", _("Tools Library"), 62);
  add("CNCTShowFeedListAction", _("Feed List"), 59);
  separator(5);
  add("CNCTHomingAction", _("Homing"), kHomingDisabledImage);
  FHomingPopupMenu = new QMenu(this);
  FHomingPopupMenu->setObjectName(QStringLiteral("CNCTHomingPopupMenu"));
  separator(6);
  const auto addFunction = [&](TFunctionButton Button, const QString& Hint) {
    QAction* a = add(kFunctionButtons[Button].ActionName, Hint, kFunctionButtons[Button].Disabled);
    a->setEnabled(false);
    FFunctionActions[Button] = a;
  };
  addFunction(fnbt_SpindleCW, _("Spindle CW"));
  addFunction(fnbt_SpindleCCW, _("Spindle CCW"));
  separator(7);
  addFunction(fnbt_Torch, _("Torch"));
  addFunction(fnbt_THCDisable, _("THC Disable"));
  separator(8);
  addFunction(fnbt_Mist, _("Mist"));
  addFunction(fnbt_Flood, _("Flood"));
  separator(9);
  add("CNCTJogModeAction", _("Select Jog Mode"), 122);
  separator(10);
  add("CNCTATCManagementAction", _("ATC Management"), 95);
  add("CNCTMacrosManagementAction", _("Macros Management"), 97);
  separator(11);
  for (int n = 0; n < 8; ++n) addFunction(static_cast<TFunctionButton>(fnbt_Aux1 + n), _("Toggle Aux %1").arg(n + 1));
  separator(12);
  for (int n = 1; n <= 8; ++n) {
    QAction* a = add(QStringLiteral("CNCTExternalProgram%1Action").arg(n).toLatin1().constData(), QString(), 129 + n,
                     QKeySequence(Qt::CTRL | Qt::SHIFT | static_cast<Qt::Key>(Qt::Key_F1 + n - 1)));
    // Narrow buttons: the picture at half the toolbar's width.
    if (QWidget* w = bar->widgetForAction(a)) w->setFixedWidth(bar->iconSize().width() / 2 + 8);
  }
  separator(13);
  for (int n = 1; n <= 8; ++n)
    add(QStringLiteral("CNCTMacro%1Action").arg(n).toLatin1().constData(), QString(), 69 + 2 * n);
  separator(14);
  FProbeImage = new QLabel(bar);
  FProbeImage->setObjectName(QStringLiteral("CNCTProbeImage"));
  FProbeImage->setFixedSize(32, 32);
  RegisterAction(QStringLiteral("CNCTContainerStatusItem"), bar->addWidget(FProbeImage));
  separator(15);
  auto* customStates = new QWidget(bar);
  customStates->setObjectName(QStringLiteral("CNCTContainerCustomStatesItem"));
  RegisterAction(QStringLiteral("CNCTContainerCustomStatesItem"), bar->addWidget(customStates));
  separator(16);
  add("CNCTViewModeAction", _("ISO 1"), 51);
  // The macro buttons start hidden: the first update shows those that have a file.
  for (int n = 1; n <= 8; ++n) Action(QStringLiteral("CNCTMacro%1Action").arg(n))->setVisible(false);
  // Hot and pressed buttons: a blue border on a grey-blue face (the toolbar stylers' colours).
  const QString style = QStringLiteral(
      "QToolButton:hover { border: 1px solid #0000ff; background: #b6bed2; }"
      "QToolButton:pressed, QToolButton:checked { border: 1px solid #0000ff; background: #8592b5; }");
  bar->setStyleSheet(style);
}

void TDesktopView::BuildGCodeToolBar() {
  // Above the editor: compile (dropping down the tool-path modes), save, block delete, cut, copy, paste, find,
  // replace, exchange axes, go to the last executed line; all disabled until the first update.
  QToolBar* bar = FGCodeEditorTools;
  TPictureList* images = ImagesRepository() ? &ImagesRepository()->GCodelImageList() : nullptr;
  const auto add = [&](const char* Name, const QString& Hint, int32_t Image) {
    QAction* a = AddFamilyAction(acfm_GCodeToolBar, QLatin1String(Name), Hint);
    if (images && Image >= 0) a->setIcon(images->Icon(Image));
    a->setEnabled(false);
    connect(a, &QAction::triggered, this, [this, a]() { GCodeToolBarActionExecute(a); });
    bar->addAction(a);
    return a;
  };
  QAction* compile = add("GCTCompileAction", _("Analysis MT - Model Path with Tools Colors"), 13);
  compile->setText(QStringLiteral("MT"));
  auto* toolPathModes = new QMenu(this);
  toolPathModes->setObjectName(QStringLiteral("ToolPathModePopupMenu"));
  FMenus[toolPathModes->objectName()] = toolPathModes;
  compile->setMenu(toolPathModes);
  if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(compile)))
    b->setPopupMode(QToolButton::MenuButtonPopup);
  bar->addSeparator();
  add("GCTSaveAction", _("Save"), 2);
  bar->addSeparator();
  QAction* blockDelete = add("GCTBlockDeleteAction", _("Toogle Block Delete"), 12);
  blockDelete->setCheckable(true);
  bar->addSeparator();
  add("GCTCutAction", _("Cut"), 6);
  add("GCTCopyAction", _("Copy"), 7);
  add("GCTPasteAction", _("Paste"), 8);
  bar->addSeparator();
  add("GCTFindAction", _("Find..."), 9);
  add("GCTReplaceAction", _("Replace..."), 10);
  add("GCTExchangeAxesAction", _("Exchange Axes..."), 11);
  bar->addSeparator();
  add("GCTGoToLastExecutedLineAction", _("Go To Last Executed Line"), 14);
  bar->setStyleSheet(FCNCToolBar->styleSheet());
}

void TDesktopView::BuildGCodePopupMenu() {
  FGCodePopupMenu = new QMenu(this);
  FGCodePopupMenu->setObjectName(QStringLiteral("GCodePopupMenu"));
  FMenus[FGCodePopupMenu->objectName()] = FGCodePopupMenu;
  const auto add = [this](const char* Name, const QString& Caption, const QKeySequence& Shortcut = {}) {
    QAction* a = AddFamilyAction(acfm_GCodeEditor, QLatin1String(Name), Caption, Shortcut);
    connect(a, &QAction::triggered, this, [this, a]() { GCodeEditorActionExecute(a); });
    FGCodePopupMenu->addAction(a);
    return a;
  };
  add("GCEAnalysisAction", _("Analysis"), QKeySequence(Qt::Key_F9));
  FGCodePopupMenu->addSeparator();
  add("GCECutAction", _("Cut"));
  add("GCECopyAction", _("Copy"));
  add("GCEPasteAction", _("Paste"));
  add("GCESelectAllAction", _("Select All"));
  RegisterAction(QStringLiteral("GCEStartResumeSeparator"), FGCodePopupMenu->addSeparator());
  add("GCEStartFromThisLineAction", _("Start From This Line"));
  add("GCEResumeFromThisLineAction", _("Resume From This Line"));
  FGCodePopupMenu->addSeparator();
  add("GCEGoToLastExecutedLineAction", _("Go To Last Executed Line"));
  FGCodePopupMenu->addSeparator();
  add("GCEStartSimulatorFromThisLineAction", _("Start Simulator From This Line"));
  add("GCEPlaceAndPauseSimulatorToThisLineAction", _("Place And Pause Simulator To This Line"));
  FGCodePopupMenu->addSeparator();
  add("GCEShowEditorShortcutsListAction", _("Show Editor Shortcuts List..."));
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
  FPositionPopupMenu = new QMenu(this);
  FPositionPopupMenu->setObjectName(QStringLiteral("PositionPopupMenu"));
  FMenus[FPositionPopupMenu->objectName()] = FPositionPopupMenu;
  BuildMachineToolBar(machineToolBarPanel);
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
      {"CAMainViewItem", " Main View "},
      {"CAGCodeEditorItem", " G-Code Editor "},
      {"CAScanManagementItem", " Scan Management "},
      {"CAPlasmaPlotItem", " Plasma Monitoring "},
      {"CAMeasurementCyclesItem", " Measurement Cycles "},
      {"CAMachiningReportItem", " Machining Report "},
      {"CAWorkOrderManagementItem", " Work Orders "},
  }};
  for (int i = 0; i < kCenterAreaModeCount; ++i) {
    if (i > 0)
      RegisterAction(QStringLiteral("CASeparator%1").arg(i, 2, 10, QLatin1Char('0')),
                     FCenterAreaToolBar->addSeparator());
    auto* button = new QToolButton(FCenterAreaToolBar);
    button->setObjectName(QLatin1String(pages[size_t(i)].first));
    button->setText(_(pages[size_t(i)].second));
    button->setCheckable(true);
    button->setAutoRaise(true);
    // The page's action (CAMainViewAction, ...) runs the page change; the button shows its state.
    QAction* page = AddFamilyAction(
        acfm_CenterArea, QString::fromLatin1(pages[size_t(i)].first).replace("Item", "Action"), button->text());
    connect(page, &QAction::triggered, this, [this, page]() { CAActionExecute(page); });
    connect(button, &QToolButton::clicked, page, &QAction::trigger);
    FCenterAreaButtons[size_t(i)] = button;
    FCenterAreaToolBar->addWidget(button);
  }
  // Hide and restore the editor area, at the toolbar's right end.
  auto* spacer = new QWidget(FCenterAreaToolBar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  FCenterAreaToolBar->addWidget(spacer);
  TPictureList* editorImages = ImagesRepository() ? &ImagesRepository()->CAEditorImageList() : nullptr;
  for (const auto& [name, image] : {std::pair{"CAEditorHideAction", 1}, std::pair{"CAEditorRestoreAction", 2}}) {
    QAction* a = AddFamilyAction(acfm_CenterArea, QLatin1String(name), QString());
    if (editorImages) a->setIcon(editorImages->Icon(image));
    connect(a, &QAction::triggered, this, [this, a]() { CAActionExecute(a); });
    FCenterAreaToolBar->addAction(a);
    // No taller than the page buttons: the toolbar keeps the height it has without them.
    FCenterAreaToolBar->widgetForAction(a)->setMaximumHeight(FCenterAreaButtons[0]->sizeHint().height());
  }
  FCenterAreaToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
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
  FGCodeEditorTools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  editorLayout->addWidget(FGCodeEditorTools);
  rightLayout->addWidget(editorPanel, 1);
  rightLayout->addWidget(AddArea(QStringLiteral("CNCSpindleFeedPanel"), new QWidget(editorArea)));
  FGCodeSplitter->addWidget(uiCenter);
  FGCodeSplitter->addWidget(right);
  FGCodeSplitter->setStretchFactor(0, 1);
  FGCodeSplitter->setStretchFactor(1, 0);
  // The editor area may be hidden by its toolbar button (width 0).
  FGCodeSplitter->setCollapsible(1, true);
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
  // The warning line and its reset button keep their room while hidden: the job buttons stay where they are when a
  // warning comes and goes.
  for (QWidget* w : {static_cast<QWidget*>(FCurrentWarningLabel), static_cast<QWidget*>(FResetWarningsItemTB)}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
    w->hide();
  }
  bottomLayout->addWidget(controls, 1);
}

QMenu* TDesktopView::Menu(const QString& Name) const {
  const auto found = FMenus.find(Name);
  return found == FMenus.end() ? nullptr : found->second;
}

void TDesktopView::BuildMenu() {
  QMenuBar* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("MainMenu"));
  const auto menu = [this](QMenu* Parent, const char* Name, const QString& Caption) {
    QMenu* m = Parent->addMenu(Caption);
    m->setObjectName(QLatin1String(Name));
    FMenus[m->objectName()] = m;
    return m;
  };
  const auto barMenu = [this, bar](const char* Name, const QString& Caption) {
    QMenu* m = bar->addMenu(Caption);
    m->setObjectName(QLatin1String(Name));
    FMenus[m->objectName()] = m;
    return m;
  };
  // File.
  QMenu* file = barMenu("FileItem", _("&File"));
  const auto fileAction = [this](QMenu* Menu, const char* Name, const QString& Caption,
                                 const QKeySequence& Shortcut = {}) {
    QAction* a = AddFamilyAction(acfm_File, QLatin1String(Name), Caption, Shortcut);
    connect(a, &QAction::triggered, this, [this, a]() { FileActionExecute(a); });
    Menu->addAction(a);
    return a;
  };
  fileAction(file, "NewAction", _("New"));
  fileAction(file, "OpenFileAction", _("Open File..."), QKeySequence(Qt::Key_F12));
  QMenu* recent = menu(file, "RecentFilesItem", _("Recent Files"));
  // The submenu's own item is the Recent Files action: disabling it disables the submenu.
  QAction* recentAction = recent->menuAction();
  RegisterAction(QStringLiteral("RecentFilesAction"), recentAction);
  FFamilies[acfm_File].push_back(recentAction);
  for (int n = 1; n <= kMRUMaxItems; ++n) {
    QAction* a = fileAction(
        recent, QStringLiteral("MRU%1Action").arg(n, 2, 10, QLatin1Char('0')).toLatin1().constData(), QString());
    a->setVisible(false);
  }
  recent->addSeparator();
  fileAction(recent, "MRUClearListAction", _("Clear Recent Files List"));
  file->addSeparator();
  fileAction(file, "OpenSampleAction", _("Open Sample..."));
  fileAction(file, "OpenMacrosFolderAction", _("Open Macros Folder"));
  fileAction(file, "OpenMediaFolderAction", _("Open Media Folder"));
  fileAction(file, "OpenApplicationDataFolderAction", _("Open Application Data Folder"));
  file->addSeparator();
  fileAction(file, "SaveAction", _("Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
  fileAction(file, "SaveAsAction", _("Save As..."));
  file->addSeparator();
  fileAction(file, "ExitAction", _("Exit"));
  // Non-native file dialogs (tests drive them); each open dialog keeps its own last folder.
  const auto fileDialog = [this](const char* Name, QFileDialog::AcceptMode Mode) {
    auto* d = new QFileDialog(this);
    d->setObjectName(QLatin1String(Name));
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setAcceptMode(Mode);
    d->setFileMode(Mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return d;
  };
  FOpenDialog = fileDialog("OpenDialog", QFileDialog::AcceptOpen);
  FOpenSampleDialog = fileDialog("OpenSampleDialog", QFileDialog::AcceptOpen);
  FSaveDialog = fileDialog("SaveDialog", QFileDialog::AcceptSave);
  // Hide read-only, the path must exist, sizing on; no overwrite prompt.
  FSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
  FSaveDialog->setOption(QFileDialog::ReadOnly, false);
  // Edit.
  QMenu* edit = barMenu("EditItem", _("&Edit"));
  const auto editAction = [&](const char* Name, const QString& Caption, const QKeySequence& Shortcut) {
    QAction* a = AddFamilyAction(acfm_Edit, QLatin1String(Name), Caption, Shortcut);
    connect(a, &QAction::triggered, this, [this, a]() { EditActionExecute(a); });
    edit->addAction(a);
  };
  editAction("UndoAction", _("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
  editAction("RedoAction", _("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  edit->addSeparator();
  editAction("FindAction", _("Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
  editAction("ReplaceAction", _("Replace..."), QKeySequence(Qt::CTRL | Qt::Key_R));
  editAction("SearchAgainAction", _("Search Again"), QKeySequence(Qt::Key_F3));
  edit->addSeparator();
  editAction("GotoLineNumberAction", _("Go to Line Number..."), QKeySequence(Qt::CTRL | Qt::Key_G));
  QMenu* view = barMenu("ViewItem", _("&View"));
  QMenu* machine = barMenu("MachineItem", _("&Machine"));
  QMenu* setup = barMenu("SetupItem", _("&Setup"));
  QMenu* functions = barMenu("FunctionsItem", _("F&unctions"));
  QMenu* help = barMenu("HelpItem", _("&Help"));
  BuildSetupMenus(setup, functions, help);
  auto* popup = new QMenu(this);
  popup->setObjectName(QStringLiteral("MainMenuPopup"));
  FMenus[popup->objectName()] = popup;
  for (QAction* a : bar->actions()) popup->addAction(a);
  Action(QStringLiteral("CNCTMainMenuPopupAction"))->setMenu(popup);
  BuildViewMenu(view);
  BuildMachineMenu(machine);
  if (auto* b =
          qobject_cast<QToolButton*>(FCNCToolBar->widgetForAction(Action(QStringLiteral("CNCTMainMenuPopupAction")))))
    b->setPopupMode(QToolButton::InstantPopup);
  if (CmdLine().UseMainMenuPopup) {
    // No menu bar: the main menu drops down from the first toolbar button. The bar stays, hidden and not the
    // window's menu bar, since it owns the menus the drop-down shows.
    bar->hide();
    Action(QStringLiteral("CNCTMainMenuPopupAction"))->setVisible(true);
    Action(QStringLiteral("CNCTSeparator01"))->setVisible(true);
  } else {
    setMenuBar(bar);
    Action(QStringLiteral("CNCTMainMenuPopupAction"))->setVisible(false);
    Action(QStringLiteral("CNCTSeparator01"))->setVisible(false);
  }
}
