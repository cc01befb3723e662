// The scene graph: incremental angle setters about the current local axes, local and absolute transformations,
// ordered children and re-parenting, references that outlive their object, and change notices.
#include "vxGLCamera.h"
#include "vxGLGeometry.h"
#include "vxGLLineSetObject.h"
#include "vxGLPrimitives.h"
#include "vxGLScene.h"
#include "vxGLSceneLines.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

namespace {

void ExpectVec(const glm::vec3& Actual, const glm::vec3& Expected, const char* What = "") {
  EXPECT_NEAR(Actual.x, Expected.x, 1e-5) << What;
  EXPECT_NEAR(Actual.y, Expected.y, 1e-5) << What;
  EXPECT_NEAR(Actual.z, Expected.z, 1e-5) << What;
}

}  // namespace

TEST(SceneGraph, AnAngleSetToTheSameValueTwiceTurnsOnce) {
  TGLBaseSceneObject o;
  o.SetTurnAngle(30);
  const glm::vec3 once = o.Direction();
  o.SetTurnAngle(30);
  ExpectVec(o.Direction(), once);
  EXPECT_EQ(o.TurnAngle(), 30);
  // Back to 0 turns back.
  o.SetTurnAngle(0);
  ExpectVec(o.Direction(), glm::vec3(0, 0, 1));
}

TEST(SceneGraph, TheOrderOfTheAngleSettersMatters) {
  TGLBaseSceneObject a, b;
  a.SetPitchAngle(90);
  a.SetTurnAngle(90);
  b.SetTurnAngle(90);
  b.SetPitchAngle(90);
  EXPECT_GT(glm::length(a.Direction() - b.Direction()), 0.5f);
  // Same stored values, different orientation: no Euler angles are kept.
  EXPECT_EQ(a.PitchAngle(), b.PitchAngle());
  EXPECT_EQ(a.TurnAngle(), b.TurnAngle());
}

// The signs of the three setters: pitch by -a about local X (= up x direction), turn and roll by +a about local Y
// and Z. An arrow along +X pitched 90 points +Y, then turned -90 points +Z: the origin arrows' layout.
TEST(SceneGraph, TheAngleSignsLayTheArrowsAlongTheAxes) {
  TGLBaseSceneObject o;
  o.SetDirection({1, 0, 0});
  o.SetUp({0, 1, 0});
  ExpectVec(o.LeftVector(), {0, 0, -1}, "local X");
  o.SetPitchAngle(90);
  ExpectVec(o.Direction(), {0, 1, 0}, "after pitch");
  o.SetTurnAngle(-90);
  ExpectVec(o.Direction(), {0, 0, 1}, "after turn");

  // Roll turns about the direction: up moves, the direction stays.
  TGLBaseSceneObject r;
  r.SetDirection({0, 0, 1});
  r.SetUp({0, 1, 0});
  r.SetRollAngle(90);
  ExpectVec(r.Direction(), {0, 0, 1});
  ExpectVec(r.Up(), {-1, 0, 0});

  // In the default orientation local X is +X: a pitch of 90 turns the object's +Z onto +Y.
  TGLBaseSceneObject table;
  ExpectVec(table.LeftVector(), {1, 0, 0});
  table.SetPitchAngle(90);
  ExpectVec(table.LocalToAbsolute({0, 0, 1}), {0, 1, 0});
}

TEST(SceneGraph, LocalAndAbsoluteTransformations) {
  TGLScene scene;
  auto* parent = scene.Objects()->AddNewChild<TGLDummyCube>();
  parent->SetPosition(10, 0, 0);
  parent->SetTurnAngle(90);  // local Z now along +X
  parent->SetScale(2, 2, 2);
  auto* child = parent->AddNewChild<TGLDummyCube>();
  child->SetPosition(0, 0, 5);
  ExpectVec(child->AbsolutePosition(), {20, 0, 0});
  // Placing through the parent: the absolute position is reached exactly, the local one follows.
  child->SetAbsolutePosition({10, 0, -4});
  ExpectVec(child->AbsolutePosition(), {10, 0, -4});
  ExpectVec(child->Position(), {2, 0, 0});
  ExpectVec(child->AbsoluteDirection(), {1, 0, 0});
  ExpectVec(parent->AbsoluteToLocal(parent->LocalToAbsolute({1, 2, 3})), {1, 2, 3});
}

TEST(SceneGraph, DirectionAndUpStayPerpendicular) {
  TGLBaseSceneObject o;
  o.SetUp({0, 0, 1});
  o.SetDirection({1, 0, 1});
  EXPECT_NEAR(glm::dot(o.Direction(), o.Up()), 0, 1e-6);
  EXPECT_NEAR(glm::length(o.Up()), 1, 1e-6);
  // A zero or non-finite vector is ignored.
  const glm::vec3 before = o.Direction();
  o.SetDirection({0, 0, 0});
  o.SetUp({std::nanf(""), 0, 0});
  ExpectVec(o.Direction(), before);
}

TEST(SceneGraph, ChildrenKeepTheirOrderAndMoveBetweenParents) {
  TGLScene scene;
  TGLBaseSceneObject* root = scene.Objects();
  auto* a = root->AddNewChild<TGLDummyCube>();
  auto* b = root->AddNewChild<TGLDummyCube>();
  auto* first = root->Insert(0, std::make_unique<TGLSceneLines>());
  EXPECT_EQ(root->IndexOf(first), 0);
  EXPECT_EQ(root->Child(1), a);
  EXPECT_EQ(root->Child(2), b);
  EXPECT_EQ(root->Child(3), nullptr);
  EXPECT_EQ(root->Child(-1), nullptr);

  auto* grandchild = a->AddNewChild<TGLDummyCube>();
  grandchild->SetPosition(1, 2, 3);
  EXPECT_FALSE(a->MoveTo(grandchild)) << "under its own descendant";
  EXPECT_FALSE(a->MoveTo(a));
  EXPECT_TRUE(grandchild->MoveTo(b));
  EXPECT_EQ(grandchild->Parent(), b);
  EXPECT_EQ(a->Count(), 0);
  ExpectVec(grandchild->Position(), {1, 2, 3});
  EXPECT_EQ(grandchild->Scene(), &scene);

  // Taken out without its children: they go with it.
  std::unique_ptr<TGLBaseSceneObject> taken = root->TakeChild(b);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Count(), 1);
  EXPECT_EQ(grandchild->Scene(), nullptr);
  EXPECT_EQ(root->TakeChild(b), nullptr);
}

TEST(SceneGraph, AReferenceReadsNothingOnceItsObjectIsGone) {
  TGLScene scene;
  auto* target = scene.Objects()->AddNewChild<TGLDummyCube>();
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  camera->SetTargetObject(target);
  scene.SetCurrentCamera(camera);
  EXPECT_EQ(camera->TargetObject(), target);
  scene.Objects()->TakeChild(target).reset();
  EXPECT_EQ(camera->TargetObject(), nullptr);
  scene.Objects()->DeleteChildren();
  EXPECT_EQ(scene.CurrentCamera(), nullptr);
}

TEST(SceneGraph, ChangeNoticesAreHeldBackInsideBrackets) {
  TGLScene scene;
  int notices = 0;
  scene.SetOnChange([&] { ++notices; });
  auto* o = scene.Objects()->AddNewChild<TGLCube>();
  EXPECT_EQ(notices, 1);
  scene.BeginUpdate();
  scene.BeginUpdate();
  o->SetCubeWidth(3);
  o->SetPosition(1, 1, 1);
  scene.EndUpdate();
  EXPECT_EQ(notices, 1);
  scene.EndUpdate();
  EXPECT_EQ(notices, 2);
  scene.EndUpdate();  // unbalanced: nothing
  EXPECT_EQ(notices, 2);

  // An unchanged value sends nothing; the object's own bracket sends one notice for many changes.
  o->SetCubeWidth(3);
  EXPECT_EQ(notices, 2);
  const uint64_t revision = o->StructureRevision();
  o->BeginUpdate();
  o->SetCubeHeight(2);
  o->SetCubeDepth(2);
  EXPECT_EQ(notices, 2);
  o->EndUpdate();
  EXPECT_EQ(notices, 3);
  EXPECT_GT(o->StructureRevision(), revision);
}

TEST(SceneGraph, LightsAreFoundUnderHiddenGroups) {
  TGLScene scene;
  auto* lights = scene.Objects()->AddNewChild<TGLDummyCube>();
  lights->SetVisible(false);
  auto* l1 = lights->AddNewChild<TGLLightSource>();
  auto* l2 = lights->AddNewChild<TGLLightSource>();
  l1->SetName(QStringLiteral("Light01"));
  EXPECT_EQ(scene.Lights(), (std::vector<TGLLightSource*>{l1, l2}));
  EXPECT_EQ(scene.FindSceneObject(QStringLiteral("Light01")), l1);
  EXPECT_EQ(scene.FindSceneObject(QStringLiteral("none")), nullptr);
}

// The tool path's line-set tree is held as the tool-path manager built it: taken over, replaced, handed back.
TEST(SceneGraph, ALineSetObjectOwnsTheToolPathTreeItIsGiven) {
  TGLScene scene;
  auto* holder = scene.Objects()->AddNewChild<TGLLineSetObject>();
  EXPECT_EQ(holder->Lines(), nullptr);
  auto first = std::make_unique<TGLLines>();
  TGLLines* section = first->AddChild();
  section->AddNode(0, 0, 0, {1, 0, 0, 1});
  section->AddNode(10, 0, 0, {1, 0, 0, 1});
  TGLLines* raw = first.get();
  const TGLGeometry g = BuildLineSetGeometry(*section);
  EXPECT_EQ(g.Type, TGLPrimitiveType::LineStrip);
  ASSERT_EQ(g.Positions.size(), 2u);
  EXPECT_EQ(g.Positions[1], glm::vec3(10, 0, 0));
  EXPECT_EQ(g.Colors[0], TGLColor(1, 0, 0, 1));
  const uint64_t before = holder->StructureRevision();
  holder->SetLines(std::move(first));
  EXPECT_EQ(holder->Lines(), raw);
  EXPECT_NE(holder->StructureRevision(), before);
  holder->SetLines(std::make_unique<TGLLines>());  // the first tree is freed (the sanitizer build checks)
  EXPECT_NE(holder->Lines(), raw);
  std::unique_ptr<TGLLines> back = holder->TakeLines();
  EXPECT_TRUE(back);
  EXPECT_EQ(holder->Lines(), nullptr);
}
