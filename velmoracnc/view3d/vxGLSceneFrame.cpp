// The frame's life, its batched update, the scene interface with the tool-path hand-over across threads, the resize
// delay and the render hooks.
#include "vxGLSceneFrame.h"

#include "vxExceptionUtils.h"
#include "vxGLOriginArrows.h"
#include "vxGLSceneHelpers.h"
#include "vxModuleInfo.h"
#include "vxTimeUtils.h"
#include "vxSysUtils.h"
#include "vxToolPathManager.h"
#include "vxVMCheck.h"
#include "vxVMGeometryLink.h"
#include "vxVMManager.h"
#include "vxView3DLog.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The host of a frame without a window: a buffer of its own, no rendering context, never shown.
class THeadlessHost final : public IGLSceneFrameHost {
 public:
  TGLSceneBuffer& SceneBuffer() override { return FBuffer; }
  bool HasRenderingContext() override { return false; }
  bool HardwareAccelerated() override { return false; }
  bool FrameVisible() override { return false; }
  void SetFrameColor(TColor) override {}
  void Repaint() override {}
  void ApplyAntiAliasing() override {}
  bool LoadPicture(const QString&, TGLTextureImage&) override { return false; }

 private:
  TGLSceneBuffer FBuffer;
};

}  // namespace

TGLSceneFrameOptions TGLSceneFrameOptions::FromEnvironment() {
  TGLSceneFrameOptions o;
  o.HypervisorDetected = HypervisorPresent();
  o.DisableHUDSprites = CmdLine().DisableGlHudSprites;
  o.DisableAntiAliasing = CmdLine().DisableGlAntialiasing;
  return o;
}

// ---------------------------------------------------------------------------------------------------------------------
// Life.

TGLSceneFrame::TGLSceneFrame(IGLSceneFrameHost* Host, const TGLSceneFrameOptions& Options, QObject* Parent)
    : QObject(Parent), FHost(Host), FOptions(Options) {
  if (!FHost) {
    FOwnHost = std::make_unique<THeadlessHost>();
    FHost = FOwnHost.get();
  }
  FLink = std::make_shared<TGLSceneFrameLink>(this);
  FUpdateTimer.setInterval(UpdateTimerIntervalMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, [this] {
    CallProtected(lcView3D, "TGLSceneFrame::UpdateTimer", [this] {
      UpdateTimerTimer();
      return true;
    });
  });

  // The scene's objects; the state fields have their initial values (declarations) and the records their Init.
  FKinematicsInfo.Init();
  FPositions.Init();
  FToolInfo.Init();
  CreateObjectTree();
  TGLSceneBuffer& buffer = FHost->SceneBuffer();
  buffer.SetScene(&FGLScene);
  buffer.SetCamera(FObjects.Camera);
  buffer.SetBackgroundColor({0, 0, 0, 1});
  buffer.SetAmbientColor({0.4f, 0.4f, 0.4f, 1});

  // The axes marker at the tool tip: X and Y axes shown in their colours and widths, Z hidden.
  TGLDummyCube* tcp = FObjects.TCPAxesReference;
  tcp->SetVisible(false);
  const TGLColor xColor = ColorToGLColor(FTCPAxesReferenceXColor), yColor = ColorToGLColor(FTCPAxesReferenceYColor);
  tcp->SetAxisInfo(0, {true, xColor, xColor, 0xFFFF, FTCPAxesReferenceXSize});
  tcp->SetAxisInfo(1, {true, yColor, yColor, 0xFFFF, FTCPAxesReferenceYSize});
  tcp->SetAxisInfo(2, {false, {1, 1, 1, 1}, {1, 1, 1, 1}, 0xFFFF, 1.5f});

  // The lights.
  SetupLights();

  // The tool-path manager, with the frame's scene interface.
  FToolPathManager = std::make_unique<TToolPathManager>(FLink);

  // Fonts of the axis texts and of the grid label.
  FAxisBitmapFont = std::make_shared<TGLBitmapFont>();
  FAxisBitmapFont->SetAntiAliased(false);
  FAxisBitmapFont->SetFontName(QStringLiteral("MS Sans Serif"));
  FAxisBitmapFont->SetPointSize(9);
  FAxisBitmapFont->SetMagFilter(tfLinear);
  FAxisBitmapFont->SetMinFilter(tfNearest);
  FGridBitmapFont = std::make_shared<TGLBitmapFont>();
  FGridBitmapFont->SetAntiAliased(true);
  FGridBitmapFont->SetFontName(QStringLiteral("Tahoma"));
  FGridBitmapFont->SetPointSize(40);
  FGridBitmapFont->SetMagFilter(tfNearest);
  FGridBitmapFont->SetMinFilter(tfNearest);
  FObjects.GridText->SetBitmapFont(FGridBitmapFont);

  // The workpiece model, last child of the tool-path set; drawn in its own material.
  FModel = FObjects.ToolPathSet->AddNewChild<TGLFreeFormSharpEdges>();
  FModel->SetName(QStringLiteral("Model"));
  FModel->SetUseMeshMaterials(false);
  FModel->SetVisible(false);

  // The head-up message.
  TGLBaseSceneObject* root = FGLScene.Objects();
  FUserMessageHudBitmapFont = std::make_shared<TGLBitmapFont>();
  FUserMessageHudBitmapFont->SetColor(ColorToGLColor(0x0000FFFF));
  FUserMessageHudBitmapFont->SetFontName(QStringLiteral("Tahoma"));
  FUserMessageHudBitmapFont->SetPointSize(22);
  FUserMessageHud = root->AddNewChild<TGLHUDText>();
  FUserMessageHud->SetName(QStringLiteral("UserMessageHud"));
  FUserMessageHud->SetBitmapFont(FUserMessageHudBitmapFont);
  FUserMessageHud->SetVisible(false);

  // The virtual machine manager builds under MachineRoot.
  FVMManager = std::make_unique<TVMManager>();
  FVMManager->LinkScene(FLink.get(), FObjects.MachineRoot);
  FVMGeometry = std::make_unique<TVMGeometryLink>(*FVMManager);

  // The three labels of the work extents.
  FWorkExtentsBitmapFont = std::make_shared<TGLBitmapFont>();
  FWorkExtentsBitmapFont->SetFontName(QStringLiteral("MS Sans Serif"));
  FWorkExtentsBitmapFont->SetPointSize(9);
  for (auto [field, name] : {std::pair{&FWorkExtentsHudTextDepth, "WorkExtentsHudTextDepth"},
                             std::pair{&FWorkExtentsHudTextHeight, "WorkExtentsHudTextHeight"},
                             std::pair{&FWorkExtentsHudTextWidth, "WorkExtentsHudTextWidth"}}) {
    *field = root->AddNewChild<TGLHUDText>();
    (*field)->SetName(QLatin1String(name));
    (*field)->SetBitmapFont(FWorkExtentsBitmapFont);
    (*field)->SetVisible(false);
  }

  // The origin-arrows overlay, unless the machine or the command line rules it out.
  if (FOptions.OriginArrowsAllowed()) {
    FOriginArrows = root->AddNewChild<TGLOriginArrows>();
    FOriginArrows->SetName(QStringLiteral("OriginArrows"));
    FOriginArrows->SetSceneViewer(&buffer);
    FOriginArrows->SetDirection({0, 0, 1});
    FOriginArrows->SetUp({0, 1, 0});
    FOriginArrows->SetMode(gloa_BottomLeft);
    FOriginArrows->SetOffsetX(0);
    FOriginArrows->SetOffsetY(0);
  }

  // The grid lies at height 0 until the owner says otherwise.
  const glm::vec3 grid = FObjects.Grid->Position();
  FObjects.Grid->SetPosition(grid.x, grid.y, 0);

  // The camera.
  TGLCamera* camera = FObjects.Camera;
  camera->SetCameraStyle(csPerspective);
  camera->SetDepthOfView(1000000);
  camera->SetFocalLength(200);
  camera->SetSceneScale(1);
  AdjustNearPlaneBias();

  // Nothing is rebuilt yet without a rendering context or while hidden; the first batch after showing does it.
  RebuildScene();
}

IVMGeometry* TGLSceneFrame::VMGeometry() { return FVMGeometry.get(); }

TGLSceneFrame::~TGLSceneFrame() {
  FDestroying = true;
  FUpdateTimer.stop();
  CallProtected(lcView3D, Q_FUNC_INFO, [this] {
    FToolPathManager->Clear();
    FVMManager->LinkScene(nullptr, nullptr);
    return true;
  });
  FVMGeometry.reset();
  FVMManager.reset();
  FToolPathManager.reset();
  FLink->Detach();
  FHost->SceneBuffer().SetScene(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------------
// Batched update.

void TGLSceneFrame::BeginUpdate() {
  FGLScene.BeginUpdate();
  ++FUpdateCount;
}

void TGLSceneFrame::EndUpdate() {
  if (FUpdateCount <= 0) {
    FUpdateCount = 0;
    return;
  }
  --FUpdateCount;
  if (FUpdateCount == 0) RebuildScene();
  FGLScene.EndUpdate();
}

// ---------------------------------------------------------------------------------------------------------------------
// Tool path.

void TGLSceneFrame::SetToolPath(std::unique_ptr<TGLLines> Lines) {
  TBatch batch(*this);
  TGLDummyCube* set = FObjects.ToolPathSet;
  if (FToolPath) {
    std::unique_ptr<TGLBaseSceneObject> old = set->TakeChild(FToolPath);
    FToolPath = nullptr;
  }
  if (!Lines) return;
  auto object = std::make_unique<TGLLineSetObject>();
  object->SetName(QStringLiteral("ToolPath"));
  object->SetLines(std::move(Lines));
  // First child of the tool-path set: the path moves with the workpiece side of the kinematics.
  FToolPath = static_cast<TGLLineSetObject*>(set->Insert(0, std::move(object)));
}

// ---------------------------------------------------------------------------------------------------------------------
// Resize and update cycle.

void TGLSceneFrame::ScheduleDelayedRebuild() {
  FNeedResizingActions = true;
  FNeedResizingElapsedTime = Clock().NowMs() + ResizeRebuildDelayMs;
}

void TGLSceneFrame::Resizing() {
  ScheduleDelayedRebuild();
  FBackgroundHasChanged = true;
  UpdateBackground();
}

void TGLSceneFrame::UpdateTimerTimer() {
  if (!FHost->FrameVisible()) return;
  UpdateWorkExtentsLabels();
  UpdatePositions(false);
  if (FNeedResizingActions && Clock().NowMs() > FNeedResizingElapsedTime) {
    FNeedResizingActions = false;
    FNeedResizingElapsedTime = 0;
    BeginUpdate();
    EndUpdate();
  }
}

void TGLSceneFrame::GLSceneViewerAfterRender() {
  if (FOriginArrows) FOriginArrows->UpdateAll();
}

// ---------------------------------------------------------------------------------------------------------------------
// Zoom.

void TGLSceneFrame::ScaleOriginMarkers(float Scale) {
  const glm::vec3 s(Scale, Scale, Scale);
  FObjects.MCSOriginArrows->SetScale(s);
  FObjects.MCSOriginLines->SetScale(s);
  FObjects.WCSOriginDisk->SetScale(s);
}

void TGLSceneFrame::ZoomToFit(TGLZoomMode Mode) {
  const float s0 = FObjects.MCSOriginArrows->Scale().x;
  const float d0 = FObjects.Camera->DistanceToTarget();
  ZoomSceneToFit(FLink.get(), FHost->SceneBuffer(), FObjects.World, Mode);
  const float d1 = FObjects.Camera->DistanceToTarget();
  // A camera standing on its target gives no ratio: the markers keep their scale.
  if (d0 > 0) ScaleOriginMarkers(float(s0 * (d1 / d0)));
  if (FOriginArrows) FOriginArrows->UpdateAll();
}

// ---------------------------------------------------------------------------------------------------------------------
// The scene interface.

TGLSceneFrameLink::TGLSceneFrameLink(TGLSceneFrame* Frame) : FFrame(Frame), FMainThread(Frame->thread()) {}

TGLSceneFrame* TGLSceneFrameLink::MainThreadFrame(const char* What) const {
  if (QThread::currentThread() != FMainThread) {
    qCWarning(lcView3D) << "3D scene:" << What << "called off the main thread; ignored";
    return nullptr;
  }
  return FFrame;
}

void TGLSceneFrameLink::AdjustNearPlaneBias() {
  if (TGLSceneFrame* f = MainThreadFrame("AdjustNearPlaneBias")) f->AdjustNearPlaneBias();
}

void TGLSceneFrameLink::BeginUpdate() {
  if (TGLSceneFrame* f = MainThreadFrame("BeginUpdate")) f->BeginUpdate();
}

void TGLSceneFrameLink::EndUpdate() {
  if (TGLSceneFrame* f = MainThreadFrame("EndUpdate")) f->EndUpdate();
}

void TGLSceneFrameLink::ZoomToFit(TGLZoomMode Mode) {
  if (TGLSceneFrame* f = MainThreadFrame("ZoomToFit")) f->ZoomToFit(Mode);
}

void TGLSceneFrameLink::SetToolPath(std::unique_ptr<TGLLines> Lines) {
  if (QThread::currentThread() == FMainThread) {
    if (FFrame) FFrame->SetToolPath(std::move(Lines));
    return;  // a frame that is gone drops the set
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->thread() != FMainThread) {
    qCWarning(lcView3D) << "3D scene: no main thread to hand the tool path to; dropped";
    return;
  }
  // Each hand-over carries its own set, so hand-overs from several threads never share a slot. The set stays with the
  // call until the main thread runs it; a call never run (the application ending) frees it with itself.
  auto parcel = std::make_shared<std::unique_ptr<TGLLines>>(std::move(Lines));
  std::shared_ptr<TGLSceneFrameLink> self = shared_from_this();
  ++FPendingHandOvers;
  try {
    SynchronizeOnMainThread([self, parcel] {
      if (self->FFrame) self->FFrame->SetToolPath(std::move(*parcel));
      parcel->reset();
    });
  } catch (...) {
    // The filling thread goes on without the set; the scene keeps the one it has.
    LogCaughtException(lcView3D, Q_FUNC_INFO);
  }
  --FPendingHandOvers;
}
