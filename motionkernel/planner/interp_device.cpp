// The interpolator device: numbered operations in front of the block planner.
#include "interp_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool running(const InterpolatorDevice* d) { return (d->planner.flags & kPlanRunning) != 0; }

// The result is used as a reciprocal in device_attach_axis: type 1 gives a time base of 1/100 when
// the axis counts per second, and 1/6000 when it counts per minute.
double timebase_divisor(int type) {
  switch (type) {
    case 1: return 100.0;
    case 2: return 10.0;
    case 3: return 1.0;
    default: return 1000.0;
  }
}

// Clamping to plus or minus 2e9 keeps the result inside int32_t, so the narrowing casts at the
// call sites cannot overflow. NaN becomes 0, and halves round away from zero, so 2.5 gives 3.
long lround_safe(double v) {
  if (!(v == v)) return 0;
  if (v > 2e9) return 2000000000L;
  if (v < -2e9) return -2000000000L;
  return std::lround(v);
}

BlockTags tags_of(const InterpolatorDevice* d) { return BlockTags{d->block_line, d->block_id}; }

// Rebuilds all three summaries from the slots, so it has to run after every change of an attached
// flag. With slots 0 and 2 attached the count is 2, the highest slot 2 and the mask 5.
void recount_attached(InterpolatorDevice* d) {
  d->attached_count = 0;
  d->highest_slot = -1;
  d->attached_mask = 0;
  for (int k = 0; k < 9; ++k) {
    if (!d->axis_slots[k].attached) continue;
    ++d->attached_count;
    d->highest_slot = k;
    d->attached_mask |= 1u << k;
  }
}

// Switches one axis slot on or off. When attaching, every check comes before the first write, so a
// refused attach leaves the slot and the planner axis as they were.
void device_attach_axis(InterpolatorDevice* d, int k, bool on) {
  const int op = IOP_ATTACH_FIRST + k;
  BlockPlanner* bp = &d->planner;
  InterpAxisSlot& slot = d->axis_slots[k];
  if (running(d)) return idev_set_error(d, kDevErrState, op, 0);
  // Asking for the state the slot already has is accepted silently, but only once the running
  // check above has passed.
  if (on == (slot.attached != 0)) return;
  if (bp->oldest) {
    // While blocks are queued, only axes recorded in queue_axes when the queue was started may be
    // attached. Detaching one of them raises axes_changed, which makes device_start_motion and
    // move_command refuse.
    if (on && !(d->queue_axes & (1u << k))) return idev_set_error(d, kDevErrState, op, 0);
    if (!on && (d->queue_axes & (1u << k))) bp->axes_changed = 1;
  }
  if (!slot.axis) {
    if (on) return idev_set_error(d, kDevErrState, op, 0);
    slot.attached = 0;
    recount_attached(d);
    return;
  }
  // Of the six status bits in the mask, 0x10 must be set and the other five must be clear. The
  // error argument is a single byte, so only the low eight of them are reported.
  const uint16_t masked = slot.axis->status & 0x595;
  if (masked != 0x10) return idev_set_error(d, kDevErrState, op, masked & 0xFF);
  if (!on) {
    // The planner has six axes, so slots 6 to 8 have no planner entry to remove.
    if (k < 6) remove_axis(bp, k);
    slot.axis->status &= static_cast<uint16_t>(~kAxLocked);
    slot.attached = 0;
    recount_attached(d);
    return;
  }
  // The device keeps a single time_base for all axes, so a new axis must agree in type and in
  // per_second with each one already attached.
  for (int j = 0; j < 9; ++j) {
    if (j == k || !d->axis_slots[j].attached || !d->axis_slots[j].axis) continue;
    const AxisDevice* o = d->axis_slots[j].axis;
    if (o->timebase_type != slot.axis->timebase_type || o->per_second != slot.axis->per_second)
      return idev_set_error(d, kDevErrState, op, 0);
  }
  const int role = axis_role_of_type(slot.axis_type);
  if (role < 0 || k >= 6) return idev_set_error(d, kDevErrState, op, 1);
  // With type 3, a per-minute axis and a max_velocity of 6000, h is 1, tb is 1/60 and v is 100. A
  // speed share of 1000 and a factor of 1 then give a velocity limit of 100.
  const double h = timebase_divisor(slot.axis->timebase_type);
  const double tb = slot.axis->per_second ? 1.0 / h : 1.0 / (60.0 * h);
  const double v = slot.axis->max_velocity * tb;
  PlannerAxis& ax = bp->axes[k];
  const double vel = slot.speed_share * v * 0.001 * ax.velocity_factor;
  // An accel_time of 0 would divide by zero, so the acceleration then equals v. With v at 100 and
  // an accel_time of 5 it is 2, before the factor.
  const double acc = (slot.axis->accel_time != 0 ? v * 0.1 / slot.axis->accel_time : v) * ax.acceleration_factor;
  const double pos = slot.axis->active->current_position / (slot.axis->scale != 0.0 ? slot.axis->scale : 1.0);
  // Blocks are still queued from before the detach, so the axis may return only with exactly the
  // same limits and at exactly the same position.
  if (bp->axes_changed && (ax.max_velocity != vel || ax.acceleration != acc || bp->joint_position[k] != pos))
    return idev_set_error(d, kDevErrState, op, 1);
  d->time_base = tb;
  ax.device = slot.axis;
  ax.max_velocity = vel;
  ax.acceleration = acc;
  ax.kind = role;
  ax.enabled = 1;
  d->position_scale = 1e-3;  // micrometres: 10^3 x 1e-6
  slot.attached = 1;
  recount_attached(d);
  slot.axis->status |= kAxLocked;
  bp->joint_position[k] = pos;
  // The two counts differ when there are gaps: enabled_count is the number of enabled axes,
  // axis_count the highest enabled index plus one. Axes 0 and 2 give 2 and 3.
  bp->enabled_count = 0;
  bp->axis_count = 0;
  for (int i = 0; i < 6; ++i) {
    if (!bp->axes[i].enabled) continue;
    ++bp->enabled_count;
    bp->axis_count = static_cast<uint32_t>(i + 1);
  }
  // Outside TCP mode the tool position is simply the joint position, so the copy must follow the
  // new joint value.
  if (!bp->tcp_mode) std::memcpy(bp->tcp_position, bp->joint_position, sizeof(bp->tcp_position));
}

// Accepts a target inside the limits widened by the tolerance, and also one outside them that does
// not lead further out. With limits 0 to 100, a tolerance of 1 and a current position of 110, a
// target of 105 passes and 120 fails. A NaN target fails every comparison and is refused.
bool limits_ok(const InterpolatorDevice* d, int k, double target, double current) {
  const AxisDevice* a = d->axis_slots[k].axis;
  if (!a) return true;
  const double tol = d->planner.axes[k].limit_tolerance;
  const double lo = a->device_min_limit, hi = a->device_max_limit;
  if (target >= lo - tol && target <= hi + tol) return true;
  if (target < lo - tol && target >= current - tol) return true;
  if (target > hi + tol && target <= current + tol) return true;
  return false;
}

// Works in two passes over the move type: the first switch only validates, the second hands the
// block to the planner. A command refused in the first pass has therefore neither changed
// queue_axes nor flushed the smoothing. A new move type needs a case in both switches.
void device_start_block(InterpolatorDevice* d) {
  BlockPlanner* bp = &d->planner;
  if (d->status & kDevHalted) return idev_set_error(d, kDevErrRefused, IOP_START_BLOCK, 19);
  if (bp->program_end_queued) return idev_set_error(d, kDevErrRefused, IOP_START_BLOCK, 21);
  if (bp->exec.exec_state == kExecFailedPlan) return idev_set_error(d, kDevErrRefused, IOP_START_BLOCK, 25);
  if (planner_free_blocks(bp) == 0) return idev_set_error(d, kDevErrRefused, IOP_START_BLOCK, kPlanNoBlock);
  const double* p = d->params;
  switch (d->move_type) {
    case kBlkMode: {
      const long m = lround_safe(p[0]);
      if (!((m >= 0 && m <= 2) || m == 3)) return idev_set_error(d, kDevErrRange, IOP_PARAM_FIRST, 0);
      // The two extra values are checked for mode 3 only; the other modes pass them on unchecked.
      if (m == 3 && p[1] < 0.0) return idev_set_error(d, kDevErrRange, IOP_PARAM_FIRST + 1, 0);
      if (m == 3 && p[2] < 0.0) return idev_set_error(d, kDevErrRange, IOP_PARAM_FIRST + 2, 0);
      break;
    }
    case kBlkPlane: {
      const long pl = lround_safe(p[0]);
      if (pl < 0 || pl > 2) return idev_set_error(d, kDevErrRange, IOP_PARAM_FIRST, 0);
      break;
    }
    case kBlkDwell:
      if (p[0] < 0.0) return idev_set_error(d, kDevErrRange, IOP_PARAM_FIRST, 0);
      break;
    case kBlkArc: {
      // Written as a negated comparison so that a NaN feed is refused along with zero and negative
      // ones.
      if (!(d->feed > 0.0)) return idev_set_error(d, kDevErrRange, IOP_FEED, 0);
      int pa, qa, la;
      if (!plane_axes(bp->plane, &pa, &qa, &la)) return idev_set_error(d, kDevErrRange, IOP_START_BLOCK, 0);
      // Tested after rounding, because arc_feed receives the rounded integer: 0.4 counts as zero
      // and is refused.
      if (lround_safe(p[2]) == 0) return idev_set_error(d, kDevErrRange, IOP_PARAM_FIRST + 2, 0);
      // The error argument is the axis number counted from one, so axis 0 is reported as 1.
      if (!d->axis_slots[pa].attached) return idev_set_error(d, kDevErrRefused, IOP_START_BLOCK, pa + 1);
      if (!d->axis_slots[qa].attached) return idev_set_error(d, kDevErrRefused, IOP_START_BLOCK, qa + 1);
      // Checks the attached axes outside the arc plane, measured from the point where the new
      // block will begin rather than from the present position. The two plane axes are left out of
      // this loop.
      if (!bp->tcp_mode) {
        double start[6];
        block_start_point(bp, start);
        for (int k = 0; k < 6; ++k) {
          if (k == pa || k == qa || !d->axis_slots[k].attached) continue;
          if (!limits_ok(d, k, d->targets[k], start[k]))
            return idev_set_error(d, kDevErrRange, IOP_TARGET_FIRST + k, 0);
        }
      }
      break;
    }
    case kBlkLine:
      if (!(d->feed > 0.0)) return idev_set_error(d, kDevErrRange, IOP_FEED, 0);
      // No error is set here when the check fails. The planner holds pointers to this device's
      // status and error bytes, which idev_create installs.
      if (check_target_limits(bp, d->targets) != 0) return;
      break;
    case kBlkTraverse:
      // Unlike a line or an arc, a traverse accepts a feed of zero.
      if (d->feed < 0.0) return idev_set_error(d, kDevErrRange, IOP_FEED, 0);
      if (check_target_limits(bp, d->targets) != 0) return;
      break;
    case kBlkOutputSet:
    case kBlkOutputClear:
      // The range is tested before rounding, so 0.6 is refused although it would round to 1.
      if (p[0] < 1.0 || p[0] > 4.0) return idev_set_error(d, kDevErrRange, IOP_PARAM_FIRST, 0);
      break;
    case kBlkDynamics:
      if (p[0] < 0.0) return idev_set_error(d, kDevErrRange, IOP_PARAM_FIRST, 0);
      if (p[1] < 0.0) return idev_set_error(d, kDevErrRange, IOP_PARAM_FIRST + 1, 0);
      if (p[2] < 0.0 || p[2] > 100.0) return idev_set_error(d, kDevErrRange, IOP_PARAM_FIRST + 2, 0);
      break;
    case kBlkEnd:
    case kBlkData: break;
    default: return idev_set_error(d, kDevErrRefused, IOP_START_BLOCK, 0);
  }
  // The first block of an empty queue fixes which axes the queue belongs to; device_attach_axis
  // compares against this mask until the queue is empty again.
  if (!bp->oldest) d->queue_axes = d->attached_mask;
  // Whatever smoothing still holds back must be queued before a block of another type, or that
  // block would overtake earlier path segments.
  if (d->move_type != kBlkArc && d->move_type != kBlkLine) flush_smoothing(bp);
  const BlockTags tags = tags_of(d);
  int r = 0;
  switch (d->move_type) {
    case kBlkMode: r = planner_mode_command(bp, static_cast<int>(lround_safe(p[0])), p[1], p[2], tags); break;
    case kBlkPlane: r = planner_plane_command(bp, static_cast<int>(lround_safe(p[0])), tags); break;
    case kBlkDwell: {
      const double T = bp->sample_period > 0.0 ? bp->sample_period : 1.0;
      // The time is rounded to a whole number first and then converted to a count of sample
      // periods: with T at 20, an input of 100.4 becomes 100, then 1000 / 20 = 50.
      r = planner_dwell_command(bp, static_cast<int32_t>(lround_safe(lround_safe(p[0]) * 10.0 / T)), tags);
      break;
    }
    case kBlkArc: {
      const double centre[2] = {p[0], p[1]};
      r = arc_feed(bp, d->feed_per_time, d->targets, centre, static_cast<int>(lround_safe(p[2])), tags);
      break;
    }
    case kBlkLine: r = straight_feed(bp, d->feed_per_time, d->targets, tags); break;
    case kBlkTraverse: r = straight_traverse(bp, d->feed_per_time, d->targets, tags); break;
    case kBlkOutputSet:
    case kBlkOutputClear:
      r = planner_output_command(bp, d->move_type == kBlkOutputSet, static_cast<int>(lround_safe(p[0])), tags);
      break;
    case kBlkEnd: r = planner_end_command(bp, tags); break;
    case kBlkDynamics:
      // Only the first two values are lengths scaled by position_scale; the third, limited to 0 to
      // 100 above, goes through unchanged.
      r = planner_dynamics_command(bp, p[0] * d->position_scale, p[1] * d->position_scale, p[2], tags);
      break;
    case kBlkData: r = planner_data_command(bp, d->carried_type, d->params, tags); break;
    default: break;
  }
  // A nonzero planner result becomes the error argument, cut to one byte by idev_set_error.
  if (r != 0) {
    idev_set_error(d, kDevErrRefused, IOP_START_BLOCK, r);
    return;
  }
}

// Prepares the execution record and leaves a start request in it; no motion is computed here.
// Setting kPlanRunning makes later attach, parameter and start commands refuse.
void device_start_motion(InterpolatorDevice* d) {
  BlockPlanner* bp = &d->planner;
  if (d->status & kDevHalted) return idev_set_error(d, kDevErrRefused, IOP_START_MOTION, 19);
  if (bp->axes_changed) return idev_set_error(d, kDevErrRefused, IOP_START_MOTION, 25);
  // Segments still held in smoothing count as something to run, even if no finished block is
  // queued yet.
  if (running(d) || (!bp->oldest && bp->smoothing_count == 0))
    return idev_set_error(d, kDevErrRefused, IOP_START_MOTION, 0);
  ExecRecord& ex = bp->exec;
  ex.exec_distance = ex.exec_velocity = ex.exec_time = ex.exec_progress = 0.0;
  // Stores the enabled axes as a bit mask: axes 0, 1 and 2 give 7.
  bp->saved_axis_set = 0;
  for (int k = 0; k < 6; ++k)
    if (bp->axes[k].enabled) bp->saved_axis_set |= static_cast<uint16_t>(1u << k);
  bp->has_saved_axis_set = 1;
  // The start point must be in the same coordinates as the targets, which are tool positions in
  // TCP mode and joint positions otherwise.
  std::memcpy(ex.start_point, bp->tcp_mode ? bp->tcp_position : bp->joint_position, sizeof(ex.start_point));
  ex.exec_phase = kPhaseStopped;
  ex.exec_request = kRequestStart;
  bp->flags |= kPlanRunning;
}

// Turns v in place by three angles in radians. Rotations do not commute, so the order of the three
// steps is part of the result.
void rotate_frame(const double ang[3], double v[3]) {
  double t[3];
  // X rotation by A, then Y by B, then Z by C.
  double c = std::cos(ang[0]), s = std::sin(ang[0]);
  t[0] = v[0];
  t[1] = v[1] * c - v[2] * s;
  t[2] = v[1] * s + v[2] * c;
  c = std::cos(ang[1]);
  s = std::sin(ang[1]);
  v[0] = t[0] * c + t[2] * s;
  v[1] = t[1];
  v[2] = -t[0] * s + t[2] * c;
  c = std::cos(ang[2]);
  s = std::sin(ang[2]);
  t[0] = v[0] * c - v[1] * s;
  t[1] = v[0] * s + v[1] * c;
  t[2] = v[2];
  // Clears rounding residue. Turning (1, 0, 0) by 90 degrees about Z leaves about 6e-17 in X, and
  // move_command tests components against exactly 0.0. Such a residue would let an axis that
  // should stand still limit the whole travel.
  for (int i = 0; i < 3; ++i) v[i] = std::fabs(t[i]) < 1e-5 ? 0.0 : t[i];
}

// Handles direct moves. Type 3 only stores offsets, type 2 travels towards the axis limits, and
// type 4 travels by a given amount. For types 2 and 4, params holds the frame, the feed and then
// six direction values.
void move_command(InterpolatorDevice* d, int type) {
  BlockPlanner* bp = &d->planner;
  if (type == 0) return;
  if (type < 2 || type > 4) return idev_set_error(d, kDevErrRange, IOP_MOVE, 0);
  if (bp->axes_changed) return idev_set_error(d, kDevErrRefused, IOP_MOVE, 0);
  // An offset request that is still pending blocks every further move, including another type 3.
  if (d->offset_request == 3) return idev_set_error(d, kDevErrOffsetsPending, IOP_MOVE, 0);
  if (type == 3) {
    // Here params 0 to 5 are the offsets themselves. This branch returns before the running check,
    // so offsets can be requested during motion.
    for (int i = 0; i < 6; ++i)
      if (std::fabs(d->params[i]) > 3000.0) return idev_set_error(d, kDevErrRange, IOP_MOVE, 0);
    std::memcpy(d->requested_offsets, d->params, sizeof(d->requested_offsets));
    d->offset_request = 3;
    return;
  }
  if (running(d)) return idev_set_error(d, kDevErrRunning, IOP_MOVE, 0);
  const long frame = lround_safe(d->params[0]);
  const double feed = d->params[1];
  if (frame < 0 || frame > 2 || !(feed > 0.0)) return idev_set_error(d, kDevErrRange, IOP_MOVE, 0);
  double dir[6];
  int nonzero = 0;
  for (int k = 0; k < 6; ++k) {
    dir[k] = d->params[2 + k];
    // Checked on the direction as given, before any rotation spreads it over other linear axes.
    if (dir[k] != 0.0) {
      ++nonzero;
      if (!d->axis_slots[k].attached) return idev_set_error(d, kDevErrRange, IOP_MOVE, 0);
    }
  }
  // A type 4 move may have at most one nonzero direction value.
  if (type == 4 && nonzero > 1) return idev_set_error(d, kDevErrRange, IOP_MOVE, 0);
  double cur[6], target[6];
  std::memcpy(cur, bp->joint_position, sizeof(cur));
  std::memcpy(target, cur, sizeof(target));
  double lin[3] = {dir[0], dir[1], dir[2]};
  // Only the linear part is turned into the chosen frame; rotary directions apply to their axes
  // directly.
  if (frame != 0) {
    double ang[3];
    device_frame_angles(d, static_cast<int>(frame), ang);
    rotate_frame(ang, lin);
  }
  // A slot without an axis device reports its current position as both limits, so it gets no
  // travel.
  auto lo = [&](int k) { return d->axis_slots[k].axis ? double(d->axis_slots[k].axis->device_min_limit) : cur[k]; };
  auto hi = [&](int k) { return d->axis_slots[k].axis ? double(d->axis_slots[k].axis->device_max_limit) : cur[k]; };
  if (type == 2) {
    // In frame 0 each axis goes to its own limit, and only the sign of its direction value
    // matters.
    if (frame == 0) {
      for (int k = 0; k < 3; ++k)
        if (lin[k] != 0.0) target[k] = lin[k] > 0.0 ? hi(k) : lo(k);
    } else {
      // In a rotated frame the linear axes must stop together to keep the direction, so the axis
      // that reaches its limit first sets the scale. From (0, 0) along (1, 2) with both limits at
      // 100, the factors are 100 and 50, and the target is (50, 100).
      double s = kPlanDblMax;
      for (int k = 0; k < 3; ++k) {
        if (lin[k] == 0.0 || !d->axis_slots[k].attached) continue;
        const double bound = lin[k] > 0.0 ? hi(k) : lo(k);
        s = std::min(s, (bound - cur[k]) / lin[k]);
      }
      // If no axis contributed, or one is already past the limit it would move towards, the linear
      // part stays where it is.
      if (s == kPlanDblMax || s < 0.0) s = 0.0;
      for (int k = 0; k < 3; ++k) target[k] = cur[k] + s * lin[k];
    }
    for (int k = 3; k < 6; ++k)
      if (dir[k] != 0.0) target[k] = dir[k] > 0.0 ? hi(k) : lo(k);
  } else {
    for (int k = 0; k < 3; ++k) target[k] = cur[k] + lin[k];
    for (int k = 3; k < 6; ++k) target[k] = cur[k] + dir[k];
  }
  // The limits belong to the joints, so this check must come before the target is converted to a
  // tool position.
  for (int k = 0; k < 6; ++k) {
    if (!d->axis_slots[k].attached || !d->axis_slots[k].axis) continue;
    const double tol = bp->axes[k].limit_tolerance;
    if (target[k] < lo(k) - tol || target[k] > hi(k) + tol)
      return idev_set_error(d, kDevErrRange, IOP_TARGET_FIRST + k, 0);
  }
  // Planner targets are tool positions in TCP mode, so the joint target goes through the forward
  // kinematics first.
  if (bp->tcp_mode) {
    double tip[6];
    if (kin_forward(&bp->kinematics, bp->tool_vector, target, tip) != 0)
      return idev_set_error(d, kDevErrRefused, IOP_RESET, 0);
    std::memcpy(target, tip, sizeof(target));
  }
  // Goes through idev_write so that the feed is scaled by max_override and feed_per_time is
  // updated as for an ordinary feed command.
  idev_write(d, IOP_FEED, feed);
  std::memcpy(d->targets, target, sizeof(target));
  d->move_type = 6;
  device_start_block(d);
  // The error bit is the only failure signal device_start_block gives, so it must be clear on
  // entry for the sequence to reach the start of motion.
  if (d->status & kDevError) return;
  d->move_type = 11;
  device_start_block(d);
  if (d->status & kDevError) return;
  device_start_motion(d);
}

// Stores one planner setting, and returns false for an unknown number or a refused value, which
// device_write_parameter turns into an error. Percentages are kept as factors (150 becomes 1.5)
// and lengths are multiplied by 1000; device_read_parameter must undo the same scaling.
bool bank0_write(InterpolatorDevice* d, int n, double v) {
  BlockPlanner* bp = &d->planner;
  PlannerParameters& pp = bp->params;
  switch (n) {
    case 0:
      if (v < 0.0) return false;
      pp.cotangency_threshold = v;
      return true;
    case 1:
      if (!(v > 0.0)) return false;
      // A feed written earlier was multiplied by the old value and is not recomputed here, so the
      // feed has to be written after this setting.
      d->max_override = pp.max_override = v * 0.01;
      return true;
    case 2:
      if (!(v > 0.0) || v > 100.0) return false;
      pp.traverse_kin_override = v * 0.01;
      return true;
    case 3: return set_rotary_feed_handling(bp, v != 0.0) == 0;
    case 4:
      if (v < 0.0) return false;
      pp.cornering_min_speed = v;
      return true;
    case 5:
      if (v < 0.0) return false;
      pp.corner_override_linear = v * 0.01;
      return true;
    case 6:
      if (!(v > 0.0)) return false;
      pp.corner_override_rotary = v * 0.01;
      return true;
    case 7:
      if (!(v > 0.0)) return false;
      pp.blend_override_linear = v * 0.01;
      return true;
    case 8:
      if (!(v > 0.0)) return false;
      pp.blend_override_rotary = v * 0.01;
      return true;
    case 9:
      pp.flag9 = v != 0.0;
      pp.allow_immediate_direction_change = pp.flag9;
      return true;
    case 10:
      pp.value10 = v * 1000.0;
      // limits_ok and move_command read the tolerance from the planner axes, so the value is
      // copied to each of them.
      for (auto& ax : bp->axes) ax.limit_tolerance = pp.value10;
      return true;
    case 11:
      if (!(v > 0.0)) return false;
      pp.chord_error = v * 1000.0;
      return true;
    case 12: pp.traverse_dynamics = v != 0.0; return true;
    case 13:
      if (!(v > 0.0)) return false;
      // Small positive values are raised to 1.0, so writing 0.2 reads back as 1.
      pp.short_min_speed = std::max(v, 1.0);
      return true;
    case 14:
      if (v < 0.0) return false;
      pp.short_window = v * 1000.0;
      pp.short_window_on = pp.short_window > 2.220446049250313e-16;
      return true;
    case 15:
      if (v < 0.0) return false;
      pp.blend_max_rotary = v * 1000.0;
      return true;
    case 16:
      if (v < 0.0) return false;
      pp.blend_tcp_threshold = v * 1000.0;
      return true;
    case 50: pp.merge_exclusion = static_cast<int32_t>(v); return true;
    default:
      // Numbers 31 to 36 address axes 0 to 5: 33 with a value of 50 sets the factor of axis 2 to
      // 0.5. The axis limits are not recomputed here; device_attach_axis applies the factor when
      // the axis is attached.
      if (n >= 31 && n <= 36) {
        if (!(v > 0.0) || v > 1000.0) return false;
        bp->axes[n - 31].velocity_factor = v * 0.01;
        return true;
      }
      if (n >= 41 && n <= 46) {
        if (!(v > 0.0) || v > 1000.0) return false;
        bp->axes[n - 41].acceleration_factor = v * 0.01;
        return true;
      }
      return false;
  }
}

// Numbers below 100 only collect values in the staged copy. Nothing reaches the planner until 100
// or 200 applies the whole set, so those must be written last.
bool bank1_write(InterpolatorDevice* d, int n, double v) {
  StagedKinematics& s = d->staged;
  const long iv = lround_safe(v);
  if (n == 0) {
    if (!kin_model_known(static_cast<int32_t>(iv))) return false;
    s.model = static_cast<int32_t>(iv);
    return true;
  }
  if (n >= 1 && n <= 3) {
    s.set.rotary[n - 1].convention = v != 0.0;
    return true;
  }
  // A two-way shorthand for the same fields that 50 to 52 set directly; whichever is written last
  // counts.
  if (n >= 4 && n <= 6) {
    s.set.axis_kind[n - 4] = v != 0.0 ? 3 : 1;
    return true;
  }
  if (n >= 7 && n <= 9) {
    if (iv < 0 || iv > 2) return false;
    s.set.rotary[n - 7].parallel_to = static_cast<int32_t>(iv);
    return true;
  }
  // Nine numbers cover three origins of three coordinates: 14 gives (14 - 10) / 3 = 1 and a
  // remainder of 1, so rotary 1, coordinate 1.
  if (n >= 10 && n <= 18) {
    s.set.rotary[(n - 10) / 3].origin[(n - 10) % 3] = v * 1000.0;
    return true;
  }
  if (n >= 31 && n <= 33) {
    s.set.H[n - 31] = v * 1000.0;
    return true;
  }
  if (n >= 34 && n <= 36) {
    s.set.J[n - 34] = v * 1000.0;
    return true;
  }
  if (n >= 50 && n <= 55) {
    if (iv < -1 || iv > 3) return false;
    if (n <= 52)
      s.set.axis_kind[n - 50] = static_cast<int32_t>(iv);
    else
      s.extra_kinds[n - 53] = static_cast<int32_t>(iv);
    return true;
  }
  if (n == 100 || n == 200) return set_kinematics_model(&d->planner, s.model, &s.set) == 0;
  // Takes effect at once instead of being staged, and fails if the planner refuses the mode.
  if (n == 101) {
    if (iv < 0 || iv > 2) return false;
    return set_tcp_mode(&d->planner, static_cast<int>(iv)) == 0;
  }
  if (n == 102) {
    s.model = static_cast<int32_t>(iv);
    return true;
  }
  if (n >= 103 && n <= 105) {
    s.unscaled[n - 103] = v;
    return true;
  }
  return false;
}

// Does nothing while an error is pending, so the first error is kept. A running motion, an unknown
// bank or number and a refused value all end in the same error.
void device_write_parameter(InterpolatorDevice* d) {
  if (d->status & kDevError) return;
  bool ok = false;
  if (!running(d)) {
    if (d->param_bank == 0 && d->param_number >= 0 && d->param_number <= 50)
      ok = bank0_write(d, d->param_number, d->param_value);
    else if (d->param_bank == 1)
      ok = bank1_write(d, d->param_number, d->param_value);
    else if (d->param_bank == 2 && d->param_number >= 1 && d->param_number <= 5) {
      if (d->param_number == 1)
        d->bank2_int = static_cast<int32_t>(lround_safe(d->param_value));
      else if (d->param_number <= 4)
        d->bank2_values[d->param_number - 2] = d->param_value;
      ok = true;
    }
  }
  if (!ok) idev_set_error(d, kDevErrParameter, 0, 255);
}

// Reads bank 0 only, and only at standstill, leaving the result in param_value for
// IOP_PARAM_VALUE. Some writable numbers, such as 10 and 31 to 46, have no case here and give an
// error.
void device_read_parameter(InterpolatorDevice* d) {
  const PlannerParameters& pp = d->planner.params;
  if (d->param_bank != 0 || running(d)) return idev_set_error(d, kDevErrParameter, 0, 255);
  switch (d->param_number) {
    case 0: d->param_value = pp.cotangency_threshold; return;
    case 1: d->param_value = d->max_override * 100.0; return;
    case 2: d->param_value = pp.traverse_kin_override * 100.0; return;
    case 3: d->param_value = pp.rotary_feed_handling; return;
    case 4: d->param_value = pp.cornering_min_speed; return;
    case 5: d->param_value = pp.corner_override_linear * 100.0; return;
    case 6: d->param_value = pp.corner_override_rotary * 100.0; return;
    case 7: d->param_value = pp.blend_override_linear * 100.0; return;
    case 8: d->param_value = pp.blend_override_rotary * 100.0; return;
    case 11: d->param_value = pp.chord_error * 0.001; return;
    case 12: d->param_value = pp.traverse_dynamics; return;
    case 13: d->param_value = pp.short_min_speed; return;
    case 14: d->param_value = pp.short_window * 0.001; return;
    case 15: d->param_value = pp.blend_max_rotary * 0.001; return;
    case 16: d->param_value = pp.blend_tcp_threshold * 0.001; return;
    case 50: d->param_value = pp.merge_exclusion; return;
    default: return idev_set_error(d, kDevErrParameter, 0, 255);
  }
}

}  // namespace

// A result of -1 keeps an axis from being attached, and device_frame_angles uses only axes with a
// role of 1 or more.
int axis_role_of_type(int32_t t) {
  switch (t) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return -1;
  }
}

// Overwrites any earlier error, and the status bit stays set after this call. All three values are
// cut to a byte; an argument of 255 reads back as -1, because idev_status sign-extends it.
void idev_set_error(InterpolatorDevice* d, int kind, int op, int arg) {
  d->error_kind = static_cast<uint8_t>(kind);
  d->error_operation = static_cast<uint8_t>(op);
  d->error_argument = static_cast<uint8_t>(arg);
  d->status |= kDevError;
}

// Returns false if the planner cannot be created. The axis devices are only referenced, and
// idev_destroy does not release them.
bool idev_create(InterpolatorDevice* d, AxisDevice* const axes[6], const int32_t types[6], int sample_time,
                 uint64_t capacity) {
  std::memset(d, 0, sizeof(*d));
  if (!planner_create(&d->planner, capacity, sample_time)) return false;
  // The share is in thousandths, so 1000 is the full axis speed.
  for (int k = 0; k < 9; ++k) d->axis_slots[k].speed_share = 1000;
  for (int k = 0; k < 6; ++k) {
    d->axis_slots[k].axis = axes[k];
    d->axis_slots[k].axis_type = types[k];
  }
  d->sample_time = sample_time;
  // The planner keeps pointers into this structure, so the device must stay at the same address
  // after creation.
  d->planner.device_status = &d->status;
  d->planner.device_error = &d->error_kind;
  d->planner.channel_mask = &d->output_bits;
  d->max_override = 1.5;
  d->position_scale = 1e-3;
  d->highest_slot = -1;
  return true;
}

void idev_destroy(InterpolatorDevice* d) { planner_destroy(&d->planner); }

// Loads the default settings and replaces the max_override from idev_create with the planner's.
// Acceleration has no effective limit until one is set, and kinematics start from model 0.
void idev_start(InterpolatorDevice* d) {
  BlockPlanner* bp = &d->planner;
  planner_default_parameters(&bp->params);
  d->max_override = bp->params.max_override;
  bp->accel_max = bp->decel_max = kPlanDblMax;
  bp->accel_jerk_ratio = bp->decel_jerk_ratio = 0.0;
  select_kinematics(0, nullptr, &bp->kinematics);
  bp->kinematics_configured = 0;
}

void idev_reset_on_load(InterpolatorDevice* d) {
  BlockPlanner* bp = &d->planner;
  // Read before reset_planner, which may change the mode; the decision about tcp_position further
  // down needs the old value.
  const bool tcp_was_on = bp->tcp_mode != 0;
  reset_planner(bp);
  PlannerParameters& pp = bp->params;
  pp.corner_override_linear = pp.corner_override_rotary = 1.0;
  pp.blend_override_linear = pp.blend_override_rotary = 1.0;
  pp.cornering_min_speed = 0.0;
  pp.traverse_kin_override = 1.0;
  if (!running(d)) pp.rotary_feed_handling = 0;
  d->status &= static_cast<uint16_t>(~kDevHalted);
  d->param_bank = d->param_number = 0;
  d->param_value = 0.0;
  std::memset(&d->staged, 0, sizeof(d->staged));
  if (tcp_was_on || !running(d)) std::memcpy(bp->tcp_position, bp->joint_position, sizeof(bp->tcp_position));
  bp->exec.exec_phase = kPhaseStopped;
  bp->exec.exec_request = kRequestNone;
}

// Dividing by time_base turns the speed per planner time unit back into the axis unit: joint
// speeds of 3 and 4 with a time base of 0.01 give 5 / 0.01 = 500. Before the first attach
// time_base is 0 and so is the result.
double idev_path_speed(const InterpolatorDevice* d) {
  const BlockPlanner* bp = &d->planner;
  if (!(d->time_base > 0.0)) return 0.0;
  if (bp->tcp_mode) return bp->tcp_speed / d->time_base;
  double s2 = 0.0;
  for (int k = 0; k < 3; ++k)
    if (d->axis_slots[k].attached) s2 += bp->joint_speed[k] * bp->joint_speed[k];
  double s = std::sqrt(s2) / d->time_base;
  constexpr double kTiny = 2.220446049250313e-16;
  // Rotary axes count only while the linear axes stand still, and the loop ends at the first one
  // that moves, so their speeds are not added together.
  for (int k = 3; k < 6 && s < kTiny; ++k)
    if (d->axis_slots[k].attached) s += std::fabs(bp->joint_speed[k]) / d->time_base;
  return s;
}

// Derives the frame's angles in radians from the present rotary positions. Models outside the list
// leave all three at zero, so the direction is not turned.
void device_frame_angles(const InterpolatorDevice* d, int frame, double ang[3]) {
  ang[0] = ang[1] = ang[2] = 0.0;
  const BlockPlanner* bp = &d->planner;
  const int32_t m = bp->kinematics.model;
  const bool uses = m == 1 || m == 20 || m == 21 || (m >= 40 && m <= 43) || (m >= 50 && m <= 53) || m == 100;
  if (!uses) return;
  double mdeg[3];
  for (int i = 0; i < 3; ++i) {
    const int k = 3 + i;
    const bool has_role = d->axis_slots[k].axis && axis_role_of_type(d->axis_slots[k].axis_type) >= 1;
    mdeg[i] = has_role ? bp->joint_position[k] : 0.0;
    // A convention of 0 reverses the sense of rotation: a joint at 30000 millidegrees counts as
    // -30 degrees.
    if (has_role && !bp->kinematics.rotary[i].convention) mdeg[i] = -mdeg[i];
  }
  // Frame 2 is frame 1 turned by a further 90 degrees, about the first or the second axis
  // depending on the model.
  if (frame == 2) {
    if (m == 20 || m == 41 || m == 42 || m == 50 || m == 51 || m == 100) mdeg[0] += 90000.0;
    if (m == 21 || m == 40 || m == 43 || m == 52 || m == 53) mdeg[1] += 90000.0;
  }
  for (int i = 0; i < 3; ++i) ang[i] = mdeg[i] * kKinMilliDegToRad;
}

// Returns values in the units used for writing, so scalings applied on the way in are undone here.
// An unknown operation reads as 0.
double idev_read(InterpolatorDevice* d, int op) {
  const BlockPlanner* bp = &d->planner;
  const PlannedBlock* cur = bp->oldest;
  if (op >= IOP_SPEED_SHARE_FIRST && op <= IOP_SPEED_SHARE_FIRST + 8)
    return d->axis_slots[op - IOP_SPEED_SHARE_FIRST].speed_share;
  if (op >= IOP_TARGET_FIRST && op <= IOP_TARGET_FIRST + 5) return d->targets[op - IOP_TARGET_FIRST];
  if (op >= IOP_PARAM_FIRST && op <= IOP_PARAM_FIRST + 9) return d->params[op - IOP_PARAM_FIRST];
  if (op >= IOP_TCP_POSITION_FIRST && op <= IOP_TCP_POSITION_FIRST + 2)
    return bp->tcp_position[op - IOP_TCP_POSITION_FIRST];
  if (op >= IOP_BLOCK_END_FIRST && op <= IOP_BLOCK_END_FIRST + 2) {
    const int k = op - IOP_BLOCK_END_FIRST;
    // With an empty queue the present tool position stands in for the block end; the position
    // offsets are added in both cases.
    return (cur ? cur->end_position[k] : bp->tcp_position[k]) + d->position_offsets[k];
  }
  switch (op) {
    case IOP_CRUISE_SPEED: {
      double v = bp->exec.exec_cruise;
      if (bp->params.rotary_feed_handling && cur && cur->feed_scale != 0.0) v /= cur->feed_scale;
      return v;
    }
    // idev_write stores the feed multiplied by max_override: 100 at 1.5 is kept as 150 and reads
    // back as 100.
    case IOP_FEED: return d->max_override != 0.0 ? d->feed / d->max_override : 0.0;
    case IOP_FEED_OVERRIDE: return d->max_override * 100.0 * bp->exec.exec_feed_override;
    case IOP_RAPID_OVERRIDE: return d->max_override * 100.0 * bp->exec.exec_rapid_override;
    case IOP_PATH_SPEED: return idev_path_speed(d);
    case IOP_PLANNED_FEED: {
      const double den = d->time_base * d->max_override;
      return (cur && den != 0.0) ? cur->run_feed / den : 0.0;
    }
    case IOP_PARAM_VALUE: return d->param_value;
    default: return 0.0;
  }
}

void idev_command(InterpolatorDevice* d, int op, int32_t arg) {
  BlockPlanner* bp = &d->planner;
  if (op >= IOP_ATTACH_FIRST && op <= IOP_ATTACH_FIRST + 8)
    return device_attach_axis(d, op - IOP_ATTACH_FIRST, arg != 0);
  if (op >= IOP_AXIS_MODE_FIRST && op <= IOP_AXIS_MODE_FIRST + 5) {
    if (arg != 0 && arg != 1) return idev_set_error(d, kDevErrRange, op, 0);
    if (running(d)) return idev_set_error(d, kDevErrState, op, 0);
    d->axis_modes[op - IOP_AXIS_MODE_FIRST] = arg;
    return;
  }
  switch (op) {
    case IOP_VELOCITY_MODE:
      // Mode 1 is accepted only while max_override is exactly 1.0.
      if (arg == 0 || (arg == 1 && d->max_override == 1.0))
        bp->exec.velocity_mode = arg;
      else
        idev_set_error(d, kDevErrRange, IOP_VELOCITY_MODE, 0);
      return;
    case IOP_MOVE_TYPE:
      // Only the range is checked here; a number in range that has no block type is refused later
      // by device_start_block.
      if (arg < 1 || arg > 14) return idev_set_error(d, kDevErrRange, IOP_MOVE_TYPE, 0);
      d->move_type = static_cast<uint32_t>(arg);
      return;
    case IOP_BLOCK_ID: d->block_id = static_cast<uint32_t>(arg); return;
    case IOP_BLOCK_LINE: d->block_line = static_cast<uint32_t>(arg); return;
    case IOP_CARRIED_TYPE: d->carried_type = static_cast<uint32_t>(arg); return;
    case IOP_PARAM_BANK: d->param_bank = arg; return;
    case IOP_PARAM_NUMBER: d->param_number = arg; return;
    case IOP_TCP_MODE: {
      if (arg < 0 || arg > 2) return idev_set_error(d, kDevErrRange, IOP_TCP_MODE, 0);
      const int r = set_tcp_mode(bp, arg);
      if (r != 0) idev_set_error(d, kDevErrRange, 2, r & 0xFF);
      return;
    }
    case IOP_MOVE: return move_command(d, arg);
    case IOP_START_BLOCK: return device_start_block(d);
    case IOP_RESET:
      // The planner empties its queue and clears the halted bit unless the motion runs.
      if (request_reset(bp) == 0) return idev_set_error(d, kDevErrRefused, IOP_RESET, 0);
      return;
    case IOP_START_MOTION: return device_start_motion(d);
    case IOP_STOP:
      if (!running(d)) return idev_set_error(d, kDevErrRefused, IOP_STOP, 2);
      if (bp->flags & kPlanStopping) return idev_set_error(d, kDevErrRefused, IOP_STOP, 1);
      // With no block queued, a stop during motion changes nothing and reports no error.
      if (bp->oldest) {
        bp->exec.exec_request = kRequestStop;
        bp->flags |= kPlanStopping;
      }
      return;
    case IOP_CLEAR_FAULT:
      // Faults and errors are kept separately, and each clear command touches only its own bytes
      // and status bit.
      d->fault_kind = d->fault_operation = d->fault_argument = 0;
      d->status &= static_cast<uint16_t>(~kDevFault);
      return;
    case IOP_CLEAR_ERROR:
      d->error_kind = d->error_operation = d->error_argument = 0;
      d->status &= static_cast<uint16_t>(~kDevError);
      return;
    case IOP_READ_PARAMETER: return device_read_parameter(d);
    case IOP_WRITE_PARAMETER: return device_write_parameter(d);
    default: return;
  }
}

void idev_write(InterpolatorDevice* d, int op, double v) {
  BlockPlanner* bp = &d->planner;
  if (op >= IOP_SPEED_SHARE_FIRST && op <= IOP_SPEED_SHARE_FIRST + 8) {
    const int k = op - IOP_SPEED_SHARE_FIRST;
    const int r = set_axis_velocity_permille(bp, k, v, &d->axis_slots[k].speed_share);
    if (r == 1)
      idev_set_error(d, kDevErrRange, op, 0);
    else if (r == 2)
      idev_set_error(d, kDevErrState, op, 0);
    return;
  }
  if (op >= IOP_TARGET_FIRST && op <= IOP_TARGET_FIRST + 5) {
    const int k = op - IOP_TARGET_FIRST;
    // Zero or NaN for an axis that is not attached is ignored, so a caller can write all six
    // targets without knowing which axes are present. Any other value is an error that carries the
    // axis number counted from one.
    if (d->axis_slots[k].attached)
      d->targets[k] = v;
    else if (v != 0.0 && v == v)
      idev_set_error(d, kDevErrState, op, k + 1);
    return;
  }
  if (op >= IOP_PARAM_FIRST && op <= IOP_PARAM_FIRST + 9) {
    d->params[op - IOP_PARAM_FIRST] = v;
    return;
  }
  switch (op) {
    case IOP_FEED:
      if (v < 0.0 || v != v) return idev_set_error(d, kDevErrRange, IOP_FEED, 0);
      // Uses the time base of this moment, so axes must be attached before the feed is written. A
      // feed of 100 with an override of 1.5 and a time base of 0.01 gives 150 and then 1.5.
      d->feed = v * d->max_override;
      d->feed_per_time = d->feed * d->time_base;
      return;
    case IOP_FEED_OVERRIDE:
    case IOP_RAPID_OVERRIDE: {
      // Converts a percentage into a share of the largest allowed override: with max_override at
      // 1.5, 150 gives 1.0 and 75 gives 0.5. The -1.0 makes the range check refuse the value when
      // max_override is 0.
      const double x = d->max_override != 0.0 ? v * 0.01 / d->max_override : -1.0;
      if (!(x >= 0.0 && x <= 1.0)) return idev_set_error(d, kDevErrRange, op, 0);
      set_override(bp, op == IOP_FEED_OVERRIDE ? 0 : 1, x);
      return;
    }
    case IOP_PARAM_VALUE: d->param_value = v; return;
    default: return;
  }
}

// The integer counterpart of idev_read. The CURRENT values come from the oldest queued block and
// are 0 when there is none, while IOP_BLOCK_ID and its neighbours return what was last written for
// the next block.
int32_t idev_status(InterpolatorDevice* d, int op) {
  const BlockPlanner* bp = &d->planner;
  const PlannedBlock* cur = bp->oldest;
  if (op >= IOP_ATTACH_FIRST && op <= IOP_ATTACH_FIRST + 8) return d->axis_slots[op - IOP_ATTACH_FIRST].attached;
  if (op >= IOP_AXIS_MODE_FIRST && op <= IOP_AXIS_MODE_FIRST + 5) return d->axis_modes[op - IOP_AXIS_MODE_FIRST];
  switch (op) {
    case IOP_PRESENT: return 1;
    case IOP_VELOCITY_MODE: return bp->exec.velocity_mode;
    case IOP_MOVE_TYPE: return static_cast<int32_t>(d->move_type);
    case IOP_BLOCK_ID: return static_cast<int32_t>(d->block_id);
    case IOP_BLOCK_LINE: return static_cast<int32_t>(d->block_line);
    case IOP_CARRIED_TYPE: return static_cast<int32_t>(d->carried_type);
    case IOP_FREE_BLOCKS: return static_cast<int32_t>(planner_free_blocks(bp));
    case IOP_CURRENT_ID: return cur ? static_cast<int32_t>(cur->source_id) : 0;
    case IOP_CURRENT_LINE: return cur ? static_cast<int32_t>(cur->source_line) : 0;
    case IOP_CURRENT_CARRIED_TYPE: return cur ? static_cast<int32_t>(cur->carried_type) : 0;
    case IOP_OUTPUT_BITS: return d->output_bits;
    case IOP_PARAM_BANK: return d->param_bank;
    case IOP_PARAM_NUMBER: return d->param_number;
    case IOP_ERROR_KIND: return d->error_kind;
    case IOP_ERROR_OPERATION: return d->error_operation;
    case IOP_ERROR_ARGUMENT: return static_cast<int8_t>(d->error_argument);
    case IOP_FAULT_KIND: return d->fault_kind;
    case IOP_FAULT_OPERATION: return d->fault_operation;
    case IOP_FAULT_ARGUMENT: return static_cast<int8_t>(d->fault_argument);
    case IOP_TCP_MODE: return bp->tcp_mode != 0;
    case IOP_MOVE: return cur ? static_cast<int32_t>(cur->device_move_type) : 0;
    case IOP_EXEC_PHASE: return bp->exec.exec_phase;
    case IOP_RUNNING: return (bp->flags & kPlanRunning) ? 1 : 0;
    // Segments still held for smoothing keep the queue from counting as empty, matching the test
    // in device_start_motion.
    case IOP_QUEUE_EMPTY: return (!bp->oldest && bp->smoothing_count == 0) ? 1 : 0;
    case IOP_ERROR_BIT: return (d->status & kDevError) ? 1 : 0;
    case IOP_FAULT_BIT: return (d->status & kDevFault) ? 1 : 0;
    default: return 0;
  }
}
