// What the machine manager's tests link it to: a scene graph with a machine root, behind the scene interface the
// manager calls (the scene frame implements it in the program). Counts the update brackets and the zoom requests.
#pragma once

#include "vxGLScene.h"
#include "vxGLSceneTypes.h"
#include "vxIGLScene.h"

#include <QString>

#include <memory>
#include <vector>

class TVMTestScene : public IGLScene {
 public:
  TVMTestScene() {
    World = Scene.Objects()->AddNewChild<TGLDummyCube>();
    MachineRoot = World->AddNewChild<TGLDummyCube>();
    MachineRoot->SetName(QStringLiteral("MachineRoot"));
  }
  void AdjustNearPlaneBias() override {}
  void BeginUpdate() override {
    ++Begins;
    Scene.BeginUpdate();
  }
  void EndUpdate() override {
    ++Ends;
    Scene.EndUpdate();
  }
  void SetToolPath(std::unique_ptr<TGLLines>) override {}
  void ZoomToFit(TGLZoomMode Mode) override { Zooms.push_back(Mode); }

  TGLScene Scene;
  TGLDummyCube* World = nullptr;
  TGLDummyCube* MachineRoot = nullptr;
  int Begins = 0, Ends = 0;
  std::vector<TGLZoomMode> Zooms;
};

// The sample machines the project ships.
inline QString SampleMachineFile(const char* Machine) {
  return QStringLiteral(VX_SAMPLE_MACHINES_DIR "/%1/vm.xml").arg(QLatin1String(Machine));
}
