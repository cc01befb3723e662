/*
 * Carries the CNC manager's events into the main window. Hook installs the handlers, and from then
 * on a compilation in a full or line mode disables the window at its begin and enables it again at
 * its end. A full mode also stops the timers of the window and of the 3D view in between and hides
 * the work extents. FActiveControl and FWasWorkExtentsVisible carry the focus and the extents'
 * visibility from begin to end, so the two calls must come as a pair with the same mode. The scan
 * calculation goes the same way from begin to end and shares FActiveControl with the compilations.
 */
#include "vxDesktopCompileEvents.h"

#include "vxDesktopView.h"

#include "vxAPICommandRunning.h"
#include "vxAppUiLog.h"
#include "vxCNCManager.h"
#include "vxCompileMessageMarkup.h"
#include "vxExceptionUtils.h"
#include "vxCNCToolBarActions.h"
#include "vxGCodeEditor.h"
#include "vxGCodeToolsActions.h"
#include "vxMachineActions.h"
#include "vxGLSceneFrame.h"
#include "vxGNUGetTextUtils.h"
#include "vxStatusBarFrame.h"
#include "vxModuleInfo.h"
#include "vxProjectManagerTypes.h"

#include <QApplication>

namespace {

// Selects the longer path through CompileBegin and CompileEnd, the one that stops the timers and
// hides the extents.
bool IsFullCompileMode(int32_t Mode) {
  return Mode == cmmd_MDI || Mode == cmmd_Macro || Mode == cmmd_Program || Mode == cmmd_ProgramForAnalysis;
}

// Has no mode in common with the full modes, so the two tests can be used as alternatives. These
// modes leave both timers running and the extents as they are.
bool IsLineCompileMode(int32_t Mode) {
  return Mode == cmmd_ProgramFromLine || Mode == cmmd_ProgramForResume || Mode == cmmd_ProgramForResumeFromLine;
}

// Sets the scene's six work-extent limits (maximum X, Y, Z, minimum X, Y, Z) and shows or hides the extents, in one
// update bracket.
void SetWorkExtents(TGLSceneFrame& Frame, const TCNCCartesianData& Max, const TCNCCartesianData& Min, bool Visible) {
  Frame.BeginUpdate();
  Frame.SetWorkExtentsMaxX(Max.X);
  Frame.SetWorkExtentsMaxY(Max.Y);
  Frame.SetWorkExtentsMaxZ(Max.Z);
  Frame.SetWorkExtentsMinX(Min.X);
  Frame.SetWorkExtentsMinY(Min.Y);
  Frame.SetWorkExtentsMinZ(Min.Z);
  Frame.SetWorkExtentsVisible(Visible);
  Frame.EndUpdate();
}

}  // namespace

// The view is tested first, so a true result also tells the caller that BusyView() is not null.
bool TDesktopCompileEvents::BusyViewInUse() const {
  return FWindow.BusyView() && !CmdLine().HideCarouselView && !APICommandRunning.load();
}

// The lambdas capture this, so Unhook has to run before the object is destroyed. The On...
// callbacks hold one function each and are overwritten here, while the connection event keeps a
// list to which this object is added.
void TDesktopCompileEvents::Hook() {
  TCNCManager& manager = FWindow.Manager();
  manager.OnCompileBegin = [this](void*, int32_t Mode) { CompileBegin(Mode); };
  manager.OnCompileClear = [this](void*) { CompileClear(); };
  manager.OnCompileEnd = [this](void*, int32_t Mode) { CompileEnd(Mode); };
  // The sender and the fourth and fifth arguments are dropped; the window uses the line, the code
  // and the last text.
  manager.OnCompileMessage = [this](void*, int32_t Line, int32_t Code, int32_t, const QString&, const QString& Msg) {
    CompileMessage(Line, Code, Msg);
  };
  // An empty function, not nullptr: progress reports are accepted and show nothing.
  manager.OnCompileProgress = [](void*, int32_t) {};
  manager.OnSimulatorUpdate = [this](void*, int64_t DataIndex) { SimulatorUpdate(DataIndex); };
  manager.ConnectionStateChangeEvents().AddHandler(
      TConnectionStateChangeMethod(this, &TDesktopCompileEvents::ConnectionStateChange));
}

void TDesktopCompileEvents::Unhook() {
  TCNCManager& manager = FWindow.Manager();
  // Names the same object and method as Hook did, which is how the entry is told from other
  // handlers in the list.
  manager.ConnectionStateChangeEvents().RemoveHandler(
      TConnectionStateChangeMethod(this, &TDesktopCompileEvents::ConnectionStateChange));
  manager.OnCompileBegin = nullptr;
  manager.OnCompileClear = nullptr;
  manager.OnCompileEnd = nullptr;
  manager.OnCompileMessage = nullptr;
  manager.OnCompileProgress = nullptr;
  manager.OnSimulatorUpdate = nullptr;
}

void TDesktopCompileEvents::CompileBegin(int32_t Mode) {
  try {
    TDesktopFrames& frames = FWindow.Frames();
    if (frames.FeatureWorkFrame) frames.FeatureWorkFrame->SetCompiling(true);
    // Has to be read before the window is disabled, because Qt takes the focus from a disabled
    // widget. The QPointer becomes null if the control is destroyed during the compilation.
    FActiveControl = QApplication::focusWidget();
    // Disabled, the jog panel lets go of every jog command.
    FWindow.setEnabled(false);
    if (IsFullCompileMode(Mode)) {
      if (frames.GLSceneFrame) frames.GLSceneFrame->SetUpdateTimerEnabled(false);
      FWindow.UpdateTimer().stop();
      // Called by hand because the stopped timer brings no further refresh until CompileEnd.
      FWindow.UpdateView();
      // The editor's toolbar and the job commands are locked now, not at the next pass over the actions (which does
      // not come while the timer is stopped).
      const TDesktopSnapshot s = FWindow.Snapshot();
      FWindow.GCodeToolsActions().UpdateToolBar(s);
      FWindow.MachineActions().UpdateMachine(s);
      FWindow.EditorLink().RefreshFeedList();
      if (frames.FeatureWorkFrame) frames.FeatureWorkFrame->UpdateToolsList();
      if (TGLSceneFrame* frame = FWindow.SceneFrame()) {
        // Read before the next call hides the extents; CompileEnd applies it together with the new
        // limits.
        FWasWorkExtentsVisible = frame->WorkExtentsVisible();
        SetWorkExtents(*frame, {}, {}, false);
      }
    } else if (IsLineCompileMode(Mode)) {
      // The timer still runs in these modes, but the next pass may be up to 250 ms away, so the
      // commands are locked at once.
      const TDesktopSnapshot s = FWindow.Snapshot();
      FWindow.GCodeToolsActions().UpdateToolBar(s);
      FWindow.MachineActions().UpdateMachine(s);
    }
    if (BusyViewInUse()) {
      QString title;
      // Analysis is also a full mode, so it is tested first; in the other order it would get the
      // compiling title. A mode of neither group leaves the title empty and brings up no busy
      // window.
      if (Mode == cmmd_ProgramForAnalysis)
        title = _("Analyzing G-Code");
      else if (IsFullCompileMode(Mode) || IsLineCompileMode(Mode))
        title = _("Compiling G-Code");
      if (!title.isEmpty()) {
        FWindow.BusyView()->SetTitle(title);
        FWindow.BusyView()->ShowBusy();
      }
    }
    // Lets Qt paint the disabled window and the busy window before the handler returns to the
    // compilation. Other waiting events are handled here as well.
    QApplication::processEvents();
  } catch (...) {
    // Logged and not passed on, so a failed refresh does not reach the manager that raised the
    // event.
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}

void TDesktopCompileEvents::CompileEnd(int32_t Mode) {
  try {
    TDesktopFrames& frames = FWindow.Frames();
    if (frames.FeatureWorkFrame) frames.FeatureWorkFrame->SetCompiling(false);
    const bool full = IsFullCompileMode(Mode);
    if (full || IsLineCompileMode(Mode)) {
      if (full) FWindow.EditorLink().RefreshFeedList();
      if (frames.FeatureWorkFrame) frames.FeatureWorkFrame->UpdateToolsList();
      // Comes before the focus step: a child of a disabled window reports isEnabled() as false and
      // would be passed over there.
      FWindow.setEnabled(true);
      // Enabled again, the window gives its actions back the states they had before it was disabled (a state set
      // while it was disabled does not stay): the editor's toolbar, the job commands and every other family are
      // brought up to date now, not at the next pass over the actions.
      FWindow.UpdateActions();
      // The editor stands in when nothing had the focus, when the control is gone or when it was
      // the window itself.
      if (!FActiveControl || FActiveControl == &FWindow) FActiveControl = FWindow.GCodeEditor();
      // After a full compilation the focus moves only on the four pages named here, after one from
      // a line on any page. An MDI command that ends on another page therefore leaves the focus
      // where it is.
      const TCenterAreaMode mode = FWindow.CenterAreaMode();
      const bool pageWithEditor =
          mode == camdMainView || mode == camdGCodeEditor || mode == camdPlasmaPlot || mode == camdMachiningReport;
      // A control that cannot take the focus now keeps it where it is.
      if ((pageWithEditor || !full) && FActiveControl && FActiveControl->isEnabled()) FActiveControl->setFocus();
      if (full) {
        FWindow.UpdateTimer().start();
        FWindow.UpdateView();
        TGLSceneFrame* frame = FWindow.SceneFrame();
        // Without tool-path information the extents stay hidden and the remembered visibility is
        // not applied.
        if (frame && FWindow.Project() && FWindow.Project()->HasInfo()) {
          const TCNCToolPathInfo info = FWindow.Project()->ToolPathInfo();
          SetWorkExtents(*frame, info.MaxTCPPositionFeed, info.MinTCPPositionFeed, FWasWorkExtentsVisible);
        }
        // Started last, so that the view's own updates resume with the new limits in place.
        if (frames.GLSceneFrame) frames.GLSceneFrame->SetUpdateTimerEnabled(true);
      }
    }
    if (frames.MachiningReportFrame) frames.MachiningReportFrame->UpdateObjects(true);
    if (BusyViewInUse()) FWindow.BusyView()->HideBusy();
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}

// Leaves FWasWorkExtentsVisible alone, so a clear between a begin and its end does not lose the
// visibility to restore.
void TDesktopCompileEvents::CompileClear() {
  try {
    TDesktopFrames& frames = FWindow.Frames();
    FWindow.EditorLink().RefreshFeedList();
    FWindow.Manager().ResetExecutionTime();
    if (frames.FeatureWorkFrame) frames.FeatureWorkFrame->UpdateToolsList();
    if (frames.MachiningReportFrame) frames.MachiningReportFrame->UpdateObjects(false);
    FWindow.EditorLink().SetCompileMessageText(QString());
    if (TGLSceneFrame* frame = FWindow.SceneFrame()) SetWorkExtents(*frame, {}, {}, false);
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}

// The editor link gets Msg as it came, the busy window only its plain text.
void TDesktopCompileEvents::CompileMessage(int32_t Line, int32_t Code, const QString& Msg) {
  try {
    FWindow.EditorLink().SetCompileMessage(Line, Code, Msg);
    // Messages without a line and a code are the compiler's phases.
    if (Line == 0 && Code == 0 && FWindow.BusyView() && FWindow.BusyView()->IsBusyVisible())
      FWindow.BusyView()->SetPhase(CompileMessagePlainText(Msg));
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}

// Ignores the state it is given. The call is queued, and the status text asks the manager for the
// present state, so a late call still shows the newest one.
void TDesktopCompileEvents::ConnectionStateChange(void*, TConnectionState) {
  try {
    const TDesktopSnapshot s = FWindow.Snapshot();
    FWindow.Actions().Update(FWindow.CNCToolBar(), s);
    FWindow.MachineActions().UpdateHoming(s);
    UpdateConnectionStatusText();
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}

void TDesktopCompileEvents::UpdateConnectionStatusText() {
  QString text;
  switch (FWindow.Manager().ConnectionState()) {
    case cncs_Disconnected: text = _("CNC Board is disconnected"); break;
    case cncs_Connecting: text = _("CNC Board is connecting"); break;
    case cncs_Connected: text = _("CNC Board is connected"); break;
    // The tags stay outside the translated string, so a translation holds only words.
    case cncs_Error:
      text = QStringLiteral("<FONT color=\"#FF0000\"><B>") + _("CNC Board in connection error") +
             QStringLiteral("</B></FONT>");
      break;
  }
  FWindow.StatusBarFrame()->UpdateStatusBarText(sbfConnection, text, false);
}

// A hidden oscilloscope is skipped and loses nothing, since DataIndex is a position and not a
// step: the next call after it is shown puts the cursor right.
void TDesktopCompileEvents::SimulatorUpdate(int64_t DataIndex) {
  TDesktopFrames& frames = FWindow.Frames();
  if (frames.GLSceneFrame) frames.GLSceneFrame->UpdatePositions(false);
  if (frames.SimulatorPlotView && frames.SimulatorPlotView->Widget()->isVisible())
    frames.SimulatorPlotView->SetCursorTrackAt(DataIndex);
}

// Needs a ScanCalculateEnd afterwards, which starts both timers again. FActiveControl holds a
// single control, so a scan and a compilation have to follow one another and not nest.
void TDesktopCompileEvents::ScanCalculateBegin() {
  TDesktopFrames& frames = FWindow.Frames();
  if (frames.GLSceneFrame) frames.GLSceneFrame->SetUpdateTimerEnabled(false);
  FActiveControl = QApplication::focusWidget();
  FWindow.setEnabled(false);
  FWindow.UpdateTimer().stop();
  if (BusyViewInUse()) {
    FWindow.BusyView()->SetTitle(_("Analyzing Scanned Data"));
    FWindow.BusyView()->ShowBusy();
  }
  QApplication::processEvents();
}

void TDesktopCompileEvents::ScanCalculateEnd() {
  FWindow.setEnabled(true);
  // The same fallback to the editor as in CompileEnd, but FActiveControl itself is not changed.
  QWidget* target = FActiveControl && FActiveControl != &FWindow ? FActiveControl.data() : FWindow.GCodeEditor();
  const TCenterAreaMode mode = FWindow.CenterAreaMode();
  // Asks more of the control than CompileEnd does: it must also be visible and accept the focus,
  // so one on a page that was hidden meanwhile is passed over.
  const bool focusPage =
      mode == camdMainView || mode == camdGCodeEditor || mode == camdPlasmaPlot || mode == camdMachiningReport;
  if (focusPage && target && target->isVisible() && target->isEnabled() && target->focusPolicy() != Qt::NoFocus)
    target->setFocus();
  FWindow.UpdateTimer().start();
  TDesktopFrames& frames = FWindow.Frames();
  if (frames.GLSceneFrame) frames.GLSceneFrame->SetUpdateTimerEnabled(true);
  if (BusyViewInUse()) FWindow.BusyView()->HideBusy();
}

// A text that arrives while the busy window is hidden is dropped, not kept for its next showing.
void TDesktopCompileEvents::ScanCalculateMessage(const QString& Text) {
  IBusyView* busy = FWindow.BusyView();
  if (busy && busy->IsBusyVisible()) busy->SetPhase(Text);
}
