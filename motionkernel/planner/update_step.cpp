// The update step: one sample period of the offline interpolation of a handle. It moves the
// planned blocks along their velocity profiles, drives the axis devices, runs the run state
// machine that starts and stops the motion around non-motion blocks, and reports each block
// when the interpolation reaches it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "interp_run.h"
#include "mk_interpolator_results.h"
#include "plan_math.h"

namespace {

constexpr double kEndSlack = 1e-7;

bool running(const BlockPlanner* bp) { return (bp->flags & kPlanRunning) != 0; }

void end_motion(BlockPlanner* bp) {
  bp->flags &= ~(kPlanRunning | kPlanStopping);
  bp->exec.exec_phase = kPhaseStopped;
  bp->exec.exec_request = kRequestNone;
}

// Puts the planner at point `p` of the path (tool tip with the TCP transform on, else joints).
void set_path_position(BlockPlanner* bp, const double p[6]) {
  if (bp->tcp_mode) {
    std::memcpy(bp->tcp_position, p, sizeof(double) * 6);
    double j[6];
    if (kin_inverse(&bp->kinematics, bp->tool_vector, p, j) == 0)
      std::memcpy(bp->joint_position, j, sizeof(j));
    else
      std::memcpy(bp->joint_position, p, sizeof(j));
  } else {
    std::memcpy(bp->joint_position, p, sizeof(double) * 6);
    kin_forward(&bp->kinematics, bp->tool_vector, p, bp->tcp_position);
  }
}

// Plans the rest of the head block from the present distance and speed with the velocities of
// the present overrides.
bool replan_rest(BlockPlanner* bp, const PlannedBlock* o) {
  ExecRecord& ex = bp->exec;
  double vc = 0.0, ve = 0.0;
  block_velocity_targets(bp, &vc, &ve);
  const double rest = std::max(0.0, o->length - ex.exec_distance);
  PathProfile p;
  if (plan_profile(&p, ex.exec_velocity, rest, ve, vc, o->accel_limit, o->decel_limit, o->accel_jerk_ratio,
                   o->decel_jerk_ratio, false) == 0) {
    ex.profile = p;
    ex.exec_replan_distance = ex.exec_distance;
    ex.exec_time = 0.0;
    ex.exec_cruise = vc;
    ex.exec_end_velocity = ve;
    ex.exec_length = o->length;
    ex.exec_state = kExecProfile;
    return true;
  }
  if (ex.exec_state == kExecReplan) ex.exec_state = kExecProfile;  // the running profile stays
  return false;
}

// Follows the override with the time factor of velocity mode 1; returns k.
//
// In this mode the planned profile is kept and its clock runs k times as fast: the path speed is
// k times the profile's, and a change of k at rate r adds r times the speed to the path's
// acceleration. So k follows the override only as fast as the block's dynamics allow (v and a the
// path speed and acceleration of the previous sample): it rises only as far as the path is braking
// at that moment (r v + k^2 a stays at or below 0, so a faster clock never speeds the path up harder
// than planned, and not at all at the block's top speed), and falls only as fast as the block's
// maximum acceleration A can brake (r v + k^2 a stays at or above -A). Standing still, a change of k
// moves nothing and may be taken within one sample.
double follow_time_factor(BlockPlanner* bp, InterpRun* run, const PlannedBlock* o, double T) {
  ExecRecord& ex = bp->exec;
  const double target = o->kind == kBlkTraverse ? ex.exec_rapid_override : ex.exec_feed_override;
  double k = ex.time_factor;
  double r = ex.time_factor_rate;
  if (std::fabs(target - k) <= 1e-5) {
    k = target;
  } else {
    const double v = run->path_speed, a = run->path_acceleration, A = o->max_acceleration;
    double up, down;
    if (v > 0.0) {
      up = std::max(0.0, -a * k * k / v);
      down = std::max(0.0, (A + a * k * k) / v);
    } else if (v == 0.0) {
      up = down = 1.0 / T;
    } else {
      up = std::max(0.0, -a * k * k / v);
      down = std::max(0.0, (a * k * k - A) / v);
    }
    if (v >= o->max_velocity) up = 0.0;
    r = (target - k) / T;
    r = r > 0.0 ? std::min(r, up) : std::max(r, -down);
    k = std::clamp(k + r * T, 0.0, 1.0);
  }
  ex.time_factor = k;
  ex.time_factor_rate = r;
  return k;
}

enum Advance { kNextBlock, kSampleDone };

// Samples the motion block at the head for the time `*dt` still left in this sample.
Advance sample_motion_block(InterpolatorHandle* h, InterpRun* run, BlockPlanner* bp, PlannedBlock* o, double* dt) {
  ExecRecord& ex = bp->exec;
  const double T = bp->sample_period;
  if (run->started_serial != o->serial) {
    if (ex.exec_phase == kPhaseStopped && ex.exec_request != kRequestStart) {
      end_motion(bp);
      return kSampleDone;
    }
    if (run->stopped_inside && run->stopped_serial == o->serial) {
      // Resume inside the block after a stop: its rest is planned from rest.
      std::memcpy(ex.start_point, run->stopped_start, sizeof(ex.start_point));
      ex.exec_distance = run->stopped_distance;
      ex.exec_velocity = 0.0;
      executing_joint_target(bp, ex.joint_target);
      ex.applying_override = o->kind == kBlkTraverse ? &ex.exec_rapid_override : &ex.exec_feed_override;
      ex.exec_state = kExecProfile;
      if (!replan_rest(bp, o)) {
        // Nothing to move with (an override of 0): stand at the stop point until the next start.
        plan_profile(&ex.profile, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, false);
        ex.exec_replan_distance = ex.exec_distance;
        ex.exec_time = 0.0;
        ex.exec_length = o->length;
        ex.exec_state = kExecFailedPlan;
      }
      run->stopped_inside = 0;
    } else {
      start_block(bp);
      if (o->kind == kBlkArc || o->kind == kBlkLine || o->kind == kBlkTraverse) run->motion_block_started = 1;
    }
    run->started_serial = o->serial;
    ex.exec_phase = kPhaseExecuting;
    ex.exec_request = kRequestNone;
  } else if (ex.exec_phase == kPhaseStopped) {
    if (ex.exec_request == kRequestStart) {
      ex.exec_request = kRequestNone;
      ex.exec_phase = kPhaseExecuting;
    } else {
      end_motion(bp);
      return kSampleDone;
    }
  }
  if (ex.exec_phase == kPhaseExecuting) {
    if (ex.exec_request == kRequestStop) {
      ex.exec_request = kRequestNone;
      if (plan_stop(&ex, o->decel_limit, o->decel_jerk_ratio) == 0) {
        ex.exec_phase = kPhaseStopping;
      } else {
        run->stopped_inside = 1;
        run->stopped_serial = o->serial;
        run->stopped_distance = ex.exec_distance;
        std::memcpy(run->stopped_start, ex.start_point, sizeof(run->stopped_start));
        run->started_serial = 0;
        end_motion(bp);
        return kSampleDone;
      }
    } else {
      ex.exec_request = kRequestNone;
      if (ex.exec_state == kExecReplan) replan_rest(bp, o);
    }
  }

  double k = 1.0;
  double advance = *dt;
  if (ex.velocity_mode == 1) {
    k = follow_time_factor(bp, run, o, T);
    advance = *dt * k;
  }
  const double t = ex.exec_time + advance;
  double s = 0.0, v = 0.0, a = 0.0;
  const int past = evaluate_profile(&ex.profile, t, &s, &v, &a);
  const double distance = ex.exec_replan_distance + s;
  ex.exec_time = t;
  ex.exec_distance = distance;
  ex.exec_velocity = v;
  run->path_speed = k * v;
  run->path_acceleration = ex.velocity_mode == 1 ? k * v * ex.time_factor_rate + k * k * a : a;

  const bool stopping = ex.exec_phase == kPhaseStopping || ex.exec_state == kExecFailedPlan;
  if (past && (distance >= o->length - kEndSlack || !stopping)) {
    // The block is complete: the path stands exactly at its end.
    set_path_position(bp, o->end_position);
    double left = t - profile_duration(&ex.profile);
    if (ex.velocity_mode == 1) left = k > 0.0 ? left / k : 0.0;
    run->started_serial = 0;
    if (stopping) {
      run->done_serial = o->serial;
      run->stopped_inside = 0;
      end_motion(bp);
      return kSampleDone;
    }
    const uint32_t mode = o->mode_at_creation;
    if ((mode == 2 || mode == 3) && !o->stop_at_end && v > 1e-5 && left > 0.0) {
      release_oldest(bp);
      *dt = left;
      return kNextBlock;
    }
    run->done_serial = o->serial;
    return kSampleDone;
  }
  double p[6];
  block_position_at(o, ex.start_point, distance, p);
  set_path_position(bp, p);
  if (past && stopping) {
    // The stop came to rest inside the block.
    run->stopped_inside = 1;
    run->stopped_serial = o->serial;
    run->stopped_distance = distance;
    std::memcpy(run->stopped_start, ex.start_point, sizeof(run->stopped_start));
    run->started_serial = 0;
    end_motion(bp);
  }
  return kSampleDone;
}

void motion_sampling(InterpolatorHandle* h, InterpRun* run, InterpolatorDevice* d) {
  BlockPlanner* bp = &d->planner;
  const double T = bp->sample_period;
  double old_joint[6], old_tcp[6];
  std::memcpy(old_joint, bp->joint_position, sizeof(old_joint));
  std::memcpy(old_tcp, bp->tcp_position, sizeof(old_tcp));
  run->motion_block_started = 0;
  if (!running(bp)) {
    std::memset(bp->joint_speed, 0, sizeof(bp->joint_speed));
    bp->tcp_speed = 0.0;
    run->path_speed = run->path_acceleration = 0.0;
    return;
  }
  double dt = T;
  // Every pass either samples, ends the sample or releases a block, so the loop is bounded by the queue.
  while (running(bp)) {
    PlannedBlock* o = bp->oldest;
    if (!o) {
      if (flush_smoothing(bp)) continue;
      end_motion(bp);
      break;
    }
    if (run->done_serial == o->serial) {
      run->done_serial = 0;
      release_oldest(bp);
      if (bp->exec.exec_request == kRequestStop) {
        end_motion(bp);
        break;
      }
      continue;
    }
    if (bp->exec.exec_request == kRequestStop && run->started_serial != o->serial) {
      end_motion(bp);  // a stop between blocks takes effect at once
      break;
    }
    bool done = true;
    switch (o->kind) {
      case kBlkMode:
      case kBlkPlane:
      case kBlkDynamics:
      case kBlkData:
        if (o->reported) {
          release_oldest(bp);
          done = false;
        }
        break;
      case kBlkDwell:
        if (o->dwell_samples > 0) {
          --o->dwell_samples;
        } else {
          release_oldest(bp);
          done = false;
        }
        break;
      case kBlkOutputSet:
      case kBlkOutputClear:
        if (o->reported) {
          release_oldest(bp);
          done = false;
        } else {
          channel_flag_callback(bp, o->output_number, o->kind == kBlkOutputSet);
        }
        break;
      case kBlkEnd: end_motion(bp); break;
      case kBlkArc:
      case kBlkLine:
      case kBlkTraverse:
      case kBlkBlend: done = sample_motion_block(h, run, bp, o, &dt) == kSampleDone; break;
      default:
        release_oldest(bp);
        done = false;
        break;
    }
    if (done) break;
  }
  for (int k = 0; k < 6; ++k) bp->joint_speed[k] = (bp->joint_position[k] - old_joint[k]) / T;
  const double dx = bp->tcp_position[0] - old_tcp[0], dy = bp->tcp_position[1] - old_tcp[1],
               dz = bp->tcp_position[2] - old_tcp[2];
  bp->tcp_speed = std::sqrt(dx * dx + dy * dy + dz * dz) / T;
}

void axis_output(InterpolatorHandle* h, InterpRun* run, InterpolatorDevice* d) {
  BlockPlanner* bp = &d->planner;
  ExecRecord& ex = bp->exec;
  // The tool-centre position of a machine at rest is read from the positions the axes hold before this sample's
  // take-over.
  double commanded[6];
  bool has_command[6] = {};
  for (int k = 0; k < 6; ++k) {
    InterpAxisSlot& slot = d->axis_slots[k];
    if (!slot.attached || !slot.axis) continue;
    AxisDevice* ad = slot.axis;
    const double off = d->position_offsets[k];
    if (run->motion_block_started) {
      const double target = (ex.joint_target[k] + off) * ad->scale;
      ad->active->target = target;
      ad->last_target = plan_clamp_i32(target);
    }
    if (ad->status & kAxNotTakenOver) {
      idev_set_error(d, kDevErrAxisLost, 0, k);
      if (bp->oldest || bp->smoothing_count) d->status |= kDevHalted;
      if (running(bp) && !(bp->flags & kPlanStopping) && bp->oldest) {
        bp->flags |= kPlanStopping;
        ex.exec_request = kRequestStop;
      }
      remove_axis(bp, k);
      continue;
    }
    commanded[k] = (bp->joint_position[k] + off) * ad->scale;
    has_command[k] = true;
  }
  if (!running(bp)) {
    double joints[6] = {};
    for (int k = 0; k < 6; ++k) {
      const AxisDevice* ad = d->axis_slots[k].axis;
      if (ad && ad->scale != 0.0) joints[k] = ad->active->current_position / ad->scale;
    }
    kin_forward(&bp->kinematics, bp->tool_vector, joints, bp->tcp_position);
  }
  for (int k = 0; k < 6; ++k) {
    if (!has_command[k]) continue;
    AxisDevice* ad = d->axis_slots[k].axis;
    ad->active->current_position = commanded[k];
    ad->position_counter = plan_clamp_i32(commanded[k]);
  }
}

void queue_end_block(InterpolatorHandle* h, InterpRun* run) {
  convert_queue_block(h, 11, nullptr, nullptr, nullptr, 0, run->conv.current_id, run->conv.current_line, kBlkEnd);
  h->end_queued = 1;
}

bool queue_empty(const BlockPlanner* bp) { return !bp->oldest && bp->smoothing_count == 0; }

void try_start(InterpolatorHandle* h) {
  if (interp_start_motion(h) == 0) h->start_done = 1;
}

int cnc_parameter(InterpolatorHandle* h, InterpolatorDevice* d, int32_t number, int32_t word) {
  int bank = -1;
  if (number >= 501 && number <= 506)
    bank = number - 498;
  else if (number >= 507 && number <= 511)
    bank = number - 495;
  else if (number >= 531 && number <= 536)
    bank = number - 500;
  else if (number >= 541 && number <= 546)
    bank = number - 500;
  else if (number == 550)
    bank = 50;
  double value = word * 0.001;
  if (number == 502 || number == 508) value /= 60.0;
  if (bank < 0) {
    const int32_t args[5] = {number, word, 0, 0, 0};
    return interp_set_error(h, VELMORA_CNC_INTERP_CNC_PARAMETER, 5, args);
  }
  interp_attach_axes(h, 0);
  idev_command(d, IOP_PARAM_BANK, 0);
  idev_command(d, IOP_PARAM_NUMBER, bank);
  idev_write(d, IOP_PARAM_VALUE, value);
  const bool refused_before = idev_status(d, IOP_ERROR_BIT) != 0;
  idev_command(d, IOP_WRITE_PARAMETER, 0);
  interp_attach_axes(h, 1);
  if (refused_before || idev_status(d, IOP_ERROR_BIT)) {
    const int32_t args[5] = {number, word, idev_status(d, IOP_ERROR_KIND), idev_status(d, IOP_ERROR_OPERATION),
                             idev_status(d, IOP_ERROR_ARGUMENT)};
    return interp_set_error(h, VELMORA_CNC_INTERP_CNC_PARAMETER, 5, args);
  }
  return 0;
}

int kinematics_block(InterpolatorDevice* d, const PendingBlock& p) {
  BlockPlanner* bp = &d->planner;
  const int former = bp->tcp_mode;
  if (former && set_tcp_mode(bp, 0) != 0) return VELMORA_CNC_INTERP_KINEMATICS_SET;
  const int32_t* w = p.arguments;
  if (!kin_model_known(w[0])) return VELMORA_CNC_INTERP_KINEMATICS_RANGE;
  for (int i = 1; i <= 3; ++i)
    if (w[i] < -1 || w[i] > 3) return VELMORA_CNC_INTERP_KINEMATICS_RANGE;
  for (int i = 4; i <= 6; ++i)
    if (w[i] < -1 || w[i] > 2) return VELMORA_CNC_INTERP_KINEMATICS_RANGE;
  KinematicsParameters set = bp->kinematics;
  for (int i = 0; i < 3; ++i) {
    set.axis_kind[i] = w[1 + i];
    set.rotary[i].parallel_to = w[4 + i];
  }
  if (w[0] != 0 && w[0] != 1) {
    // words 8 to 13: three offset pairs (H and J of each rotary pair)
    for (int i = 0; i < 3; ++i) {
      set.H[i] = w[7 + 2 * i] * 0.1;
      set.J[i] = w[8 + 2 * i] * 0.1;
    }
  }
  if (set_kinematics_model(bp, w[0], &set) != 0) return VELMORA_CNC_INTERP_KINEMATICS_SET;
  bp->kinematics_configured = 1;
  if (former && set_tcp_mode(bp, former) != 0) return VELMORA_CNC_INTERP_KINEMATICS_SET;
  return 0;
}

// Carries out the pending block and reports it (state 6).
int report_pending(InterpolatorHandle* h, InterpRun* run, InterpolatorDevice* d) {
  PendingBlock& p = run->conv.pending;
  UpdateSample& s = run->sample;
  BlockPlanner* bp = &d->planner;
  const int32_t* w = p.arguments;
  auto line_arg = [&] { return p.line; };
  switch (p.type) {
    case 0: h->run_state = 9; return 0;
    case 13: {
      double t[6];
      for (int i = 0; i < 6; ++i) t[i] = w[i];
      const double feed = h->preview_desampling ? 2147483647.0 : static_cast<double>(run->conv.feed_rate);
      convert_queue_block(h, 6, t, &feed, nullptr, 0, p.id, p.line, 6);
      break;
    }
    case 19:
    case 55: {
      run->tool_slot = w[0];
      run->tool_id = w[1];
      if (w[2] == 5) {
        const int mode = s.tcp_mode_on ? (bp->tcp_mode ? bp->tcp_mode : 1) : 0;
        if (set_tcp_mode(bp, mode) != 0) {
          const int32_t a = line_arg();
          return interp_set_error(h, VELMORA_CNC_INTERP_TOOL_KINEMATICS, 1, &a);
        }
        const double scale = 0.001 * run->conv.word_scale;
        const double vec[3] = {0.0, -static_cast<double>(w[3] / 2) * scale, -static_cast<double>(w[4]) * scale};
        set_tool_vector(bp, w[1], vec);
      }
      interp_select_tool_entry(h, run, w[1]);
      break;
    }
    case 52: {
      const double vec[3] = {w[0] * 0.001, w[1] * 0.001, w[2] * 0.001};
      if (set_tool_vector(bp, bp->tool_number, vec) != 0) {
        const int32_t a = line_arg();
        return interp_set_error(h, VELMORA_CNC_INTERP_TOOL_OFFSET, 1, &a);
      }
      s.tool_offset_active = 0;
      for (int i = 0; i < 3; ++i) {
        s.tool_offsets[i] = w[i];
        if (w[i] != 0) s.tool_offset_active = 1;
      }
      s.tcp_speed_capped = 1;
      break;
    }
    case 62: {
      const int mode = w[0];
      int r = -1;
      if (mode == 0 || mode == 1) {
        r = set_tcp_mode(bp, 0);
        if (r == 0) s.tcp_mode_on = 0;
      } else if (mode == 2 || mode == 3) {
        r = set_tcp_mode(bp, 1);
        if (r == 0) s.tcp_mode_on = 1;
      }
      if (r != 0) {
        const int32_t a = line_arg();
        return interp_set_error(h, VELMORA_CNC_INTERP_TOOL_KINEMATICS, 1, &a);
      }
      if (mode != 1) {
        double vec[3] = {0.0, 0.0, 0.0};
        if (mode != 0)
          for (int i = 0; i < 3; ++i) vec[i] = w[2 + i] * 0.001;
        set_tool_vector(bp, p.argument_count > 1 ? w[1] : 0, vec);
      }
      s.tcp_speed_capped = 1;
      break;
    }
    case 63: run->user_tool_change = w[0] != 0; break;
    case 67:
      if (w[0] >= 500) {
        const int r = cnc_parameter(h, d, w[0], w[1]);
        if (r != 0) return r;
      }
      break;
    case 68: {
      double pos[6];
      for (int k = 0; k < 6; ++k) {
        const AxisDevice* ad = interp_axis_device(h, k + 1);
        pos[k] = bp->joint_position[k];
        if (!ad) continue;
        const double post = h->axes[k].PostHomingPosition;
        if ((w[0] & (1 << k)) && post == post)
          pos[k] = post * 1000.0;
        else if (ad->scale != 0.0)
          pos[k] = ad->active->current_position / ad->scale;
      }
      interp_set_initial_position(h, pos);
      interp_sample_positions(h, run);
      std::memcpy(run->stats.previous_joint, s.joint_position, sizeof(run->stats.previous_joint));
      break;
    }
    case 69: {
      uint32_t configured = 0;
      for (uint32_t n = 0; n < h->ctx.axis_count && n < 6; ++n)
        if (h->axes[n].AxisType != 0) configured |= 1u << n;
      const uint32_t mask = static_cast<uint32_t>(w[0]);
      if (mask & ~configured) {
        const int32_t args[2] = {p.line, w[0]};
        return interp_set_error(h, VELMORA_CNC_INTERP_GROUPED_AXES, 2, args);
      }
      interp_attach_axes(h, 0);
      h->ctx.axes_mask = mask;
      interp_attach_axes(h, 1);
      interp_sample_positions(h, run);
      std::memcpy(run->stats.previous_joint, s.joint_position, sizeof(run->stats.previous_joint));
      break;
    }
    case 71: {
      // A refused kinematics set fails the run like any other refusal: recorded, with the block's line.
      if (const int r = kinematics_block(d, p)) return interp_set_error(h, r, 1, &p.line);
      break;
    }
    default: break;
  }
  s.previous_type = s.block_type;
  s.block_type = p.type;
  s.line = p.line;
  s.id = p.id;
  run->reported = p;
  std::memset(&p, 0, sizeof(p));
  h->ctx.pump_enabled = 1;
  h->run_state = 9;
  run->pending_reported = 1;
  return 0;
}

int run_state_machine(InterpolatorHandle* h, InterpRun* run, InterpolatorDevice* d) {
  BlockPlanner* bp = &d->planner;
  const bool pending = run->conv.pending.type != 0;
  switch (h->run_state) {
    case 0:
    case 1:
      if (h->start_requested) {
        h->start_requested = 0;
        if (queue_empty(bp)) {
          h->run_state = 6;
        } else {
          if (pending) queue_end_block(h, run);
          try_start(h);
          h->run_state = 2;
        }
      }
      return 0;
    case 2:
      if (running(bp)) {
        h->run_state = 3;
        return 0;
      }
      if (h->start_done && !queue_empty(bp) && !h->end_queued) h->start_done = 0;  // the motion ran dry
      if (!h->start_done) {
        if (h->end_queued) {
          try_start(h);
        } else if (pending) {
          queue_end_block(h, run);
          try_start(h);
        } else if (bp->in_use > 100 || planner_free_blocks(bp) <= 10) {
          // More than 100 blocks wait, or as many as a small buffer takes.
          try_start(h);
        }
      }
      return 0;
    case 3:
      if (pending && !h->end_queued) {
        queue_end_block(h, run);
      } else if (!running(bp) && !h->end_queued) {
        // The queue ran dry before the next blocks arrived: collect and start again.
        h->start_done = 0;
        h->run_state = 2;
      }
      return 0;
    case 4:
      if (!running(bp)) h->run_state = 7;
      return 0;
    case 5:
      if (!running(bp)) {
        h->end_queued = 0;
        h->start_done = 0;
        if (h->program_end_seen) {
          h->program_end_seen = 0;
          h->run_state = 0;
        } else {
          h->run_state = pending ? 6 : 2;
        }
        idev_command(d, IOP_RESET, 0);
        run->done_serial = run->started_serial = 0;
        run->stopped_inside = 0;
      }
      return 0;
    case 6: return report_pending(h, run, d);
    case 7:
      if (running(bp)) {
        h->run_state = 3;
        return 0;
      }
      h->start_done = 0;
      if (h->start_requested) {
        h->start_requested = 0;
        // A pending block is reported once the motion before it has run out. After a stop inside the motion (a feed
        // hold) the queue still holds the rest of it: that rest runs first, else the blocks after the stop point
        // would be reported, and carried out, before the motion that leads to them.
        if (pending && queue_empty(bp)) {
          h->run_state = 6;
        } else {
          try_start(h);
          h->run_state = 2;
        }
      }
      return 0;
    case 8:
      if (running(bp)) h->run_state = 3;
      return 0;
    case 9:
      if (!queue_empty(bp))
        h->run_state = 2;
      else if (pending)
        h->run_state = 6;
      return 0;
    default: return 0;
  }
}

}  // namespace

int interp_start_motion(InterpolatorHandle* h) {
  InterpolatorDevice* d = interp_device(h);
  if (!d) return interp_set_error(h, VELMORA_CNC_INTERP_NO_DEVICE, 0, nullptr);
  if (h->run_state == 3) return 0;
  h->run_state = 2;
  BlockPlanner* bp = &d->planner;
  if (!queue_empty(bp) && !running(bp)) {
    idev_command(d, IOP_START_MOTION, 0);
    if (running(bp)) return 0;
    idev_command(d, IOP_CLEAR_ERROR, 0);  // the refusal is answered here; it must not fail the next conversion
  }
  return VELMORA_CNC_INTERP_FAILED;
}

bool interp_block_moving(InterpolatorHandle* h) {
  InterpolatorDevice* d = interp_device(h);
  if (!d || idev_status(d, IOP_FAULT_BIT)) return false;
  const BlockPlanner* bp = &d->planner;
  if (!running(bp) || (bp->flags & kPlanStopping) || !bp->oldest) return false;
  const double* here = bp->tcp_mode ? bp->tcp_position : bp->joint_position;
  for (int k = 0; k < 6; ++k)
    if (here[k] != bp->oldest->end_position[k]) return true;
  return false;
}

void interp_reset_reporting(InterpolatorHandle* h, InterpRun* run) {
  UpdateSample& s = run->sample;
  s.line = 0;
  s.id = 0;
  s.block_type = s.previous_type = s.last_motion_type = 40;
  s.motion_mode = 0;
  s.reported_serial = -2;
  s.tcp_speed = 0.0;
  s.programmed_feed = 0.0;
  std::memset(s.tool_offsets, 0, sizeof(s.tool_offsets));
  s.tool_offset_active = 0;
  s.tcp_mode_on = 0;
  s.tcp_speed_capped = 0;
  s.first_sample_taken = 1;
  run->reported_serial = -1;
  std::memset(run->last_reported_tcp, 0, sizeof(run->last_reported_tcp));
  std::memset(run->last_reported_rotary, 0, sizeof(run->last_reported_rotary));
  interp_stats_reset(h, run);
}

int interp_update_step(InterpolatorHandle* h, InterpRun* run) {
  InterpolatorDevice* d = interp_device(h);
  if (!d) return interp_set_error(h, VELMORA_CNC_INTERP_NO_DEVICE, 0, nullptr);
  BlockPlanner* bp = &d->planner;
  UpdateSample& s = run->sample;
  run->pending_reported = 0;

  // Requested position offsets take effect.
  if (d->offset_request == 3) {
    std::memcpy(d->position_offsets, d->requested_offsets, sizeof(d->position_offsets));
    d->offset_request = 0;
  }
  // Motion and axis output.
  motion_sampling(h, run, d);
  axis_output(h, run, d);
  // Run state machine.
  const int r = run_state_machine(h, run, d);
  if (r != 0) return r;

  // The sample and the report of a newly reached block.
  double previous_tcp[3];
  std::memcpy(previous_tcp, s.tcp_position, sizeof(previous_tcp));
  interp_sample_positions(h, run);
  if (!run->pending_reported) {
    PlannedBlock* o = bp->oldest;
    if (!o) {
      if (s.block_type != 40) s.previous_type = s.block_type;
      s.block_type = 40;
    } else if (static_cast<int32_t>(o->serial) != s.reported_serial) {
      o->reported = 1;
      s.previous_type = s.block_type;
      s.line = static_cast<int32_t>(o->source_line);
      s.id = o->source_id;
      s.motion_mode = static_cast<int32_t>(o->mode_at_creation);
      s.reported_serial = static_cast<int32_t>(o->serial);
      int32_t type = static_cast<int32_t>(o->kind);
      switch (o->kind) {
        case kBlkDynamics: type = 31; break;
        case kBlkData:
          type = static_cast<int32_t>(o->carried_type);
          if (type == 40) {
            type = static_cast<int32_t>(std::lround(o->values[0]));
            s.first_sample_taken = 0;
          } else if (type == 45) {
            s.programmed_feed = o->values[0] * 0.001;
          }
          break;
        case kBlkEnd:
          type = h->program_end_seen ? 11 : 40;
          h->run_state = 5;
          break;
        case kBlkDwell:
          run->stats.elapsed += static_cast<uint64_t>(std::max(0, o->dwell_samples) + 1) *
                                static_cast<uint64_t>(std::max(0, h->ctx.sample_time));
          o->dwell_samples = 0;
          break;
        default: break;
      }
      s.block_type = type;
      if (is_motion_kind(o->kind)) interp_stats_new_block(h, run, o->end_position, o->length, previous_tcp);
      switch (o->kind) {
        case kBlkMode:
        case kBlkPlane:
        case kBlkOutputSet:
        case kBlkOutputClear:
        case kBlkDynamics:
        case kBlkData: h->motion_duration = static_cast<int32_t>(run->stats.elapsed & 0xFFFFFFFFu); return 0;
        default: break;
      }
    }
  }
  // Time.
  run->stats.elapsed += static_cast<uint64_t>(std::max(0, h->ctx.sample_time));
  h->motion_duration = static_cast<int32_t>(run->stats.elapsed & 0xFFFFFFFFu);
  // Statistics of the sample.
  interp_stats_after_sample(h, run);
  return 0;
}
