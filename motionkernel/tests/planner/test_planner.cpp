// Look-ahead planner: corner speeds, run-through, stops, blending, smoothing, arcs, pool.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "block_planner.h"

namespace {

constexpr double kCorner90 = 1.3065629648763766;  // sqrt(a x 0.7071 x cos45 / (1 - cos45)) with a = 1

struct Planner : ::testing::Test {
  BlockPlanner bp{};
  AxisDevice dev[6]{};
  bool made = false;

  // Three linear axes (and optionally A): 100 per ms, acceleration 1 per ms^2, sample period 4 ms.
  void make(uint64_t capacity = 200, int axes = 3, double T = 4.0) {
    ASSERT_TRUE(planner_create(&bp, capacity, T));
    made = true;
    for (int k = 0; k < axes; ++k) {
      dev[k].device_min_limit = INT32_MIN;
      dev[k].device_max_limit = INT32_MAX;
      bp.axes[k].device = &dev[k];
      bp.axes[k].max_velocity = 100.0;
      bp.axes[k].acceleration = 1.0;
      bp.axes[k].enabled = 1;
      bp.axes[k].kind = k < 3 ? 0 : 3;
    }
    bp.axis_count = static_cast<uint32_t>(axes);
    bp.enabled_count = static_cast<uint32_t>(axes);
  }
  void TearDown() override {
    if (made) planner_destroy(&bp);
  }
  void mode(int m, double path_tolerance = 0.0, double second_tolerance = 0.0) {
    ASSERT_EQ(planner_mode_command(&bp, m, second_tolerance, path_tolerance, BlockTags{}), 0);
  }
  int line(double x, double y, double z = 0.0, double feed = 50.0, double a = 0.0) {
    const double t[6] = {x, y, z, a, 0, 0};
    return straight_feed(&bp, feed, t, BlockTags{});
  }
  int traverse(double x, double y, double z = 0.0) {
    const double t[6] = {x, y, z, 0, 0, 0};
    return straight_traverse(&bp, 0.0, t, BlockTags{});
  }
  int end() { return planner_end_command(&bp, BlockTags{}); }
  std::vector<PlannedBlock*> motion() {
    std::vector<PlannedBlock*> v;
    for (PlannedBlock* b = bp.oldest; b; b = b->newer)
      if (is_motion_kind(b->kind)) v.push_back(b);
    return v;
  }
};

}  // namespace

TEST_F(Planner, CornerSpeedOfA90DegreeCorner) {
  make();
  mode(3);
  ASSERT_EQ(line(10000, 0), 0);
  ASSERT_EQ(line(10000, 10000), 0);
  auto m = motion();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_NEAR(m[0]->junction_velocity, kCorner90, 1e-9);
  // A minimum cornering speed lifts the angle rule, never above the block limits.
  bp.params.cornering_min_speed = 5.0;
  EXPECT_NEAR(corner_rule(&bp, m[0], m[1]), 5.0, 1e-12);
  bp.params.cornering_min_speed = 500.0;
  EXPECT_NEAR(corner_rule(&bp, m[0], m[1]), 100.0, 1e-12);
  bp.params.cornering_min_speed = 0.0;
  bp.params.corner_override_linear = 0.5;
  EXPECT_NEAR(corner_rule(&bp, m[0], m[1]), kCorner90 * std::sqrt(0.5), 1e-9);
}

TEST_F(Planner, ReversalsAndSmallAngles) {
  make();
  mode(3);
  ASSERT_EQ(line(10000, 0), 0);
  ASSERT_EQ(line(0, 0), 0);  // single axis reverses
  EXPECT_EQ(motion()[0]->junction_velocity, 0.0);
  ASSERT_EQ(line(10000, 10000), 0);
  ASSERT_EQ(line(0, 0), 0);  // two axes reverse: only the angle rule, whose speed is 0
  EXPECT_EQ(motion()[2]->junction_velocity, 0.0);
  bp.params.cornering_min_speed = 3.0;
  auto m = motion();
  EXPECT_EQ(corner_rule(&bp, m[2], m[3]), 3.0);
  // 0.4 degree is straight; 3 degrees with a cotangency threshold of 5 is not limited by the angle.
  const double r04 = 0.4 * M_PI / 180, r3 = 3.0 * M_PI / 180;
  ASSERT_EQ(line(10000, 0), 0);
  ASSERT_EQ(line(20000, 10000 * std::tan(r04)), 0);
  m = motion();
  EXPECT_EQ(m[4]->junction_velocity, 1.7976931348623157e308);
  bp.params.cotangency_threshold = 5.0;
  ASSERT_EQ(line(30000, 10000 * std::tan(r04) + 10000 * std::tan(r3 + r04)), 0);
  m = motion();
  EXPECT_EQ(m[5]->junction_velocity, std::max(m[5]->max_velocity, m[6]->max_velocity));
}

TEST_F(Planner, CollinearRunThroughAndProgramEnd) {
  make();
  mode(3);
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(line(10000.0 * i, 0), 0);
  ASSERT_EQ(end(), 0);
  auto m = motion();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0]->start_velocity, 0.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(m[i]->end_velocity, 50.0) << i;
    EXPECT_DOUBLE_EQ(m[i + 1]->start_velocity, 50.0);
  }
  EXPECT_EQ(m[3]->end_velocity, 0.0);
  // Short moves: the run-through speed is what the remaining distance can stop from.
  planner_destroy(&bp);
  made = false;
  make();
  mode(3);
  ASSERT_EQ(line(100, 0), 0);
  ASSERT_EQ(line(200, 0), 0);
  ASSERT_EQ(end(), 0);
  m = motion();
  EXPECT_NEAR(m[0]->end_velocity, std::sqrt(2.0 * 1.0 * 100.0), 1e-9);
}

TEST_F(Planner, TraverseAndFeedAlwaysStop) {
  make();
  mode(3);
  ASSERT_EQ(traverse(10000, 0), 0);
  ASSERT_EQ(line(20000, 0), 0);
  ASSERT_EQ(traverse(30000, 0), 0);
  ASSERT_EQ(end(), 0);
  auto m = motion();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]->stop_at_end, 1);
  EXPECT_EQ(m[1]->stop_at_end, 1);
  EXPECT_EQ(m[0]->end_velocity, 0.0);
  EXPECT_EQ(m[1]->start_velocity, 0.0);
  EXPECT_EQ(m[1]->end_velocity, 0.0);
  // A traverse without a feed runs at the axis limit, programmed at the largest override.
  EXPECT_DOUBLE_EQ(m[0]->nominal_velocity, 100.0);
  EXPECT_DOUBLE_EQ(m[0]->run_feed, 150.0);
}

TEST_F(Planner, ExactStopAndCollinearModes) {
  make();
  mode(0);
  ASSERT_EQ(line(10000, 0), 0);
  ASSERT_EQ(line(20000, 0), 0);
  ASSERT_EQ(end(), 0);
  for (PlannedBlock* b : motion()) EXPECT_EQ(b->end_velocity, 0.0);
  planner_destroy(&bp);
  made = false;
  make();
  mode(2);
  ASSERT_EQ(line(10000, 0, 0, 50), 0);
  ASSERT_EQ(line(20000, 0, 0, 40), 0);
  ASSERT_EQ(line(20000, 10000, 0, 40), 0);
  ASSERT_EQ(end(), 0);
  auto m = motion();
  EXPECT_DOUBLE_EQ(m[0]->junction_velocity, 40.0);
  EXPECT_DOUBLE_EQ(m[0]->end_velocity, 40.0);
  EXPECT_EQ(m[1]->junction_velocity, 0.0);
}

TEST_F(Planner, BlendingAtATolerance) {
  make();
  mode(3, 500.0);  // blending tolerance 0.5 mm; segment smoothing at half of it
  bp.smoothing_active = 0;
  ASSERT_EQ(line(10000, 0), 0);
  ASSERT_EQ(line(10000, 10000), 0);
  auto m = motion();
  ASSERT_EQ(m.size(), 4u);  // shortened line, blend split at its apex, shortened line
  const double I = 500.0 / std::sqrt(0.5);
  EXPECT_NEAR(m[0]->length, 10000.0 - I, 1e-6);
  EXPECT_NEAR(m[3]->length, 10000.0 - I, 1e-6);
  EXPECT_EQ(m[1]->kind, kBlkBlend);
  EXPECT_EQ(m[2]->kind, kBlkBlend);
  EXPECT_NEAR(m[1]->control_point[0], 10000.0 - I / 2, 1e-6);  // first half of the split curve
  // The curve meets the corner's tangents and passes the corner at half the distance.
  double S[6] = {10000.0 - I, 0, 0, 0, 0, 0}, apex[6];
  blend_point(1.0, m[1], S, apex);
  EXPECT_NEAR(std::hypot(apex[0] - 10000.0, apex[1]), I / 4 * std::sqrt(2.0), 1e-6);
  EXPECT_LE(std::hypot(apex[0] - 10000.0, apex[1]), 500.0);
  // The apex speed: sqrt(g x 0.7071 x rho) with rho = 500 and g the axis acceleration over 3/sqrt(10).
  const double g = 1.0 / (3.0 / std::sqrt(10.0));
  EXPECT_NEAR(m[1]->junction_velocity, std::sqrt(g * kPlanSqrtHalf * 500.0), 1e-6);
  EXPECT_GT(m[1]->junction_velocity, kCorner90);
  EXPECT_DOUBLE_EQ(m[0]->junction_velocity, m[1]->max_velocity);
  EXPECT_NEAR(m[1]->length + m[2]->length, blend_arc_length(S, m[1]->control_point, apex, 1.0) * 2, 1e-6);
}

TEST_F(Planner, BlendingNeedsThreeFreeBlocks) {
  make(3);
  mode(3);                       // tolerance 0 never blends, but the attempt still needs its working blocks
  ASSERT_EQ(line(10000, 0), 0);  // mode block + line: one block left
  EXPECT_EQ(line(10000, 10000), kPlanNoBlock);
  EXPECT_EQ(bp.in_use, 2u);
  EXPECT_EQ(motion().size(), 1u);
}

TEST_F(Planner, SmoothingMergesCollinearPoints) {
  make();
  mode(3, 0.0, 10.0);  // second tolerance: segment smoothing at 10
  ASSERT_EQ(bp.smoothing_active, 1);
  for (int i = 1; i <= 6; ++i) ASSERT_EQ(line(100.0 * i, 0), 0);
  auto m = motion();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_DOUBLE_EQ(m[0]->end_position[0], 500.0);
  EXPECT_EQ(bp.smoothing_count, 1u);
  // A predecessor 0.6 x tolerance off the new line is merged, 1.2 x tolerance breaks the run.
  ASSERT_EQ(line(700, 6), 0);
  ASSERT_EQ(line(800, 0), 0);
  EXPECT_EQ(bp.smoothing_count, 3u);
  ASSERT_EQ(line(900, -12), 0);  // (700, 6) lies 12 off the line from (500, 0)
  EXPECT_EQ(bp.smoothing_count, 1u);
  ASSERT_EQ(motion().size(), 2u);
  EXPECT_DOUBLE_EQ(motion().back()->end_position[0], 800.0);
  // A feed change breaks the run too.
  ASSERT_EQ(line(1000, -12, 0, 40), 0);
  EXPECT_EQ(motion().size(), 3u);
  EXPECT_EQ(flush_smoothing(&bp), 1);
  EXPECT_DOUBLE_EQ(motion().back()->end_position[0], 1000.0);
  EXPECT_EQ(flush_smoothing(&bp), 0);
  // A flushed run ending where it started produces no block and no error.
  ASSERT_EQ(line(1000, -12), 0);
  EXPECT_EQ(flush_smoothing(&bp), 1);
  EXPECT_EQ(motion().size(), 4u);
}

TEST_F(Planner, ShortBlocksAndPool) {
  make(6);
  mode(3);
  ASSERT_EQ(line(100, 0), 0);  // 100 / 4 ms = 25 < 100: short
  ASSERT_EQ(line(200, 0), 0);
  ASSERT_EQ(line(300, 0), 0);
  EXPECT_EQ(line(300, 0.000001), kPlanTooShort);
  EXPECT_EQ(bp.in_use, 4u);
  auto m = motion();
  EXPECT_EQ(m[0]->short_block, 1);
  EXPECT_EQ(m[0]->max_velocity, 100.0);
  EXPECT_DOUBLE_EQ(m[1]->max_velocity, 25.0);
  EXPECT_DOUBLE_EQ(m[2]->max_velocity, 25.0);
  ASSERT_EQ(line(400, 0), 0);
  ASSERT_EQ(line(500, 0), 0);
  EXPECT_EQ(line(600, 0), kPlanNoBlock);  // pool of 6 exhausted
  EXPECT_EQ(bp.in_use, 6u);
  PlannedBlock* next = release_oldest(&bp);
  EXPECT_EQ(bp.oldest, next);
  EXPECT_EQ(bp.in_use, 5u);
  EXPECT_EQ(line(600, 0), 0);
}

TEST_F(Planner, ArcsAndHelices) {
  make();
  bp.joint_position[0] = 1000;  // start on the circle at angle 0
  mode(3);
  bp.plane = 0;
  const double target[6] = {0, 1000, 0, 0, 0, 0};
  const double centre[2] = {0, 0};
  ASSERT_EQ(arc_feed(&bp, 50, target, centre, 1, BlockTags{}), 0);
  PlannedBlock* a = motion()[0];
  EXPECT_NEAR(a->length, 1000 * M_PI / 2, 1e-6);
  EXPECT_NEAR(a->start_direction[1], 1.0, 1e-12);  // counter-clockwise
  EXPECT_NEAR(a->end_direction[0], -1.0, 1e-12);
  EXPECT_NEAR(a->max_velocity, std::min(std::sqrt(kPlanSqrtHalf * 1000), std::sqrt(8 * 1000 * 100.0) / 4), 1e-9);
  // A full helical turn.
  const double helix[6] = {0, 1000, 500, 0, 0, 0};
  ASSERT_EQ(arc_feed(&bp, 50, helix, centre, 1, BlockTags{}), 0);
  PlannedBlock* h = motion()[1];
  EXPECT_NEAR(h->length, std::hypot(500.0, 2 * M_PI * 1000), 1e-6);
  EXPECT_NEAR(h->start_direction[2], 500.0 / h->length, 1e-12);
  // Radii that differ by more than 100 and centres too close to the chord.
  const double far[6] = {0, -1300, 500, 0, 0, 0};
  EXPECT_EQ(arc_feed(&bp, 50, far, centre, 1, BlockTags{}), kPlanArcRadii);
  const double at_centre[2] = {0, 1000};
  EXPECT_EQ(arc_feed(&bp, 50, helix, at_centre, 1, BlockTags{}), 0);  // dropped: starts on its centre
  bp.plane = 7;
  EXPECT_EQ(arc_feed(&bp, 50, helix, centre, 1, BlockTags{}), kPlanBadPlane);
  bp.plane = 0;
  dev[1].device_max_limit = 500;  // the arc from (0,1000) round to (0,-1000) leaves Y's travel
  const double down[6] = {0, -1000, 500, 0, 0, 0};
  EXPECT_EQ(arc_feed(&bp, 50, down, centre, 1, BlockTags{}), kPlanArcLimitY);
  EXPECT_EQ(motion().size(), 2u);
}

TEST_F(Planner, LongBlendedPathKeepsTheQueueInvariants) {
  make(60);
  mode(3, 20.0);
  double x = 0, y = 0;
  uint64_t blends = 0;
  for (int i = 0; i < 3000; ++i) {
    const double heading = (i % 3 == 0 ? 1.0 : -1.0) * (10.0 + (i % 7) * 10.0) * M_PI / 180.0;
    x += 300.0 * std::cos(heading);
    y += 300.0 * std::sin(heading);
    ASSERT_EQ(line(x, y), 0) << i;
    while (bp.in_use > 40) {
      if (bp.oldest->kind == kBlkBlend) ++blends;
      release_oldest(&bp);
    }
    // One chain from oldest to newest, counted blocks match the pool's count.
    uint64_t n = 0;
    bool cursor_seen = bp.pass_cursor == nullptr;
    const PlannedBlock* prev = nullptr;
    for (const PlannedBlock* b = bp.oldest; b; b = b->newer) {
      ASSERT_EQ(b->older, prev);
      cursor_seen = cursor_seen || b == bp.pass_cursor;
      if (is_motion_kind(b->kind)) {
        ASSERT_LE(b->start_velocity, b->nominal_velocity + 1e-9);
        ASSERT_LE(b->end_velocity, std::min(b->nominal_velocity, b->junction_velocity) + 1e-9);
        ASSERT_GT(b->length, 0.0);
      }
      prev = b;
      ++n;
    }
    ASSERT_EQ(prev, bp.newest);
    ASSERT_EQ(n, bp.in_use);
    ASSERT_TRUE(cursor_seen);
  }
  EXPECT_GT(blends, 1000u);
  ASSERT_EQ(end(), 0);
  EXPECT_EQ(motion().back()->end_velocity, 0.0);
}

TEST_F(Planner, BlendSamplingFollowsTheCurve) {
  make();
  mode(3, 500.0);
  bp.smoothing_active = 0;
  ASSERT_EQ(line(10000, 0), 0);
  ASSERT_EQ(line(10000, 10000), 0);
  auto m = motion();
  double S[6] = {m[0]->end_position[0], m[0]->end_position[1], 0, 0, 0, 0}, p[6], q[6];
  block_position_at(m[1], S, 0.0, p);
  EXPECT_NEAR(p[0], S[0], 1e-6);
  block_position_at(m[1], S, m[1]->length, p);
  EXPECT_NEAR(p[0], m[1]->end_position[0], 1e-3);
  EXPECT_NEAR(p[1], m[1]->end_position[1], 1e-3);
  // Equal steps of distance give equal chords along the curve.
  block_position_at(m[1], S, 100.0, p);
  block_position_at(m[1], S, 200.0, q);
  EXPECT_NEAR(std::hypot(p[0] - S[0], p[1] - S[1]), 100.0, 0.05);
  EXPECT_NEAR(std::hypot(q[0] - p[0], q[1] - p[1]), 100.0, 0.05);
  // Lines move along their direction.
  const double origin[6] = {0, 0, 0, 0, 0, 0};
  block_position_at(m[0], origin, 250.0, p);
  EXPECT_NEAR(p[0], 250.0, 1e-9);
}
