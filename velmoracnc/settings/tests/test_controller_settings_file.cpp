// settings.xml: writing and reading, backup copy, conversion of files of every older table version, bad files.
#include "TestCommon.h"
#include "vxControllerSettings.h"
#include "vxXMLMemento.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// SETTINGS_FIXTURES_DIR must be defined by the build as a string literal, because it is joined
// with the slash by literal concatenation before QStringLiteral sees it.
QString Fixture(const QString& Name) { return QStringLiteral(SETTINGS_FIXTURES_DIR "/") + Name; }

// Replaces the whole content of the file. The ASSERT in this void helper returns only from the
// helper, so a failed open marks the test as failed while the calling test goes on. The data is
// flushed and the file closed when f goes out of scope, which lets the caller load the file at
// once.
void WriteAll(const QString& Path, const QByteArray& Data) {
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Data);
}

// Compares the bytes instead of using ==, for which a NaN differs even from itself. It is also
// stricter than ==, since 0.0 and -0.0 count as different here.
bool SameBits(double A, double B) { return std::memcmp(&A, &B, sizeof A) == 0; }

// Every value and array element equal (doubles bit for bit, so NaN compares too).
void ExpectSameSettings(const TControllerSettings& A, const TControllerSettings& B) {
  // Leaves the helper when the item counts differ, so that the loop below does not compare rows of
  // different tables. Failures inside the loops are only recorded, and one run lists every item
  // that differs.
  ASSERT_EQ(A.Count(), B.Count());
  for (int i = 0; i < A.Count(); ++i) EXPECT_EQ(A.GetValue(i), B.GetValue(i)) << A.GetInfo(i)->Name.toStdString();
  for (int i = 0; i < A.AdvancedParametersCount(); ++i)
    EXPECT_TRUE(SameBits(A.GetAdvancedParameters(i), B.GetAdvancedParameters(i))) << "advanced " << i;
  for (int i = 0; i < A.PLCParametersCount(); ++i)
    EXPECT_TRUE(SameBits(A.GetPLCParameters(i), B.GetPLCParameters(i))) << "plc " << i;
  for (int i = 0; i < A.RTCPParametersCount(); ++i)
    EXPECT_TRUE(SameBits(A.GetRTCPParameters(i), B.GetRTCPParameters(i))) << "rtcp " << i;
  for (int i = 0; i < A.AUXParametersCount(); ++i)
    EXPECT_EQ(A.GetAUXParameters(i), B.GetAUXParameters(i)) << "aux " << i;
  // The Ps and Ms arrays are walked together with the count of the first one, so both must have
  // the same length. A new settings object has 20 of each.
  for (int i = 0; i < A.ScanLaserLinearizationPsCount(); ++i) {
    EXPECT_EQ(A.GetScanLaserLinearizationPs(i), B.GetScanLaserLinearizationPs(i));
    EXPECT_EQ(A.GetScanLaserLinearizationMs(i), B.GetScanLaserLinearizationMs(i));
  }
}

// Fills every item and array element from one generator, so the same seed gives the same settings
// again with the same standard library. The order matters: the fixed special values are written
// last, because the loops would overwrite them.
void FillRandom(TControllerSettings& S, unsigned Seed) {
  std::mt19937 rnd(Seed);
  // Items of every board size get values from the full 32-bit range, without regard to their Min
  // and Max. The file therefore has to carry more than the values a user could type.
  std::uniform_int_distribution<int32_t> i32(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  std::uniform_int_distribution<int> i16(-32768, 32767);
  // The file keeps 15 significant digits of a double: values with fewer round-trip exactly.
  std::uniform_int_distribution<int64_t> thousandths(-1000000000000LL, 1000000000000LL);
  // Gives up to 1e9 in magnitude with three decimals, for example 123456789012 / 1000 =
  // 123456789.012. That is at most 12 significant digits for a fractional value, within the 15 the
  // file keeps.
  auto real = [&](std::mt19937& r) { return double(thousandths(r)) / 1000.0; };
  for (int i = 0; i < S.Count(); ++i) S.SetValue(i, i32(rnd));
  // The rotary origin modes are cleared on every assignment and load.
  for (const char16_t* n : {u"AAxisOriginMode", u"BAxisOriginMode", u"CAxisOriginMode"})
    S.SetValueByName(QStringView(n), 0);
  for (int i = 0; i < S.AdvancedParametersCount(); ++i) S.SetAdvancedParameters(i, real(rnd));
  // Dividing by 8 is exact in binary and adds up to three decimals, which goes right to the limit:
  // 999999999.999 / 8 = 124999999.999875 has 15 significant digits. A larger divisor could break
  // the exact round trip.
  for (int i = 0; i < S.PLCParametersCount(); ++i) S.SetPLCParameters(i, real(rnd) / 8.0);
  // Dividing by 1e15 gives magnitudes of at most 0.001, so that very small fractions are written
  // and read back too. The number of significant digits stays that of the integer drawn.
  for (int i = 0; i < S.RTCPParametersCount(); ++i) S.SetRTCPParameters(i, double(thousandths(rnd)) / 1e15);
  for (int i = 0; i < S.AUXParametersCount(); ++i) S.SetAUXParameters(i, int16_t(i16(rnd)));
  for (int i = 0; i < S.ScanLaserLinearizationPsCount(); ++i) {
    S.SetScanLaserLinearizationPs(i, i32(rnd));
    S.SetScanLaserLinearizationMs(i, int16_t(i16(rnd)));
  }
  // Edge cases for the text form of a double: a NaN, a value with no exact binary form (0.1), a
  // negative value that uses all 15 digits and one with a large exponent. The NaN is the reason
  // why the comparison works on bits.
  S.SetPLCParameters(3, std::numeric_limits<double>::quiet_NaN());
  S.SetAdvancedParameters(0, 0.1);
  S.SetAdvancedParameters(1, -123456789012345.0);
  S.SetAdvancedParameters(2, 1e300);
}

// Gives each test its own temporary folder with a place for settings.xml and a backup folder for
// the copy of the same name. The folder is removed with the fixture object, so no test sees the
// files of another.
class ControllerSettingsFile : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. The backup folder has to be created in
  // advance, since saving makes no copy when the folder does not exist.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("backup")));
    Main = Dir.filePath(QStringLiteral("settings.xml"));
    // The path ends with a separator, and Backup is formed by plain concatenation. The form
    // without the separator has a test of its own further down.
    BackupDir = Dir.filePath(QStringLiteral("backup")) + u'/';
    Backup = BackupDir + QStringLiteral("settings.xml");
  }

  QTemporaryDir Dir;
  QString Main;
  QString BackupDir;
  QString Backup;
};

}  // namespace

// Saves random settings, checks the element tree of the written file, and then reads the settings
// back in three ways: from the file, from a document that contains the element, and from the
// element itself. Each load goes into a new object, so that no value can be left over from an
// earlier one.
TEST_F(ControllerSettingsFile, SaveAndLoadRoundTripExactlyWithBackup) {
  TControllerSettings saved;
  FillRandom(saved, 7);
  saved.SetBackupPath(BackupDir);
  ASSERT_TRUE(saved.SaveToFile(Main));
  EXPECT_EQ(ReadAll(Main), ReadAll(Backup));

  // Layout of the document.
  const IMementoPtr root = LoadXMLMemento(Main);
  // The pointers are checked with ASSERT because the next lines dereference them.
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), "controller_settings_root");
  const IMementoPtr cs = root->GetChild(QStringLiteral("controller_settings"));
  ASSERT_TRUE(cs);
  int32_t version = 0;
  EXPECT_TRUE(cs->GetInteger(QStringLiteral("version"), version));
  // Two kinds of version occur in the file. The one on controller_settings is 1 and belongs to the
  // file format, while each group below carries the version of the settings table, 14.
  EXPECT_EQ(version, 1);
  const IMementoArray children = cs->GetChildren(QString());
  const char* order[] = {"infos",
                         "advanced_parameters",
                         "aux_parameters",
                         "plc_parameters",
                         "rtcp_parameters",
                         "scan_laser_linearization_ps",
                         "scan_laser_linearization_ms"};
  // ASSERT is needed here, because the loop and the later uses of children[0] and children[6]
  // index the array without another check. The loop also fixes the order of the groups, not just
  // their presence.
  ASSERT_EQ(children.size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(children[i]->GetName(), QLatin1String(order[i]));
    EXPECT_TRUE(children[i]->GetInteger(QStringLiteral("version"), version));
    EXPECT_EQ(version, 14);
  }
  const IMementoArray infos = children[0]->GetChildren(QStringLiteral("info"));
  // Every row of the version 14 table is written, including those still at their default, so the
  // last one has index 696.
  ASSERT_EQ(int(infos.size()), 697);
  QString name;
  EXPECT_TRUE(infos[696]->GetString(QStringLiteral("name"), name));
  EXPECT_EQ(name, "ExtraData20");
  EXPECT_EQ(children[6]->GetChildren(QStringLiteral("scan_laser_linearization_m")).size(), 20u);

  TControllerSettings loaded;
  loaded.SetBackupPath(BackupDir);
  ASSERT_TRUE(loaded.LoadFromFile(Main));
  // Compares all values bit for bit before the checksum is looked at. The checksum alone would be
  // too weak here, as a NaN adds nothing to it and looks the same as 0.
  ExpectSameSettings(saved, loaded);
  EXPECT_EQ(loaded.CRC32(), saved.CRC32());
  // The backup path is a property of the object and must outlive the load, although the load
  // replaces all values.
  EXPECT_EQ(loaded.BackupPath(), BackupDir);

  // The same element embedded in another document.
  const IMementoPtr doc = CreateXMLMemento(QStringLiteral("compile_info"));
  // SaveToMemento puts a controller_settings child below the given node, whatever the node is
  // called. LoadFromMemento accepts the parent node as well as the child itself, which the two
  // loads below show.
  ASSERT_TRUE(saved.SaveToMemento(doc));
  TControllerSettings embedded;
  ASSERT_TRUE(embedded.LoadFromMemento(doc));
  ExpectSameSettings(saved, embedded);
  TControllerSettings direct;
  ASSERT_TRUE(direct.LoadFromMemento(doc->GetChild(QStringLiteral("controller_settings"))));
  ExpectSameSettings(saved, direct);
}

// Goes through the ways in which the main file and its copy can differ. The steps build on each
// other: a writes the files, b loads them with a backup path set, and each step starts from the
// files the previous one left behind.
TEST_F(ControllerSettingsFile, BackupCopyRepairsAndIsRefreshed) {
  TControllerSettings a;
  a.SetBackupPath(BackupDir);
  a.SetValueByName(u"XPulse", 1234);
  ASSERT_TRUE(a.SaveToFile(Main));

  // A broken main file is read from the backup and rewritten.
  WriteAll(Main, "<controller_settings_root><controller_settin");
  // Only the main file was damaged, so the value 1234 can come from nowhere but the backup copy.
  TControllerSettings b;
  b.SetBackupPath(BackupDir);
  ASSERT_TRUE(b.LoadFromFile(Main));
  EXPECT_EQ(b.GetValueByName(u"XPulse"), 1234);
  // This object has no backup path. It can load only if the load by b has already written a good
  // main file again.
  TControllerSettings standalone;
  ASSERT_TRUE(standalone.LoadFromFile(Main));
  EXPECT_EQ(standalone.GetValueByName(u"XPulse"), 1234);

  // A missing main file too.
  ASSERT_TRUE(QFile::remove(Main));
  ASSERT_TRUE(b.LoadFromFile(Main));
  EXPECT_TRUE(QFile::exists(Main));

  // A good main file replaces an outdated backup.
  a.SetValueByName(u"XPulse", 555);
  // Without a backup path the save touches only the main file. The main file then holds 555 while
  // the copy still holds 1234, and the load by b has to bring the copy up to date.
  a.SetBackupPath(QString());
  ASSERT_TRUE(a.SaveToFile(Main));
  ASSERT_TRUE(b.LoadFromFile(Main));
  EXPECT_EQ(ReadAll(Backup), ReadAll(Main));

  // When neither reads, both stay as they are and the defaults remain.
  WriteAll(Main, "not xml");
  // The two files fail for different reasons: the main file is not XML at all, whereas this one is
  // well-formed but has no controller_settings element.
  WriteAll(Backup, "<?xml version=\"1.0\"?><controller_settings_root/>");
  // The value 9 differs from the default 400. Reading 400 after the failed load shows that the old
  // values are dropped even when nothing can be read.
  b.SetValueByName(u"XPulse", 9);
  EXPECT_FALSE(b.LoadFromFile(Main));
  EXPECT_EQ(b.GetValueByName(u"XPulse"), 400);
  EXPECT_EQ(ReadAll(Main), "not xml");
  EXPECT_EQ(ReadAll(Backup), "<?xml version=\"1.0\"?><controller_settings_root/>");

  // Without a backup folder there is no backup copy.
  TControllerSettings c;
  // A backup folder that does not exist is not an error: the save succeeds, and no file turns up
  // in that folder.
  c.SetBackupPath(Dir.filePath(QStringLiteral("missing")) + u'/');
  EXPECT_TRUE(c.SaveToFile(Dir.filePath(QStringLiteral("other.xml"))));
  EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("missing/other.xml"))));
  // A main file that cannot be written fails, and no backup is written.
  c.SetBackupPath(BackupDir);
  // The backup folder exists this time, so a missing third.xml shows that the copy depends on the
  // main file having been written.
  EXPECT_FALSE(c.SaveToFile(Dir.filePath(QStringLiteral("no/such/dir/third.xml"))));
  EXPECT_FALSE(QFile::exists(BackupDir + QStringLiteral("third.xml")));
}

TEST_F(ControllerSettingsFile, BackupFolderWithoutTrailingSeparatorHoldsTheCopy) {
  TControllerSettings a;
  a.SetBackupPath(Dir.filePath(QStringLiteral("backup")));
  ASSERT_TRUE(a.SaveToFile(Main));
  EXPECT_EQ(ReadAll(Backup), ReadAll(Main));
  EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("backupsettings.xml"))));
}

// Files of every older table version, each converted to version 14.
TEST_F(ControllerSettingsFile, OlderVersionFilesConvert) {
  struct Expect {
    const char16_t* name;
    int32_t value;
  };
  // One settings file of an older version with the values expected after loading. Only selected
  // items are listed; a version 14 name that is absent from the older table must get its value
  // from the conversion or from its default.
  struct Case {
    int version;
    std::vector<Expect> values;
  };
  const Case cases[] = {
      {1,
       {{u"MachineType", 0},
        {u"KinematicsModel", 1},
        {u"XAxisType", 1},
        {u"ZAxisType", 1},
        {u"AAxisType", 4},
        {u"BAxisType", 0},
        {u"XJogAcceleration", 250000},
        {u"XHomingDeceleration", 250000},
        {u"XHomeMode", 3},
        {u"XHomeSequence", 2},
        {u"YHomeMode", 0},
        {u"ZHomeMode", 1},
        {u"ZHomeSequence", 0},
        {u"UHomeMode", 0},
        {u"AAxisConvention", 0},
        {u"BAxisConvention", 0},
        {u"CAxisConvention", 1},
        {u"OverrideMode", 0},
        {u"FastOverrideControlMode", 1},
        {u"FeedOverrideControlMode", 1},
        {u"JogControllerType", 2},
        {u"JogControllerPPR", 100},
        {u"EStop1InputNum", 11},
        {u"EStop1InputLogic", 1},
        {u"EStop2InputNum", 19},
        {u"LimitInputNum", 10},
        {u"PauseInputNum", 9},
        {u"HomeXInputLogic", 1},
        {u"ToolChangeType", 0},
        {u"ScanProbeAxis", 2},
        {u"ScanProbeAccDecOverride", 7},
        {u"ScanProbeApproachVelocity", 33},
        {u"ScanProbeDetachVelocity", 44},
        {u"ScanLaserAxis", 2},
        {u"ScanLaserAccDecOverride", 7},
        {u"XPulse", 800},
        {u"PTorchHeightControlVelocityMax", 100}}},
      {2,
       {{u"KinematicsModel", 1},
        {u"AAxisType", 2},
        {u"BAxisType", 4},
        {u"CAxisType", 4},
        {u"AAxisConvention", 1},
        {u"BAxisConvention", 0},
        {u"CAxisConvention", 0},
        {u"SpindleNotReadyInputNum", 12},
        {u"SpindleNotReadyInputLogic", 1},
        {u"OptionalStopInputNum", 7},
        {u"DriverEnableInputNum", 5},
        {u"SDriverEnableInputLogic", 1},
        {u"PTorchEnabled", 1},
        {u"PTorchHeightControlVelocityMax", 9},
        {u"PTorchHeightControlAccelerationOverride", 70},
        {u"PTorchArcOkInputNum", 4},
        {u"PTorchControlStateOutNum", 6},
        {u"XHomeMode", 3},
        {u"XHomeSequence", 2},
        {u"YHomeMode", 3},
        {u"YHomeSequence", 1},
        {u"ZHomeMode", 3},
        {u"ZHomeSequence", 0}}},
      {3,
       {{u"KinematicsModel", 1},
        {u"AAxisType", 2},
        {u"BAxisType", 2},
        {u"CAxisType", 0},
        {u"SpindleOverrideMin", 20},
        {u"SpindleOverrideMax", 180},
        {u"XHomeMode", 3},
        {u"XHomeSequence", 3},
        {u"YHomeSequence", 1},
        {u"FeedOverrideMax", 100},
        {u"FastOverrideControlMode", 8}}},
      {4,
       {{u"KinematicsModel", 1},
        {u"AAxisType", 4},
        {u"AAxisConvention", 1},
        {u"HomeYInputLogic", 1},
        {u"LimitInputLogic", 1},
        {u"LimitInputNum", 10},
        {u"ZHomeMode", 0},
        {u"ZHomeSequence", 0},
        {u"SpindleNotReadyInputNum", 13}}},
      {5,
       {{u"KinematicsModel", 0},
        {u"MachineType", 0},
        {u"ZAxisType", 1},
        {u"AAxisType", 0},
        {u"PTorchArcOkInputNum", 3},
        {u"PTorchControlStateOutNum", 2},
        {u"XHomeMode", 1},
        {u"XHomeSequence", 0},
        {u"ToolChangeType", 0}}},
      {6,
       {{u"KinematicsModel", 33},
        {u"XAxisType", 1},
        {u"YAxisType", 1},
        {u"AAxisType", 0},
        {u"BAxisType", 4},
        {u"CAxisType", 4},
        {u"UAxisType", 5},
        {u"VAxisType", 0},
        {u"WAxisType", 0},
        {u"BAxisConvention", 1},
        {u"CAxisConvention", 0},
        {u"XHomeMode", 3},
        {u"XHomeSequence", 1},
        {u"PTorchHeightControlAutoDisableVelocity", 12},
        {u"ScanLaserMeasureCenter", 5000},
        {u"ScanLaserMeasureAtLower", 0},
        {u"PTorchAntiCollInputNum", 6}}},
      {7,
       {{u"KinematicsModel", 42},
        {u"XAxisType", 1},
        {u"AAxisType", 3},
        {u"BAxisType", 2},
        {u"CAxisType", 3},
        {u"ResumeJobInputNum", 14},
        {u"AxesHomingInputLogic", 1},
        {u"PTorchOutNum", 0}}},
      {8,
       {{u"PTorchOutNum", 21},
        {u"KinematicsModel", 40},
        {u"XHomeMode", 7},
        {u"XHomeSequence", 4},
        {u"CorneringAccelerationOverride", 10}}},
      {9, {{u"EnableHB714", 1}, {u"ReadyToResumeStopOutNum", 33}, {u"KinematicsModel", 10}, {u"AAxisConvention", 1}}},
      {10,
       {{u"SpindleGearStages", 4},
        {u"PTorchEnabled", 1},
        {u"ScanProbeAxis", 1},
        {u"ScanLaserAxis", 1},
        {u"KinematicsModel", 1},
        {u"BAxisConvention", 0}}},
      {11,
       {{u"PTorchHeightControlAutoDisableVelocity", 7},
        {u"PTorchHeightControlMode", 2},
        {u"PTorchMaxPower", 900},
        {u"PTorchHeightControlVoltageBandwidthA", 40},
        {u"PlasmaPowerOverrideMax", 90},
        {u"ScanLaserMeasureAtLower", -1234},
        {u"PTorchHeightControlVelocityMax", 15}}},
      {12,
       {{u"KinematicsModel", 33},
        {u"SpindleCoolingPumpOutNum", 17},
        {u"SpindleGearStage5LowerSpeed", 2400},
        {u"MBTCPSlaveUpdateTime", 100},
        {u"PTorchHeightControlVelocityMin", 0}}},
      {13,
       {{u"KinematicsModel", 3},
        {u"SpindleCoolingPumpTime", 500},
        {u"AAxisOriginMode", 0},
        {u"XHomeMode", 9},
        {u"ScanProbeAxis", 2}}},
  };
  // Each version is loaded into a new object, which has the version 14 table from the start. The
  // conversion therefore runs from the table of the file into the current one.
  for (const Case& c : cases) {
    TControllerSettings s;
    // A fixture that does not load ends the whole test, so the versions after it are not checked
    // in that run. The version number in the message tells which one it was.
    ASSERT_TRUE(s.LoadFromFile(Fixture(QStringLiteral("settings_v%1.xml").arg(c.version)))) << c.version;
    EXPECT_EQ(s.Version(), 14);
    for (const Expect& e : c.values)
      EXPECT_EQ(s.GetValueByName(QStringView(e.name)), e.value)
          << "v" << c.version << " " << QString::fromUtf16(e.name).toStdString();
    // Arrays: first and last elements where the version had the array, the 16-bit ones cut to their low bits;
    // an id past the end is skipped.
    const int v = c.version;
    EXPECT_EQ(s.GetAdvancedParameters(0), v >= 8 ? 0.5 : 0.0) << v;
    EXPECT_EQ(s.GetAdvancedParameters(149), v >= 8 ? -1.25 : 0.0) << v;
    // Reads as three cases: -7 from version 6 on, 5 for version 1, and 0 for versions 2 to 5.
    EXPECT_EQ(s.GetAUXParameters(0), v >= 6 ? -7 : v == 1 ? 5 : 0) << v;
    EXPECT_EQ(s.GetAUXParameters(31), v >= 6 ? 5 : 0) << v;
    EXPECT_EQ(s.GetPLCParameters(99), v >= 6 ? -3.0 : 0.0) << v;
    EXPECT_EQ(s.GetRTCPParameters(0), v >= 5 ? 10.125 : 0.0) << v;
    // A NaN cannot be compared with EXPECT_EQ, so the result of isnan is compared with the
    // condition. Versions before 5 must give an ordinary number here.
    EXPECT_EQ(std::isnan(s.GetRTCPParameters(29)), v >= 5) << v;
    EXPECT_EQ(s.GetScanLaserLinearizationPs(19), v >= 12 ? 123456 : 0) << v;
    // Keeping the low 16 bits of 70000 gives 70000 - 65536 = 4464, which fits into int16_t without
    // a change of sign.
    EXPECT_EQ(s.GetScanLaserLinearizationMs(19), v >= 12 ? int16_t(70000 & 0xFFFF) : 0) << v;
  }
  // Version 1 is loaded once more because the element with index 3 is checked for this version
  // only.
  TControllerSettings s1;
  ASSERT_TRUE(s1.LoadFromFile(Fixture(QStringLiteral("settings_v1.xml"))));
  EXPECT_EQ(s1.GetAUXParameters(3), int16_t(70000 & 0xFFFF));  // M96OutNum, cut to 16 bits
}

// Every defect makes the load fail and leaves the defaults (a value set before the load is gone).
TEST_F(ControllerSettingsFile, BadFilesFailAndKeepTheDefaults) {
  // A minimal good version-14 document; each case changes one part of it.
  const QString good = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><controller_settings_root><controller_settings version=\"1\">"
      "<infos version=\"14\"><info name=\"XPulse\" value=\"800\"/><info name=\"Unknown\"/></infos>"
      "<advanced_parameters version=\"14\"><advanced_parameter id=\"1\" value=\"1.5\"/>"
      "<advanced_parameter id=\"0\" value=\"x\"/><advanced_parameter id=\"151\" value=\"2\"/></advanced_parameters>"
      "<aux_parameters version=\"14\"><aux_parameter id=\"1\" value=\"2\"/></aux_parameters>"
      "<plc_parameters version=\"14\"><plc_parameter id=\"1\" value=\"3\"/></plc_parameters>"
      "<rtcp_parameters version=\"14\"><rtcp_parameter id=\"1\" value=\"4\"/></rtcp_parameters>"
      "<scan_laser_linearization_ps version=\"14\"><scan_laser_linearization_p id=\"1\" value=\"5\"/>"
      "</scan_laser_linearization_ps>"
      "<scan_laser_linearization_ms version=\"14\"><scan_laser_linearization_m id=\"1\" value=\"6\"/>"
      "</scan_laser_linearization_ms>"
      "</controller_settings></controller_settings_root>");
  {
    // The unchanged document must load first, otherwise the failures below would prove nothing. It
    // also holds things that are tolerated: an unknown item without a value, an element with id 0
    // whose value is not a number, and an id of 151 in an array of 150.
    WriteAll(Main, good.toUtf8());
    TControllerSettings s;
    ASSERT_TRUE(s.LoadFromFile(Main));
    EXPECT_EQ(s.GetValueByName(u"XPulse"), 800);
    // Ids in the file count from 1 and the accessors from 0, so id 1 arrives at index 0.
    EXPECT_EQ(s.GetAdvancedParameters(0), 1.5);
    EXPECT_EQ(s.GetScanLaserLinearizationMs(0), 6);
  }
  // A defect is made by replacing the text from with the text to in the good document; what names
  // the case in the messages.
  struct Case {
    const char* what;
    const char* from;
    const char* to;
  };
  // Each entry should leave the rest of the document valid, so that the load fails for the named
  // reason. The value 4294967296 is 2 to the power of 32, one more than even an unsigned 32-bit
  // number can hold.
  const Case cases[] = {
      {"format version 2", "<controller_settings version=\"1\">", "<controller_settings version=\"2\">"},
      {"table version 0", "<infos version=\"14\">", "<infos version=\"0\">"},
      {"table version 15", "<infos version=\"14\">", "<infos version=\"15\">"},
      {"info without name", "<info name=\"XPulse\" value=\"800\"/>", "<info value=\"800\"/>"},
      {"known item without value", "<info name=\"XPulse\" value=\"800\"/>", "<info name=\"XPulse\"/>"},
      {"non-numeric item value", "value=\"800\"", "value=\"8x0\""},
      {"item value beyond 32 bits", "value=\"800\"", "value=\"4294967296\""},
      {"non-numeric double", "value=\"3\"", "value=\"three\""},
      {"non-numeric 16-bit value", "<scan_laser_linearization_m id=\"1\" value=\"6\"/>",
       "<scan_laser_linearization_m id=\"1\" value=\"6.5\"/>"},
      {"array element without id", "<aux_parameter id=\"1\" value=\"2\"/>", "<aux_parameter value=\"2\"/>"},
      {"array element without value", "<rtcp_parameter id=\"1\" value=\"4\"/>", "<rtcp_parameter id=\"1\"/>"},
      {"missing array group",
       "<scan_laser_linearization_ms version=\"14\"><scan_laser_linearization_m id=\"1\" "
       "value=\"6\"/></scan_laser_linearization_ms>",
       ""},
      {"empty array group", "<plc_parameter id=\"1\" value=\"3\"/>", ""},
      {"no infos", "<infos version=\"14\"><info name=\"XPulse\" value=\"800\"/><info name=\"Unknown\"/></infos>", ""},
      {"infos without info", "<info name=\"XPulse\" value=\"800\"/><info name=\"Unknown\"/>", ""},
      {"other root element", "controller_settings_root>", "settings_root>"},
      {"no controller_settings", "<controller_settings version=\"1\">", "<controller_setting version=\"1\">"},
      {"not well-formed", "</controller_settings_root>", "</controller_settings_roo>"},
  };
  for (const Case& c : cases) {
    QString text = good;
    // Guards against an entry that no longer matches the document. Without it the unchanged good
    // text would be loaded, and the failure would not point to the cause.
    ASSERT_TRUE(text.contains(QLatin1String(c.from))) << c.what;
    // The table entry renames just the opening tag here, so the closing tag is renamed as well.
    // Otherwise the document would fail as malformed XML and not for the missing element. The case
    // is found by its text, which must stay the same in both places.
    if (std::strcmp(c.what, "no controller_settings") == 0)
      text.replace(QLatin1String("</controller_settings>"), QLatin1String("</controller_setting>"));
    // All occurrences are replaced. The root element case relies on this, since its text ends both
    // the opening and the closing tag, and the document stays well-formed.
    text.replace(QLatin1String(c.from), QLatin1String(c.to));
    WriteAll(Main, text.toUtf8());
    TControllerSettings s;
    // Both values differ from their defaults, 400 and 0, so that a load which fails without
    // resetting the object is noticed.
    s.SetValueByName(u"XPulse", 1);
    s.SetAUXParameters(0, 9);
    EXPECT_FALSE(s.LoadFromFile(Main)) << c.what;
    EXPECT_EQ(s.GetValueByName(u"XPulse"), 400) << c.what;
    EXPECT_EQ(s.GetAUXParameters(0), 0) << c.what;
    // Covers the items not checked by name. A defect in a late group is met when earlier groups
    // may already have been read, and none of their values may remain.
    EXPECT_EQ(s.CRC32(), TControllerSettings().CRC32()) << c.what;
  }
  TControllerSettings s;
  // No backup path is set, so there is nothing to fall back on when the file is missing. A null
  // element is refused with false in both directions.
  EXPECT_FALSE(s.LoadFromFile(Dir.filePath(QStringLiteral("missing.xml"))));
  EXPECT_FALSE(s.LoadFromMemento(nullptr));
  EXPECT_FALSE(s.SaveToMemento(nullptr));
}

// Loads a document that is smaller than the one SaveToFile writes. Besides the variants named
// below, controller_settings and the array groups carry no version attribute here; only infos
// states one, and the load must still succeed.
TEST_F(ControllerSettingsFile, AcceptedVariants) {
  // The element itself as the root; versions before 12 have no laser linearization groups to read; a version-9
  // file names EnableHB714 by the spare symbol it occupies.
  WriteAll(Main,
           "<?xml version=\"1.0\"?><controller_settings><infos version=\"9\"><info name=\"ExtraData01\" "
           "value=\"1\"/></infos>"
           "<advanced_parameters><advanced_parameter id=\"1\" value=\"1\"/></advanced_parameters>"
           "<aux_parameters><aux_parameter id=\"1\" value=\"1\"/></aux_parameters>"
           "<plc_parameters><plc_parameter id=\"1\" value=\"1\"/></plc_parameters>"
           "<rtcp_parameters><rtcp_parameter id=\"1\" value=\"1\"/></rtcp_parameters>"
           "</controller_settings>");
  TControllerSettings s;
  ASSERT_TRUE(s.LoadFromFile(Main));
  // In the version 9 table the item EnableHB714 has the symbol ExtraData01. The file uses the
  // symbol, while the value is found under the item's name after the load.
  EXPECT_EQ(s.GetValueByName(u"EnableHB714"), 1);
  EXPECT_EQ(s.GetAUXParameters(0), 1);
}
