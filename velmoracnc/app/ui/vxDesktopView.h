// The main window of the windowed program and its IDesktopManager: a shell that lays the window out, runs its timer
// and its life cycle, and hosts the action families (vxDesktopActionModule.h) that make, run and update its menus and
// toolbars, the link between its program editor and the last compilation (vxDesktopEditorLink.h) and the answers to
// the CNC manager's compile and connection events (vxDesktopCompileEvents.h). It is built, shown, closed and
// destroyed in a fixed order (creation: layout with the families' actions, editor, frames, desktop file, 3D view,
// service servers, update manager, machine model; show: up to three messages posted to itself; close: refused while
// the board works or the program is unsaved; destruction: activities detached, desktop saved). It pulls everything it
// shows on its 1 ms update timer (UpdateView: board CPU state, monitor blocks, changed program file, update banner,
// toolbar pictures, status bar, frames, editor marks, read-outs, jog and override, modes, title), and runs the
// families' updates every 250 ms; the board never calls it.
//
// Hosted components (3D view, machine frames, floating panels, centre pages, busy window, scan controls, update
// manager) come from TDesktopComponents; the frames are kept in TDesktopFrames, not in members of the window. One not
// built leaves an empty panel.
//
// Messages to itself are queued calls (TDesktopMessage). Everything runs on the main thread. Qt carries no exception
// through its event loop: every handler catches at its top and logs what it caught.
#pragma once

#include "vxDesktopActionModule.h"
#include "vxDesktopCompileEvents.h"
#include "vxDesktopComponents.h"
#include "vxDesktopEditorLink.h"
#include "vxDesktopFrames.h"
#include "vxDesktopViewStates.h"
#include "vxDesktopViewTypes.h"
#include "vxGLSceneTypes.h"
#include "vxTargetKyronTypes.h"
#include "vxIDesktopManager.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDialog;
class QFileDialog;
class QLabel;
class QMenu;
class QScreen;
class QSplitter;
class QToolBar;
class QToolButton;
class QUrl;
class TCNCManager;
class TCNCToolBarActions;
class TEditActions;
class TFileActions;
class TFindReplaceManager;
class TGCodeEditor;
class TGCodeToolsActions;
class THTMLStaticText;
class TLogCNCInfoToFile;
class TMachineActions;
class TMachineToolBarActions;
class TPageActions;
class TSetupActions;
class TStatusBarFrame;
class TViewActions;

class TDesktopView : public QMainWindow, public IDesktopManager {
  Q_OBJECT
 public:
  // Minimum size of the window.
  static constexpr int kMinimumWidth = 1366;
  static constexpr int kMinimumHeight = 768;
  // The minimum size of the window's inside on Screen: the one above for the whole window, bounded by the screen's
  // available area where that is smaller, less the Frame (the window manager's borders and title bar) around it.
  static QSize BoundedMinimumSize(const QScreen* Screen, QSize Frame = {});
  static constexpr int kUpdateTimerIntervalMs = 1;
  static constexpr int64_t kUpdateActionsPeriodMs = 250;
  // An update found blinks in the status bar this long, then stays as plain text.
  static constexpr int64_t kUpdateBannerBlinkMs = 300'000;
  static constexpr int kLeftAreaWidth = 221;
  static constexpr int kLeftAreaWidthWithoutToolBar = 186;
  static constexpr int kRightAreaWidth = 370;
  static constexpr int kMinimumFeaturesHeight = 293;
  static constexpr int kTopAreaHeight = 44;

  // Creation in the fixed order (the window becomes the program's desktop manager first).
  TDesktopView(TCNCManager& Manager, TDesktopComponents Components, QWidget* Parent = nullptr);
  // Destruction in the fixed order: timer off, hooks cleared, activities detached, desktop saved.
  ~TDesktopView() override;
  TDesktopView(const TDesktopView&) = delete;
  TDesktopView& operator=(const TDesktopView&) = delete;

  // ---- Life cycle ----
  // Re-applies program and board settings to the window; swallows (and logs) any failure.
  void ApplySettings();
  // The whole periodic refresh (also run directly after actions that change modes or settings).
  void UpdateView();
  // One tick of the 1 ms timer: number format, the action updates every 250 ms, UpdateView.
  void UpdateTimerTimer();
  QTimer& UpdateTimer() { return FUpdateTimer; }
  // Runs a posted message now (the queued call's body).
  void HandleMessage(TDesktopMessage Message);
  // Every message posted so far, in order (diagnostics; tests read it).
  const std::vector<TDesktopMessage>& PostedMessages() const { return FPostedMessages; }
  // Releases every jog command (window or application deactivated).
  void StopKeyboardJog();
  // Monitor blocks A, B and C enabled while connected; then UpdateView.
  void UpdateMonitorBlocks();
  // Exit passed its checks: the window closes and its close asks nothing again.
  void CloseConfirmed();
  void SetEndSessionRequired(bool Value) { FEndSessionRequired = Value; }

  // ---- Actions ----
  // Every action of the window by its id, and the action families.
  TDesktopActions& Actions() { return FActions; }
  // The action with this object name (nullptr for none).
  QAction* Action(const QString& Name) const;
  // The state the families' updates read: the machine's, and the window's own.
  TDesktopSnapshot Snapshot() const;
  // Every family's update, in their order (a family that copies another's state runs after it); then one family's.
  void UpdateActions();
  void UpdateActions(TActionModule& Module);
  // The families the window and its neighbours call.
  TCNCToolBarActions& CNCToolBar() const { return *FCNCToolBarActions; }
  TMachineActions& MachineActions() const { return *FMachineActions; }
  TMachineToolBarActions& MachineToolBar() const { return *FMachineToolBarActions; }
  TGCodeToolsActions& GCodeToolsActions() const { return *FGCodeToolsActions; }
  TFileActions& FileActions() const { return *FFileActions; }
  TSetupActions& SetupActions() const { return *FSetupActions; }
  // Runs a modal dialog of the window (tests replace it); runs a file dialog modally (tests replace it: a file name,
  // or empty for a cancelled dialog).
  int ExecDialog(QDialog& Dialog);
  QString ExecFileDialog(QFileDialog& Dialog);
  std::function<int(QDialog& Dialog)> OnExecDialog;
  std::function<QString(QFileDialog& Dialog)> OnExecFileDialog;

  // ---- Layout ----
  QWidget* Area(const QString& Name) const;
  // A menu of the window by its object name (nullptr for none).
  QMenu* Menu(const QString& Name) const;
  TDesktopFrames& Frames() { return FFrames; }
  const TDesktopComponents& Components() const { return FComponents; }
  // The 3D view's scene frame, when the view has one.
  TGLSceneFrame* SceneFrame() const { return FFrames.GLSceneFrame ? FFrames.GLSceneFrame->SceneFrame() : nullptr; }
  void ShowMachineToolBar(bool Visible);
  // The editor area's width (0 hides it).
  void SetRightAreaWidth(int Width);
  // Full screen on and off (the client area covers the whole screen).
  void ToggleFullScreen();
  bool FullScreenState() const { return FFullScreenState; }
  // Changes the set of floating panels (info, jog and plasma exclude each other; plasma only with plasma controls;
  // custom values only from the desktop file), lays them out over the 3D view and marks their Show actions; Force
  // lays out even when the set did not change.
  void SetFloatPanelVisible(TFloatPanel Panel, bool Visible, bool Force);
  TFloatPanels FloatPanels() const { return FFloatPanels; }
  // The DRO monitor, camera, runtime data and virtual machine editor windows: shown or hidden; one without a place of
  // its own (from the desktop file or an earlier opening) opens centred on the main window.
  void ToggleToolWindow(QWidget* Window);
  void PlaceToolWindow(QWidget* Window) const;
  // The bottom area's job buttons, reset buttons and alarm and warning lines.
  QToolButton* JobButton(TJobButton Button) const { return FJobButtons[Button]; }
  QToolButton* ResetAlarmsButton() const { return FResetAlarmsItemTB; }
  QToolButton* ResetWarningsButton() const { return FResetWarningsItemTB; }
  THTMLStaticText* CurrentAlarmLabel() const { return FCurrentAlarmLabel; }
  THTMLStaticText* CurrentWarningLabel() const { return FCurrentWarningLabel; }
  TStatusBarFrame* StatusBarFrame() const { return FStatusBarFrame; }

  // ---- Modes (requests applied by the next UpdateView) ----
  void SetCenterAreaMode(TCenterAreaMode Mode);
  TCenterAreaMode CenterAreaMode() const { return FCenterAreaMode; }
  void SetCoordinatesMode(TCoordinatesMode Mode);
  TCoordinatesMode CoordinatesMode() const { return FCoordinatesMode; }
  void SetFeaturesMode(TFeaturesMode Mode);
  TFeaturesMode FeaturesMode() const { return FFeaturesMode; }
  // The refresh runs: mode requests wait for the next one.
  bool InUpdate() const { return FInUpdate; }
  // The zero buttons' popup drops down on a right click (machine mode, program coordinates).
  bool PositionPopupAutoPopup() const { return FPositionPopupAutoPopup; }

  // ---- Editor, program and hosted windows ----
  TCNCManager& Manager() { return FManager; }
  IDesktopProjectLink* Project() const { return FProject.get(); }
  TGCodeEditor* GCodeEditor() const { return FGCodeEditor; }
  // Find and replace of the program editor (its options live in the desktop file).
  TFindReplaceManager* FindReplaceManager() const { return FFindReplaceManager.get(); }
  // The editor, the last compilation's message and the feed list; the compile, simulator and connection events.
  TDesktopEditorLink& EditorLink() { return FEditorLink; }
  TDesktopCompileEvents& CompileEvents() { return FCompileEvents; }
  bool InRun() const { return FInRun; }
  int32_t LastExecutedLine() const { return FLastExecutedLine; }
  void ApplySceneSettings();
  // The camera window and the virtual machine editor window (nullptr when this build has none).
  ICameraView* CameraView() const { return FFrames.CameraView.get(); }
  QWidget* VMSetupWindow() const { return FFrames.VMSetupView ? FFrames.VMSetupView->Widget() : nullptr; }
  // The busy window shown during compilations and calculations (nullptr when this build has none).
  IBusyView* BusyView() const { return FBusyView.get(); }
  // The software update's checks (nullptr when this build has none).
  IUpdateManagerLink* UpdateManager() const { return FUpdateManager.get(); }
  const QString& ProjectToOpenAtStartup() const { return FProjectToOpenAtStartup; }
  // Monotonic ms until which the update banner blinks; 0: no update seen; INT64_MAX: blinking over.
  int64_t HasUpdateTime() const { return FHasUpdateTime; }

  // ---- Events of neighbours ----
  void UpdateOverridesLayout();
  bool UpdateCanEdit();
  void UpdateFloatPanelsProperties(bool Full);
  void UpdateFeedSpindleProperties();
  void ToggleSimulatorOscilloscope();
  void GCodeSplitterDblClick();
  // The 3D view asks for the axis positions and the tool to draw, by the board's state.
  void UpdatePositionsAndToolInfo(QObject* Sender, TGLSceneAxesPositions& Positions, TGLSceneToolInfo& ToolInfo);

  // ---- IDesktopManager ----
  void ChangeLanguage(const QString& LocaleName) override;
  void MessagesManagerChanged(TMessagesManager* Source) override;
  void NGCParametersChanged(TNGCParameters* Source) override;
  void NGCToolsChanged(TNGCTools* Source) override {}
  void RefreshView() override;
  bool ControllerSettingsChanged(TControllerSettings* Source) override;
  void ProgramSettingsChanged(TProgramSettings* Source, TMessagesManager* Messages) override;
  void ReservedNotify() override {}
  int32_t GetCompileErrorLine() override { return FEditorLink.CompileErrorLine(); }
  QString GetCompileMessage() override { return FEditorLink.CompileMessage(); }
  TCoordinatesMode GetCoordinatesMode() override { return FCoordinatesMode; }
  bool GetUpdateAvailable() override;
  uintptr_t GetWindowHandle() override;
  bool GetMachineAreaVisible() override;
  bool ProjectFileLoad(const QString& FileName, bool Repaint) override;
  bool ReservedQuery() override { return false; }
  void ReservedAction() override {}
  void SetMachineAreaVisible(bool Visible) override;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Once the window manager has framed the window (and whenever the frame or the screen's available area changes):
  // the minimum size leaves room for the frame, and a window in its normal state that would reach beyond the
  // available area is made to fit it, so that the title bar and the status bar both stay on the screen.
  void FitToScreen();
  // Creation steps (vxDesktopViewLayout.cpp builds the widgets and hands the families their menus and toolbars).
  void BuildLayout();
  void BuildBottomArea();
  void BuildCenterArea();
  void BuildLeftArea();
  void BuildMenu();
  QWidget* AddArea(const QString& Name, QWidget* Widget);
  void CreateEditor();
  void CreateHostedFrames();
  void CreateFloatingPanels();
  void LoadDesktop();
  // The window's own parts of the desktop file (vxDesktopViewMemento.cpp).
  void LoadDesktopFromMemento(const IMementoPtr& Root);
  void SaveDesktopToMemento(const IMementoPtr& Root);
  void CreateDROMonitorView();
  void CreateRuntimeDataInfoView();
  void CreateVMSetupView();
  void SaveDesktop();
  void StartServiceServers();
  void LoadMachineModels();
  void ReTranslate();
  // The banner and the machine builder's pictures (vxDesktopViewCustomization.cpp).
  void ApplyCustomization();

  // Show and messages.
  void FormShow();
  void PostDesktopMessage(TDesktopMessage Message);
  void WMOpenStartupProject();
  void WMProjectChangedExternallyAsk();
  void WMProjectChangedExternallyReload();
  bool CloseQuery();
  // Places the floating panels over the scene panel (the ones of the set; jog and the left ones always).
  void LayoutFloatPanels();

  // The steps of UpdateView (vxDesktopViewRefresh.cpp).
  void RefreshFirstUpdateAfterShow();
  void RefreshCheckBoardCPUState();
  void RefreshChangedFile(const TDesktopSnapshot& S);
  void RefreshUpdateBanner();
  void RefreshSpindlePhase(const TDesktopSnapshot& S);
  void RefreshStateName(const TDesktopSnapshot& S);
  void RefreshFrames();
  // The floating panels that RefreshFrames brings up to date, in its order.
  std::array<IDesktopFrame*, 6> RefreshedFloatingPanels() const;
  // Each of them is brought up to date as soon as it is shown: hidden, it is left out of the refresh.
  void RefreshPanelsWhenShown();
  void RefreshAlarmLabels();
  void RefreshProgress(const TDesktopSnapshot& S);
  void RefreshWorkCoordinates(const TDesktopSnapshot& S);
  void RefreshToolInUse(const TDesktopSnapshot& S);
  void RefreshEditor(const TDesktopSnapshot& S);
  void RefreshSoftLimitsBanner(const TDesktopSnapshot& S);
  void RefreshPlasmaInfo(const TDesktopSnapshot& S);
  void RefreshZeroRequests(const TDesktopSnapshot& S);
  void RefreshModes();
  void RefreshJogAndOverride(const TDesktopSnapshot& S);
  void RefreshMachineAvailable();
  void RefreshTitle();
  void ApplyCenterAreaMode();
  // The floating jog panel's right edge, so that the origin arrows keep clear of it.
  void UpdateOriginArrowsOffset();

  TCNCManager& FManager;
  TDesktopComponents FComponents;
  std::unique_ptr<IDesktopProjectLink> FProject;

  // The actions and their families (the families live in the registry; these are the window's handles on them).
  TDesktopActions FActions{*this};
  TFileActions* FFileActions = nullptr;
  TEditActions* FEditActions = nullptr;
  TGCodeToolsActions* FGCodeToolsActions = nullptr;
  TCNCToolBarActions* FCNCToolBarActions = nullptr;
  TViewActions* FViewActions = nullptr;
  TMachineToolBarActions* FMachineToolBarActions = nullptr;
  TMachineActions* FMachineActions = nullptr;
  TPageActions* FPageActions = nullptr;
  TSetupActions* FSetupActions = nullptr;

  TDesktopEditorLink FEditorLink{*this};
  TDesktopCompileEvents FCompileEvents{*this};

  // Widgets (owned by the window through Qt's parent chain).
  std::map<QString, QWidget*> FAreas;
  QToolBar* FCNCToolBar = nullptr;
  QToolBar* FGCodeEditorTools = nullptr;
  QLabel* FBannerImage = nullptr;
  QSplitter* FGCodeSplitter = nullptr;
  int FGCodeSplitterHandleWidth = 0;  // the style's width of its bar
  TStatusBarFrame* FStatusBarFrame = nullptr;
  TGCodeEditor* FGCodeEditor = nullptr;
  std::unique_ptr<TFindReplaceManager> FFindReplaceManager;
  THTMLStaticText* FCurrentAlarmLabel = nullptr;
  THTMLStaticText* FCurrentWarningLabel = nullptr;
  QToolButton* FResetAlarmsItemTB = nullptr;
  QToolButton* FResetWarningsItemTB = nullptr;
  std::array<QToolButton*, kJobButtonCount> FJobButtons{};

  // Hosted components (nullptr when not part of the build), deleted before the window's widgets.
  TDesktopFrames FFrames;
  std::unique_ptr<IBusyView> FBusyView;
  std::unique_ptr<TLogCNCInfoToFile> FLogCNCInfoToFile;  // with /log_cnc_info_file
  std::unique_ptr<IUpdateManagerLink> FUpdateManager;

  // Fields of the window (values after creation).
  bool FCanEdit = false;
  bool FCanPlasmaControls = false;
  TCenterAreaMode FCenterAreaMode = camdMainView;
  bool FCenterAreaModeChanged = true;
  TCoordinatesMode FCoordinatesMode = comdMachine;
  bool FCoordinatesModeChanged = true;
  bool FEndSessionRequired = false;
  // Exit passed its checks: the close that follows asks nothing again.
  bool FExitConfirmed = false;
  TFeaturesMode FFeaturesMode = femdOverrides;
  bool FFeaturesModeChanged = true;
  TFloatPanels FFloatPanels = 0;
  // The 3D view's states read from the desktop file, given to the view once it has its machine.
  TDesktopViewStates FViewStates;
  // The editor panel's width of the desktop file, given once the first layout is made (0: none).
  int32_t FEditorWidth = 0;
  // The desktop file as LoadDesktop read it, for the parts of the window made after it; released once they are made.
  IMementoPtr FDesktopFileRoot;
  QRect FFullScreenRect;
  // The frame margins and available area the window was last fitted to (FitToScreen).
  QMargins FFittedFrameMargins{-1, -1, -1, -1};
  QRect FFittedAvailable;
  bool FFullScreenState = false;
  bool FPositionPopupAutoPopup = false;
  int64_t FHasUpdateTime = 0;
  bool FInCloseQuery = false;
  bool FInProjectChangedExternallyAsk = false;
  bool FInRun = false;
  bool FInUpdate = false;
  bool FIsFirstTranslate = true;
  bool FIsFirstUpdateAfterShow = false;
  int32_t FLastExecutedLine = 0;
  bool FMachineAvailable = false;
  QString FProjectToOpenAtStartup;
  TStateMachine FStateMachine = smInit;
  int64_t FUpdateActionsTime = 0;  // monotonic ms of the next action update
  int32_t FScan3DMainControlsFrameWidth = 0;
  // The desktop file's program settings could not be read: they are not written back over it.
  bool FProgramSettingsUnread = false;

  QTimer FUpdateTimer;
  std::vector<TDesktopMessage> FPostedMessages;
};
