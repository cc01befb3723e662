/*
 * Turns a camera's position, target and lens settings into view and projection matrices, and moves
 * the camera relative to the point it looks at. TargetPosition is the base of the rest: distance,
 * both movements and the view matrix go through it, so they work with or without a target object.
 * The movements compute in double precision and store only a new position.
 */
#include "vxGLCamera.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

void TGLCamera::SetTargetObject(TGLBaseSceneObject* Value) {
  FTarget = Value;
  NotifyChange();
}

glm::vec3 TGLCamera::TargetPosition() const {
  if (const TGLBaseSceneObject* t = FTarget.get()) return t->AbsolutePosition();
  return AbsolutePosition() + AbsoluteDirection();
}

glm::vec3 TGLCamera::AbsoluteVectorToTarget() const { return TargetPosition() - AbsolutePosition(); }

float TGLCamera::DistanceToTarget() const { return glm::length(AbsoluteVectorToTarget()); }

void TGLCamera::AdjustDistanceToTarget(float Factor) {
  const glm::dvec3 target(TargetPosition());
  const glm::dvec3 pos(AbsolutePosition());
  SetAbsolutePosition(glm::vec3(target + (pos - target) * double(Factor)));
}

void TGLCamera::MoveAroundTarget(float PitchDelta, float TurnDelta) {
  const glm::dvec3 target(TargetPosition());
  glm::dvec3 offset = glm::dvec3(AbsolutePosition()) - target;
  const double dist = glm::length(offset);
  // On the target itself the offset has no direction to swing, and dividing by dist below would
  // give NaN.
  if (dist <= 0 || !std::isfinite(dist)) return;
  const glm::dvec3 up = glm::normalize(glm::dvec3(AbsoluteUp()));
  // Turn about the up axis through the target.
  if (TurnDelta != 0) offset = glm::angleAxis(glm::radians(double(TurnDelta)), up) * offset;
  // Pitch: the angle between the up axis and the offset, moved and kept off the poles.
  glm::dvec3 n = offset / dist;
  const double theta = std::acos(std::clamp(glm::dot(up, n), -1.0, 1.0));
  const double margin = glm::radians(PoleMarginDegrees);
  // From 90 degrees a PitchDelta of -30 gives 60 degrees from up; from 1 degree a delta of -5 is
  // held at 0.5.
  const double wanted = std::clamp(theta + glm::radians(double(PitchDelta)), margin, glm::pi<double>() - margin);
  glm::dvec3 side = glm::cross(up, n);
  // With the offset parallel to up the cross product vanishes; an axis across up is then taken
  // from X or, when up is near X, from Y.
  if (glm::length(side) < 1e-12)
    side = glm::abs(up.x) < 0.9 ? glm::cross(up, glm::dvec3(1, 0, 0)) : glm::cross(up, glm::dvec3(0, 1, 0));
  side = glm::normalize(side);
  // n lies in the plane of up and the horizontal h; rebuild it at the wanted angle from up.
  const glm::dvec3 h = glm::normalize(glm::cross(side, up));
  n = up * std::cos(wanted) + h * std::sin(wanted);
  SetAbsolutePosition(glm::vec3(target + n * dist));
}

double TGLCamera::FocalLengthPixels() const {
  return std::max(1e-6, double(FFocalLength) * double(FSceneScale) * PixelsPerFocalUnit);
}

float TGLCamera::NearPlane() const { return std::max(1e-4f, FNearPlaneBias); }

// Keeps far beyond near: a bias of 80 with a depth of 100 gives 160.
float TGLCamera::FarPlane() const { return std::max(NearPlane() * 2, FDepthOfView); }

glm::mat4 TGLCamera::ViewMatrix() const {
  const glm::vec3 eye = AbsolutePosition();
  glm::vec3 centre = TargetPosition();
  if (glm::length(centre - eye) < 1e-9f) centre = eye + AbsoluteDirection();
  return glm::lookAt(eye, centre, AbsoluteUp());
}

glm::mat4 TGLCamera::ProjectionMatrix(int Width, int Height) const {
  const double w = std::max(1, Width), h = std::max(1, Height);
  const double f = FocalLengthPixels();
  const double n = NearPlane(), far = FarPlane();
  if (FStyle == csOrthogonal) {
    // The scale that the perspective view has at the target's distance.
    const double d = std::max(1e-6, double(DistanceToTarget()));
    // For width 800, distance 10 and the default lens, f is about 378 and hx about 10.6, the half
    // width that the perspective frustum also spans at that distance.
    const double hx = w / 2 * d / f, hy = h / 2 * d / f;
    return glm::mat4(glm::ortho(-hx, hx, -hy, hy, -far, far));
  }
  const double hx = w / 2 * n / f, hy = h / 2 * n / f;
  return glm::mat4(glm::frustum(-hx, hx, -hy, hy, n, far));
}
