/*
 * Builds the View menu and the camera popup out of checkable actions, and keeps their checked,
 * enabled and visible states in step with the window. Constant tables tie action ids to panels, 3D
 * view switches and camera positions; building and updating walk the same tables. A click runs its
 * command and then reads the states back from the window, so a menu item does not keep a state of
 * its own. The View menu is filled first, and its last step makes the popup and hangs it on the
 * CNC toolbar's button.
 */
#include "vxViewActions.h"

#include "vxActionStates.h"
#include "vxAlarmsWarningsView.h"
#include "vxCNCManager.h"
#include "vxCNCToolBarActions.h"
#include "vxControllerSettings.h"
#include "vxDesktopView.h"
#include "vxGLSceneFrame.h"
#include "vxGNUGetTextUtils.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// The Show action of each floating panel (menu) and its machine-toolbar twin.
struct TFloatPanelAction {
  // FloatPanelBit() turns this into the panel's bit in the window's mask of shown panels.
  TFloatPanel Panel;
  TActionId Id;
  // Build makes only the menu action; this one is merely marked together with it in
  // MarkFloatPanels.
  TActionId Twin;
};
// The panel helper in Build looks its row up here and uses the result unchecked, so an id passed
// to it must have a row.
constexpr TFloatPanelAction kFloatPanelActions[] = {
    {flpJog, TActionId::ShowJogControlsAction, TActionId::MACTShowJogControlsAction},
    {flpInfo, TActionId::ShowMachiningInfoAction, TActionId::MACTShowMachiningInfoAction},
    {flpPlasmaControls, TActionId::ShowPlasmaControlsAction, TActionId::MACTShowPlasmaControlsAction},
    {flpDynamicOffsets, TActionId::ShowDynamicOffsetsAction, TActionId::MACTShowDynamicOffsetsAction},
    {flpSimulatorControls, TActionId::ShowSimulatorControlsAction, TActionId::MACTShowSimulatorControlsAction},
    {flpMDICommands, TActionId::ShowMDICommandsAction, TActionId::MACTShowMDICommandsAction},
    {flpCustomValues, TActionId::ShowCustomValuesAction, TActionId::MACTShowCustomValuesAction},
};

// The toggles of the 3D view's options.
struct TSceneToggle {
  TActionId Id;
  // Read twice: by the menu command to find the value to flip, and by UpdateView to set the check
  // mark.
  bool (TGLSceneFrame::*Get)() const;
  void (TGLSceneFrame::*Set)(bool);
};
// An id passed to the toggle helper in Build must have a row here, because the lookup does not
// test for a miss. The axes arrows are not in the table: their state is a mode, not a bool.
constexpr TSceneToggle kSceneToggles[] = {
    {TActionId::FollowToolAction, &TGLSceneFrame::FollowTool, &TGLSceneFrame::SetFollowTool},
    {TActionId::ShowGridAction, &TGLSceneFrame::GridVisible, &TGLSceneFrame::SetGridVisible},
    {TActionId::ShowXYZJointsLimitsAction, &TGLSceneFrame::JointsLimitsVisible, &TGLSceneFrame::SetJointsLimitsVisible},
    {TActionId::ShowTCPExtentsInFeedAction, &TGLSceneFrame::WorkExtentsVisible, &TGLSceneFrame::SetWorkExtentsVisible},
    {TActionId::ShowMCSOriginGuideAction, &TGLSceneFrame::MCSOriginVisible, &TGLSceneFrame::SetMCSOriginVisible},
    {TActionId::ShowActiveWCSOriginGuideAction, &TGLSceneFrame::WCSOriginVisible, &TGLSceneFrame::SetWCSOriginVisible},
    {TActionId::ShowRotaryGuideForAxisAAction, &TGLSceneFrame::RotaryGuideAVisible,
     &TGLSceneFrame::SetRotaryGuideAVisible},
    {TActionId::ShowRotaryGuideForAxisBAction, &TGLSceneFrame::RotaryGuideBVisible,
     &TGLSceneFrame::SetRotaryGuideBVisible},
    {TActionId::ShowRotaryGuideForAxisCAction, &TGLSceneFrame::RotaryGuideCVisible,
     &TGLSceneFrame::SetRotaryGuideCVisible},
    {TActionId::ShowToolDirectionVectorAction, &TGLSceneFrame::ToolDirectionVectorVisible,
     &TGLSceneFrame::SetToolDirectionVectorVisible},
    {TActionId::ShowTCPAxesReferenceAction, &TGLSceneFrame::TCPAxesReferenceVisible,
     &TGLSceneFrame::SetTCPAxesReferenceVisible},
};

// The alarm and warning lists.
constexpr std::pair<TActionId, TAlarmsWarningsMode> kAlarmsWarningsActions[] = {
    {TActionId::ShowAlarmsAction, awmd_AlarmsCurrent},
    {TActionId::ShowAlarmsHistoryAction, awmd_AlarmsHistory},
    {TActionId::ShowWarningsAction, awmd_WarningsCurrent},
    {TActionId::ShowWarningsHistoryAction, awmd_WarningsHistory},
};

// The stored camera views of the program settings, 1..4.
TGLSceneCameraViewInfo& StoredCameraView(TProgramSettings& Settings, int N) {
  // N counts from 1, so N = 1 picks views[0] and N = 4 picks views[3]; other values would read
  // outside the array. The result is a reference into the settings, which lets the save command
  // assign through it.
  TGLSceneCameraViewInfo* views[] = {&Settings.SceneCameraViewInfo01, &Settings.SceneCameraViewInfo02,
                                     &Settings.SceneCameraViewInfo03, &Settings.SceneCameraViewInfo04};
  return *views[N - 1];
}

// The fixed views with their zoom modes and captions, in menu order.
struct TViewModeZoom {
  TActionId Id;
  TGLZoomMode Mode;
};
// BuildViewModes relies on this order: rows 0 to 5 are the six faces, and ISO n is row 5 + n, so
// ISO 1 is row 6 and ISO 8 is row 13.
constexpr TViewModeZoom kViewModeZooms[] = {
    {TActionId::ViewModeFrontAction, glzm_Front}, {TActionId::ViewModeBackAction, glzm_Back},
    {TActionId::ViewModeTopAction, glzm_Top},     {TActionId::ViewModeBottomAction, glzm_Bottom},
    {TActionId::ViewModeLeftAction, glzm_Left},   {TActionId::ViewModeRightAction, glzm_Right},
    {TActionId::ViewModeISO1Action, glzm_ISO_1},  {TActionId::ViewModeISO2Action, glzm_ISO_2},
    {TActionId::ViewModeISO3Action, glzm_ISO_3},  {TActionId::ViewModeISO4Action, glzm_ISO_4},
    {TActionId::ViewModeISO5Action, glzm_ISO_5},  {TActionId::ViewModeISO6Action, glzm_ISO_6},
    {TActionId::ViewModeISO7Action, glzm_ISO_7},  {TActionId::ViewModeISO8Action, glzm_ISO_8},
};
// Indexed with the view number minus one, in step with StoredCameraView and with the save actions
// below.
constexpr TActionId kCustomViews[4] = {TActionId::ViewModeCustomView1Action, TActionId::ViewModeCustomView2Action,
                                       TActionId::ViewModeCustomView3Action, TActionId::ViewModeCustomView4Action};
constexpr TActionId kSaveCustomViews[4] = {
    TActionId::ViewModeSaveCustomView1Action, TActionId::ViewModeSaveCustomView2Action,
    TActionId::ViewModeSaveCustomView3Action, TActionId::ViewModeSaveCustomView4Action};

}  // namespace

TViewActions::TViewActions(TDesktopView& Window) : TActionModule(Window, "view") {}

// The snapshot is taken after the command, so the menu shows the outcome. Qt flips the mark of a
// checkable action on a click by itself; UpdateView then overwrites it with the state read from
// the window.
void TViewActions::RunView(const std::function<void()>& Command) {
  Command();
  UpdateView(Window().Snapshot());
}

void TViewActions::ShowAlarmsWarnings(int Mode) {
  // The dialog lives on the stack for this one call. Its list is chosen before it is run, so it
  // opens on the list the menu item stands for.
  TAlarmsWarningsView view(Manager(), &Window());
  view.SetMode(static_cast<TAlarmsWarningsMode>(Mode));
  Window().ExecDialog(view);
}

void TViewActions::Build(QMenu& View, QMenu* MainPopup) {
  using enum TActionId;
  TDesktopView& window = Window();
  // Common path of the View items: the command is wrapped in RunView, and the item is checkable
  // unless the caller switches that off on the returned action. The order of the calls below is
  // the order in the menu.
  const auto add = [&](TActionId Id, const QString& Caption, std::function<void()> Command,
                       const QKeySequence& Shortcut = {}) {
    QAction* a = Add(
        Id, Caption, [this, Command = std::move(Command)]() { RunView(Command); }, Shortcut);
    a->setCheckable(true);
    View.addAction(a);
    return a;
  };
  const auto toggle = [&](TActionId Id, const QString& Caption, const QKeySequence& Shortcut = {}) {
    // The row is copied into the command's capture, so the command does not depend on this local
    // reference when it runs later.
    const TSceneToggle& t = *std::find_if(std::begin(kSceneToggles), std::end(kSceneToggles),
                                          [Id](const TSceneToggle& T) { return T.Id == Id; });
    add(
        Id, Caption,
        [&window, t]() {
          // The 3D view is asked for at each click and may be absent; the command then changes
          // nothing.
          TGLSceneFrame* frame = window.SceneFrame();
          if (!frame) return;
          (frame->*t.Set)(!(frame->*t.Get)());
          // The grid switch also concerns the feature work frame, whose tools grid is invalidated
          // once the new value is set.
          if (t.Id == ShowGridAction && window.Frames().FeatureWorkFrame)
            window.Frames().FeatureWorkFrame->InvalidateToolsGrid();
        },
        Shortcut);
  };
  // Takes a pointer to a member of TDesktopFrames rather than the window itself, so the member is
  // read at click time. A window that does not exist then is skipped.
  const auto toolWindow = [&window](auto Member) {
    return [&window, Member]() {
      if (const auto& w = window.Frames().*Member) window.ToggleToolWindow(w->Widget());
    };
  };
  const auto panel = [&](TActionId Id, const QString& Caption, const QKeySequence& Shortcut) {
    const TFloatPanel p =
        std::find_if(std::begin(kFloatPanelActions), std::end(kFloatPanelActions), [Id](const TFloatPanelAction& P) {
          return P.Id == Id;
        })->Panel;
    // Flips the panel according to the mask of shown panels: with its bit set the expression gives
    // false and the panel is hidden, with the bit clear it gives true and the panel is shown.
    return add(
        Id, Caption,
        [&window, p]() { window.SetFloatPanelVisible(p, !(window.FloatPanels() & FloatPanelBit(p)), false); },
        Shortcut);
  };
  const auto alt = [](Qt::Key Key) { return QKeySequence(Qt::ALT | Key); };
  toggle(FollowToolAction, _("Follow Tool"));
  View.addSeparator();
  toggle(ShowGridAction, _("Show Grid"), alt(Qt::Key_1));
  add(ShowDROMonitorAction, _("Show DRO Monitor"), toolWindow(&TDesktopFrames::DROMonitorView), alt(Qt::Key_2));
  toggle(ShowXYZJointsLimitsAction, _("Show X/Y/Z Joints Limits"), alt(Qt::Key_3));
  toggle(ShowTCPExtentsInFeedAction, _("Show TCP Extents in Feed"), alt(Qt::Key_4));
  // isHidden() tells whether the toolbar itself was hidden, whatever the state of its parents, so
  // a hidden toolbar is shown and a shown one hidden. UpdateView sets the mark from the same test.
  add(
      ShowMachineToolBarAction, _("Show Machine Toolbar"),
      [&window]() { window.ShowMachineToolBar(window.Area(QStringLiteral("MachineToolBarPanel"))->isHidden()); },
      alt(Qt::Key_5));
  toggle(ShowMCSOriginGuideAction, _("Show MCS Origin Guide"), alt(Qt::Key_6));
  toggle(ShowActiveWCSOriginGuideAction, _("Show Active WCS Origin Guide"), alt(Qt::Key_7));
  toggle(ShowRotaryGuideForAxisAAction, _("Show Rotary Guide for Axis A"), alt(Qt::Key_8));
  toggle(ShowRotaryGuideForAxisBAction, _("Show Rotary Guide for Axis B"), alt(Qt::Key_9));
  toggle(ShowRotaryGuideForAxisCAction, _("Show Rotary Guide for Axis C"), alt(Qt::Key_0));
  toggle(ShowToolDirectionVectorAction, _("Show Tool Direction Vector"));
  // A mode used as a switch: gloa_None becomes gloa_BottomLeft, and another mode goes back to
  // gloa_None.
  add(ShowAxesArrowsAction, _("Show Axes Arrows"), [&window]() {
    if (TGLSceneFrame* frame = window.SceneFrame())
      frame->SetOriginArrowsMode(frame->OriginArrowsMode() == gloa_None ? gloa_BottomLeft : gloa_None);
  });
  toggle(ShowTCPAxesReferenceAction, _("Show TCP Axes Reference"));
  View.addSeparator();
  panel(ShowJogControlsAction, _("Show Jog Controls"), QKeySequence(Qt::Key_F1));
  panel(ShowMachiningInfoAction, _("Show Machining Info"), QKeySequence(Qt::Key_F2));
  panel(ShowPlasmaControlsAction, _("Show Plasma Parameters"), QKeySequence(Qt::Key_F4));
  panel(ShowDynamicOffsetsAction, _("Show Dynamic Offsets"), QKeySequence(Qt::Key_F5));
  panel(ShowSimulatorControlsAction, _("Show Simulator Controls"), QKeySequence(Qt::Key_F6));
  panel(ShowMDICommandsAction, _("Show MDI Commands"), QKeySequence(Qt::Key_F7));
  // Custom values come only from the desktop file: the action never runs.
  QAction* customValues = panel(ShowCustomValuesAction, _("Show Custom Values"), QKeySequence(Qt::Key_F8));
  customValues->setEnabled(false);
  customValues->setVisible(false);
  View.addSeparator();
  // The camera window belongs to a build that has one; the update hides its action otherwise.
  add(ShowCameraAction, _("Show Camera"), [&window]() {
    if (window.Frames().CameraView) window.ToggleToolWindow(window.Frames().CameraView->Widget());
  });
  // Registered under an id of its own, so that UpdateView can set the separator's visibility like
  // that of an action.
  Adopt(DebugViewSeparator, View.addSeparator());
  add(ShowLogAction, _("Show Log"), []() {})->setVisible(false);
  add(ShowCameraInfoAction, _("Show Camera Info"), []() {})->setVisible(false);
  add(ShowRuntimeDataInfoAction, _("Show Runtime Data Info"), toolWindow(&TDesktopFrames::RuntimeDataInfoView));
  add(ShowVirtualMachineEditorAction, _("Show Virtual Machine Editor"), toolWindow(&TDesktopFrames::VMSetupView));
  View.addSeparator();
  // Matched by index with kAlarmsWarningsActions: lists[2], the current warnings, goes with its
  // third row. Both must keep the same order.
  const QString lists[] = {_("Show Current Alarms"), _("Show Alarms History"), _("Show Current Warnings"),
                           _("Show Warnings History")};
  for (size_t i = 0; i < std::size(kAlarmsWarningsActions); ++i) {
    const auto [id, mode] = kAlarmsWarningsActions[i];
    // These items open a dialog and have no lasting state to mark, so the checkable default is
    // taken back.
    add(id, lists[i], [this, Mode = mode]() { ShowAlarmsWarnings(Mode); })->setCheckable(false);
  }
  View.addSeparator();
  add(
      ToogleFullscreenAction, _("Toogle Fullscreen"), [&window]() { window.ToggleFullScreen(); },
      QKeySequence(Qt::Key_F11))
      ->setCheckable(false);
  // Comes last because it appends the named views to the end of the View menu.
  BuildViewModes(View, MainPopup);
}

void TViewActions::BuildViewModes(QMenu& View, QMenu* MainPopup) {
  using enum TActionId;
  // The window is the parent, so Qt deletes the menu with it and the plain pointer needs no
  // cleanup.
  FViewModes = new QMenu(&Window());
  FViewModes->setObjectName(QStringLiteral("ViewModePopupMenu"));
  // A view-mode command, then the family's states at once.
  const auto add = [this](QMenu& Menu, TActionId Id, const QString& Caption, std::function<void()> Command) {
    // Works like RunView but refreshes the view modes instead of the View menu. After a save, the
    // matching Custom View item thus follows the Active flag of the record just written.
    Menu.addAction(Add(Id, Caption, [this, Command = std::move(Command)]() {
      Command();
      UpdateViewModes(Window().Snapshot());
    }));
  };
  // A camera moved: the CNC toolbar's view button follows at once.
  const auto zoom = [this](TGLZoomMode Mode) {
    // Returns a command with the mode bound in. The scene is looked up when the command runs;
    // without one, neither the camera nor the toolbar is touched.
    return [this, Mode]() {
      if (IDesktopSceneView* scene = Window().Frames().GLSceneFrame) {
        scene->ZoomToFit(Mode);
        Window().UpdateActions(Window().CNCToolBar());
      }
    };
  };
  const QString fixed[] = {_("Front"), _("Back"), _("Top"), _("Bottom"), _("Left"), _("Right")};
  // The captions follow the first six rows of kViewModeZooms, so fixed[2], Top, gets glzm_Top.
  for (int i = 0; i < 6; ++i) add(*FViewModes, kViewModeZooms[i].Id, fixed[i], zoom(kViewModeZooms[i].Mode));
  FViewModes->addSeparator();
  for (int n = 1; n <= 8; ++n)
    add(*FViewModes, kViewModeZooms[5 + n].Id, _("ISO %1").arg(n), zoom(kViewModeZooms[5 + n].Mode));
  FViewModes->addSeparator();
  for (int n = 1; n <= 4; ++n)
    add(*FViewModes, kCustomViews[n - 1], _("Custom View %1").arg(n), [this, n]() {
      // The stored record is read when the command runs, so a view saved after the menu was built
      // is the one restored. The view number is captured by value, since the loop is long over by
      // then.
      if (IDesktopSceneView* scene = Window().Frames().GLSceneFrame) {
        scene->SetCameraViewInfo(StoredCameraView(*Manager().ProgramSettings(), n));
        Window().UpdateActions(Window().CNCToolBar());
      }
    });
  FViewModes->addSeparator();
  QMenu* save = FViewModes->addMenu(_("Save Custom Views"));
  save->setObjectName(QStringLiteral("ViewModeSaveCustomViewsItem"));
  // A submenu is represented by its menu action; adopting that lets UpdateViewModes enable the
  // whole submenu by id.
  Adopt(ViewModeSaveCustomViewsAction, save->menuAction());
  for (int n = 1; n <= 4; ++n)
    add(*save, kSaveCustomViews[n - 1], _("View %1").arg(n), [this, n]() {
      // Overwrites the record in the program settings held in memory; this command itself writes
      // no file.
      if (TGLSceneFrame* frame = Window().SceneFrame())
        StoredCameraView(*Manager().ProgramSettings(), n) = frame->GetCameraViewInfo();
    });
  // The menu's named views (captions of their own, bound to the view-mode actions).
  const std::pair<TActionId, TActionId> named[] = {{ViewModeTopItem, ViewModeTopAction},
                                                   {ViewModeLeftItem, ViewModeLeftAction},
                                                   {ViewModeFrontItem, ViewModeFrontAction},
                                                   {ViewModeISO1Item, ViewModeISO1Action}};
  // Paired by index with the rows of the named list above.
  const QString captions[] = {_("Top View"), _("Left View"), _("Front View"), _("Isometric View")};
  for (size_t i = 0; i < std::size(named); ++i) {
    QAction* item = View.addAction(captions[i]);
    // The item runs the view-mode action by id, so it takes the same path as the popup's entry,
    // including the refresh of the toolbar and of the states.
    Actions().Add(named[i].first, item, [this, Target = named[i].second]() { Actions().Run(Target); });
    // The same QAction is put in both menus, so its text and state are shared.
    if (MainPopup) MainPopup->addAction(item);
  }
  // The view-mode button of the CNC toolbar drops the popup down.
  if (QAction* button = Action(CNCTViewModeAction)) {
    // FViewModes must exist by now. MenuButtonPopup splits the button: its main part still
    // triggers the action, while the arrow opens the menu. The cast covers a toolbar whose widget
    // for the action is missing or not a tool button.
    button->setMenu(FViewModes);
    if (auto* b = qobject_cast<QToolButton*>(Window().CNCToolBar().Bar()->widgetForAction(button)))
      b->setPopupMode(QToolButton::MenuButtonPopup);
  }
}

// UpdateView leaves these marks alone, so a change of panels has to be passed in here as the full
// mask. With only the bit of flpInfo set, the info item and its twin are checked and the other
// rows unchecked.
void TViewActions::MarkFloatPanels(TFloatPanels Panels) {
  for (const TFloatPanelAction& p : kFloatPanelActions) {
    const bool shown = (Panels & FloatPanelBit(p.Panel)) != 0;
    SetActionChecked(Action(p.Id), shown);
    SetActionChecked(Action(p.Twin), shown);
  }
}

void TViewActions::Update(const TDesktopSnapshot& S) {
  UpdateView(S);
  UpdateViewModes(S);
}

void TViewActions::UpdateView(const TDesktopSnapshot& S) {
  using enum TActionId;
  TDesktopView& window = Window();
  const TDesktopFrames& frames = window.Frames();
  // A window that was not created counts as not visible. The lambda is generic because the frames
  // are held under different types.
  const auto windowVisible = [](const auto& Window) { return Window && Window->Widget()->isVisible(); };
  // Without a 3D view the scene items keep the states they had.
  if (TGLSceneFrame* frame = window.SceneFrame()) {
    for (const TSceneToggle& t : kSceneToggles) SetActionChecked(Action(t.Id), (frame->*t.Get)());
    SetActionChecked(Action(ShowAxesArrowsAction), frame->OriginArrowsMode() == gloa_BottomLeft);
    // Must follow the loop above, which marks this item from its getter alone. The mark needs
    // both: with the option on but no extents available, the item ends up disabled and unchecked.
    const bool extents = frame->WorkExtentsAvailable();
    SetActionEnabled(Action(ShowTCPExtentsInFeedAction), extents);
    SetActionChecked(Action(ShowTCPExtentsInFeedAction), extents && frame->WorkExtentsVisible());
  }
  SetActionVisible(Action(ShowXYZJointsLimitsAction), CmdLine().Dt);
  // The loop above may have checked the item from the scene's state; while it is hidden the mark
  // is cleared, so this has to come after the loop.
  if (!CmdLine().Dt) SetActionChecked(Action(ShowXYZJointsLimitsAction), false);
  SetActionChecked(Action(ShowDROMonitorAction), windowVisible(frames.DROMonitorView));
  SetActionChecked(Action(ShowMachineToolBarAction), !window.Area(QStringLiteral("MachineToolBarPanel"))->isHidden());
  // The board is tested before it is asked, since the snapshot may hold none. Both values must
  // match: PTorchEnabled at 1 with PTorchHeightControlMode at 1 still hides the item.
  SetActionVisible(Action(ShowPlasmaControlsAction),
                   S.Board && S.Board->GetValueByName(QStringLiteral("PTorchEnabled")) == 1 &&
                       S.Board->GetValueByName(QStringLiteral("PTorchHeightControlMode")) == 2);
  // Shown just when a camera window exists, which matches the command's own test.
  SetActionVisible(Action(ShowCameraAction), frames.CameraView != nullptr);
  SetActionChecked(Action(ShowCameraAction), windowVisible(frames.CameraView));
  for (const TActionId id : {ShowLogAction, ShowCameraInfoAction}) {
    SetActionVisible(Action(id), false);
    SetActionChecked(Action(id), false);
  }
  SetActionVisible(Action(ShowRuntimeDataInfoAction), true);
  SetActionChecked(Action(ShowRuntimeDataInfoAction), windowVisible(frames.RuntimeDataInfoView));
  SetActionVisible(Action(ShowVirtualMachineEditorAction), true);
  SetActionChecked(Action(ShowVirtualMachineEditorAction), windowVisible(frames.VMSetupView));
  // The four lists can be opened only while the snapshot reports a connection.
  for (const auto& [id, mode] : kAlarmsWarningsActions) SetActionEnabled(Action(id), S.Connected);
  SetActionEnabled(Action(ToogleFullscreenAction), true);
  SetActionVisible(Action(DebugViewSeparator), true);
}

void TViewActions::UpdateViewModes(const TDesktopSnapshot&) {
  TProgramSettings& settings = *Manager().ProgramSettings();
  for (const TViewModeZoom& z : kViewModeZooms) SetActionEnabled(Action(z.Id), true);
  // A custom view can be chosen only when its stored record is marked Active, while saving into a
  // slot is possible at any time. The snapshot is not needed here; the states come from the
  // program settings.
  for (int n = 1; n <= 4; ++n) {
    SetActionEnabled(Action(kCustomViews[n - 1]), StoredCameraView(settings, n).Active);
    SetActionEnabled(Action(kSaveCustomViews[n - 1]), true);
  }
  SetActionEnabled(Action(TActionId::ViewModeSaveCustomViewsAction), true);
}
