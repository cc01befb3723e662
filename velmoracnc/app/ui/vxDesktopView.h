// The main window of the windowed program and its IDesktopManager. It is built, shown, closed and destroyed in a
// fixed order (creation: frames, editor, 3D view, desktop file, service servers, update manager, machine model; show:
// up to three messages posted to itself; close: refused while the board works or the program is unsaved; destruction:
// activities detached, desktop saved). It pulls everything it shows on its 1 ms update timer (UpdateView: board CPU
// state, monitor blocks, changed program file, update banner, toolbar pictures, status bar, frames, editor marks,
// read-outs, jog and override, modes, title); the board never calls it.
//
// Hosted components (3D view, machine frames, floating panels, centre pages, busy window, scan controls, update
// manager) come from TDesktopComponents; the frames are kept in TDesktopFrames, not in members of the window. One not
// built leaves an empty panel.
//
// Messages to itself are queued calls (TDesktopMessage). Everything runs on the main thread. Qt carries no exception
// through its event loop: every handler catches at its top and logs what it caught.
#pragma once

#include "vxDesktopActionModule.h"
#include "vxDesktopComponents.h"
#include "vxDesktopFrames.h"
#include "vxDesktopViewStates.h"
#include "vxDesktopViewTypes.h"
#include "vxGoToPositionView.h"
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
#include <map>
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
class TLogCNCInfoToFile;
class TFeedListView;
class TFindReplaceManager;
class TGCodeEditor;
class THTMLStaticText;
class TPictureList;
class TStatusBarFrame;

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

  // Help, "About OpenGL": the report of the 3D view's OpenGL context, modal.
  void ShowOpenGLInfo();
  // The virtual machine editor window; nullptr when this build has none.
  QWidget* VMSetupWindow() const { return FFrames.VMSetupView ? FFrames.VMSetupView->Widget() : nullptr; }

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

  // ---- Hooks and helpers ----
  void UpdateConnectionStatusText();
  void ShowMachineToolBar(bool Visible);
  void SetUserControlMode(TUserControlMode Mode);
  void UpdateOverridesLayout();
  bool UpdateCanEdit();
  void UpdateFloatPanelsProperties(bool Full);
  void UpdateFeedSpindleProperties();
  void HideCustomStates();
  void ToggleSimulatorOscilloscope();
  void StatusBarDblClickObject(int32_t ID);
  // Events of the CNC manager's simulator and of the 3D-scan controls' calculation.
  void SimulatorUpdate(int64_t DataIndex);
  void ScanCalculateBegin();
  void ScanCalculateEnd();
  void ScanCalculateMessage(const QString& Text);
  void GCodeSplitterDblClick();
  // Compile message in status field 4 (outside text: shown as plain text, red and bold for an error).
  void SetCompileMessage(int32_t Line, int32_t Column, const QString& Text);
  void SetCompileMessageText(const QString& Text) { SetCompileMessage(0, 0, Text); }
  // Shows a line of the program that the last compilation came from and focuses its editor.
  void ShowGCodeLine(int32_t Line);
  // Brings the program editor forward (the main view when a page without it is shown) and focuses it.
  void FocusGCodeEditor();
  // The compile events of the CNC manager: the window is locked during a compilation, stale tool-path data cleared,
  // the busy window shown; afterwards the focus comes back and the new work extents are shown.
  void CNCManagerCompileBegin(int32_t Mode);
  void CNCManagerCompileEnd(int32_t Mode);
  void CNCManagerCompileClear();
  void CNCManagerCompileMessage(int32_t Line, int32_t Code, const QString& Msg);
  // The board connection's state changed (queued to the main thread).
  void CNCManagerConnectionStateChange(void* Sender, TConnectionState State);
  // The 3D view asks for the axis positions and the tool to draw, by the board's state.
  void UpdatePositionsAndToolInfo(QObject* Sender, TGLSceneAxesPositions& Positions, TGLSceneToolInfo& ToolInfo);
  // The camera window (nullptr when this build has none).
  ICameraView* CameraView() const { return FFrames.CameraView.get(); }
  // The feed list window, refilled when visible.
  TFeedListView* FeedListView() const { return FFeedListView.get(); }
  void RefreshFeedList();
  // ---- Actions (vxDesktopViewActions.cpp, vxDesktopViewFileActions.cpp, vxDesktopViewEditActions.cpp) ----
  // Every family's update handler, as the 250 ms pass runs them; each writes a state only when it changes.
  void UpdateActions();
  // Dispatch: Sender is the action that fired (compared by identity with the window's actions); a command another
  // family owns runs that family's handler with that family's action.
  void CNCToolBarActionExecute(QAction* Sender);
  void CNCToolBarActionUpdate();
  void FileActionExecute(QAction* Sender);
  void FileActionUpdate();
  void EditActionExecute(QAction* Sender);
  void EditActionUpdate();
  void GCodeEditorActionExecute(QAction* Sender);
  void GCodeEditorActionUpdate();
  void GCodeToolBarActionExecute(QAction* Sender);
  void GCodeToolBarActionUpdate();
  // View, view modes and tool-path modes (vxDesktopViewViewActions.cpp).
  void ViewActionExecute(QAction* Sender);
  void ViewActionUpdate();
  void ViewModeActionExecute(QAction* Sender);
  void ViewModeActionUpdate();
  void ToolPathModeActionExecute(QAction* Sender);
  void ToolPathModeActionUpdate();
  // Changes the set of floating panels (info, jog and plasma exclude each other; plasma only with plasma controls;
  // custom values only from the desktop file), lays them out over the 3D view and marks their Show actions; Force
  // lays out even when the set did not change.
  void SetFloatPanelVisible(TFloatPanel Panel, bool Visible, bool Force);
  TFloatPanels FloatPanels() const { return FFloatPanels; }
  // The DRO monitor, camera, runtime data and virtual machine editor windows: shown or hidden; one without a place of
  // its own (from the desktop file or an earlier opening) opens centred on the main window.
  void ToggleToolWindow(QWidget* Window);
  void PlaceToolWindow(QWidget* Window) const;
  // Machine, homing, positions, coordinates and feature pages (vxDesktopViewMachineActions.cpp).
  void MachineActionExecute(QAction* Sender);
  void MachineActionUpdate();
  void HomingActionExecute(QAction* Sender);
  void HomingActionUpdate();
  void PositionActionExecute(QAction* Sender);
  void PositionActionUpdate();
  void CoordinatesActionExecute(QAction* Sender);
  void CoordinatesActionUpdate();
  void FeatureActionExecute(QAction* Sender);
  void FeatureActionUpdate();
  // A bottom command button's click runs its Machine menu command; a right press on a reset button resets at once.
  void CommandsClick(QToolButton* Button);
  void CommandsMouseDown(QToolButton* Button, Qt::MouseButton Which);
  // A press on a zero button of the machine toolbar (axis 1..6): the popup's Zero and Set Position act on that axis.
  void PositionMouseDown(int32_t AxisID);
  int32_t PositionPopupMenuAxis() const { return FPositionPopupMenuAxis; }
  // A double click on the alarm or warning line shows the program line of the active alarm.
  void CurrentAlarmLabelDblClick();
  // The set-positions dialog of one axis (1..6), opened by the positions object over the 3D view.
  void SetAxisPosition(int32_t AxisID);
  // Present on this machine by its board axis type (index 0..5 = X..C).
  bool AxisPresent(int Index) const;
  // The machine toolbar (vxDesktopViewMachineToolBar.cpp): zero, go-to, tool-in-spindle and floating-panel buttons,
  // laid out by its update.
  void MACToolBarActionExecute(QAction* Sender);
  void MACToolBarActionUpdate();
  // Top of an action's button on the machine toolbar; -1 when the button is hidden.
  int32_t MACToolBarButtonTop(const QString& ActionName) const;
  // Runs the go-to-position dialog with the last targets and remembers them after Go to.
  void GoToPositionCommand();
  bool GotoPositionRunnnig() const { return FGotoPositionRunnnig; }
  // Setup, Functions and Help (vxDesktopViewSetupActions.cpp).
  void SetupActionExecute(QAction* Sender);
  void SetupActionUpdate();
  void FunctionsActionExecute(QAction* Sender);
  void FunctionsActionUpdate();
  void HelpActionExecute(QAction* Sender);
  void HelpActionUpdate();
  // The online manuals for a user-interface language ("it_IT" has its own, every other language the English ones).
  static QString OnlineDocumentationAddress(const QString& Language);
  // The support request as a mail address with its subject and body.
  static QUrl SupportMailAddress();
  // The CNC toolbar's update (the name the other handlers call it by).
  void UpdateCNCToolBarActions() { CNCToolBarActionUpdate(); }
  // True when the board works (the operator was told).
  bool CheckCNCBoardAtWork();
  // True when the caller must stop: the operator cancelled, closed the question, or the save failed or was cancelled.
  bool AskSaveChanges();
  // The window's file dialogs (non-native, so that tests drive them): open file, open sample, save.
  QFileDialog* OpenDialog() const { return FOpenDialog; }
  QFileDialog* OpenSampleDialog() const { return FOpenSampleDialog; }
  QFileDialog* SaveDialog() const { return FSaveDialog; }
  // Runs a file dialog modally; tests replace it (answer a file name, or empty for a cancelled dialog).
  std::function<QString(QFileDialog& Dialog)> OnExecFileDialog;
  // Runs a modal dialog of the editor tools (go to line, exchange axes, shortcuts list); tests replace it.
  std::function<int(QDialog& Dialog)> OnExecDialog;
  // The recent-file actions and the menus of the window.
  QMenu* Menu(const QString& Name) const;
  // The connection command: disconnects when connected, else connects through the connect dialog.
  void ConnectionCommand();
  // Monitor blocks A, B and C enabled while connected; then UpdateView.
  void UpdateMonitorBlocks();
  // Sets the picture of an action from the toolbar image list when the index differs (the button repaints).
  void SetActionImageIndex(QAction* Action, int32_t Index);
  // The banner and the toolbar pictures of the machine's customize folder (vxDesktopViewCustomization.cpp).
  void ApplyCustomization();

  // ---- Modes (requests applied by the next UpdateView) ----
  void SetCenterAreaMode(TCenterAreaMode Mode);
  // The centre-area toolbar: the page actions (CAMainViewAction, ...), the editor area's hide (width 0) and restore
  // (standard width).
  void CAActionExecute(QAction* Sender);
  void SetCoordinatesMode(TCoordinatesMode Mode);
  void SetFeaturesMode(TFeaturesMode Mode);

  // ---- State read by tests and neighbours ----
  TCNCManager& Manager() { return FManager; }
  TStatusBarFrame* StatusBarFrame() const { return FStatusBarFrame; }
  TGCodeEditor* GCodeEditor() const { return FGCodeEditor; }
  // Find and replace of the program editor (its options live in the desktop file).
  TFindReplaceManager* FindReplaceManager() const { return FFindReplaceManager.get(); }
  QAction* Action(const QString& Name) const;
  // Every action of the window by its id, and the action families.
  TDesktopActions& Actions() { return FActions; }
  QWidget* Area(const QString& Name) const;
  QLabel* ProbeImage() const { return FProbeImage; }
  THTMLStaticText* CurrentAlarmLabel() const { return FCurrentAlarmLabel; }
  THTMLStaticText* CurrentWarningLabel() const { return FCurrentWarningLabel; }
  bool InRun() const { return FInRun; }
  int32_t LastExecutedLine() const { return FLastExecutedLine; }
  bool FullScreenState() const { return FFullScreenState; }
  const QString& ProjectToOpenAtStartup() const { return FProjectToOpenAtStartup; }
  TStateMachine LastStateMachine() const { return FStateMachine; }
  // Monotonic ms until which the update banner blinks; 0: no update seen; INT64_MAX: blinking over.
  int64_t HasUpdateTime() const { return FHasUpdateTime; }
  TLogCNCInfoToFile* LogCNCInfoToFile() const { return FLogCNCInfoToFile.get(); }
  bool PositionPopupAutoPopup() const { return FPositionPopupAutoPopup; }
  TCenterAreaMode CenterAreaMode() const { return FCenterAreaMode; }
  TCoordinatesMode CoordinatesMode() const { return FCoordinatesMode; }
  bool DefineToolInSpindleEnableG43Compensation() const { return FDefineToolInSpindleEnableG43Compensation; }
  void SetDefineToolInSpindleEnableG43Compensation(bool Value) { FDefineToolInSpindleEnableG43Compensation = Value; }
  // The busy window is used for compilations and calculations (not with /hcv, nor while a remote-API command starts a
  // job).
  bool BusyViewInUse() const;
  bool HomingPopupAutoPopup() const { return FHomingPopupAutoPopup; }
  IDesktopProjectLink* Project() const { return FProject.get(); }
  void SetEndSessionRequired(bool Value) { FEndSessionRequired = Value; }

  // ---- IDesktopManager ----
  void ChangeLanguage(const QString& LocaleName) override;
  void MessagesManagerChanged(TMessagesManager* Source) override;
  void NGCParametersChanged(TNGCParameters* Source) override;
  void NGCToolsChanged(TNGCTools* Source) override {}
  void RefreshView() override;
  bool ControllerSettingsChanged(TControllerSettings* Source) override;
  void ProgramSettingsChanged(TProgramSettings* Source, TMessagesManager* Messages) override;
  void ReservedNotify() override {}
  int32_t GetCompileErrorLine() override { return FCompileErrorLine; }
  QString GetCompileMessage() override { return FCompileMessage; }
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
  // Creation steps (vxDesktopViewLayout.cpp builds the widgets and actions).
  void BuildLayout();
  void BuildCNCToolBar();
  void BuildBottomArea();
  void BuildCenterArea();
  void BuildLeftArea();
  void BuildMenu();
  QAction* AddAction(const QString& Name, const QString& Caption, int32_t ImageIndex = -1);
  // Registers an action made elsewhere (a separator, a submenu's own item, a toolbar widget) under its row's id.
  QAction* RegisterAction(const QString& Name, QAction* Action);
  QWidget* AddArea(const QString& Name, QWidget* Widget);
  void CreateEditor();
  void CreateHostedFrames();
  void CreateFloatingPanels();
  void LoadDesktop();
  // The window's own parts of the desktop file (vxDesktopViewMemento.cpp).
  void LoadDesktopFromMemento(const IMementoPtr& Root);
  void SaveDesktopToMemento(const IMementoPtr& Root);
  void CreateFeedListView();
  void CreateDROMonitorView();
  void CreateRuntimeDataInfoView();
  void CreateVMSetupView();
  void SaveDesktop();
  void StartServiceServers();
  void LoadMachineModels();
  void HookManager();
  void UnhookManager();
  void ReTranslate();

  // Show and messages.
  void FormShow();
  void PostDesktopMessage(TDesktopMessage Message);
  void WMOpenStartupProject();
  void WMFullScreen();
  void WMProjectChangedExternallyAsk();
  void WMProjectChangedExternallyReload();
  bool CloseQuery();
  // Creation of the action families and their menus and toolbars (vxDesktopViewLayout.cpp).
  void BuildGCodeToolBar();
  void BuildGCodePopupMenu();
  void BuildViewMenu(QMenu* View);
  void BuildViewModeActions(QMenu* View);
  void BuildMachineMenu(QMenu* Machine);
  void BuildMachineToolBar(QWidget* Panel);
  QToolButton* MACToolBarButton(const QString& ActionName) const;
  // Presses on a zero button store its axis; a right click drops the position popup down when allowed.
  void WatchZeroButton(QToolButton* Button, int32_t AxisID);
  // Machine mode, a present axis, start allowed and an idle board.
  bool PositionCommandsAllowed() const;
  // The tool-in-spindle dialog; the menu's command also drops the project's tool path.
  void DefineToolInSpindle(bool ClearProjectData);
  void BuildSetupMenus(QMenu* Setup, QMenu* Functions, QMenu* Help);
  // Help, Check for Updates: the open connection closed after the operator agrees, the window's timer stopped around
  // the interactive check.
  void CheckForUpdates();
  // Places the floating panels over the scene panel (the ones of the set; jog and the left ones always).
  void LayoutFloatPanels();
  QAction* AddFamilyAction(TActionFamily Family, const QString& Name, const QString& Caption,
                           const QKeySequence& Shortcut = {}, int32_t ImageIndex = -1);
  // File actions' steps.
  // Saves under the current name, or through the save dialog when there is none (always with AlwaysAsk); false
  // when the save failed (shown to the operator) or the dialog was cancelled (FCancelInDialog set unless AlwaysAsk).
  bool SaveProgram(bool AlwaysAsk);
  bool SaveProgramAs(const QString& FileName);
  void OpenProgram(QFileDialog& Dialog, const QString& StartFolder, bool KeepFolder);
  QString ExecFileDialog(QFileDialog& Dialog);
  void OpenRecentFile(const QString& FileName);
  int ExecDialog(QDialog& Dialog);
  // Shows the find or replace dialog with the dimmer off.
  void ShowSearchReplace(bool Replace);
  void GotoLineNumber();
  void ExchangeAxes();
  void BlockDeleteToggled();

  // The steps of UpdateView (vxDesktopViewRefresh.cpp).
  struct TSnapshot;
  void RefreshFirstUpdateAfterShow();
  void RefreshCheckBoardCPUState();
  void RefreshChangedFile(const TSnapshot& S);
  void RefreshUpdateBanner();
  void RefreshHomingButton();
  void RefreshSpindlePhase(const TSnapshot& S);
  void RefreshFunctionButtons(const TSnapshot& S);
  void RefreshStateName(const TSnapshot& S);
  void RefreshFrames();
  // The floating panels that RefreshFrames brings up to date, in its order.
  std::array<IDesktopFrame*, 6> RefreshedFloatingPanels() const;
  // Each of them is brought up to date as soon as it is shown: hidden, it is left out of the refresh.
  void RefreshPanelsWhenShown();
  void RefreshJobButtons(const TSnapshot& S);
  void RefreshAlarmLabels();
  void RefreshProgress(const TSnapshot& S);
  void RefreshWorkCoordinates(const TSnapshot& S);
  void RefreshToolInUse(const TSnapshot& S);
  void RefreshEditor(const TSnapshot& S);
  void RefreshProbeImage(const TSnapshot& S);
  void RefreshSoftLimitsBanner(const TSnapshot& S);
  void RefreshPlasmaInfo(const TSnapshot& S);
  void RefreshZeroRequests(const TSnapshot& S);
  void RefreshModes();
  void RefreshJogAndOverride(const TSnapshot& S);
  void RefreshMachineAvailable();
  void RefreshTitle();
  void ApplyCenterAreaMode();
  // The page buttons' enabled and visible states.
  void UpdateCenterAreaActions();
  void SetRightAreaWidth(int Width);
  void ApplyEditorSettings();
  void SetButtonImage(QToolButton* Button, TPictureList& List, int32_t Index);
  void ApplySceneSettings();
  // The floating jog panel's right edge, so that the origin arrows keep clear of it.
  void UpdateOriginArrowsOffset();
  // The 3D view's scene frame, when the view has one.
  TGLSceneFrame* SceneFrame() const { return FFrames.GLSceneFrame ? FFrames.GLSceneFrame->SceneFrame() : nullptr; }

  TCNCManager& FManager;
  TDesktopComponents FComponents;
  std::unique_ptr<IDesktopProjectLink> FProject;

  // Widgets (owned by the window through Qt's parent chain).
  std::map<QString, QWidget*> FAreas;
  TDesktopActions FActions{*this};
  std::map<QString, QMenu*> FMenus;
  // The actions of each family, in creation order.
  std::array<std::vector<QAction*>, kActionFamilyCount> FFamilies;
  QFileDialog* FOpenDialog = nullptr;
  QFileDialog* FOpenSampleDialog = nullptr;
  QFileDialog* FSaveDialog = nullptr;
  QToolBar* FCNCToolBar = nullptr;
  QWidget* FMACToolBar = nullptr;
  QToolBar* FCenterAreaToolBar = nullptr;
  QToolBar* FCoordinatesToolBar = nullptr;
  QToolBar* FGCodeEditorTools = nullptr;
  QMenu* FGCodePopupMenu = nullptr;
  QToolBar* FFeaturesToolBar = nullptr;
  QLabel* FBannerImage = nullptr;
  QLabel* FProbeImage = nullptr;
  int32_t FProbeImageTag = 1;  // the negated picture index shown (1: none yet)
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
  std::array<QAction*, kFunctionButtonCount> FFunctionActions{};
  std::array<QToolButton*, kCenterAreaModeCount> FCenterAreaButtons{};
  QMenu* FHomingPopupMenu = nullptr;
  QMenu* FPositionPopupMenu = nullptr;
  bool FHomingPopupAutoPopup = false;
  bool FPositionPopupAutoPopup = false;

  // Hosted components (nullptr when not part of the build), deleted before the window's widgets.
  TDesktopFrames FFrames;
  std::unique_ptr<IBusyView> FBusyView;
  std::unique_ptr<TLogCNCInfoToFile> FLogCNCInfoToFile;  // with /log_cnc_info_file
  std::unique_ptr<IUpdateManagerLink> FUpdateManager;

  // Fields of the window (values after creation).
  QPointer<QWidget> FActiveControl;
  bool FCancelInDialog = false;
  bool FCanEdit = false;
  bool FCanPlasmaControls = false;
  TCenterAreaMode FCenterAreaMode = camdMainView;
  bool FCenterAreaModeChanged = true;
  int32_t FCompileErrorLine = 0;
  QString FCompileMessage;
  TCoordinatesMode FCoordinatesMode = comdMachine;
  bool FCoordinatesModeChanged = true;
  bool FEndSessionRequired = false;
  // Exit passed its checks: the close that follows asks nothing again.
  bool FExitConfirmed = false;
  bool FFastMode = false;
  TFeaturesMode FFeaturesMode = femdOverrides;
  bool FFeaturesModeChanged = true;
  TFloatPanels FFloatPanels = 0;
  // The 3D view's states read from the desktop file, given to the view once it has its machine.
  TDesktopViewStates FViewStates;
  bool FDefineToolInSpindleEnableG43Compensation = false;
  // The editor panel's width of the desktop file, given once the first layout is made (0: none).
  int32_t FEditorWidth = 0;
  std::unique_ptr<TFeedListView> FFeedListView;
  // The desktop file as LoadDesktop read it, for the parts of the window made after it; released once they are made.
  IMementoPtr FDesktopFileRoot;
  QRect FFullScreenRect;
  // The frame margins and available area the window was last fitted to (FitToScreen).
  QMargins FFittedFrameMargins{-1, -1, -1, -1};
  QRect FFittedAvailable;
  bool FFullScreenState = false;
  bool FGotoPositionRunnnig = false;
  // The go-to dialog's memory: axes, targets in thousandths of the display unit, coordinate system.
  int32_t FGoToPositionAxesMask = 0;
  std::array<int32_t, 6> FGoToPositionAxes{};
  TPositionMode FGoToPositionMode = pomdProgram;
  // Axis 1..6 of the last zero button pressed (0: none yet).
  int32_t FPositionPopupMenuAxis = 0;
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
  bool FWasWorkExtentsVisible = false;
  int32_t FScan3DMainControlsFrameWidth = 0;
  // The desktop file's program settings could not be read: they are not written back over it.
  bool FProgramSettingsUnread = false;

  QTimer FUpdateTimer;
  std::vector<TDesktopMessage> FPostedMessages;
};
