// Seven-phase jerk-limited path velocity profile of one block, and its execution record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "block_planner.h"

namespace {

// Jerk ratio for a speed change dv at acceleration a (per time unit). A change that full acceleration completes
// within 4 to 8 time units gets no jerk phases at all: they would last only a sample or two and the ramp would
// show as steps. Above 8 units the ratio climbs back towards the block's own, (dv - 8a) / (dv - 4a) -> 1; below
// 4 units the quotient exceeds 1 and the block's ratio stays, the ramp being too short to matter.
double reduced_ratio(double dv, double a, double ratio) {
  const double den = dv - 4.0 * a;
  const double r = den != 0.0 ? (dv - 8.0 * a) / den : 0.0;
  return std::clamp(r, 0.0, ratio);
}

struct Ramp {
  double tj;   // duration of each jerk phase
  double tc;   // duration of the constant-acceleration phase
  double acc;  // signed acceleration of the constant phase
  double distance;
};

// The trapezoid of acceleration averages (1 - ratio / 2) * amax, which fixes the total time tau =
// 2 * tj + tc. From 0 to 150 at amax 1000 and ratio 0.5 the mean is 750, so tau is 0.2, tj 0.05,
// tc 0.1 and the distance 15. An unchanged speed or a rate that is not positive gives an empty
// ramp.
Ramp make_ramp(double v0, double v1, double amax, double ratio) {
  Ramp r{0.0, 0.0, 0.0, 0.0};
  const double dv = v1 - v0;
  if (dv == 0.0 || !(amax > 0.0)) return r;
  const double mean = (1.0 - ratio / 2.0) * amax;
  const double tau = std::fabs(dv) / mean;
  r.tj = ratio * tau / 2.0;
  r.tc = (1.0 - ratio) * tau;
  r.acc = dv > 0.0 ? amax : -amax;
  r.distance = (v0 + v1) / 2.0 * tau;
  return r;
}

struct State {
  double t, s, v, a;
};

// Position is updated first and acceleration last, because each line needs the values from the
// start of the step.
void advance(State& st, double dt, double j) {
  st.s += st.v * dt + st.a * dt * dt / 2.0 + j * dt * dt * dt / 6.0;
  st.v += st.a * dt + j * dt * dt / 2.0;
  st.a += j * dt;
  st.t += dt;
}

}  // namespace

// Works on a local copy and writes *pr only on success, so a failed plan leaves the profile in use
// untouched. Returns 0, -2 for a zero length entered at speed, or 2 when no valid profile results.
int plan_profile(PathProfile* pr, double vs, double L, double vr, double vc, double a, double d, double ra, double rd,
                 bool free_end) {
  if (ra > 0.0 && vs < vc) ra = reduced_ratio(vc - vs, a, ra);
  // Both ramps share one rd. If the block starts above cruise speed, the first ramp brakes too and
  // its speed change decides the ratio.
  if (rd > 0.0) {
    if (vs > vc)
      rd = reduced_ratio(vs - vc, d, rd);
    else if (vc > vr)
      rd = reduced_ratio(vc - vr, d, rd);
  }
  PathProfile p;
  std::memset(&p, 0, sizeof(p));
  p.vs = vs;
  p.length = L;
  p.vr = vr;
  p.a = a;
  p.d = d;
  p.ra = ra;
  p.rd = rd;
  if (L == 0.0) {
    if (vs != 0.0) return -2;
    p.current_phase = 1;
    *pr = p;
    return 0;
  }
  if (!(a > 0.0) || !(d > 0.0) || !(L > 0.0)) return 2;  // no rate to change speed with
  double ae = (1.0 - ra / 2.0) * a;
  double de = (1.0 - rd / 2.0) * d;
  // Since the ramps are symmetric in time, v² = vs² ± 2 * mean rate * L holds exactly. vu is thus
  // the highest speed reachable within L and vd the lowest, 0 when the block can stop inside it.
  const double vu = std::sqrt(2.0 * ae * L + vs * vs);
  const double rad = vs * vs - 2.0 * de * L;
  const double vd = rad > 0.0 ? std::sqrt(rad) : 0.0;
  double vt, ve;
  Ramp first{}, last{};
  if (vd <= vr) {
    ve = std::max(std::min({vr, vu, vc}), vd);
    // Solves for the peak speed at which accelerating and braking together use up exactly L. With
    // vs = ve = 0, ae = de = 1000 and L = 10, r2 is 10000 and the peak 100; a cruise speed of 150
    // is then never reached.
    const double r2 = (ve * ve / (2.0 * de) + vs * vs / (2.0 * ae) + L) * 2.0 * ae * de / (ae + de);
    const double vp = r2 > 0.0 ? std::sqrt(r2) : kPlanDblMax;
    vt = std::min(vp, std::max(std::min(vc, vu), vd));
    if (ve > vt) ve = vt;
    first = vs < vt ? make_ramp(vs, vt, a, ra) : make_ramp(vs, vt, d, rd);
    if (ve < vt) last = make_ramp(vt, ve, d, rd);
  } else {
    // Even full braking leaves the block faster than vr, so a single ramp fills the whole length.
    // With jerk phases, they are dropped and the rate follows from the distance: 100 to 0 over 4
    // gives 1250. Without them the end speed gives way to vd. A gap below 0.001 only adjusts d.
    ve = vr;
    if (vd - vr >= 0.001 && rd > 0.0) {
      rd = 0.0;
      d = (vs * vs - vr * vr) / (2.0 * L);
    } else if (vd - vr >= 0.001) {
      ve = vd;
    } else {
      d = (vs * vs - vr * vr) / (2.0 * L) / (1.0 - rd / 2.0);
    }
    p.d = d;
    p.rd = rd;
    de = (1.0 - rd / 2.0) * d;
    vt = vs;
    last = make_ramp(vt, ve, d, rd);
  }
  double length = L;
  double cruise_time = 0.0;
  const double ramps = first.distance + last.distance;
  // A stop may end before the block does, so the expected length shrinks to the braking distance.
  if (free_end && vt == 0.0) {
    length = ramps;
  } else if (L > ramps) {
    if (!(vt > 0.0)) return 2;  // a cruise at rest never ends
    cruise_time = (L - ramps) / vt;
  }
  const double j1 = first.tj > 0.0 ? first.acc / first.tj : 0.0;
  const double j2 = last.tj > 0.0 ? last.acc / last.tj : 0.0;
  const double dur[7] = {first.tj, first.tc, first.tj, cruise_time, last.tj, last.tc, last.tj};
  const double jerk[7] = {j1, 0.0, -j1, 0.0, j2, 0.0, -j2};
  const double a_start[7] = {0.0, first.acc, first.acc, 0.0, 0.0, last.acc, last.acc};
  State st{0.0, 0.0, vs, 0.0};
  for (int i = 0; i < 7; ++i) {
    // Takes the acceleration from the table instead of the integrated value, so rounding does not
    // carry into the next phase.
    st.a = a_start[i];
    p.rec[i] = {st.t, st.s, st.v, st.a, jerk[i]};
    advance(st, dur[i], jerk[i]);
  }
  st.a = 0.0;
  p.rec[7] = {st.t, st.s, st.v, 0.0, 0.0};
  p.rec[8] = p.rec[7];
  // Also catches ramps longer than the block, for which no cruise time was set.
  if (std::fabs(st.s - length) > 0.005) return 2;
  p.current_phase = 1;
  *pr = p;
  return 0;
}

// The phase search resumes at current_phase and only moves forward, so t must not decrease until a
// new plan sets the phase back to 1. Returns 1 with the end state once t is past the end; the end
// time itself still gives 0.
int evaluate_profile(PathProfile* pr, double t, double* s, double* v, double* acc) {
  int ph = pr->current_phase < 1 ? 1 : pr->current_phase;
  while (ph < 7 && t > pr->rec[ph].time) ++ph;
  if (t > pr->rec[7].time) {
    *s = pr->rec[8].position;
    *v = pr->rec[8].velocity;
    *acc = pr->rec[8].acceleration;
    pr->current_phase = 7;
    return 1;
  }
  pr->current_phase = ph;
  const PathPhaseRecord& r = pr->rec[ph - 1];
  const double tau = t - r.time;
  *acc = r.acceleration + r.jerk * tau;
  *v = r.velocity + r.acceleration * tau + r.jerk * tau * tau / 2.0;
  *s = r.position + r.velocity * tau + r.acceleration * tau * tau / 2.0 + r.jerk * tau * tau * tau / 6.0;
  return 0;
}

double profile_duration(const PathProfile* pr) { return pr->rec[8].time; }

int start_profile(ExecRecord* ex, double L, double vc, double vmax, double vr, double a, double d, double ra,
                  double rd) {
  ex->exec_length = L;
  ex->exec_cruise = vc;
  ex->exec_max_velocity = vmax;
  ex->exec_end_velocity = vr;
  ex->exec_accel = a;
  ex->exec_decel = d;
  // The profile counts positions from 0, so this keeps the block distance at which it begins.
  ex->exec_replan_distance = ex->exec_distance;
  const int r = plan_profile(&ex->profile, ex->exec_velocity, L, vr, vc, a, d, ra, rd, false);
  if (r == 0) {
    ex->exec_state = kExecProfile;
    ex->exec_time = 0.0;
  }
  return r;
}

// Replans the rest of the block with cruise speed 0 and no jerk on the acceleration side. If the
// rest is too short to stop in, the profile runs to the block end and leaves it at speed.
int plan_stop(ExecRecord* ex, double decel, double decel_ratio) {
  double rest = ex->exec_length - ex->exec_distance;
  if (rest < 0.0) rest = 0.0;
  const int r = plan_profile(&ex->profile, ex->exec_velocity, rest, ex->exec_end_velocity, 0.0, ex->exec_accel, decel,
                             0.0, decel_ratio, true);
  if (r == 0) {
    ex->exec_replan_distance = ex->exec_distance;
    ex->exec_time = 0.0;
    ex->exec_state = kExecProfile;
  }
  return r;
}

namespace {

bool feed_kind(uint32_t k) { return k == kBlkArc || k == kBlkLine || k == kBlkBlend; }

void velocity_targets(const BlockPlanner* bp, const PlannedBlock* o, double* vc, double* ve) {
  const ExecRecord& ex = bp->exec;
  if (ex.velocity_mode == 1) {
    *vc = o->nominal_velocity;
    *ve = o->end_velocity;
    return;
  }
  if (ex.velocity_mode != 0) {
    *vc = *ve = 0.0;
    return;
  }
  const double ovr = o->kind == kBlkTraverse ? ex.exec_rapid_override : ex.exec_feed_override;
  *vc = std::min(ovr * o->run_feed, o->max_velocity);
  double vn = 0.0;
  // Blocks that are neither feed nor traverse are skipped. Without a later motion block vn stays 0
  // and the path ends at rest.
  for (const PlannedBlock* n = o->newer; n; n = n->newer) {
    if (feed_kind(n->kind)) {
      vn = std::min(ex.exec_feed_override * n->run_feed, n->max_velocity);
      break;
    }
    if (n->kind == kBlkTraverse) {
      vn = std::min(ex.exec_rapid_override * n->run_feed, n->max_velocity);
      break;
    }
  }
  *ve = std::min({*vc, o->end_velocity, vn});
}

}  // namespace

// The distances are cleared before start_profile, which copies exec_distance, while exec_velocity
// is kept so that speed carries over from the previous block.
int start_block(BlockPlanner* bp) {
  PlannedBlock* o = bp->oldest;
  if (!o) return -1;
  ExecRecord& ex = bp->exec;
  executing_joint_target(bp, ex.joint_target);
  std::memcpy(ex.start_point, bp->tcp_mode ? bp->tcp_position : bp->joint_position, sizeof(ex.start_point));
  ex.exec_progress = 0.0;
  ex.exec_distance = 0.0;
  ex.exec_replan_distance = 0.0;
  ex.applying_override = o->kind == kBlkTraverse ? &ex.exec_rapid_override : &ex.exec_feed_override;
  double vc, ve;
  velocity_targets(bp, o, &vc, &ve);
  const int r = start_profile(&ex, o->length, vc, o->max_velocity, ve, o->accel_limit, o->decel_limit,
                              o->accel_jerk_ratio, o->decel_jerk_ratio);
  if (r == 0) {
    bp->flags |= kPlanProfileReady;
    return 0;
  }
  // The planned limits failed, so this tries a plain braking ramp to rest at max_acceleration. The
  // caller still gets the error code.
  plan_profile(&ex.profile, ex.exec_velocity, o->length - ex.exec_distance, 0.0, 0.0, o->max_acceleration,
               o->max_acceleration, 0.0, 0.0, true);
  ex.exec_time = 0.0;
  ex.exec_state = kExecFailedPlan;
  return r;
}

int block_velocity_targets(const BlockPlanner* bp, double* vc, double* ve) {
  if (!bp->oldest) return -1;
  velocity_targets(bp, bp->oldest, vc, ve);
  return 0;
}

void set_override(BlockPlanner* bp, int kind, double x) {
  ExecRecord& ex = bp->exec;
  const bool running = (bp->flags & kPlanRunning) != 0;
  if (!running) {
    ex.time_factor = x;
    ex.time_factor_rate = 0.0;
    const double r = bp->sample_period > 0.0 ? 1.0 / bp->sample_period : 0.0;
    ex.rate_limit_up = ex.rate_limit_down = r;
  }
  double& slot = kind == 0 ? ex.exec_feed_override : ex.exec_rapid_override;
  const uint32_t k = bp->oldest ? bp->oldest->kind : static_cast<uint32_t>(kBlkEnd);
  const bool applies = kind == 0 ? feed_kind(k) : k == kBlkTraverse;
  // The executing block does not use this override, so the value is only stored for later blocks.
  if (!applies) {
    slot = x;
    return;
  }
  if (ex.velocity_mode == 1) {
    slot = x;
    return;
  }
  if (ex.velocity_mode != 0) return;
  if (!running || ex.exec_phase == kPhaseStopped) {
    slot = x;
    return;
  }
  const double change = std::fabs(x - slot);
  // Small changes are not worth a replan, but exact 0 and 1 must be reached: 0.5 to 0.505 is
  // ignored, 0.995 to 1 is taken. Ignored steps leave the slot alone, so slow drift still adds up
  // to a change.
  if (change < 0.01 && !((x == 0.0 || x == 1.0) && change > kPlanEps)) return;
  if (ex.exec_state == kExecProfile || ex.exec_state == kExecReplan) {
    slot = x;
    // Only requests the new plan; the profile itself is not touched here.
    ex.exec_state = kExecReplan;
  } else if (ex.exec_state == kExecIdle || ex.exec_state == kExecReserved2) {
    slot = x;
  }
}
