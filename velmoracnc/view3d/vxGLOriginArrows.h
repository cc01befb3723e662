// The origin-arrows overlay of the 3D view: a 128 x 128 pixel HUD sprite in a corner of the view (or at a free pixel
// offset) that is to show the directions of X, Y and Z as seen by the view's camera.
//
// The arrows live in a small scene of their own (a group of three arrows and a navigation camera looking at it) that
// an off-screen viewer of 128 x 128 pixels shows; the picture it renders on a transparent background becomes the
// sprite's texture. It is rendered again only when the view's camera looks from a new direction (UpdateAll). The
// rendering itself needs a current OpenGL context: the window that draws the view installs it (OnRenderPicture);
// headless, the sprite stays transparent.
#pragma once

#include "vxGLHUDObjects.h"
#include "vxGLSceneTypes.h"

#include "vxGLCamera.h"
#include "vxGLPrimitives.h"
#include "vxGLScene.h"
#include "vxGLSceneBuffer.h"

#include <glm/vec3.hpp>

#include <functional>
#include <memory>

class TGLOriginArrows : public TGLDummyCube {
 public:
  // Side of the overlay picture, pixels.
  static constexpr int PictureSize = 128;
  // Distance of the sprite's centre from the corner it sits in, pixels.
  static constexpr float CornerInset = 45;

  TGLOriginArrows();
  ~TGLOriginArrows() override;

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

  // The off-screen viewer of the arrows (128 x 128, transparent background, no lighting, 4x anti-aliasing) and its
  // parts.
  const TGLSceneBuffer& MemoryViewer() const { return FMemoryViewer; }
  // Renders the memory viewer's scene into Picture (PictureSize square, RGBA, top row first); false when it could not.
  std::function<bool(const TGLSceneBuffer& Viewer, TGLTextureImage& Picture)> OnRenderPicture;
  // Pictures rendered into the sprite so far.
  int PictureRenders() const { return FPictureRenders; }

 private:
  void CreateArrowsScene();
  void RenderPicture();

  TGLHUDSprite* FHUDSprite = nullptr;
  TGLScene FArrowsScene;
  TGLDummyCube* FCube = nullptr;
  TGLCamera* FNavCamera = nullptr;
  TGLSceneBuffer FMemoryViewer;
  int FPictureRenders = 0;
  const TGLSceneBuffer* FViewer = nullptr;
  TGLOriginArrowsMode FMode = gloa_None;
  double FOffsetX = 0, FOffsetY = 0;
  glm::vec3 FNavCameraPos{0, 0, 0};
  bool FNavCameraPosAvailable = false;
};
