// The 3D view of the main window: the scene frame's widget filling the scene panel, handed to the CNC manager's project
// manager while it lives, so that compilations draw their tool path in it, a loaded program's workpiece model shows in
// it and the remote API reaches its machine model. With "/log_mesh_data" every sharp-edge update of its meshes is
// written to the CNC log.
#pragma once

#include "vxDesktopComponents.h"

class IMachineProgramLink;
class IMachineSettingsLink;
class TGLSceneFrame;
class TGLSceneFrameView;
class TProjectManager;

// The compile pipeline's project manager of this CNC manager, when it has one (tests may run with another).
TProjectManager* PipelineProjectManager(IMachineProgramLink& MachineProgram);

class TDesktopSceneView final : public IDesktopSceneView {
 public:
  TDesktopSceneView(IMachineSettingsLink& MachineSettings, IMachineProgramLink& MachineProgram, QWidget* Parent);
  // Takes the frame back from the project manager before it goes.
  ~TDesktopSceneView() override;

  QWidget* Widget() override;
  TGLSceneFrame* SceneFrame() override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ZoomToFit(int32_t Mode) override;
  void SetCameraViewInfo(const TGLSceneCameraViewInfo& Info) override;
  void SetUserMessage(const QString& Text) override;
  bool MachineAvailable() override;
  void UpdatePositions(bool ForceUpdate) override;
  void SetUpdateTimerEnabled(bool Enabled) override;
  bool LoadMachine(const QString& FileName) override;
  bool LoadScanAnalogModel(const QString& FileName) override;

  TGLSceneFrameView* View() const { return FView; }

 private:
  IMachineSettingsLink& FMachineSettings;
  IMachineProgramLink& FMachineProgram;
  TGLSceneFrameView* FView;  // parented into the scene panel
  bool FMeshDataLogged = false;
};
