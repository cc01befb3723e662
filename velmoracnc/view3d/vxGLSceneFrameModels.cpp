// The frame's camera records and view modes, the near-plane adjustment, and the meshes that are not machine parts:
// the workpiece model of the current program and the analog scan head.
#include "vxGLSceneFrame.h"

#include "vxExceptionUtils.h"
#include "vxGLOriginArrows.h"
#include "vxVMManager.h"
#include "vxView3DLog.h"

#include <QFileInfo>

namespace {

// The camera and its target as the form has them.
constexpr glm::vec3 DefaultCameraPosition{300, -150, 150};
// The camera's view from the front (and the start of the view from above).
constexpr glm::vec3 FrontCameraPosition{0, -160, 0};
// Swinging the camera up by this much reaches the top as far as the camera goes.
constexpr float TopViewPitch = -1000;

// Reads a mesh file of any kind the view knows; false when it gave no whole mesh.
bool ReadMeshFile(TGLFreeFormSharpEdges& Mesh, const QString& FileName, QString& Error) {
  switch (GetMeshFileType(FileName)) {
    case mft_OBJ:
    case mft_STL: return Mesh.LoadFromFile(FileName, &Error);
    case mft_VMG:
    case mft_VMGC: return LoadVMGFile(&Mesh, FileName, &Error);
    default: Error = QStringLiteral("not a mesh file type"); return false;
  }
}

}  // namespace

void TGLSceneFrame::AdjustNearPlaneBias() {
  const float d = FObjects.Camera->DistanceToTarget();
  if (d != FDistanceToTarget) FDistanceToTarget = d;
  // A thousandth of the distance keeps the depth resolution where the target is.
  FObjects.Camera->SetNearPlaneBias(FDistanceToTarget / 1000);
}

TGLSceneCameraViewInfo TGLSceneFrame::GetCameraViewInfo() const {
  TGLSceneCameraViewInfo info;
  info.Active = true;
  const glm::vec3 c = FObjects.Camera->Position(), t = FObjects.CameraTarget->Position();
  info.CameraX = c.x, info.CameraY = c.y, info.CameraZ = c.z;
  info.TargetX = t.x, info.TargetY = t.y, info.TargetZ = t.z;
  return info;
}

namespace {

// The camera and its target as the form sets them up, with the camera at Position.
void ResetCamera(TGLCamera& Camera, TGLDummyCube& Target, const glm::vec3& Position) {
  Camera.SetCameraStyle(csPerspective);
  Camera.SetDepthOfView(100000);
  Camera.SetDirection({1, 0, 0});
  Camera.SetUp({0, 0, 1});
  Camera.SetFocalLength(200);
  Camera.SetNearPlaneBias(1);
  Camera.SetPosition(Position);
  Camera.SetSceneScale(1);
  Target.SetDirection({1, 0, 0});
  Target.SetUp({0, 0, 1});
  Target.SetPosition(0, 0, 0);
  Target.SetScale(1, 1, 1);
}

}  // namespace

void TGLSceneFrame::SetCameraViewInfo(const TGLSceneCameraViewInfo& Info) {
  if (!Info.Active) return;
  TBatch batch(*this);
  const float s0 = FObjects.MCSOriginArrows->Scale().x;
  const float d0 = FObjects.Camera->DistanceToTarget();
  ResetCamera(*FObjects.Camera, *FObjects.CameraTarget, DefaultCameraPosition);
  ScaleOriginMarkers(1);
  FObjects.Camera->SetPosition(Info.CameraX, Info.CameraY, Info.CameraZ);
  FObjects.CameraTarget->SetPosition(Info.TargetX, Info.TargetY, Info.TargetZ);
  const float d1 = FObjects.Camera->DistanceToTarget();
  // The markers keep the size on the screen they had before (no ratio from a camera that stood on its target).
  if (d0 > 0) ScaleOriginMarkers(float(s0 * (d1 / d0)));
  if (FOriginArrows) FOriginArrows->UpdateAll();
  AdjustNearPlaneBias();
}

void TGLSceneFrame::SetViewMode(TGLSceneViewMode Value) {
  FViewMode = Value;
  switch (Value) {
    case scvm_Top:
      ResetCamera(*FObjects.Camera, *FObjects.CameraTarget, FrontCameraPosition);
      FObjects.Camera->MoveAroundTarget(TopViewPitch, 0);
      break;
    case scvm_Front: ResetCamera(*FObjects.Camera, *FObjects.CameraTarget, FrontCameraPosition); break;
    case scvm_ISO: ResetCamera(*FObjects.Camera, *FObjects.CameraTarget, DefaultCameraPosition); break;
    default: return;  // scvm_Left has no camera set-up of its own
  }
  ScaleOriginMarkers(1);
}

// ---------------------------------------------------------------------------------------------------------------------
// Meshes.

void TGLSceneFrame::ClearModel() {
  FModelAvailable = false;
  FModelTransparency = 0;
  FModel->SetVisible(false);
  FModel->ClearMeshObjects();
  FModel->ClearEdges();
  FModel->MeshChanged();
}

void TGLSceneFrame::LoadModel(const QString& FileName) {
  TBatch batch(*this);
  ClearModel();
  FModelTransparency = 100;
  const bool loaded = CallProtected(lcView3D, Q_FUNC_INFO, [&] {
    QString error;
    if (!ReadMeshFile(*FModel, FileName, error)) {
      qCInfo(lcView3D) << "3D view: workpiece model not read:" << FileName << error;
      return false;
    }
    FModel->SetEdgesAngle(25);
    FModel->SetEdgesColor({0, 0, 0, 1});
    FModel->SetEdgesSize(1);
    FModel->SetEdgesVisible(true);
    ApplyModelMaterial();
    FModel->SetVisible(true);
    FModelAvailable = true;
    return true;
  });
  if (!loaded) ClearModel();
}

void TGLSceneFrame::LoadScanAnalogModel(const QString& FileName) {
  const auto clear = [this] {
    FScanAnalogModelAvailable = false;
    TGLFreeFormSharpEdges* m = FObjects.ToolScanAnalogModel;
    m->SetVisible(false);
    m->ClearMeshObjects();
    m->ClearEdges();
    m->MeshChanged();
  };
  clear();
  if (!QFileInfo(FileName).isFile()) return;
  const bool loaded = CallProtected(lcView3D, Q_FUNC_INFO, [&] {
    // A new mesh in place of the old one, so nothing of the old mesh's state is left.
    TGLDummyCube* group = FObjects.ToolScanAnalog;
    group->TakeChild(FObjects.ToolScanAnalogModel);
    auto* m = group->AddNewChild<TGLFreeFormSharpEdges>();
    m->SetName(QStringLiteral("ToolScanAnalogModel"));
    FObjects.ToolScanAnalogModel = m;
    m->SetEdgesVisible(true);
    QString error;
    if (!ReadMeshFile(*m, FileName, error)) {
      qCInfo(lcView3D) << "3D view: scan head model not read:" << FileName << error;
      return false;
    }
    m->ModifyMaterial([](TGLMaterial& M) {
      M.MaterialLibrary.reset();
      M.LibMaterialName.clear();
      M.FaceCulling = fcNoCull;
      M.BlendingMode = bmOpaque;
      M.BackProperties.Diffuse.a = 1;
      M.FrontProperties.Diffuse.a = 1;
      M.FrontProperties.Emission = {0.1f, 0.1f, 0.1f, 1};
    });
    m->SetPosition(0, 0, 0);
    m->SetVisible(true);
    FScanAnalogModelAvailable = true;
    return true;
  });
  if (!loaded) clear();
}

void TGLSceneFrame::LoadMachine(const QString& FileName) { FVMManager->LoadMachine(FileName); }
