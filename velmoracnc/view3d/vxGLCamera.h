// The camera of a scene: a scene object that looks at its target object (or along its direction when it has none),
// with the up vector as the screen's upward direction.
//
// Projection: a pinhole whose focal length in pixels is FocalLength x SceneScale x 192 / 25.4, so that an object of
// size s at distance d spans s x FocalLength x 192 / (25.4 x d) pixels; this is the relation that zoom to fit uses
// (k = FocalLength x 192 / (S x 25.4)). The near plane lies NearPlaneBias scene units in front of the camera, the
// far plane DepthOfView units.
#pragma once

#include "vxGLSceneObject.h"

#include <glm/mat4x4.hpp>

enum TGLCameraStyle : uint8_t { csPerspective, csOrthogonal };

class TGLCamera : public TGLBaseSceneObject {
 public:
  // Pixels per millimetre of the focal length: 192 / 25.4.
  static constexpr double PixelsPerFocalUnit = 192.0 / 25.4;
  // How close the camera may swing to its up axis when moving around its target (degrees).
  static constexpr double PoleMarginDegrees = 0.5;

  TGLObjectKind Kind() const override { return TGLObjectKind::Camera; }

  TGLBaseSceneObject* TargetObject() const { return FTarget.get(); }
  void SetTargetObject(TGLBaseSceneObject* Value);
  float FocalLength() const { return FFocalLength; }
  void SetFocalLength(float Value) { SetDrawParam(FFocalLength, Value); }
  float DepthOfView() const { return FDepthOfView; }
  void SetDepthOfView(float Value) { SetDrawParam(FDepthOfView, Value); }
  float NearPlaneBias() const { return FNearPlaneBias; }
  void SetNearPlaneBias(float Value) { SetDrawParam(FNearPlaneBias, Value); }
  float SceneScale() const { return FSceneScale; }
  void SetSceneScale(float Value) { SetDrawParam(FSceneScale, Value); }
  TGLCameraStyle CameraStyle() const { return FStyle; }
  void SetCameraStyle(TGLCameraStyle Value) { SetDrawParam(FStyle, Value); }

  // The point looked at, in scene coordinates.
  glm::vec3 TargetPosition() const;
  // From the camera to the point looked at, in scene coordinates.
  glm::vec3 AbsoluteVectorToTarget() const;
  float DistanceToTarget() const;
  // Moves the camera along its line to the target so that its distance becomes Factor times the old one.
  void AdjustDistanceToTarget(float Factor);
  // Swings the camera around the point looked at, keeping its distance: TurnDelta degrees about the up axis, then
  // PitchDelta degrees towards the up axis (negative) or away from it (positive), stopping PoleMarginDegrees short of
  // either pole so that the view never turns over.
  void MoveAroundTarget(float PitchDelta, float TurnDelta);

  double FocalLengthPixels() const;
  float NearPlane() const;
  float FarPlane() const;
  glm::mat4 ViewMatrix() const;
  glm::mat4 ProjectionMatrix(int Width, int Height) const;

 private:
  TGLObjectRef<TGLBaseSceneObject> FTarget;
  float FFocalLength = 50;
  float FDepthOfView = 100;
  float FNearPlaneBias = 1;
  float FSceneScale = 1;
  TGLCameraStyle FStyle = csPerspective;
};
