// Scene helpers: the bounds of what is visible, the fourteen fits of those bounds into the view, and the radial
// gradient of the background.
#include "vxGLCamera.h"
#include "vxGLLineSetObject.h"
#include "vxGLMeshObjects.h"
#include "vxGLPrimitives.h"
#include "vxGLScene.h"
#include "vxGLSceneBuffer.h"
#include "vxGLSceneHelpers.h"
#include "vxGLSceneLines.h"
#include "vxIGLScene.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A scene of an 800 x 600 view whose camera looks at a target, with a world group for the contents.
struct TZoomScene {
  TZoomScene() {
    TGLBaseSceneObject* root = Scene.Objects();
    World = root->AddNewChild<TGLDummyCube>();
    Target = World->AddNewChild<TGLDummyCube>();
    Camera = root->AddNewChild<TGLCamera>();
    Camera->SetTargetObject(Target);
    Camera->SetUp({0, 0, 1});
    Camera->SetFocalLength(200);
    Camera->SetDepthOfView(1000000);
    Camera->SetNearPlaneBias(0.1f);
    Camera->SetPosition(300, -150, 150);
    Scene.SetCurrentCamera(Camera);
    Buffer.SetScene(&Scene);
    Buffer.SetCamera(Camera);
    Buffer.Resize(800, 600);
  }
  // A line set through the two corners of a box (the set's node list, not a mesh).
  TGLSceneLines* AddBox(const glm::vec3& Min, const glm::vec3& Max) {
    auto* lines = World->AddNewChild<TGLSceneLines>();
    lines->AddNode(Min);
    lines->AddNode(Max);
    return lines;
  }
  // k of the fit: the distance at which a size of 1 fills the smaller side of the view.
  double K() const { return 200 * TGLCamera::PixelsPerFocalUnit / 600; }

  TGLScene Scene;
  TGLSceneBuffer Buffer;
  TGLDummyCube* World = nullptr;
  TGLDummyCube* Target = nullptr;
  TGLCamera* Camera = nullptr;
};

// Counts the near-plane adjustments a fit asks for.
class TNearPlaneCounter : public IGLScene {
 public:
  void AdjustNearPlaneBias() override { ++Adjustments; }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SetToolPath(std::unique_ptr<TGLLines>) override {}
  void ZoomToFit(TGLZoomMode) override {}
  int Adjustments = 0;
};

// A mesh of one triangle spanning Min .. Max.
TGLFreeForm* AddTriangleMesh(TGLBaseSceneObject* Parent, const glm::vec3& Min, const glm::vec3& Max) {
  auto* mesh = Parent->AddNewChild<TGLFreeForm>();
  TGLMeshObject* m = mesh->AddMeshObject();
  m->Vertices = {Min, glm::vec3(Max.x, Min.y, Min.z), Max};
  return mesh;
}

void ExpectNearVec(const glm::vec3& Actual, const glm::vec3& Expected, float Tolerance = 1e-3f) {
  EXPECT_NEAR(Actual.x, Expected.x, Tolerance);
  EXPECT_NEAR(Actual.y, Expected.y, Tolerance);
  EXPECT_NEAR(Actual.z, Expected.z, Tolerance);
}

}  // namespace

TEST(SceneBounds, LineSetsMoveByTranslationMeshesByTheirMatrixPrimitivesAndHiddenSubtreesAddNothing) {
  TZoomScene s;
  TGLBoundingBox box;
  EXPECT_FALSE(GetSceneBounds(s.World, box)) << "dummies only";
  EXPECT_FALSE(GetSceneBounds(nullptr, box));

  // Line set under a group moved by (100, 0, 0), turned and scaled: only the translation counts.
  auto* group = s.World->AddNewChild<TGLDummyCube>();
  group->SetPosition(100, 0, 0);
  group->SetScale(3, 3, 3);
  group->SetDirection({0, 1, 0});
  auto* lines = group->AddNewChild<TGLSceneLines>();
  lines->AddNode(0, 0, 0);
  lines->AddNode(10, 20, 30);
  ASSERT_TRUE(GetSceneBounds(s.World, box));
  ExpectNearVec(box.Min, {100, 0, 0});
  ExpectNearVec(box.Max, {110, 20, 30});

  // The tool path's line sets: nested sets add their own positions, a hidden child set adds nothing.
  auto path = std::make_unique<TGLLines>();
  path->PositionZ = -5;
  TGLLines* section = path->AddChild();
  section->AddNode(0, 0, 0, {1, 1, 1, 1});
  section->AddNode(-50, -40, 0, {1, 1, 1, 1});
  TGLLines* hidden = path->AddChild();
  hidden->AddNode(-1000, 0, 0, {1, 1, 1, 1});
  hidden->Visible = false;
  auto* pathObject = s.World->AddNewChild<TGLLineSetObject>();
  pathObject->SetLines(std::move(path));
  ASSERT_TRUE(GetSceneBounds(s.World, box));
  ExpectNearVec(box.Min, {-50, -40, -5});
  ExpectNearVec(box.Max, {110, 20, 30});
  pathObject->SetVisible(false);

  // A mesh: its eight corners through the full matrix. Turned and scaled, the corners give a box that the two
  // transformed extremes alone would miss.
  TZoomScene m;
  auto* holder = m.World->AddNewChild<TGLDummyCube>();
  holder->SetPosition(0, 0, 200);
  holder->SetDirection(glm::normalize(glm::vec3(1, 1, 0)));
  holder->SetScale(2, 2, 2);
  TGLFreeForm* mesh = AddTriangleMesh(holder, {0, 0, 0}, {10, 2, 1});
  TGLBoundingBox expected, extremes;
  for (int k = 0; k < 8; ++k)
    expected.Add(glm::vec3(mesh->AbsoluteMatrix() * glm::vec4(k & 1 ? 10 : 0, k & 2 ? 2 : 0, k & 4 ? 1 : 0, 1)));
  extremes.Add(glm::vec3(mesh->AbsoluteMatrix() * glm::vec4(0, 0, 0, 1)));
  extremes.Add(glm::vec3(mesh->AbsoluteMatrix() * glm::vec4(10, 2, 1, 1)));
  ASSERT_TRUE(GetSceneBounds(m.World, box));
  ExpectNearVec(box.Min, expected.Min);
  ExpectNearVec(box.Max, expected.Max);
  EXPECT_GT(glm::length(expected.Size() - extremes.Size()), 1);
  holder->SetVisible(false);
  EXPECT_FALSE(GetSceneBounds(m.World, box)) << "a hidden group hides its meshes";

  // Primitives add nothing; a hidden group hides its line sets.
  auto* cube = s.World->AddNewChild<TGLCube>();
  cube->SetCubeWidth(5000);
  ASSERT_TRUE(GetSceneBounds(s.World, box));
  ExpectNearVec(box.Min, {100, 0, 0});
  ExpectNearVec(box.Max, {110, 20, 30});
  group->SetVisible(false);
  EXPECT_FALSE(GetSceneBounds(s.World, box));
}

TEST(SceneZoom, AxisFitsSetTheDistanceFromTheLargerSizeAcrossTheView) {
  // A box of 100 x 50 x 20: from the front X (100) and Z lie across the view, from the left Z and Y (50).
  struct {
    TGLZoomMode Mode;
    double Across;
    glm::vec3 Target;
    glm::vec3 Direction;  // from the target to the camera
  } cases[] = {
      {glzm_Front, 100, {50, 0, 10}, {0, -1, 0}}, {glzm_Back, 100, {50, 50, 10}, {0, 1, 0}},
      {glzm_Top, 100, {50, 25, 20}, {0, 0, 1}},   {glzm_Bottom, 100, {50, 25, 0}, {0, 0, -1}},
      {glzm_Left, 50, {0, 25, 10}, {-1, 0, 0}},   {glzm_Right, 50, {100, 25, 10}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    TZoomScene s;
    s.AddBox({0, 0, 0}, {100, 50, 20});
    TNearPlaneCounter scene;
    ASSERT_TRUE(ZoomSceneToFit(&scene, s.Buffer, s.World, c.Mode)) << int(c.Mode);
    EXPECT_NEAR(s.Camera->DistanceToTarget(), s.K() * 1.01 * c.Across, 1e-2) << int(c.Mode);
    ExpectNearVec(s.Target->AbsolutePosition(), c.Target);
    const glm::vec3 d = glm::normalize(s.Camera->AbsolutePosition() - s.Target->AbsolutePosition());
    ExpectNearVec(d, c.Direction, 1e-4f);
    EXPECT_EQ(scene.Adjustments, 1);
  }
}

TEST(SceneZoom, TheFittedSizeFillsTheSmallerSideOfTheView) {
  // From the front the box's front face lies at the target's distance: its width spans the view's height (600
  // pixels of 800 x 600) less the one per cent margin. A wide view fills its height, a tall one its width.
  for (const auto& [w, h] : {std::pair{800, 600}, std::pair{400, 700}}) {
    TZoomScene s;
    s.Buffer.Resize(w, h);
    s.AddBox({0, 0, 0}, {100, 50, 20});
    ASSERT_TRUE(ZoomSceneToFit(nullptr, s.Buffer, s.World, glzm_Front));
    const glm::vec3 left = s.Buffer.WorldToScreen({0, 0, 10}), right = s.Buffer.WorldToScreen({100, 0, 10});
    EXPECT_NEAR(right.x - left.x, std::min(w, h) / 1.01, 1.0) << w << "x" << h;
    EXPECT_NEAR((left.x + right.x) / 2, w / 2.0, 1.0);
  }
}

TEST(SceneZoom, IsoFitsLookFromTheCornersAtTheCentreAndLowerOnesFromBelow) {
  for (int mode = glzm_ISO_1; mode <= glzm_ISO_8; ++mode) {
    TZoomScene s;
    s.AddBox({0, 0, 0}, {100, 50, 20});
    ASSERT_TRUE(ZoomSceneToFit(nullptr, s.Buffer, s.World, TGLZoomMode(mode)));
    const glm::vec3 centre(50, 25, 10);
    ExpectNearVec(s.Target->AbsolutePosition(), centre);
    const double radius = std::sqrt(100.0 * 100 + 50 * 50 + 20 * 20) / 2;
    EXPECT_NEAR(s.Camera->DistanceToTarget(), s.K() * 2 * radius, 1e-2) << mode;
    const glm::vec3 camera = s.Camera->AbsolutePosition();
    if (mode >= glzm_ISO_5)
      EXPECT_LT(camera.z, centre.z) << mode;
    else
      EXPECT_GT(camera.z, centre.z) << mode;
    EXPECT_NE(camera.x, centre.x);
    EXPECT_NE(camera.y, centre.y);
  }
}

TEST(SceneZoom, NothingToFitOrNoModeLeavesTheCameraWhereItWas) {
  TZoomScene s;
  const glm::vec3 camera = s.Camera->AbsolutePosition(), target = s.Target->AbsolutePosition();
  TNearPlaneCounter scene;
  EXPECT_FALSE(ZoomSceneToFit(&scene, s.Buffer, s.World, glzm_Front)) << "empty scene";
  s.AddBox({0, 0, 0}, {10, 10, 10});
  EXPECT_FALSE(ZoomSceneToFit(&scene, s.Buffer, s.World, TGLZoomMode(GLZoomModeLast + 1)));
  s.Camera->SetTargetObject(nullptr);
  EXPECT_FALSE(ZoomSceneToFit(&scene, s.Buffer, s.World, glzm_Front));
  EXPECT_EQ(s.Camera->AbsolutePosition(), camera);
  EXPECT_EQ(s.Target->AbsolutePosition(), target);
  EXPECT_EQ(scene.Adjustments, 0);
}

TEST(SceneGradient, CentreAndCornersTakeTheirColoursChannelByChannel) {
  // Centre opaque red, edge transparent blue (ARGB).
  const uint32_t centre = 0xFFFF0000, edge = 0x000000FF;
  for (const auto& [w, h] : {std::pair{9, 5}, std::pair{8, 6}, std::pair{1, 1}}) {
    const std::optional<TGLBitmap32> b = CreateRadialGradientBitmap(w, h, centre, edge);
    ASSERT_TRUE(b) << w << "x" << h;
    ASSERT_EQ(b->Pixels.size(), size_t(w) * size_t(h));
    EXPECT_EQ(b->Pixel(w / 2, h / 2), centre) << w << "x" << h;
    if (w > 1) {
      EXPECT_EQ(b->Pixel(0, 0), edge) << "the farthest corner takes the edge colour";
      // A point half-way along the diagonal to the corner: each channel half-way, rounded.
      const int cx = w / 2, cy = h / 2;
      if (cx % 2 == 0 && cy % 2 == 0) {
        const uint32_t p = b->Pixel(cx / 2, cy / 2);
        for (int shift : {24, 16, 0}) EXPECT_NEAR(int((p >> shift) & 0xFF), 128, 1) << shift;
        EXPECT_EQ((p >> 8) & 0xFF, 0u);
      }
    }
  }
  for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, -1}, std::pair{GradientMaxSide + 1, 2}})
    EXPECT_FALSE(CreateRadialGradientBitmap(w, h, centre, edge)) << w << "x" << h;
}
