// The parameter definitions and the parameters library: defaults, value rules, work coordinate systems, memento
// versions, library file, and the interpreter's parameter file.
#include "MachineDataTestUtils.h"
#include "vxExceptionUtils.h"
#include "vxNGCParameters.h"
#include "vxXMLMemento.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace machinedata_test;

// Checks the built-in parameter definitions through their totals and a hand-picked set of entries.
// The totals catch an entry that was lost, added or given other flags, and the entries catch a
// shifted number, unit or text. Whoever changes the definition table has to change both.
TEST(NGCParametersInfo, SystemTable) {
  TNGCParametersInfo info;
  info.AddSystemDefinitions();
  int mandatory = 0, readOnly = 0;
  // The sweep counts flags by lookup, one number at a time, so a number without a definition has
  // to make Find return false. Adding a bool to an int adds 0 or 1.
  for (int id = 0; id <= 8000; ++id) {
    TNGCParameterInfo d;
    if (!info.Find(id, d)) continue;
    EXPECT_EQ(d.ID, id);
    mandatory += d.IsMandatory;
    readOnly += d.IsReadOnly;
  }
  EXPECT_EQ(info.Count(), 222);
  EXPECT_EQ(mandatory, 146);
  EXPECT_EQ(readOnly, 150);

  struct TCase {
    int32_t ID;
    TUnitsDataType Units;
    bool Mandatory, ReadOnly;
    double Default;
    const char* Description;
  };
  // The picks sit where a rule changes from one number to the next. 5404 is a length while 5405 is
  // an angle, and 5386 can be written while the positions from 5001 are read-only. 5127 has NaN as
  // its default, which means no value rather than zero.
  const TCase cases[] = {
      {5001, udtpSpace, true, true, 0, "Current TCP position X"},
      {5004, udtpAngle, true, true, 0, "Current TCP position A"},
      {5404, udtpSpace, false, true, 0, "Current tool offset A"},
      {5405, udtpAngle, false, true, 0, "Current tool offset B"},
      {5386, udtpAngle, true, false, 0, "Coordinate system 9 C"},
      {5503, udtpDummy, true, true, 1, "G51 scaling factor Z"},
      {5804, udtpDummy, false, true, 0, "Axis C rotary mode"},
      {5413, udtpSpace, false, true, 0, "Current tool parameter 2"},
      {5730, udtpDummy, false, true, 0,
       "Return value 1 for M109 and M120 (Set using G10 L100 P<parameter> V<value>), same value of #5721"},
      {5739, udtpDummy, false, true, 0, "Return value 10 for M109 and M120 (Set using G10 L100 P<parameter> V<value>)"},
      {5755, udtpDummy, false, true, 0, "Result value no. 16 obtained from reading a data group with M166 or M167"},
      {5104, udtpDummy, true, true, 91.1, "Active G-codes - group 04: G90.1, G91.1"},
      {5150, udtpDummy, false, true, 0, "Active M-codes: M0, M2, M30, M47, M60"},
      {5130, udtpSpeed, true, true, 300, "Active feed rate (F)"},
      {5127, udtpDummy, true, true, NaN, "Active jerk %"},
  };
  for (const TCase& c : cases) {
    TNGCParameterInfo d;
    ASSERT_TRUE(info.Find(c.ID, d)) << c.ID;
    EXPECT_EQ(d.Units, c.Units) << c.ID;
    EXPECT_EQ(d.IsMandatory, c.Mandatory) << c.ID;
    EXPECT_EQ(d.IsReadOnly, c.ReadOnly) << c.ID;
    // NaN never equals itself, so EXPECT_EQ would fail even on a correct NaN default.
    if (std::isnan(c.Default))
      EXPECT_TRUE(std::isnan(d.DefaultValue)) << c.ID;
    else
      EXPECT_EQ(d.DefaultValue, c.Default) << c.ID;
    EXPECT_EQ(d.Description, QString::fromUtf8(c.Description)) << c.ID;
  }
  TNGCParameterInfo none;
  // A failed lookup leaves the caller's record as it was constructed, with ID 0, so a stale or
  // half-filled definition cannot be mistaken for a hit.
  EXPECT_FALSE(info.Find(4000, none));
  EXPECT_EQ(none.ID, 0);

  // Adding a number that is already defined changes nothing: neither the text nor the count of 222
  // moves, although the units and the default differ from the first entry.
  info.AddItem(false, false, udtpSpeed, 5001, 7, QStringLiteral("second"));
  EXPECT_EQ(info.Find(5001)->Description, QStringLiteral("Current TCP position X")) << "the first definition wins";
  EXPECT_EQ(info.Count(), 222);
}

// Reads a freshly constructed object first, then writes to it, so the default checks have to stay
// ahead of the setters. The object is shared by all the steps below.
TEST(NGCParameters, DefaultsAndValueRules) {
  TNGCParameters p;
  struct TCase {
    int32_t ID;
    double Value;
    TNGCParameterState State;
  };
  // 4000 and 150 are free numbers without a definition. They read as 0 but undefined, whereas 5201
  // is 0 and defined, so the value alone does not tell the two apart.
  for (const TCase& c : {TCase{5220, 1, npstDefined}, TCase{5106, 21, npstDefined}, TCase{5130, 300, npstDefined},
                         TCase{5201, 0, npstDefined}, TCase{5141, 0.001, npstDefined}, TCase{4000, 0, npstUndefined},
                         TCase{150, 0, npstUndefined}}) {
    EXPECT_EQ(p.GetValue(c.ID), c.Value) << c.ID;
    EXPECT_EQ(p.GetState(c.ID), c.State) << c.ID;
  }
  for (int32_t id : {5120, 5121, 5127, 5128, 5129}) EXPECT_TRUE(std::isnan(p.GetValue(id))) << id;
  EXPECT_EQ(p.UnitsMode(), unmdMM);

  // 5220 takes only whole parts 1 .. 9.
  for (const auto& [value, stored] :
       std::vector<std::pair<double, double>>{{3.7, 3}, {0, 3}, {12, 3}, {9.99, 9}, {-1, 9}, {NaN, 9}, {1, 1}}) {
    // The pairs run on one object, so a refused value shows up as the one stored before it. 3.7 is
    // cut to 3, then 0 and 12 leave that 3 standing; 9.99 is cut to 9, then -1 and NaN leave the
    // 9. Reordering the pairs changes the expected numbers.
    p.SetValue(nspActiveWCS, value);
    EXPECT_EQ(p.GetValue(nspActiveWCS), stored) << value;
  }
  // These numbers lie outside the ranges the library holds, some of them right at an edge: 99 is
  // refused here while 100 is stored in the memento tests. The setters ignore them without
  // throwing, and the getters answer with neutral values.
  for (int32_t id : {99, 500, 3999, 8000, -1}) {
    p.SetValue(id, 5);
    p.SetState(id, npstDefined);
    p.SetDescription(id, QStringLiteral("x"));
    EXPECT_EQ(p.GetValue(id), 0) << id;
    EXPECT_EQ(p.GetState(id), npstUndefined) << id;
    EXPECT_EQ(p.GetUnits(id), udtpDummy) << id;
    EXPECT_TRUE(p.GetDescription(id).isEmpty()) << id;
  }
  // Writing a value is enough to turn a free number into a defined one; no SetState call is needed
  // first.
  p.SetValue(4100, 2.5);
  p.SetUnits(4100, udtpSpace);
  p.SetDescription(4100, QStringLiteral("depth"));
  EXPECT_EQ(p.GetState(4100), npstDefined);
  EXPECT_EQ(p.GetUnits(4100), udtpSpace);
  // Making a free number undefined also wipes its value and description, so defining it again does
  // not bring back the old 2.5 or "depth".
  p.SetState(4100, npstUndefined);
  EXPECT_EQ(p.GetValue(4100), 0);
  EXPECT_TRUE(p.GetDescription(4100).isEmpty());
  p.SetUnits(5001, udtpDummy);
  p.SetDescription(5001, QStringLiteral("mine"));
  EXPECT_EQ(p.GetUnits(5001), udtpSpace) << "a definition wins on reading";
  EXPECT_EQ(p.GetDescription(5001), QStringLiteral("Current TCP position X"));
  p.SetValue(nspUnits, 20);
  EXPECT_EQ(p.UnitsMode(), unmdINCH);
  // 20.5 is neither cut to 20 like a work coordinate system nor refused, since both would leave
  // the mode at inches. Only a stored 20 selects inches here.
  p.SetValue(nspUnits, 20.5);
  EXPECT_EQ(p.UnitsMode(), unmdMM);
}

// The index of an offset follows from the active system and the axis: 5200 + 20 * system + axis.
// System 2 with axis 3 gives 5200 + 40 + 3 = 5243, and system 9 with axis 6 gives 5386. The G92
// offsets are shared by all systems, so axis 3 is 5213 whichever one is active.
TEST(NGCParameters, WorkCoordinateSystems) {
  TNGCParameters p;
  p.SetValue(nspActiveWCS, 2);
  p.SetValue(5243, 7.5);
  p.SetValue(5213, -1);
  EXPECT_EQ(p.GetCoordSystemIndex(3), 5243);
  EXPECT_EQ(p.GetCoordSystem(3), 7.5);
  EXPECT_EQ(p.GetG92OffsetIndex(3), 5213);
  EXPECT_EQ(p.GetG92Offset(3), -1);
  EXPECT_EQ(TNGCParameters::GetWCSName(2), QStringLiteral("G55"));
  EXPECT_EQ(TNGCParameters::GetWCSName(9), QStringLiteral("G59.3"));
  EXPECT_TRUE(TNGCParameters::GetWCSName(0).isEmpty());
  EXPECT_TRUE(TNGCParameters::GetWCSName(10).isEmpty());
  // Axes count from 1 to 6. Without the exception, axis 0 or 7 would give the number of a
  // neighbouring parameter that is no axis offset, and its value would be taken for one.
  for (int32_t axis : {0, 7}) {
    EXPECT_THROW(p.GetCoordSystemIndex(axis), EAbort) << axis;
    EXPECT_THROW(p.GetG92OffsetIndex(axis), EAbort) << axis;
    EXPECT_THROW(p.GetCoordSystem(axis), EAbort) << axis;
  }
}

TEST(NGCParameters, AssignCloneAndEquality) {
  TNGCParameters p;
  p.SetBackupPath(QStringLiteral("/b/"));
  p.SetValue(4100, 2.5);
  p.SetUnits(4100, udtpSpeed);
  p.SetDescription(4100, QStringLiteral("feed"));
  p.SetState(5201, npstUndefined);  // a defined number comes back defined
  p.SetValue(5221, 1.0 / 3);
  const auto copy = p.Clone();
  EXPECT_EQ(copy->BackupPath(), QStringLiteral("/b/"));
  EXPECT_EQ(copy->GetUnits(4100), udtpSpeed);
  EXPECT_EQ(copy->GetDescription(4100), QStringLiteral("feed"));
  EXPECT_EQ(copy->GetState(5201), npstDefined);
  // The two differ only in 5201, which is undefined in the source and back to its defined default
  // in the clone. A clone is therefore not equal to its source while a defined number is switched
  // off there.
  EXPECT_FALSE(copy->IsEqualTo(p));
  p.SetState(5201, npstDefined);
  EXPECT_TRUE(copy->IsEqualTo(p)) << "NaN defaults compare equal";
  // The stored third differs by 1e-13 and still counts as equal, while 1e-11 in the next step does
  // not. The value is set back to 1/3 afterwards so that the description check fails for the
  // description alone.
  copy->SetValue(5221, 1.0 / 3 + 1e-13);
  EXPECT_TRUE(copy->IsEqualTo(p)) << "within the tolerance";
  copy->SetValue(5221, 1.0 / 3 + 1e-11);
  EXPECT_FALSE(copy->IsEqualTo(p));
  copy->SetValue(5221, 1.0 / 3);
  copy->SetDescription(4100, QStringLiteral("Feed"));
  EXPECT_FALSE(copy->IsEqualTo(p)) << "descriptions compare case-sensitively";

  struct TCase {
    double A, B;
    bool Equal;
  };
  // The cases fit a tolerance of 1e-12 times the magnitude, with 1 as the smallest magnitude. At
  // 1e15 that is 1000, so a difference of 500 passes and 2000 does not. At 0 it is 1e-12 itself,
  // which still passes, while 2e-12 does not. Two NaN are equal, but NaN and a number are not.
  for (const TCase& c : {TCase{1e15, 1e15 + 500, true}, TCase{1e15, 1e15 + 2000, false}, TCase{0, 1e-12, true},
                         TCase{0, 2e-12, false}, TCase{NaN, NaN, true}, TCase{NaN, 0, false}}) {
    TNGCParameter a, b;
    a.Value = c.A;
    b.Value = c.B;
    EXPECT_EQ(a.IsEqualTo(b), c.Equal) << c.A << " " << c.B;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Memento and file

TEST(NGCParametersMemento, EveryVersionLoads) {
  // Both older versions have to give the same result, so one set of expectations serves them. The
  // units of 150 come back as plain here, while the version 3 file further down gives them as a
  // length.
  for (const char* name : {"parameters_v1.xml", "parameters_v2.xml"}) {
    TNGCParameters p;
    ASSERT_TRUE(p.LoadFromFile(Fixture(QLatin1String(name)))) << name;
    EXPECT_EQ(p.GetValue(5221), 10.5);
    EXPECT_EQ(p.GetValue(nspActiveWCS), 3) << "truncated";
    EXPECT_EQ(p.GetValue(150), 2);
    EXPECT_EQ(p.GetUnits(150), udtpDummy);
    EXPECT_EQ(p.GetDescription(150), QStringLiteral("user value"));
    EXPECT_EQ(p.GetState(7100), npstUndefined) << "the old reader skips 7000 .. 7999";
    EXPECT_TRUE(std::isnan(p.GetValue(5120))) << "defaults for what the file leaves out";
  }
  TNGCParameters p;
  ASSERT_TRUE(p.LoadFromFile(Fixture(QStringLiteral("parameters_v3.xml"))));
  // Loading limits the active system to the range, unlike SetValue, where a 12 is dropped and the
  // previous system stays.
  EXPECT_EQ(p.GetValue(nspActiveWCS), 9) << "limited to 1 .. 9";
  EXPECT_EQ(p.GetValue(7100), 9);
  EXPECT_EQ(p.GetUnits(7100), udtpSpeed);
  EXPECT_EQ(p.GetUnits(150), udtpSpace);
  EXPECT_TRUE(std::isnan(p.GetValue(5120)));
}

TEST(NGCParametersMemento, SavesVersionThreeAndReloadsIdentically) {
  TMachineFolder folder;
  TNGCParameters p;
  p.SetValue(4100, 2.5);
  p.SetUnits(4100, udtpSpeed);
  // The quotes and angle brackets have to be escaped in the XML attribute and come back unchanged.
  // The next values do the same for a small negative number and for NaN, which needs a text form
  // of its own.
  p.SetDescription(4100, QStringLiteral("feed \"fast\" <1>"));
  p.SetValue(100, -1e-7);
  p.SetValue(5221, NaN);
  p.SetValue(nspActiveWCS, 4);
  p.SetState(5201, npstUndefined);
  const QString file = folder.Path(QStringLiteral("velmoracnc1.cpf"));
  ASSERT_TRUE(p.SaveToFile(file));
  TNGCParameters loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_EQ(loaded.GetState(5201), npstDefined) << "not in the file, so its default";
  // Undefined numbers are not written, so the file cannot carry that state. It is set by hand here
  // because 5201 would otherwise be the one difference that makes the comparison fail.
  loaded.SetState(5201, npstUndefined);
  EXPECT_TRUE(loaded.IsEqualTo(p));
}

// Fixes the written text itself, which a save and reload cannot do: a change made to the writer
// and the reader alike would pass there and still break existing files.
TEST(NGCParametersMemento, GoldenElement) {
  TNGCParameters p;
  p.SetValue(100, 1.5);
  p.SetUnits(100, udtpAngle);
  p.SetDescription(100, QStringLiteral("angle"));
  const IMementoPtr root = CreateXMLMemento(QStringLiteral("ngc_parameters_root"));
  ASSERT_TRUE(p.SaveToMemento(root));
  QString text;
  ASSERT_TRUE(AsPersistable(root)->SaveToString(text, MementoEncodingUTF8));
  const QStringList lines = text.split(QStringLiteral("\r\n"));
  // Stops the test before the fixed indexes below would read past the end of a shorter text.
  ASSERT_GT(lines.size(), 5);
  EXPECT_EQ(lines[2], QStringLiteral("  <ngc_parameters version=\"3\">"));
  // A free number carries its units and description because nothing else knows them. The line for
  // 5001 has neither, since they come from its definition on reading.
  EXPECT_EQ(lines[3], QStringLiteral("    <parameter id=\"100\" value=\"1.5\" units=\"1\" description=\"angle\"/>"));
  EXPECT_EQ(lines[4], QStringLiteral("    <parameter id=\"5001\" value=\"0\"/>"));
  EXPECT_TRUE(text.contains(QStringLiteral("<parameter id=\"5120\" value=\"NAN\"/>")));
  // Each of the 222 definitions starts out defined and is written, NaN defaults included, and the
  // one free number 100 comes on top.
  EXPECT_EQ(text.count(QStringLiteral("<parameter ")), 222 + 1);
}

TEST(NGCParametersMemento, RefusalsLeaveTheDefaultsAndLogTheReason) {
  struct TCase {
    QString Element;
    QStringList LogParts;
  };
  // Each element breaks one rule. In the third the first parameter is good and only the second
  // fails, so the 1 read for 5221 must not survive. Units and description are demanded for the
  // free number 150 but not for 5221, which has a definition.
  const std::vector<TCase> cases{
      {QStringLiteral("<ngc_parameters version=\"4\"><parameter id=\"5221\" value=\"1\"/></ngc_parameters>"),
       {QStringLiteral("version 4")}},
      {QStringLiteral("<ngc_parameters version=\"3\"/>"), {QStringLiteral("no element 'parameter'")}},
      {QStringLiteral("<ngc_parameters version=\"3\"><parameter id=\"5221\" value=\"1\"/>"
                      "<parameter id=\"150\" value=\"2\" description=\"d\"/></ngc_parameters>"),
       {QStringLiteral("element 'parameter' #2"), QStringLiteral("'units' is missing")}},
      {QStringLiteral("<ngc_parameters version=\"1\"><parameter id=\"150\" value=\"2\"/></ngc_parameters>"),
       {QStringLiteral("'description' is missing")}},
      {QStringLiteral("<ngc_parameters version=\"3\"><parameter value=\"2\"/></ngc_parameters>"),
       {QStringLiteral("'id' is missing")}},
      {QStringLiteral("<ngc_parameters version=\"3\"><parameter id=\"5221\"/></ngc_parameters>"),
       {QStringLiteral("'value' is missing")}},
      {QStringLiteral("<ngc_parameters version=\"3\"><parameter id=\"5221\" value=\"1,5\"/></ngc_parameters>"),
       {QStringLiteral("'value' = '1,5' is not a number")}},
      {QStringLiteral("<ngc_parameters version=\"3\"><parameter id=\"150\" value=\"1\" units=\"4\" description=\"\"/>"
                      "</ngc_parameters>"),
       {QStringLiteral("'units' = 4")}},
  };
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("velmoracnc1.cpf"));
  const TNGCParameters defaults;
  for (const TCase& c : cases) {
    ASSERT_TRUE(WriteBytes(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?><ngc_parameters_root>" +
                                     c.Element.toUtf8() + "</ngc_parameters_root>"));
    TNGCParameters p;
    // The 3 differs from the default, so the comparison below proves that a refused load resets
    // the object instead of keeping what it held.
    p.SetValue(5221, 3);
    TLogCapture log;
    EXPECT_FALSE(p.LoadFromFile(file)) << c.Element.toStdString();
    EXPECT_TRUE(p.IsEqualTo(defaults)) << c.Element.toStdString();
    QStringList parts = c.LogParts;
    // The log has to name the file as well as the reason, since the reason alone does not tell a
    // user which file to look at.
    parts << file;
    EXPECT_TRUE(log.HasLineWith(parts)) << log.Dump();
  }
}

// Walks one file pair through three states in turn: a broken main file, a missing one, and both
// unreadable. Each step builds on the files and the object that the one before left behind.
TEST(NGCParametersFile, BrokenFileFallsBackToTheBackup) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("velmoracnc1.cpf"));
  const QString backup = folder.BackupPath() + QStringLiteral("velmoracnc1.cpf");
  TNGCParameters p;
  p.SetBackupPath(folder.BackupPath());
  p.SetValue(5241, 12.5);
  // With a backup path set, saving also puts a copy into the backup folder. The test never writes
  // that copy itself at this point, yet the first load below depends on it.
  ASSERT_TRUE(p.SaveToFile(file));
  // The elements are never closed, as in a file whose writing was cut short, so the parser fails
  // and the load has to turn to the backup.
  ASSERT_TRUE(WriteBytes(file, "<?xml version=\"1.0\"?><ngc_parameters_root><ngc_parameters version=\"3\">"));
  TNGCParameters loaded;
  loaded.SetBackupPath(folder.BackupPath());
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_EQ(loaded.GetValue(5241), 12.5);
  // Falling back also repairs the main file, which is now byte for byte the backup, so the next
  // start reads it directly.
  EXPECT_EQ(ReadAll(file), ReadAll(backup));

  QFile::remove(file);
  ASSERT_TRUE(
      WriteBytes(backup, ScrambleBytes("<?xml version=\"1.0\"?><ngc_parameters_root><ngc_parameters version=\"3\">"
                                       "<parameter id=\"5241\" value=\"4\"/></ngc_parameters></ngc_parameters_root>")));
  ASSERT_TRUE(loaded.LoadFromFile(file)) << "a missing main file, a scrambled backup copy";
  EXPECT_EQ(loaded.GetValue(5241), 4);
  EXPECT_TRUE(QFile::exists(file));

  ASSERT_TRUE(WriteBytes(file, "x"));
  ASSERT_TRUE(WriteBytes(backup, "x"));
  // With no readable copy left the load fails, and the 4 from the previous load is gone too: the
  // object holds plain defaults.
  EXPECT_FALSE(loaded.LoadFromFile(file));
  EXPECT_TRUE(loaded.IsEqualTo(TNGCParameters()));
}

// ---------------------------------------------------------------------------------------------------------------------
// The interpreter's parameter file

namespace {

// The lines of the exported file as number -> value text.
QMap<int, QString> ExportedValues(const QByteArray& data) {
  // Keyed by number, so the order of the lines is lost and a repeated number keeps its last value.
  // Order and line ends are therefore checked on the raw bytes.
  QMap<int, QString> values;
  // Splitting at LF leaves a CR on each line, which trimmed() removes, and an empty piece after
  // the last line, which is skipped. Each remaining line must be a number, one space and a value,
  // or parts[1] does not exist.
  for (const QByteArray& line : data.split('\n')) {
    if (line.isEmpty()) continue;
    const QList<QByteArray> parts = line.trimmed().split(' ');
    values.insert(parts[0].toInt(), QString::fromLatin1(parts[1]));
  }
  return values;
}

}  // namespace

// The object keeps lengths and feeds in millimetres whatever the units mode is, and the export
// converts them on the way out. The same values are exported twice, first in millimetres and then
// in inches, to show which kinds are converted.
TEST(NGCParametersExport, LinesUnitsAndG92State) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("board.par"));
  TNGCParameters p;
  p.SetValue(5221, 25.4);  // a length
  p.SetValue(5130, 254);   // a feed
  p.SetValue(5224, 90);    // an angle
  p.SetValue(5501, 2);     // a plain number
  p.SetValue(4100, 2.54);  // a free number without units: plain
  p.SetValue(150, 1.25);
  p.SetValue(5201, NaN);  // defined but NaN: left out
  ASSERT_TRUE(p.ExportValuesToFile(file));
  QByteArray data = ReadAll(file);
  // Lines come in ascending order of their numbers, with one space, six decimals and CRLF.
  EXPECT_TRUE(data.startsWith("150 1.250000\r\n4100 2.540000\r\n5001 0.000000\r\n"));
  EXPECT_TRUE(data.endsWith("\r\n"));
  EXPECT_EQ(data.count("\r\n"), data.count("\n"));
  QMap<int, QString> values = ExportedValues(data);
  EXPECT_FALSE(values.contains(5120)) << "NaN default";
  EXPECT_FALSE(values.contains(5201));
  EXPECT_FALSE(values.contains(5210)) << "no G92 offset";
  EXPECT_FALSE(values.contains(4000));
  EXPECT_EQ(values.value(5221), QStringLiteral("25.400000"));
  EXPECT_EQ(values.value(5220), QStringLiteral("1.000000"));
  EXPECT_EQ(p.GetValue(nspG92State), 0);

  p.SetValue(nspUnits, 20);
  // 5214 is the G92 offset of axis 4. One offset that is not zero, on whichever axis and of either
  // sign, has to be enough to switch the state in 5210 to 1.
  p.SetValue(5214, -0.5);
  p.SetState(4100, npstUndefined);
  ASSERT_TRUE(p.ExportValuesToFile(file));
  values = ExportedValues(ReadAll(file));
  // In inch mode 25.4 mm becomes 1 and a feed of 254 becomes 10. The angle of 90 and the plain 2
  // pass unchanged, and so does 5106 itself, which tells the reader of the file which units it
  // holds.
  EXPECT_EQ(values.value(5221), QStringLiteral("1.000000"));
  EXPECT_EQ(values.value(5130), QStringLiteral("10.000000"));
  EXPECT_EQ(values.value(5224), QStringLiteral("90.000000"));
  EXPECT_EQ(values.value(5501), QStringLiteral("2.000000"));
  EXPECT_EQ(values.value(5106), QStringLiteral("20.000000"));
  EXPECT_EQ(values.value(5210), QStringLiteral("1.000000"));
  EXPECT_FALSE(values.contains(4100));
  EXPECT_EQ(p.GetValue(nspG92State), 1) << "the export sets the G92 state in the object";
  for (auto it = values.begin(); it != values.end(); ++it) EXPECT_TRUE(TNGCParameters::IsValidID(it.key())) << it.key();

  EXPECT_FALSE(p.ExportValuesToFile(folder.Path(QStringLiteral("no/board.par"))));
}

// An import first clears what is not mandatory and then applies the lines of the file. The values
// set beforehand show which numbers are cleared, which are kept and which the file may not touch.
TEST(NGCParametersImport, ValuesRangesAndUnits) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("board.par.new"));
  TNGCParameters p;
  p.SetValue(300, 1);
  p.SetValue(6100, 1);
  p.SetValue(4200, 8);  // not in the file: cleared
  p.SetValue(7001, 8);
  p.SetValue(5241, 5);  // mandatory, not in the file: kept
  // The interpreter's own rewrite: TAB separated, "%.17g", LF.
  ASSERT_TRUE(
      WriteBytes(file, "4100\t2.5\n300\t7\n5220\t3\n6100\t9\n5221\t0.10000000000000001\n7000\t1e-05\n5130\t12\n"));
  ASSERT_TRUE(p.ImportValuesFromFile(file));
  EXPECT_EQ(p.GetValue(4100), 2.5);
  EXPECT_EQ(p.GetState(4100), npstDefined);
  // The file offers 7 for 300, 9 for 6100 and 3 for the active system, and none of them is taken
  // over: the import leaves these numbers as they were in the object.
  EXPECT_EQ(p.GetValue(300), 1);
  EXPECT_EQ(p.GetValue(6100), 1);
  EXPECT_EQ(p.GetValue(nspActiveWCS), 1);
  // Seventeen digits are enough to restore the exact double, so an exact comparison holds. There
  // is no conversion either, since the stored units value is still 21.
  EXPECT_EQ(p.GetValue(5221), 0.1);
  EXPECT_EQ(p.GetValue(7000), 1e-5);
  EXPECT_EQ(p.GetValue(5130), 12);
  EXPECT_EQ(p.GetValue(4200), 0);
  EXPECT_EQ(p.GetState(4200), npstUndefined);
  EXPECT_EQ(p.GetState(7001), npstUndefined);
  EXPECT_EQ(p.GetState(5201), npstUndefined) << "defined but not mandatory: cleared too";
  EXPECT_EQ(p.GetValue(5241), 5);
  EXPECT_EQ(p.GetState(5241), npstDefined);

  // 5106 = 20 after the import: lengths and feeds of the imported ranges come back in millimetres.
  ASSERT_TRUE(WriteBytes(file, "5106 20\r\n5221 1\r\n5130 10\r\n5224 90\r\n4100 2\r\n"));
  p.SetUnits(4100, udtpSpace);  // cleared entries keep their units
  ASSERT_TRUE(p.ImportValuesFromFile(file));
  // The factor is 25.4 for lengths and feeds alike: 1 becomes 25.4, 10 becomes 254, and 2 in the
  // free number 4100 becomes 50.8 because its units were set to a length. The angle stays at 90.
  EXPECT_DOUBLE_EQ(p.GetValue(5221), 25.4);
  EXPECT_DOUBLE_EQ(p.GetValue(5130), 254);
  EXPECT_EQ(p.GetValue(5224), 90);
  EXPECT_DOUBLE_EQ(p.GetValue(4100), 50.8);
  EXPECT_DOUBLE_EQ(p.GetValue(nspG92OffsetX), 0);

  // Without 5106 in the file the stored value decides: not 21, so the values are converted.
  ASSERT_TRUE(WriteBytes(file, "5221 1\r\n"));
  ASSERT_TRUE(p.ImportValuesFromFile(file));
  EXPECT_DOUBLE_EQ(p.GetValue(5221), 25.4);
}

TEST(NGCParametersImport, MalformedLinesFailAfterTheClearStep) {
  struct TCase {
    const char* Name;
    QByteArray Text;
    QString LogPart;
  };
  // Lines are counted from 1. An empty line is refused between two others and also on its own if
  // it holds blanks, while the line end after the last entry is no extra line.
  const std::vector<TCase> cases{
      {"value missing", "4100 2.5\r\n4101\r\n", QStringLiteral("line 2")},
      {"empty line", "4100 2.5\r\n\r\n4101 1\r\n", QStringLiteral("line 2")},
      {"blank line", "   \r\n", QStringLiteral("line 1")},
      {"text value", "4100 abc\r\n", QStringLiteral("4100 abc")},
      {"fractional number", "4100.5 1\r\n", QStringLiteral("line 1")},
      {"decimal comma", "4100 2,5\r\n", QStringLiteral("line 1")},
  };
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("board.par.new"));
  for (const TCase& c : cases) {
    ASSERT_TRUE(WriteBytes(file, c.Text));
    TNGCParameters p;
    p.SetValue(4100, 7);
    p.SetValue(5221, 7);
    TLogCapture log;
    EXPECT_FALSE(p.ImportValuesFromFile(file)) << c.Name;
    // The good first line would have set 4100 to 2.5, yet the number ends up undefined. Nothing
    // from a refused file is applied, but the clearing before it is not taken back, so a caller
    // cannot count on the old free values after a failure.
    EXPECT_EQ(p.GetState(4100), npstUndefined) << c.Name;
    EXPECT_EQ(p.GetValue(4100), 0) << c.Name;
    EXPECT_EQ(p.GetValue(5221), 7) << c.Name << ": mandatory values stay";
    EXPECT_TRUE(log.HasLineWith({file, c.LogPart})) << c.Name << "\n" << log.Dump();
  }
  TNGCParameters p;
  EXPECT_FALSE(p.ImportValuesFromFile(folder.Path(QStringLiteral("missing.par"))));
  ASSERT_TRUE(WriteBytes(file, ""));
  EXPECT_TRUE(p.ImportValuesFromFile(file)) << "an empty file has no bad line";
}

// ---------------------------------------------------------------------------------------------------------------------
// Positions and offsets the machine cannot hold

// A program that stores a work offset or position beyond what a compile can hand to the board (also after the inch
// conversion) has its file refused whole; one this copy held already (a library file of an earlier version) comes back
// as it was, so that the job's results are still taken over.
TEST(NGCParametersImport, MachineLengthsTheMachineCannotHoldAreRefused) {
  struct TCase {
    const char* Name;
    QByteArray Text;
    QString LogPart;
  };
  // The limit applies to millimetres, after the conversion: 10000 looks harmless in the file but
  // is 254000 mm, beyond 214748.3647. The second case is over by only 0.0003 mm, so the check
  // allows no rounding.
  const std::vector<TCase> cases{
      {"work offset at the largest double", "4100 2\n5241 1.7976931348623157e308\n",
       QStringLiteral("parameter 5241 (Coordinate system 2 X) = 1.7976931348623157e+308 is beyond what the machine can "
                      "hold, +-214748.3647 mm")},
      {"G92 offset just beyond", "5213 -214748.365\n", QStringLiteral("parameter 5213")},
      {"G30.1 position in inches", "5106 20\n5182 10000\n", QStringLiteral("parameter 5182")},
  };
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("board.par.new"));
  for (const TCase& c : cases) {
    ASSERT_TRUE(WriteBytes(file, c.Text));
    TNGCParameters p;
    TLogCapture log;
    EXPECT_FALSE(p.ImportValuesFromFile(file)) << c.Name;
    EXPECT_TRUE(log.HasLineWith({file, c.LogPart})) << c.Name << "\n" << log.Dump();
  }
  // Other numbers hold any value; a value held already comes back.
  ASSERT_TRUE(WriteBytes(file, "4100 1e300\n5161 214748.3647\n5261 -1e300\n"));
  TNGCParameters p;
  p.SetValue(nspUnits, 21);
  // Holding the same value before the import is what lets the -1e300 in the file through; in a
  // fresh object that line would have the file refused.
  p.SetValue(5261, -1e300);
  EXPECT_TRUE(p.ImportValuesFromFile(file));
  EXPECT_EQ(p.GetValue(4100), 1e300);
  // 5161 sits exactly on the limit and is accepted, and 4100 has no length units, so its 1e300 is
  // not checked. Only 5261 is left to report.
  EXPECT_EQ(p.UnholdableNumbers(), std::vector<int32_t>{5261});
}

// A library file written before such values were refused loads as it stands: nothing is lost, and the value is named
// for the report at start-up.
TEST(NGCParametersFile, AStoredValueTheMachineCannotHoldLoadsAsItStands) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("velmoracnc1.cpf"));
  const QByteArray text =
      "<?xml version=\"1.0\"?><ngc_parameters_root><ngc_parameters version=\"3\">"
      "<parameter id=\"5242\" value=\"1.7976931348623157E308\"/></ngc_parameters></ngc_parameters_root>";
  ASSERT_TRUE(WriteBytes(file, text));
  TNGCParameters p;
  p.SetBackupPath(folder.BackupPath());
  ASSERT_TRUE(p.LoadFromFile(file));
  EXPECT_EQ(p.GetValue(5242), 1.7976931348623157e308);
  // Loading must not write the file back, neither with a corrected value nor in another number
  // format.
  EXPECT_EQ(ReadAll(file), text);
  EXPECT_EQ(p.UnholdableValues(),
            QStringList{QStringLiteral("parameter 5242 (Coordinate system 2 Y) = 1.7976931348623157e+308")});
}
