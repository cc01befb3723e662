// The point-cloud file: the bytes written, the round trip, what a load reads and refuses, and the zig-zag removal of
// the acquired lines.
#include "ScanTestSupport.h"

#include "vxCNCManagerInstance.h"

#include <QRegularExpression>

namespace {

// The macro has to expand to a string literal, because it is joined to the file name at compile
// time. The tests only read this file; changed variants go into a temporary folder.
const QString kGolden = QStringLiteral(PROCESS_FIXTURES_DIR "/small_scan.txt");

// The date line says when the file was written: the tests compare everything else.
QByteArray WithoutDate(QByteArray Bytes) {
  // The pattern stops at the carriage return, so only this line changes. Latin-1 maps each byte to
  // one character and back, which keeps the other bytes, such as the 0xE4 in the machine name, as
  // they were.
  static const QRegularExpression date(QStringLiteral("#scan_date=[^\r]*\r\n"));
  return QString::fromLatin1(Bytes).replace(date, QStringLiteral("#scan_date=<date>\r\n")).toLatin1();
}

// The scan of the golden file.
void FillGoldenScan(TScan3DManager& M) {
  // The probe offsets and the laser measure values are not set here and keep their defaults, which
  // the golden file therefore holds too. A changed value here, or a changed default of those
  // fields, needs a matching change in the golden file.
  M.ScanTime = 90061000;  // hours beyond a day
  M.ScanMode = scmd_LaserSurface;
  M.ScanAxis = scax_Y;
  M.ScanSizeX = 10000;
  M.ScanSizeY = 5000;
  M.ScanSizeZ = -2500;
  M.ScanResolutionX = 500;
  M.ScanResolutionY = 250;
  M.ScanDataTop = 4000;
  M.ScanOriginX = 100001;
  M.ScanOriginY = -200002;
  M.ScanOriginZ = -30003;
  M.ScanAxisOffsetX = 11;
  M.ScanAxisOffsetY = -22;
  M.ScanAxisOffsetZ = 33;
  M.ScanProbeTipRadius = 1500;
  M.ScanFeedInScanning = 2500;
  M.ScanFeedInRepositioning = 6000;
  M.ScanProbeAxis = -1;
  M.ScanProbeAccDecOverride = -300;
  M.ScanProbeApproachVelocity = 120;
  M.ScanProbeDetachVelocity = 240;
  M.ScanLaserAxis = 2;
  M.ScanLaserOffsetX = 40000;
  M.ScanLaserOffsetY = 15000;
  M.ScanLaserOffsetZ = -2000;
  M.ScanLaserAccDecOverride = 75;
  M.ScanLaserMaxVelInScanning = 3000;
  M.ScanLaserMaxVelInRepositioning = 9000;
  M.ScanLaserAnalogFilterTime = 12;
  M.ScanLaserLinearizationPoints = 10;
  M.ScanLaserLinearizationPs.clear();
  // Gives -750, -500 and so on up to 1500 for i = 10. Both tables need as many entries as the
  // count of 10 set above.
  for (int i = 1; i <= 10; ++i) M.ScanLaserLinearizationPs.push_back(-1000 + 250 * i);
  // The first two entries are the ends of the 16-bit range. Other tests look up the third (0) and
  // the tenth (500) by their text in the file.
  M.ScanLaserLinearizationMs = {-32768, 32767, 0, 1, -1, 100, 200, 300, 400, 500};
  M.ScanData().Clear();
  // Coordinates are thousandths, so the first point stands in the file as 12.345;-0.600;1.500. The
  // second has to stay all zero, because a bad-file case searches for its text, and the number of
  // points has to stay four, because the point-line test cuts out exactly four lines.
  AddPoints(M.ScanData(), 0, {Pt(12345, -600, 1500), Pt(0, 0, 0), Pt(-1, 999, -1000000), Pt(INT32_MAX, INT32_MIN, 10)});
}

TCNCSystemInfo GoldenSystemInfo() {
  TCNCSystemInfo info;
  // The umlaut is the one character outside ASCII in this record, so its written byte shows which
  // encoding the file uses.
  info.MachineName = QStringLiteral("Fräse 1");
  info.ControlSoftwareVersion = QStringLiteral("velmoracnc 1.0.0 [64 Bit]");
  info.CoreVersion = QStringLiteral("2.4");
  info.FirmwareVersion = QStringLiteral("3.12");
  info.FirmwareVersionTag = QStringLiteral("rc-2");
  info.FirmwareInterfaceLevel = QStringLiteral("41");
  info.OrderCode = TCNCSystemInfo::OrderCodeText(0x0012ABCD, 0xEF000000);
  info.CustomerID = QStringLiteral("77");
  info.SerialNumber = QStringLiteral("123456");
  info.PartNumber = QStringLiteral("PN-9");
  info.CustomizationNumber = QStringLiteral("0");
  info.HardwareVersion = QStringLiteral("1.1");
  info.OperativeSystem = QStringLiteral("KOS-4.2.1");
  info.OperativeSystemCRC = QStringLiteral("CAFE");
  info.PLDVersion = QStringLiteral("5.6");
  return info;
}

// A file of the golden layout with Edit applied to its lines.
QByteArray EditedGolden(const std::function<void(QStringList&)>& Edit) {
  // Splitting and joining at the same line end undo each other, and Latin-1 keeps each byte, so
  // whatever Edit leaves alone comes out unchanged.
  QStringList lines = QString::fromLatin1(ReadAll(kGolden)).split(QStringLiteral("\r\n"));
  Edit(lines);
  return lines.join(QStringLiteral("\r\n")).toLatin1();
}

// Compares with a newly built manager instead of fixed numbers, so it follows a change of the
// defaults. The golden scan has another mode, filled tables and points, so remains of it show up
// here. The column itself must be gone too, not just its points.
void ExpectInitial(const TScan3DManager& M, const char* Name) {
  const TScan3DManager fresh;
  EXPECT_EQ(M.ScanMode, fresh.ScanMode) << Name;
  EXPECT_EQ(M.ScanSizeX, fresh.ScanSizeX) << Name;
  EXPECT_EQ(M.ScanLaserMeasureAtLower, fresh.ScanLaserMeasureAtLower) << Name;
  EXPECT_EQ(M.ScanLaserLinearizationPoints, 0) << Name;
  EXPECT_TRUE(M.ScanLaserLinearizationPs.empty()) << Name;
  EXPECT_TRUE(M.ScanLaserLinearizationMs.empty()) << Name;
  EXPECT_EQ(M.ScanData().Count(), 0) << Name;
  EXPECT_EQ(M.ScanData().CountCols(), 0) << Name;
}

// Starts a machine and keeps its manager installed while a test runs, because saving a scan takes
// the machine's details from the installed manager.
class ScanFileWithMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    // When the start fails, the fatal assertion leaves SetUp before the manager is dereferenced,
    // and the test body does not run. TearDown still runs and then resets an empty pointer.
    ASSERT_EQ(Env.Start(), csur_Ok);
    Installed = std::make_unique<TScopedCNCManager>(*Env.Manager);
  }
  void TearDown() override { Installed.reset(); }
  // Declared before Installed, which is built on its manager: members are destroyed in reverse
  // order, so the manager outlives its installation even without the reset in TearDown.
  mmtest::MachineEnv Env;
  std::unique_ptr<TScopedCNCManager> Installed;
  QTemporaryDir Dir;
};

TEST_F(ScanFileWithMachine, WritesTheLineTableByteForByte) {
  // The scan manager below is never given a machine name; lines such as #machine_name come from
  // the installed CNC manager, so its information must be set before the save.
  TCNCManagerTestAccess::SetSystemInfo(*Env.Manager, GoldenSystemInfo());
  TScan3DManager m;
  FillGoldenScan(m);
  const QString file = Dir.filePath("scan.txt");
  ASSERT_TRUE(m.SaveAcquiredData(file));
  const QByteArray written = ReadAll(file);
  // The golden file already carries the <date> placeholder, so only the written bytes go through
  // WithoutDate.
  EXPECT_EQ(WithoutDate(written), ReadAll(kGolden));
  // Short date and long time of the program's format settings.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\r\n#scan_date=\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"))
                  .match(QString::fromLatin1(written))
                  .hasMatch());
  EXPECT_TRUE(written.contains("#machine_name=Fr\xE4se 1\r\n"));  // Windows-1252
}

TEST(ScanFile, RoundTripGivesBackSettingsTablesAndPointsButNotTheTime) {
  QTemporaryDir dir;
  TScan3DManager m;
  FillGoldenScan(m);
  ASSERT_TRUE(m.SaveAcquiredData(dir.filePath("a.txt")));
  TScan3DManager back;
  // Set before the load so that the check after it shows that loading leaves the colour mode
  // alone.
  back.SetScanMeshColorMode(sccm_FullSpectrum);
  ASSERT_TRUE(back.LoadAcquiredData(dir.filePath("a.txt")));
  EXPECT_EQ(back.ScanTime, 0);
  EXPECT_EQ(back.ScanMeshColorMode(), sccm_FullSpectrum);
  // Copies only the settings of m; the points are compared separately below. The time is then set
  // to 0, because a load does not give it back.
  TScan3DSettings expected = m;
  expected.ScanTime = 0;
  const TScan3DSettings& got = back;
  // Field by field through the file's own order: the raw bytes of the settings records agree.
  auto fields = [](const TScan3DSettings& S) {
    // Widening to int64_t lets fields of different widths share one vector, and a mismatch is
    // reported by its index. A new settings field is compared only once it is added to this list;
    // the two tables are checked on their own below.
    return std::vector<int64_t>{S.ScanTime,
                                S.ScanMode,
                                S.ScanAxis,
                                S.ScanSizeX,
                                S.ScanSizeY,
                                S.ScanSizeZ,
                                S.ScanResolutionX,
                                S.ScanResolutionY,
                                S.ScanDataTop,
                                S.ScanOriginX,
                                S.ScanOriginY,
                                S.ScanOriginZ,
                                S.ScanAxisOffsetX,
                                S.ScanAxisOffsetY,
                                S.ScanAxisOffsetZ,
                                S.ScanProbeOffsetX,
                                S.ScanProbeOffsetY,
                                S.ScanProbeOffsetZ,
                                S.ScanProbeTipRadius,
                                S.ScanFeedInScanning,
                                S.ScanFeedInRepositioning,
                                S.ScanProbeAxis,
                                S.ScanProbeAccDecOverride,
                                S.ScanProbeApproachVelocity,
                                S.ScanProbeDetachVelocity,
                                S.ScanLaserAxis,
                                S.ScanLaserOffsetX,
                                S.ScanLaserOffsetY,
                                S.ScanLaserOffsetZ,
                                S.ScanLaserAccDecOverride,
                                S.ScanLaserMaxVelInScanning,
                                S.ScanLaserMaxVelInRepositioning,
                                S.ScanLaserAnalogFilterTime,
                                S.ScanLaserMeasureCenter,
                                S.ScanLaserMeasureAtUpper,
                                S.ScanLaserMeasureAtLower,
                                S.ScanLaserLinearizationPoints};
  };
  EXPECT_EQ(fields(got), fields(expected));
  EXPECT_EQ(got.ScanLaserLinearizationPs, expected.ScanLaserLinearizationPs);
  EXPECT_EQ(got.ScanLaserLinearizationMs, expected.ScanLaserLinearizationMs);
  EXPECT_EQ(ColumnPoints(back.ScanData()), ColumnPoints(m.ScanData()));

  // The golden file itself reads back to the same scan.
  TScan3DManager golden;
  // Its date line holds the placeholder, so this also shows that a load does not depend on a
  // readable date.
  ASSERT_TRUE(golden.LoadAcquiredData(kGolden));
  EXPECT_EQ(fields(golden), fields(expected));
  EXPECT_EQ(ColumnPoints(golden.ScanData()), ColumnPoints(m.ScanData()));
}

TEST(ScanFile, PointLinesAreReadByExactDecimalArithmetic) {
  struct TCase {
    const char* Line;
    bool Ok;
    TScan3DBlockData Point;
  };
  // Values are scaled to thousandths and rounded to the nearest, halves to the even neighbour:
  // 0.0025 is 2.5 and gives 2, 0.0035 is 3.5 and gives 4, while 0.00250001 lies just above the
  // half and gives 3. The range is checked after rounding: 2147483.6475 becomes 2147483647.5,
  // rounds up to 2147483648 and no longer fits.
  const TCase cases[] = {
      {" 1.5 ;  2 ; -3.25 ", true, Pt(1500, 2000, -3250)},
      {"0.0025;0.0035;-0.0025", true, Pt(2, 4, -2)},  // halves to even, where a double misses the half
      {"0.00250001;0.0034999;-0.0035", true, Pt(3, 3, -4)},
      {"+.5;5.;1e-3", true, Pt(500, 5000, 1)},
      {"2147483.647;-2147483.648;0002.5E+1", true, Pt(INT32_MAX, INT32_MIN, 25000)},
      {"\t12.345;-0.600;1.500\x01", true, Pt(12345, -600, 1500)},  // blanks and control characters trimmed
      {"2147483.6475;0;0", false, {}},                             // above 32 bits
      {"1.5;2", false, {}},                                        // two fields
      {"1.5;2;", false, {}},
      {"1,5;2;3", false, {}},
      {"1;2;3;4", false, {}},
      {"a;2;3", false, {}},
      {"1;2;3e", false, {}},
      {"1;2;-", false, {}},
      {"1;.;3", false, {}},
      {"1; 2 3;3", false, {}},
  };
  QTemporaryDir dir;
  for (const TCase& c : cases) {
    WriteBytes(dir.filePath("p.txt"), EditedGolden([&](QStringList& l) {
                 // The case's line goes directly below the marker, which moves the four golden
                 // points to at + 2 up to at + 5. The erase below takes out exactly these, its end
                 // being exclusive.
                 const qsizetype at = l.indexOf(QStringLiteral("#scan_acquired_data["));
                 l.insert(at + 1, QString::fromLatin1(c.Line));
                 l.erase(l.begin() + at + 2, l.begin() + at + 6);  // only the case's point
               }));
    TScan3DManager m;
    EXPECT_EQ(m.LoadAcquiredData(dir.filePath("p.txt")), c.Ok) << c.Line;
    if (c.Ok) {
      EXPECT_EQ(ColumnPoints(m.ScanData()), std::vector{c.Point}) << c.Line;
    } else {
      // Only the point line is bad and the settings would load, so finding defaults here shows
      // that a refused file leaves none of its settings behind.
      ExpectInitial(m, c.Line);
    }
  }
}

TEST(ScanFile, ReadsKeysInAnyCaseCommentsBetweenPointsAndPointsAfterTheEnd) {
  QTemporaryDir dir;
  WriteBytes(dir.filePath("p.txt"), EditedGolden([](QStringList& l) {
               // The value changes along with the case of the key, so the mode checked below can
               // only come from this line.
               l.replaceInStrings(QStringLiteral("#scan_mode=3"), QStringLiteral("#SCAN_MODE=2"));
               l.replaceInStrings(QStringLiteral("#scan_acquired_data["), QStringLiteral("#Scan_Acquired_Data["));
               l.insert(l.size() - 1, QStringLiteral("   "));
               l.append(QStringLiteral("1;1;1"));
               l.append(QStringLiteral("1;1;1"));  // equal to the one before: one point
               l.append(QStringLiteral("# a remark"));
               // A line with a # behind its numbers counts as a remark and is passed over without
               // failing the load.
               l.append(QStringLiteral("2;1;1 # not a point"));
               l.append(QStringLiteral("3;1;1"));
             }));
  TScan3DManager m;
  ASSERT_TRUE(m.LoadAcquiredData(dir.filePath("p.txt")));
  EXPECT_EQ(m.ScanMode, scmd_LaserMapping);
  const std::vector<TScan3DBlockData> points = ColumnPoints(m.ScanData());
  // Four golden points, one from the two equal lines and the 3;1;1 after the remarks make six.
  ASSERT_EQ(points.size(), 6u);
  EXPECT_EQ(points[4], Pt(1000, 1000, 1000));
  EXPECT_EQ(points[5], Pt(3000, 1000, 1000));
}

TEST(ScanFile, ReadsUnicodeFilesByTheirByteOrderMarkAndEveryLineEnd) {
  const QString text = QString::fromLatin1(ReadAll(kGolden));
  QString lfOnly = text;
  lfOnly.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QString crOnly = text;
  crOnly.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
  // The length is given because this array holds raw bytes, not text. FF FE marks little-endian
  // order, which is what utf16() yields on a little-endian machine; each character takes two
  // bytes, hence size() * 2 below.
  QByteArray utf16("\xFF\xFE", 2);
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  // In UTF-8 the umlaut takes two bytes, so these bytes differ from the golden file by more than
  // the mark in front.
  const std::pair<const char*, QByteArray> files[] = {{"UTF-8", "\xEF\xBB\xBF" + text.toUtf8()},
                                                      {"UTF-16", utf16},
                                                      {"LF", lfOnly.toLatin1()},
                                                      {"CR", crOnly.toLatin1()}};
  QTemporaryDir dir;
  for (const auto& [name, bytes] : files) {
    WriteBytes(dir.filePath("u.txt"), bytes);
    TScan3DManager m;
    EXPECT_TRUE(m.LoadAcquiredData(dir.filePath("u.txt"))) << name;
    EXPECT_EQ(m.ScanData().Count(), 4) << name;
    EXPECT_EQ(m.ScanLaserLinearizationPs.size(), 10u) << name;
  }
}

TEST(ScanFile, BadFilesLoadFalseWithDefaultsAndNoPoints) {
  // Replaces part of a line, while remove below needs the whole line to match. Both capture bare
  // pointers, which is enough because they are given string literals. Text that is not in the
  // golden file would leave it valid, and the case would then fail by loading.
  auto replace = [](const char* From, const char* To) {
    return [=](QStringList& l) { l.replaceInStrings(QString::fromLatin1(From), QString::fromLatin1(To)); };
  };
  auto remove = [](const char* Line) { return [=](QStringList& l) { l.removeAll(QString::fromLatin1(Line)); }; };
  // Each case spoils one thing in an otherwise valid file. 4294967296 is 2 to the power of 32 and
  // would wrap to 0 if it were cut to 32 bits, so it has to be refused instead of being stored as
  // a plausible size.
  const std::pair<const char*, std::function<void(QStringList&)>> cases[] = {
      {"version 2", replace("#version=3", "#version=2")},
      {"version 4", replace("#version=3", "#version=4")},
      {"no version", remove("#version=3")},
      {"no data marker", remove("#scan_acquired_data[")},
      {"a settings key missing", remove("#scan_resolution_y=250")},
      {"a board key missing", remove("#scan_laser_measure_at_lower=-80000")},
      {"a table entry missing", remove("#scan_laser_linearization_m[10]=500")},
      {"count -1", replace("#scan_laser_linearization_points=10", "#scan_laser_linearization_points=-1")},
      {"count 200 is -56 in a byte",
       replace("#scan_laser_linearization_points=10", "#scan_laser_linearization_points=200")},
      {"a value that is not a number", replace("#scan_size_x=10000", "#scan_size_x=10 mm")},
      {"a value beyond 32 bits", replace("#scan_size_x=10000", "#scan_size_x=4294967296")},
      {"a two-field point line", replace("0.000;0.000;0.000", "0.000;0.000")},
  };
  QTemporaryDir dir;
  for (const auto& [name, edit] : cases) {
    WriteBytes(dir.filePath("bad.txt"), EditedGolden(edit));
    TScan3DManager m;
    // Filled first, so that the check below shows a failed load clearing an earlier scan and not
    // merely leaving a new manager untouched.
    FillGoldenScan(m);
    m.SetScanMeshColorMode(sccm_FullSpectrum);
    EXPECT_FALSE(m.LoadAcquiredData(dir.filePath("bad.txt"))) << name;
    ExpectInitial(m, name);
    EXPECT_EQ(m.ScanMeshColorMode(), sccm_FullSpectrum) << name;
  }
  TScan3DManager m;
  EXPECT_FALSE(m.LoadAcquiredData(dir.filePath("missing.txt")));
}

// A FIFO nobody writes or a link to /dev/zero in the point cloud's place is refused at once, named with its kind.
TEST(ScanFile, FilesThatAreNoRegularFilesAreRefusedWithTheirName) {
  QTemporaryDir dir;
  const TNonRegularFiles files(dir.path(), QStringLiteral(".txt"));
  ASSERT_TRUE(files.Made);
  for (const auto& [name, kind] : files.Cases()) {
    // A new capture for each case, so a message from the case before cannot satisfy the check.
    TLogCapture log;
    TScan3DManager m;
    EXPECT_FALSE(m.LoadAcquiredData(name)) << kind;
    ExpectInitial(m, kind);
    EXPECT_TRUE(log.HasLineWith({name, QStringLiteral("not loaded: not a regular file but %1").arg(kind)}))
        << log.Dump();
  }
  // A blocking open of a FIFO for reading waits until somebody opens it for writing. The flag must
  // still be false after the loop, which shows that no load had to be freed from such a wait.
  EXPECT_FALSE(files.Fifo.ReleasedByWatchdog);
}

TEST(ScanFile, TablesFollowTheirCountAndNeverReadPastTheirEnd) {
  QTemporaryDir dir;
  TScan3DManager m;
  FillGoldenScan(m);
  // No entries: no table lines; the tables read back empty.
  m.ScanLaserLinearizationPoints = 0;
  // The tables of m still hold ten entries here; the count of 0 alone keeps their lines out of the
  // file.
  ASSERT_TRUE(m.SaveAcquiredData(dir.filePath("none.txt")));
  EXPECT_FALSE(ReadAll(dir.filePath("none.txt")).contains("#scan_laser_linearization_p["));
  EXPECT_FALSE(ReadAll(dir.filePath("none.txt")).contains("#scan_laser_linearization_m["));
  TScan3DManager back;
  ASSERT_TRUE(back.LoadAcquiredData(dir.filePath("none.txt")));
  EXPECT_TRUE(back.ScanLaserLinearizationPs.empty());

  // A count beyond a table: copying and writing take what the table holds.
  m.ScanLaserLinearizationPoints = 12;
  // Now the count says 12 while the tables hold 10 and 3 entries. Each table is limited by its own
  // size, so ten and three entries are copied and written, and the count itself is copied as 12.
  m.ScanLaserLinearizationMs.resize(3);
  TScan3DManager copy;
  copy.Assign(m);
  EXPECT_EQ(copy.ScanLaserLinearizationPoints, 12);
  EXPECT_EQ(copy.ScanLaserLinearizationPs, m.ScanLaserLinearizationPs);
  EXPECT_EQ(copy.ScanLaserLinearizationMs, m.ScanLaserLinearizationMs);
  ASSERT_TRUE(m.SaveAcquiredData(dir.filePath("short.txt")));
  const QByteArray bytes = ReadAll(dir.filePath("short.txt"));
  // Entries are numbered from 1 with two digits, so p[10] is the last one, -1000 + 250 * 10 =
  // 1500, and m[03] is the third one, 0.
  EXPECT_TRUE(bytes.contains("#scan_laser_linearization_p[10]=1500\r\n"));
  EXPECT_FALSE(bytes.contains("#scan_laser_linearization_p[11]"));
  EXPECT_TRUE(bytes.contains("#scan_laser_linearization_m[03]=0\r\n"));
  EXPECT_FALSE(bytes.contains("#scan_laser_linearization_m[04]"));

  // A shorter copy's count is the source's: a copy of a copy keeps reading only what is there.
  m.ScanLaserLinearizationPoints = 2;
  // The copy still holds 10 and 3 entries from before, so Assign has to shorten both tables to the
  // new count and not just overwrite their beginning.
  copy.Assign(m);
  EXPECT_EQ(copy.ScanLaserLinearizationPs.size(), 2u);
  EXPECT_EQ(copy.ScanLaserLinearizationMs.size(), 2u);
}

TEST(ScanFile, AFailedWriteLeavesTheOldFileAndNoOther) {
  QTemporaryDir dir;
  TScan3DManager m;
  FillGoldenScan(m);
  // The folders on the way do not exist, and saving must fail instead of creating them.
  EXPECT_FALSE(m.SaveAcquiredData(dir.filePath("no/such/folder/scan.txt")));
  WriteBytes(dir.filePath("old.txt"), "old");
  // A folder under the target's name makes the save fail in a place that can otherwise be written
  // to.
  ASSERT_TRUE(QDir().mkdir(dir.filePath("old.txt.d")));
  EXPECT_FALSE(m.SaveAcquiredData(dir.filePath("old.txt.d")));  // a folder is not replaced
  EXPECT_EQ(ReadAll(dir.filePath("old.txt")), "old");
  // Hidden files are listed too, so a temporary file left by a failed save would show up whatever
  // its name. The folder made above is not listed, because only files are asked for.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.txt"});
}

TEST(ScanZigZag, ReversesTheLinesAcquiredBackwardsTable) {
  struct TCase {
    const char* Name;
    int8_t Axis;
    std::vector<TScan3DBlockData> In, Out;
  };
  // A line is a run of points with equal Y for axis X, or equal X for axis Y. It is reversed when
  // its last point lies before its first along the run, whatever its place in the scan: in the
  // second case the first line runs from 3 to 1 and is turned. In the last case 4, 9, 0 becomes 0,
  // 9, 4, while 5, 7, 5 ends where it starts and stays. Z numbers the points as acquired, so whole
  // points must move, not just coordinates.
  const TCase cases[] = {
      {"axis X: the second line only",
       scax_X,
       {Pt(0, 0, 1), Pt(1, 0, 2), Pt(2, 0, 3), Pt(2, 1, 4), Pt(1, 1, 5), Pt(0, 1, 6)},
       {Pt(0, 0, 1), Pt(1, 0, 2), Pt(2, 0, 3), Pt(0, 1, 6), Pt(1, 1, 5), Pt(2, 1, 4)}},
      {"a last line of one point is left alone",
       scax_X,
       {Pt(3, 0, 1), Pt(1, 0, 2), Pt(9, 1, 3)},
       {Pt(1, 0, 2), Pt(3, 0, 1), Pt(9, 1, 3)}},
      {"axis Y: lines of constant X run along Y",
       scax_Y,
       {Pt(0, 0, 1), Pt(0, 5, 2), Pt(1, 5, 3), Pt(1, 2, 4), Pt(1, 0, 5)},
       {Pt(0, 0, 1), Pt(0, 5, 2), Pt(1, 0, 5), Pt(1, 2, 4), Pt(1, 5, 3)}},
      {"an odd line keeps its middle point; a line that ends where it starts stays",
       scax_X,
       {Pt(4, 0, 1), Pt(9, 0, 2), Pt(0, 0, 3), Pt(5, 2, 4), Pt(7, 2, 5), Pt(5, 2, 6)},
       {Pt(0, 0, 3), Pt(9, 0, 2), Pt(4, 0, 1), Pt(5, 2, 4), Pt(7, 2, 5), Pt(5, 2, 6)}},
  };
  for (const TCase& c : cases) {
    TScan3DManager m;
    m.ScanAxis = c.Axis;
    AddPoints(m.ScanData(), 0, c.In);
    EXPECT_TRUE(m.RemoveScanDataZigZagAfterAcquiring()) << c.Name;
    EXPECT_EQ(ColumnPoints(m.ScanData()), c.Out) << c.Name;
  }
}

TEST(ScanZigZag, RefusesDataItCannotCutIntoLines) {
  // This line runs backwards, from 2 to 1, so a call that reversed it before refusing would be
  // noticed in the comparisons at the end.
  const std::vector<TScan3DBlockData> line{Pt(2, 0, 1), Pt(1, 0, 2)};
  TScan3DManager empty;
  EXPECT_FALSE(empty.RemoveScanDataZigZagAfterAcquiring());
  TScan3DManager twoColumns;
  AddPoints(twoColumns.ScanData(), 0, line);
  // The same valid line in a second column: the number of columns alone is the reason for the
  // refusal.
  AddPoints(twoColumns.ScanData(), 1, line);
  EXPECT_FALSE(twoColumns.RemoveScanDataZigZagAfterAcquiring());
  TScan3DManager otherAxis;
  // An axis that is neither X nor Y gives no coordinate by which to tell the lines apart.
  otherAxis.ScanAxis = 2;
  AddPoints(otherAxis.ScanData(), 0, line);
  EXPECT_FALSE(otherAxis.RemoveScanDataZigZagAfterAcquiring());
  EXPECT_EQ(ColumnPoints(twoColumns.ScanData()), line);
  EXPECT_EQ(ColumnPoints(otherAxis.ScanData()), line);
}

TEST(ScanManager, AssignCopiesEverythingAndColourModeTakesOnlyItsValues) {
  TScan3DManager src;
  FillGoldenScan(src);
  src.SetScanMeshColorMode(sccm_FullSpectrum);
  // 7 is not one of the colour modes, so the setter must ignore it and keep the mode set before.
  src.SetScanMeshColorMode(static_cast<TScanColorMode>(7));
  EXPECT_EQ(src.ScanMeshColorMode(), sccm_FullSpectrum);
  TScan3DManager dst;
  dst.Assign(src);
  EXPECT_EQ(dst.ScanMeshColorMode(), sccm_FullSpectrum);
  // Unlike a trip through the file, Assign carries the scan time over.
  EXPECT_EQ(dst.ScanTime, src.ScanTime);
  EXPECT_EQ(dst.ScanOriginZ, src.ScanOriginZ);
  EXPECT_EQ(dst.ScanLaserLinearizationMs, src.ScanLaserLinearizationMs);
  EXPECT_EQ(ColumnPoints(dst.ScanData()), ColumnPoints(src.ScanData()));
  // Init resets the settings, not the points or the colour mode.
  dst.Init();
  // The golden time, mode and tables all differ from these values, so each check shows a real
  // reset, while the four points copied above must still be there.
  EXPECT_EQ(dst.ScanTime, 0);
  EXPECT_EQ(dst.ScanMode, scmd_ProbeSurface);
  EXPECT_TRUE(dst.ScanLaserLinearizationPs.empty());
  EXPECT_EQ(dst.ScanData().Count(), 4);
  EXPECT_EQ(dst.ScanMeshColorMode(), sccm_FullSpectrum);
}

}  // namespace
