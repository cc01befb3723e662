// The main window's answers to the CNC manager's compile events and to the board connection's state changes. While the
// project manager compiles a whole program (or an MDI command, a macro, an analysis) the window is disabled, which
// releases any jog and disables its actions, neither its own timer nor the 3D view's runs, and the work extents are
// hidden; the busy window shows the phases. Compilations from a line only disable the window. Everything runs on the main thread: the compile
// events come through synchronised calls, the connection's state through a queued call.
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
#include "vxModuleInfo.h"
#include "vxProjectManagerTypes.h"

#include <QApplication>

namespace {

bool IsFullCompileMode(int32_t Mode) {
  return Mode == cmmd_MDI || Mode == cmmd_Macro || Mode == cmmd_Program || Mode == cmmd_ProgramForAnalysis;
}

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

bool TDesktopView::BusyViewInUse() const {
  return FBusyView && !CmdLine().HideCarouselView && !APICommandRunning.load();
}

void TDesktopView::HookManager() {
  FManager.AttachGCodeEditor(*FGCodeEditor);
  FManager.OnCompileBegin = [this](void*, int32_t Mode) { CNCManagerCompileBegin(Mode); };
  FManager.OnCompileClear = [this](void*) { CNCManagerCompileClear(); };
  FManager.OnCompileEnd = [this](void*, int32_t Mode) { CNCManagerCompileEnd(Mode); };
  FManager.OnCompileMessage = [this](void*, int32_t Line, int32_t Code, int32_t, const QString&, const QString& Msg) {
    CNCManagerCompileMessage(Line, Code, Msg);
  };
  FManager.OnCompileProgress = [](void*, int32_t) {};
  FManager.OnSimulatorUpdate = [this](void*, int64_t DataIndex) { SimulatorUpdate(DataIndex); };
  FManager.ConnectionStateChangeEvents().AddHandler(
      TConnectionStateChangeMethod(this, &TDesktopView::CNCManagerConnectionStateChange));
}

void TDesktopView::UnhookManager() {
  FManager.ConnectionStateChangeEvents().RemoveHandler(
      TConnectionStateChangeMethod(this, &TDesktopView::CNCManagerConnectionStateChange));
  FManager.OnCompileBegin = nullptr;
  FManager.OnCompileClear = nullptr;
  FManager.OnCompileEnd = nullptr;
  FManager.OnCompileMessage = nullptr;
  FManager.OnCompileProgress = nullptr;
  FManager.OnSimulatorUpdate = nullptr;
  if (FGCodeEditor) FManager.DetachGCodeEditor(*FGCodeEditor);
}

void TDesktopView::CNCManagerCompileBegin(int32_t Mode) {
  try {
    if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->SetCompiling(true);
    FActiveControl = QApplication::focusWidget();
    // Disabled, the jog panel lets go of every jog command.
    setEnabled(false);
    if (IsFullCompileMode(Mode)) {
      if (FFrames.GLSceneFrame) FFrames.GLSceneFrame->SetUpdateTimerEnabled(false);
      FUpdateTimer.stop();
      UpdateView();
      // The editor's toolbar and the job commands are locked now, not at the next pass over the actions (which does
      // not come while the timer is stopped).
      const TDesktopSnapshot s = Snapshot();
      FGCodeToolsActions->UpdateToolBar(s);
      FMachineActions->UpdateMachine(s);
      RefreshFeedList();
      if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->UpdateToolsList();
      if (TGLSceneFrame* frame = SceneFrame()) {
        FWasWorkExtentsVisible = frame->WorkExtentsVisible();
        SetWorkExtents(*frame, {}, {}, false);
      }
    } else if (IsLineCompileMode(Mode)) {
      const TDesktopSnapshot s = Snapshot();
      FGCodeToolsActions->UpdateToolBar(s);
      FMachineActions->UpdateMachine(s);
    }
    if (BusyViewInUse()) {
      QString title;
      if (Mode == cmmd_ProgramForAnalysis)
        title = _("Analyzing G-Code");
      else if (IsFullCompileMode(Mode) || IsLineCompileMode(Mode))
        title = _("Compiling G-Code");
      if (!title.isEmpty()) {
        FBusyView->SetTitle(title);
        FBusyView->ShowBusy();
      }
    }
    QApplication::processEvents();
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}

void TDesktopView::CNCManagerCompileEnd(int32_t Mode) {
  try {
    if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->SetCompiling(false);
    const bool full = IsFullCompileMode(Mode);
    if (full || IsLineCompileMode(Mode)) {
      if (full) RefreshFeedList();
      if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->UpdateToolsList();
      setEnabled(true);
      // Enabled again, the window gives its actions back the states they had before it was disabled (a state set
      // while it was disabled does not stay): the editor's toolbar, the job commands and every other family are
      // brought up to date now, not at the next pass over the actions.
      UpdateActions();
      if (!FActiveControl || FActiveControl == this) FActiveControl = FGCodeEditor;
      const bool pageWithEditor = FCenterAreaMode == camdMainView || FCenterAreaMode == camdGCodeEditor ||
                                  FCenterAreaMode == camdPlasmaPlot || FCenterAreaMode == camdMachiningReport;
      // A control that cannot take the focus now keeps it where it is.
      if ((pageWithEditor || !full) && FActiveControl && FActiveControl->isEnabled()) FActiveControl->setFocus();
      if (full) {
        FUpdateTimer.start();
        UpdateView();
        TGLSceneFrame* frame = SceneFrame();
        if (frame && FProject && FProject->HasInfo()) {
          const TCNCToolPathInfo info = FProject->ToolPathInfo();
          SetWorkExtents(*frame, info.MaxTCPPositionFeed, info.MinTCPPositionFeed, FWasWorkExtentsVisible);
        }
        if (FFrames.GLSceneFrame) FFrames.GLSceneFrame->SetUpdateTimerEnabled(true);
      }
    }
    if (FFrames.MachiningReportFrame) FFrames.MachiningReportFrame->UpdateObjects(true);
    if (BusyViewInUse()) FBusyView->HideBusy();
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}

void TDesktopView::CNCManagerCompileClear() {
  try {
    RefreshFeedList();
    FManager.ResetExecutionTime();
    if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->UpdateToolsList();
    if (FFrames.MachiningReportFrame) FFrames.MachiningReportFrame->UpdateObjects(false);
    SetCompileMessageText(QString());
    if (TGLSceneFrame* frame = SceneFrame()) SetWorkExtents(*frame, {}, {}, false);
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}

void TDesktopView::CNCManagerCompileMessage(int32_t Line, int32_t Code, const QString& Msg) {
  try {
    SetCompileMessage(Line, Code, Msg);
    // Messages without a line and a code are the compiler's phases.
    if (Line == 0 && Code == 0 && FBusyView && FBusyView->IsBusyVisible())
      FBusyView->SetPhase(CompileMessagePlainText(Msg));
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}

void TDesktopView::CNCManagerConnectionStateChange(void*, TConnectionState) {
  try {
    const TDesktopSnapshot s = Snapshot();
    FActions.Update(*FCNCToolBarActions, s);
    FMachineActions->UpdateHoming(s);
    UpdateConnectionStatusText();
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
}
