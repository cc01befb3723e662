// Scene routines beside the 3D scene frame: the bounding box of what is visible under an object, the fit of that box
// into the view from fourteen fixed directions (six along the axes, eight isometric), and a HUD sprite filled with a
// radial colour gradient (the frame's background).
//
// One projection serves drawing, picking and the fit: the camera's focal length in pixels is FocalLength x 192 / 25.4
// (vxGLCamera.h), so an object of size s at distance d spans s x FocalLength x 192 / (25.4 x d) pixels. The fit
// distance k x 1.01 x size with k = FocalLength x 192 / (S x 25.4), S the smaller side of the view, therefore makes
// the fitted size fill that side with a margin of one per cent.
//
// Main thread only.
#pragma once

#include "vxGLHUDObjects.h"
#include "vxGLSceneBuffer.h"
#include "vxGLSceneTypes.h"
#include "vxSysUtils.h"  // TColor

#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <vector>

class IGLScene;

// An axis-aligned box, empty until the first point or box is added.
struct TGLBoundingBox {
  glm::vec3 Min{0, 0, 0};
  glm::vec3 Max{0, 0, 0};
  bool Empty = true;

  void Add(const glm::vec3& Point);
  void Add(const TGLBoundingBox& Box);
  glm::vec3 Centre() const { return (Min + Max) * 0.5f; }
  glm::vec3 Size() const { return Max - Min; }
  // Radius of the bounding sphere: half the diagonal.
  float Radius() const;
};

// The box of every visible line set and mesh below Root (Root itself is not looked at): a line set adds its nodes moved
// by the translation of its absolute matrix (its rotation and scale are not applied), a mesh the eight corners of its
// local extents through its absolute matrix; other objects add nothing but their visible children are walked; a
// hidden object hides its whole subtree. False when nothing was added (or on an error).
bool GetSceneBounds(const TGLBaseSceneObject* Root, TGLBoundingBox& Box);

// The largest zoom mode (glzm_ISO_8).
constexpr uint8_t GLZoomModeLast = glzm_ISO_8;

// Moves the camera of Viewer and its target so that the bounds of Root fill the view from the direction of Mode; Scene
// (when given) is asked to adjust the near plane after the camera moved. False, with nothing moved, without a root, a
// camera or its target object, for empty bounds or a mode past glzm_ISO_8.
bool ZoomSceneToFit(IGLScene* Scene, const TGLSceneBuffer& Viewer, TGLBaseSceneObject* Root, TGLZoomMode Mode);

// A picture of 32-bit pixels, alpha in bits 24-31, red 16-23, green 8-15, blue 0-7 (the layout of a QImage of
// format ARGB32), top row first.
struct TGLBitmap32 {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t Pixel(int X, int Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
};

// Largest side of a gradient picture; a larger one is refused (no window is that large).
constexpr int GradientMaxSide = 16384;

// A radial gradient from CenterColor at (Width div 2, Height div 2) to EdgeColor at the distance of the corners,
// channel by channel (alpha too), each rounded; nothing for a side below 1 or above GradientMaxSide.
std::optional<TGLBitmap32> CreateRadialGradientBitmap(int Width, int Height, uint32_t CenterColor, uint32_t EdgeColor);

// Fills Sprite with that gradient, sizes it Width x Height and places it so that it covers the view from the top left
// corner, then shows it: true. Without a picture the sprite is hidden: false.
bool SetupGradientHUDSprite(TGLHUDSprite& Sprite, int Width, int Height, uint32_t CenterColor, uint32_t EdgeColor);

// A colour of the program (TColor, red in the low byte; system colours resolved) as the renderer takes it.
TGLColor ColorToGLColor(TColor Color, float Alpha = 1.0f);
