// The frame's properties with their own write rules (the plain batched ones are in the header): clamps, ignored and
// delayed writes, forwards to the machine manager and the overlay, and the writes that act at once.
#include "vxGLSceneFrame.h"

#include "vxExceptionUtils.h"
#include "vxGLOriginArrows.h"
#include "vxGLSceneHelpers.h"
#include "vxVMManager.h"
#include "vxView3DLog.h"

#include <algorithm>

TGLAntiAliasing TGLSceneFrame::AntiAliasing() const { return FHost->SceneBuffer().AntiAliasing(); }

// The mode is not kept in a field: AntiAliasing() reads it back from the viewer's buffer. A write
// that one of the tests below turns away is therefore lost, not remembered, and must be repeated
// once the viewer has a hardware accelerated context.
void TGLSceneFrame::SetAntiAliasing(TGLAntiAliasing Value) {
  if (FOptions.DisableAntiAliasing) return;
  if (!FHost->HasRenderingContext() || !FHost->HardwareAccelerated() || Value == AntiAliasing()) return;
  // The machine's shader is off while the viewer's buffer changes, and back afterwards whatever happens.
  const TGLSceneShaderMode saved = FVMManager->ShaderMode();
  FVMManager->SetShaderMode(scsm_None);
  // The lambda answers true because CallProtected expects a success value; the result is not used,
  // and the shader mode is put back in either case.
  CallProtected(lcView3D, Q_FUNC_INFO, [&] {
    FHost->SceneBuffer().SetAntiAliasing(Value);
    FHost->ApplyAntiAliasing();
    return true;
  });
  FVMManager->SetShaderMode(saved);
}

// The field and the changed flag are both set before UpdateBackground runs, so that it finds the
// new colour already in place. The luminance setter keeps the same order.
void TGLSceneFrame::SetBackgroundColor(TColor Value) {
  if (Value == FBackgroundColor) return;
  TBatch batch(*this);
  FBackgroundColor = Value;
  FBackgroundHasChanged = true;
  UpdateBackground();
}

void TGLSceneFrame::SetBackgroundGradientLuminance(int Value) {
  if (Value == FBackgroundGradientLuminance) return;
  TBatch batch(*this);
  FBackgroundGradientLuminance = Value;
  FBackgroundHasChanged = true;
  UpdateBackground();
}

// Records the name and raises the changed flag only; the colour and luminance setters also call
// UpdateBackground themselves.
void TGLSceneFrame::SetBackgroundImageFileName(const QString& Value) {
  if (Value == FBackgroundImageFileName) return;
  TBatch batch(*this);
  FBackgroundImageFileName = Value;
  FBackgroundHasChanged = true;
}

void TGLSceneFrame::SetFollowTool(bool Value) {
  if (Value == FFollowTool) return;
  FFollowTool = Value;
  // The update has to be forced: the axis positions and the tool are usually the same as before,
  // and an unforced call would return without placing anything.
  UpdatePositions(true);
  // UpdatePositions repaints only when it got as far as opening its update bracket. This call also
  // covers the case where the owner's callback threw before that.
  FHost->Repaint();
}

void TGLSceneFrame::SetGridTransparency(int Value) { SetBatched(FGridTransparency, std::clamp(Value, 0, 100)); }

// There is no equality test, so every write is copied and passed on. The manager is given the
// frame's own copy, which keeps both on the same model. PlaceByKinematicsModel reads that copy,
// but an unforced UpdatePositions reaches it only when the positions or the tool have changed.
void TGLSceneFrame::SetKinematicsInfo(const TGLSceneKinematicsInfo& Value) {
  TBatch batch(*this);
  FKinematicsInfo.Assign(Value);
  FVMManager->SetKinematicsInfo(FKinematicsInfo);
}

bool TGLSceneFrame::MachineAvailable() const { return FVMManager->MachineAvailable(); }
int TGLSceneFrame::MachineTransparency() const { return FVMManager->MachineTransparency(); }
// Passed on as it is: no clamp, equality test or batch is applied on the frame's side, nor for the
// visibility and the shader mode below.
void TGLSceneFrame::SetMachineTransparency(int Value) { FVMManager->SetMachineTransparency(Value); }
bool TGLSceneFrame::MachineVisible() const { return FVMManager->MachineVisible(); }
void TGLSceneFrame::SetMachineVisible(bool Value) { FVMManager->SetMachineVisible(Value); }
TGLSceneShaderMode TGLSceneFrame::ShaderMode() const { return FVMManager->ShaderMode(); }
void TGLSceneFrame::SetShaderMode(TGLSceneShaderMode Value) { FVMManager->SetShaderMode(Value); }

void TGLSceneFrame::SetModelColor(TColor Value) {
  // Once clNone was written the colour stays clNone: every later write is ignored.
  if (FModelColor == clNone) return;
  SetBatched(FModelColor, Value);
}

// The value is an opacity in percent: 100 is opaque, 40 gives an alpha of 0.4, and 150 is stored
// as 100. LoadModel sets the field back to 100 and ClearModel to 0, so a value written earlier
// does not outlast a load. Edges, where the model has them, get alpha 1 at 40 but 0.5 at 5.
void TGLSceneFrame::SetModelTransparency(int Value) {
  Value = std::clamp(Value, 0, 100);
  if (Value == FModelTransparency) return;
  FModelTransparency = Value;
  const float alpha = float(Value) / 100;
  FModel->ModifyMaterial([&](TGLMaterial& M) {
    M.BlendingMode = Value == 100 ? bmOpaque : bmTransparency;
    // Opaque blending does not use the alphas, so the old ones may stay; the next value below 100
    // overwrites all four.
    if (Value == 100) return;
    M.BackProperties.Ambient.a = alpha;
    M.FrontProperties.Ambient.a = alpha;
    M.BackProperties.Diffuse.a = alpha;
    M.FrontProperties.Diffuse.a = alpha;
  });
  // The edges fade only in the last tenth, so that a see-through model keeps its outline.
  if (FModel->EdgesVisible() && FModel->EdgesCount() > 0) FModel->SetEdgesAlpha(Value <= 10 ? float(Value) / 10 : 1.0f);
}

bool TGLSceneFrame::ModelVisible() const { return FModelAvailable && FModel->Visible(); }

// Without a model the write is dropped, not remembered, and a model loaded later is shown by
// LoadModel whatever was written here.
void TGLSceneFrame::SetModelVisible(bool Value) {
  if (FModelAvailable) FModel->SetVisible(Value);
}

TGLOriginArrowsMode TGLSceneFrame::OriginArrowsMode() const {
  return FOriginArrows ? FOriginArrows->Mode() : gloa_None;
}

// Without the overlay object the write is dropped, and the getter keeps answering gloa_None. The
// offsets below follow the same rule and read as 0.
void TGLSceneFrame::SetOriginArrowsMode(TGLOriginArrowsMode Value) {
  if (!FOriginArrows || Value == FOriginArrows->Mode()) return;
  FOriginArrows->SetMode(Value);
  ScheduleDelayedRebuild();
}

double TGLSceneFrame::OriginArrowsOffsetX() const { return FOriginArrows ? FOriginArrows->OffsetX() : 0; }

void TGLSceneFrame::SetOriginArrowsOffsetX(double Value) {
  if (!FOriginArrows || Value == FOriginArrows->OffsetX()) return;
  FOriginArrows->SetOffsetX(Value);
  ScheduleDelayedRebuild();
}

double TGLSceneFrame::OriginArrowsOffsetY() const { return FOriginArrows ? FOriginArrows->OffsetY() : 0; }

void TGLSceneFrame::SetOriginArrowsOffsetY(double Value) {
  if (!FOriginArrows || Value == FOriginArrows->OffsetY()) return;
  FOriginArrows->SetOffsetY(Value);
  ScheduleDelayedRebuild();
}

void TGLSceneFrame::SetTCPAxesReferenceXColor(TColor Value) {
  if (Value == FTCPAxesReferenceXColor) return;
  TBatch batch(*this);
  FTCPAxesReferenceXColor = Value;
  // AxisInfo is changed in a local copy, so it must be written back with SetAxisInfo to take
  // effect. Starting from the current record keeps the other settings of the axis, such as the
  // width set by the size setter. Index 0 is X and 1 is Y.
  TGLAxisInfo axis = FObjects.TCPAxesReference->AxisInfo(0);
  axis.Color = axis.Color2 = ColorToGLColor(Value);
  FObjects.TCPAxesReference->SetAxisInfo(0, axis);
}

void TGLSceneFrame::SetTCPAxesReferenceYColor(TColor Value) {
  if (Value == FTCPAxesReferenceYColor) return;
  TBatch batch(*this);
  FTCPAxesReferenceYColor = Value;
  TGLAxisInfo axis = FObjects.TCPAxesReference->AxisInfo(1);
  axis.Color = axis.Color2 = ColorToGLColor(Value);
  FObjects.TCPAxesReference->SetAxisInfo(1, axis);
}

void TGLSceneFrame::SetTCPAxesReferenceXSize(float Value) {
  if (Value == FTCPAxesReferenceXSize) return;
  TBatch batch(*this);
  FTCPAxesReferenceXSize = Value;
  TGLAxisInfo axis = FObjects.TCPAxesReference->AxisInfo(0);
  // The size is the axis's line width, not its length.
  axis.Width = Value;
  FObjects.TCPAxesReference->SetAxisInfo(0, axis);
}

void TGLSceneFrame::SetTCPAxesReferenceYSize(float Value) {
  if (Value == FTCPAxesReferenceYSize) return;
  TBatch batch(*this);
  FTCPAxesReferenceYSize = Value;
  TGLAxisInfo axis = FObjects.TCPAxesReference->AxisInfo(1);
  axis.Width = Value;
  FObjects.TCPAxesReference->SetAxisInfo(1, axis);
}

void TGLSceneFrame::SetToolTransparency(int Value) {
  // Unlike the other opacities, a value outside 0..100 is ignored rather than clamped.
  if (Value < 0 || Value > 100) return;
  SetBatched(FToolTransparency, Value);
}

void TGLSceneFrame::SetUserMessage(const QString& Value) {
  if (Value == FUserMessage) return;
  FUserMessage = Value;
  // An empty message only hides the label; the old text stays in it until the next message that is
  // not empty replaces it.
  if (Value.isEmpty()) {
    FUserMessageHud->SetVisible(false);
    return;
  }
  FGLScene.BeginUpdate();
  FUserMessageHud->SetText(Value);
  FUserMessageHud->SetPosition(10, 10, 0);
  FUserMessageHud->SetVisible(true);
  FGLScene.EndUpdate();
}

void TGLSceneFrame::SetUserMessageTextColor(TColor Value) {
  if (Value == FUserMessageTextColor) return;
  TBatch batch(*this);
  FUserMessageTextColor = Value;
  FUserMessageHud->SetModulateColor(ColorToGLColor(Value));
}

// One extent that is not zero is enough: a flat box of 100 by 50 by 0 counts as available, and
// only a box with no size along all three axes does not.
bool TGLSceneFrame::WorkExtentsAvailable() const {
  return FWorkExtentsMaxX - FWorkExtentsMinX != 0 || FWorkExtentsMaxY - FWorkExtentsMinY != 0 ||
         FWorkExtentsMaxZ - FWorkExtentsMinZ != 0;
}

void TGLSceneFrame::SetWorkExtentsVisible(bool Value) {
  // No box to show: the switch stays off, also after extents arrive, until it is written again.
  SetBatched(FWorkExtentsVisible, Value && WorkExtentsAvailable());
}

// An index outside the list reads as false, which a caller cannot tell from a light that is off.
bool TGLSceneFrame::LightEnabled(int Index) const {
  if (Index < 0 || Index >= int(FLightsInfo.size())) return false;
  return FLightsInfo[size_t(Index)].Light->Shining();
}

void TGLSceneFrame::SetLightEnabled(int Index, bool Value) {
  if (Index < 0 || Index >= int(FLightsInfo.size())) return;
  FLightsInfo[size_t(Index)].Light->SetShining(Value);
}

bool TGLSceneFrame::LightSphereVisible(int Index) const {
  if (Index < 0 || Index >= int(FLightsInfo.size())) return false;
  return FLightsInfo[size_t(Index)].Sphere->Visible();
}

// Shows or hides only the sphere that marks the light; whether the light shines is set separately
// by SetLightEnabled.
void TGLSceneFrame::SetLightSphereVisible(int Index, bool Value) {
  if (Index < 0 || Index >= int(FLightsInfo.size())) return;
  FLightsInfo[size_t(Index)].Sphere->SetVisible(Value);
}
