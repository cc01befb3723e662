// Conversion of older board settings through Assign (sources built directly in an older table); the per-version
// file fixtures of the file tests cover the other conversion steps.
#include "ControllerSettingsTestAccess.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

using TValues = std::initializer_list<std::pair<const char16_t*, int32_t>>;

// Builds settings in the table of the given version. The index check reports a name that this
// version's table does not have, so a misspelt name, or one from another version, shows up here
// and not as a puzzling conversion result.
std::unique_ptr<TControllerSettings> Source(int Version, TValues Values) {
  auto s = SettingsOfVersion(Version);
  for (auto [name, value] : Values) {
    EXPECT_GE(s->GetIndex(QStringView(name)), 0) << QString::fromUtf16(name).toStdString();
    s->SetValueByName(QStringView(name), value);
  }
  return s;
}

// Reads by name from the converted table. The version serves only to label a failure, and a
// mismatch does not stop the remaining checks.
void ExpectValues(const TControllerSettings& T, TValues Values, int Version) {
  for (auto [name, value] : Values)
    EXPECT_EQ(T.GetValueByName(QStringView(name)), value)
        << "v" << Version << " " << QString::fromUtf16(name).toStdString();
}

// The target is default-constructed, so Assign has to carry the values from the older table into
// the target's own; the source stays unchanged.
std::unique_ptr<TControllerSettings> Converted(const TControllerSettings& Source) {
  auto t = std::make_unique<TControllerSettings>();
  t->Assign(Source);
  return t;
}

}  // namespace

TEST(ControllerSettingsConversion, AxisNumberTable) {
  struct Case {
    int version;
    int32_t axisNumber;
    int32_t km;
    // In the order X, Y, Z, A, B, C, U, V, W, which typeNames below must match.
    int32_t types[9];
  };
  const Case cases[] = {
      {2, 2, 0, {1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {5, 3, 0, {1, 1, 1, 0, 0, 0, 0, 0, 0}},
      // level 2: A free, B and C table axes (rotation disabled flag)
      {2, 6, 1, {1, 1, 1, 2, 4, 4, 0, 0, 0}},
      // level 3 has no rotation flags: every rotary axis is free
      {3, 5, 1, {1, 1, 1, 2, 2, 0, 0, 0, 0}},
      // level 4: the rotary mode flags
      {4, 6, 1, {1, 1, 1, 4, 2, 4, 0, 0, 0}},
      {1, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {5, 9, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  const char16_t* typeNames[9] = {u"XAxisType", u"YAxisType", u"ZAxisType", u"AAxisType", u"BAxisType",
                                  u"CAxisType", u"UAxisType", u"VAxisType", u"WAxisType"};
  for (const Case& c : cases) {
    // Every case gets the same names, including ones its level lacks, so Source with its name
    // check would not do here. Names that do not apply must leave no trace in the result.
    auto s = SettingsOfVersion(c.version);
    s->SetValueByName(u"AxisNumber", c.axisNumber);
    s->SetValueByName(u"BDisableRotation", 1);
    s->SetValueByName(u"CDisableRotation", 1);
    // The two sets of flags disagree on B on purpose: rotation disabled is 1, rotary mode is 0.
    // With six axes, level 2 follows the first and gives B type 4, while level 4 follows the
    // second and gives B type 2. Axis numbers 0 and 9 end with X as the sole axis.
    s->SetValueByName(u"ARotaryMode", 1);
    s->SetValueByName(u"BRotaryMode", 0);
    s->SetValueByName(u"CRotaryMode", 1);
    s->SetValueByName(u"KinematicsModel", 3);  // level 5 has one; the axis number decides
    s->SetValueByName(u"MachineType", 1);
    const auto t = Converted(*s);
    EXPECT_EQ(t->GetValueByName(u"KinematicsModel"), c.km) << c.version << "/" << c.axisNumber;
    // The machine type set to 1 above is not carried over.
    EXPECT_EQ(t->GetValueByName(u"MachineType"), 0);
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(t->GetValueByName(QStringView(typeNames[i])), c.types[i])
          << c.version << "/" << c.axisNumber << " axis " << i;
  }
}

// Levels 6 and 7 still number their kinematics models the old way (2 table A / table-table AC, 3 table-table BC,
// 4 head A / head-head CA); the axis-type clean-up follows those numbers.
TEST(ControllerSettingsConversion, Levels6And7AxisTypesByOldKinematicsNumbers) {
  // Old model 3 becomes 33. Its table axes B and C get type 4 although the source sets no type for
  // them, and A is dropped to 0 despite being enabled with type 3. X, Y and Z all end as 1, even
  // Y, which is disabled. The conventions of B and C swap between 0 and 1, home mode 2 becomes 3,
  // and the torch and probe values move to new names.
  auto s = Source(6, {{u"KinematicsModel", 3},
                      {u"XAxisType", 0},
                      {u"XAxisEnabled", 1},
                      {u"YAxisEnabled", 0},
                      {u"ZAxisType", 2},
                      {u"ZAxisEnabled", 1},
                      {u"AAxisType", 3},
                      {u"AAxisEnabled", 1},
                      {u"UAxisType", 4},
                      {u"UAxisEnabled", 1},
                      {u"VAxisType", 1},
                      {u"VAxisEnabled", 1},
                      {u"WAxisEnabled", 0},
                      {u"BAxisConvention", 0},
                      {u"CAxisConvention", 1},
                      {u"XHomeMode", 2},
                      {u"TorchDisableVelocity", 12},
                      {u"ProbeAnalogMeasureCenter", 5000},
                      {u"ProbeAnalogFilterTime", 10},
                      {u"TorchAntiCollInputNum", 6}});
  // Every parameter gets a different fractional value, negative after the first, so a shifted
  // index, a lost sign or a rounding would show; number 99 must come back as -24.75.
  for (int i = 0; i < s->PLCParametersCount(); ++i) s->SetPLCParameters(i, -i * 0.25);
  s->SetAUXParameters(31, -7);
  const auto t = Converted(*s);
  ExpectValues(*t,
               {{u"KinematicsModel", 33},
                {u"XAxisType", 1},
                {u"YAxisType", 1},
                {u"ZAxisType", 1},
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
                {u"ScanLaserAnalogFilterTime", 10},
                {u"PTorchAntiCollInputNum", 6}},
               6);
  EXPECT_EQ(t->GetPLCParameters(99), -99 * 0.25);
  EXPECT_EQ(t->GetAUXParameters(31), -7);

  // Old model 4 becomes 42. A and C, the axes of the head, get type 3 whatever they held, while
  // the enabled B goes from 1 to 2. The resume input keeps its 14, but the plasma torch output 5
  // is not carried over and reads 0.
  auto s7 = Source(7, {{u"KinematicsModel", 4},
                       {u"AAxisType", 0},
                       {u"AAxisEnabled", 1},
                       {u"BAxisType", 1},
                       {u"BAxisEnabled", 1},
                       {u"CAxisType", 2},
                       {u"CAxisEnabled", 1},
                       {u"ResumeJobInputNum", 14},
                       {u"PlasmaTorchOutNum", 5}});
  ExpectValues(*Converted(*s7),
               {{u"KinematicsModel", 42},
                {u"AAxisType", 3},
                {u"BAxisType", 2},
                {u"CAxisType", 3},
                {u"ResumeJobInputNum", 14},
                {u"PTorchOutNum", 0}},
               7);

  // Old model 2 becomes 10 and has A as its one table axis, so A gets type 4. B and C are cleared
  // to 0 although both are enabled.
  auto s2 = Source(6, {{u"KinematicsModel", 2},
                       {u"AAxisType", 1},
                       {u"AAxisEnabled", 1},
                       {u"CAxisType", 1},
                       {u"CAxisEnabled", 1},
                       {u"BAxisType", 3},
                       {u"BAxisEnabled", 1}});
  ExpectValues(
      *Converted(*s2),
      {{u"KinematicsModel", 10}, {u"AAxisType", 4}, {u"BAxisType", 0}, {u"CAxisType", 0}, {u"AAxisConvention", 1}}, 6);

  // Without a known model the types only lose what is not enabled; linear axes keep 0 or 1.
  auto s0 = Source(7, {{u"KinematicsModel", 0},
                       {u"XAxisType", 3},
                       {u"XAxisEnabled", 1},
                       {u"AAxisType", 4},
                       {u"AAxisEnabled", 1},
                       {u"UAxisType", 4},
                       {u"UAxisEnabled", 1}});
  // X held 3 and U held 4; neither is 0 or 1, so both become 0. The rotary A goes from 4 to 5, as
  // U did under old model 3 above.
  ExpectValues(*Converted(*s0), {{u"XAxisType", 0}, {u"AAxisType", 5}, {u"UAxisType", 0}}, 7);
}
