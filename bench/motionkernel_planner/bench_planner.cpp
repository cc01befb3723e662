// Planner benchmarks.
//  - Appending 100,000 short segments with corner blending on, against a plain ring buffer that
//    only stores the same targets (the cost of keeping the data without planning it).
//  - Planned profile durations against the closed-form time-optimal trapezoid and jerk-limited
//    (S-curve) rest-to-rest moves with the same limits; the ratio planned / bound is reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

#include "block_planner.h"

namespace {

constexpr int kSegments = 100000;

// A zig-zag of 0.5 mm segments turning by +-15 degrees: every junction is a blend candidate.
std::vector<std::array<double, 6>> zigzag() {
  std::vector<std::array<double, 6>> pts;
  pts.reserve(kSegments);
  double x = 0, y = 0, heading = 0;
  for (int i = 0; i < kSegments; ++i) {
    heading = (i % 2 == 0 ? 1.0 : -1.0) * 15.0 * M_PI / 180.0;
    x += 500.0 * std::cos(heading);
    y += 500.0 * std::sin(heading);
    pts.push_back({x, y, 0, 0, 0, 0});
  }
  return pts;
}

void setup_planner(BlockPlanner* bp) {
  planner_create(bp, 500, 1.0);
  for (int k = 0; k < 3; ++k) {
    bp->axes[k].max_velocity = 200.0;
    bp->axes[k].acceleration = 2.0;
    bp->axes[k].enabled = 1;
  }
  bp->axis_count = 3;
  planner_mode_command(bp, 3, 0.0, 20.0, BlockTags{});  // 0.02 mm blending tolerance
}

void BM_AppendWithBlending(benchmark::State& state) {
  const auto pts = zigzag();
  uint64_t blends = 0;
  for (auto _ : state) {
    BlockPlanner bp{};
    setup_planner(&bp);
    for (const auto& p : pts) {
      straight_feed(&bp, 100.0, p.data(), BlockTags{});
      while (bp.in_use > 400) {
        if (bp.oldest->kind == kBlkBlend) ++blends;
        release_oldest(&bp);
      }
    }
    planner_destroy(&bp);
  }
  state.SetItemsProcessed(state.iterations() * kSegments);
  state.counters["blends_per_segment"] =
      static_cast<double>(blends) / static_cast<double>(state.iterations() * kSegments);
}
BENCHMARK(BM_AppendWithBlending)->Unit(benchmark::kMillisecond);

// Reference: the same targets kept in a bounded queue, without planning.
void BM_AppendReferenceRing(benchmark::State& state) {
  const auto pts = zigzag();
  for (auto _ : state) {
    std::deque<std::array<double, 6>> ring;
    for (const auto& p : pts) {
      ring.push_back(p);
      while (ring.size() > 400) ring.pop_front();
    }
    benchmark::DoNotOptimize(ring.back());
  }
  state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_AppendReferenceRing)->Unit(benchmark::kMillisecond);

// Closed-form time of the time-optimal rest-to-rest move with speed v, acceleration a, jerk j
// (j infinite: trapezoid).
double optimal_time(double L, double v, double a, double j) {
  if (!std::isfinite(j)) {
    if (L >= v * v / a) return L / v + v / a;
    return 2.0 * std::sqrt(L / a);
  }
  const double ta = v >= a * a / j ? v / a + a / j : 2.0 * std::sqrt(v / j);
  if (L >= v * ta) return ta + L / v;
  // The speed is not reached: peak speed from the distance.
  const double k = a / j;
  const double vp = (-k + std::sqrt(k * k + 4.0 * L / a)) * a / 2.0;
  if (vp >= a * a / j) return 2.0 * (vp / a + a / j);
  const double vq = std::pow(L * std::sqrt(j) / 2.0, 2.0 / 3.0);
  return 4.0 * std::sqrt(vq / j);
}

struct Move {
  double L, v, a, ratio;
};

std::vector<Move> moves() {
  std::vector<Move> m;
  for (double L : {50.0, 400.0, 2000.0, 10000.0, 100000.0})
    for (double v : {20.0, 100.0, 300.0})
      for (double ratio : {0.0, 0.5, 1.0}) m.push_back({L, v, 1.0, ratio});
  return m;
}

void profile_ratio(benchmark::State& state, bool jerk) {
  auto ms = moves();
  double ratio_sum = 0, ratio_max = 0;
  int counted = 0;
  for (auto _ : state) {
    for (const Move& m : ms) {
      const double r = jerk ? m.ratio : 0.0;
      if (jerk && r == 0.0) continue;
      PathProfile p{};
      if (plan_profile(&p, 0, m.L, 0, m.v, m.a, m.a, r, r, false) != 0) continue;
      // The jerk of the planned profile: its first jerk phase raises the acceleration to a.
      double j = std::numeric_limits<double>::infinity();
      if (p.rec[1].time > 0.0) j = m.a / p.rec[1].time;
      const double q = profile_duration(&p) / optimal_time(m.L, m.v, m.a, j);
      ratio_sum += q;
      ratio_max = std::max(ratio_max, q);
      ++counted;
    }
  }
  state.counters["planned_over_bound_mean"] = counted ? ratio_sum / counted : 0.0;
  state.counters["planned_over_bound_max"] = ratio_max;
  state.SetItemsProcessed(counted);  // profiles planned
}

void BM_ProfileTrapezoidVsClosedForm(benchmark::State& state) { profile_ratio(state, false); }
void BM_ProfileSCurveVsClosedForm(benchmark::State& state) { profile_ratio(state, true); }
BENCHMARK(BM_ProfileTrapezoidVsClosedForm);
BENCHMARK(BM_ProfileSCurveVsClosedForm);

// Reference for the planning cost: the closed-form time alone.
void BM_ClosedFormReference(benchmark::State& state) {
  auto ms = moves();
  for (auto _ : state)
    for (const Move& m : ms) benchmark::DoNotOptimize(optimal_time(m.L, m.v, m.a, 0.5));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ms.size()));
}
BENCHMARK(BM_ClosedFormReference);

}  // namespace

BENCHMARK_MAIN();
