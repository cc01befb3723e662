// The origin-arrows overlay of the 3D view: a 128 x 128 pixel HUD sprite in a corner of the view (or at a free pixel
// offset) that is to show the directions of X, Y and Z as seen by the view's camera.
//
// What is here: the object, its mode and offsets, the sprite's place in the viewer by the mode, and the camera
// direction it follows (UpdateAll keeps the last direction and reports whether it changed). The picture of the arrows
// rendered off screen is not drawn yet: the sprite stays transparent.
#pragma once

#include "vxGLHUDObjects.h"
#include "vxGLSceneTypes.h"

#include <glm/vec3.hpp>

class TGLCamera;
class TGLSceneBuffer;

class TGLOriginArrows : public TGLDummyCube {
 public:
  // Side of the overlay picture, pixels.
  static constexpr int PictureSize = 128;
  // Distance of the sprite's centre from the corner it sits in, pixels.
  static constexpr float CornerInset = 45;

  TGLOriginArrows();

  TGLOriginArrowsMode Mode() const { return FMode; }
  // Stores a new mode; the object is visible exactly when the mode is not gloa_None.
  void SetMode(TGLOriginArrowsMode Value);
  double OffsetX() const { return FOffsetX; }
  void SetOffsetX(double Value) { FOffsetX = Value; }
  double OffsetY() const { return FOffsetY; }
  void SetOffsetY(double Value) { FOffsetY = Value; }

  // The viewer whose size places the sprite (not owned); the camera followed is the viewer's.
  void SetSceneViewer(const TGLSceneBuffer* Viewer) { FViewer = Viewer; }
  const TGLSceneBuffer* SceneViewer() const { return FViewer; }
  TGLHUDSprite* HUDSprite() const { return FHUDSprite; }

  // Places the sprite by the mode in the viewer (gloa_None leaves it where it is).
  void PlaceSprite();
  // Follows the viewer's camera: true when its viewing direction changed since the last call (the picture would be
  // drawn again). Places the sprite too.
  bool UpdateAll();
  // The last point the arrows are seen from: 10 units from their centre, on the camera's side.
  const glm::vec3& NavCameraPosition() const { return FNavCameraPos; }

 private:
  TGLHUDSprite* FHUDSprite = nullptr;
  const TGLSceneBuffer* FViewer = nullptr;
  TGLOriginArrowsMode FMode = gloa_None;
  double FOffsetX = 0, FOffsetY = 0;
  glm::vec3 FNavCameraPos{0, 0, 0};
  bool FNavCameraPosAvailable = false;
};
