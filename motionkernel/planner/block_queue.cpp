// Block pool, queue and look-ahead velocity planning.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "block_planner.h"
#include "plan_math.h"

namespace {

// Keeps a fixed pool of blocks, links the ones in use into a queue from oldest to newest, and
// plans the speed at the joints between motion blocks. A command takes a block, fills it and hands
// it to plan_block, which sets the exit speed of the previous motion and then either blends the
// corner or calls append. Append triggers backward_pass, which works out how fast a block can get
// by its end and how early braking must begin. Both share last_motion and pass_cursor in the
// planner, so planner_create must succeed first and a released block must not stay referenced
// there.
constexpr double kDegPerRad = 57.29577951308232;

// The pool holds six blocks more than take_block ever hands out, as the board's pool does: the free ring
// then never runs empty, so its read and write indices never meet and a full ring cannot pass for an empty one.
constexpr uint64_t kSpareBlocks = 6;

uint64_t ring_size(const BlockPlanner* bp) { return bp->capacity + kSpareBlocks; }

// Bit k of an axis mask stands for axis k: bits 0 to 2 are the linear axes, bits 3 to 5 the rotary
// ones (0x38).
bool moves(uint16_t mask, int k) { return (mask >> k) & 1u; }

// Nearest older motion block, passing over transparent kinds, stopping at barriers.
PlannedBlock* older_motion(PlannedBlock* b) {
  for (PlannedBlock* q = b->older; q; q = q->older) {
    switch (q->kind) {
      case kBlkArc:
      case kBlkLine:
      case kBlkTraverse:
      case kBlkBlend: return q;
      // A barrier gives the same answer as the start of the queue. backward_pass therefore plans
      // the motion after it as starting from rest.
      case kBlkMode:
      case kBlkDwell:
      case kBlkDynamics:
      case kBlkReserved15: return nullptr;
      default: break;
    }
  }
  return nullptr;
}

// Lowers the feed of f to the smallest junction speed met over the following short blocks, so that
// speed does not pump up and down between them. The scan ends after ten steps, at the end of the
// queue, or once the summed length passes short_window.
void flatten_from(BlockPlanner* bp, PlannedBlock* f) {
  const double lw = bp->params.short_window;
  const double vm = bp->params.short_min_speed;
  double d = f->nominal_velocity;
  if (f->length > lw) {
    f->run_feed = d;
    return;
  }
  double sum = f->length;
  PlannedBlock* g = f;
  double e = std::min(g->junction_velocity, d);
  bool ended_low = false;
  int steps = 0;
  for (;;) {
    // A junction below short_min_speed is a real slowdown and must not drag the whole run down, so
    // the last value before it is used. With nominal 50, minimum 1 and junctions 40, 20 and 0.5,
    // the result is 20.
    if (e < vm) {
      ended_low = true;
      break;
    }
    if (!g->newer || steps >= 10) break;
    g = g->newer;
    ++steps;
    sum += g->length;
    if (sum > lw) break;
    d = e;
    e = std::min(g->junction_velocity, d);
  }
  const double v = ended_low ? d : e;
  f->run_feed = f->nominal_velocity = v;
}

}  // namespace

bool is_motion_kind(uint32_t kind) {
  return kind == kBlkArc || kind == kBlkLine || kind == kBlkTraverse || kind == kBlkBlend;
}

// Fields not assigned below stay zero from the memset; rotary_feed_handling, for one, starts
// switched off.
void planner_default_parameters(PlannerParameters* p) {
  std::memset(p, 0, sizeof(*p));
  p->cotangency_threshold = 0.0;
  p->max_override = 1.5;
  p->traverse_kin_override = 1.0;
  p->cornering_min_speed = 0.0;
  p->corner_override_linear = p->corner_override_rotary = 1.0;
  p->blend_override_linear = p->blend_override_rotary = 1.0;
  p->chord_error = 100.0;
  p->traverse_dynamics = 1;
  p->short_min_speed = 1.0;
  p->short_window = 100.0;
  p->short_window_on = 0;
  p->blend_max_rotary = 1000.0;
  p->blend_tcp_threshold = 0.0;
}

// Zeroes bp before anything else, so it may be uninitialised, but a planner that still owns
// buffers has to go through planner_destroy first. The zeroing also lets the failure path free
// whichever of the two buffers was obtained. On false, bp owns nothing.
bool planner_create(BlockPlanner* bp, uint64_t capacity, double sample_period) {
  std::memset(bp, 0, sizeof(*bp));
  bp->capacity = capacity;
  bp->sample_period = sample_period;
  const uint64_t n = capacity + kSpareBlocks;
  bp->storage = static_cast<PlannedBlock*>(std::calloc(n, sizeof(PlannedBlock)));
  bp->free_ring = static_cast<PlannedBlock**>(std::calloc(n, sizeof(PlannedBlock*)));
  if (!bp->storage || !bp->free_ring) {
    planner_destroy(bp);
    return false;
  }
  for (int k = 0; k < 6; ++k) {
    bp->axes[k].velocity_factor = 1.0;
    bp->axes[k].acceleration_factor = 1.0;
    bp->axes[k].kind = -1;
  }
  planner_default_parameters(&bp->params);
  // The largest value means no programmed limit: the minimum taken in block_dynamics then picks
  // the axis limit.
  bp->accel_max = bp->decel_max = kPlanDblMax;
  bp->exec.exec_feed_override = bp->exec.exec_rapid_override = 1.0;
  // This points into bp itself, so a BlockPlanner copied byte by byte would still refer to the
  // override of the original.
  bp->exec.applying_override = &bp->exec.exec_feed_override;
  bp->exec.time_factor = 1.0;
  select_kinematics(0, nullptr, &bp->kinematics);
  reset_planner(bp);
  return true;
}

// Clearing the pointers makes a second call harmless, and the null free_ring makes
// take_block_to_overwrite return nullptr from then on.
void planner_destroy(BlockPlanner* bp) {
  std::free(bp->storage);
  std::free(bp->free_ring);
  bp->storage = nullptr;
  bp->free_ring = nullptr;
  bp->capacity = 0;
  bp->in_use = 0;
  bp->oldest = bp->newest = bp->last_motion = bp->pass_cursor = nullptr;
}

// Hands out a block with the contents of its last use still in it, apart from a fresh serial.
// Callers must fill in whatever they rely on. Returns nullptr once capacity blocks are in use,
// even though spare ones remain in the ring.
PlannedBlock* take_block_to_overwrite(BlockPlanner* bp) {
  if (!bp->free_ring || bp->in_use >= bp->capacity) return nullptr;
  PlannedBlock* b = bp->free_ring[bp->free_read];
  bp->free_read = (bp->free_read + 1) % ring_size(bp);
  ++bp->in_use;
  b->serial = static_cast<uint32_t>(++bp->serial_counter);
  return b;
}

PlannedBlock* take_block(BlockPlanner* bp) {
  PlannedBlock* b = take_block_to_overwrite(bp);
  if (!b) return nullptr;
  // The serial has to be saved across the memset, which would otherwise wipe the number just
  // given.
  const uint32_t serial = b->serial;
  std::memset(b, 0, sizeof(*b));
  b->mode_at_creation = static_cast<uint32_t>(bp->mode);
  b->serial = serial;
  b->feed_scale = 1.0;
  return b;
}

// Puts a block at the write end of the ring, so it is reused only after the blocks already waiting
// there. Its links are cleared, so a queued block must be unlinked from its neighbours beforehand,
// as release_oldest does.
void release_block(BlockPlanner* bp, PlannedBlock* b) {
  if (!b) return;
  b->newer = b->older = nullptr;
  bp->free_ring[bp->free_write] = b;
  bp->free_write = (bp->free_write + 1) % ring_size(bp);
  if (bp->in_use > 0) --bp->in_use;
}

// Empties the queue without releasing blocks one by one: the ring is rebuilt from storage, so a
// block pointer held from before now refers to a free block.
void reset_queue(BlockPlanner* bp) {
  bp->flags &= ~(kPlanRunning | kPlanStopping | kPlanProfileReady);
  bp->oldest = bp->last_motion = bp->newest = bp->pass_cursor = nullptr;
  bp->short_block_run = 0;
  bp->program_end_queued = 0;
  // No queued motion is left whose axis set an attach or detach could change: a new initial position may re-attach
  // the axes at other positions, and the next start is not refused.
  bp->has_saved_axis_set = 0;
  bp->axes_changed = 0;
  bp->smoothing_count = 0;
  std::memset(bp->smoothing_points, 0, sizeof(bp->smoothing_points));
  bp->smoothing_feed = 0.0;
  // Slot 5 holds the end point of the last queued motion, which append keeps up to date. With no
  // motion queued the current tcp position takes its place, and it must be written after the
  // memset.
  std::memcpy(bp->smoothing_points[5], bp->tcp_position, sizeof(bp->tcp_position));
  const uint64_t n = ring_size(bp);
  if (bp->free_ring)
    for (uint64_t i = 0; i < n; ++i) bp->free_ring[i] = &bp->storage[i];
  bp->free_read = bp->free_write = 0;
  bp->in_use = 0;
}

// Returns the queue, tool vector, tcp mode, smoothing and executor to their starting state. Mode,
// parameters, kinematics and axis setup are left as they are.
void reset_planner(BlockPlanner* bp) {
  bp->program_end_queued = 0;
  bp->tool_vector[0] = bp->tool_vector[1] = bp->tool_vector[2] = 0.0;
  bp->tcp_mode = 0;
  bp->position_reset = 0;
  bp->smoothing_active = 0;
  bp->smoothing_tolerance = 0.0;
  reset_queue(bp);
  ExecRecord& ex = bp->exec;
  ex.exec_state = kExecIdle;
  ex.exec_phase = kPhaseStopped;
  ex.exec_request = kRequestNone;
  ex.exec_distance = 0.0;
  ex.exec_velocity = 0.0;
  ex.exec_time = 0.0;
  std::memset(&ex.profile, 0, sizeof(ex.profile));
  // A period of 0.001 gives a rate limit of 1000; a zero or negative period gives 0 instead of a
  // division by zero.
  const double r = bp->sample_period > 0.0 ? 1.0 / bp->sample_period : 0.0;
  ex.rate_limit_up = ex.rate_limit_down = r;
}

// Refuses with 0 while bit 0 of the device status is set or the planner is running, since the
// queue would vanish under the executor. Otherwise it empties the queue and clears status bit 2.
int request_reset(BlockPlanner* bp) {
  const bool fault = bp->device_status && (*bp->device_status & 1u);
  if (fault || (bp->flags & kPlanRunning)) return 0;
  reset_queue(bp);
  if (bp->device_status) *bp->device_status &= static_cast<uint16_t>(~4u);
  return 65281;
}

// An axis that is already disabled is ignored, which keeps enabled_count from being lowered twice
// for the same axis.
void remove_axis(BlockPlanner* bp, int k) {
  if (k < 0 || k > 5 || !bp->axes[k].enabled) return;
  bp->axes[k].enabled = 0;
  if (bp->axes[k].device) bp->axes[k].device->status &= static_cast<uint16_t>(~kAxLocked);
  if (bp->enabled_count > 0) --bp->enabled_count;
  // axis_count is the highest enabled index plus one, not the number of enabled axes: with axes 0,
  // 1 and 4 enabled it is 5. Loops that run up to it must still test the axis itself.
  bp->axis_count = 0;
  for (int i = 0; i < 6; ++i)
    if (bp->axes[i].enabled) bp->axis_count = static_cast<uint32_t>(i + 1);
  if (bp->enabled_count == 0 && (bp->flags & kPlanRunning)) bp->exec.exec_state = kExecIdle;
  if (bp->has_saved_axis_set) {
    uint16_t now = 0;
    for (int i = 0; i < 6; ++i)
      if (bp->axes[i].enabled) now |= static_cast<uint16_t>(1u << i);
    // Compared afresh rather than simply set, so the flag is zero whenever the enabled set equals
    // the saved one.
    bp->axes_changed = now != bp->saved_axis_set;
  }
}

int set_axis_velocity_permille(BlockPlanner* bp, int k, double value, uint16_t* share) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values;
  // 1000 itself is accepted.
  if (!(value > 0.0) || value > 1000.0) return 1;  // range error, detail k + 3
  const bool fault = bp->device_status && (*bp->device_status & 1u);
  // A running planner refuses the change, but not while the fault bit is set.
  if (!fault && (bp->flags & kPlanRunning)) return 2;  // state error, detail k + 3
  // The fraction is cut off, so 12.9 is stored as 12. A null share makes the call a pure check.
  if (share) *share = static_cast<uint16_t>(value);
  (void)k;
  return 0;
}

// Returns 1 at the first axis whose target breaks a limit, after writing the error bytes and
// status bit 1, and 0 when none does. Disabled axes and axes without a device are not checked.
int check_target_limits(BlockPlanner* bp, const double target[6]) {
  double joints[6], start[6];
  std::memcpy(joints, target, sizeof(joints));
  block_start_point(bp, start);
  if (bp->tcp_mode) {
    double tmp[6];
    // In tcp mode the limits apply to joints, so both points are converted first. If the inverse
    // fails, the copy restores the target over whatever the call left in joints.
    if (kin_inverse(&bp->kinematics, bp->tool_vector, target, joints) != 0) std::memcpy(joints, target, sizeof(joints));
    if (kin_inverse(&bp->kinematics, bp->tool_vector, start, tmp) == 0) std::memcpy(start, tmp, sizeof(tmp));
  }
  for (int k = 0; k < 6; ++k) {
    const PlannerAxis& ax = bp->axes[k];
    if (!ax.enabled || !ax.device) continue;
    const double lo = ax.device->device_min_limit, hi = ax.device->device_max_limit, tol = ax.limit_tolerance;
    // An axis already outside its range may move back towards it; only going further out is
    // refused. With an upper limit of 100, tolerance 1 and start 110, a target of 105 passes
    // because it is not above 111, while 115 is refused.
    const bool low_bad = joints[k] < lo - tol && joints[k] < start[k] - tol;
    const bool high_bad = joints[k] > hi + tol && joints[k] > start[k] + tol;
    if (low_bad || high_bad) {
      if (bp->device_error) {
        bp->device_error[0] = 1;
        bp->device_error[1] = static_cast<uint8_t>(k + 29);
        bp->device_error[2] = 0;
      }
      if (bp->device_status) *bp->device_status |= 2u;
      return 1;
    }
  }
  return 0;
}

// Channels 1 to 3 map to bits 0 to 2, so channel 3 changes the bit of value 4. Other channel
// numbers are ignored.
void channel_flag_callback(BlockPlanner* bp, int channel, bool on) {
  if (!bp->channel_mask || channel < 1 || channel > 3) return;
  const uint8_t bit = static_cast<uint8_t>(1u << (channel - 1));
  if (on)
    *bp->channel_mask |= bit;
  else
    *bp->channel_mask &= static_cast<uint8_t>(~bit);
}

void apply_pending_mode(BlockPlanner* bp) {
  // Flushing comes before the mode changes, so that anything still held for smoothing is dealt
  // with under the old mode.
  flush_smoothing(bp);
  bp->mode = static_cast<int32_t>(bp->pending_mode);
  bp->mode_change_pending = 0;
  bp->blending_tolerance = bp->mode == 3 ? bp->pending_tolerance : 0.0;
  // backward_pass forces a zero exit speed on a motion whose mode_at_creation is 0. The last
  // motion takes the new mode because its exit leads into the first block planned under it.
  if (bp->last_motion) bp->last_motion->mode_at_creation = static_cast<uint32_t>(bp->mode);
}

// Gives a non-motion block the direction, end point and speeds of the newest block, so position
// and direction carry on through it. On an empty queue it takes the current position, in tcp or
// joint coordinates depending on tcp_mode.
void init_from_newest(BlockPlanner* bp, PlannedBlock* b, int stop) {
  if (bp->newest) {
    const PlannedBlock* n = bp->newest;
    std::memcpy(b->start_direction, n->end_direction, sizeof(b->start_direction));
    std::memcpy(b->end_direction, n->end_direction, sizeof(b->end_direction));
    std::memcpy(b->end_position, n->end_position, sizeof(b->end_position));
    b->nominal_velocity = n->nominal_velocity;
    b->max_velocity = n->max_velocity;
    if (stop) bp->newest->stop_at_end = 1;  // marks a stop; never clears one set by the look-ahead
  } else {
    for (int k = 0; k < 6; ++k) b->start_direction[k] = b->end_direction[k] = 1.0;
    std::memcpy(b->end_position, bp->tcp_mode ? bp->tcp_position : bp->joint_position, sizeof(b->end_position));
    b->nominal_velocity = 0.0;
  }
}

// Derives the speed and acceleration limits of a block from its axes. Kind, plane, radius, length,
// directions and nominal_velocity must be set beforehand. An axis with direction component d
// allows a path speed of its limit divided by |d|: for direction (0.6, 0.8) and axis limits 300
// and 200 the bounds are 500 and 250, so 250 holds.
void block_dynamics(BlockPlanner* bp, PlannedBlock* b, bool short_check) {
  const double T = bp->sample_period;
  const double* d = b->start_direction;
  double v = kPlanDblMax, a = kPlanDblMax;
  b->axis_mask = 0;
  auto vel = [&](int k) { return bp->axes[k].max_velocity; };
  auto acc = [&](int k) { return bp->axes[k].acceleration; };
  if (b->kind == kBlkArc) {
    int p, q, l;
    // An unknown plane leaves the block with an empty axis mask and its limits unset.
    if (!plane_axes(b->plane, &p, &q, &l)) return;
    const double r = std::fabs(b->radius);
    a = std::min(acc(p), acc(q)) * kPlanSqrtHalf;
    // On a circle the centripetal acceleration is v*v/r, so the square root of a*r is the speed
    // that uses up exactly a.
    v = std::min({std::sqrt(a * r), vel(p), vel(q)});
    // A step of length s on radius r strays from the arc by about s*s/(8*r). Solving for s and
    // dividing by the sample period gives the speed that keeps this within chord_error.
    if (T > 0.0) v = std::min(v, std::sqrt(8.0 * r * bp->params.chord_error) / T);
    b->axis_mask = static_cast<uint16_t>((1u << p) | (1u << q));
    // Movement along the axis normal to the plane turns the arc into a helix, so that axis limits
    // the path too.
    if (std::fabs(d[l]) > 1e-5) {
      b->axis_mask = 7;
      v = std::min(v, vel(l) / std::fabs(d[l]));
      a = std::min(a, acc(l) / std::fabs(d[l]));
    }
  } else if (b->kind == kBlkLine || b->kind == kBlkTraverse) {
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(d[k]) > 1e-5) {
        b->axis_mask |= static_cast<uint16_t>(1u << k);
        v = std::min(v, vel(k) / std::fabs(d[k]));
        a = std::min(a, acc(k) / std::fabs(d[k]));
      }
    }
  } else {
    return;
  }
  for (int k = 3; k < 6; ++k) {
    if (std::fabs(d[k]) > 1e-5) {
      b->axis_mask |= static_cast<uint16_t>(1u << k);
      v = std::min(v, vel(k) / std::fabs(d[k]));
      a = std::min(a, acc(k) / std::fabs(d[k]));
    }
  }
  b->short_block = 0;
  // The block would end within one sample at speed v. The cap to one full sample applies only when
  // the block appended before it was short as well, so a single short block keeps its speed. With
  // a period of 0.002 and length 1 the cap is 500.
  if (short_check && T > 0.0 && b->length / T < v) {
    b->short_block = 1;
    if (bp->short_block_run >= 1) v = b->length / T;
  }
  const double f = b->nominal_velocity;
  if (b->kind == kBlkTraverse) {
    // A feed this large means none was programmed, so the feed is the axis limit with room for the
    // override: with v = 200 and max_override 1.5 it becomes 300, while nominal_velocity is capped
    // at 200 below.
    if (f >= 1e300) {
      b->programmed_feed = b->run_feed = v * bp->params.max_override;
    } else {
      b->programmed_feed = b->run_feed = f;
    }
  } else {
    b->run_feed = f;
  }
  // The cap comes after run_feed was taken from f, which therefore keeps the uncapped feed.
  b->nominal_velocity = std::min(f, v);
  b->max_velocity = v;
  b->max_acceleration = a;
  // With traverse_dynamics off, traverses ignore the programmed acceleration and jerk ratio and
  // use the full axis limits.
  if (b->kind == kBlkTraverse && !bp->params.traverse_dynamics) {
    b->accel_limit = b->decel_limit = b->mean_acceleration = b->mean_deceleration = a;
    b->accel_jerk_ratio = b->decel_jerk_ratio = 0.0;
    return;
  }
  double A = bp->accel_max, D = bp->decel_max;
  if (bp->params.rotary_feed_handling) {
    A *= b->feed_scale;
    D *= b->feed_scale;
  }
  b->accel_limit = std::min(A, a);
  b->decel_limit = std::min(D, a);
  b->accel_jerk_ratio = bp->accel_jerk_ratio;
  b->decel_jerk_ratio = bp->decel_jerk_ratio;
  // Ramping the acceleration up and down costs half of the ramp share. A limit of 1000 with ratio
  // 0.4 averages 800; ratio 0 keeps all of it, ratio 1 half.
  b->mean_acceleration = (1.0 - b->accel_jerk_ratio / 2.0) * b->accel_limit;
  b->mean_deceleration = (1.0 - b->decel_jerk_ratio / 2.0) * b->decel_limit;
}

namespace {

// Checks axes k0 up to, but not including, k1, and fails on the first one over its allowance. The
// allowance is the speed an axis can gain in one sample, scaled by f: acceleration 1000, period
// 0.002 and f = 1 give 2. Axes whose direction does not change across the junction are skipped.
bool jump_test(const BlockPlanner* bp, const PlannedBlock* p, const PlannedBlock* n, int k0, int k1, double f) {
  const uint16_t mask = static_cast<uint16_t>(p->axis_mask | n->axis_mask);
  for (int k = k0; k < k1; ++k) {
    if (!moves(mask, k) || !bp->axes[k].enabled) continue;
    const double s = n->start_direction[k], e = p->end_direction[k];
    if (std::fabs(s - e) <= kPlanEps) continue;
    if (std::fabs(s * p->nominal_velocity - e * n->nominal_velocity) > bp->sample_period * bp->axes[k].acceleration * f)
      return false;
  }
  return true;
}

}  // namespace

bool rotary_jump_ok(const BlockPlanner* bp, const PlannedBlock* p, const PlannedBlock* n, double f) {
  if (((p->axis_mask | n->axis_mask) & 0x38) == 0) return true;
  return jump_test(bp, p, n, 3, 6, f);
}

// Holds when the rotary axes pass their jump test and the linear tangents differ by less than half
// a degree. Blocks that move rotary axes alone are decided by the jump test.
bool straight_junction(const BlockPlanner* bp, const PlannedBlock* p, const PlannedBlock* n) {
  if (!rotary_jump_ok(bp, p, n, 1.0)) return false;
  if (((p->axis_mask | n->axis_mask) & 0x7) == 0) return true;
  double dot = 0.0;
  for (int k = 0; k < 3; ++k) dot += p->end_tangent[k] * n->start_tangent[k];
  // Rounding can push the product of two unit vectors just past 1, where acos returns NaN.
  dot = std::clamp(dot, -1.0, 1.0);
  return std::acos(dot) * kDegPerRad < 0.5;
}

bool smooth_junction(const BlockPlanner* bp, const PlannedBlock* p, const PlannedBlock* n) {
  return rotary_jump_ok(bp, p, n, bp->params.corner_override_rotary) &&
         jump_test(bp, p, n, 0, 3, bp->params.corner_override_linear);
}

// Gives the highest speed at which the corner from p to n may be passed. It starts from the larger
// of the two block limits, and each moving axis and the angle between the tangents can only lower
// it.
double corner_rule(const BlockPlanner* bp, const PlannedBlock* p, const PlannedBlock* n) {
  const uint16_t mask = static_cast<uint16_t>(p->axis_mask | n->axis_mask);
  const int count = static_cast<int>(std::min<uint32_t>(bp->axis_count, 6));
  int moving = 0;
  for (int k = 0; k < count; ++k)
    if (moves(mask, k)) ++moving;
  double t = std::max(p->max_velocity, n->max_velocity);
  double a_min = kPlanDblMax, dot = 0.0;
  for (int k = 0; k < count; ++k) {
    if (!moves(mask, k)) continue;
    if (k < 3) {
      const double s = n->start_tangent[k], e = p->end_tangent[k];
      // A linear axis that reverses with no other axis moving has to come to a stop.
      if (s != 0.0 && e != 0.0 && ((s < 0) != (e < 0)) && moving < 2) return 0.0;
      dot += s * e;
      a_min = std::min(a_min, bp->axes[k].acceleration);
    } else {
      const double s = n->start_direction[k], e = p->end_direction[k];
      if (std::fabs(s - e) <= kPlanEps) continue;
      const double L = bp->axes[k].acceleration * bp->sample_period * bp->params.corner_override_rotary;
      if (std::fabs(s * p->nominal_velocity - e * n->nominal_velocity) > L) {
        if (s != 0.0 && e != 0.0 && ((s < 0) != (e < 0)))
          t = moving > 1 ? std::min(t, 0.5 * L / std::fabs(s - e)) : 0.0;
        else
          t = std::min(t, L / std::fabs(s - e));
      }
    }
  }
  dot = std::clamp(dot, -1.0, 1.0);
  if (std::fabs(std::acos(dot)) * kDegPerRad > std::max(bp->params.cotangency_threshold, 0.5)) {
    // By the half-angle formula h is the cosine of half the turn. h / (1 - h) is about 2.41 for a
    // right angle and falls to 0 for a full reversal, where only cornering_min_speed keeps the
    // result above zero. The test below keeps 1 - h from becoming a divisor near zero.
    const double h = std::sqrt((dot + 1.0) * 0.5);
    if (std::fabs(1.0 - h) >= 1e-5) {
      const double v = std::sqrt(a_min * bp->params.corner_override_linear * kPlanSqrtHalf * h / (1.0 - h));
      t = std::min(t, std::max(v, bp->params.cornering_min_speed));
    }
  }
  return t;
}

namespace {

// Tells whether a corner may be blended with the selected kinematics. When neither the model nor a
// short tool-point distance settles it, each rotary axis that changes position must be of kind 1.
bool blend_kinematics_ok(const BlockPlanner* bp, const PlannedBlock* p, const PlannedBlock* n) {
  const int32_t model = bp->kinematics.model;
  if (model == 0) return true;
  const bool table_or_head = kin_model_known(model) && model >= 10;
  if (table_or_head && bp->tcp_mode == 1) return true;
  if ((model == 1 || table_or_head) && bp->params.blend_tcp_threshold > kPlanEps) {
    double a[6], b[6];
    kin_forward(&bp->kinematics, bp->tool_vector, p->end_position, a);
    kin_forward(&bp->kinematics, bp->tool_vector, n->end_position, b);
    const double dist = std::sqrt(plan_sqr(a[0] - b[0]) + plan_sqr(a[1] - b[1]) + plan_sqr(a[2] - b[2]));
    if (dist < bp->params.blend_tcp_threshold) return true;
  }
  const uint16_t mask = static_cast<uint16_t>(p->axis_mask | n->axis_mask);
  for (int k = 3; k < 6; ++k) {
    if (!moves(mask, k)) continue;
    if (std::fabs(n->end_position[k] - p->end_position[k]) > 1e-5 && bp->axes[k].kind != 1) return false;
  }
  return true;
}

}  // namespace

// Joins a filled block to the last motion. On a nonzero result the new block is already back in
// the pool and must not be touched again. When blend_corner returns 0, queuing the block has been
// its job, as append is not called here.
int plan_block(BlockPlanner* bp, PlannedBlock* n) {
  PlannedBlock* p = bp->last_motion;
  bool smooth = false;
  if (p && n->length > kPlanEps) {
    smooth = smooth_junction(bp, p, n);
    // A change between traverse and another kind of motion forces a stop, which also rules out
    // blending below.
    if (p->kind != n->kind && (p->kind == kBlkTraverse || n->kind == kBlkTraverse)) p->stop_at_end = 1;
  }
  const bool running = (bp->flags & kPlanRunning) != 0;
  // While running, blending needs at least ten blocks in use. Non-motion commands have length 0
  // and so are not blended.
  bool try_blend =
      bp->mode == 3 && (!running || bp->in_use > 9) && n->length > kPlanEps && p && !p->stop_at_end && !smooth;
  if (try_blend && bp->axis_count > 3) try_blend = bp->blending_tolerance >= 1e-5 && blend_kinematics_ok(bp, p, n);
  if (try_blend) {
    const int r = blend_corner(bp, p, n);
    if (r != 0) release_block(bp, n);  // refused: the new block goes back to the pool
    return r;
  }
  if (p) {
    switch (n->kind) {
      case kBlkMode:
      case kBlkPlane:
      case kBlkOutputSet:
      case kBlkOutputClear:
      case kBlkDynamics:
      // These kinds leave the exit speed of the last motion alone; the next motion sets it.
      case kBlkData: break;
      default:
        switch (bp->mode) {
          case 0:
          case 1: p->junction_velocity = 0.0; break;
          case 2:
            p->junction_velocity =
                straight_junction(bp, p, n) ? std::min(n->nominal_velocity, p->nominal_velocity) : 0.0;
            break;
          case 3:
            if (straight_junction(bp, p, n))
              p->junction_velocity = kPlanDblMax;
            else
              p->junction_velocity = p->stop_at_end ? 0.0 : corner_rule(bp, p, n);
            break;
          default: break;
        }
    }
  }
  append(bp, n);
  return 0;
}

int plan_motion_block(BlockPlanner* bp, PlannedBlock* b, BlockTags tags) {
  b->source_line = tags.line;
  b->source_id = tags.id;
  if (const int r = plan_block(bp, b)) return r;
  // The mode changes only after this block was planned, so the first motion after a mode command
  // is still joined to its predecessor under the old mode.
  if (bp->mode_change_pending) apply_pending_mode(bp);
  return 0;
}

void append(BlockPlanner* bp, PlannedBlock* b) {
  b->newer = nullptr;
  b->older = bp->newest;
  // Numbers rise by one along the queue, which lets backward_pass compare positions without
  // walking the links.
  b->queue_seq = bp->newest ? bp->newest->queue_seq + 1 : 1;
  if (bp->newest) bp->newest->newer = b;
  bp->newest = b;
  if (!bp->oldest) bp->oldest = b;
  switch (b->kind) {
    case kBlkArc:
    case kBlkLine:
    case kBlkBlend:
    case kBlkTraverse:
      bp->position_reset = 0;
      bp->last_motion = b;
      std::memcpy(bp->smoothing_points[5], b->end_position, sizeof(b->end_position));
      bp->short_block_run = b->short_block ? bp->short_block_run + 1 : 0;
      if (b->kind == kBlkTraverse && bp->tcp_mode) {
        int linear = 0;
        for (int k = 0; k < 3; ++k) linear += moves(b->axis_mask, k) ? 1 : 0;
        // The scaling applies when a rotary axis or at least two linear axes move; a traverse
        // along one linear axis keeps its limit.
        if ((b->axis_mask & 0x38) || linear >= 2) {
          b->max_velocity *= bp->params.traverse_kin_override;
          b->end_velocity *= bp->params.traverse_kin_override;
        }
      }
      break;
    // No later block will trigger the pass for the tail, so the end block runs it over everything
    // up to itself.
    case kBlkEnd: backward_pass(bp, b); return;
    case kBlkData: return;
    default: break;
  }
  // The pass stays two blocks behind, because a later command can still put a stop on the newest
  // block or blend its corner.
  if (b->older && b->older->older) backward_pass(bp, b->older->older);
}

// Handles the blocks after pass_cursor up to upto, each once. For each motion it first computes
// the speed reachable by accelerating, then walks back through older motions to raise their joint
// speeds as far as braking allows.
void backward_pass(BlockPlanner* bp, PlannedBlock* upto) {
  if (bp->pass_cursor && bp->pass_cursor->queue_seq >= upto->queue_seq) return;
  PlannedBlock* b = bp->pass_cursor ? bp->pass_cursor->newer : bp->oldest;
  const bool flatten = bp->params.short_window_on && (!(bp->flags & kPlanRunning) || bp->in_use > 20);
  for (; b; b = b->newer) {
    bp->pass_cursor = b;
    switch (b->kind) {
      case kBlkMode:
      case kBlkPlane:
      case kBlkDwell:
      case kBlkOutputSet:
      case kBlkOutputClear:
      case kBlkDynamics:
      case kBlkData:
      case kBlkReserved15: break;
      default: {
        PlannedBlock* q = older_motion(b);
        if (!q) {
          // From rest, v*v = 2*a*length: acceleration 1000 over length 2 reaches about 63.2.
          // Below, an entry speed of 30 raises that to 70.
          b->reachable_end_velocity = std::min(std::sqrt(2.0 * b->mean_acceleration * b->length), b->nominal_velocity);
        } else {
          q->reachable_end_velocity = std::min({q->reachable_end_velocity, q->junction_velocity, b->nominal_velocity});
          b->reachable_end_velocity =
              b->stop_at_end
                  ? 0.0
                  : std::min(std::sqrt(2.0 * b->mean_acceleration * b->length + plan_sqr(q->reachable_end_velocity)),
                             b->nominal_velocity);
        }
        // Backward propagation of the deceleration limits.
        PlannedBlock* c = b;
        // The oldest block keeps its start speed, as the walk stops there.
        while (c != bp->oldest) {
          PlannedBlock* qq = older_motion(c);
          if (!qq) {
            c->start_velocity = 0.0;
            break;
          }
          double w = 0.0;
          if (!qq->stop_at_end && qq->mode_at_creation != 0)
            w = std::min({std::sqrt(2.0 * c->mean_deceleration * c->length + plan_sqr(c->end_velocity)),
                          qq->nominal_velocity, qq->junction_velocity, c->nominal_velocity});
          // Acceleration, not braking, sets this joint. With deceleration 1000, length 2 and a
          // stop at the end, w is 63.2; if the older block reaches only 50, both sides get 50 and
          // still older joints gain nothing.
          if (w > qq->reachable_end_velocity) {
            c->start_velocity = qq->end_velocity = qq->reachable_end_velocity;
            break;
          }
          // More room to brake has raised this joint, so the older one may rise too. If w brings
          // no gain, nothing further back can change and the walk ends.
          if (w > c->start_velocity) {
            c->start_velocity = qq->end_velocity = w;
            c = qq;
            continue;
          }
          break;
        }
        if (flatten) {
          PlannedBlock* f = b;
          // Goes back as many blocks as flatten_from looks ahead, so its window ends no later than
          // b.
          for (int i = 0; i < 10 && f != bp->oldest && f->older; ++i) f = f->older;
          flatten_from(bp, f);
        }
        break;
      }
    }
    if (b == upto) break;
  }
}

// Unlinks the oldest block, clears the planner pointers that name it and returns the next one. If
// it was the last motion, the next motion is planned without a predecessor.
PlannedBlock* release_oldest(BlockPlanner* bp) {
  PlannedBlock* o = bp->oldest;
  if (!o) return nullptr;
  PlannedBlock* next = o->newer;
  if (next) next->older = nullptr;
  bp->oldest = next;
  if (bp->newest == o) bp->newest = nullptr;
  if (bp->last_motion == o) bp->last_motion = nullptr;
  if (bp->pass_cursor == o) bp->pass_cursor = nullptr;
  release_block(bp, o);
  return next;
}

// ---- non-motion commands ----

namespace {

PlannedBlock* take_non_motion(BlockPlanner* bp, uint32_t kind, int stop, BlockTags tags) {
  PlannedBlock* b = take_block(bp);
  if (!b) return nullptr;
  init_from_newest(bp, b, stop);
  b->kind = kind;
  b->device_move_type = kind;
  b->source_line = tags.line;
  b->source_id = tags.id;
  return b;
}

}  // namespace

int planner_mode_command(BlockPlanner* bp, int mode, double second_tolerance, double path_tolerance, BlockTags tags) {
  flush_smoothing(bp);
  PlannedBlock* b = take_non_motion(bp, kBlkMode, 0, tags);
  if (!b) return kPlanNoBlock;
  bp->pending_mode = static_cast<uint32_t>(mode);
  bp->pending_tolerance = mode == 3 ? path_tolerance : 0.0;
  bp->mode_change_pending = 1;
  // With path tolerance 10 and second tolerance 3 the smoothing tolerance is 5. It takes effect at
  // once, while the mode itself waits in pending_mode.
  const double smooth = std::max(path_tolerance * 0.5, second_tolerance);
  if (mode == 3 && smooth > 0.0) {
    bp->smoothing_active = 1;
    bp->smoothing_tolerance = smooth;
  } else {
    bp->smoothing_active = 0;
    bp->smoothing_tolerance = 0.0;
  }
  b->values[0] = mode;
  b->values[1] = second_tolerance;
  b->values[2] = path_tolerance;
  // The result can be ignored: a block of length 0 is never blended, so plan_block cannot refuse
  // it.
  plan_block(bp, b);
  // With no motion queued there is no junction to finish under the old mode, so the change is made
  // now.
  if (!bp->last_motion) apply_pending_mode(bp);
  return 0;
}

int planner_plane_command(BlockPlanner* bp, int plane, BlockTags tags) {
  flush_smoothing(bp);
  PlannedBlock* b = take_non_motion(bp, kBlkPlane, 0, tags);
  if (!b) return kPlanNoBlock;
  b->plane = plane;
  // Changes at planning time, while the block carries the same plane to its place in the queue.
  bp->plane = plane;
  return plan_block(bp, b);
}

int planner_dwell_command(BlockPlanner* bp, int32_t samples, BlockTags tags) {
  flush_smoothing(bp);
  // The newest block may be a non-motion one, so the stop is put on the last motion directly;
  // take_non_motion marks only the newest.
  if (bp->last_motion) bp->last_motion->stop_at_end = 1;
  PlannedBlock* b = take_non_motion(bp, kBlkDwell, 1, tags);
  if (!b) return kPlanNoBlock;
  b->dwell_samples = samples;
  b->stop_at_end = 1;
  return plan_block(bp, b);
}

// Queues an output change between motions without stopping them: no stop is set and plan_block
// leaves the junction alone.
int planner_output_command(BlockPlanner* bp, bool set, int output, BlockTags tags) {
  flush_smoothing(bp);
  PlannedBlock* b = take_non_motion(bp, set ? kBlkOutputSet : kBlkOutputClear, 0, tags);
  if (!b) return kPlanNoBlock;
  b->output_number = output;
  return plan_block(bp, b);
}

int planner_end_command(BlockPlanner* bp, BlockTags tags) {
  flush_smoothing(bp);
  PlannedBlock* b = take_non_motion(bp, kBlkEnd, 0, tags);
  if (!b) return kPlanNoBlock;
  b->stop_at_end = 1;
  bp->program_end_queued = 1;
  return plan_block(bp, b);
}

int planner_dynamics_command(BlockPlanner* bp, double accel, double decel, double percent, BlockTags tags) {
  flush_smoothing(bp);
  if (bp->last_motion) bp->last_motion->stop_at_end = 1;
  PlannedBlock* b = take_non_motion(bp, kBlkDynamics, 0, tags);
  if (!b) return kPlanNoBlock;
  // Zero or a negative value removes the limit. The new limits reach blocks that go through
  // block_dynamics from now on; queued ones keep their own copies.
  bp->accel_max = accel > 0.0 ? accel : kPlanDblMax;
  bp->decel_max = decel > 0.0 ? decel : kPlanDblMax;
  // 60 percent gives a jerk ratio of 0.4, which block_dynamics turns into a mean of 0.8 of the
  // limit.
  bp->accel_jerk_ratio = bp->decel_jerk_ratio = 1.0 - percent * 0.01;
  b->values[0] = accel;
  b->values[1] = decel;
  b->values[2] = percent;
  return plan_block(bp, b);
}

int planner_data_command(BlockPlanner* bp, uint32_t carried_type, const double values[12], BlockTags tags) {
  flush_smoothing(bp);
  PlannedBlock* b = take_non_motion(bp, kBlkData, 0, tags);
  if (!b) return kPlanNoBlock;
  // A data block leaves the stop flag of the newest block as it was.
  b->carried_type = carried_type;
  // values may be null, which stores twelve zeros; otherwise it must hold twelve entries.
  for (int i = 0; i < 12; ++i) b->values[i] = values ? values[i] : 0.0;
  return plan_block(bp, b);
}

// ---- kinematics on the planner ----

int set_kinematics_model(BlockPlanner* bp, int32_t model, const KinematicsParameters* src) {
  if (select_kinematics(model, src, &bp->kinematics) != 0) return -1;
  bp->kinematics_configured = 1;
  return 0;
}

// Asking for the current mode succeeds even while running. A real change is refused while running,
// and tcp mode is refused for model 1.
int set_tcp_mode(BlockPlanner* bp, int mode) {
  if (mode == bp->tcp_mode) return 0;
  if ((mode != 0 && bp->kinematics.model == 1) || (bp->flags & kPlanRunning)) return -1;
  flush_smoothing(bp);
  bp->tcp_mode = mode;
  // The tcp position depends on mode and tool, so it is recomputed; position_reset then stays set
  // until append queues a motion.
  kin_forward(&bp->kinematics, bp->tool_vector, bp->joint_position, bp->tcp_position);
  bp->position_reset = 1;
  return 0;
}

int set_tool_vector(BlockPlanner* bp, int tool, const double vector_mm[3]) {
  if (bp->smoothing_count > 0) flush_smoothing(bp);
  // Scaled by 1000 on storing, so 12.5 becomes 12500. Pending smoothing was flushed first, while
  // the old vector still held.
  for (int i = 0; i < 3; ++i) bp->tool_vector[i] = 1000.0 * vector_mm[i];
  bp->tool_number = tool;
  if (!(bp->flags & kPlanRunning)) {
    kin_forward(&bp->kinematics, bp->tool_vector, bp->joint_position, bp->tcp_position);
    bp->position_reset = 1;
  }
  return 0;
}

// Switching on needs model 1, switching off works with any model; both are refused while running.
int set_rotary_feed_handling(BlockPlanner* bp, bool on) {
  if (bp->flags & kPlanRunning) return -1;
  if (!on) {
    bp->params.rotary_feed_handling = 0;
    return 0;
  }
  if (bp->kinematics.model != 1) return -1;
  bp->params.rotary_feed_handling = 1;
  kin_forward(&bp->kinematics, bp->tool_vector, bp->joint_position, bp->tcp_position);
  return 0;
}

// Gives the joint target of the oldest block, or the current joint position when the queue is
// empty. If the inverse fails, the final copy overwrites out with the block's end point
// unconverted.
void executing_joint_target(const BlockPlanner* bp, double out[6]) {
  if (!bp->oldest) {
    std::memcpy(out, bp->joint_position, sizeof(double) * 6);
    return;
  }
  if (bp->tcp_mode && kin_inverse(&bp->kinematics, bp->tool_vector, bp->oldest->end_position, out) == 0) return;
  std::memcpy(out, bp->oldest->end_position, sizeof(double) * 6);
}
