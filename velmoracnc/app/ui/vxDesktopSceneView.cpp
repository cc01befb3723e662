/*
 * Wraps the scene frame's widget behind the interface the main window uses, passing calls on to
 * the frame with little logic of its own. Construction registers the frame with the pipeline's
 * project manager and destruction withdraws it, so the project manager must outlive this object or
 * be gone from the link by then.
 */
#include "vxDesktopSceneView.h"

#include "vxCNCManagerRoles.h"
#include "vxGLMeshUtils.h"
#include "vxGLSceneFrameView.h"
#include "vxProjectManager.h"
#include "vxProjectManagerLink.h"

// A null link or one of another type fails the cast and gives nullptr, so callers test the result.
TProjectManager* PipelineProjectManager(IMachineProgramLink& MachineProgram) {
  auto* link = dynamic_cast<TProjectManagerLink*>(MachineProgram.ProjectManager());
  return link ? &link->ProjectManager() : nullptr;
}

TDesktopSceneView::TDesktopSceneView(IMachineSettingsLink& MachineSettings, IMachineProgramLink& MachineProgram,
                                     QWidget* Parent)
    : FMachineSettings(MachineSettings), FMachineProgram(MachineProgram), FView(new TGLSceneFrameView(Parent)) {
  FView->setObjectName(QStringLiteral("GLSceneFrame"));
  FView->setFocusPolicy(Qt::NoFocus);
  // The position feed is connected when the window is shown.
  FView->Frame().OnUpdatePositionsAndToolInfo = nullptr;
  // Always the target: the mesh data is written only while the switch is on, which may change at run time.
  if (FMachineSettings.CNCLogManager()) {
    SetMeshDataLog(FMachineSettings.CNCLogManager());
    // Lets the destructor clear the log target only when this view set it.
    FMeshDataLogged = true;
  }
  if (TProjectManager* project = PipelineProjectManager(FMachineProgram)) project->SetGLSceneFrame(&FView->Frame());
}

TDesktopSceneView::~TDesktopSceneView() {
  if (TProjectManager* project = PipelineProjectManager(FMachineProgram)) project->DetachGLSceneFrame(&FView->Frame());
  if (FMeshDataLogged) SetMeshDataLog(nullptr);
  // Deleting a child widget also removes it from its Qt parent, so the parent does not delete it
  // again. The parent must still be alive here, since its own destruction would already have
  // deleted the view.
  delete FView;
}

QWidget* TDesktopSceneView::Widget() { return FView; }
TGLSceneFrame* TDesktopSceneView::SceneFrame() { return &FView->Frame(); }
void TDesktopSceneView::BeginUpdate() { FView->Frame().BeginUpdate(); }
void TDesktopSceneView::EndUpdate() { FView->Frame().EndUpdate(); }
void TDesktopSceneView::ZoomToFit(int32_t Mode) { FView->Frame().ZoomToFit(static_cast<TGLZoomMode>(Mode)); }
void TDesktopSceneView::SetCameraViewInfo(const TGLSceneCameraViewInfo& Info) {
  FView->Frame().SetCameraViewInfo(Info);
}
void TDesktopSceneView::SetUserMessage(const QString& Text) { FView->Frame().SetUserMessage(Text); }
bool TDesktopSceneView::MachineAvailable() { return FView->Frame().MachineAvailable(); }
void TDesktopSceneView::UpdatePositions(bool ForceUpdate) { FView->Frame().UpdatePositions(ForceUpdate); }

void TDesktopSceneView::SetUpdateTimerEnabled(bool Enabled) {
  QTimer& timer = FView->Frame().UpdateTimer();
  // Starting a running QTimer restarts its interval, so repeated enabling would keep putting off
  // the next tick.
  if (Enabled && !timer.isActive()) timer.start();
  if (!Enabled) timer.stop();
}

bool TDesktopSceneView::LoadMachine(const QString& FileName) {
  FView->Frame().LoadMachine(FileName);
  // The result is whether the frame has a machine after the call, not a status returned by the
  // load.
  return FView->Frame().MachineAvailable();
}

bool TDesktopSceneView::LoadScanAnalogModel(const QString& FileName) {
  FView->Frame().LoadScanAnalogModel(FileName);
  return FView->Frame().ScanAnalogModelAvailable();
}
