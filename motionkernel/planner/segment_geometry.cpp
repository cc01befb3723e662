// Geometry of motion blocks: straight segments, arcs and helices, quadratic blend curves.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "block_planner.h"
#include "plan_math.h"

namespace {

// Turns commanded moves into blocks with an end position, length, directions and limits, and
// reshapes or samples such blocks afterwards. The feed and traverse entry points fill a block from
// the pool, run block_dynamics on it and pass it to plan_motion_block; feeds may go through
// smoothing first. A block does not store its start point, so functions that need it take it as S
// and the caller must keep it in step. Trimming and splitting change length, end points and
// directions together, because block_position_at relies on their agreement.
double hypot_safe(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  const double mx = std::max(a, b), mn = std::min(a, b);
  if (mx == 0.0) return 0.0;
  const double r = mn / mx;
  return mx * std::sqrt(1.0 + r * r);
}

// fmod keeps the sign of its input, so negative results are shifted up by one turn: -pi/2 becomes
// 3 pi/2.
double mod_two_pi(double a) {
  a = std::fmod(a, kPlanTwoPi);
  if (a < 0.0) a += kPlanTwoPi;
  return a;
}

// Unit tangent of an arc at angle a for the sweep sign (positive sweep is counter-clockwise).
void arc_tangent(double a, bool ccw, double* tp, double* tq) {
  // At angle 0 a counter-clockwise arc gives (0, 1) and a clockwise one (0, -1).
  const double sgn = ccw ? -1.0 : 1.0;
  *tp = sgn * std::sin(a);
  *tq = -sgn * std::cos(a);
}

// Tells whether a sweep crosses an angle, whatever turn it is written in. With start 6, sweep 1
// and angle 0, k is 1 and the candidate 6.283 lies below 7, so the sweep passes it.
bool passes(double start, double sweep, double angle) {
  if (std::fabs(sweep) >= kPlanTwoPi) return true;
  const double lo = sweep >= 0.0 ? start : start + sweep;
  const double hi = sweep >= 0.0 ? start + sweep : start;
  // smallest angle + 2 pi k that is >= lo
  const double k = std::ceil((lo - angle) / kPlanTwoPi);
  const double candidate = angle + k * kPlanTwoPi;
  return candidate <= hi;
}

}  // namespace

// p and q span the plane and l is the axis across it. Arc angles run from p towards q, so the
// order of the pair fixes the turning sense. For an unknown plane the outputs stay unset, and
// callers must test the result.
bool plane_axes(int plane, int* p, int* q, int* l) {
  switch (plane) {
    case 0:
      *p = 0;
      *q = 1;
      *l = 2;
      return true;
    case 1:
      *p = 1;
      *q = 2;
      *l = 0;
      return true;
    case 2:
      *p = 0;
      *q = 2;
      *l = 1;
      return true;
    default: return false;
  }
}

// A new move starts where the newest queued block ends, since the machine may still be far behind.
// With nothing queued or after a position reset, the current position of the active mode is used.
void block_start_point(const BlockPlanner* bp, double out[6]) {
  const double* src = (bp->newest && !bp->position_reset) ? bp->newest->end_position
                      : bp->tcp_mode                      ? bp->tcp_position
                                                          : bp->joint_position;
  std::memcpy(out, src, sizeof(double) * 6);
}

void move_delta(const BlockPlanner* bp, const double target[6], double delta[6]) {
  double start[6];
  block_start_point(bp, start);
  for (int k = 0; k < 6; ++k) delta[k] = bp->axes[k].enabled ? target[k] - start[k] : 0.0;
}

// Scales the feed from the tip's true path, rotary arcs included, to the length measure of the
// block. With L = 30 and an arc of 40 the path is 50, the scale 0.6, and a feed of 1000 becomes
// 600. When L is almost zero, fallback, the largest rotary travel, takes its place.
void rotary_feed_scale(BlockPlanner* bp, PlannedBlock* b, const double delta[6], double fallback, double L) {
  double start[6], rs[3] = {0, 0, 0}, re[3] = {0, 0, 0};
  // Needs end_position to be filled in before the call, since the start is worked back from it.
  for (int k = 0; k < 6; ++k) start[k] = b->end_position[k] - delta[k];
  kin_rotary_radii(&bp->kinematics, bp->tool_vector, start, rs);
  kin_rotary_radii(&bp->kinematics, bp->tool_vector, b->end_position, re);
  double s2 = L * L;
  for (int i = 0; i < 3; ++i) {
    const int k = 3 + i;
    if (delta[k] == 0.0 || bp->axes[k].kind <= 0) continue;
    // The tip's distance from the axis can change during the move, so the larger of the start and
    // end radii is used.
    const double rho = std::max(rs[i], re[i]);
    s2 += plan_sqr(delta[k] * rho * kKinMilliDegToRad);
  }
  const double s = std::sqrt(s2);
  if (s > 1e-5) {
    b->feed_scale = (L > 1e-5 ? L : fallback) / s;
    b->nominal_velocity *= b->feed_scale;
    b->programmed_feed *= b->feed_scale;
  } else {
    b->feed_scale = 1.0;
  }
}

// Derives length, directions and limits from the six axis differences. A block that is too short
// is released here, so after a nonzero result the caller must neither use nor release it.
int setup_straight(BlockPlanner* bp, PlannedBlock* b, double feed, const double d[6]) {
  b->programmed_feed = b->nominal_velocity = feed;
  const double L = std::sqrt(plan_sqr(d[0]) + plan_sqr(d[1]) + plan_sqr(d[2]));
  const double R = std::max({std::fabs(d[3]), std::fabs(d[4]), std::fabs(d[5])});
  if (bp->params.rotary_feed_handling && R > kPlanEps)
    rotary_feed_scale(bp, b, d, R, L);
  else
    b->feed_scale = 1.0;
  if (L + R > 1e-5) {
    // Rotary travel counts only where linear travel is small: L = 1 with R = 90 gives 91, while L
    // = 100 with R = 90 stays 100. A purely rotary move thus still has a usable length.
    b->length = L <= 1.733 ? L + R : L;
    // A traverse without a feed gets a huge value, so that the feed does not hold it back.
    if (b->kind == kBlkTraverse && feed < kPlanEps) b->programmed_feed = b->nominal_velocity = 1e300;
  } else {
    b->length = L;
  }
  if (b->length < 1e-5) {
    release_block(bp, b);
    return kPlanTooShort;
  }
  for (int k = 0; k < 6; ++k) {
    // Tangents are per unit of linear travel and vanish when there is none. Directions are per
    // unit of block length, so direction times length gives back the full difference on all six
    // axes.
    b->start_tangent[k] = b->end_tangent[k] = L > 0.0 ? d[k] / L : 0.0;
    b->start_direction[k] = b->end_direction[k] = d[k] / b->length;
  }
  b->stop_at_end = bp->mode <= 1 ? 1 : 0;
  block_dynamics(bp, b, true);
  return 0;
}

namespace {

int queue_straight(BlockPlanner* bp, uint32_t kind, double feed, const double target[6], BlockTags tags) {
  double delta[6], start[6];
  block_start_point(bp, start);
  move_delta(bp, target, delta);
  PlannedBlock* b = take_block(bp);
  if (!b) return kPlanNoBlock;
  b->kind = kind;
  b->device_move_type = kind;
  // A disabled axis keeps its start value, matching the zero that move_delta gives it.
  for (int k = 0; k < 6; ++k) b->end_position[k] = bp->axes[k].enabled ? target[k] : start[k];
  const int r = setup_straight(bp, b, feed, delta);
  if (r != 0) return r;
  return plan_motion_block(bp, b, tags);
}

}  // namespace

int straight_feed(BlockPlanner* bp, double feed, const double target[6], BlockTags tags) {
  // While smoothing is active, the point goes to the smoother instead of becoming a block at once,
  // unless a mode change or position reset is pending.
  if (bp->smoothing_active && !bp->mode_change_pending && !bp->position_reset)
    return smooth_straight_feed(bp, feed, target, tags);
  return queue_straight(bp, kBlkLine, feed, target, tags);
}

int straight_traverse(BlockPlanner* bp, double feed, const double target[6], BlockTags tags) {
  // Has to come first: points held by the smoother precede this move, and queue_straight takes its
  // start from the newest block.
  flush_smoothing(bp);
  return queue_straight(bp, kBlkTraverse, feed, target, tags);
}

// Plans an arc or helix about centre. The sign of n sets the sense and its size the turns: 1 is
// counter-clockwise within one turn, 2 adds a full turn, and -1 and -2 do the same clockwise. A
// disabled axis that would have to move is reported by its number counted from 1.
int arc_feed(BlockPlanner* bp, double feed, const double T[6], const double centre[2], int n, BlockTags tags) {
  PlannedBlock* b = take_block(bp);
  if (!b) return kPlanNoBlock;
  double P[6];
  // Points held by the smoother are not blocks yet, so the last of them is the true start of the
  // arc.
  if (bp->smoothing_active && bp->smoothing_count > 0)
    std::memcpy(P, bp->smoothing_points[bp->smoothing_count - 1], sizeof(P));
  else
    block_start_point(bp, P);
  int p, q, l;
  // The block is taken before the checks, so each rejection has to give it back.
  auto fail = [&](int code) {
    release_block(bp, b);
    return code;
  };
  if (!plane_axes(bp->plane, &p, &q, &l)) return fail(kPlanBadPlane);
  if (std::fabs(T[l] - P[l]) > 1e-5 && !bp->axes[l].enabled) return fail(l + 1);
  for (int k = 3; k < 6; ++k)
    if (std::fabs(T[k] - P[k]) > 1e-5 && !bp->axes[k].enabled) return fail(k + 1);
  double c1 = centre[0], c2 = centre[1];
  double rs = hypot_safe(P[p] - c1, P[q] - c2);
  const double re = hypot_safe(T[p] - c1, T[q] - c2);
  // An end on the centre has no direction, so no arc can be formed.
  if (rs < 1e-5 || re < 1e-5) return fail(0);
  const double dp = T[p] - P[p], dq = T[q] - P[q];
  const double h = hypot_safe(dp, dq) / 2.0;
  // Radii differing by more than 1 are evened out by moving the centre onto the perpendicular
  // bisector of the chord; beyond 100 the arc is refused. From (0,0) to (10,0) about (4,5) the
  // radii are 6.40 and 7.81; the centre moves to (5,5) and both become 7.07.
  if (h > 0.001 && std::fabs(rs - re) > 1.0) {
    if (std::fabs(rs - re) > 100.0) return fail(kPlanArcRadii);
    const double m1 = (P[p] + T[p]) / 2.0, m2 = (P[q] + T[q]) / 2.0;
    if (std::fabs(dp) < 1e-5) {
      c2 = m2;  // chord parallel to the second axis: the bisector runs along the first
    } else if (std::fabs(dq / dp) < 1e-5) {
      c1 = m1;  // chord along the first axis: the bisector runs along the second
    } else {
      const double len = 2.0 * h;
      const double u1 = -dq / len, u2 = dp / len;  // bisector direction
      // Signed distance of the given centre from the chord's midpoint along the bisector. Keeping
      // only this part is a projection, so the centre moves as little as possible and stays on its
      // side.
      const double s = (c1 - m1) * u1 + (c2 - m2) * u2;
      c1 = m1 + s * u1;
      c2 = m2 + s * u2;
    }
    rs = hypot_safe(P[p] - c1, P[q] - c2);
  }
  double r = rs;
  double a0 = (std::fabs(P[p] - c1) + std::fabs(P[q] - c2) <= 1e-4) ? 0.0 : std::atan2(P[q] - c2, P[p] - c1);
  double a1 = (std::fabs(T[p] - c1) + std::fabs(T[q] - c2) <= 1e-4) ? 0.0 : std::atan2(T[q] - c2, T[p] - c1);
  a0 = mod_two_pi(a0);
  a1 = mod_two_pi(a1);
  std::memcpy(b->end_position, T, sizeof(b->end_position));
  for (int k = 0; k < 6; ++k)
    if (!bp->axes[k].enabled && k != p && k != q) b->end_position[k] = P[k];
  // The end is placed on the circle of the start radius, so it can differ slightly from the target
  // where small radius differences were accepted.
  b->end_position[p] = c1 + r * std::cos(a1);
  b->end_position[q] = c2 + r * std::sin(a1);
  // No circle with a radius below half the chord joins both points. A shortfall of up to 1 is made
  // good by raising the radius.
  if (r - h < -1.0) return fail(kPlanArcRadius);
  if (r < h) r = h;
  if (n < 1) {
    // The end angle is unwrapped to lie on the correct side of the start, and equal angles mean a
    // full circle. Clockwise with n = -1, from 0 to pi/2 becomes 0 to -3 pi/2.
    if (std::fabs(a1 - a0) < 1e-5) a1 -= kPlanTwoPi;
    if (a0 < a1) a1 -= kPlanTwoPi;
    a1 += (n + 1) * kPlanTwoPi;
  } else {
    // From 3 pi/2 to pi/2 the end becomes 5 pi/2, a sweep of pi for n = 1 and of 3 pi for n = 2.
    if (std::fabs(a1 - a0) < 1e-5) a1 += kPlanTwoPi;
    if (a1 < a0) a1 += kPlanTwoPi;
    a1 += (n - 1) * kPlanTwoPi;
  }
  const double s = (a1 - a0) * r;
  const double dh = b->end_position[l] - P[l];
  double rot[3];
  for (int i = 0; i < 3; ++i) rot[i] = b->end_position[3 + i] - P[3 + i];
  if (bp->smoothing_active) {
    const double tol = bp->smoothing_tolerance;
    // An arc below the tolerance in its sweep and rotary travel is sent on as a straight feed to
    // the target. Its block is released first, because straight_feed obtains what it needs itself.
    if (std::fabs(s) < tol && std::fabs(rot[0]) < tol && std::fabs(rot[1]) < tol && std::fabs(rot[2]) < tol) {
      release_block(bp, b);
      return straight_feed(bp, feed, T, tags);
    }
    // Held points come before the arc and have to be queued ahead of it.
    flush_smoothing(bp);
  }
  if (std::fabs(s) <= 1e-5) return fail(0);
  b->kind = kBlkArc;
  b->device_move_type = kBlkArc;
  b->programmed_feed = b->nominal_velocity = feed;
  // Length along the helix: a sweep of 40 with a rise of 30 gives 50.
  b->length = std::sqrt(dh * dh + s * s);
  b->start_direction[l] = dh / b->length;
  for (int i = 0; i < 3; ++i) b->start_direction[3 + i] = rot[i] / b->length;
  b->radius = r;
  b->start_angle = a0;
  b->end_angle = a1;
  b->plane = bp->plane;
  b->centre[0] = c1;
  b->centre[1] = c2;
  b->stop_at_end = 0;
  // Only outside TCP mode are the plane coordinates axis positions that can be held against device
  // limits. An axis without a device is treated as unbounded.
  if (!bp->tcp_mode) {
    const AxisDevice* dp_dev = bp->axes[p].device;
    const AxisDevice* dq_dev = bp->axes[q].device;
    const double big = kPlanDblMax;
    const int lim =
        arc_within_limits(b, dp_dev ? dp_dev->device_min_limit : -big, dp_dev ? dp_dev->device_max_limit : big,
                          dq_dev ? dq_dev->device_min_limit : -big, dq_dev ? dq_dev->device_max_limit : big);
    if (lim == 1) return fail(p == 0 ? kPlanArcLimitX : kPlanArcLimitY);
    if (lim == 2) return fail(q == 1 ? kPlanArcLimitY : kPlanArcLimitZ);
  }
  const bool ccw = n >= 1;
  arc_tangent(a0, ccw, &b->start_direction[p], &b->start_direction[q]);
  // The copy carries over the components across the plane and of the rotary axes, which do not
  // change along the arc. The in-plane pair is then replaced, so this order matters.
  std::memcpy(b->end_direction, b->start_direction, sizeof(b->end_direction));
  arc_tangent(a1, ccw, &b->end_direction[p], &b->end_direction[q]);
  std::memcpy(b->start_tangent, b->start_direction, sizeof(b->start_tangent));
  std::memcpy(b->end_tangent, b->end_direction, sizeof(b->end_tangent));
  const double rmax = std::max({std::fabs(rot[0]), std::fabs(rot[1]), std::fabs(rot[2])});
  if (bp->params.rotary_feed_handling && rmax > kPlanEps) {
    double delta[6];
    for (int k = 0; k < 6; ++k) delta[k] = b->end_position[k] - P[k];
    rotary_feed_scale(bp, b, delta, rmax, b->length);
  } else {
    b->feed_scale = 1.0;
  }
  b->stop_at_end = bp->mode <= 1 ? 1 : 0;
  block_dynamics(bp, b, true);
  return plan_motion_block(bp, b, tags);
}

// Returns 0 if the arc stays within the limits, otherwise 1 or 2 for the first or second plane
// axis. The end points alone are not enough: a half circle of radius 10 from angle 0 about the
// origin starts and ends at 0 on the second axis but reaches 10 between.
int arc_within_limits(const PlannedBlock* b, double min1, double max1, double min2, double max2) {
  const double r = b->radius;
  if (!(r > 0.0)) return 0;
  double a = std::remainder(b->start_angle, kPlanTwoPi);
  const double sweep_mag = b->length / r;
  const double sweep = (b->end_angle - b->start_angle) < 0.0 ? -sweep_mag : sweep_mag;
  const double c1 = b->centre[0], c2 = b->centre[1];
  const double s1 = c1 + r * std::cos(a), s2 = c2 + r * std::sin(a);
  const double e1 = c1 + r * std::cos(a + sweep), e2 = c2 + r * std::sin(a + sweep);
  const double hi1 = passes(a, sweep, 0.0) ? c1 + r : std::max(s1, e1);
  const double lo1 = passes(a, sweep, kPlanPi) ? c1 - r : std::min(s1, e1);
  const double hi2 = passes(a, sweep, kPlanPi / 2) ? c2 + r : std::max(s2, e2);
  const double lo2 = passes(a, sweep, -kPlanPi / 2) ? c2 - r : std::min(s2, e2);
  if (hi1 > max1 || lo1 < min1) return 1;
  if (hi2 > max2 || lo2 < min2) return 2;
  return 0;
}

void reapply_after_trim(BlockPlanner* bp, PlannedBlock* b, bool short_check) {
  if (b->kind == kBlkLine && b->length <= 1e-5) {
    const double L = b->length;
    b->length = std::max({std::fabs(L * b->start_direction[3]), std::fabs(L * b->start_direction[4]),
                          std::fabs(L * b->start_direction[5])});
  }
  // The nominal velocity goes back to run_feed before block_dynamics works with the new length.
  b->nominal_velocity = b->run_feed;
  block_dynamics(bp, b, short_check);
}

// Prepares the closed-form length of the quadratic curve. Its derivative is 2(D + tQ), so the
// speed is 2u sqrt(t^2 + 2At + w^2) with u = |Q|, A = D.Q/u^2 and w = |D|/u.
void blend_length_coefficients(const double S[6], const double C[6], const double E[6], double k[3]) {
  double Q[3], D[3];
  for (int i = 0; i < 3; ++i) {
    Q[i] = S[i] + E[i] - 2.0 * C[i];
    D[i] = C[i] - S[i];
  }
  double u = plan_norm3(Q), A = 0.0, w = 0.0;
  if (u > 1e-5) {
    w = plan_norm3(D) / u;
    A = (D[0] * Q[0] + D[1] * Q[1] + D[2] * Q[2]) / (u * u);
  }
  // With Q near zero, or D pointing against Q, the logarithm form cannot be used. u = 0 then marks
  // the straight case and A holds the chord length: points 0, 5, 10 on a line give 0, 10, 0.
  if (u <= 1e-5 || std::fabs(w + A) <= 1e-5) {
    const double es[3] = {E[0] - S[0], E[1] - S[1], E[2] - S[2]};
    u = 0.0;
    A = plan_norm3(es);
    w = 0.0;
  }
  k[0] = u;
  k[1] = A;
  k[2] = w;
}

void blend_coefficients(const double S[6], const double C[6], const double E[6], PlannedBlock* b) {
  // The derivative at t is the first coefficient plus t times the second, as block_position_at
  // uses it.
  for (int i = 0; i < 3; ++i) {
    b->blend_second_derivative[i] = 2.0 * (S[i] + E[i] - 2.0 * C[i]);
    b->blend_first_derivative[i] = 2.0 * (C[i] - S[i]);
  }
  blend_length_coefficients(S, C, E, b->arc_length_coefficients);
}

// Length from the start to parameter t, by the integral of that speed. For the corner (0,0),
// (1,0), (1,1), u is 1.414, A is -0.5 and w is 0.707, and t = 1 gives about 1.623.
double blend_length_at(const double k[3], const double S[6], const double C[6], const double E[6], double t) {
  const double u = k[0], A = k[1], w = k[2];
  if (u > 1e-5 && std::fabs(w + A) > 1e-5) {
    const double st = std::sqrt(t * t + 2.0 * A * t + w * w);
    const double num = A + t + st, den = A + w;
    double log_term = 0.0;
    if (num > 0.0 && den > 0.0) log_term = std::log(num / den);
    return u * ((A + t) * st - A * w + (w * w - A * A) * log_term);
  }
  const double es[3] = {E[0] - S[0], E[1] - S[1], E[2] - S[2]};
  const double cs[3] = {C[0] - S[0], C[1] - S[1], C[2] - S[2]};
  const double f = plan_norm3(es), g = plan_norm3(cs);
  // A chord no longer than the first leg means the curve doubles back, as with points 0, 10, 5, so
  // chord times t would not be its length. The huge value marks that.
  if (f <= g) return kPlanDblMax;
  return f * t;
}

double blend_arc_length(const double S[6], const double C[6], const double E[6], double t) {
  double k[3];
  blend_length_coefficients(S, C, E, k);
  return blend_length_at(k, S, C, E, t);
}

void blend_point(double t, const PlannedBlock* b, const double S[6], double out[6]) {
  const double a = (1.0 - t) * (1.0 - t), m = 2.0 * t * (1.0 - t), c = t * t;
  for (int k = 0; k < 6; ++k) {
    // The weights sum to 1, at t = 0.5 they are 0.25, 0.5 and 0.25. Axes outside the mask take the
    // end position at once.
    if ((b->axis_mask >> k) & 1u)
      out[k] = a * S[k] + m * b->control_point[k] + c * b->end_position[k];
    else
      out[k] = b->end_position[k];
  }
}

// Finds the tightest radius and where it occurs. The radius is smallest where the derivative is
// shortest, at t = -D.Q/|Q|^2 if that lies inside the curve, otherwise at one of the ends. Points
// in line span no area and give not a number, which callers must expect.
double blend_min_radius(const double S[6], const double C[6], const double E[6], double* parameter) {
  double D[3], F[3], Q[3];
  for (int i = 0; i < 3; ++i) {
    D[i] = C[i] - S[i];
    F[i] = E[i] - C[i];
    Q[i] = E[i] - 2.0 * C[i] + S[i];
  }
  const double cr[3] = {D[1] * F[2] - D[2] * F[1], D[2] * F[0] - D[0] * F[2], D[0] * F[1] - D[1] * F[0]};
  const double cross = plan_norm3(cr);
  const double area = cross / 2.0;
  *parameter = 0.0;
  if (!(area > 0.0)) return std::nan("");
  const double q2 = Q[0] * Q[0] + Q[1] * Q[1] + Q[2] * Q[2];
  const double dq = D[0] * Q[0] + D[1] * Q[1] + D[2] * Q[2];
  double ts;
  if (std::fabs(dq) <= 1e-5)
    ts = 0.0;
  else if (q2 <= 0.0)
    ts = std::nan("");
  else
    ts = -dq / q2;
  if (ts > 0.0 && ts < 1.0) {
    double mid[3];
    for (int i = 0; i < 3; ++i) mid[i] = C[i] - (S[i] + E[i]) / 2.0;
    const double m = plan_norm3(mid);
    *parameter = ts;
    // For the corner (0,0), (1,0), (1,1), ts is 0.5, cross is 1 and m is 0.707, giving a radius of
    // 0.707.
    return cross * cross / (4.0 * m * m * m);
  }
  const double r0 = std::pow(plan_norm3(D), 3) / area;
  const double r1 = std::pow(plan_norm3(F), 3) / area;
  if (r1 <= r0) {
    *parameter = 1.0;
    return r1;
  }
  *parameter = 0.0;
  return r0;
}

// Cuts a blend at t into two blends that trace the same curve. On success the caller receives both
// blocks and b is left as it was; with fewer than two blocks to be had the result is 1 and the
// outputs are not set.
int blend_split(BlockPlanner* bp, const double S[6], const PlannedBlock* b, double t, PlannedBlock** first,
                PlannedBlock** second) {
  PlannedBlock* f = take_block(bp);
  PlannedBlock* s = f ? take_block(bp) : nullptr;
  if (!f || !s) {
    release_block(bp, f);
    return 1;
  }
  // Copying the whole block would overwrite the serials, so they are put back. The links are
  // cleared because the copied ones would refer to the neighbours of b.
  const uint32_t fs = f->serial, ss = s->serial;
  *f = *b;
  *s = *b;
  f->serial = fs;
  s->serial = ss;
  f->newer = f->older = s->newer = s->older = nullptr;
  const double* C = b->control_point;
  const double* E = b->end_position;
  double c1[6], c2[6], mid[6];
  for (int k = 0; k < 6; ++k) {
    // Repeated interpolation gives the new control points and the shared point. With 0, 10, 10 and
    // t = 0.5 they are 5, 10 and 7.5.
    c1[k] = S[k] + t * (C[k] - S[k]);
    c2[k] = C[k] + t * (E[k] - C[k]);
    mid[k] = c1[k] + t * (c2[k] - c1[k]);
  }
  std::memcpy(f->control_point, c1, sizeof(c1));
  std::memcpy(f->end_position, mid, sizeof(mid));
  std::memcpy(s->control_point, c2, sizeof(c2));
  const double total = b->length;
  f->length = blend_arc_length(S, C, E, t);
  // Taken as the remainder, so that the two lengths add up to the length of b.
  s->length = total - f->length;
  // Each part runs over its own parameter from 0 to 1, so the coefficients of b do not fit either
  // of them.
  blend_coefficients(S, c1, mid, f);
  blend_coefficients(mid, c2, E, s);
  *first = f;
  *second = s;
  return 0;
}

// Takes the distance m off the end of a block, moving its end position back to match.
void trim_block_end(BlockPlanner* bp, PlannedBlock* v, double m) {
  const double L = v->length;
  if (v->kind == kBlkArc) {
    int p, q, l;
    if (plane_axes(v->plane, &p, &q, &l)) {
      const double a0 = v->start_angle, a1 = v->end_angle;
      // The angle shrinks in proportion to the length: 10 long with a sweep from 0 to 1 rad, cut
      // by 2, ends at 0.8.
      double ne = a0 + (1.0 - m / L) * (a1 - a0);
      const bool positive = a1 - a0 > 0.0;
      if (positive && ne < a0) ne += kPlanTwoPi;
      if (!positive && ne > a0) ne -= kPlanTwoPi;
      v->end_angle = ne;
      v->end_position[p] = v->centre[0] + v->radius * std::cos(ne);
      v->end_position[q] = v->centre[1] + v->radius * std::sin(ne);
      // The direction turns along an arc, so the new end needs its own tangent. A straight block
      // keeps its direction.
      arc_tangent(ne, positive, &v->end_direction[p], &v->end_direction[q]);
      v->end_position[l] -= m * v->start_direction[l];
      std::memcpy(v->end_tangent, v->end_direction, sizeof(v->end_tangent));
    }
  } else {
    for (int k = 0; k < 3; ++k) v->end_position[k] -= m * v->start_direction[k];
  }
  for (int k = 3; k < 6; ++k) {
    if (std::fabs(v->start_direction[k]) <= 1e-5) continue;
    // A cut longer than the block takes back only the block's own rotary travel, so the axis
    // returns to its start value and not past it.
    if (L < m) {
      v->end_position[k] -= v->start_direction[k] * L;
      v->start_direction[k] = v->end_direction[k] = 0.0;
    } else {
      v->end_position[k] -= v->start_direction[k] * m;
    }
  }
  // Changed only now, because the steps above work with the old length.
  v->length = L - m;
  reapply_after_trim(bp, v, false);
}

// The counterpart at the start. Since the block does not hold its start point, the moved point is
// returned in out, and the caller has to use it in place of S from then on.
void trim_block_start(BlockPlanner* bp, PlannedBlock* w, double h, const double S[6], double out[6]) {
  const double L = w->length;
  std::memcpy(out, S, sizeof(double) * 6);
  if (w->kind == kBlkArc) {
    int p, q, l;
    if (plane_axes(w->plane, &p, &q, &l)) {
      const double a0 = w->start_angle, a1 = w->end_angle;
      const double qf = L > 0.0 ? h / L : 0.0;
      const double ns = a0 + qf * (a1 - a0);
      const bool positive = a1 - a0 > 0.0;
      if (positive && w->end_angle < ns) w->end_angle += kPlanTwoPi;
      if (!positive && w->end_angle > ns) w->end_angle -= kPlanTwoPi;
      w->start_angle = ns;
      out[p] = w->centre[0] + w->radius * std::cos(ns);
      out[q] = w->centre[1] + w->radius * std::sin(ns);
      arc_tangent(ns, positive, &w->start_direction[p], &w->start_direction[q]);
      // Motion across the plane is even along the length, so it advances by its share per unit of
      // length.
      out[l] += h * w->start_direction[l];
      std::memcpy(w->start_tangent, w->start_direction, sizeof(w->start_tangent));
    }
  } else {
    for (int k = 0; k < 3; ++k) out[k] += h * w->start_direction[k];
  }
  for (int k = 3; k < 6; ++k) {
    if (std::fabs(w->start_direction[k]) <= 1e-5) continue;
    if (L < h) {
      out[k] += w->start_direction[k] * L;
      w->start_direction[k] = w->end_direction[k] = 0.0;
    } else {
      out[k] += w->start_direction[k] * h;
    }
  }
  w->length = L - h;
  reapply_after_trim(bp, w, false);
}

// Gives the position at distance d from the start S. Whatever a case does not set stays at S,
// which is also the result for other kinds of block.
void block_position_at(const PlannedBlock* b, const double S[6], double d, double out[6]) {
  std::memcpy(out, S, sizeof(double) * 6);
  switch (b->kind) {
    case kBlkLine:
    case kBlkTraverse:
      // The directions are per unit of block length, so d equal to the length lands on the end.
      for (int k = 0; k < 6; ++k)
        if ((b->axis_mask >> k) & 1u) out[k] = S[k] + b->start_direction[k] * d;
      return;
    case kBlkArc: {
      int p, q, l;
      if (!plane_axes(b->plane, &p, &q, &l) || !(b->length > 0.0)) return;
      // Angle, height and rotary axes all follow the same fraction of the length, so they arrive
      // together.
      const double f = d / b->length;
      const double a = b->start_angle + f * (b->end_angle - b->start_angle);
      out[p] = b->centre[0] + b->radius * std::cos(a);
      out[q] = b->centre[1] + b->radius * std::sin(a);
      out[l] = S[l] + f * (b->end_position[l] - S[l]);
      for (int k = 3; k < 6; ++k) out[k] = S[k] + f * (b->end_position[k] - S[k]);
      return;
    }
    case kBlkBlend: {
      // Curve parameter for the distance: Newton steps on the closed-form length, bracketed.
      const double* C = b->control_point;
      const double* E = b->end_position;
      double lo = 0.0, hi = 1.0, t = b->length > 0.0 ? d / b->length : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      double k[3];  // the same for every step: the curve does not change
      blend_length_coefficients(S, C, E, k);
      for (int i = 0; i < 30; ++i) {
        const double err = blend_length_at(k, S, C, E, t) - d;
        if (std::fabs(err) < 1e-4) break;
        // Length grows with t, so the sign of the error tells which side of the bracket to move
        // in.
        if (err > 0)
          hi = t;
        else
          lo = t;
        double dv[3];
        // The size of the derivative is the change of length per unit of t, which is the slope the
        // Newton step divides by.
        for (int c = 0; c < 3; ++c) dv[c] = b->blend_first_derivative[c] + b->blend_second_derivative[c] * t;
        const double speed = plan_norm3(dv);
        double nt = speed > 0.0 ? t - err / speed : 0.5 * (lo + hi);
        // A step that leaves the bracket is replaced by its midpoint. Written as a negated test,
        // it also catches a result that is not a number.
        if (!(nt > lo && nt < hi)) nt = 0.5 * (lo + hi);
        t = nt;
      }
      blend_point(t, b, S, out);
      return;
    }
    default: return;
  }
}
