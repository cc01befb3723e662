// Merging of consecutive short straight feeds that stay within a tolerance of one line.
#include <cmath>
#include <cstring>

#include "block_planner.h"
#include "plan_math.h"

namespace {

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Distance of P from the segment R..T over X, Y, Z.
double segment_distance(const double R[6], const double T[6], const double P[6]) {
  const double tr[3] = {T[0] - R[0], T[1] - R[1], T[2] - R[2]};
  const double l = std::sqrt(dot3(tr, tr));
  // A segment this short has no usable direction, and leaving here also keeps the division by l at
  // the end away from zero.
  if (l < 1e-6) return plan_dist3(P, T);
  const double pt[3] = {P[0] - T[0], P[1] - T[1], P[2] - T[2]};
  if (dot3(tr, pt) > 0.0) return plan_dist3(P, T);
  const double rt[3] = {-tr[0], -tr[1], -tr[2]};
  const double pr[3] = {P[0] - R[0], P[1] - R[1], P[2] - R[2]};
  if (dot3(rt, pr) > 0.0) return plan_dist3(P, R);
  // P now lies beside the segment, so the distance is the length of the cross product over l: R
  // (0,0,0), T (10,0,0), P (4,3,0) gives 30 / 10 = 3.
  const double c[3] = {pr[1] * tr[2] - pr[2] * tr[1], pr[2] * tr[0] - pr[0] * tr[2], pr[0] * tr[1] - pr[1] * tr[0]};
  return std::sqrt(dot3(c, c)) / l;
}

}  // namespace

int emit_smoothed_point(BlockPlanner* bp, const double point[6], double feed) {
  double delta[6];
  move_delta(bp, point, delta);
  PlannedBlock* b = take_block(bp);
  if (!b) return kPlanNoBlock;
  b->kind = kBlkLine;
  b->device_move_type = kBlkLine;
  std::memcpy(b->end_position, point, sizeof(b->end_position));
  if (setup_straight(bp, b, feed, delta) != 0) return 0;  // a zero-length run produces no block
  return plan_motion_block(bp, b, BlockTags{bp->smoothing_line, bp->smoothing_id});
}

// Returns 1 once the waiting run is dealt with, even if it was zero-length, and 0 when nothing is
// to be sent or the emit failed, so a caller can loop on it.
int flush_smoothing(BlockPlanner* bp) {
  if (!bp->smoothing_active || bp->smoothing_count == 0) return 0;
  double point[6];
  std::memcpy(point, bp->smoothing_points[bp->smoothing_count - 1], sizeof(point));
  if (emit_smoothed_point(bp, point, bp->smoothing_feed) != 0) return 0;  // points kept; the queue is full
  bp->smoothing_count = 0;
  return 1;
}

int smooth_straight_feed(BlockPlanner* bp, double feed, const double T[6], BlockTags tags) {
  uint32_t n = bp->smoothing_count;
  if (n == 0) {
    bp->smoothing_feed = feed;
    std::memcpy(bp->smoothing_points[0], T, sizeof(double) * 6);
    bp->smoothing_count = 1;
  } else {
    const double* last = bp->smoothing_points[n - 1];
    // Slot 5 is read as the start of the run. Waiting points take slots 0 to 4, and n >= 5 breaks
    // the run, so the writes below never reach it.
    const double* R = bp->smoothing_points[5];
    bool broken = std::fabs(bp->smoothing_feed - feed) > 1e-5 || n >= 5 ||
                  (bp->params.merge_exclusion == 1 && static_cast<int64_t>(tags.line) < 0);
    // The rotary values must match both the last point and the start, because segment_distance
    // looks at X, Y and Z only.
    for (int k = 3; k < 6 && !broken; ++k)
      if (std::fabs(T[k] - last[k]) > 1e-6 || std::fabs(T[k] - R[k]) > 1e-6) broken = true;
    // Each new end point turns the line, so all waiting points are measured again, not just the
    // newest.
    for (uint32_t i = 0; i < n && !broken; ++i)
      if (segment_distance(R, T, bp->smoothing_points[i]) > bp->smoothing_tolerance) broken = true;
    if (broken) {
      double point[6];
      std::memcpy(point, bp->smoothing_points[n - 1], sizeof(point));
      const int r = emit_smoothed_point(bp, point, bp->smoothing_feed);
      // Nothing waiting has been overwritten yet, so the same feed can be offered again later.
      if (r != 0) return r;
      bp->smoothing_feed = feed;
      std::memcpy(bp->smoothing_points[0], T, sizeof(double) * 6);
      bp->smoothing_count = 1;
    } else {
      std::memcpy(bp->smoothing_points[n], T, sizeof(double) * 6);
      bp->smoothing_count = n + 1;
    }
  }
  // Set after the emit above, which still needs the tags of the last feed in the old run.
  bp->smoothing_line = tags.line;
  bp->smoothing_id = tags.id;
  return 0;
}
