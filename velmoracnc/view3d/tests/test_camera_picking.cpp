// Camera and viewer buffer: the projection that zoom to fit relies on, the way back from the screen, moving around
// and towards the target, and picking the nearest surface under a pixel.
#include "vxGLCamera.h"
#include "vxGLMeshUtils.h"
#include "vxGLPrimitives.h"
#include "vxGLSceneBuffer.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TSceneFixture {
  TGLScene Scene;
  TGLSceneBuffer Buffer;
  TGLDummyCube* Target;
  TGLCamera* Camera;

  TSceneFixture() {
    Target = Scene.Objects()->AddNewChild<TGLDummyCube>();
    Camera = Scene.Objects()->AddNewChild<TGLCamera>();
    Camera->SetTargetObject(Target);
    Camera->SetUp({0, 0, 1});
    Camera->SetDirection({1, 0, 0});
    Camera->SetPosition(0, -1000, 0);
    Camera->SetFocalLength(200);
    Camera->SetDepthOfView(100000);
    Camera->SetNearPlaneBias(1);
    Scene.SetCurrentCamera(Camera);
    Buffer.SetScene(&Scene);
    Buffer.Resize(800, 600);
  }
};

}  // namespace

// An object of size s at distance d spans s x f x 192 / (25.4 d) pixels: zoom to fit's k = f x 192 / (S x 25.4).
TEST(CameraAndPicking, TheProjectionScaleIsTheOneZoomToFitAssumes) {
  TSceneFixture f;
  const glm::vec3 left = f.Buffer.WorldToScreen({-50, 0, 0});
  const glm::vec3 right = f.Buffer.WorldToScreen({50, 0, 0});
  EXPECT_NEAR(right.x - left.x, 100.0 * 200 * 192 / (25.4 * 1000), 0.01);
  // The target lies at the centre; up is up on the screen (window Y grows upwards).
  const glm::vec3 centre = f.Buffer.WorldToScreen({0, 0, 0});
  EXPECT_NEAR(centre.x, 400, 1e-3);
  EXPECT_NEAR(centre.y, 300, 1e-3);
  EXPECT_GT(f.Buffer.WorldToScreen({0, 0, 10}).y, centre.y);

  // Orthogonal: the same scale at the target's distance.
  f.Camera->SetCameraStyle(csOrthogonal);
  EXPECT_NEAR(f.Buffer.WorldToScreen({50, 0, 0}).x - f.Buffer.WorldToScreen({-50, 0, 0}).x,
              100.0 * 200 * 192 / (25.4 * 1000), 0.01);
}

TEST(CameraAndPicking, ScreenPointsGoBackToTheScenePointsAtTheirDepth) {
  TSceneFixture f;
  for (const glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(120, 300, -40), glm::vec3(-5, -900, 2)}) {
    const glm::vec3 s = f.Buffer.WorldToScreen(p);
    const glm::vec3 back = f.Buffer.ScreenToWorld(s);
    EXPECT_LT(glm::length(back - p), 1e-2f * std::max(1.0f, glm::length(p - f.Camera->AbsolutePosition()) / 100));
  }
  // A pan: the target's screen point moved by (dx, dy) and taken back at the same depth moves the target sideways
  // (within what a single-precision depth keeps a thousand units away).
  const glm::vec3 s = f.Buffer.WorldToScreen(f.Target->AbsolutePosition());
  const glm::vec3 moved = f.Buffer.ScreenToWorld(s + glm::vec3(10, 0, 0));
  EXPECT_NEAR(moved.y, 0, 0.1);
  EXPECT_GT(moved.x, 0);
}

TEST(CameraAndPicking, MovingAroundAndTowardsTheTarget) {
  TSceneFixture f;
  f.Camera->AdjustDistanceToTarget(1 / 1.3f);
  EXPECT_NEAR(f.Camera->DistanceToTarget(), 1000 / 1.3, 1e-2);
  f.Camera->AdjustDistanceToTarget(1.3f);
  EXPECT_NEAR(f.Camera->DistanceToTarget(), 1000, 1e-2);

  f.Camera->MoveAroundTarget(0, 90);
  EXPECT_NEAR(f.Camera->DistanceToTarget(), 1000, 1e-2);
  EXPECT_NEAR(f.Camera->AbsolutePosition().x, 1000, 1e-2);
  EXPECT_NEAR(f.Camera->AbsolutePosition().z, 0, 1e-2);

  // A large negative pitch swings up over the target and stops short of the pole: a view from above.
  f.Camera->MoveAroundTarget(-1000, 0);
  const glm::vec3 p = f.Camera->AbsolutePosition();
  EXPECT_NEAR(glm::length(p), 1000, 1e-1);
  EXPECT_GT(p.z, 999);
  EXPECT_GT(std::hypot(p.x, p.y), 0) << "not on the pole itself";
  f.Camera->MoveAroundTarget(-10, 0);
  EXPECT_NEAR(glm::length(f.Camera->AbsolutePosition() - p), 0, 1e-2) << "held at the margin";
  // The view stays usable: the target still projects to the centre.
  const glm::vec3 centre = f.Buffer.WorldToScreen({0, 0, 0});
  EXPECT_NEAR(centre.x, 400, 1e-2);
  EXPECT_NEAR(centre.y, 300, 1e-2);
}

TEST(CameraAndPicking, PickingFindsTheNearestVisibleSurface) {
  TSceneFixture f;
  auto* near = f.Scene.Objects()->AddNewChild<TGLCube>();
  near->SetName(QStringLiteral("near"));
  near->SetPosition(0, -100, 0);
  near->SetCubeWidth(20);
  near->SetCubeHeight(20);
  near->SetCubeDepth(20);
  auto* group = f.Scene.Objects()->AddNewChild<TGLDummyCube>();
  auto* far = group->AddNewChild<TGLFreeFormSharpEdges>();
  far->SetName(QStringLiteral("far"));
  TGLMeshObject* mo = far->AddMeshObject();
  // A square in the XZ plane at Y = 100, 200 wide, facing the camera.
  mo->Vertices = {{-100, 100, -100}, {100, 100, -100}, {100, 100, 100},
                  {-100, 100, -100}, {100, 100, 100},  {-100, 100, 100}};
  far->MeshChanged();

  TGLPickHit hit = f.Buffer.PickAt(400, 300);
  EXPECT_EQ(hit.Object, near);
  EXPECT_NEAR(hit.Distance, 1000 - 110, 0.5);
  EXPECT_NEAR(hit.Point.y, -110, 0.1);

  near->SetPickable(false);
  EXPECT_EQ(f.Buffer.GetPickedObject(400, 300), far);
  near->SetPickable(true);
  near->SetVisible(false);
  EXPECT_EQ(f.Buffer.GetPickedObject(400, 300), far);
  // A hidden group hides what lies below it; empty space picks nothing.
  group->SetVisible(false);
  EXPECT_EQ(f.Buffer.GetPickedObject(400, 300), nullptr);
  group->SetVisible(true);
  EXPECT_EQ(f.Buffer.GetPickedObject(5, 5), nullptr);

  // Scaled: the distance is measured in scene units.
  group->SetScale(1, 0.5f, 1);
  EXPECT_NEAR(f.Buffer.PickAt(400, 300).Distance, 1050, 0.5);
  // The edge lines of a sharp-edged mesh are never what is picked.
  far->SetEdgesVisible(true);
  EXPECT_EQ(f.Buffer.GetPickedObject(400, 300), far);
}
