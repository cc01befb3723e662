// The virtual machine manager on a headless scene: the group objects it builds, update batches, adding, deleting,
// modifying, moving and replacing parts, transparency, shader and polygon mode, placement by the kinematics model,
// picking with its box, and clearing.
#include "MeshFileWriters.h"
#include "VMTestScene.h"
#include "vxVMManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the editing operations of a TVMManager on a headless scene and checks each in the part
// records, the scene objects and the material library. SetUp writes two cubes with edges of 10 and
// 30, links the scene and records both events: Changes counts structure changes, Picks collects
// the reported UIDs. Tests hold parts by UID; Add answers it, Record finds the stored record, and
// Material goes on from there to the part's material. Where Modified matters, a test calls Save
// before the step it examines, so that the flag can only come from that step.
class VMManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Cube = Path("cube.stl");
    BigCube = Path("big_cube.stl");
    ASSERT_TRUE(WriteBytes(Cube, BinarySTL(CubeTriangles(10))));
    ASSERT_TRUE(WriteBytes(BigCube, BinarySTL(CubeTriangles(30))));
    ASSERT_TRUE(M.LinkScene(&S, S.MachineRoot));
    M.OnChangedStructure = [this](void* Sender) {
      EXPECT_EQ(Sender, &M);
      ++Changes;
    };
    M.OnPickedPartChange = [this](void*, const QUuid& UID) { Picks.push_back(UID); };
  }

  QString Path(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
  // Adds a part and answers its UID.
  QUuid Add(TMachinePartType Type, const QString& File) {
    // PartAdd answers only success or failure. A new part goes to the end of its type's list, so
    // the last entry is the one just added.
    EXPECT_TRUE(M.PartAdd(Type, File));
    const int n = M.MachinePartsList().GetCount(Type);
    return M.MachinePartsList().GetParts(Type, n - 1).PartUID;
  }
  // Answers the stored record itself, not a copy, and null once the UID is gone, as after a move
  // or a delete.
  PMachinePartInfo Record(const QUuid& UID) const { return M.MachinePartsList().Find(UID); }
  TGLLibMaterial* Material(const QUuid& UID) const {
    // The mesh carries the ID of its library material in Tag. The UID must belong to an existing
    // part, as the record is used unchecked.
    return M.MeshMaterialLibrary()->ByID(static_cast<int>(Record(UID)->Mesh->Tag()));
  }
  // Clears Modified the only way there is: a save.
  void Save() { ASSERT_TRUE(M.SaveMachine(Path("saved.xml"))); }

  QTemporaryDir Dir;
  QString Cube, BigCube;
  TVMTestScene S;
  // Declared after the scene and thus destroyed before it, so the manager never outlives the
  // objects it is linked to.
  TVMManager M;
  int Changes = 0;
  std::vector<QUuid> Picks;
};

}  // namespace

TEST_F(VMManager, LinkBuildsTheGroupObjectsUnderTheMachineRootAndUnlinkFreesThem) {
  // Parent of every object, and the box first in every parts object.
  TGLDummyCube* root = S.MachineRoot;
  // The first five entries stand in the order in which the groups hang under the machine root,
  // which the index check below relies on. The slave group hangs under MachineM instead.
  const struct {
    TMachineGroup Group;
    const char* GroupName;
    TGLBaseSceneObject* GroupParent;
  } groups[] = {{mgrp_Fixed, "MachineF", root},      {mgrp_AxisX, "MachineX", root},
                {mgrp_AxisY, "MachineY", root},      {mgrp_AxisZ, "MachineZ", root},
                {mgrp_Master, "MachineMRoot", root}, {mgrp_Slave, "MachineS", M.MachineM()}};
  for (const auto& g : groups) {
    TGLDummyCube* group = M.GroupObject(g.Group);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Name(), QLatin1String(g.GroupName));
    EXPECT_EQ(group->Parent(), g.GroupParent) << g.GroupName;
    EXPECT_FALSE(group->VisibleAtRunTime());
    TGLSceneLines* box = M.PartsBox(g.Group);
    // The box takes child index 0, so a parts object without parts still has one child; later
    // tests count on this.
    EXPECT_EQ(M.PartsObject(g.Group)->Child(0), box);
    EXPECT_EQ(box->Mode(), TGLLinesMode::Segments);
    EXPECT_EQ(box->LineColor(), TGLColor(1, 0, 0, 1));
    EXPECT_EQ(box->NodeCount(), 0);
  }
  EXPECT_EQ(root->Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(root->Child(i), M.GroupObject(groups[i].Group)) << i;  // in this order
  // The chain is master group, MachineM, then the master parts and MachineS side by side, with the
  // slave parts below MachineS. A transform of MachineM therefore carries the slave parts along.
  EXPECT_EQ(M.MachineM()->Parent(), M.GroupObject(mgrp_Master));
  EXPECT_EQ(M.MachineM()->Child(0), M.PartsObject(mgrp_Master));
  EXPECT_EQ(M.MachineM()->Child(1), M.MachineS());
  EXPECT_EQ(M.PartsObject(mgrp_Slave)->Parent(), M.MachineS());
  EXPECT_EQ(S.Begins, S.Ends);

  M.ZoomToFit();
  EXPECT_EQ(S.Zooms, std::vector<TGLZoomMode>{glzm_ISO_1});

  // The same link again changes nothing; a part shows that nothing was rebuilt.
  Add(mptp_Fixed, Cube);
  EXPECT_TRUE(M.LinkScene(&S, S.MachineRoot));
  EXPECT_EQ(M.MachinePartsList().GetCount(mptp_Fixed), 1);
  EXPECT_EQ(M.MeshMaterialLibrary()->Count(), 1);

  // Linking to no scene answers false and takes down everything built for the old one: group
  // objects, parts and materials.
  EXPECT_FALSE(M.LinkScene(nullptr, S.MachineRoot));
  EXPECT_FALSE(M.SceneLinked());
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(M.MachinePartsList().GetCount(mptp_Fixed), 0);
  EXPECT_EQ(M.MeshMaterialLibrary()->Count(), 0);
  EXPECT_EQ(M.PartsObject(mgrp_Fixed), nullptr);
  EXPECT_FALSE(M.PartAdd(mptp_Fixed, Cube));  // nothing to build in
  // The update batches must balance even though the link changed and an operation was refused in
  // between.
  EXPECT_EQ(S.Begins, S.Ends);
}

TEST_F(VMManager, NestedBatchesRaiseOneEventAndAnUnmatchedEndNone) {
  // The surplus end must not upset the nesting count either: the three nested batches that follow
  // still raise exactly one event.
  M.EndUpdate();
  EXPECT_EQ(Changes, 0);
  for (int i = 0; i < 3; ++i) M.BeginUpdate();
  for (int i = 0; i < 3; ++i) M.EndUpdate();
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(S.Begins, S.Ends);
  EXPECT_FALSE(S.Scene.IsUpdating());

  // An operation is one batch, whatever it does inside.
  Changes = 0;
  // Adding the first part loads a mesh, makes a material and sets the transparency, yet listeners
  // hear of it once.
  Add(mptp_AxisZ, Cube);
  EXPECT_EQ(Changes, 1);
}

TEST_F(VMManager, PartsGetAMeshAndAMaterialEachAndTheFirstMakesTheMachineOpaque) {
  // The value starts at 0, at which faces are fully see-through; without the step to 100 the first
  // part would not be seen.
  EXPECT_EQ(M.MachineTransparency(), 0);
  EXPECT_FALSE(M.MachineAvailable());
  const QUuid a = Add(mptp_Fixed, Cube);
  EXPECT_EQ(M.MachineTransparency(), 100);
  EXPECT_TRUE(M.MachineAvailable());
  EXPECT_TRUE(M.MachineVisible());
  EXPECT_TRUE(M.Modified());
  M.SetMachineTransparency(40);
  const QUuid b = Add(mptp_Fixed, BigCube);
  EXPECT_EQ(M.MachineTransparency(), 40);  // only the first part sets it

  const PMachinePartInfo ra = Record(a);
  EXPECT_EQ(ra->Name, QStringLiteral("cube"));  // the file name without folder and extension
  EXPECT_EQ(ra->FileName, Cube);
  EXPECT_EQ(ra->Mesh->Parent(), M.PartsObject(mgrp_Fixed));
  EXPECT_EQ(M.PartsObject(mgrp_Fixed)->IndexOf(ra->Mesh), 1);  // after the box
  // Six faces of two triangles each.
  EXPECT_EQ(ra->Mesh->TriangleCount(), 12);
  // A shared material would make a colour change on one part show on the other.
  EXPECT_NE(ra->Mesh->Tag(), Record(b)->Mesh->Tag());
  EXPECT_EQ(M.MeshMaterialLibrary()->Count(), 2);
  const TGLMaterial& m = Material(a)->Material;
  EXPECT_EQ(m.FaceCulling, fcNoCull);
  // An added part starts in dark red, 128 of 255. This differs from a part element without colour
  // in a machine file, which becomes dark blue.
  EXPECT_FLOAT_EQ(m.FrontProperties.Diffuse.r, 128 / 255.0f);
  EXPECT_EQ(m.BackProperties.Shininess, 100);
  // The mesh must draw with its library material, not with properties of its own.
  EXPECT_EQ(EffectiveMaterial(ra->Mesh->Material()).FrontProperties.Shininess, 100);

  // Only the parts objects of groups with parts are shown.
  EXPECT_TRUE(M.PartsObject(mgrp_Fixed)->Visible());
  EXPECT_FALSE(M.PartsObject(mgrp_AxisX)->Visible());

  // Refused: root and undefined types, missing files, files that are no mesh or do not read as one.
  ASSERT_TRUE(WriteBytes(Path("notes.txt"), "hello"));
  ASSERT_TRUE(WriteBytes(Path("broken.stl"), "solid x\nfacet normal"));
  // Taken before the refused calls, so that a mesh object left behind by a failed load would show
  // in the count.
  const int children = M.PartsObject(mgrp_Fixed)->Count();
  EXPECT_FALSE(M.PartAdd(mptp_FixedRoot, Cube));
  EXPECT_FALSE(M.PartAdd(mptp_Undefined, Cube));
  EXPECT_FALSE(M.PartAdd(static_cast<TMachinePartType>(14), Cube));
  for (const char* bad : {"missing.stl", "notes.txt", "broken.stl"}) EXPECT_FALSE(M.PartAdd(mptp_Fixed, Path(bad)));
  EXPECT_EQ(M.MachinePartsList().GetCount(mptp_Fixed), 2);
  EXPECT_EQ(M.PartsObject(mgrp_Fixed)->Count(), children);
  EXPECT_EQ(S.Begins, S.Ends);
}

TEST_F(VMManager, DeleteAndMoveRefuseRootsAndOwnGroupAndMoveGivesANewUID) {
  const QUuid fixed = Add(mptp_Fixed, Cube);
  const QUuid x = Add(mptp_AxisX, Cube);
  // Modified is now false, so the refusals below can be shown to leave it alone.
  Save();

  const QUuid root = M.MachinePartsList().FixedRoot()->PartUID;
  EXPECT_FALSE(M.PartDelete(root));
  EXPECT_FALSE(M.PartDelete(QUuid::createUuid()));
  // A group can be named by its root type or by its part type. Both are resolved to the group
  // before the comparison, so this counts as a move to where the part already is.
  EXPECT_FALSE(M.PartMoveTo(mptp_AxisXRoot, x));  // already in the X group
  EXPECT_FALSE(M.PartMoveTo(mptp_AxisX, root));
  EXPECT_FALSE(M.PartMoveTo(mptp_Undefined, fixed));
  EXPECT_FALSE(M.PartMoveTo(13, fixed));
  EXPECT_FALSE(M.Modified());
  EXPECT_EQ(M.MachinePartsList().GetCount(mptp_Fixed), 1);

  ASSERT_TRUE(M.PartMoveTo(mptp_AxisXRoot, fixed));
  EXPECT_TRUE(M.Modified());
  // The move builds a new part in the target group and removes the old one. Code that kept the old
  // UID finds nothing and has to look the part up again.
  EXPECT_EQ(Record(fixed), nullptr);
  EXPECT_EQ(M.MachinePartsList().GetCount(mptp_Fixed), 0);
  ASSERT_EQ(M.MachinePartsList().GetCount(mptp_AxisX), 2);
  // The moved part is appended, so it stands at index 1, behind the part that was already in the X
  // group.
  const TMachinePartInfo moved = M.MachinePartsList().GetParts(mptp_AxisX, 1);
  EXPECT_NE(moved.PartUID, fixed);
  EXPECT_EQ(moved.PartType, mptp_AxisX);
  EXPECT_EQ(moved.Mesh->Parent(), M.PartsObject(mgrp_AxisX));
  EXPECT_EQ(M.PartsObject(mgrp_Fixed)->Count(), 1);  // the box alone
  EXPECT_FALSE(M.PartsObject(mgrp_Fixed)->Visible());

  // A part whose mesh file has gone stays where it is instead of being lost.
  ASSERT_TRUE(QFile::copy(Cube, Path("gone.stl")));
  const QUuid gone = Add(mptp_AxisY, Path("gone.stl"));
  ASSERT_TRUE(QFile::remove(Path("gone.stl")));
  // A move reads the mesh file again, so it can fail; the old part may be removed only once the
  // new one exists.
  EXPECT_FALSE(M.PartMoveTo(mptp_AxisZ, gone));
  EXPECT_NE(Record(gone), nullptr);
  EXPECT_EQ(M.MachinePartsList().GetCount(mptp_AxisZ), 0);

  // Deleting the picked part clears the pick.
  M.SetPickedPart(Record(x)->Mesh);
  // Drops the event of the pick itself, so that the one left to compare is the clearing, which
  // reports the empty UID.
  Picks.clear();
  ASSERT_TRUE(M.PartDelete(x));
  EXPECT_EQ(M.PickedPart(), nullptr);
  EXPECT_EQ(Picks, std::vector<QUuid>{QUuid()});
  EXPECT_FALSE(M.PartsBox(mgrp_AxisX)->Visible());
  EXPECT_EQ(M.PartsObject(mgrp_AxisX)->Count(), 2);  // the box and the moved part
}

TEST_F(VMManager, ModifyTakesTheFieldsOfTheRecordsKindAndSetsModifiedOnlyOnAChange) {
  const QUuid part = Add(mptp_Master, Cube);
  Save();

  // Roots: the offset (moving the parts object) and, but for fixed and slave, the followed axes.
  for (TMachineGroup g : {mgrp_Fixed, mgrp_AxisY, mgrp_Slave}) {
    TMachinePartInfo root = *M.MachinePartsList().Root(g);
    root.X = 5;
    root.Z = -2;
    root.SlaveOf = {axsl_Z};
    root.Name = QStringLiteral("ignored");
    root.Color = 0xFF;
    ASSERT_TRUE(M.PartModify(root));
    const TMachinePartInfo& stored = *M.MachinePartsList().Root(g);
    EXPECT_EQ(stored.X, 5);
    // The set must equal Z alone for the Y axis and differ from it for the other two.
    EXPECT_EQ(stored.SlaveOf == TAxisSlaveOf{axsl_Z}, g == mgrp_AxisY) << int(g);
    EXPECT_TRUE(stored.Name.isEmpty());
    EXPECT_EQ(stored.Color, MachinePartDefaultColor);
    // Y was not changed, so the offset of 5 and -2 arrives as (5, 0, -2).
    EXPECT_EQ(M.PartsObject(g)->Position(), glm::vec3(5, 0, -2));
  }
  EXPECT_TRUE(M.Modified());

  // Parts: what the editor changes, shown on the mesh and its material.
  Save();
  TMachinePartInfo p = *Record(part);
  // True means that the record was found, not that something changed; only Modified tells that.
  ASSERT_TRUE(M.PartModify(p));  // nothing differs
  EXPECT_FALSE(M.Modified());
  p.Name = QStringLiteral("Cradle");
  p.X = 100;
  p.Color = 0x00FF00;  // green
  p.Scale = 2;
  p.Visible = false;
  p.EdgesVisible = true;
  // A part changes its group through PartMoveTo, which also gives it a new mesh parent.
  p.PartType = mptp_Fixed;  // not taken
  ASSERT_TRUE(M.PartModify(p));
  EXPECT_TRUE(M.Modified());
  const PMachinePartInfo r = Record(part);
  EXPECT_EQ(r->Name, QStringLiteral("Cradle"));
  EXPECT_EQ(r->PartType, mptp_Master);
  EXPECT_EQ(r->Mesh->Position(), glm::vec3(100, 0, 0));
  EXPECT_EQ(r->Mesh->Scale(), glm::vec3(2));
  EXPECT_FALSE(r->Mesh->Visible());
  EXPECT_TRUE(r->Mesh->EdgesVisible());
  // Each sharp edge adds two nodes, so 12 edges give 24. The diagonals that split the faces lie
  // between coplanar triangles and are left out.
  EXPECT_EQ(r->Mesh->EdgesCount(), 24);  // the cube's twelve edges
  // The edges are brought up to date within PartModify, so nothing stays pending.
  EXPECT_FALSE(r->MeshEdgesChanged);
  EXPECT_EQ(Material(part)->Material.FrontProperties.Diffuse, TGLColor(0, 1, 0, 1));

  p.PartUID = QUuid::createUuid();
  EXPECT_FALSE(M.PartModify(p));
}

TEST_F(VMManager, AFailedMeshReplacementKeepsTheOldMeshAndFileNameAndTheSaveWritesIt) {
  const QUuid part = Add(mptp_Fixed, Cube);
  // Picked before the failures, so that the box can be checked once the mesh is really replaced.
  M.SetPickedPart(Record(part)->Mesh);
  Save();
  ASSERT_TRUE(WriteBytes(Path("garbage.stl"), QByteArray(300, 'x')));
  for (const char* bad : {"garbage.stl", "absent.stl"}) {
    EXPECT_FALSE(M.PartReplaceMesh(part, Path(bad)));
    EXPECT_EQ(Record(part)->FileName, Cube);
    EXPECT_EQ(Record(part)->Mesh->TriangleCount(), 12);
  }
  EXPECT_FALSE(M.Modified());
  // The file name is written from the record, so this save would show a name that a failed
  // replacement had left there.
  Save();
  QFile saved(Path("saved.xml"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray text = saved.readAll();
  EXPECT_TRUE(text.contains("file=\"cube.stl\"")) << text.constData();
  EXPECT_FALSE(text.contains("garbage"));

  // A readable file replaces the mesh; the box of the picked part follows it.
  ASSERT_TRUE(M.PartReplaceMesh(part, BigCube));
  EXPECT_TRUE(M.Modified());
  EXPECT_EQ(Record(part)->FileName, BigCube);
  glm::vec3 lo, hi;
  ASSERT_TRUE(Record(part)->Mesh->GetExtents(lo, hi));
  EXPECT_EQ(hi, glm::vec3(30));
  EXPECT_EQ(M.PickedPart(), Record(part)->Mesh);
  // The second node ends the first box line, which runs from the origin along X: at 30 the box
  // fits the new mesh, at 10 it would still fit the old one.
  EXPECT_EQ(glm::vec3(NodePosition(M.PartsBox(mgrp_Fixed)->Nodes()[1])), glm::vec3(30, 0, 0));
  // A root record has no mesh to replace.
  EXPECT_FALSE(M.PartReplaceMesh(M.MachinePartsList().FixedRoot()->PartUID, BigCube));
}

TEST_F(VMManager, TransparencyIsClampedAndFadesFacesAndAtTenAndBelowTheEdges) {
  const QUuid part = Add(mptp_Fixed, Cube);
  TMachinePartInfo p = *Record(part);
  p.EdgesVisible = true;
  ASSERT_TRUE(M.PartModify(p));
  // The shader exists only while the mode asks for it; it is created here and gone after scsm_None
  // below.
  M.SetShaderMode(scsm_Phong);
  ASSERT_NE(M.MeshPhongShader(), nullptr);
  EXPECT_EQ(Material(part)->Shader, M.MeshPhongShader());

  // The value is clamped to 0 to 100, and the face alpha is a hundredth of it. Edges stay solid
  // down to 10 and then fade by tenths: 5 gives faces 0.05 and edges 0.5. Only at 100 are faces
  // opaque and the shader enabled. The last row checks the way back from 0 to 100.
  const struct {
    int Set, Stored;
    float FaceAlpha, EdgeAlpha;
    TGLBlendingMode Blending;
    bool Shader;
  } cases[] = {
      {150, 100, 1.0f, 1.0f, bmOpaque, true},      {50, 50, 0.5f, 1.0f, bmTransparency, false},
      {10, 10, 0.1f, 1.0f, bmTransparency, false}, {5, 5, 0.05f, 0.5f, bmTransparency, false},
      {-5, 0, 0.0f, 0.0f, bmTransparency, false},  {100, 100, 0.0f, 1.0f, bmOpaque, true},
  };
  for (const auto& c : cases) {
    M.SetMachineTransparency(c.Set);
    EXPECT_EQ(M.MachineTransparency(), c.Stored) << c.Set;
    const TGLMaterial& m = Material(part)->Material;
    EXPECT_EQ(m.BlendingMode, c.Blending) << c.Set;
    // For opaque rows the face alpha in the table is not compared, so the 0 in the last row says
    // nothing.
    if (c.Blending == bmTransparency) {
      EXPECT_FLOAT_EQ(m.FrontProperties.Diffuse.a, c.FaceAlpha) << c.Set;
      EXPECT_FLOAT_EQ(m.BackProperties.Diffuse.a, c.FaceAlpha) << c.Set;
    }
    EXPECT_FLOAT_EQ(Record(part)->Mesh->EdgesAlpha(), c.EdgeAlpha) << c.Set;
    // The shader is switched off, not removed, while faces are transparent, so returning to 100
    // brings it back without a new mode change.
    EXPECT_EQ(M.MeshPhongShader()->Enabled, c.Shader) << c.Set;
  }

  M.SetPolygonMode(pmLines);
  EXPECT_EQ(Material(part)->Material.PolygonMode, pmLines);
  M.SetShaderMode(scsm_None);
  EXPECT_EQ(M.MeshPhongShader(), nullptr);
  // The material must drop its pointer too, as the shader it named is gone.
  EXPECT_EQ(Material(part)->Shader, nullptr);
}

TEST_F(VMManager, MasterAndSlaveMeshesStandOffTheirPivotsByTheKinematicsModel) {
  const QUuid master = Add(mptp_Master, Cube);
  const QUuid slave = Add(mptp_Slave, Cube);
  const QUuid fixed = Add(mptp_Fixed, Cube);
  for (const QUuid& uid : {master, slave, fixed}) {
    TMachinePartInfo p = *Record(uid);
    // An offset of 100 on each part lets the table show directly what the model takes off.
    p.X = 100;
    ASSERT_TRUE(M.PartModify(p));
  }
  // With H = 10 and J = 5 along X, two-axis tables and heads put the master at 100 - 10 - 5 = 85
  // and the slave at 100 - 5 = 95. Single-axis models take H off both, giving 90. Mixed head and
  // table models take H off the master and J off the slave. The trivial, independent and unknown
  // models take off nothing.
  const struct {
    TKinematicsModel Model;
    float Master, Slave;
    bool SlaveUnderRoot;
  } cases[] = {
      {km_TableTableAC, 85, 95, false},
      {km_Trivial, 100, 100, false},
      {km_TableA, 90, 90, false},
      {km_HeadB, 90, 90, false},
      {km_HeadHeadCA, 85, 95, false},
      {km_HeadTableAC, 90, 95, true},
      {km_HeadTableBC, 90, 95, true},
      {km_IndependentRotAxes, 100, 100, false},
      {99, 100, 100, false},
  };
  for (const auto& c : cases) {
    TGLSceneKinematicsInfo k;
    k.Model = c.Model;
    k.H = {10, 0, 0, 0};
    k.J = {5, 0, 0, 0};
    // The cases run on one machine, so each placement must start from the stored offset of 100 and
    // not from the previous position.
    M.SetKinematicsInfo(k);
    EXPECT_EQ(Record(master)->Mesh->Position(), glm::vec3(c.Master, 0, 0)) << int(c.Model);
    EXPECT_EQ(Record(slave)->Mesh->Position(), glm::vec3(c.Slave, 0, 0)) << int(c.Model);
    EXPECT_EQ(Record(fixed)->Mesh->Position(), glm::vec3(100, 0, 0)) << int(c.Model);
    // In mixed head and table models the slave must not turn with the master, so MachineS moves
    // from MachineM to the machine root.
    EXPECT_EQ(M.MachineS()->Parent(), c.SlaveUnderRoot ? static_cast<TGLBaseSceneObject*>(S.MachineRoot) : M.MachineM())
        << int(c.Model);
  }
  // The last model is not a mixed one, so MachineS has left and returned; it must regain the child
  // index it had after linking.
  EXPECT_EQ(M.MachineS()->Parent()->IndexOf(M.MachineS()), 1);  // back after MachineMParts
}

TEST_F(VMManager, PickingShowsTheBoxOfThePartsGroupAndAnythingElseClearsIt) {
  const QUuid fixed = Add(mptp_Fixed, Cube);
  const QUuid z = Add(mptp_AxisZ, Cube);
  TMachinePartInfo p = *Record(z);
  p.Scale = 2;
  p.Y = 7;
  ASSERT_TRUE(M.PartModify(p));
  // Loaded from the same file as the parts but hung under the world, so only its place outside the
  // machine tells it from a part.
  auto* workpiece = S.World->AddNewChild<TGLFreeFormSharpEdges>();
  ASSERT_TRUE(workpiece->LoadFromFile(Cube));

  M.SetPickedPart(Record(z)->Mesh);
  EXPECT_EQ(M.PickedPart(), Record(z)->Mesh);
  EXPECT_EQ(Picks, std::vector<QUuid>{z});
  TGLSceneLines* box = M.PartsBox(mgrp_AxisZ);
  EXPECT_TRUE(box->Visible());
  // Twelve box edges with two ends each, as the lines are drawn in separate segments.
  ASSERT_EQ(box->NodeCount(), 24);
  // The part's offset is applied as the box's position, while the scale is already in the nodes,
  // which run from 0 to 20 below.
  EXPECT_EQ(box->Position(), glm::vec3(0, 7, 0));
  // The limits start reversed, so the first node replaces both.
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const TCNCLinesNode& n : box->Nodes()) {
    lo = glm::min(lo, NodePosition(n));
    hi = glm::max(hi, NodePosition(n));
  }
  EXPECT_EQ(lo, glm::vec3(0));
  EXPECT_EQ(hi, glm::vec3(20));  // the cube of 10, scaled by 2
  for (TMachineGroup g : MachineGroups) EXPECT_EQ(M.PartsBox(g)->Visible(), g == mgrp_AxisZ) << int(g);

  M.SetPickedPart(Record(z)->Mesh);  // the same again: nothing
  EXPECT_EQ(Picks.size(), 1u);
  M.SetPickedPart(Record(fixed)->Mesh);
  EXPECT_TRUE(M.PartsBox(mgrp_Fixed)->Visible());
  EXPECT_FALSE(M.PartsBox(mgrp_AxisZ)->Visible());

  // The workpiece, a box, a group object: no part, all boxes hidden, the empty GUID.
  for (TGLBaseSceneObject* other :
       {static_cast<TGLBaseSceneObject*>(workpiece), static_cast<TGLBaseSceneObject*>(M.PartsBox(mgrp_Fixed)),
        static_cast<TGLBaseSceneObject*>(M.PartsObject(mgrp_Fixed))}) {
    // The previous round cleared the pick, so a part is picked anew; without it there would be
    // nothing to clear and no event.
    M.SetPickedPart(Record(fixed)->Mesh);
    Picks.clear();
    M.SetPickedPart(other);
    EXPECT_EQ(M.PickedPart(), nullptr);
    EXPECT_EQ(Picks, std::vector<QUuid>{QUuid()});
    for (TMachineGroup g : MachineGroups) EXPECT_FALSE(M.PartsBox(g)->Visible());
  }
}

TEST_F(VMManager, ClearingAnEmptyMachineChangesNothingAndAFullOneFreesEveryMesh) {
  // With no part and no changed root there is nothing to clear, so neither the flag nor an event
  // may appear.
  M.ClearMachine();
  EXPECT_FALSE(M.Modified());
  EXPECT_EQ(Changes, 0);

  const QUuid part = Add(mptp_AxisY, Cube);
  TMachinePartInfo root = *M.MachinePartsList().AxisYRoot();
  // A changed root offset besides the part, to show that clearing resets the group records as
  // well.
  root.Y = 40;
  ASSERT_TRUE(M.PartModify(root));
  M.SetPickedPart(Record(part)->Mesh);
  Save();
  Picks.clear();
  M.ClearMachine();
  EXPECT_TRUE(M.Modified());
  EXPECT_FALSE(M.MachineAvailable());
  EXPECT_FALSE(M.MachineVisible());
  EXPECT_EQ(M.PickedPart(), nullptr);
  EXPECT_EQ(Picks, std::vector<QUuid>{QUuid()});
  EXPECT_EQ(M.MachinePartsList().GetCount(mptp_AxisY), 0);
  // The offset goes back to 0 in the record and, below, on the parts object that was moved by it.
  EXPECT_EQ(M.MachinePartsList().AxisYRoot()->Y, 0);
  EXPECT_EQ(M.PartsObject(mgrp_AxisY)->Count(), 1);  // the box stays
  EXPECT_EQ(M.PartsObject(mgrp_AxisY)->Position(), glm::vec3(0));
  EXPECT_EQ(S.Begins, S.Ends);
}
