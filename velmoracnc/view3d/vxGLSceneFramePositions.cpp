// The position update cycle: the frame pulls the axis positions and the tool from its owner and, only when they
// changed or the caller forces it, places the machine, the tool and the work origin and repaints; the three labels of
// the work extents follow the box on the screen.
#include "vxGLSceneFrame.h"

#include "vxExceptionUtils.h"
#include "vxView3DLog.h"

#include <cmath>
#include <numbers>

namespace {

// A HUD text's rotation and place, each written only when it changes, so that the scene hears of no unchanged value.
void SetLabelRotation(TGLHUDText& Label, float Degrees) {
  if (Label.Rotation() != Degrees) Label.SetRotation(Degrees);
}

void SetLabelPosition(TGLHUDText& Label, float X, float Y) {
  const glm::vec3 p(X, Y, 0);
  if (Label.Position() != p) Label.SetPosition(p);
}

}  // namespace

void TGLSceneFrame::UpdatePositions(bool ForceUpdate) {
  TGLSceneAxesPositions positions;
  TGLSceneToolInfo toolInfo;
  positions.Init();
  toolInfo.Init();
  bool bracketOpen = false;
  try {
    if (OnUpdatePositionsAndToolInfo) OnUpdatePositionsAndToolInfo(this, positions, toolInfo);
    if (!ForceUpdate && positions.IsEqualTo(FPositions) && toolInfo.IsEqualTo(FToolInfo)) return;
    ++FOnUpdatePositionsAndToolInfoDone;
    FPositions.Assign(positions);
    FToolInfo.Assign(toolInfo);
    FGLScene.BeginUpdate();
    bracketOpen = true;
    // The placement may negate rotary values in this copy only: the next comparison sees the values as received.
    TGLSceneAxesPositions working = positions;
    AttachRotaryGuideS();
    PlaceByKinematicsModel(working);
    // The work-origin disk, along the world axes from its parent's origin.
    const TVector4f origin{float(positions.OX), float(positions.OY), float(positions.OZ), 0};
    if (!origin.IsEqualTo(FVOriginDisk)) {
      FVOriginDisk = origin;
      TGLBaseSceneObject& disk = *FObjects.WCSOriginDisk;
      const glm::vec3 base = disk.Parent() ? disk.Parent()->AbsolutePosition() : glm::vec3(0);
      disk.SetAbsolutePosition(base + glm::vec3(origin.X, origin.Y, origin.Z));
    }
  } catch (...) {
    LogCaughtException(lcView3D, Q_FUNC_INFO);
  }
  if (!bracketOpen) return;
  FGLScene.EndUpdate();
  FHost->Repaint();
}

void TGLSceneFrame::UpdateWorkExtentsLabels() {
  // The labels come late in the frame's construction: a rebuild that the machine's link runs before them places none.
  if (!FWorkExtentsHudTextDepth || !FWorkExtentsHudTextHeight || !FWorkExtentsHudTextWidth) return;
  TGLHUDText* const labels[] = {FWorkExtentsHudTextWidth, FWorkExtentsHudTextHeight, FWorkExtentsHudTextDepth};
  if (!FWorkExtentsVisible) {
    for (TGLHUDText* label : labels) label->SetVisible(false);
    return;
  }
  const TGLCube& cube = *FObjects.WorkExtentsCube;
  const TGLBaseSceneObject& root = *FObjects.WorkExtentsRoot;
  const TGLSceneBuffer& buffer = FHost->SceneBuffer();
  const glm::vec3 p = cube.Position();
  const float w = cube.CubeWidth(), h = cube.CubeHeight();
  // Box points in the box root's frame, projected to the screen (y upwards). The edge directions go through the same
  // transformation as the anchors, so that a label keeps lying along its edge when the workpiece side is turned.
  const auto screen = [&](const glm::vec3& Local) { return buffer.WorldToScreen(root.LocalToAbsolute(Local)); };
  const auto edgeAngle = [&](const glm::vec3& From, const glm::vec3& To) {
    const glm::vec3 a = screen(From), b = screen(To);
    return float(std::atan2(double(b.y - a.y), double(b.x - a.x)) * 180 / std::numbers::pi);
  };
  SetLabelRotation(*FWorkExtentsHudTextWidth,
                   edgeAngle(p + glm::vec3(-w / 2, -h / 2, 0), p + glm::vec3(w / 2, -h / 2, 0)));
  SetLabelRotation(*FWorkExtentsHudTextHeight,
                   edgeAngle(p + glm::vec3(w / 2, -h / 2, 0), p + glm::vec3(w / 2, h / 2, 0)));
  SetLabelRotation(*FWorkExtentsHudTextDepth, 90);
  const int widthW = FWorkExtentsBitmapFont->TextWidth(FWorkExtentsHudTextWidth->Text());
  const int widthH = FWorkExtentsBitmapFont->TextWidth(FWorkExtentsHudTextHeight->Text());
  const int widthD = FWorkExtentsBitmapFont->TextWidth(FWorkExtentsHudTextDepth->Text());
  // Anchors on the screen, y from the top.
  const auto anchor = [&](const glm::vec3& Local) {
    const glm::vec3 s = screen(Local);
    return glm::vec2(s.x, float(buffer.Height()) - std::round(s.y));
  };
  const glm::vec2 front = anchor(p + glm::vec3(0, -h / 2, 0));
  const glm::vec2 right = anchor(p + glm::vec3(w / 2, 0, 0));
  const glm::vec2 corner = anchor(p + glm::vec3(-w / 2, -h / 2, 0));
  SetLabelPosition(*FWorkExtentsHudTextWidth, front.x - float(widthW) / 2, front.y);
  SetLabelPosition(*FWorkExtentsHudTextHeight, right.x - float(widthH) / 2, right.y);
  SetLabelPosition(*FWorkExtentsHudTextDepth, corner.x, corner.y + float(widthD) / 2);
  for (TGLHUDText* label : labels) label->SetVisible(true);
}
