// What the main window shows: the View menu (3D view options, side windows, floating panels, full screen), the
// camera positions of the 3D view and the colouring mode of the tool path. The floating panels share the scene panel:
// info, jog and plasma the left side (one at a time), the others a stack from the bottom right upwards.
#include "vxDesktopView.h"
#include "vxActionStates.h"

#include "vxAlarmsWarningsView.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxGLSceneFrame.h"
#include "vxGNUGetTextUtils.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

namespace {

// Space between the floating panels and the scene panel's edges, and between stacked panels.
constexpr int kFloatPanelMargin = 6;

// The Show action of each floating panel (menu) and its machine-toolbar twin.
struct TFloatPanelAction {
  TFloatPanel Panel;
  // Names are the keys under which BuildViewMenu registers the actions; a name that differs from
  // the one there would not find its action.
  const char* Name;
  const char* Twin;
};
// ViewActionExecute finds the panel to toggle here, and SetFloatPanelVisible sets the check marks
// of both actions from it. The order of the rows has no effect.
constexpr TFloatPanelAction kFloatPanelActions[] = {
    {flpJog, "ShowJogControlsAction", "MACTShowJogControlsAction"},
    {flpInfo, "ShowMachiningInfoAction", "MACTShowMachiningInfoAction"},
    {flpPlasmaControls, "ShowPlasmaControlsAction", "MACTShowPlasmaControlsAction"},
    {flpDynamicOffsets, "ShowDynamicOffsetsAction", "MACTShowDynamicOffsetsAction"},
    {flpSimulatorControls, "ShowSimulatorControlsAction", "MACTShowSimulatorControlsAction"},
    {flpMDICommands, "ShowMDICommandsAction", "MACTShowMDICommandsAction"},
    {flpCustomValues, "ShowCustomValuesAction", "MACTShowCustomValuesAction"},
};

// The toggles of the 3D view's options.
struct TSceneToggle {
  const char* Name;
  // The getter and setter are stored as a pair so that one loop can toggle an option and another
  // can show its check mark.
  bool (TGLSceneFrame::*Get)() const;
  void (TGLSceneFrame::*Set)(bool);
};
// Holds only options that are a plain on or off in the scene frame. The axes arrows are a mode and
// are handled apart in ViewActionExecute and ViewActionUpdate.
constexpr TSceneToggle kSceneToggles[] = {
    {"FollowToolAction", &TGLSceneFrame::FollowTool, &TGLSceneFrame::SetFollowTool},
    {"ShowGridAction", &TGLSceneFrame::GridVisible, &TGLSceneFrame::SetGridVisible},
    {"ShowXYZJointsLimitsAction", &TGLSceneFrame::JointsLimitsVisible, &TGLSceneFrame::SetJointsLimitsVisible},
    {"ShowTCPExtentsInFeedAction", &TGLSceneFrame::WorkExtentsVisible, &TGLSceneFrame::SetWorkExtentsVisible},
    {"ShowMCSOriginGuideAction", &TGLSceneFrame::MCSOriginVisible, &TGLSceneFrame::SetMCSOriginVisible},
    {"ShowActiveWCSOriginGuideAction", &TGLSceneFrame::WCSOriginVisible, &TGLSceneFrame::SetWCSOriginVisible},
    {"ShowRotaryGuideForAxisAAction", &TGLSceneFrame::RotaryGuideAVisible, &TGLSceneFrame::SetRotaryGuideAVisible},
    {"ShowRotaryGuideForAxisBAction", &TGLSceneFrame::RotaryGuideBVisible, &TGLSceneFrame::SetRotaryGuideBVisible},
    {"ShowRotaryGuideForAxisCAction", &TGLSceneFrame::RotaryGuideCVisible, &TGLSceneFrame::SetRotaryGuideCVisible},
    {"ShowToolDirectionVectorAction", &TGLSceneFrame::ToolDirectionVectorVisible,
     &TGLSceneFrame::SetToolDirectionVectorVisible},
    {"ShowTCPAxesReferenceAction", &TGLSceneFrame::TCPAxesReferenceVisible, &TGLSceneFrame::SetTCPAxesReferenceVisible},
};

// The alarm and warning lists.
struct TAlarmsWarningsAction {
  const char* Name;
  TAlarmsWarningsMode Mode;
};
// Used twice: to open the dialog in the right mode and to enable the four actions only while
// connected.
constexpr TAlarmsWarningsAction kAlarmsWarningsActions[] = {
    {"ShowAlarmsAction", awmd_AlarmsCurrent},
    {"ShowAlarmsHistoryAction", awmd_AlarmsHistory},
    {"ShowWarningsAction", awmd_WarningsCurrent},
    {"ShowWarningsHistoryAction", awmd_WarningsHistory},
};

// The stored camera views of the program settings, 1..4.
TGLSceneCameraViewInfo& StoredCameraView(TProgramSettings& Settings, int N) {
  // Returns a reference into the settings object, so assigning to the result stores a view there.
  // N counts from 1 and must be 1 to 4: N = 1 takes views[0].
  TGLSceneCameraViewInfo* views[] = {&Settings.SceneCameraViewInfo01, &Settings.SceneCameraViewInfo02,
                                     &Settings.SceneCameraViewInfo03, &Settings.SceneCameraViewInfo04};
  return *views[N - 1];
}

// The zoom modes of the fixed views, in action order.
struct TViewModeZoom {
  const char* Name;
  TGLZoomMode Mode;
};
// BuildViewModeActions reads the first six rows by index for the fixed views, and builds the ISO
// action names by number, so keep those six first and the ISO names in the pattern used there.
constexpr TViewModeZoom kViewModeZooms[] = {
    {"ViewModeFrontAction", glzm_Front},   {"ViewModeBackAction", glzm_Back},  {"ViewModeTopAction", glzm_Top},
    {"ViewModeBottomAction", glzm_Bottom}, {"ViewModeLeftAction", glzm_Left},  {"ViewModeRightAction", glzm_Right},
    {"ViewModeISO1Action", glzm_ISO_1},    {"ViewModeISO2Action", glzm_ISO_2}, {"ViewModeISO3Action", glzm_ISO_3},
    {"ViewModeISO4Action", glzm_ISO_4},    {"ViewModeISO5Action", glzm_ISO_5}, {"ViewModeISO6Action", glzm_ISO_6},
    {"ViewModeISO7Action", glzm_ISO_7},    {"ViewModeISO8Action", glzm_ISO_8},
};

// The tool-path modes: the action, the mode, the hint of the compile button and its caption.
struct TToolPathModeRow {
  const char* Name;
  TToolPathMode Mode;
  const char* Hint;
  const char* Caption;
};
// BuildViewModeActions pairs these rows by index with its own list of captions, so a row added or
// moved here needs the same change there.
constexpr TToolPathModeRow kToolPathModes[] = {
    {"ToolPathModeMTAction", tpmd_ModelTool, "Analysis MT - Model Path with Tools Colors", "MT"},
    {"ToolPathModeRTAction", tpmd_RealTool, "Analysis RT - Real Path with Tools Colors", "RT"},
    {"ToolPathModeRFAction", tpmd_RealFeed, "Analysis RF - Real Path with Colors Related to the Feed", "RF"},
    {"ToolPathModeRVAction", tpmd_RealVelocity, "Analysis RV - Real Path with Colors Related to the Velocity", "RV"},
    {"ToolPathModeRZAction", tpmd_RealFeedZLevel, "Analysis RZ - Real Path with Colors Related to the Feed Z Level",
     "RZ"},
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Building.

void TDesktopView::BuildViewMenu(QMenu* View) {
  // Creates the action, makes it checkable and sends its trigger to ViewActionExecute with the
  // action itself as the sender. It returns the action so that the calls below can hide it or take
  // the check mark away.
  const auto viewAction = [this](QMenu* Menu, const char* Name, const QString& Caption,
                                 const QKeySequence& Shortcut = {}) {
    QAction* a = AddFamilyAction(acfm_View, QLatin1String(Name), Caption, Shortcut);
    // Qt flips the mark of a checkable action by itself when it is triggered. For the scene
    // options and tool windows, ViewActionExecute ends by setting the mark again from what is
    // really shown.
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, a]() { ViewActionExecute(a); });
    if (Menu) Menu->addAction(a);
    return a;
  };
  const auto alt = [](Qt::Key Key) { return QKeySequence(Qt::ALT | Key); };
  viewAction(View, "FollowToolAction", _("Follow Tool"));
  View->addSeparator();
  viewAction(View, "ShowGridAction", _("Show Grid"), alt(Qt::Key_1));
  viewAction(View, "ShowDROMonitorAction", _("Show DRO Monitor"), alt(Qt::Key_2));
  viewAction(View, "ShowXYZJointsLimitsAction", _("Show X/Y/Z Joints Limits"), alt(Qt::Key_3));
  viewAction(View, "ShowTCPExtentsInFeedAction", _("Show TCP Extents in Feed"), alt(Qt::Key_4));
  viewAction(View, "ShowMachineToolBarAction", _("Show Machine Toolbar"), alt(Qt::Key_5));
  viewAction(View, "ShowMCSOriginGuideAction", _("Show MCS Origin Guide"), alt(Qt::Key_6));
  viewAction(View, "ShowActiveWCSOriginGuideAction", _("Show Active WCS Origin Guide"), alt(Qt::Key_7));
  viewAction(View, "ShowRotaryGuideForAxisAAction", _("Show Rotary Guide for Axis A"), alt(Qt::Key_8));
  viewAction(View, "ShowRotaryGuideForAxisBAction", _("Show Rotary Guide for Axis B"), alt(Qt::Key_9));
  viewAction(View, "ShowRotaryGuideForAxisCAction", _("Show Rotary Guide for Axis C"), alt(Qt::Key_0));
  viewAction(View, "ShowToolDirectionVectorAction", _("Show Tool Direction Vector"));
  viewAction(View, "ShowAxesArrowsAction", _("Show Axes Arrows"));
  viewAction(View, "ShowTCPAxesReferenceAction", _("Show TCP Axes Reference"));
  View->addSeparator();
  viewAction(View, "ShowJogControlsAction", _("Show Jog Controls"), QKeySequence(Qt::Key_F1));
  viewAction(View, "ShowMachiningInfoAction", _("Show Machining Info"), QKeySequence(Qt::Key_F2));
  viewAction(View, "ShowPlasmaControlsAction", _("Show Plasma Parameters"), QKeySequence(Qt::Key_F4));
  viewAction(View, "ShowDynamicOffsetsAction", _("Show Dynamic Offsets"), QKeySequence(Qt::Key_F5));
  viewAction(View, "ShowSimulatorControlsAction", _("Show Simulator Controls"), QKeySequence(Qt::Key_F6));
  viewAction(View, "ShowMDICommandsAction", _("Show MDI Commands"), QKeySequence(Qt::Key_F7));
  // Custom values come only from the desktop file: the action never runs.
  QAction* customValues = viewAction(View, "ShowCustomValuesAction", _("Show Custom Values"), QKeySequence(Qt::Key_F8));
  // A disabled action does not answer its shortcut either, so F8 does nothing.
  customValues->setEnabled(false);
  customValues->setVisible(false);
  View->addSeparator();
  // The camera window belongs to a build that has one; the update hides its action otherwise.
  viewAction(View, "ShowCameraAction", _("Show Camera"));
  // Registered under a name because ViewActionUpdate sets the visibility of this separator like
  // that of an action.
  RegisterAction(QStringLiteral("DebugViewSeparator"), View->addSeparator());
  // This action and the next start hidden, and ViewActionUpdate hides and unchecks them again at
  // each call.
  viewAction(View, "ShowLogAction", _("Show Log"))->setVisible(false);
  viewAction(View, "ShowCameraInfoAction", _("Show Camera Info"))->setVisible(false);
  viewAction(View, "ShowRuntimeDataInfoAction", _("Show Runtime Data Info"));
  viewAction(View, "ShowVirtualMachineEditorAction", _("Show Virtual Machine Editor"));
  View->addSeparator();
  // These four open a dialog and return when it closes, so there is no lasting state for a check
  // mark to show.
  viewAction(View, "ShowAlarmsAction", _("Show Current Alarms"))->setCheckable(false);
  viewAction(View, "ShowAlarmsHistoryAction", _("Show Alarms History"))->setCheckable(false);
  viewAction(View, "ShowWarningsAction", _("Show Current Warnings"))->setCheckable(false);
  viewAction(View, "ShowWarningsHistoryAction", _("Show Warnings History"))->setCheckable(false);
  View->addSeparator();
  // The spelling "ToogleFullscreenAction" is the lookup key used by ViewActionExecute and
  // ViewActionUpdate; change it in all places or none.
  viewAction(View, "ToogleFullscreenAction", _("Toogle Fullscreen"), QKeySequence(Qt::Key_F11))->setCheckable(false);
  // Called last because it appends the named views to the end of this same menu.
  BuildViewModeActions(View);
}

// Builds the view-mode popup first, then the items that refer to its actions, and last the
// tool-path modes. The CNC toolbar and the popups looked up by name have to be built before this
// call: a menu that is not found is passed over and stays without these entries.
void TDesktopView::BuildViewModeActions(QMenu* View) {
  auto* popup = new QMenu(this);
  popup->setObjectName(QStringLiteral("ViewModePopupMenu"));
  FMenus[popup->objectName()] = popup;
  // Unlike the actions of BuildViewMenu, these are not checkable: a view mode is a jump of the
  // camera, not a state that stays on.
  const auto modeAction = [this](QMenu* Menu, const QString& Name, const QString& Caption) {
    QAction* a = AddFamilyAction(acfm_ViewMode, Name, Caption);
    connect(a, &QAction::triggered, this, [this, a]() { ViewModeActionExecute(a); });
    if (Menu) Menu->addAction(a);
    return a;
  };
  const QString fixed[] = {_("Front"), _("Back"), _("Top"), _("Bottom"), _("Left"), _("Right")};
  // Captions and table rows are paired by index: i = 2 gives "Top" and ViewModeTopAction.
  for (int i = 0; i < 6; ++i) modeAction(popup, QLatin1String(kViewModeZooms[i].Name), fixed[i]);
  popup->addSeparator();
  // The generated names, such as ViewModeISO3Action for n = 3, must equal those in kViewModeZooms,
  // or the click finds no zoom mode.
  for (int n = 1; n <= 8; ++n) modeAction(popup, QStringLiteral("ViewModeISO%1Action").arg(n), _("ISO %1").arg(n));
  popup->addSeparator();
  for (int n = 1; n <= 4; ++n)
    modeAction(popup, QStringLiteral("ViewModeCustomView%1Action").arg(n), _("Custom View %1").arg(n));
  popup->addSeparator();
  QMenu* save = popup->addMenu(_("Save Custom Views"));
  save->setObjectName(QStringLiteral("ViewModeSaveCustomViewsItem"));
  QAction* saveAction = save->menuAction();
  // The submenu's own action is not made by AddFamilyAction, so it is registered and added to the
  // family by hand; ViewModeActionUpdate then enables it along with the others.
  RegisterAction(QStringLiteral("ViewModeSaveCustomViewsAction"), saveAction);
  FFamilies[acfm_ViewMode].push_back(saveAction);
  for (int n = 1; n <= 4; ++n)
    modeAction(save, QStringLiteral("ViewModeSaveCustomView%1Action").arg(n), _("View %1").arg(n));
  // The menu's named views (captions of their own, bound to the view-mode actions).
  const std::pair<const char*, QString> named[] = {{"ViewModeTopAction", _("Top View")},
                                                   {"ViewModeLeftAction", _("Left View")},
                                                   {"ViewModeFrontAction", _("Front View")},
                                                   {"ViewModeISO1Action", _("Isometric View")}};
  QMenu* mainPopup = Menu(QStringLiteral("MainMenuPopup"));
  for (const auto& [name, caption] : named) {
    // Looked up here, so the actions of the popup have to exist by now.
    QAction* target = Action(QLatin1String(name));
    QAction* item = View->addAction(caption);
    // The item gets a key of its own: ViewModeTopAction becomes ViewModeTopItem, and the original
    // action keeps its name.
    RegisterAction(QString::fromLatin1(name).replace(QLatin1String("Action"), QLatin1String("Item")), item);
    // Passes the bound action, not the item, as the sender, because ViewModeActionExecute
    // recognises only the view-mode actions.
    connect(item, &QAction::triggered, this, [this, target]() { ViewModeActionExecute(target); });
    if (mainPopup) mainPopup->addAction(item);
  }
  // The view-mode button of the CNC toolbar drops the popup down.
  if (QAction* button = Action(QStringLiteral("CNCTViewModeAction"))) {
    button->setMenu(popup);
    // MenuButtonPopup splits the button: the arrow opens the popup while a click on the button
    // itself still triggers its action. The cast gives null, and the mode is left as it is, when
    // the toolbar shows the action with another kind of widget.
    if (auto* b = qobject_cast<QToolButton*>(FCNCToolBar->widgetForAction(button)))
      b->setPopupMode(QToolButton::MenuButtonPopup);
  }
  // Tool-path modes, dropped down from the compile button of the editor's toolbar.
  QMenu* toolPath = Menu(QStringLiteral("ToolPathModePopupMenu"));
  // Translated here at run time, as the constant table can hold only plain literals; the order is
  // that of kToolPathModes.
  const QString captions[] = {_("Analysis MT - Model Path with Tools Colors"),
                              _("Analysis RT - Real Path with Tools Colors"),
                              _("Analysis RF  - Real Path with Colors Related to the Feed"),
                              _("Analysis RV  - Real Path with Colors Related to the Velocity"),
                              _("Analysis RZ - Real Path with Colors Related to the Feed Z Level")};
  for (size_t i = 0; i < std::size(kToolPathModes); ++i) {
    QAction* a = AddFamilyAction(acfm_ToolPathMode, QLatin1String(kToolPathModes[i].Name), captions[i]);
    connect(a, &QAction::triggered, this, [this, a]() { ToolPathModeActionExecute(a); });
    if (toolPath) toolPath->addAction(a);
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// View.

void TDesktopView::ViewActionExecute(QAction* Sender) {
  // The sender is compared by identity with the action registered under each name. No branch
  // returns early, so the update at the end runs even when nothing matched or the frame needed is
  // absent.
  const auto is = [this, Sender](const char* Name) { return Sender == Action(QLatin1String(Name)); };
  TGLSceneFrame* frame = SceneFrame();
  // Toggles from the frame's current state, not from the action's check mark, so a mark that lags
  // behind cannot turn the option the wrong way.
  for (const TSceneToggle& t : kSceneToggles)
    if (is(t.Name) && frame) {
      (frame->*t.Set)(!(frame->*t.Get)());
      // The grid is the one scene option here that also touches another page, whose tools grid has
      // to be drawn anew.
      if (is("ShowGridAction") && FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->InvalidateToolsGrid();
    }
  // Switches between two modes: gloa_None becomes gloa_BottomLeft, and whichever other mode is set
  // becomes gloa_None.
  if (is("ShowAxesArrowsAction") && frame)
    frame->SetOriginArrowsMode(frame->OriginArrowsMode() == gloa_None ? gloa_BottomLeft : gloa_None);
  if (is("ShowDROMonitorAction") && FFrames.DROMonitorView) ToggleToolWindow(FFrames.DROMonitorView->Widget());
  // isHidden tells whether the toolbar itself was hidden; isVisible would also be false while the
  // window around it is not shown.
  if (is("ShowMachineToolBarAction")) ShowMachineToolBar(Area(QStringLiteral("MachineToolBarPanel"))->isHidden());
  // Asks for the opposite of the panel's bit. With only jog open the set is 2 and jog's bit is 2,
  // so jog is asked to hide.
  for (const TFloatPanelAction& p : kFloatPanelActions)
    if (is(p.Name)) SetFloatPanelVisible(p.Panel, !(FFloatPanels & FloatPanelBit(p.Panel)), false);
  if (is("ShowCameraAction") && FFrames.CameraView) ToggleToolWindow(FFrames.CameraView->Widget());
  if (is("ShowRuntimeDataInfoAction") && FFrames.RuntimeDataInfoView)
    ToggleToolWindow(FFrames.RuntimeDataInfoView->Widget());
  if (is("ShowVirtualMachineEditorAction") && FFrames.VMSetupView) ToggleToolWindow(FFrames.VMSetupView->Widget());
  for (const TAlarmsWarningsAction& a : kAlarmsWarningsActions)
    if (is(a.Name)) {
      // The dialog lives on the stack for the length of ExecDialog, with its mode set before it
      // opens.
      TAlarmsWarningsView view(FManager, this);
      view.SetMode(a.Mode);
      ExecDialog(view);
    }
  if (is("ToogleFullscreenAction")) WMFullScreen();
  ViewActionUpdate();
}

// Brings the actions in line with what is shown. The check marks of the floating panels are not
// set here but in SetFloatPanelVisible, where their set changes.
void TDesktopView::ViewActionUpdate() {
  const auto a = [this](const char* Name) { return Action(QLatin1String(Name)); };
  // A view that was never created counts as not shown. The lambda is generic because the views
  // have different interface types.
  const auto windowVisible = [](const auto& Window) { return Window && Window->Widget()->isVisible(); };
  // Without a scene frame the marks of its options are left as they were.
  if (TGLSceneFrame* frame = SceneFrame()) {
    for (const TSceneToggle& t : kSceneToggles) SetActionChecked(a(t.Name), (frame->*t.Get)());
    SetActionChecked(a("ShowAxesArrowsAction"), frame->OriginArrowsMode() == gloa_BottomLeft);
    // Must follow the loop above, which has already set this mark from WorkExtentsVisible alone;
    // here it is cleared when there are no extents to show.
    const bool extents = frame->WorkExtentsAvailable();
    SetActionEnabled(a("ShowTCPExtentsInFeedAction"), extents);
    SetActionChecked(a("ShowTCPExtentsInFeedAction"), extents && frame->WorkExtentsVisible());
  }
  SetActionVisible(a("ShowXYZJointsLimitsAction"), CmdLine().Dt);
  // Also after the loop: it may have checked the action from the frame, and without the switch the
  // mark has to be off.
  if (!CmdLine().Dt) SetActionChecked(a("ShowXYZJointsLimitsAction"), false);
  SetActionChecked(a("ShowDROMonitorAction"), windowVisible(FFrames.DROMonitorView));
  SetActionChecked(a("ShowMachineToolBarAction"), !Area(QStringLiteral("MachineToolBarPanel"))->isHidden());
  const TControllerSettings* board = FManager.ControllerSettings();
  // Needs the controller settings and both values, PTorchEnabled 1 and PTorchHeightControlMode 2;
  // with no settings object the action is hidden.
  SetActionVisible(a("ShowPlasmaControlsAction"),
                   board && board->GetValueByName(QStringLiteral("PTorchEnabled")) == 1 &&
                       board->GetValueByName(QStringLiteral("PTorchHeightControlMode")) == 2);
  SetActionVisible(a("ShowCameraAction"), FFrames.CameraView != nullptr);
  SetActionChecked(a("ShowCameraAction"), windowVisible(FFrames.CameraView));
  for (const char* name : {"ShowLogAction", "ShowCameraInfoAction"}) {
    SetActionVisible(a(name), false);
    SetActionChecked(a(name), false);
  }
  SetActionVisible(a("ShowRuntimeDataInfoAction"), true);
  SetActionChecked(a("ShowRuntimeDataInfoAction"), windowVisible(FFrames.RuntimeDataInfoView));
  SetActionVisible(a("ShowVirtualMachineEditorAction"), true);
  SetActionChecked(a("ShowVirtualMachineEditorAction"), windowVisible(FFrames.VMSetupView));
  const bool connected = FManager.ConnectionState() == cncs_Connected;
  for (const TAlarmsWarningsAction& w : kAlarmsWarningsActions) SetActionEnabled(a(w.Name), connected);
  SetActionEnabled(a("ToogleFullscreenAction"), true);
  SetActionVisible(a("DebugViewSeparator"), true);
}

// ---------------------------------------------------------------------------------------------------------------------
// View modes.

void TDesktopView::ViewModeActionExecute(QAction* Sender) {
  // The named items of the View menu arrive here too, already replaced by the view-mode action
  // they are bound to.
  const auto is = [this, Sender](const QString& Name) { return Sender == Action(Name); };
  for (const TViewModeZoom& z : kViewModeZooms)
    if (is(QLatin1String(z.Name)) && FFrames.GLSceneFrame) {
      FFrames.GLSceneFrame->ZoomToFit(z.Mode);
      UpdateCNCToolBarActions();
    }
  // Dereferenced without a test, so the program settings must exist before a view mode can be
  // chosen.
  TProgramSettings& settings = *FManager.ProgramSettings();
  // Each number has two actions: one moves the camera to the stored view, the other overwrites the
  // stored view with the present camera. Saving changes only the settings object.
  for (int n = 1; n <= 4; ++n) {
    if (is(QStringLiteral("ViewModeCustomView%1Action").arg(n)) && FFrames.GLSceneFrame) {
      FFrames.GLSceneFrame->SetCameraViewInfo(StoredCameraView(settings, n));
      UpdateCNCToolBarActions();
    }
    if (is(QStringLiteral("ViewModeSaveCustomView%1Action").arg(n)))
      if (TGLSceneFrame* frame = SceneFrame()) StoredCameraView(settings, n) = frame->GetCameraViewInfo();
  }
  // Needed after saving: the custom view's action is enabled from the Active flag of the view just
  // stored.
  ViewModeActionUpdate();
}

// The order matters: the whole family is enabled first, then each custom view gets its own state,
// so a slot that is not active ends up disabled.
void TDesktopView::ViewModeActionUpdate() {
  TProgramSettings& settings = *FManager.ProgramSettings();
  for (QAction* a : FFamilies[acfm_ViewMode]) SetActionEnabled(a, true);
  for (int n = 1; n <= 4; ++n)
    SetActionEnabled(Action(QStringLiteral("ViewModeCustomView%1Action").arg(n)), StoredCameraView(settings, n).Active);
}

// ---------------------------------------------------------------------------------------------------------------------
// Tool-path modes.

void TDesktopView::ToolPathModeActionExecute(QAction* Sender) {
  for (const TToolPathModeRow& m : kToolPathModes)
    if (Sender == Action(QLatin1String(m.Name))) {
      // The mode is set first because both calls after it depend on the manager: the button's
      // caption is taken from its current mode, and the analysis is then run with that mode in
      // place.
      FManager.SetToolPathMode(m.Mode);
      ToolPathModeActionUpdate();
      FManager.ExecuteProgramAnalysis();
    }
}

// Finds the row of the manager's current mode and puts its hint and caption on the compile button,
// whose action must already be registered. A mode without a row leaves the button as it is.
void TDesktopView::ToolPathModeActionUpdate() {
  QAction* compile = Action(QStringLiteral("GCTCompileAction"));
  for (const TToolPathModeRow& m : kToolPathModes)
    if (FManager.ToolPathMode() == m.Mode) {
      const QString hint = _(m.Hint);
      if (compile->toolTip() != hint) compile->setToolTip(hint);
      // The text is the button's caption (setting it resets the hint, so the hint comes after).
      if (compile->text() != QLatin1String(m.Caption)) compile->setText(QLatin1String(m.Caption));
      // Compares again instead of setting blindly, so the hint is written a second time only if
      // the new text changed it.
      if (compile->toolTip() != hint) compile->setToolTip(hint);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Floating panels.

void TDesktopView::ToggleToolWindow(QWidget* Window) {
  // Accepts null. A visible window is hidden; a hidden one is placed before it is shown, so it
  // does not appear elsewhere and jump, and is then raised above the others.
  if (!Window) return;
  if (Window->isVisible()) {
    Window->hide();
    return;
  }
  PlaceToolWindow(Window);
  Window->show();
  Window->raise();
}

// Centres a window over the main window the first time it opens. The move at the end makes Qt set
// WA_Moved, so later calls leave the window where it is.
void TDesktopView::PlaceToolWindow(QWidget* Window) const {
  // A window placed by the desktop file, by an earlier opening or by the operator keeps its place.
  if (!Window || Window->testAttribute(Qt::WA_Moved)) return;
  // The frame is measured, not just the client area, so that the title bar counts when the window
  // is fitted to the screen.
  QRect place(QPoint(0, 0), Window->frameGeometry().size());
  place.moveCenter(frameGeometry().center());
  if (const QScreen* screen = this->screen()) {
    // Whole on the screen where it fits: its title bar never lies beyond the screen's top or left edge.
    const QRect available = screen->availableGeometry();
    // Right and bottom are limited first, left and top last, so the latter win when the window is
    // too large. With a screen from 0 to 1919 and a window 2000 wide, the right edge moves to
    // 1919, which puts the left at -80, and the last step brings it to 0.
    place.moveRight(std::min(place.right(), available.right()));
    place.moveBottom(std::min(place.bottom(), available.bottom()));
    place.moveLeft(std::max(place.left(), available.left()));
    place.moveTop(std::max(place.top(), available.top()));
  }
  Window->move(place.topLeft());
}

// Works in steps: change the set in FFloatPanels, leave a page that covers the scene, place the
// panels, then bring widgets and check marks in line with the set. Force runs the later steps even
// when the set did not change, as when it was filled in before the widgets were shown.
void TDesktopView::SetFloatPanelVisible(TFloatPanel Panel, bool Visible, bool Force) {
  const TFloatPanels old = FFloatPanels;
  const TFloatPanels info = FloatPanelBit(flpInfo), jog = FloatPanelBit(flpJog);
  const TFloatPanels plasma = FloatPanelBit(flpPlasmaControls);
  // Drops the plasma bit whatever panel is asked for, since a set taken from elsewhere may contain
  // it. This counts as a change and so gets past the early return.
  if (!FCanPlasmaControls) FFloatPanels &= ~plasma;
  if (Visible) {
    switch (Panel) {
      // Showing one left-side panel clears the other two and leaves the stack alone. With jog and
      // dynamic offsets open (2 + 8 = 10), info gives (10 | 1) & ~6 = 9: info and dynamic offsets.
      case flpInfo: FFloatPanels = (FFloatPanels | info) & ~(jog | plasma); break;
      case flpJog: FFloatPanels = (FFloatPanels | jog) & ~(info | plasma); break;
      case flpPlasmaControls:
        // Without plasma controls the left side keeps what it shows.
        if (FCanPlasmaControls) FFloatPanels = (FFloatPanels | plasma) & ~(info | jog);
        break;
      case flpDynamicOffsets:
      case flpSimulatorControls:
      case flpMDICommands: FFloatPanels |= FloatPanelBit(Panel); break;
      case flpCustomValues: break;  // only the desktop file shows it
    }
  } else {
    // Hiding clears just this bit; the left side then stays empty, as no earlier panel is brought
    // back.
    FFloatPanels &= ~FloatPanelBit(Panel);
  }
  if (!Force && FFloatPanels == old) return;
  // A page that covers the 3D view gives way to the main view.
  const bool changed = FFloatPanels != old;
  // The first four pages close only on a real change, so a forced call keeps them open. The plasma
  // plot closes for a panel other than the plasma controls, even on a forced call without a
  // change, and stays beside the plasma controls. The main view and scan management are left as
  // they are.
  switch (FCenterAreaMode) {
    case camdGCodeEditor:
    case camdMeasurementCycles:
    case camdMachiningReport:
    case camdWorkOrderManagement:
      if (changed) SetCenterAreaMode(camdMainView);
      break;
    case camdPlasmaPlot:
      if (Panel != flpPlasmaControls) SetCenterAreaMode(camdMainView);
      break;
    default: break;
  }
  // Before the widgets are shown, so that they appear in their final place; it goes by the set and
  // not by what is visible yet.
  LayoutFloatPanels();
  const auto member = [this](TFloatPanel P) { return (FFloatPanels & FloatPanelBit(P)) != 0; };
  // Newly shown: a member whose panel is still hidden (also the set of the desktop file at first show).
  const auto newly = [&](TFloatPanel P, IDesktopFrame* Frame) { return member(P) && Frame->Widget()->isHidden(); };
  if (FFrames.FloatPanelJog) {
    FFrames.FloatPanelJog->Widget()->setVisible(member(flpJog));
    if (member(flpJog)) {
      // The view is updated at once so that the jog panel does not wait for the next tick;
      // restarting the timer then counts a full interval from here. This runs on each pass with
      // jog in the set, not only when it has just opened.
      FUpdateTimer.stop();
      UpdateView();
      FUpdateTimer.start();
      if (FManager.ProgramSettings()->EnableJogWithKeyboard) FFrames.FloatPanelJog->FocusKeyboardJog();
    }
  }
  // These panels need nothing beyond being shown or hidden, so setVisible can be repeated without
  // harm.
  const std::pair<TFloatPanel, IDesktopFrame*> plain[] = {{flpInfo, FFrames.FloatPanelInfo},
                                                          {flpPlasmaControls, FFrames.FloatPanelPlasmaControls},
                                                          {flpDynamicOffsets, FFrames.FloatPanelDynamicOffsets},
                                                          {flpSimulatorControls, FFrames.FloatPanelSimulatorControls}};
  for (const auto& [panel, frame] : plain)
    if (frame) frame->Widget()->setVisible(member(panel));
  if (IMDICommandsFrame* mdi = FFrames.FloatPanelMDICommands) {
    // Three cases: just opened, closed, or already open. In the last nothing is called, so
    // changing another panel does not refresh this one or ask for its focus.
    if (newly(flpMDICommands, mdi)) {
      mdi->Widget()->show();
      mdi->UpdateObjects();
      // Comes after the jog panel's focus call above, so a newly opened command panel has the last
      // word on the focus.
      mdi->FocusCommand();
    } else if (!member(flpMDICommands)) {
      mdi->Widget()->hide();
      mdi->UpdateObjects();
    }
  }
  if (IDesktopFrame* custom = FFrames.FloatPanelCustomValues) {
    // Same three cases as the MDI panel, without a focus call.
    if (newly(flpCustomValues, custom)) {
      custom->Widget()->show();
      custom->UpdateObjects();
    } else if (!member(flpCustomValues)) {
      custom->Widget()->hide();
      custom->UpdateObjects();
    }
  }
  // Sets the menu action and its toolbar twin for the whole table, because opening one left-side
  // panel may have closed another.
  for (const TFloatPanelAction& p : kFloatPanelActions) {
    SetActionChecked(Action(QLatin1String(p.Name)), member(p.Panel));
    SetActionChecked(Action(QLatin1String(p.Twin)), member(p.Panel));
  }
  UpdateOriginArrowsOffset();
}

// Places the panels from the scene panel's current size, so it has to run again when that size or
// the set changes. It only moves widgets and never shows or hides them.
void TDesktopView::LayoutFloatPanels() {
  const QWidget* scene = Area(QStringLiteral("ScenePanel"));
  const auto member = [this](TFloatPanel P) { return (FFloatPanels & FloatPanelBit(P)) != 0; };
  const int right = scene->width() - kFloatPanelMargin;
  if (FFrames.FloatPanelJog) {
    QWidget* w = FFrames.FloatPanelJog->Widget();
    // Bottom left: in a scene 600 high, a jog panel 200 high gets its top at 600 - 6 - 200 = 394.
    w->move(kFloatPanelMargin, scene->height() - kFloatPanelMargin - w->height());
  }
  // Both go to the same top left corner, which works because the set never holds info and plasma
  // together after SetFloatPanelVisible has opened one of them.
  for (IDesktopFrame* f : {FFrames.FloatPanelInfo, FFrames.FloatPanelPlasmaControls})
    if (f) f->Widget()->move(kFloatPanelMargin, kFloatPanelMargin);
  // From the bottom right upwards, each 6 pixels above the previous one.
  int bottom = scene->height();
  const std::pair<TFloatPanel, IDesktopFrame*> stack[] = {{flpCustomValues, FFrames.FloatPanelCustomValues},
                                                          {flpMDICommands, FFrames.FloatPanelMDICommands},
                                                          {flpSimulatorControls, FFrames.FloatPanelSimulatorControls}};
  for (const auto& [panel, frame] : stack) {
    // A panel outside the set takes no room, so those above it move down.
    if (!frame || !member(panel)) continue;
    QWidget* w = frame->Widget();
    // Bottom is the top edge of the panel placed last. In a scene 600 high, an MDI panel of 50
    // starts at 600 - 56 = 544 and a simulator panel of 100 above it at 544 - 106 = 438.
    bottom -= kFloatPanelMargin + w->height();
    w->move(right - w->width(), bottom);
  }
  // Always on top of the stack, so it is placed even while hidden: no other panel depends on its
  // height.
  if (FFrames.FloatPanelDynamicOffsets) {
    QWidget* w = FFrames.FloatPanelDynamicOffsets->Widget();
    w->move(right - w->width(), bottom - kFloatPanelMargin - w->height());
  }
}
