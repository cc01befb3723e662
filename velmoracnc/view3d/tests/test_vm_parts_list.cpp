// The virtual machine's parts list: counts by type, adding roots and parts, finding by name, UID and mesh, deleting,
// copies out of range, and root UIDs that outlive a clear.
#include "vxGLMeshUtils.h"
#include "vxVMManagerTypes.h"

#include <gtest/gtest.h>

namespace {

// Builds the record that the tests hand to Add. Init runs before the type and the name are
// assigned, so nothing it sets can replace them.
TMachinePartInfo Part(TMachinePartType Type, const QString& Name) {
  TMachinePartInfo p;
  p.Init(false);
  p.PartType = Type;
  p.Name = Name;
  return p;
}

}  // namespace

TEST(MachinePartsList, CountsByTypeAndRefusesTypesOutsideTheTable) {
  TMachinePartsList list;
  // Add returns the index within the part's own type group, not a position in the whole list: the
  // second axis X part gets 1, while the first slave starts again at 0.
  EXPECT_EQ(list.Add(Part(mptp_AxisX, QStringLiteral("a"))), 0);
  EXPECT_EQ(list.Add(Part(mptp_AxisX, QStringLiteral("b"))), 1);
  EXPECT_EQ(list.Add(Part(mptp_Slave, QStringLiteral("c"))), 0);
  // The root types count 1 although no root was added, because the list holds its roots from the
  // start. Type is a plain byte so that the table can also hold 13 and 255.
  const struct {
    uint8_t Type;
    int Count;
  } cases[] = {{mptp_Undefined, 0},
               {mptp_FixedRoot, 1},
               {mptp_Fixed, 0},
               {mptp_AxisXRoot, 1},
               {mptp_AxisX, 2},
               {mptp_Slave, 1},
               {mptp_SlaveRoot, 1},
               {13, 0},
               {255, 0}};
  // The cast to int makes the failure text show a number; a uint8_t would be streamed as a
  // character.
  for (const auto& c : cases) EXPECT_EQ(list.GetCount(c.Type), c.Count) << int(c.Type);
  for (uint8_t bad : {uint8_t(mptp_Undefined), uint8_t(13), uint8_t(200)}) {
    // The bad value is written into an otherwise normal record, so the type is the only reason Add
    // can have to refuse it.
    TMachinePartInfo p = Part(mptp_Fixed, QStringLiteral("x"));
    p.PartType = static_cast<TMachinePartType>(bad);
    EXPECT_EQ(list.Add(p), -1) << int(bad);
  }
  // The refused records began as mptp_Fixed, so the zero shows that none of them slipped into that
  // group.
  EXPECT_EQ(list.GetCount(mptp_Fixed), 0);
}

TEST(MachinePartsList, AddGivesAPartANewUIDAndNoFollowedAxesAndARootOnlyItsOffsetAndAxes) {
  TMachinePartsList list;
  TMachinePartInfo p = Part(mptp_Master, QStringLiteral("cradle"));
  p.SlaveOf = {axsl_X, axsl_Z};
  p.X = 7;
  p.Color = 0x123456;
  const TMachinePartInfo before = p;
  ASSERT_EQ(list.Add(p), 0);
  EXPECT_EQ(p.PartUID, before.PartUID);  // the caller's record is not changed
  const TMachinePartInfo stored = list.GetParts(mptp_Master, 0);
  // The UID is replaced on the way in, so a record copied from another part can be added without
  // two entries sharing one UID.
  EXPECT_NE(stored.PartUID, p.PartUID);
  EXPECT_FALSE(stored.PartUID.isNull());
  EXPECT_TRUE(stored.SlaveOf.IsEmpty());
  EXPECT_EQ(stored.X, 7);
  EXPECT_EQ(stored.Color, 0x123456);
  EXPECT_EQ(stored.Name, QStringLiteral("cradle"));

  // Read before the Add, to show below that the root keeps its own UID and does not take the one
  // in the record.
  const QUuid rootUID = list.AxisYRoot()->PartUID;
  TMachinePartInfo root = Part(mptp_AxisYRoot, QStringLiteral("ignored"));
  root.X = 1;
  root.Y = 2;
  root.Z = 3;
  root.SlaveOf = {axsl_Y, axsl_Z};
  root.Color = 0xFF;
  // For a root, Add updates the one existing record in place and returns 0. X, Y, Z and SlaveOf
  // carry over; the colour 0xFF and the name are dropped.
  EXPECT_EQ(list.Add(root), 0);
  const TMachinePartInfo& r = *list.AxisYRoot();
  EXPECT_EQ(r.PartUID, rootUID);
  EXPECT_EQ(r.PartType, mptp_AxisYRoot);
  EXPECT_EQ(glm::dvec3(r.X, r.Y, r.Z), glm::dvec3(1, 2, 3));
  EXPECT_EQ(r.SlaveOf, (TAxisSlaveOf{axsl_Y, axsl_Z}));
  EXPECT_EQ(r.Color, MachinePartDefaultColor);
  EXPECT_TRUE(r.Name.isEmpty());
  EXPECT_EQ(list.GetCount(mptp_AxisY), 0);
}

TEST(MachinePartsList, FindByNameIsCaseSensitiveAndTheEarlierGroupWins) {
  TMachinePartsList list;
  // The slave goes in first, so the axis X match below can only come from the order of the groups,
  // not from the order of adding.
  list.Add(Part(mptp_Slave, QStringLiteral("Spindle")));
  list.Add(Part(mptp_AxisX, QStringLiteral("Spindle")));
  list.Add(Part(mptp_AxisX, QStringLiteral("Spindle")));
  const PMachinePartInfo found = list.Find(QStringLiteral("Spindle"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->PartUID, list.GetParts(mptp_AxisX, 0).PartUID);
  EXPECT_EQ(list.Find(QStringLiteral("spindle")), nullptr);
  EXPECT_EQ(list.Find(QString()), nullptr);  // roots have no name and never match

  // By UID: roots and parts; by mesh: the part that holds it.
  EXPECT_EQ(list.Find(list.SlaveRoot()->PartUID), list.SlaveRoot());
  EXPECT_EQ(list.Find(found->PartUID), found);
  EXPECT_EQ(list.Find(QUuid::createUuid()), nullptr);
  TGLFreeFormSharpEdges mesh;
  // Find returns a pointer to the list's own record, so the mesh set here is what the next lookup
  // sees. GetParts would only give a copy.
  found->Mesh = &mesh;
  EXPECT_EQ(list.Find(&mesh), found);
  // The cast selects the overload that takes a mesh. Null finds nothing, even though the list
  // holds parts that were never given a mesh.
  EXPECT_EQ(list.Find(static_cast<const TGLFreeFormSharpEdges*>(nullptr)), nullptr);
  // The mesh is declared after the list and so is destroyed before it; the reset keeps the list
  // from holding a dangling pointer.
  found->Mesh = nullptr;
}

TEST(MachinePartsList, RootsAreNeverDeletedAndKeepTheirUIDsAcrossClear) {
  TMachinePartsList list;
  list.Add(Part(mptp_Fixed, QStringLiteral("bed")));
  list.Add(Part(mptp_Fixed, QStringLiteral("table")));
  const QUuid fixedRoot = list.FixedRoot()->PartUID;
  EXPECT_FALSE(list.Delete(fixedRoot));
  EXPECT_EQ(list.Find(fixedRoot), list.FixedRoot());
  EXPECT_FALSE(list.Delete(QUuid::createUuid()));

  // Deleting closes the gap: "table" moves from index 1 to 0. An index kept across a Delete may
  // therefore mean another part, while a UID does not.
  const QUuid bed = list.GetParts(mptp_Fixed, 0).PartUID;
  EXPECT_TRUE(list.Delete(bed));
  EXPECT_EQ(list.GetCount(mptp_Fixed), 1);
  EXPECT_EQ(list.GetParts(mptp_Fixed, 0).Name, QStringLiteral("table"));

  // Out of range, or a type outside the table: a fresh default record with a UID of its own.
  for (auto [type, index] : {std::pair<uint8_t, int>{mptp_Fixed, 5}, {mptp_Fixed, -1}, {mptp_Undefined, 0}, {13, 0}}) {
    const TMachinePartInfo fresh = list.GetParts(type, index);
    EXPECT_EQ(fresh.PartType, mptp_Undefined);
    EXPECT_FALSE(fresh.PartUID.isNull());
    // Asking for a missing part does not add one: the UID of the returned record is unknown to the
    // list.
    EXPECT_EQ(list.Find(fresh.PartUID), nullptr);
    EXPECT_EQ(fresh.Scale, 1.0f);
    EXPECT_EQ(fresh.EdgesAngle, 25.0f);
    EXPECT_TRUE(fresh.Visible);
  }

  // Gives the master root an offset and a followed axis, so that Clear has something to reset.
  // Afterwards X is 0 and SlaveOf is empty, but the UID read before the Clear still finds the same
  // root.
  TMachinePartInfo offset = Part(mptp_MasterRoot, QString());
  offset.X = 50;
  offset.SlaveOf = {axsl_Y};
  list.Add(offset);
  const QUuid master = list.MasterRoot()->PartUID;
  list.Clear();
  EXPECT_EQ(list.Find(fixedRoot), list.FixedRoot());
  EXPECT_EQ(list.Find(master), list.MasterRoot());
  EXPECT_EQ(list.MasterRoot()->X, 0);
  EXPECT_TRUE(list.MasterRoot()->SlaveOf.IsEmpty());
  EXPECT_EQ(list.MasterRoot()->PartType, mptp_MasterRoot);
  EXPECT_EQ(list.GetCount(mptp_Fixed), 0);
}
