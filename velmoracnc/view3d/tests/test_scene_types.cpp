// The 3D view's records: Init values, field-by-field comparison (NaN never equal), kinematics numbers kept as given.
#include "vxGLSceneTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {
// These tests pin down the value rules of the view's plain records: what Init resets, when
// IsEqualTo reports a difference, and what Assign carries over. The comparison tests start from
// two default records, which have to be equal, and then change one field through a small function
// from a table. The other tests cover NaN fields, a model number outside the enumeration, and the
// bit layout of the axis set.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(SceneTypes, InitValuesOfThePlainThreeAxisMachine) {
  TGLSceneKinematicsInfo k;
  // Values other than the defaults are put in first, so the checks show that Init overwrites them
  // and not merely that construction set them.
  k.Model = 42;
  k.AAxisEnabled = true;
  k.H.Z = 5;
  k.Init();
  EXPECT_EQ(k.Model, km_Trivial);
  EXPECT_TRUE(k.XAxisEnabled && k.YAxisEnabled && k.ZAxisEnabled);
  EXPECT_FALSE(k.AAxisEnabled || k.BAxisEnabled || k.CAxisEnabled);
  EXPECT_EQ(k.XAxisType, gsat_Linear);
  EXPECT_EQ(k.CAxisType, gsat_RotaryFree);
  EXPECT_EQ(k.BAxisOriginMode, gsao_Custom);
  EXPECT_EQ(k.H.Z, 0.0f);

  TGLSceneToolInfo t;
  t.Visible = true;
  t.Info.ToolID = 7;
  t.Mode = sctm_ScanAnalog;
  t.Init();
  EXPECT_FALSE(t.Visible);
  EXPECT_EQ(t.Info.ToolID, 0);
  EXPECT_EQ(t.Mode, sctm_UseInfo);
}

// Any single field changed on either side makes the records unequal.
TEST(SceneTypes, EveryFieldTakesPartInTheComparison) {
  const std::vector<std::pair<const char*, std::function<void(TGLSceneKinematicsInfo&)>>> kinematics = {
      {"Model", [](auto& k) { k.Model = km_TableA; }},
      {"ZAxisEnabled", [](auto& k) { k.ZAxisEnabled = false; }},
      {"BAxisType", [](auto& k) { k.BAxisType = gsat_RotaryTable; }},
      {"CAxisConvention", [](auto& k) { k.CAxisConvention = true; }},
      {"AAxisOriginMode", [](auto& k) { k.AAxisOriginMode = gsao_WCS3; }},
      {"BAxisOriginY", [](auto& k) { k.BAxisOriginY = 0.5; }},
      {"CAxisParallelTo", [](auto& k) { k.CAxisParallelTo = 2; }},
      {"H.W", [](auto& k) { k.H.W = 1; }},
      {"J.X", [](auto& k) { k.J.X = -1; }},
  };
  // Each round makes a fresh pair, so a change can't carry over and hide a field that the
  // comparison ignores.
  for (const auto& [name, change] : kinematics) {
    TGLSceneKinematicsInfo a, b;
    EXPECT_TRUE(a.IsEqualTo(b)) << name;
    change(b);
    EXPECT_FALSE(a.IsEqualTo(b)) << name;
    // Asked from the other side too, since the comparison has to be symmetric.
    EXPECT_FALSE(b.IsEqualTo(a)) << name;
  }

  const std::vector<std::pair<const char*, std::function<void(TGLSceneToolInfo&)>>> tools = {
      {"Visible", [](auto& t) { t.Visible = true; }},
      {"ShowAxes", [](auto& t) { t.ShowAxes = true; }},
      {"Info", [](auto& t) { t.Info.Diameter = 6; }},
      {"Mode", [](auto& t) { t.Mode = sctm_ScanAnalog; }},
      {"LaserBeamHeight", [](auto& t) { t.LaserBeamHeight = 0.25f; }},
  };
  // The Info entry changes a diameter inside the nested record, so the comparison has to reach
  // into it.
  for (const auto& [name, change] : tools) {
    TGLSceneToolInfo a, b;
    EXPECT_TRUE(a.IsEqualTo(b)) << name;
    change(b);
    EXPECT_FALSE(a.IsEqualTo(b)) << name;
  }

  const std::vector<std::pair<const char*, std::function<void(TGLSceneAxesPositions&)>>> positions = {
      {"X", [](auto& p) { p.X = 1; }},
      {"C", [](auto& p) { p.C = 90; }},
      {"OZ", [](auto& p) { p.OZ = -3; }},
      {"TY", [](auto& p) { p.TY = 2; }},
      {"ToolVisible", [](auto& p) { p.ToolVisible = true; }},
  };
  for (const auto& [name, change] : positions) {
    TGLSceneAxesPositions a, b;
    EXPECT_TRUE(a.IsEqualTo(b)) << name;
    change(b);
    EXPECT_FALSE(a.IsEqualTo(b)) << name;
  }
}

TEST(SceneTypes, NaNIsAChangeAtEveryComparison) {
  TGLSceneAxesPositions p;
  p.X = NaN;
  // A record is unequal even to itself here, which rules out a shortcut by address or a comparison
  // of raw bytes.
  EXPECT_FALSE(p.IsEqualTo(p));
  TGLSceneAxesPositions copy;
  // Assign has to carry the NaN over unchanged, and the copy is still unequal to its source.
  copy.Assign(p);
  EXPECT_TRUE(std::isnan(copy.X));
  EXPECT_FALSE(copy.IsEqualTo(p));

  TGLSceneKinematicsInfo k;
  k.AAxisOriginX = NaN;
  EXPECT_FALSE(k.IsEqualTo(k));
  TGLSceneToolInfo t;
  t.LaserBeamHeight = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(t.IsEqualTo(t));
}

TEST(SceneTypes, AModelNumberWithoutMemberIsKeptAsGiven) {
  TGLSceneKinematicsInfo a;
  // Model has to hold numbers that no enumerator names. Mapping 2 to a known model would lose what
  // was given.
  a.Model = 2;
  TGLSceneKinematicsInfo b;
  b.Assign(a);
  EXPECT_EQ(b.Model, 2);
  EXPECT_TRUE(a.IsEqualTo(b));
  b.Model = km_HeadTableBC;
  EXPECT_EQ(int(b.Model), 53);
  EXPECT_FALSE(a.IsEqualTo(b));
}

TEST(SceneTypes, AxisSlaveSetIsOneByteOfBits) {
  TAxisSlaveOf s{axsl_X, axsl_Z};
  // X is bit 0, Y bit 1 and Z bit 2, so X and Z give 1 + 4 = 5.
  EXPECT_EQ(s.Byte(), 0b101);
  EXPECT_TRUE(s.Contains(axsl_Z));
  EXPECT_FALSE(s.Contains(axsl_Y));
  s.Exclude(axsl_X);
  s.Include(axsl_Y);
  // Dropping X leaves 4, and adding Y makes it 6.
  EXPECT_EQ(s, (TAxisSlaveOf{axsl_Y, axsl_Z}));
  // Bits without a member are dropped: 0xFF keeps its lowest three, 1 + 2 + 4 = 7.
  EXPECT_EQ(TAxisSlaveOf::FromByte(0xFF).Byte(), 7);
}
