// Kinematics models: worked numbers, reductions at zero angles, round trips, model 1.
#include <gtest/gtest.h>

#include <cmath>

#include "kinematics.h"

namespace {

// Builds a source geometry whose origins, H and J are all nonzero and mostly distinct, so a model
// that drops or swaps one of them gives a visibly different position. Only the axis kinds vary
// between tests; parallel_to starts as the axis's own index, and select_kinematics may set another
// value in its result.
KinematicsParameters geometry(int kind_a, int kind_b, int kind_c) {
  KinematicsParameters src{};
  const double origins[3][3] = {{10, 20, 30}, {-5, 7, 2}, {1, -3, 4}};
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 3; ++c) src.rotary[i].origin[c] = origins[i][c];
    src.rotary[i].convention = 1;
    src.rotary[i].parallel_to = i;
  }
  src.axis_kind[0] = kind_a;
  src.axis_kind[1] = kind_b;
  src.axis_kind[2] = kind_c;
  const double H[3] = {12.5, -40.0, 75.0}, J[3] = {-30.0, 18.0, 250.0};
  for (int i = 0; i < 3; ++i) {
    src.H[i] = H[i];
    src.J[i] = J[i];
  }
  return src;
}

// Uses EXPECT rather than ASSERT, so a failure still reports the remaining components. The
// tolerance is absolute and shared by linear and rotary values.
void expect_near6(const double* a, const double* b, double tol) {
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

// Model 1 is absent because its inverse returns -1.
const int kInvertible[] = {0, 10, 11, 20, 21, 30, 31, 32, 33, 40, 41, 42, 43, 50, 51, 52, 53, 100};

}  // namespace

TEST(Kinematics, RoundTripForEveryInvertibleModel) {
  const KinematicsParameters src = geometry(3, 2, 3);
  const double tool[3] = {3.0, -2.0, 120.0};
  // Rotary values are thousandths of a degree. The second set checks that 359000 comes back as
  // 359000 rather than wrapped to -1000; the third puts all three axes at 90 degrees together.
  const double joints_set[][6] = {
      {100.0, -250.0, 40.0, 30000.0, -45000.0, 12345.0},
      {-3.5, 0.25, 900.0, -170000.0, 89000.0, 359000.0},
      {0, 0, 0, 90000, 90000, 90000},
  };
  for (int model : kInvertible) {
    for (int conv = 0; conv < 2; ++conv) {
      KinematicsParameters src_c = src;
      // The convention reverses the sense of rotation, so the inverse has to undo the forward
      // transform in both senses.
      for (auto& r : src_c.rotary) r.convention = static_cast<uint8_t>(conv);
      KinematicsParameters k{};
      ASSERT_EQ(select_kinematics(model, &src_c, &k), 0) << model;
      for (const auto& q : joints_set) {
        double tip[6], back[6];
        ASSERT_EQ(kin_forward(&k, tool, q, tip), 0);
        ASSERT_EQ(kin_inverse(&k, tool, tip, back), 0) << model;
        // expect_near6 reports its own source line, so the trace is what tells which model failed.
        SCOPED_TRACE(model);
        expect_near6(back, q, 1e-9);
        EXPECT_EQ(tip[3], q[3]);  // rotary positions are copied unchanged
      }
    }
  }
}

// With no rotation the pivots and offsets must cancel out, leaving position minus tool for each
// listed model: (10, 20, 30) - (1, 2, 50) = (9, 18, -20).
TEST(Kinematics, ZeroAnglesReduceToToolOffset) {
  const KinematicsParameters src = geometry(3, 3, 3);
  const double tool[3] = {1.0, 2.0, 50.0};
  const double q[6] = {10.0, 20.0, 30.0, 0, 0, 0};
  for (int model : kInvertible) {
    KinematicsParameters k{};
    ASSERT_EQ(select_kinematics(model, &src, &k), 0);
    double tip[6];
    kin_forward(&k, tool, q, tip);
    SCOPED_TRACE(model);
    EXPECT_NEAR(tip[0], 9.0, 1e-9);
    EXPECT_NEAR(tip[1], 18.0, 1e-9);
    EXPECT_NEAR(tip[2], -20.0, 1e-9);
  }
}

TEST(Kinematics, WorkedNumbersOfTableAndHead) {
  KinematicsParameters src{};
  src.axis_kind[0] = 3;
  src.rotary[0].convention = 1;
  KinematicsParameters k{};
  ASSERT_EQ(select_kinematics(KM_ROTARY_TABLE_A, &src, &k), 0);
  const double no_tool[3] = {0, 0, 0};
  const double q[6] = {0, 10, 0, 90000, 0, 0};
  double p[6];
  kin_forward(&k, no_tool, q, p);
  EXPECT_NEAR(p[0], 0.0, 1e-12);
  EXPECT_NEAR(p[1], 0.0, 1e-12);
  EXPECT_NEAR(p[2], 10.0, 1e-12);
  src.rotary[0].convention = 0;
  // The model is selected again so that k takes up the changed convention; the same 90 degree turn
  // then sends Y = 10 to Z = -10.
  select_kinematics(KM_ROTARY_TABLE_A, &src, &k);
  kin_forward(&k, no_tool, q, p);
  EXPECT_NEAR(p[2], -10.0, 1e-12);

  src.rotary[0].convention = 1;
  src.axis_kind[0] = 2;
  ASSERT_EQ(select_kinematics(KM_TILTING_HEAD_A, &src, &k), 0);
  // At zero angle this tool would lower Z by 100. At A = 90 degrees the whole length moves into Y
  // instead, giving 6 - 100 = -94, while Z stays 7.
  const double tool[3] = {0, 0, 100};
  const double qh[6] = {5, 6, 7, 90000, 0, 0};
  kin_forward(&k, tool, qh, p);
  EXPECT_NEAR(p[0], 5.0, 1e-9);
  EXPECT_NEAR(p[1], 6.0 - 100.0, 1e-9);
  EXPECT_NEAR(p[2], 7.0, 1e-9);
}

TEST(Kinematics, IndependentAxesRotateInOrderAndHaveNoInverse) {
  KinematicsParameters src{};
  src.axis_kind[0] = 3;
  src.axis_kind[1] = 3;
  src.axis_kind[2] = 1;  // a free axis is skipped
  src.rotary[0] = {{0, 0, 0}, 1, 0};
  src.rotary[1] = {{5, 0, 0}, 1, 1};
  src.rotary[2] = {{0, 0, 0}, 1, 2};
  KinematicsParameters k{};
  ASSERT_EQ(select_kinematics(KM_INDEPENDENT_ROT_AXES, &src, &k), 0);
  // C is also at 90 degrees, so turning the free axis by mistake would move the point. The order
  // shows too: B before A would end at (5, -5, 10).
  const double q[6] = {0, 10, 0, 90000, 90000, 90000};
  double p[6];
  kin_forward(&k, nullptr, q, p);
  // A about X through the origin: (0, 10, 0) -> (0, 0, 10); then B about the line x = 5, z = 0:
  // (-5, 0, 10) turned by 90 degrees about Y -> (10, 0, 5), plus (5, 0, 0) -> (15, 0, 5).
  EXPECT_NEAR(p[0], 15.0, 1e-9);
  EXPECT_NEAR(p[1], 0.0, 1e-9);
  EXPECT_NEAR(p[2], 5.0, 1e-9);
  double back[6];
  EXPECT_EQ(kin_inverse(&k, nullptr, p, back), -1);
}

TEST(Kinematics, SelectionRulesAndRadii) {
  KinematicsParameters k{};
  EXPECT_EQ(select_kinematics(2, nullptr, &k), -1);
  EXPECT_EQ(k.model, 0);
  EXPECT_EQ(select_kinematics(KM_ROTARY_TABLE_AB, nullptr, &k), -1);  // needs a geometry
  EXPECT_EQ(select_kinematics(KM_TRIVIAL, nullptr, &k), 0);
  // Without a source the entries become -1, because 0 is itself a valid parallel_to value, as the
  // AC case below expects.
  EXPECT_EQ(k.axis_kind[0], -1);
  EXPECT_EQ(k.rotary[2].parallel_to, -1);

  KinematicsParameters src = geometry(3, 1, 3);
  ASSERT_EQ(select_kinematics(KM_ROTARY_TABLE_AC, &src, &k), 0);
  EXPECT_EQ(k.rotary[0].parallel_to, 0);
  EXPECT_EQ(k.rotary[1].parallel_to, -1);  // a free axis does not rotate the workpiece
  EXPECT_EQ(k.rotary[2].parallel_to, 2);
  // Selecting into the same k must replace what the previous model left: rotary[0] goes from 0 to
  // -1 and rotary[1] from -1 to 0.
  ASSERT_EQ(select_kinematics(KM_TILTING_HEAD_CB_CUSTOM, &src, &k), 0);
  EXPECT_EQ(k.rotary[0].parallel_to, -1);
  EXPECT_EQ(k.rotary[1].parallel_to, 0);
  ASSERT_EQ(select_kinematics(KM_INDEPENDENT_ROT_AXES, &src, &k), 0);
  EXPECT_EQ(k.H[2], 0.0);  // models 0 and 1 carry no pivots

  double radii[3];
  const double pos[6] = {3, 4, 100, 0, 0, 0};
  ASSERT_EQ(select_kinematics(KM_ROTARY_TABLE_BC, &src, &k), 0);
  ASSERT_EQ(kin_rotary_radii(&k, nullptr, pos, radii), 0);
  // A is not part of the BC model, so its radius is 0.
  EXPECT_DOUBLE_EQ(radii[0], 0.0);
  // B's radius is measured in the XZ plane from the pivot at H[0] and H[2]: hypot(-9.5, 25), about
  // 26.74.
  EXPECT_DOUBLE_EQ(radii[1], std::hypot(3 - 12.5, 100 - 75.0));
  // C's radius ignores the pivots and is taken from the origin in XY: hypot(3, 4) = 5.
  EXPECT_DOUBLE_EQ(radii[2], 5.0);
  ASSERT_EQ(select_kinematics(KM_TILTING_HEAD_AB, &src, &k), 0);
  EXPECT_EQ(kin_rotary_radii(&k, nullptr, pos, radii), -1);
}
