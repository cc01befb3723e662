// Path velocity profile: trapezoid and jerk-limited shapes, closed-form durations, boundaries.
#include <gtest/gtest.h>

#include <cmath>

#include "block_planner.h"

namespace {

// Samples a profile at a fine step and checks continuity and the end values.
void expect_consistent(PathProfile& p, double length, double v_end) {
  double s = 0, v = 0, a = 0, last_s = 0;
  const double dur = profile_duration(&p);
  for (double t = 0; t <= dur; t += dur / 2000.0) {
    ASSERT_EQ(evaluate_profile(&p, t, &s, &v, &a), 0);
    EXPECT_GE(s, last_s - 1e-9);
    EXPECT_GE(v, -1e-9);
    last_s = s;
  }
  EXPECT_EQ(evaluate_profile(&p, dur + 1.0, &s, &v, &a), 1);
  EXPECT_NEAR(s, length, 0.005);
  EXPECT_NEAR(v, v_end, 1e-9);
  EXPECT_EQ(a, 0.0);
}

double ramp_time(double dv, double a, double r) { return dv / ((1.0 - r / 2.0) * a); }
double reduced(double dv, double a, double r) { return std::clamp((dv - 8 * a) / (dv - 4 * a), 0.0, r); }

}  // namespace

TEST(PathProfile, TrapezoidMatchesClosedForm) {
  PathProfile p{};
  ASSERT_EQ(plan_profile(&p, 0, 10000, 0, 50, 1, 1, 0, 0, false), 0);
  EXPECT_DOUBLE_EQ(profile_duration(&p), 10000.0 / 50 + 50.0 / 1);  // L/v + v/a
  EXPECT_DOUBLE_EQ(p.rec[1].time, 0.0);                             // no jerk phase
  EXPECT_DOUBLE_EQ(p.rec[2].time, 50.0);                            // constant acceleration
  EXPECT_DOUBLE_EQ(p.rec[4].time, 200.0);                           // cruise ends
  EXPECT_DOUBLE_EQ(p.rec[3].velocity, 50.0);
  expect_consistent(p, 10000, 0);
  // Too short to reach the cruise speed: a triangle of 2 sqrt(L/a).
  ASSERT_EQ(plan_profile(&p, 0, 400, 0, 50, 1, 1, 0, 0, false), 0);
  EXPECT_NEAR(profile_duration(&p), 2 * std::sqrt(400.0), 1e-9);
  EXPECT_NEAR(p.rec[3].velocity, 20.0, 1e-9);
  expect_consistent(p, 400, 0);
}

TEST(PathProfile, JerkLimitedShapes) {
  struct Case {
    double vs, L, vr, vc, a, r;
  } cases[] = {
      {0, 10000, 0, 50, 1, 1.0},       // speed change far above 8a: almost all in jerk phases
      {0, 1000000, 0, 50, 0.01, 1.0},  // with a tiny a the constant phase vanishes
      {0, 10000, 0, 50, 1, 0.5},      {10, 10000, 20, 50, 1, 0.6},  // from and to a speed
      {0, 10000, 0, 6, 1, 1.0},                                     // speed change below 8a: jerk phases shortened
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vc);
    PathProfile p{};
    ASSERT_EQ(plan_profile(&p, c.vs, c.L, c.vr, c.vc, c.a, c.a, c.r, c.r, false), 0);
    const double ra = c.vs < c.vc ? reduced(c.vc - c.vs, c.a, c.r) : c.r;
    const double rd = reduced(c.vc - c.vr, c.a, c.r);
    EXPECT_NEAR(p.ra, ra, 1e-12);
    EXPECT_NEAR(p.rd, rd, 1e-12);
    const double t1 = ramp_time(c.vc - c.vs, c.a, ra), t2 = ramp_time(c.vc - c.vr, c.a, rd);
    const double cruise = (c.L - (c.vs + c.vc) / 2 * t1 - (c.vc + c.vr) / 2 * t2) / c.vc;
    EXPECT_NEAR(profile_duration(&p), t1 + cruise + t2, 1e-9);
    EXPECT_NEAR(p.rec[1].time, ra * t1 / 2, 1e-9);                    // rising acceleration
    EXPECT_NEAR(p.rec[2].time - p.rec[1].time, (1 - ra) * t1, 1e-9);  // constant acceleration
    EXPECT_NEAR(p.rec[1].acceleration, c.a, 1e-12);                   // the jerk phase reaches a
    expect_consistent(p, c.L, c.vr);
  }
}

TEST(PathProfile, EndSpeedsThatCannotBeReached) {
  PathProfile p{};
  // From 40 over 100 with d = 1 the lowest end speed is sqrt(1600 - 200) = 37.4: with no jerk the
  // profile ends there; a jerk-limited one brakes harder to reach the requested end.
  ASSERT_EQ(plan_profile(&p, 40, 100, 0, 50, 1, 1, 0, 0, false), 0);
  EXPECT_NEAR(p.rec[8].velocity, std::sqrt(1400.0), 1e-9);
  ASSERT_EQ(plan_profile(&p, 40, 100, 0, 50, 1, 1, 0, 0.5, false), 0);
  EXPECT_NEAR(p.rec[8].velocity, 0.0, 1e-9);
  EXPECT_NEAR(p.d, 1600.0 / 200.0, 1e-12);
  EXPECT_EQ(p.rd, 0.0);
  // The highest end speed limits a requested end above it.
  ASSERT_EQ(plan_profile(&p, 0, 50, 40, 50, 1, 1, 0, 0, false), 0);
  EXPECT_NEAR(p.rec[8].velocity, 10.0, 1e-9);
  // A stop with free end ends where the stop ends.
  ASSERT_EQ(plan_profile(&p, 10, 1000, 0, 0, 1, 1, 0, 0, true), 0);
  EXPECT_NEAR(p.rec[8].position, 50.0, 1e-9);
  EXPECT_NEAR(profile_duration(&p), 10.0, 1e-9);
}

TEST(PathProfile, BoundaryValuesDivideByNothing) {
  PathProfile p{};
  EXPECT_EQ(plan_profile(&p, 0, 0, 0, 50, 1, 1, 1, 1, false), 0);  // empty profile
  EXPECT_EQ(profile_duration(&p), 0.0);
  EXPECT_EQ(plan_profile(&p, 5, 0, 0, 50, 1, 1, 0, 0, false), -2);
  EXPECT_EQ(plan_profile(&p, 0, 100, 0, 50, 0, 1, 0, 0, false), 2);  // no acceleration
  EXPECT_EQ(plan_profile(&p, 0, 100, 0, 50, 1, 0, 0, 0, false), 2);
  EXPECT_EQ(plan_profile(&p, 0, 100, 0, 0, 1, 1, 0, 0, false), 2);  // a cruise at rest never ends
  // Speed change exactly 4a: the reduction formula's pole.
  ASSERT_EQ(plan_profile(&p, 0, 1000, 0, 4, 1, 1, 1, 1, false), 0);
  EXPECT_EQ(p.ra, 0.0);
  EXPECT_TRUE(std::isfinite(profile_duration(&p)));
}

TEST(PathProfile, BlockExecutionUsesOverridesAndFallsBackToAStop) {
  BlockPlanner bp{};
  ASSERT_TRUE(planner_create(&bp, 20, 4.0));
  for (int k = 0; k < 2; ++k) {
    bp.axes[k].max_velocity = 100;
    bp.axes[k].acceleration = 1;
    bp.axes[k].enabled = 1;
  }
  bp.axis_count = 2;
  bp.mode = 3;
  const double t1[6] = {10000, 0, 0, 0, 0, 0}, t2[6] = {20000, 0, 0, 0, 0, 0};
  ASSERT_EQ(straight_feed(&bp, 50, t1, BlockTags{}), 0);
  ASSERT_EQ(straight_feed(&bp, 50, t2, BlockTags{}), 0);
  ASSERT_EQ(planner_end_command(&bp, BlockTags{}), 0);
  double vc, ve;
  bp.exec.exec_feed_override = 0.5;
  ASSERT_EQ(block_velocity_targets(&bp, &vc, &ve), 0);
  EXPECT_DOUBLE_EQ(vc, 25.0);
  EXPECT_DOUBLE_EQ(ve, 25.0);
  ASSERT_EQ(start_block(&bp), 0);
  EXPECT_EQ(bp.exec.exec_state, kExecProfile);
  EXPECT_NEAR(profile_duration(&bp.exec.profile), 10000.0 / 25 + 25.0 / 2, 1e-9);
  // Running: small override changes are ignored, a change to 0 is taken for re-planning.
  bp.flags |= kPlanRunning;
  bp.exec.exec_phase = kPhaseExecuting;
  set_override(&bp, 0, 0.505);
  EXPECT_EQ(bp.exec.exec_feed_override, 0.5);
  set_override(&bp, 0, 0.0);
  EXPECT_EQ(bp.exec.exec_feed_override, 0.0);
  EXPECT_EQ(bp.exec.exec_state, kExecReplan);
  // A block whose profile cannot be planned is run out as a stop.
  bp.exec.exec_velocity = 0.0;
  ASSERT_NE(start_block(&bp), 0);  // override 0: no cruise speed
  EXPECT_EQ(bp.exec.exec_state, kExecFailedPlan);
  bp.flags &= ~kPlanRunning;
  release_oldest(&bp);
  release_oldest(&bp);
  release_oldest(&bp);
  EXPECT_EQ(block_velocity_targets(&bp, &vc, &ve), -1);
  planner_destroy(&bp);
}
