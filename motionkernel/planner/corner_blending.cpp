// Corner blending in the continuous mode: the corner between the last motion block and a
// new block is cut back on both sides and joined by a quadratic blend curve.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "block_planner.h"
#include "plan_math.h"

namespace {

void copy_block(PlannedBlock* dst, const PlannedBlock* src) {
  const uint32_t serial = dst->serial;
  *dst = *src;
  dst->serial = serial;
  dst->newer = dst->older = nullptr;
}

// Puts `v` (or nothing) in the place of `p` in the queue and gives `p` back.
void replace_in_queue(BlockPlanner* bp, PlannedBlock* p, PlannedBlock* v) {
  PlannedBlock* older = p->older;
  PlannedBlock* newer = p->newer;
  if (v) {
    v->older = older;
    v->newer = newer;
    v->queue_seq = p->queue_seq;
    if (older) older->newer = v;
    if (newer) newer->older = v;
    if (bp->oldest == p) bp->oldest = v;
    if (bp->newest == p) bp->newest = v;
    if (bp->pass_cursor == p) bp->pass_cursor = v;
  } else {
    if (older) older->newer = newer;
    if (newer) newer->older = older;
    if (bp->oldest == p) bp->oldest = newer;
    if (bp->newest == p) bp->newest = older;
    if (bp->pass_cursor == p) bp->pass_cursor = older;
  }
  p->newer = p->older = nullptr;
  release_block(bp, p);
}

}  // namespace

int blend_corner(BlockPlanner* bp, PlannedBlock* P, PlannedBlock* N) {
  // Junction limit of the plain corner.
  double o;
  if (straight_junction(bp, P, N))
    o = kPlanDblMax;
  else
    o = P->stop_at_end ? 0.0 : corner_rule(bp, P, N);
  P->junction_velocity = o;
  if (o >= P->nominal_velocity) {
    append(bp, N);
    return 0;
  }
  // Working blocks: copies of P, P and N, so not cleared first.
  PlannedBlock* V = take_block_to_overwrite(bp);
  PlannedBlock* B = V ? take_block_to_overwrite(bp) : nullptr;
  PlannedBlock* W = B ? take_block_to_overwrite(bp) : nullptr;
  if (!W) {
    release_block(bp, B);
    release_block(bp, V);
    return kPlanNoBlock;
  }
  auto abandon = [&]() {
    release_block(bp, V);
    release_block(bp, B);
    release_block(bp, W);
    append(bp, N);
    return 0;
  };
  copy_block(V, P);
  copy_block(B, P);
  copy_block(W, N);
  const uint16_t mask = static_cast<uint16_t>(P->axis_mask | N->axis_mask);

  // Blend lengths. nd is the cosine of the corner's angle (between the way back along P and the
  // way on along N).
  double nd = 0.0;
  for (int k = 0; k < 3; ++k)
    if ((mask >> k) & 1u) nd -= P->end_tangent[k] * N->start_tangent[k];
  nd = std::clamp(nd, -1.0, 1.0);
  double I = bp->blending_tolerance;
  // Between two lines the curve's middle passes the corner at (cut length / 2) x cos(angle / 2):
  // stretching the cut by 1 / cos(angle / 2) keeps that distance at no more than half the tolerance, whatever
  // the angle.
  const double half = std::sqrt((nd + 1.0) / 2.0);
  if (P->kind == kBlkLine && N->kind == kBlkLine && half > 1e-5) I = I / half;
  double m, h;
  // N keeps at least half its length for the corner at its far end.
  if (P->older && std::acos(nd) <= 1.5707963267948966) {
    m = std::min(I, P->length);
    h = std::min(N->length / 2.0, I);
  } else {
    m = h = std::min({I, P->length, N->length / 2.0});
  }
  if (!rotary_jump_ok(bp, P, N, 1.0)) {
    // A cut of length m turns rotary axis k by m |direction k|: no more than the blend may turn it.
    const double R = bp->params.blend_max_rotary;
    for (int k = 3; k < 6; ++k) {
      if (!((mask >> k) & 1u)) continue;
      if (std::fabs(P->end_direction[k]) > 0.0) m = std::min(m, R / std::fabs(P->end_direction[k]));
      if (std::fabs(N->start_direction[k]) > 0.0) h = std::min(h, R / std::fabs(N->start_direction[k]));
    }
  }
  if (!(m > 1e-5) || !(h > 1e-5)) return abandon();

  // Shorten both blocks.
  double corner[6], S[6], E[6];
  std::memcpy(corner, P->end_position, sizeof(corner));
  trim_block_end(bp, V, m);
  trim_block_start(bp, W, h, corner, E);
  std::memcpy(S, V->end_position, sizeof(S));

  // Control point: the corner itself between lines, else where the two tangents meet, so that the
  // curve leaves V and joins W without a kink.
  double C[6];
  if (P->kind == kBlkLine && N->kind == kBlkLine) {
    std::memcpy(C, P->end_position, sizeof(C));
  } else {
    const double* vt = V->end_tangent;
    const double* wt = W->start_tangent;
    const double x[3] = {vt[1] * wt[2] - vt[2] * wt[1], vt[2] * wt[0] - vt[0] * wt[2], vt[0] * wt[1] - vt[1] * wt[0]};
    if (plan_norm3(x) < 1e-6) return abandon();  // parallel tangents never meet
    // S + s vt = E + t wt solved with the largest component of the cross product (the best conditioned).
    const double es[3] = {E[0] - S[0], E[1] - S[1], E[2] - S[2]};
    const double y[3] = {es[1] * wt[2] - es[2] * wt[1], es[2] * wt[0] - es[0] * wt[2], es[0] * wt[1] - es[1] * wt[0]};
    int i = 0;
    for (int c = 1; c < 3; ++c)
      if (std::fabs(x[c]) > std::fabs(x[i])) i = c;
    const double s = y[i] / x[i];
    for (int c = 0; c < 3; ++c) C[c] = S[c] + s * vt[c];
    for (int c = 3; c < 6; ++c) C[c] = P->end_position[c];
    const double se[3] = {S[0] - E[0], S[1] - E[1], S[2] - E[2]};
    const double ec[3] = {E[0] - C[0], E[1] - C[1], E[2] - C[2]};
    const double cs[3] = {C[0] - S[0], C[1] - S[1], C[2] - S[2]};
    // Tangents that meet farther away than the two ends are apart would make the curve bulge out.
    if (plan_norm3(se) < plan_norm3(ec) || plan_norm3(se) < plan_norm3(cs)) return abandon();
  }

  // The blend block.
  B->kind = kBlkBlend;
  B->device_move_type = kBlkBlend;
  std::memcpy(B->start_tangent, V->end_tangent, sizeof(B->start_tangent));
  std::memcpy(B->end_tangent, W->start_tangent, sizeof(B->end_tangent));
  std::memcpy(B->control_point, C, sizeof(C));
  std::memcpy(B->end_position, E, sizeof(E));
  B->nominal_velocity = std::min(V->nominal_velocity, W->nominal_velocity);
  B->run_feed = std::min(V->run_feed, W->run_feed);
  blend_coefficients(S, C, E, B);
  B->length = blend_length_at(B->arc_length_coefficients, S, C, E, 1.0);
  if (B->length > 1.7976931348623158e307) return abandon();
  // The curve's middle point; the chords S-M and M-E give each axis's share of the motion in either half.
  double M[6];
  {
    const double a = 0.25, mm = 0.5, c = 0.25;
    for (int k = 0; k < 6; ++k) M[k] = a * S[k] + mm * C[k] + c * E[k];
  }
  const double l1[3] = {M[0] - S[0], M[1] - S[1], M[2] - S[2]};
  const double l2[3] = {E[0] - M[0], E[1] - M[1], E[2] - M[2]};
  const double n1 = plan_norm3(l1), n2 = plan_norm3(l2);
  B->axis_mask = 0;
  for (int k = 0; k < 6; ++k) {
    const bool en = bp->axes[k].enabled;
    B->start_direction[k] = (en && n1 > 0.0) ? (M[k] - S[k]) / n1 : 0.0;
    B->end_direction[k] = (en && n2 > 0.0) ? (E[k] - M[k]) / n2 : 0.0;
    if (std::fabs(B->start_direction[k]) > 1e-5 || std::fabs(B->end_direction[k]) > 1e-5)
      B->axis_mask |= static_cast<uint16_t>(1u << k);
  }

  // Limits of the curve: the axis with the largest share of the motion sets the path's acceleration g and
  // speed f.
  double g = kPlanDblMax;
  double f = std::min(V->max_velocity, W->max_velocity);
  for (int k = 0; k < 6; ++k) {
    if (!((B->axis_mask >> k) & 1u)) continue;
    const double dm = std::max(std::fabs(B->start_direction[k]), std::fabs(B->end_direction[k]));
    const double ovr = k < 3 ? bp->params.blend_override_linear : bp->params.blend_override_rotary;
    g = std::min(g, bp->axes[k].acceleration * ovr / dm);
    f = std::min(f, bp->axes[k].max_velocity / dm);
  }
  double apex_t = 0.0;
  const double rho = blend_min_radius(S, C, E, &apex_t);
  if (std::isnan(rho) || rho < 1.0) return abandon();  // tighter than one length unit: no usable curve
  B->apex_parameter = apex_t;

  // Velocities. A rotary axis must reach its speed within its half of the curve (v^2 = 2 a d, d the
  // share q of the length on P's side, 1 - q on N's).
  const double q = m / (m + h);
  const double Y = B->length;
  const double rovr = bp->params.blend_override_rotary;
  for (int k = 3; k < 6; ++k) {
    if (!((B->axis_mask >> k) & 1u)) continue;
    const double acc = bp->axes[k].acceleration;
    if (std::fabs(B->start_direction[k]) > kPlanEps)
      f = std::min(f, std::sqrt(2.0 * Y * q * acc * rovr / std::fabs(B->start_direction[k])));
    if (std::fabs(B->end_direction[k]) > kPlanEps)
      f = std::min(f, std::sqrt(2.0 * Y * (1.0 - q) * acc * rovr / std::fabs(B->end_direction[k])));
  }
  B->max_velocity = f;
  B->junction_velocity = kPlanDblMax;
  // The centripetal (v^2 / rho) and the tangential acceleration each get g / sqrt(2), so that together
  // they never exceed g at the tightest point.
  B->apex_velocity = std::min(f, std::sqrt(g * kPlanSqrtHalf * rho));
  B->accel_limit = std::min(bp->accel_max, kPlanSqrtHalf * g);
  B->decel_limit = std::min(bp->decel_max, kPlanSqrtHalf * g);
  B->accel_jerk_ratio = bp->accel_jerk_ratio;
  B->decel_jerk_ratio = bp->decel_jerk_ratio;
  // The jerk phases (the ratio's share of a ramp) run at half the acceleration on average.
  B->mean_acceleration = (1.0 - B->accel_jerk_ratio / 2.0) * B->accel_limit;
  B->mean_deceleration = (1.0 - B->decel_jerk_ratio / 2.0) * B->decel_limit;
  B->short_block = 0;

  // A fully consumed previous block disappears.
  if (V->length < 1e-5) {
    release_block(bp, V);
    V = nullptr;
  }

  // Commit only with a real gain and enough look-ahead; never under the executing block. The
  // curve gains only when its apex is faster than the plain corner would be.
  const bool running = (bp->flags & kPlanRunning) != 0;
  if (!(B->nominal_velocity > 0.001) || !(P->junction_velocity < B->apex_velocity) || (running && bp->in_use <= 9) ||
      (running && P == bp->oldest)) {
    return abandon();
  }

  // Commit.
  PlannedBlock* after = P->newer;  // non-motion blocks queued after P
  replace_in_queue(bp, P, V);
  if (V) {
    V->junction_velocity = kPlanDblMax;
    bp->last_motion = V;
  } else {
    PlannedBlock* lm = after ? after->older : bp->newest;
    while (lm && !(is_motion_kind(lm->kind) && lm->length > kPlanEps)) lm = lm->older;
    bp->last_motion = lm;
  }
  const double* endpos = V ? V->end_position : (bp->last_motion ? bp->last_motion->end_position : S);
  for (PlannedBlock* x = after; x; x = x->newer) std::memcpy(x->end_position, endpos, sizeof(x->end_position));
  release_block(bp, N);

  // Finish the blend at its tightest point: the apex speed holds there, and either side is limited to
  // the speed reachable from it over that side's length: sqrt(apex^2 + 2 x mean acceleration x length).
  const double a = B->apex_velocity, t = B->apex_parameter;
  PlannedBlock* lm = bp->last_motion;
  PlannedBlock* first = nullptr;
  PlannedBlock* second = nullptr;
  if (t < 0.001) {
    const double e = std::sqrt(2.0 * B->mean_acceleration * B->length + a * a);
    B->max_velocity = B->nominal_velocity = std::min(B->max_velocity, e);
    B->run_feed = std::min(B->run_feed, e);
    if (lm) lm->junction_velocity = std::min(lm->junction_velocity, a);
    B->junction_velocity = B->nominal_velocity;
    first = B;
  } else if (t > 0.999) {
    if (lm) {
      const double e = std::sqrt(2.0 * B->mean_deceleration * B->length + a * a);
      B->max_velocity = B->nominal_velocity = std::min(B->max_velocity, e);
      B->run_feed = std::min(B->run_feed, e);
      lm->junction_velocity = std::min(lm->junction_velocity, e);
    }
    B->junction_velocity = a;
    first = B;
  } else if (blend_split(bp, S, B, t, &first, &second) == 0) {
    if (lm) {
      first->max_velocity = std::min(B->max_velocity, std::sqrt(2.0 * B->mean_deceleration * first->length + a * a));
      first->nominal_velocity = std::min(first->nominal_velocity, first->max_velocity);
      lm->junction_velocity = std::min(lm->junction_velocity, first->max_velocity);
    }
    first->junction_velocity = a;
    const double v2 = std::min(B->max_velocity, std::sqrt(2.0 * B->mean_acceleration * second->length + a * a));
    second->max_velocity = second->nominal_velocity = second->junction_velocity = v2;
    second->run_feed = B->run_feed;
    release_block(bp, B);
  } else {
    // No blocks for the split: keep one curve, limited to its apex speed throughout.
    B->max_velocity = B->nominal_velocity = std::min(B->max_velocity, a);
    B->run_feed = std::min(B->run_feed, a);
    if (lm) lm->junction_velocity = std::min(lm->junction_velocity, a);
    B->junction_velocity = a;
    first = B;
    second = nullptr;
  }
  append(bp, first);
  if (second) append(bp, second);
  append(bp, W);
  return 0;
}
