/*
 * Converts between scene points and window pixels and finds the nearest object under a pixel. Both
 * directions use the same camera matrices and pixel size, so Resize must follow the window. PickAt
 * turns the pixel into a ray, PickIn walks the object tree with accumulated matrices, and
 * HitObject tests each candidate's triangles in its local coordinates.
 */
#include "vxGLSceneBuffer.h"

#include "vxGLGeometry.h"
#include "vxGLMeshObjects.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool IsPickedKind(TGLObjectKind Kind) {
  switch (Kind) {
    case TGLObjectKind::FreeForm:
    case TGLObjectKind::Cube:
    case TGLObjectKind::Sphere:
    case TGLObjectKind::Cylinder:
    case TGLObjectKind::Cone:
    case TGLObjectKind::Disk:
    case TGLObjectKind::ArrowLine: return true;
    default: return false;
  }
}

// Ray parameter t of the hit with triangle ABC (both sides), or -1 (Moller-Trumbore).
double RayTriangle(const glm::dvec3& O, const glm::dvec3& D, const glm::dvec3& A, const glm::dvec3& B,
                   const glm::dvec3& C) {
  const glm::dvec3 e1 = B - A, e2 = C - A;
  const glm::dvec3 p = glm::cross(D, e2);
  const double det = glm::dot(e1, p);
  // The determinant is near zero when the ray runs parallel to the triangle or the triangle has no
  // area. Taking its absolute value lets both windings through.
  if (std::abs(det) < 1e-18) return -1;
  const double inv = 1.0 / det;
  const glm::dvec3 s = O - A;
  const double u = glm::dot(s, p) * inv;
  if (u < 0 || u > 1) return -1;
  const glm::dvec3 q = glm::cross(s, e1);
  const double v = glm::dot(D, q) * inv;
  if (v < 0 || u + v > 1) return -1;
  // For A (0,0,0), B (1,0,0), C (0,1,0), a ray from (0.25,0.25,5) along (0,0,-1) gives det 1, u
  // 0.25, v 0.25 and t 5.
  const double t = glm::dot(e2, q) * inv;
  // A NaN slips through the range tests above but fails t >= 0, so it ends as a miss.
  return t >= 0 ? t : -1;
}

// Nearest hit of the ray (in scene coordinates) with the object's surface: the ray is taken into the object's local
// coordinates, and the hit back out, so that scaled objects are measured in scene units.
bool HitObject(const TGLBaseSceneObject& Object, const glm::mat4& Absolute, const glm::vec3& Origin,
               const glm::vec3& Direction, float& Distance, glm::vec3& Point) {
  const glm::dmat4 m(Absolute);
  const glm::dmat4 inv = glm::inverse(m);
  const glm::dvec3 o = glm::dvec3(inv * glm::dvec4(glm::dvec3(Origin), 1));
  // The w of 0 keeps translation out of the direction. It is not normalized again, so t means the
  // same in local and scene coordinates.
  const glm::dvec3 d = glm::dvec3(inv * glm::dvec4(glm::dvec3(Direction), 0));
  double best = std::numeric_limits<double>::infinity();
  auto visit = [&](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const double t = RayTriangle(o, d, glm::dvec3(a), glm::dvec3(b), glm::dvec3(c));
    if (t >= 0 && t < best) best = t;
  };
  BuildSurfaceGeometry(Object).ForEachTriangle(visit);
  if (!std::isfinite(best)) return false;
  const glm::dvec3 local = o + d * best;
  const glm::dvec3 world = glm::dvec3(m * glm::dvec4(local, 1));
  Point = glm::vec3(world);
  Distance = float(glm::length(world - glm::dvec3(Origin)));
  return true;
}

void PickIn(const TGLBaseSceneObject& Object, const glm::mat4& Parent, const glm::vec3& Origin,
            const glm::vec3& Direction, TGLPickHit& Best) {
  for (int i = 0; i < Object.Count(); ++i) {
    TGLBaseSceneObject* c = Object.Child(i);
    // A hidden object hides its whole subtree from picking, whereas one that is merely not
    // pickable still has its children searched.
    if (!c->Visible()) continue;
    const glm::mat4 m = Parent * c->LocalMatrix();
    if (c->Pickable() && IsPickedKind(c->Kind())) {
      float dist;
      glm::vec3 point;
      // Best.Distance starts at 0, so the first hit is accepted by the missing object instead. On
      // equal distances the object met first in the tree stays.
      if (HitObject(*c, m, Origin, Direction, dist, point) && (!Best.Object || dist < Best.Distance))
        Best = {c, dist, point};
    }
    PickIn(*c, m, Origin, Direction, Best);
  }
}

}  // namespace

TGLCamera* TGLSceneBuffer::Camera() const {
  if (TGLCamera* c = FCamera.get()) return c;
  return FScene ? FScene->CurrentCamera() : nullptr;
}

void TGLSceneBuffer::Resize(int Width, int Height) {
  // At least one pixel each way, since ScreenToWorld divides by these sizes.
  FWidth = std::max(1, Width);
  FHeight = std::max(1, Height);
}

int TGLSceneBuffer::SampleCount(TGLAntiAliasing Mode) {
  switch (Mode) {
    case aa2x:
    case aa2xHQ: return 2;
    case aa4x:
    case aa4xHQ: return 4;
    case aa6x: return 6;
    case aa8x:
    case csa8x:
    case csa8xHQ: return 8;
    case aa16x:
    case csa16x:
    case csa16xHQ: return 16;
    case aaDefault:
    case aaNone: return 0;
  }
  return 0;
}

// Without a camera both matrices are the identity: in a 200 by 100 window the scene point (0,0,0)
// then lands at pixel position (100,50).
glm::mat4 TGLSceneBuffer::ViewMatrix() const {
  const TGLCamera* c = Camera();
  return c ? c->ViewMatrix() : glm::mat4(1);
}

glm::mat4 TGLSceneBuffer::ProjectionMatrix() const {
  const TGLCamera* c = Camera();
  return c ? c->ProjectionMatrix(FWidth, FHeight) : glm::mat4(1);
}

// In double precision: a far plane a million units away leaves single precision too little for the way back.
glm::vec3 TGLSceneBuffer::WorldToScreen(const glm::vec3& Point) const {
  return glm::vec3(glm::project(glm::dvec3(Point), glm::dmat4(ViewMatrix()), glm::dmat4(ProjectionMatrix()),
                                glm::dvec4(0, 0, FWidth, FHeight)));
}

glm::vec3 TGLSceneBuffer::ScreenToWorld(const glm::vec3& Screen) const {
  return glm::vec3(glm::unProject(glm::dvec3(Screen), glm::dmat4(ViewMatrix()), glm::dmat4(ProjectionMatrix()),
                                  glm::dvec4(0, 0, FWidth, FHeight)));
}

// Flips Y for the window coordinates: at height 100, pixel (10,0) becomes (10.5,99.5).
// Unprojecting that at depths 0 and 1 gives the ray's two ends.
void TGLSceneBuffer::PixelRay(float X, float Y, glm::vec3& Origin, glm::vec3& Direction) const {
  // Through the pixel's centre.
  const float sx = X + 0.5f, sy = float(FHeight) - (Y + 0.5f);
  Origin = ScreenToWorld(glm::vec3(sx, sy, 0));
  const glm::vec3 far = ScreenToWorld(glm::vec3(sx, sy, 1));
  Direction = glm::normalize(far - Origin);
}

TGLPickHit TGLSceneBuffer::PickAt(float X, float Y) const {
  TGLPickHit best;
  if (!FScene || !Camera()) return best;
  glm::vec3 origin, direction;
  PixelRay(X, Y, origin, direction);
  // A matrix that cannot be inverted, or ends that coincide, leave no finite direction; that
  // counts as no hit.
  if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z)) return best;
  PickIn(*FScene->Objects(), FScene->Objects()->LocalMatrix(), origin, direction, best);
  // The search measured from the near plane. With the eye 1 unit before it along the ray, a hit
  // found at 9 is reported as 10.
  if (best.Object && Camera()->CameraStyle() == csPerspective)
    best.Distance = glm::length(best.Point - Camera()->AbsolutePosition());
  return best;
}
