// The viewer's input: the mouse turns, slides and zooms the camera, the wheel and the pinch gesture zoom it, the pan
// gesture slides it, and Shift + Ctrl + a left click picks a machine part for the virtual machine editor.
#include "vxGLSceneFrame.h"

#include "vxVMManager.h"

#include <cmath>

namespace {

// One wheel notch.
constexpr float WheelNotch = 120;
// Zoom factors per notch (or per 120 pixels of mouse travel): Shift zooms finely, Ctrl and the plain wheel coarsely.
constexpr float FineZoomBase = 1.1f;
constexpr float CoarseZoomBase = 1.3f;

}  // namespace

void TGLSceneFrame::ZoomStep(float Factor) {
  FObjects.Camera->AdjustDistanceToTarget(Factor);
  ScaleOriginMarkers(FObjects.MCSOriginArrows->Scale().x * Factor);
  AdjustNearPlaneBias();
}

void TGLSceneFrame::PanStep(int DX, int DY) {
  const TGLSceneBuffer& buffer = FHost->SceneBuffer();
  TGLDummyCube& target = *FObjects.CameraTarget;
  const glm::vec3 oldTarget = target.AbsolutePosition();
  const glm::vec3 screen = buffer.WorldToScreen(oldTarget);
  // Screen points grow upwards, mouse deltas downwards.
  const glm::vec3 p = buffer.ScreenToWorld({screen.x + float(DX), screen.y - float(DY), screen.z});
  target.SetAbsolutePosition(p);
  TGLCamera& camera = *FObjects.Camera;
  camera.SetAbsolutePosition(camera.AbsolutePosition() + (p - oldTarget));
}

void TGLSceneFrame::GLSceneViewerMouseDown(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  FMDX = X;
  FMDY = Y;
  const Qt::KeyboardModifiers keys =
      Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (keys == (Qt::ShiftModifier | Qt::ControlModifier) && Buttons == Qt::LeftButton) {
    // Only a sharp-edged mesh can be a machine part; the manager clears the pick for anything else.
    TGLBaseSceneObject* picked = FHost->SceneBuffer().GetPickedObject(float(X), float(Y));
    FVMManager->SetPickedPart(dynamic_cast<TGLFreeFormSharpEdges*>(picked));
  }
  if (Buttons & Qt::RightButton)
    FHost->SetViewerCursor(glsc_Custom1);
  else if ((Buttons & Qt::LeftButton) && !(Modifiers & Qt::ControlModifier))
    FHost->SetViewerCursor(glsc_Custom2);
}

void TGLSceneFrame::GLSceneViewerMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, int X, int Y) {
  const int dx = FMDX - X, dy = FMDY - Y;
  FMDX = X;
  FMDY = Y;
  const bool shift = Modifiers & Qt::ShiftModifier, ctrl = Modifiers & Qt::ControlModifier;
  if (shift != ctrl) {
    // Moving the mouse up brings the camera closer.
    ZoomStep(std::pow(shift ? FineZoomBase : CoarseZoomBase, -float(dy) / WheelNotch));
    return;
  }
  if (Buttons & Qt::LeftButton) FObjects.Camera->MoveAroundTarget(float(dy), float(dx));
  if ((Buttons & Qt::RightButton) && !FFollowTool) PanStep(dx, dy);
}

void TGLSceneFrame::GLSceneViewerMouseUp() {
  if (FHost->ViewerCursor() != glsc_Default) FHost->SetViewerCursor(glsc_Default);
}

void TGLSceneFrame::GLSceneViewerMouseWheel(Qt::KeyboardModifiers Modifiers, int WheelDelta) {
  const float base = (Modifiers & Qt::ShiftModifier) ? FineZoomBase : CoarseZoomBase;
  ZoomStep(std::pow(base, -float(WheelDelta) / WheelNotch));
}

bool TGLSceneFrame::GLSceneViewerGesture(int GestureID, bool Begin, const QPoint& Location, int Distance) {
  if (Begin) {
    FTouchZoomDeltaActive = false;
    FTouchPanLocation = Location;
  }
  switch (GestureID) {
    case GestureZoom:
      if (!FTouchZoomDeltaActive) {
        FTouchZoomDeltaActive = true;
        FTouchZoomDelta = Distance;
        return true;
      }
      if (Distance == FTouchZoomDelta) return false;
      // Spreading the fingers brings the camera closer.
      GLSceneViewerMouseWheel(Qt::NoModifier, Distance - FTouchZoomDelta);
      FTouchZoomDelta = Distance;
      return true;
    case GesturePan: {
      const int dx = FTouchPanLocation.x() - Location.x(), dy = FTouchPanLocation.y() - Location.y();
      // A standing finger does nothing; a purely horizontal or vertical slide pans.
      if (dx == 0 && dy == 0) return false;
      FTouchPanLocation = Location;
      PanStep(dx, dy);
      return true;
    }
    default: return false;
  }
}
