// What a viewer of a scene shows, without drawing it: the scene, the camera, the size in pixels and the background;
// the projection between scene and window, and picking by a ray through a pixel. A viewer in view3d/ui draws a
// buffer; headless code (and tests) projects and picks through the same object.
//
// Window coordinates: pixels with X to the right and Y up from the bottom edge, and a depth from 0 (near plane) to
// 1 (far plane), as the graphics library's window coordinates. Picking takes pixel positions as mouse events give
// them, Y down from the top edge.
#pragma once

#include "vxGLCamera.h"
#include "vxGLScene.h"
#include "vxThemeManager.h"  // TGLAntiAliasing

#include <glm/mat4x4.hpp>

struct TGLPickHit {
  TGLBaseSceneObject* Object = nullptr;
  float Distance = 0;        // from the camera (orthogonal: from the near plane), scene units
  glm::vec3 Point{0, 0, 0};  // where the ray meets the object, scene coordinates
};

class TGLSceneBuffer {
 public:
  TGLScene* Scene() const { return FScene; }
  void SetScene(TGLScene* Value) { FScene = Value; }
  // The camera shown; the scene's current camera when none is set.
  TGLCamera* Camera() const;
  void SetCamera(TGLCamera* Value) { FCamera = Value; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void Resize(int Width, int Height);

  const TGLColor& BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(const TGLColor& Value) { FBackgroundColor = Value; }
  // Ambient light of the whole scene.
  const TGLColor& AmbientColor() const { return FAmbientColor; }
  void SetAmbientColor(const TGLColor& Value) { FAmbientColor = Value; }
  TGLAntiAliasing AntiAliasing() const { return FAntiAliasing; }
  void SetAntiAliasing(TGLAntiAliasing Value) { FAntiAliasing = Value; }
  // Samples per pixel that an anti-aliasing mode asks for (0: none).
  static int SampleCount(TGLAntiAliasing Mode);
  // Back faces of materials that leave culling to the buffer are not drawn.
  bool FaceCulling() const { return FFaceCulling; }
  bool Lighting() const { return FLighting; }
  void SetLighting(bool Value) { FLighting = Value; }
  // Alpha of the background (0 lets what lies behind the picture show through).
  float BackgroundAlpha() const { return FBackgroundAlpha; }
  void SetBackgroundAlpha(float Value) { FBackgroundAlpha = Value; }

  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix() const;
  // Scene point to window coordinates (see above).
  glm::vec3 WorldToScreen(const glm::vec3& Point) const;
  // Window coordinates back to the scene point.
  glm::vec3 ScreenToWorld(const glm::vec3& Screen) const;
  // The ray through a pixel (X right, Y down from the top edge): origin on the near plane, unit direction.
  void PixelRay(float X, float Y, glm::vec3& Origin, glm::vec3& Direction) const;
  // The nearest visible, pickable surface under the pixel (meshes and shapes; lines, points, texts and overlays are
  // not picked); a hit with no object when there is none.
  TGLPickHit PickAt(float X, float Y) const;
  TGLBaseSceneObject* GetPickedObject(float X, float Y) const { return PickAt(X, Y).Object; }

 private:
  TGLScene* FScene = nullptr;
  TGLObjectRef<TGLCamera> FCamera;
  int FWidth = 1, FHeight = 1;
  TGLColor FBackgroundColor{0, 0, 0, 1};
  TGLColor FAmbientColor{0.2f, 0.2f, 0.2f, 1};
  TGLAntiAliasing FAntiAliasing = aaDefault;
  bool FFaceCulling = true;
  bool FLighting = true;
  float FBackgroundAlpha = 1;
};
