/*
 * Checks the settings tables of versions 1 to 14 and the in-memory behaviour of
 * TControllerSettings, which is built on them. The table tests compare row counts, names, sizes,
 * limits and defaults with values written out here. The object tests then cover access by index
 * and name, conversion to and from text, the checksum, assignment and the axis type names. Many of
 * them use CRC32 as a short way to show that an object has changed or has stayed the same. The
 * tests share no state, as each makes its own objects.
 */
#include "ControllerSettingsTestAccess.h"
#include "vxAxisLetters.h"
#include "vxControllerSettingsData.h"
#include "vxTargetKyron.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace {

// Gives the elements of an array different values, so that a copy shifted by one index is noticed.
// With Seed 11 the last advanced parameter is 11 + 149 * 0.5 = 85.5 and the last AUX parameter is
// 11 - 31 = -20. The steps 0.5, 0.25 and 0.125 are exact in binary, so the results can be compared
// with ==.
void FillArrays(TControllerSettings& S, int Seed) {
  for (int i = 0; i < S.AdvancedParametersCount(); ++i) S.SetAdvancedParameters(i, Seed + i * 0.5);
  for (int i = 0; i < S.AUXParametersCount(); ++i) S.SetAUXParameters(i, int16_t(Seed - i));
  for (int i = 0; i < S.PLCParametersCount(); ++i) S.SetPLCParameters(i, Seed * 2 + i * 0.25);
  for (int i = 0; i < S.RTCPParametersCount(); ++i) S.SetRTCPParameters(i, -Seed - i * 0.125);
  for (int i = 0; i < S.ScanLaserLinearizationPsCount(); ++i) {
    S.SetScanLaserLinearizationPs(i, Seed * 1000 + i);
    S.SetScanLaserLinearizationMs(i, int16_t(Seed + i));
  }
}

}  // namespace

TEST(ControllerSettingsTables, EveryVersionHasItsShapeAndUniqueBoardSymbols) {
  // Row counts by version, with version v at index v - 1. A row added to or dropped from a table
  // has to be matched here.
  const int counts[] = {152, 234, 249, 259, 306, 519, 519, 581, 593, 636, 658, 695, 695, 697};
  for (int v = 1; v <= 14; ++v) {
    const TControllerSettingsTable* t = GetControllerSettingsTable(v);
    ASSERT_NE(t, nullptr) << v;
    EXPECT_EQ(int(t->Infos.size()), counts[v - 1]) << "version " << v;
    // Every board symbol (Symbol, else Name) is unique, so file names and board symbols never collide.
    std::map<QString, int> symbols;
    // Counts the rows under the symbol the board knows them by. Two rows with the same symbol
    // would share one map entry, and the map would then be smaller than the table.
    for (const TControllerSettingsInfo& i : t->Infos) {
      EXPECT_TRUE(QStringLiteral("BWLF").contains(i.Size)) << i.Name.toStdString();
      ++symbols[i.Symbol.isEmpty() ? i.Name : i.Symbol];
    }
    EXPECT_EQ(symbols.size(), t->Infos.size()) << "version " << v;
  }
  // Versions outside 1 to 14 have no table and give a null pointer, so callers have to check the
  // result before using it.
  EXPECT_EQ(GetControllerSettingsTable(0), nullptr);
  EXPECT_EQ(GetControllerSettingsTable(15), nullptr);
}

TEST(ControllerSettingsTables, Version14RowsAsTabled) {
  const TControllerSettingsTable* t = GetControllerSettingsTable(14);
  ASSERT_NE(t, nullptr);
  const TControllerSettingsInfos& rows = t->Infos;
  EXPECT_EQ(rows[0].Name, "MachineType");
  EXPECT_EQ(rows[1].Name, "KinematicsModel");
  EXPECT_EQ(rows[2].Name, "XAxisType");
  EXPECT_EQ(rows.back().Name, "ExtraData20");
  // In version 14 no row has a symbol of its own, which means that the name of each item is also
  // its board symbol.
  for (const TControllerSettingsInfo& i : rows) EXPECT_TRUE(i.Symbol.isEmpty()) << i.Name.toStdString();

  // Finds a row by name. ASSERT cannot be used in a function that returns a value, so a missing
  // name is recorded with EXPECT and row 0 is returned instead of indexing with -1. The checks
  // that follow will then probably fail too, but the message with the name comes first.
  auto row = [&](const char* name) -> const TControllerSettingsInfo& {
    const int index = t->NameHash.Find(QString::fromLatin1(name));
    EXPECT_GE(index, 0) << name;
    return rows[size_t(std::max(index, 0))];
  };
  // Limits and decimals are texts, as in the table itself, because an empty text has a meaning of
  // its own: no limit is given, which differs from a limit of 0.
  struct Expect {
    const char* name;
    char size;
    const char* min;
    const char* max;
    const char* dp;
    TUnitsDataType units;
    int32_t value;
  };
  // A selection of rows, with neighbours that look alike but differ. XMeasure is a length and
  // AMeasure an angle, and the home mode defaults to 3 for Z but to 0 for A.
  const Expect expected[] = {
      {"XAxisType", 'B', "", "", "", udtpDummy, 1},
      {"ZAxisType", 'B', "", "", "", udtpDummy, 1},
      {"AAxisType", 'B', "", "", "", udtpDummy, 0},
      {"WithdrawDistanceAtStop", 'L', "0", "9999999", "3", udtpSpace, 0},
      {"XMeasure", 'L', "1", "999999", "3", udtpSpace, 1000},
      {"AMeasure", 'L', "1", "999999", "3", udtpAngle, 1000},
      {"UMeasure", 'L', "1", "999999", "3", udtpSpace, 1000},
      {"CHomingDeceleration", 'L', "10", "9999999", "3", udtpAngle, 100000},
      {"WMinLimit", 'L', "", "", "3", udtpSpace, -3600000},
      {"YHomeSequence", 'B', "", "", "", udtpDummy, 1},
      {"ZHomeSequence", 'B', "", "", "", udtpDummy, 0},
      {"ZHomeMode", 'B', "0", "8", "", udtpDummy, 3},
      {"AHomeMode", 'B', "0", "8", "", udtpDummy, 0},
      {"BAxisOriginY", 'L', "", "", "3", udtpSpace, 0},
      {"AParallelTo", 'B', "", "", "", udtpDummy, 0},
      {"BParallelTo", 'B', "", "", "", udtpDummy, 1},
      {"CParallelTo", 'B', "", "", "", udtpDummy, 2},
      {"VParallelTo", 'B', "", "", "", udtpDummy, 2},
      {"Gantry2HomingSwitchCompensation", 'L', "-999999", "999999", "3", udtpSpace, 0},
      {"FeedOverrideMax", 'W', "0", "300", "", udtpDummy, 150},
      {"SpindleOverrideControlMode", 'B', "", "", "", udtpDummy, 8},
      {"XFwOverrideControlMode", 'B', "", "", "", udtpDummy, 0},
      {"PlasmaVoltageAnalogUpperThreshold", 'W', "0", "10000", "2", udtpDummy, 10000},
      {"SpindleGearStage1UpperSpeed", 'L', "0", "500000", "", udtpDummy, 500},
      {"SpindleGearStage5LowerSpeed", 'L', "0", "500000", "", udtpDummy, 2000},
      {"SpindleGearStage5UpperSpeed", 'L', "1", "500000", "", udtpDummy, 3000},
      {"JogInterpolatedVelocity", 'L', "1", "999999", "", udtpSpace, 5000},
      {"ScanLaserMeasureAtLower", 'L', "", "", "3", udtpSpace, -35000},
      {"AxisLubePumpCycleInterval", 'W', "1", "30000", "", udtpDummy, 30},
      {"SpindleLubePumpCycleInterval", 'W', "", "", "", udtpDummy, 30},
      {"PTorchHeightControlVelocityMin", 'L', "1", "999999", "", udtpSpeed, 1},
      {"MBTCPSlaveUpdateTime", 'W', "100", "5000", "3", udtpDummy, 1000},
      {"EnableHB714", 'B', "", "", "", udtpDummy, 0},
  };
  for (const Expect& e : expected) {
    const TControllerSettingsInfo& r = row(e.name);
    EXPECT_EQ(r.Size, QLatin1Char(e.size)) << e.name;
    EXPECT_EQ(r.Min, QLatin1String(e.min)) << e.name;
    EXPECT_EQ(r.Max, QLatin1String(e.max)) << e.name;
    EXPECT_EQ(r.DP, QLatin1String(e.dp)) << e.name;
    EXPECT_EQ(r.Units, e.units) << e.name;
    EXPECT_EQ(r.Value, e.value) << e.name;
  }
  // A few neighbours that fix the order inside the groups.
  const int x = t->NameHash.Find(u"XPulse");
  // The rows of X run from XPulse to XNegateStepSignal, 22 in all, and those of Y follow directly.
  EXPECT_EQ(rows[size_t(x + 21)].Name, "XNegateStepSignal");
  EXPECT_EQ(rows[size_t(x + 22)].Name, "YPulse");
  const int a = t->NameHash.Find(u"APulse");
  // Three linear axes with 22 rows each give the distance of 66 from XPulse to APulse. A rotary
  // axis takes 30 rows, so BPulse comes 30 rows after APulse.
  EXPECT_EQ(a, x + 66);
  EXPECT_EQ(rows[size_t(a + 29)].Name, "AWrappedRotary");
  EXPECT_EQ(rows[size_t(a + 30)].Name, "BPulse");
  // Fixes the length of all that lies between the two items, so a row lost or added in any of the
  // axis groups in between shows up here.
  EXPECT_EQ(t->NameHash.Find(u"CotangencyThreshold"), x + 246);
}

TEST(ControllerSettingsTables, OlderTablesAsTabled) {
  const TControllerSettingsTable* v13 = GetControllerSettingsTable(13);
  const TControllerSettingsTable* v12 = GetControllerSettingsTable(12);
  ASSERT_TRUE(v13 && v12);
  // NameHash knows items by name only. In version 13 the ExtraData01 and ExtraData02 rows carry
  // real names, and the spare names live on as their symbols, so a search for them gives -1.
  EXPECT_EQ(v13->NameHash.Find(u"ExtraData01"), -1);
  EXPECT_EQ(v13->NameHash.Find(u"ExtraData02"), -1);
  EXPECT_EQ(v13->Infos[size_t(v13->NameHash.Find(u"SpindleCoolingPumpOutNum"))].Symbol, "ExtraData01");
  EXPECT_EQ(v13->Infos[size_t(v13->NameHash.Find(u"SpindleCoolingPumpTime"))].Symbol, "ExtraData02");
  // The sizes must agree before the rows are compared by index. Name, size, symbol and default are
  // compared; limits, decimals and units are not.
  ASSERT_EQ(v12->Infos.size(), v13->Infos.size());
  for (size_t i = 0; i < v13->Infos.size(); ++i) {
    EXPECT_EQ(v12->Infos[i].Name, v13->Infos[i].Name);
    EXPECT_EQ(v12->Infos[i].Size, v13->Infos[i].Size);
    EXPECT_EQ(v12->Infos[i].Symbol, v13->Infos[i].Symbol);
    EXPECT_EQ(v12->Infos[i].Value, v13->Infos[i].Value);
  }

  const TControllerSettingsTable* v9 = GetControllerSettingsTable(9);
  // Writing out std::pair for the first entry fixes the element type of the list, and the other
  // entries can then be given in plain braces.
  for (auto [name, symbol] : {std::pair{u"EnableHB714", "ExtraData01"},
                              {u"ResumeStopInputNum", "ExtraData02"},
                              {u"ResumeStopInputLogic", "ExtraData03"},
                              {u"ReadyToResumeStopOutNum", "ExtraData04"}}) {
    const TControllerSettingsInfo& i = v9->Infos[size_t(v9->NameHash.Find(name))];
    EXPECT_EQ(i.Symbol, symbol);
    // These items sit in spare rows and have size L, even those that are mere switches, such as
    // EnableHB714.
    EXPECT_EQ(i.Size, QLatin1Char('L'));
  }

  const TControllerSettingsTable* v7 = GetControllerSettingsTable(7);
  // Looks up a version 7 row by name. The return type is deduced without a reference, so the
  // caller gets a copy of the row.
  auto info7 = [&](const char16_t* n) { return v7->Infos[size_t(v7->NameHash.Find(n))]; };
  EXPECT_EQ(info7(u"M3OutNum").Size, QLatin1Char('B'));
  EXPECT_EQ(info7(u"TorchUpInputNum").Size, QLatin1Char('B'));
  // Sizes are not uniform within a version: M3OutNum has size B, whereas this output number
  // occupies a spare symbol and has size L.
  EXPECT_EQ(info7(u"PlasmaTorchOutNum").Size, QLatin1Char('L'));
  EXPECT_EQ(info7(u"PlasmaTorchOutNum").Symbol, "ExtraData01");
  EXPECT_EQ(info7(u"ResumeJobInputLogic").Symbol, "ExtraData06");
  EXPECT_EQ(info7(u"ResumeJobInputLogic").Size, QLatin1Char('L'));
  EXPECT_EQ(info7(u"HandWheelVelocity").Size, QLatin1Char('B'));
  EXPECT_EQ(info7(u"WAxisType").Value, 6);
  EXPECT_EQ(info7(u"AAxisEnabled").Value, 1);
  EXPECT_EQ(info7(u"BAxisEnabled").Value, 0);

  const TControllerSettingsTable* v1 = GetControllerSettingsTable(1);
  auto info1 = [&](const char16_t* n) { return v1->Infos[size_t(v1->NameHash.Find(n))]; };
  EXPECT_EQ(info1(u"AxisNumber").Value, 3);
  // Version 1 has the item AxisNumber and neither of these two. A file of that version therefore
  // cannot supply them directly, and the conversion has to find their values.
  EXPECT_EQ(v1->NameHash.Find(u"MachineType"), -1);
  EXPECT_EQ(v1->NameHash.Find(u"KinematicsModel"), -1);
  EXPECT_EQ(info1(u"ScanAccelOvr").Size, QLatin1Char('B'));
  EXPECT_EQ(info1(u"ScanAccelOvr").Value, 5);
  EXPECT_EQ(info1(u"XHomeSequence").Value, 2);
  EXPECT_EQ(info1(u"AMaxLimit").Value, 99999999);
  EXPECT_EQ(info1(u"XMaxLimit").Value, 999000);

  // RTCP mode tables per version.
  const int modes[] = {0, 0, 0, 0, 3, 3, 3, 3, 4, 4, 4, 4, 12, 16};
  // Mode tables first appear in version 5 with 3 modes and grow to 16 in version 14. The
  // descriptions below are addressed by mode first and by parameter within the mode second.
  for (int v = 1; v <= 14; ++v) EXPECT_EQ(int(GetControllerSettingsTable(v)->RTCPModeInfos.size()), modes[v - 1]) << v;
  EXPECT_EQ(GetControllerSettingsTable(5)->RTCPModeInfos[0][1].Description, "Table-Table D:Y");
  EXPECT_EQ(GetControllerSettingsTable(9)->RTCPModeInfos[3][5].Description, "Head-Head J:Z");
}

TEST(ControllerSettings, NewObjectHasVersion14Shape) {
  TControllerSettings s;
  EXPECT_EQ(s.Version(), 14);
  EXPECT_EQ(s.Count(), 697);
  EXPECT_EQ(s.AdvancedParametersCount(), 150);
  EXPECT_EQ(s.AUXParametersCount(), 32);
  EXPECT_EQ(s.PLCParametersCount(), 100);
  EXPECT_EQ(s.RTCPParametersCount(), 30);
  EXPECT_EQ(s.ScanLaserLinearizationPsCount(), 20);
  EXPECT_EQ(s.ScanLaserLinearizationMsCount(), 20);
  // ASSERT protects the accesses below, which go up to mode 15.
  ASSERT_EQ(s.RTCPParametersModeInfos().size(), 16u);
  EXPECT_EQ(s.RTCPParametersModeInfos()[0][2].Description, "Table H:Z - [ offset in Z from MZP to RPA ]");
  EXPECT_EQ(s.RTCPParametersModeInfos()[4][5].Description, "Table-Table J:Z - [ offset in Z from MPZ to RPB ]");
  EXPECT_EQ(s.RTCPParametersModeInfos()[15][3].Description, "Head-Table J:X - [ offset in X from MZP to RPC ]");
  EXPECT_EQ(s.GetInfo(0)->Name, "MachineType");
  EXPECT_EQ(s.GetInfo(696)->Name, "ExtraData20");
  for (int i = 0; i < 150; ++i) EXPECT_EQ(s.GetAdvancedParameters(i), 0.0);
}

// Reads and writes with an unknown name or an index outside the table. Reads give 0, an empty text
// or a null pointer, and writes are ignored. The checksum taken at the start is compared after all
// the writes, so a value stored in a wrong place would be noticed.
TEST(ControllerSettings, ItemAndArrayAccessOutsideTheTable) {
  TControllerSettings s;
  const uint32_t crc = s.CRC32();
  // AxisNumber exists in the version 1 table but not in this one, so it serves as an unknown name.
  EXPECT_EQ(s.GetIndex(u"AxisNumber"), -1);
  EXPECT_EQ(s.GetValueByName(u"AxisNumber"), 0);
  s.SetValueByName(u"AxisNumber", 5);
  EXPECT_EQ(s.GetIndex(u"xaxistype"), -1);  // names are case-sensitive
  EXPECT_EQ(s.GetInfo(-1), nullptr);
  EXPECT_EQ(s.GetInfo(s.Count()), nullptr);
  EXPECT_EQ(s.GetValue(s.Count()), 0);
  s.SetValue(-1, 7);
  s.SetValue(s.Count(), 7);
  EXPECT_EQ(s.GetAUXParameters(32), 0);
  // The first index past the end is used for the AUX and Ms arrays and -1 for the advanced
  // parameters, so both ends are tried. An array must not grow on such a write.
  s.SetAUXParameters(32, 5);
  s.SetAdvancedParameters(-1, 5.0);
  s.SetScanLaserLinearizationMs(20, 5);
  EXPECT_EQ(s.AUXParametersCount(), 32);
  EXPECT_EQ(s.GetValueAsText(-1, unmdMM), QString());
  EXPECT_FALSE(s.SetValueAsText(s.Count(), unmdMM, QStringLiteral("1")));
  EXPECT_EQ(s.CRC32(), crc);

  s.SetValueByName(u"KinematicsModel", 42);
  // Written by name and read by index: KinematicsModel is the second row of the table.
  EXPECT_EQ(s.GetValue(1), 42);
  s.SetValue(s.GetIndex(u"ExtraData20"), -5);
  EXPECT_EQ(s.GetValueByName(QStringLiteral("ExtraData20")), -5);
  // Undoes the two valid writes above. The matching checksum shows that the other values are back
  // to those of a new object as well.
  s.LoadDefaults();
  EXPECT_EQ(s.GetValueByName(u"KinematicsModel"), 0);
  EXPECT_EQ(s.GetValueByName(u"XAxisType"), 1);
  EXPECT_EQ(s.CRC32(), crc);
}

TEST(ControllerSettings, ValueTextUsesDecimalsAndUnits) {
  TControllerSettings s;
  // 1000 with three decimals is 1 mm, in inches 1 / 25.4; an angle is never converted.
  EXPECT_DOUBLE_EQ(s.GetValueAsTextByName(QStringLiteral("XMeasure"), unmdMM).toDouble(), 1.0);
  // One millimetre is about 0.03937 inches. The tolerance of 1e-4 leaves room for the text being
  // rounded to a limited number of decimals.
  EXPECT_NEAR(s.GetValueAsTextByName(QStringLiteral("XMeasure"), unmdINCH).toDouble(), 1.0 / 25.4, 1e-4);
  EXPECT_DOUBLE_EQ(s.GetValueAsTextByName(QStringLiteral("AMeasure"), unmdINCH).toDouble(), 1.0);
  EXPECT_TRUE(s.SetValueAsTextByName(QStringLiteral("XMeasure"), unmdMM, QStringLiteral("2.5")));
  EXPECT_EQ(s.GetValueByName(u"XMeasure"), 2500);
  EXPECT_TRUE(s.SetValueAsTextByName(QStringLiteral("XMeasure"), unmdINCH, QStringLiteral("1")));
  // One inch is 25.4 mm, and with three decimals this is stored as 25400.
  EXPECT_EQ(s.GetValueByName(u"XMeasure"), 25400);
  // Outside the item's limits (1..999999) the text is rejected and the value kept.
  EXPECT_FALSE(s.SetValueAsTextByName(QStringLiteral("XMeasure"), unmdMM, QStringLiteral("0")));
  EXPECT_FALSE(s.SetValueAsTextByName(QStringLiteral("XMeasure"), unmdMM, QStringLiteral("abc")));
  EXPECT_EQ(s.GetValueByName(u"XMeasure"), 25400);
  // Without limits the board size bounds the value.
  EXPECT_FALSE(s.SetValueAsTextByName(QStringLiteral("MachineType"), unmdMM, QStringLiteral("200")));
  // MachineType has size B, which is treated as a signed byte from -128 to 127. That is why 200 is
  // refused although it would fit into an unsigned byte.
  EXPECT_TRUE(s.SetValueAsTextByName(QStringLiteral("MachineType"), unmdMM, QStringLiteral("-128")));
  EXPECT_EQ(s.GetValueByName(u"MachineType"), -128);
}

// Loads a complete set of values together with its expected checksum from a text file. Each line
// starts with the name of a section, followed by its values separated by single spaces.
TEST(ControllerSettings, CRC32MatchesAnIndependentComputation) {
  QFile f(QStringLiteral(SETTINGS_FIXTURES_DIR "/crc_v14.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  std::map<QString, QStringList> sections;
  while (!f.atEnd()) {
    // The line end is trimmed before the split, otherwise it would stick to the last value. After
    // takeFirst only the values are left in parts.
    QStringList parts = QString::fromLatin1(f.readLine()).trimmed().split(u' ');
    const QString key = parts.takeFirst();
    sections[key] = parts;
  }
  // The Latin-1 copy lives until the end of the full expression, so the pointer handed to strtod
  // stays valid during the call.
  auto number = [](const QString& text) { return std::strtod(text.toLatin1().constData(), nullptr); };
  TControllerSettings s;
  const QStringList& items = sections["items"];
  // A missing items section would give an empty list here, which this check catches before the
  // list is indexed.
  ASSERT_EQ(items.size(), s.Count());
  for (int i = 0; i < s.Count(); ++i) s.SetValue(i, items[i].toInt());
  for (int i = 0; i < s.AUXParametersCount(); ++i) s.SetAUXParameters(i, int16_t(sections["aux"].at(i).toInt()));
  for (int i = 0; i < s.PLCParametersCount(); ++i) s.SetPLCParameters(i, number(sections["plc"].at(i)));
  for (int i = 0; i < s.RTCPParametersCount(); ++i) s.SetRTCPParameters(i, number(sections["rtcp"].at(i)));
  for (int i = 0; i < s.AdvancedParametersCount(); ++i) s.SetAdvancedParameters(i, number(sections["advanced"].at(i)));
  for (int i = 0; i < s.ScanLaserLinearizationPsCount(); ++i) {
    s.SetScanLaserLinearizationPs(i, sections["ps"].at(i).toInt());
    s.SetScanLaserLinearizationMs(i, int16_t(sections["ms"].at(i).toInt()));
  }
  // Read as unsigned, because a checksum of 2147483648 or more does not fit into a signed int.
  EXPECT_EQ(s.CRC32(), sections["crc"].at(0).toUInt());
}

// Shows what a single value contributes to the checksum. Each part either restores the value it
// changed or overwrites it, so that the comparison with base or big concerns one element only.
TEST(ControllerSettings, CRC32WordDetails) {
  TControllerSettings s;
  const uint32_t base = s.CRC32();
  s.SetAUXParameters(3, -1);
  EXPECT_NE(s.CRC32(), base);
  s.SetAUXParameters(3, 0);
  // A fraction below one hundred-thousandth adds nothing.
  s.SetPLCParameters(0, 0.000001);
  EXPECT_EQ(s.CRC32(), base);
  // NaN and infinity are counted like 0, so putting either in place of 0 leaves the checksum as it
  // was.
  s.SetPLCParameters(0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(s.CRC32(), base);
  s.SetPLCParameters(0, std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.CRC32(), base);
  // Saturated integer parts: every value above the 32-bit range gives the same words when the fraction is 0.
  s.SetRTCPParameters(1, 1e12);
  const uint32_t big = s.CRC32();
  s.SetRTCPParameters(1, 5e11);
  EXPECT_EQ(s.CRC32(), big);
  // This is the largest signed 32-bit number and has no fraction. Both larger values above are cut
  // down to it, so all three give the same checksum.
  s.SetRTCPParameters(1, 2147483647.0);
  EXPECT_EQ(s.CRC32(), big);
}

TEST(ControllerSettings, AssignSameVersionCopiesAllAndClearsOriginModes) {
  TControllerSettings source;
  source.SetBackupPath(QStringLiteral("/tmp/backup/"));
  // The values run from -300 to 4572 and none of them is 0, since 300 is not a multiple of 7. A
  // cleared origin mode can therefore be told from a copied one.
  for (int i = 0; i < source.Count(); ++i) source.SetValue(i, i * 7 - 300);
  FillArrays(source, 11);
  TControllerSettings target;
  target.Assign(source);
  // The backup path is taken over along with the values.
  EXPECT_EQ(target.BackupPath(), "/tmp/backup/");
  for (int i = 0; i < source.Count(); ++i) {
    const QString& name = source.GetInfo(i)->Name;
    if (name == "AAxisOriginMode" || name == "BAxisOriginMode" || name == "CAxisOriginMode")
      EXPECT_EQ(target.GetValue(i), 0) << name.toStdString();
    else
      EXPECT_EQ(target.GetValue(i), source.GetValue(i)) << name.toStdString();
  }
  // The last element of each array is compared, which would still be 0 if a copy stopped early.
  EXPECT_EQ(target.GetAdvancedParameters(149), source.GetAdvancedParameters(149));
  EXPECT_EQ(target.GetAUXParameters(31), source.GetAUXParameters(31));
  EXPECT_EQ(target.GetPLCParameters(99), source.GetPLCParameters(99));
  EXPECT_EQ(target.GetRTCPParameters(29), source.GetRTCPParameters(29));
  EXPECT_EQ(target.GetScanLaserLinearizationPs(19), source.GetScanLaserLinearizationPs(19));
  EXPECT_EQ(target.GetScanLaserLinearizationMs(19), source.GetScanLaserLinearizationMs(19));

  // The clone is compared with target and not with source, because the origin modes of target are
  // already 0 and the checksums have to agree.
  auto clone = target.Clone();
  EXPECT_EQ(clone->CRC32(), target.CRC32());
  EXPECT_EQ(clone->Version(), 14);

  // Assigning an object to itself keeps its values.
  const uint32_t crc = target.CRC32();
  // An assignment that reset the target before reading the source would lose all values in this
  // case.
  target.Assign(target);
  EXPECT_EQ(target.CRC32(), crc);
}

// A version 13 object cannot take over version 14 settings. The result is 0, neither the 77 of the
// source nor the 5 set before, so the object is reset to its defaults and keeps its own version.
TEST(ControllerSettings, AssignFromNewerVersionLeavesDefaults) {
  auto older = SettingsOfVersion(13);
  TControllerSettings newer;
  newer.SetValueByName(u"SpindleCoolingPumpTime", 77);
  older->SetValueByName(u"SpindleCoolingPumpTime", 5);
  older->Assign(newer);
  EXPECT_EQ(older->Version(), 13);
  EXPECT_EQ(older->GetValueByName(u"SpindleCoolingPumpTime"), 0);
}

TEST(ControllerSettings, CheckSymbolsStateWithoutABoard) {
  TControllerSettings s;
  // A null target and a target that was never connected give the same answer, so a caller need not
  // tell the two apart.
  EXPECT_EQ(s.CheckSymbolsState(nullptr), symsNotAvailable);
  TTargetKyron unconnected;
  EXPECT_EQ(s.CheckSymbolsState(&unconnected), symsNotAvailable);
}

// The axis-type setting names made once are the table's own names: each reads its axis's type.
TEST(ControllerSettings, AxisTypeSettingNamesReadTheAxisTypes) {
  TControllerSettings s;
  // Every axis gets a different value, 10 + i, so a name that belongs to another axis would read a
  // wrong number.
  for (int i = 0; i < kMachineAxisCount; ++i) {
    const QString name = AxisLetterText(i) + QStringLiteral("AxisType");
    EXPECT_EQ(AxisTypeSettingName(i), name);
    // Checked first because writing to an unknown name is silently ignored.
    ASSERT_GE(s.GetIndex(name), 0) << name.toStdString();
    s.SetValueByName(name, 10 + i);
    EXPECT_EQ(s.GetValueByName(AxisTypeSettingName(i)), 10 + i);
  }
  // An axis index below 0 or from kMachineAxisCount on gives an empty name.
  EXPECT_TRUE(AxisTypeSettingName(-1).isEmpty());
  EXPECT_TRUE(AxisTypeSettingName(kMachineAxisCount).isEmpty());
}
