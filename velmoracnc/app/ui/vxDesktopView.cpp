// Life cycle of the main window: creation, showing and the messages it posts to itself, the close query, destruction,
// the timer with the pass over the action families, ApplySettings and the IDesktopManager operations.
#include "vxDesktopView.h"

#include "vxLogCNCInfoToFile.h"

#include "vxAppUiLog.h"
#include "vxApplicationDimmer.h"
#include "vxCNCToolBarActions.h"
#include "vxEditActions.h"
#include "vxFileActions.h"
#include "vxGCodeToolsActions.h"
#include "vxMachineActions.h"
#include "vxMachineToolBarActions.h"
#include "vxPageActions.h"
#include "vxSetupActions.h"
#include "vxViewActions.h"
#include "vxApplicationStartUp.h"
#include "vxCNCLogManager.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxDesktopViewStates.h"
#include "vxFocusHelper.h"
#include "vxDesktopKeyboard.h"
#include "vxDesktopSceneView.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxFoundationUi.h"
#include "vxFeedListView.h"
#include "vxFindReplaceManager.h"
#include "vxGCodeEditor.h"
#include "vxGCodeEditorIcons.h"
#include "vxGLSceneFrame.h"
#include "vxGLSceneFrameView.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxMRUManager.h"
#include "vxMessagesManager.h"
#include "vxOpenGLInfoView.h"
#include "vxModuleInfo.h"
#include "vxNGCParameters.h"
#include "vxProgramSettings.h"
#include "vxQtColor.h"
#include "vxServiceDesktopFile.h"
#include "vxServiceServersManager.h"
#include "vxStatusBarFrame.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"
#include "vxTimeUtils.h"
#include "vxVMManager.h"
#include "vxVelmoraCNC.h"
#include "vxUiHooks.h"
#include "vxUnitsUtils.h"
#include "vxXMLMemento.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr const char* kDefaultCaption = " VelmoraCNC";
constexpr const char* kProgramFileExtension = ".ngc";
// Period of the software-update check when the setting asks for it.
constexpr int32_t kUpdateCheckPeriodMs = 180'000;
constexpr uint32_t kLogCNCInfoUpdateTimeMs = 500;
// The 3D view's joint-limits box: dark red.
constexpr TColor kJointsLimitsColor = 0x000080;
// Length of the TCP axes reference's arms.
constexpr float kTCPAxesReferenceSize = 1.5f;

// Runs a handler's body and logs what escapes it: Qt cannot carry an exception through its event loop.
template <class F>
void Guarded(const char* Where, F&& Body) {
  try {
    Body();
  } catch (...) {
    LogCaughtException(lcAppUi, Where);
  }
}

}  // namespace

QSize TDesktopView::BoundedMinimumSize(const QScreen* Screen, QSize Frame) {
  QSize minimum(kMinimumWidth, kMinimumHeight);
  if (Screen) minimum = minimum.boundedTo(Screen->availableGeometry().size());
  return (minimum - Frame.expandedTo(QSize(0, 0))).expandedTo(QSize(1, 1));
}

void TDesktopView::FitToScreen() {
  const QWindow* window = windowHandle();
  const QScreen* screen = this->screen();
  if (!window || !screen || !isVisible()) return;
  const QMargins margins = window->frameMargins();
  const QRect available = screen->availableGeometry();
  if (margins == FFittedFrameMargins && available == FFittedAvailable) return;
  FFittedFrameMargins = margins;
  FFittedAvailable = available;
  const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
  setMinimumSize(BoundedMinimumSize(screen, frame));
  // A maximised or full-screen window is sized by the window manager (within the minimum just set); without a frame
  // the desktop file's place already fits the screen.
  if (frame == QSize(0, 0) || windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
    return;
  QRect inside = geometry();
  if (inside.width() + frame.width() > available.width()) {
    inside.setWidth(available.width() - frame.width());
    inside.moveLeft(available.left() + margins.left());
  }
  if (inside.height() + frame.height() > available.height()) {
    inside.setHeight(available.height() - frame.height());
    inside.moveTop(available.top() + margins.top());
  }
  if (inside != geometry()) setGeometry(inside);
}

// ---------------------------------------------------------------------------------------------------------------------
// Creation.

TDesktopView::TDesktopView(TCNCManager& Manager, TDesktopComponents Components, QWidget* Parent)
    : QMainWindow(Parent), FManager(Manager), FComponents(std::move(Components)) {
  setObjectName(QStringLiteral("DesktopView"));
  // The fields have their initial values from their declarations; the window is the desktop manager from now on.
  SetDesktopManager(this);
  // The remote API's replies convert with the units the program settings hold at that moment.
  SetUnitsModeProvider([settings = FManager.ProgramSettings()]() { return settings->UnitsMode; });
  FProject = FComponents.CreateProjectLink ? FComponents.CreateProjectLink(FManager) : nullptr;
  // The /scaled switch is applied when the application is made (Qt scales a whole application). On a screen smaller
  // than the minimum size the minimum yields to the screen, so that the whole window stays visible (the alarm and
  // warning line sits at its right edge).
  setMinimumSize(BoundedMinimumSize(screen()));
  // Caption.
  setWindowTitle(FManager.Machine() != QLatin1String(kDefaultMachineName)
                     ? QLatin1String(kDefaultCaption) + QStringLiteral(" - [") + FManager.Machine() + QLatin1Char(']')
                     : QLatin1String(kDefaultCaption));
  // Dimmer behind modal dialogs.
  ApplicationDimmer().SetDimmerMode(CmdLine().DisableDimmerOnShowModal ? apdm_None : apdm_Form);
  BuildLayout();
  // The focus frame around the controls where the keys matter.
  if (!CmdLine().DisableFocusHelper) new TFocusHelper(this);
  // Deactivation stops jogging; the status bar's double click jumps to the compile error.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
    if (State != Qt::ApplicationActive) StopKeyboardJog();
  });
  FStatusBarFrame->OnDblClickObject = [this](TStatusBarFrame*, int32_t ID) { FEditorLink.StatusBarDblClickObject(ID); };
  FGCodeSplitter->handle(1)->installEventFilter(this);
  FStatusBarFrame->setFocusPolicy(Qt::NoFocus);
  // Editor, the CNC manager's hooks.
  CreateEditor();
  FManager.AttachGCodeEditor(*FGCodeEditor);
  FCompileEvents.Hook();
  // The feed list, hidden.
  FEditorLink.CreateFeedListView();
  // Machine frames and centre-area pages.
  CreateHostedFrames();
  // Desktop file.
  LoadDesktop();
  // 3D view and floating panels.
  CreateFloatingPanels();
  // The window's parts of the desktop file.
  LoadDesktopFromMemento(FDesktopFileRoot);
  // Service servers.
  StartServiceServers();
  // Simulator data by option.
  FManager.RefreshSimulationOption();
  // Software update.
  if (FComponents.CreateUpdateManager) FUpdateManager = FComponents.CreateUpdateManager();
  if (FUpdateManager)
    FUpdateManager->StartTimedCheck(FManager.ProgramSettings()->AutoUpdateCheck ? kUpdateCheckPeriodMs : 0);
  // Background of the scene area.
  QWidget* sceneArea = Area(QStringLiteral("SceneArea"));
  QPalette scenePalette = sceneArea->palette();
  scenePalette.setColor(QPalette::Window, TColorToQColor(FManager.ProgramSettings()->BackgroundColor));
  sceneArea->setPalette(scenePalette);
  // The camera window and the position read-out window, in the places the desktop file keeps.
  if (FComponents.CreateCameraView) FFrames.CameraView = FComponents.CreateCameraView(FManager);
  if (FFrames.CameraView) FFrames.CameraView->LoadFromMemento(FDesktopFileRoot);
  CreateDROMonitorView();
  // The virtual machine editor, hidden unless the desktop file shows it (it reads the file before it is let go).
  CreateVMSetupView();
  // The runtime data window, likewise.
  CreateRuntimeDataInfoView();
  // Machine model.
  LoadMachineModels();
  // The View states of the desktop file into the 3D view.
  if (TGLSceneFrame* frame = SceneFrame()) FViewStates.ApplyToScene(*frame);
  ShowMachineToolBar(FViewStates.ShowMachineToolBar);
  // Scan controls.
  if (FComponents.CreateScanControlsFrame) {
    QWidget* right = Area(QStringLiteral("UIRightArea"));
    FFrames.Scan3DMainControlsFrame = FFrames.Make(FComponents.CreateScanControlsFrame, right);
    if (FFrames.Scan3DMainControlsFrame) {
      QWidget* w = FFrames.Scan3DMainControlsFrame->Widget();
      FScan3DMainControlsFrameWidth = w->width() + 4;
      static_cast<QVBoxLayout*>(right->layout())->insertWidget(0, w);
      w->hide();
      FFrames.Scan3DMainControlsFrame->OnCalculateBegin = [this]() { FCompileEvents.ScanCalculateBegin(); };
      FFrames.Scan3DMainControlsFrame->OnCalculateEnd = [this](double, double) { FCompileEvents.ScanCalculateEnd(); };
      FFrames.Scan3DMainControlsFrame->OnCalculateMessage = [this](const QString& Text) {
        FCompileEvents.ScanCalculateMessage(Text);
      };
      FFrames.Scan3DMainControlsFrame->OnCalculateProgress = [](int32_t) {};
      FFrames.Scan3DMainControlsFrame->LoadFromMemento(FDesktopFileRoot);
    }
  }
  FDesktopFileRoot.reset();  // the scan panel is the last part of the window that reads the file at creation
  // Busy window; the position file writer with /log_cnc_info_file.
  if (FComponents.CreateBusyView) FBusyView = FComponents.CreateBusyView(this);
  if (CmdLine().LogCncInfoFile.Given && !CmdLine().LogCncInfoFile.Value.isEmpty()) {
    FLogCNCInfoToFile = std::make_unique<TLogCNCInfoToFile>();
    FLogCNCInfoToFile->SetFileName(CmdLine().LogCncInfoFile.Value);
    FLogCNCInfoToFile->SetUpdateTime(kLogCNCInfoUpdateTimeMs);
    FLogCNCInfoToFile->SetEnabled(true);
  }
  // Custom states hidden; the banner and the machine builder's pictures.
  FCNCToolBarActions->HideCustomStates();
  ApplyCustomization();
  // First refresh of everything that follows settings.
  UpdateCanEdit();
  UpdateOverridesLayout();
  FEditorLink.ApplyEditorSettings();
  UpdateFloatPanelsProperties(false);
  UpdateView();
  // The editor area as wide as the desktop file keeps it (the first layout gave it its standard width).
  if (FEditorWidth > 0 && !Area(QStringLiteral("UIRightArea"))->isHidden()) SetRightAreaWidth(FEditorWidth);
  if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->UpdateToolsList();
  ApplySceneSettings();
  UpdateFeedSpindleProperties();
  // The 1 ms timer.
  FUpdateTimer.setInterval(kUpdateTimerIntervalMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TDesktopView::UpdateTimerTimer);
  FUpdateTimer.start();
  // The program settings the window follows.
  ApplySettings();
  // Re-translation on a language change.
  GNURetranslateManager().Add(this, [this](QObject*) { ReTranslate(); });
  GNURetranslateManager().Retranslate();
  SetMessageBoxParent(this);
}

void TDesktopView::CreateEditor() {
  QWidget* panel = Area(QStringLiteral("GCodeEditorPanel"));
  if (SVGImagesRepository())
    // An editor made after the window and its repositories are gone (a tool window, a test) draws no icons.
    SetGCodeEditorSVGProvider([](const QString& Name) {
      const TSVGImagesRepository* repository = SVGImagesRepository();
      return repository ? repository->GetSVGImageText(Name) : QString();
    });
  FGCodeEditor = new TGCodeEditor(panel);
  FGCodeEditor->setObjectName(QStringLiteral("GCodeEditor"));
  static_cast<QVBoxLayout*>(panel->layout())->addWidget(FGCodeEditor, 1);
  FGCodeEditor->LoadAutoCompleteDictionary(GCodeEditorDictionaryFileName(FManager.UserDataPath()));
  // The editor's popup menu (its actions are the G-code tools').
  FGCodeToolsActions->AttachEditor(*FGCodeEditor);
  FFindReplaceManager = std::make_unique<TFindReplaceManager>();
  FFindReplaceManager->SetSynEdit(FGCodeEditor);
  FFindReplaceManager->SetDialogParent(this);
}

void TDesktopView::CreateHostedFrames() {
  const auto place = [this](auto& Factory, const char* PanelName, auto*& Field) {
    if (!Factory) return;
    QWidget* panel = Area(QLatin1String(PanelName));
    Field = FFrames.Make(Factory, panel);
    if (!Field) return;
    if (!panel->layout()) new QVBoxLayout(panel);
    panel->layout()->setContentsMargins(0, 0, 0, 0);
    panel->layout()->addWidget(Field->Widget());
    Field->Widget()->show();
  };
  place(FComponents.CreateDROFrame, "PositionsPanel", FFrames.DROFrame);
  place(FComponents.CreateFeatureOverridesFrame, "FeatureOverridesPanel", FFrames.FeatureOverridesFrame);
  place(FComponents.CreateFeatureWorkFrame, "FeatureWorkPanel", FFrames.FeatureWorkFrame);
  place(FComponents.CreateFeedSpindleFrame, "CNCSpindleFeedPanel", FFrames.FeedSpindleFrame);
  // Centre-area pages, hidden until their page is chosen.
  place(FComponents.CreateMachiningReportFrame, "UICenterPanel", FFrames.MachiningReportFrame);
  place(FComponents.CreatePlasmaPlotFrame, "UICenterPanel", FFrames.PlasmaPlotFrame);
  place(FComponents.CreateWorkOrderManagementFrame, "UICenterPanel", FFrames.WorkOrderManagementFrame);
  for (IDesktopFrame* page : {static_cast<IDesktopFrame*>(FFrames.MachiningReportFrame), FFrames.PlasmaPlotFrame,
                              FFrames.WorkOrderManagementFrame})
    if (page) page->Widget()->hide();
}

void TDesktopView::CreateFloatingPanels() {
  QWidget* scenePanel = Area(QStringLiteral("ScenePanel"));
  FFrames.GLSceneFrame = FFrames.Make(FComponents.CreateSceneView, scenePanel);
  if (FFrames.GLSceneFrame) {
    auto* layout = new QVBoxLayout(scenePanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FFrames.GLSceneFrame->Widget());
  }
  const auto floating = [this, scenePanel](auto& Factory, auto*& Field) {
    if (!Factory) return;
    Field = FFrames.Make(Factory, scenePanel);
    if (Field) Field->Widget()->hide();
  };
  // The floating panels follow the scene panel's size.
  scenePanel->installEventFilter(this);
  floating(FComponents.CreateDisabledSoftLimitsFrame, FFrames.FloatDisabledSoftLimitsInfo);
  floating(FComponents.CreateCustomValuesFrame, FFrames.FloatPanelCustomValues);
  floating(FComponents.CreateDynamicOffsetsFrame, FFrames.FloatPanelDynamicOffsets);
  floating(FComponents.CreateMachiningInfoFrame, FFrames.FloatPanelInfo);
  floating(FComponents.CreateJogControllerFrame, FFrames.FloatPanelJog);
  // The origin arrows keep clear of the jog panel wherever it is.
  if (FFrames.FloatPanelJog) FFrames.FloatPanelJog->Widget()->installEventFilter(this);
  floating(FComponents.CreateMDICommandsFrame, FFrames.FloatPanelMDICommands);
  floating(FComponents.CreatePlasmaControlsFrame, FFrames.FloatPanelPlasmaControls);
  floating(FComponents.CreateSimulatorControlsFrame, FFrames.FloatPanelSimulatorControls);
  if (FFrames.FloatPanelSimulatorControls)
    FFrames.FloatPanelSimulatorControls->OnSimulatorOscilloscopeRequest = [this]() { ToggleSimulatorOscilloscope(); };
  floating(FComponents.CreatePlasmaInfoFrame, FFrames.FloatPlasmaInfo);
  if (FFrames.FloatPlasmaInfo) {
    QWidget* w = FFrames.FloatPlasmaInfo->Widget();
    w->move(scenePanel->width() - w->width() - 6, 6);
  }
  RefreshPanelsWhenShown();
}

void TDesktopView::CreateDROMonitorView() {
  if (!FComponents.CreateDROMonitorView) return;
  FFrames.DROMonitorView = FComponents.CreateDROMonitorView(FManager);
  if (FFrames.DROMonitorView) FFrames.DROMonitorView->LoadFromMemento(FDesktopFileRoot);
}

void TDesktopView::CreateVMSetupView() {
  if (!FComponents.CreateVMSetupView) return;
  FFrames.VMSetupView = FComponents.CreateVMSetupView(FManager, SceneFrame());
  if (FFrames.VMSetupView) FFrames.VMSetupView->LoadFromMemento(FDesktopFileRoot);
}

void TDesktopView::CreateRuntimeDataInfoView() {
  if (FComponents.CreateRuntimeDataInfoView)
    FFrames.RuntimeDataInfoView = FComponents.CreateRuntimeDataInfoView(FManager);
  if (FFrames.RuntimeDataInfoView) FFrames.RuntimeDataInfoView->LoadFromMemento(FDesktopFileRoot);
}

void TDesktopView::StartServiceServers() {
  auto* servers = dynamic_cast<TServiceServersManager*>(FManager.ServiceServersManager());
  if (!servers) return;
  servers->AssignSettings(*FManager.ProgramSettings());
  servers->Start();  // a server that cannot start reports it itself
}

void TDesktopView::LoadMachineModels() {
  if (!FFrames.GLSceneFrame) return;
  TCNCLogManager* log = FManager.CNCLogManager();
  if (log) log->Add(QStringLiteral("Begin virtual machine & scan models load:"), etInfo);
  QElapsedTimer machine, scan;
  FFrames.GLSceneFrame->BeginUpdate();
  machine.start();
  FFrames.GLSceneFrame->LoadMachine(FManager.MachineVmPath() + QStringLiteral("vm.xml"));
  const int64_t machineMs = machine.elapsed();
  scan.start();
  FFrames.GLSceneFrame->LoadScanAnalogModel(FManager.MachineVmPath() + QStringLiteral("scan_analog.stl"));
  const int64_t scanMs = scan.elapsed();
  FFrames.GLSceneFrame->EndUpdate();
  if (!log) return;
  log->Add(QStringLiteral(" · virtual machine loaded in %1 ms").arg(machineMs), etInfo);
  log->Add(QStringLiteral(" · scan analog loaded in %1 ms").arg(scanMs), etInfo);
  log->Add(QStringLiteral("End virtual machine & scan models load in %1 ms\r\n").arg(machineMs + scanMs), etInfo);
}

void TDesktopView::ReTranslate() {
  if (FIsFirstTranslate) {
    FIsFirstTranslate = false;
    TranslateComponent(this);
  } else {
    RetranslateComponent(this);
  }
  if (TFeedListView* feedList = FEditorLink.FeedListView()) feedList->ReTranslate();
  if (FFrames.CameraView) FFrames.CameraView->ReTranslate();
  if (FFrames.DROMonitorView) FFrames.DROMonitorView->ReTranslate();
  if (FFrames.RuntimeDataInfoView) FFrames.RuntimeDataInfoView->ReTranslate();
  if (FFrames.VMSetupView) FFrames.VMSetupView->ReTranslate();
  if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->InvalidateToolsGrid();
  // The board's device name, which its messages carry, in the new language.
  if (TTargetKyronAccess* access = FManager.TargetKyronAccess()) {
    TTargetKyronLock lock(*access);
    lock.Target().SetTargetDeviceName(_("CNC Board"));
  }
  UpdateView();
}

// ---------------------------------------------------------------------------------------------------------------------
// Destruction.

TDesktopView::~TDesktopView() {
  FUpdateTimer.stop();
  if (TGLSceneFrame* frame = SceneFrame()) frame->OnUpdatePositionsAndToolInfo = nullptr;
  FCompileEvents.Unhook();
  if (FGCodeEditor) FManager.DetachGCodeEditor(*FGCodeEditor);
  if (FFrames.Scan3DMainControlsFrame) {
    FFrames.Scan3DMainControlsFrame->OnCalculateBegin = nullptr;
    FFrames.Scan3DMainControlsFrame->OnCalculateEnd = nullptr;
    FFrames.Scan3DMainControlsFrame->OnCalculateMessage = nullptr;
    FFrames.Scan3DMainControlsFrame->OnCalculateProgress = nullptr;
  }
  GNURetranslateManager().Clear();
  Guarded(Q_FUNC_INFO, [this]() { FManager.DetachActivities(false); });
  Guarded(Q_FUNC_INFO, [this]() { SaveDesktop(); });
  FBusyView.reset();
  FUpdateManager.reset();
  FEditorLink.ReleaseFeedListView();
  // Hosted components first, while the widgets they may refer to still exist; neither the scene panel's removals nor
  // the jog panel's own destruction (its hide) reach the window, whose frames go now.
  Area(QStringLiteral("ScenePanel"))->removeEventFilter(this);
  if (FFrames.FloatPanelJog) FFrames.FloatPanelJog->Widget()->removeEventFilter(this);
  FFrames.Clear();
  SetMessageBoxParent(nullptr);
  SetUnitsModeProvider(nullptr);
  if (DesktopManager() == this) SetDesktopManager(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------------
// Showing and messages.

void TDesktopView::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (!Event->spontaneous()) Guarded(Q_FUNC_INFO, [this]() { FormShow(); });
  FitToScreen();
}

void TDesktopView::moveEvent(QMoveEvent* Event) {
  QMainWindow::moveEvent(Event);
  // The window manager's frame arrives with the window's first placement.
  FitToScreen();
}

void TDesktopView::FormShow() {
  if (FFrames.GLSceneFrame) {
    FFrames.GLSceneFrame->BeginUpdate();
    FFrames.GLSceneFrame->Widget()->show();
    if (TGLSceneFrame* frame = FFrames.GLSceneFrame->SceneFrame()) {
      const TProgramSettings& settings = *FManager.ProgramSettings();
      frame->SetAntiAliasing(settings.SceneAntiAliasing);
      frame->SetShaderMode(settings.SceneShaderMode);
      frame->SetNuanceMode(settings.SceneNuanceMode);
      frame->VMManager().UpdateStates();
      frame->OnUpdatePositionsAndToolInfo = [this](QObject* Sender, TGLSceneAxesPositions& Positions,
                                                   TGLSceneToolInfo& ToolInfo) {
        UpdatePositionsAndToolInfo(Sender, Positions, ToolInfo);
      };
    }
    FFrames.GLSceneFrame->SetUpdateTimerEnabled(true);
    FFrames.GLSceneFrame->EndUpdate();
  }
  // Every floating panel of the desktop state laid out and shown.
  SetFloatPanelVisible(flpInfo, FFloatPanels & FloatPanelBit(flpInfo), true);
  // The windows of their own that the desktop file shows without a place come up over the main window.
  for (QWidget* w : {FFrames.DROMonitorView ? FFrames.DROMonitorView->Widget() : nullptr,
                     FFrames.CameraView ? FFrames.CameraView->Widget() : nullptr,
                     FFrames.RuntimeDataInfoView ? FFrames.RuntimeDataInfoView->Widget() : nullptr,
                     FFrames.VMSetupView ? FFrames.VMSetupView->Widget() : nullptr})
    if (w && w->isVisible()) PlaceToolWindow(w);
  UpdateView();
  // The first ".ngc" argument (extension compared in lower case) opens at once.
  for (const QString& arg : CmdLineParams())
    if (QFileInfo(arg).suffix().toLower() == QLatin1String(kProgramFileExtension).mid(1)) {
      FProjectToOpenAtStartup = arg;
      PostDesktopMessage(dmsg_OpenStartupProject);
      break;
    }
  if (!EscapeKeyHeld() && FManager.ProgramSettings()->EnableAutoConnection) PostDesktopMessage(dmsg_AutoConnect);
  if (CmdLine().ShowFullScreen) PostDesktopMessage(dmsg_FullScreen);
  FIsFirstUpdateAfterShow = true;
}

void TDesktopView::PostDesktopMessage(TDesktopMessage Message) {
  FPostedMessages.push_back(Message);
  // A queued call to this window: dropped by Qt when the window is gone before it runs.
  QMetaObject::invokeMethod(
      this, [this, Message]() { HandleMessage(Message); }, Qt::QueuedConnection);
}

void TDesktopView::HandleMessage(TDesktopMessage Message) {
  Guarded(Q_FUNC_INFO, [&]() {
    switch (Message) {
      case dmsg_AutoConnect: FCNCToolBarActions->ConnectionCommand(true); break;
      case dmsg_OpenStartupProject: WMOpenStartupProject(); break;
      case dmsg_FullScreen: ToggleFullScreen(); break;
      case dmsg_ProjectChangedExternallyAsk: WMProjectChangedExternallyAsk(); break;
      case dmsg_ProjectChangedExternallyReload: WMProjectChangedExternallyReload(); break;
    }
  });
}

void TDesktopView::WMOpenStartupProject() {
  if (!FProjectToOpenAtStartup.isEmpty() && QFileInfo(FProjectToOpenAtStartup).isFile())
    ProjectFileLoad(FProjectToOpenAtStartup, false);
}

void TDesktopView::ToggleFullScreen() {
  FFullScreenState = !FFullScreenState;
  if (FFullScreenState) {
    FFullScreenRect = geometry();
    // The client area covers the whole screen (the frame lies outside it).
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) setGeometry(screen->geometry());
  } else {
    setGeometry(FFullScreenRect);
  }
}

void TDesktopView::WMProjectChangedExternallyAsk() {
  if (FInProjectChangedExternallyAsk) return;
  FInProjectChangedExternallyAsk = true;
  int32_t answer = CustomMessageCancelled;
  try {
    answer = ShowCustomMessage(
        _("GCode File Changed Externally"), _("Select desired option:"),
        _("GCode file has been modified outside of this application.\\n\\nDo you want to reload it ?"),
        _("The Control Software has verified that the GCode file in use has been modified by an external program and "
          "it is possible to load the new version or keep the one in use through the buttons below:\\n\\n"
          "Yes: Load newer version.\\nNo: Discard newer version."),
        {_("Yes"), _("No")}, tiQuestion);
  } catch (...) {
    FInProjectChangedExternallyAsk = false;
    throw;
  }
  FInProjectChangedExternallyAsk = false;
  // Only "Yes" reloads: a question closed without an answer keeps the program in the editor, as "No" does.
  if (answer == CustomButtonBase && FProject) ProjectFileLoad(FProject->FileName(), false);
}

void TDesktopView::WMProjectChangedExternallyReload() {
  if (FProject) ProjectFileLoad(FProject->FileName(), false);
}

// ---------------------------------------------------------------------------------------------------------------------
// Closing.

void TDesktopView::closeEvent(QCloseEvent* Event) {
  bool allowed = false;
  Guarded(Q_FUNC_INFO, [&]() { allowed = CloseQuery(); });
  if (allowed)
    Event->accept();
  else
    Event->ignore();
}

bool TDesktopView::CloseQuery() {
  FInCloseQuery = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FInCloseQuery};
  if (FEndSessionRequired || FExitConfirmed) return true;
  // The same checks as Exit: refused while the board works; the unsaved program is saved, kept or the close stopped.
  return !FFileActions->CheckCNCBoardAtWork() && !FFileActions->AskSaveChanges();
}

void TDesktopView::CloseConfirmed() {
  FExitConfirmed = true;
  close();
}

void TDesktopView::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  if (Event->type() == QEvent::ActivationChange && !isActiveWindow()) StopKeyboardJog();
}

void TDesktopView::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  FitToScreen();
  Guarded(Q_FUNC_INFO, [this]() {
    if (!FFrames.FloatDisabledSoftLimitsInfo) return;
    QWidget* banner = FFrames.FloatDisabledSoftLimitsInfo->Widget();
    banner->move((Area(QStringLiteral("ScenePanel"))->width() - banner->width()) / 2, 6);
  });
}

bool TDesktopView::eventFilter(QObject* Watched, QEvent* Event) {
  if (FFrames.FloatPanelJog && Watched == FFrames.FloatPanelJog->Widget()) switch (Event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize: Guarded(Q_FUNC_INFO, [this]() { UpdateOriginArrowsOffset(); }); break;
      default: break;
    }
  if (Event->type() == QEvent::Resize && Watched == Area(QStringLiteral("ScenePanel")))
    Guarded(Q_FUNC_INFO, [this]() { LayoutFloatPanels(); });
  // A double click on the splitter's handle gives the editor area its width back.
  if (Event->type() == QEvent::MouseButtonDblClick && FGCodeSplitter && Watched == FGCodeSplitter->handle(1))
    Guarded(Q_FUNC_INFO, [this]() { GCodeSplitterDblClick(); });
  return QMainWindow::eventFilter(Watched, Event);
}

void TDesktopView::StopKeyboardJog() {
  // Every jog command stops when the window loses the input, whatever started it (keys, pointer or touch).
  if (FFrames.FloatPanelJog) Guarded(Q_FUNC_INFO, [this]() { FFrames.FloatPanelJog->StopAllJog(); });
}

// ---------------------------------------------------------------------------------------------------------------------
// Timer, actions and settings.

TDesktopSnapshot TDesktopView::Snapshot() const {
  TDesktopSnapshot s = TakeManagerSnapshot(FManager);
  s.InRun = FInRun;
  s.CanEdit = FCanEdit;
  s.CanPlasmaControls = FCanPlasmaControls;
  s.LastExecutedLine = FLastExecutedLine;
  return s;
}

void TDesktopView::UpdateActions() {
  const TDesktopSnapshot s = Snapshot();
  // A family that copies another's state runs after it: Edit follows the G-code toolbar's Find and Replace, the CNC
  // toolbar's open-file button the File menu's, the Machine menu's tool in spindle and go to position the machine
  // toolbar's.
  for (TActionModule* module : std::initializer_list<TActionModule*>{
           FGCodeToolsActions, FFileActions, FEditActions, FCNCToolBarActions, FViewActions, FMachineToolBarActions,
           FMachineActions, FPageActions, FSetupActions})
    FActions.Update(*module, s);
}

void TDesktopView::UpdateActions(TActionModule& Module) { FActions.Update(Module, Snapshot()); }

int TDesktopView::ExecDialog(QDialog& Dialog) { return OnExecDialog ? OnExecDialog(Dialog) : Dialog.exec(); }

QString TDesktopView::ExecFileDialog(QFileDialog& Dialog) {
  if (OnExecFileDialog) return OnExecFileDialog(Dialog);
  if (Dialog.exec() != QDialog::Accepted) return QString();
  return Dialog.selectedFiles().value(0);
}

void TDesktopView::UpdateTimerTimer() {
  Guarded(Q_FUNC_INFO, [this]() {
    ForceProgramNumberFormat();
    const int64_t now = GetTickCount64();
    if (FUpdateActionsTime < now) {
      FUpdateActionsTime = now + kUpdateActionsPeriodMs;
      // The action update handlers run here (the actions of the menus and toolbars).
      UpdateActions();
    }
    UpdateView();
  });
}

void TDesktopView::ApplySettings() {
  Guarded(Q_FUNC_INFO, [this]() {
    FManager.GetAndUpdateAvailableFeatures();
    const TProgramSettings& s = *FManager.ProgramSettings();
    FMachineActions->ApplySettings(s);
    TControllerSettings* board = FManager.ControllerSettings();
    FCanPlasmaControls = board && board->GetValueByName(QStringLiteral("PTorchEnabled")) == 1 &&
                         board->GetValueByName(QStringLiteral("PTorchHeightControlMode")) == 2;
    UpdateCanEdit();
    FEditorLink.ApplyEditorSettings();
    UpdateFloatPanelsProperties(true);
    ApplySceneSettings();
    if (FUpdateManager) FUpdateManager->StartTimedCheck(s.AutoUpdateCheck ? kUpdateCheckPeriodMs : 0);
    FManager.RefreshSimulationOption();
    FCNCToolBarActions->ApplySettings(s);
    FGCodeToolsActions->ApplySettings(s);
    UpdateActions();
    UpdateOverridesLayout();
    // The toolbar lays its buttons out again for the ones shown or hidden now.
    FCNCToolBar->updateGeometry();
    FCNCToolBar->adjustSize();
    UpdateFeedSpindleProperties();
    FCNCToolBarActions->HideCustomStates();
    if (!FCanPlasmaControls && FCenterAreaMode == camdPlasmaPlot) {
      SetMachineAreaVisible(true);
      FCenterAreaMode = camdMainView;
      FCenterAreaModeChanged = true;
    }
    SetFloatPanelVisible(flpPlasmaControls, FFloatPanels & FloatPanelBit(flpPlasmaControls), true);
    if (FFrames.Scan3DMainControlsFrame) FFrames.Scan3DMainControlsFrame->UpdateConfiguration();
    if (FFrames.PlasmaPlotFrame) FFrames.PlasmaPlotFrame->UpdateConfiguration();
    if (FFrames.WorkOrderManagementFrame) FFrames.WorkOrderManagementFrame->UpdateConfiguration();
    UpdateView();
  });
}

void TDesktopView::ApplySceneSettings() {
  TGLSceneFrame* frame = SceneFrame();
  const TControllerSettings* board = FManager.ControllerSettings();
  if (!frame || !board) return;
  const TProgramSettings& s = *FManager.ProgramSettings();
  const auto value = [board](const QString& Name) { return board->GetValueByName(Name); };
  // The kinematics record: axis types, rotary origins (millimetres) and the head offsets of the board settings.
  TGLSceneKinematicsInfo k;
  k.Model = static_cast<TKinematicsModel>(value(QStringLiteral("KinematicsModel")));
  bool* const enabled[] = {&k.XAxisEnabled, &k.YAxisEnabled, &k.ZAxisEnabled,
                           &k.AAxisEnabled, &k.BAxisEnabled, &k.CAxisEnabled};
  TGLSceneAxisType* const types[] = {&k.XAxisType, &k.YAxisType, &k.ZAxisType,
                                     &k.AAxisType, &k.BAxisType, &k.CAxisType};
  for (int i = 0; i < 6; ++i) {
    const int32_t type = value(QLatin1Char("XYZABC"[i]) + QStringLiteral("AxisType"));
    *enabled[i] = i < 3 ? type != 0 : type != 0 && type != 5 && type != 6;
    *types[i] = static_cast<TGLSceneAxisType>(type);
  }
  struct TRotary {
    bool* Convention;
    TGLSceneAxisOriginMode* OriginMode;
    double *X, *Y, *Z;
    int32_t* ParallelTo;
  };
  const TRotary rotaries[] = {
      {&k.AAxisConvention, &k.AAxisOriginMode, &k.AAxisOriginX, &k.AAxisOriginY, &k.AAxisOriginZ, &k.AAxisParallelTo},
      {&k.BAxisConvention, &k.BAxisOriginMode, &k.BAxisOriginX, &k.BAxisOriginY, &k.BAxisOriginZ, &k.BAxisParallelTo},
      {&k.CAxisConvention, &k.CAxisOriginMode, &k.CAxisOriginX, &k.CAxisOriginY, &k.CAxisOriginZ, &k.CAxisParallelTo}};
  for (int i = 0; i < 3; ++i) {
    const QString axis(QLatin1Char("ABC"[i]));
    const int32_t id = 4 + i;
    *rotaries[i].Convention = value(axis + QStringLiteral("AxisConvention")) != 0;
    *rotaries[i].OriginMode = static_cast<TGLSceneAxisOriginMode>(value(axis + QStringLiteral("AxisOriginMode")));
    *rotaries[i].X = FManager.GetAxisOriginX(id, *board) / LibraryUnitsPerUnit;
    *rotaries[i].Y = FManager.GetAxisOriginY(id, *board) / LibraryUnitsPerUnit;
    *rotaries[i].Z = FManager.GetAxisOriginZ(id, *board) / LibraryUnitsPerUnit;
    *rotaries[i].ParallelTo = value(axis + QStringLiteral("ParallelTo"));
  }
  const auto rtcp = [board](int Index) { return static_cast<float>(board->GetRTCPParameters(Index)); };
  k.H = {rtcp(0), rtcp(1), rtcp(2), 0};
  k.J = {rtcp(3), rtcp(4), rtcp(5), 0};

  frame->BeginUpdate();
  if (frame->Host().FrameVisible()) {
    frame->SetAntiAliasing(s.SceneAntiAliasing);
    frame->SetShaderMode(s.SceneShaderMode);
  }
  frame->SetAxisTextColor(s.AxisTextColor);
  frame->SetBackgroundColor(s.BackgroundColor);
  frame->SetBackgroundGradientLuminance(s.BackgroundGradientLuminance);
  frame->SetBackgroundImageFileName(s.BackgroundFileName);
  frame->SetGridColor(s.GridColor);
  frame->SetGridSize(s.GridSize);
  frame->SetGridZPosition(s.GridZPosition);
  frame->SetJointsLimitsColor(kJointsLimitsColor);
  frame->SetKinematicsInfo(k);
  frame->SetModelColor(s.ModelColor);
  if (const TNGCParameters* parameters = FManager.NGCParameters()) {
    frame->SetModelOriginX(parameters->GetCoordSystem(1));
    frame->SetModelOriginY(parameters->GetCoordSystem(2));
    frame->SetModelOriginZ(parameters->GetCoordSystem(3));
  }
  frame->SetTCPAxesReferenceXColor(s.TCPAxesReferenceColor);
  frame->SetTCPAxesReferenceYColor(s.TCPAxesReferenceColor);
  frame->SetTCPAxesReferenceXSize(kTCPAxesReferenceSize);
  frame->SetTCPAxesReferenceYSize(kTCPAxesReferenceSize);
  frame->SetToolColor(s.ToolColor);
  frame->SetToolTipColor(s.ToolTipColor);
  frame->SetToolTipSize(s.ToolTipSize);
  frame->SetUserMessageTextColor(s.UserMessageTextColor);
  const auto limit = [&value](const char* Name) { return value(QLatin1String(Name)) / LibraryUnitsPerUnit; };
  frame->SetXMaxLimit(limit("XMaxLimit"));
  frame->SetXMinLimit(limit("XMinLimit"));
  frame->SetYMaxLimit(limit("YMaxLimit"));
  frame->SetYMinLimit(limit("YMinLimit"));
  frame->SetZMaxLimit(limit("ZMaxLimit"));
  frame->SetZMinLimit(limit("ZMinLimit"));
  frame->EndUpdate();
}

void TDesktopView::UpdateOriginArrowsOffset() {
  TGLSceneFrame* frame = SceneFrame();
  if (!frame) return;
  const QWidget* jog = FFrames.FloatPanelJog ? FFrames.FloatPanelJog->Widget() : nullptr;
  frame->BeginUpdate();
  frame->SetOriginArrowsOffsetX(jog && jog->isVisible() ? jog->geometry().right() + 1 : 0);
  frame->EndUpdate();
}

// ---------------------------------------------------------------------------------------------------------------------
// IDesktopManager.

void TDesktopView::ChangeLanguage(const QString& LocaleName) {
  // Registered frames rebuild their lists and captions in their notifications.
  Guarded(Q_FUNC_INFO, [&]() {
    GNURetranslateManager().ChangeCurrentLanguage(LocaleName);
    GNURetranslateManager().Retranslate();
  });
}

void TDesktopView::MessagesManagerChanged(TMessagesManager*) { ApplySettings(); }

void TDesktopView::NGCParametersChanged(TNGCParameters*) { ApplySettings(); }

void TDesktopView::RefreshView() { ApplySettings(); }

bool TDesktopView::ControllerSettingsChanged(TControllerSettings* Source) {
  bool adopted = false;
  Guarded(Q_FUNC_INFO, [&]() {
    TControllerSettings* settings = FManager.ControllerSettings();
    if (!Source || !settings) return;
    if (Source->CRC32() == settings->CRC32()) {
      adopted = true;
      return;
    }
    TBusyCursorScope busy;
    if (FManager.ConnectionState() == cncs_Connected) {
      // Settings the board did not take are not adopted: the window and the board would disagree.
      TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
      if (!monitor || !monitor->ParametersUpdateAllowed()) return;
      bool written = false;
      FUpdateTimer.stop();
      try {
        TTargetKyronLock lock(*FManager.TargetKyronAccess());
        written = Source->SaveToTarget(&lock.Target());
      } catch (...) {
        FUpdateTimer.start();
        throw;
      }
      FUpdateTimer.start();
      if (!written) return;
    }
    settings->Assign(*Source);
    settings->SaveToFile(FManager.MachinePath() + QLatin1String(kControllerSettingsFileName));
    if (FProject) FProject->ClearData();
    adopted = true;
    ApplySettings();
  });
  return adopted;
}

void TDesktopView::ProgramSettingsChanged(TProgramSettings* Source, TMessagesManager* Messages) {
  Guarded(Q_FUNC_INFO, [&]() {
    if (Source && Source != FManager.ProgramSettings()) FManager.ProgramSettings()->Assign(*Source);
    FManager.PublishProgramSettings();
    if (Messages && Messages != FManager.MessagesManager()) FManager.MessagesManager()->Assign(*Messages);
    FManager.MessagesManager()->SaveToFile(FManager.MachinePath() + QLatin1String(kMessagesFileName));
    ApplySettings();
  });
}

bool TDesktopView::GetUpdateAvailable() { return FUpdateManager && FUpdateManager->HasUpdate(); }

uintptr_t TDesktopView::GetWindowHandle() { return static_cast<uintptr_t>(winId()); }

bool TDesktopView::GetMachineAreaVisible() { return !Area(QStringLiteral("LeftArea"))->isHidden(); }

void TDesktopView::SetMachineAreaVisible(bool Visible) { Area(QStringLiteral("LeftArea"))->setVisible(Visible); }

bool TDesktopView::ProjectFileLoad(const QString& FileName, bool Repaint) {
  // Clicks made while the file loads must not act on the new program.
  QCoreApplication::removePostedEvents(nullptr, QEvent::MouseButtonPress);
  QCoreApplication::removePostedEvents(nullptr, QEvent::MouseButtonRelease);
  QCoreApplication::removePostedEvents(nullptr, QEvent::MouseButtonDblClick);
  if (Repaint) repaint();
  return FManager.ProjectFileLoad(FileName);
}
