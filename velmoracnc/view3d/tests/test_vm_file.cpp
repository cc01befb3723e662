// The machine file vm.xml: the shipped sample machines load and save byte for byte, the reading quirks that files in
// the field rely on, the exact form of a saved empty machine, file names written without folder, failed saves, and
// the loads that must leave the machine empty or untouched.
#include "TestCommon.h"
#include "MeshFileWriters.h"
#include "VMTestScene.h"
#include "vxVMManager.h"
#include "vxXMLMemento.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

class VMFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without
    // folder, mesh or scene.
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(WriteBytes(Path("cube.stl"), BinarySTL(CubeTriangles(10))));
    ASSERT_TRUE(M.LinkScene(&S, S.MachineRoot));
    M.OnChangedStructure = [this](void*) { ++Changes; };
  }
  QString Path(const QString& Name) const { return Dir.filePath(Name); }
  QString Path(const char* Name) const { return Path(QString::fromLatin1(Name)); }
  // Writes vm.xml with Text and loads it.
  void Load(const QByteArray& Text) {
    // A fatal assertion leaves only this helper: if the write fails, the load is skipped but the
    // calling test runs on with the machine it had.
    ASSERT_TRUE(WriteBytes(Path("vm.xml"), Text));
    M.LoadMachine(Path("vm.xml"));
  }
  // Group roots are not counted, so an empty machine gives 0 although its root records still
  // exist.
  int Parts() const {
    int n = 0;
    for (TMachineGroup g : MachineGroups) n += M.MachinePartsList().GetCount(PartTypeOf(g));
    return n;
  }
  TMachinePartInfo Part(TMachinePartType Type, int Index = 0) const {
    return M.MachinePartsList().GetParts(Type, Index);
  }

  // Members are destroyed in reverse order: the manager goes before the scene it is linked to, and
  // the folder with the mesh files after both.
  QTemporaryDir Dir;
  TVMTestScene S;
  TVMManager M;
  int Changes = 0;
};

// A version-1 machine file around the group elements of Body.
QByteArray VM(const char* Body) {
  // This text has no byte order mark and a bare line feed, while a saved file has the mark and CR
  // LF; the loader has to take both.
  return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<virtual_machine version=\"1\">") + Body +
         "</virtual_machine>";
}

}  // namespace

TEST_F(VMFile, TheSampleMachinesLoadAndSaveByteForByte) {
  // Part counts by group, then the axes that X, Y, Z and master follow. The gantry has 4 fixed, 1
  // X, 3 Y and 3 Z parts and no rotary ones; its X group follows X and Y, its Y group Y alone.
  const struct {
    const char* Machine;
    int Fixed, X, Y, Z, Master, Slave;
    TAxisSlaveOf XS, YS, ZS, MS;
    const char* CompressedPart;
  } samples[] = {
      {"gantry_xyz", 4, 1, 3, 3, 0, 0, {axsl_X, axsl_Y}, {axsl_Y}, {axsl_X, axsl_Y, axsl_Z}, {}, "Spindle motor"},
      {"table_table_ac", 2, 1, 3, 2, 1, 2, {axsl_X}, {axsl_Y}, {axsl_X, axsl_Z}, {axsl_Y}, "C table"},
  };
  for (const auto& s : samples) {
    SCOPED_TRACE(s.Machine);
    Changes = 0;
    // The second sample loads over the first with no clear between them, so its exact counts hold
    // only if a load drops the previous parts.
    M.LoadMachine(SampleMachineFile(s.Machine));
    ASSERT_TRUE(M.MachineAvailable());
    EXPECT_EQ(Changes, 1);  // one batch for the whole load
    EXPECT_FALSE(M.Modified());
    const TMachinePartsList& list = M.MachinePartsList();
    EXPECT_EQ(list.GetCount(mptp_Fixed), s.Fixed);
    EXPECT_EQ(list.GetCount(mptp_AxisX), s.X);
    EXPECT_EQ(list.GetCount(mptp_AxisY), s.Y);
    EXPECT_EQ(list.GetCount(mptp_AxisZ), s.Z);
    EXPECT_EQ(list.GetCount(mptp_Master), s.Master);
    EXPECT_EQ(list.GetCount(mptp_Slave), s.Slave);
    EXPECT_EQ(M.AxisXSlaveOf(), s.XS);
    EXPECT_EQ(M.AxisYSlaveOf(), s.YS);
    EXPECT_EQ(M.AxisZSlaveOf(), s.ZS);
    EXPECT_EQ(M.AxisMSlaveOf(), s.MS);
    const PMachinePartInfo compressed = list.Find(QString::fromLatin1(s.CompressedPart));
    ASSERT_NE(compressed, nullptr);
    EXPECT_TRUE(compressed->FileName.endsWith(QLatin1String(".vmgc")));
    EXPECT_GT(compressed->Mesh->TriangleCount(), 100);
    // Edges are not analysed while hidden, so a count above 0 also shows that the load switched
    // this part's edges on.
    EXPECT_GT(compressed->Mesh->EdgesCount(), 0);

    // The copy goes to another folder, yet the bytes can match because parts are written by file
    // name alone.
    const QString saved = Path(QString::fromLatin1(s.Machine) + QStringLiteral(".xml"));
    ASSERT_TRUE(M.SaveMachine(saved));
    EXPECT_EQ(ReadAll(saved), ReadAll(SampleMachineFile(s.Machine)));
  }
}

TEST_F(VMFile, ReadingQuirksOfTheFormat) {
  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("other")));
  ASSERT_TRUE(WriteBytes(Path("other/spindle.stl"), BinarySTL(CubeTriangles(5))));
  ASSERT_TRUE(WriteBytes(Path("unreadable.stl"), QByteArray(200, 'x')));
  // What a rejected file must leave: neither the sample loaded before it, whose X group follows X
  // and Y, nor values read ahead of the error, such as the fixed offset of 5.
  const auto empty = [this] {
    EXPECT_FALSE(M.MachineAvailable());
    EXPECT_EQ(Parts(), 0);
    EXPECT_EQ(M.MachinePartsList().FixedRoot()->X, 0);
    EXPECT_TRUE(M.AxisXSlaveOf().IsEmpty());
  };
  // The first six texts are rejected as a whole and share the check for an empty machine. One bad
  // number is enough for that, even in the last group, whereas a part that cannot be loaded is
  // merely skipped.
  const struct {
    const char* Name;
    QByteArray Text;
    std::function<void()> Check;
  } cases[] = {
      {"version 2", "<virtual_machine version=\"2\"><fixed><part file=\"cube.stl\"/></fixed></virtual_machine>", empty},
      {"no version", "<virtual_machine><fixed><part file=\"cube.stl\"/></fixed></virtual_machine>", empty},
      {"another root", "<machine version=\"1\"><fixed><part file=\"cube.stl\"/></fixed></machine>", empty},
      {"not XML", "virtual_machine version=1", empty},
      {"a bad number after groups that were read",
       VM("<fixed x=\"5\"><part file=\"cube.stl\"/></fixed><axis_x><part file=\"cube.stl\"/></axis_x>"
          "<axis_y y=\"1,5\"/>"),
       empty},
      {"a bad number in a part", VM("<slave><part file=\"cube.stl\" scale=\"x\"/></slave>"), empty},
      {"colours",
       VM("<fixed><part file=\"cube.stl\" color=\"00FF00\"/><part file=\"cube.stl\" color=\"GG0000\"/>"
          "<part file=\"cube.stl\"/><part file=\"cube.stl\" color=\"FF0000\"/><part file=\"cube.stl\" color=\"\"/>"
          "</fixed>"),
       [this] {
         // The text names red first, but the stored number keeps red in its lowest byte: FF0000 is
         // stored as 0x0000FF, while 00FF00 reads the same both ways.
         EXPECT_EQ(Part(mptp_Fixed, 0).Color, 0x00FF00);  // green
         EXPECT_EQ(Part(mptp_Fixed, 1).Color, 128);       // not hexadecimal: dark red
         EXPECT_EQ(Part(mptp_Fixed, 2).Color, 0x800000);  // missing: dark blue
         EXPECT_EQ(Part(mptp_Fixed, 3).Color, 0x0000FF);  // pure red
         // An attribute that is present but empty counts as not hexadecimal, not as missing.
         EXPECT_EQ(Part(mptp_Fixed, 4).Color, 128);
       }},
      {"followed axes",
       VM("<fixed slave_of=\"xyz\"/><axis_x slave_of=\"\"/><axis_y/><axis_z slave_of=\"Xq\"/><master slave_of=\"xz\"/>"
          "<slave slave_of=\"y\"/>"),
       [this] {
         EXPECT_TRUE(M.MachinePartsList().FixedRoot()->SlaveOf.IsEmpty());
         // An X, Y or Z element adds its own axis to those it names: an empty or absent slave_of
         // gives X for axis_x and Y for axis_y, and "Xq" on axis_z gives X and Z, with case
         // ignored and the unknown letter dropped. The master gets just the letters it names.
         EXPECT_EQ(M.AxisXSlaveOf(), TAxisSlaveOf{axsl_X});
         EXPECT_EQ(M.AxisYSlaveOf(), TAxisSlaveOf{axsl_Y});
         EXPECT_EQ(M.AxisZSlaveOf(), (TAxisSlaveOf{axsl_X, axsl_Z}));
         EXPECT_EQ(M.AxisMSlaveOf(), (TAxisSlaveOf{axsl_X, axsl_Z}));
         EXPECT_TRUE(M.MachinePartsList().SlaveRoot()->SlaveOf.IsEmpty());
         // Followed axes alone make no machine; it takes parts.
         EXPECT_FALSE(M.MachineAvailable());
       }},
      {"a missing group element follows nothing", VM("<axis_y><part file=\"cube.stl\"/></axis_y>"),
       [this] {
         // The own axis is added only by an element that is there, even an empty one.
         EXPECT_TRUE(M.AxisXSlaveOf().IsEmpty());
         EXPECT_EQ(M.AxisYSlaveOf(), TAxisSlaveOf{axsl_Y});
       }},
      {"parts skipped: no file, not beside vm.xml, unreadable; names and cases",
       VM("<FIXED x=\"1.5\" y=\"-2\" z=\"NAN\"><part name=\"nofile\"/><Part file=\"spindle.stl\"/>"
          "<part file=\"unreadable.stl\"/><part file=\"other/spindle.stl\" name=\"Spindle\"/>"
          "<PART file=\"cube.stl\" visible=\"TRUE\" edges_visible=\"yes\" scale=\"0.5\" edges_angle=\"40\" "
          "x=\"3\"/><part file=\"cube.stl\" visible=\"false\" edges_visible=\"True\"/></FIXED>"),
       [this] {
         // Three of the six part elements remain: the one without file, the spindle.stl that
         // exists only under other/, and the unreadable one drop out. The rest close up, so the
         // first cube has index 1.
         ASSERT_EQ(M.MachinePartsList().GetCount(mptp_Fixed), 3);
         EXPECT_EQ(Part(mptp_Fixed, 0).Name, QStringLiteral("Spindle"));
         EXPECT_EQ(Part(mptp_Fixed, 0).FileName, Path("other/spindle.stl"));
         const TMachinePartInfo cube = Part(mptp_Fixed, 1);
         EXPECT_EQ(cube.Name, QStringLiteral("cube"));
         EXPECT_TRUE(cube.Visible);
         // Truth values ignore case, but "yes" is not taken as true.
         EXPECT_FALSE(cube.EdgesVisible);
         EXPECT_EQ(cube.Scale, 0.5f);
         EXPECT_EQ(cube.EdgesAngle, 40.0f);
         EXPECT_EQ(cube.X, 3);
         EXPECT_EQ(cube.Color, 0x800000);
         EXPECT_FALSE(Part(mptp_Fixed, 2).Visible);
         EXPECT_TRUE(Part(mptp_Fixed, 2).EdgesVisible);
         const TMachinePartInfo& root = *M.MachinePartsList().FixedRoot();
         EXPECT_EQ(root.X, 1.5);
         // NAN is accepted as a number, unlike "1,5" or "x"; it never equals itself, hence isnan.
         EXPECT_TRUE(std::isnan(root.Z));
         EXPECT_EQ(M.PartsObject(mgrp_Fixed)->Position().x, 1.5f);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case starts from a loaded machine, so that an empty result shows that the load left nothing behind.
    M.LoadMachine(SampleMachineFile("gantry_xyz"));
    ASSERT_TRUE(M.MachineAvailable());
    Changes = 0;
    Load(c.Text);
    EXPECT_FALSE(M.Modified());
    // A rejected file raises the event as well, since the sample machine was emptied.
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(S.Begins, S.Ends);
    c.Check();
  }
}

TEST_F(VMFile, TheScrambledFormIsReadAndTheSaveIsPlain) {
  const QByteArray plain = VM("<slave><part file=\"cube.stl\" name=\"C\"/></slave>");
  Load(ScrambleBytes(plain));
  ASSERT_EQ(M.MachinePartsList().GetCount(mptp_Slave), 1);
  // The save goes over the very file that was read, so its plain start shows that the writer does
  // not keep the form it found.
  ASSERT_TRUE(M.SaveMachine(Path("vm.xml")));
  EXPECT_TRUE(ReadAll(Path("vm.xml")).startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"));
}

TEST_F(VMFile, AnEmptyMachineIsSavedAsSixGroupElements) {
  M.SaveMachine(Path("empty.xml"));
  // Fixed and slave carry no slave_of, just as the reader ignores it there. Read back, this file
  // would not give quite the same machine: an axis_x element with an empty slave_of follows X.
  EXPECT_EQ(ReadAll(Path("empty.xml")),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<virtual_machine version=\"1\">\r\n"
            "  <fixed x=\"0\" y=\"0\" z=\"0\"/>\r\n"
            "  <axis_x slave_of=\"\" x=\"0\" y=\"0\" z=\"0\"/>\r\n"
            "  <axis_y slave_of=\"\" x=\"0\" y=\"0\" z=\"0\"/>\r\n"
            "  <axis_z slave_of=\"\" x=\"0\" y=\"0\" z=\"0\"/>\r\n"
            "  <master slave_of=\"\" x=\"0\" y=\"0\" z=\"0\"/>\r\n"
            "  <slave x=\"0\" y=\"0\" z=\"0\"/>\r\n"
            "</virtual_machine>");
}

TEST_F(VMFile, PartsAreSavedByFileNameAndReadBackOnlyBesideTheFile) {
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("parts")));
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("machine")));
  ASSERT_TRUE(WriteBytes(Path("parts/spindle.stl"), BinarySTL(CubeTriangles(4))));
  ASSERT_TRUE(M.PartAdd(mptp_AxisZ, Path("parts/spindle.stl")));
  const QString file = Path("machine/vm.xml");
  ASSERT_TRUE(M.SaveMachine(file));
  EXPECT_FALSE(M.Modified());
  EXPECT_TRUE(ReadAll(file).contains("<part file=\"spindle.stl\" name=\"spindle\""));

  M.LoadMachine(file);
  EXPECT_EQ(Parts(), 0);  // spindle.stl is not beside vm.xml
  ASSERT_TRUE(QFile::copy(Path("parts/spindle.stl"), Path("machine/spindle.stl")));
  M.LoadMachine(file);
  ASSERT_EQ(M.MachinePartsList().GetCount(mptp_AxisZ), 1);
  // The name in the file is completed with the folder of vm.xml, so the record again holds a full
  // path, now to the copy.
  EXPECT_EQ(Part(mptp_AxisZ).FileName, Path("machine/spindle.stl"));

  // A save that cannot be written (the target is a folder: permissions stop nothing for root) keeps Modified and the
  // old file.
  TMachinePartInfo p = Part(mptp_AxisZ);
  // Part answers a copy, so the change reaches the machine only through PartModify, which sets
  // Modified again after the load.
  p.Name = QStringLiteral("renamed");
  ASSERT_TRUE(M.PartModify(p));
  const QByteArray before = ReadAll(file);
  EXPECT_FALSE(M.SaveMachine(Path("machine")));
  // The folder does not exist, and a save does not create it.
  EXPECT_FALSE(M.SaveMachine(Path("nowhere/vm.xml")));
  EXPECT_TRUE(M.Modified());
  EXPECT_EQ(ReadAll(file), before);
}

TEST_F(VMFile, LoadsThatCannotRunLeaveTheMachineAlone) {
  M.LoadMachine(SampleMachineFile("table_table_ac"));
  const int loaded = Parts();
  ASSERT_GT(loaded, 0);

  // Off the main thread nothing is touched: the scene belongs to the main thread.
  std::thread([this] { M.LoadMachine(SampleMachineFile("gantry_xyz")); }).join();
  EXPECT_EQ(Parts(), loaded);
  // Tells the two samples apart: the gantry has no master part.
  EXPECT_EQ(M.MachinePartsList().GetCount(mptp_Master), 1);

  // A missing file empties the machine without marking it modified.
  M.LoadMachine(Path("missing/vm.xml"));
  EXPECT_EQ(Parts(), 0);
  EXPECT_FALSE(M.Modified());

  // Without a scene there is nothing to load into.
  TVMManager unlinked;
  unlinked.LoadMachine(SampleMachineFile("gantry_xyz"));
  EXPECT_FALSE(unlinked.MachineAvailable());
  EXPECT_EQ(unlinked.MachinePartsList().GetCount(mptp_Fixed), 0);
}
