// Statistics of an offline interpolation run: reached extents of the axes and of the tool tip in
// feed moves and traverses, largest speeds, velocities and accelerations, the first lines where
// an axis passed its limits, and the path lengths per tool.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "interp_run.h"
#include "mk_interpolator_results.h"

namespace {

// Folds each interpolated sample into running extremes held in run->stats, and latches the first
// trespassed lines in h->axes. Both are read through run->sample, so interp_sample_positions has
// to store the joint positions and tool tip before interp_stats_after_sample tests limits and
// widens the tip extents. The latter ends in interp_dynamics_statistics, which keeps the sample as
// the baseline for the next differences. interp_stats_new_block uses that same baseline as the
// start of a block and adds the path to the entry chosen by interp_select_tool_entry.
// interp_reached_maximum copies the results out.
bool feed_type(int32_t t) { return t == 5 || t == 6 || t == 12; }

// Extents start inverted, so the first value replaces both ends. A maximum still at -kBig or a
// minimum still at kBig means that nothing was recorded, and later code compares with exactly
// these values.
void start_extents(double* maximum, double* minimum, int n) {
  for (int i = 0; i < n; ++i) {
    maximum[i] = -kBig;
    minimum[i] = kBig;
  }
}

void widen_group(RunStatistics& st, bool traverse, const double p[3]) {
  if (traverse)
    interp_widen_extents(p, st.traverse_tcp_max, st.traverse_tcp_min);
  else
    interp_widen_extents(p, st.tcp_max, st.tcp_min);
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double v) { return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

}  // namespace

void interp_stats_reset(InterpolatorHandle* h, InterpRun* run) {
  RunStatistics& st = run->stats;
  start_extents(st.joint_max, st.joint_min, 6);
  start_extents(st.traverse_joint_max, st.traverse_joint_min, 6);
  start_extents(st.tcp_max, st.tcp_min, 3);
  start_extents(st.traverse_tcp_max, st.traverse_tcp_min, 3);
  start_extents(st.tool_change_tcp_max, st.tool_change_tcp_min, 3);
  std::memset(st.joint_velocity_max, 0, sizeof(st.joint_velocity_max));
  std::memset(st.joint_acceleration_max, 0, sizeof(st.joint_acceleration_max));
  st.tcp_speed_max = st.traverse_tcp_speed_max = 0.0;
  st.elapsed = 0;
  st.tool_entry = 0;
  for (AxisParameters& a : h->axes) {
    a.max_limit_line = a.min_limit_line = 0;
    a.traverse_max_limit_line = a.traverse_min_limit_line = 0;
    a.velocity_trespass_line = a.acceleration_trespass_line = 0;
    a.acceleration_trespass_count = 0;
    a.acceleration_trespass_value = a.velocity_trespass_value = 0.0;
  }
  // This clears the keys as well as the lengths, which makes the entries free for
  // interp_select_tool_entry again.
  if (h->tool_path_lengths && h->MaxToolsNum)
    std::memset(h->tool_path_lengths, 0, sizeof(ToolPathLengthEntry) * h->MaxToolsNum);
}

// Looks for the tool's own entry first, then for a free one with key 0, and at last takes over the
// final entry. With four entries, tools 5, 6 and 7 get entries 1 to 3, and a further tool 8 gets
// entry 3.
void interp_select_tool_entry(InterpolatorHandle* h, InterpRun* run, int32_t tool_id) {
  RunStatistics& st = run->stats;
  ToolPathLengthEntry* list = h->tool_path_lengths;
  const uint32_t n = list ? h->MaxToolsNum : 0;
  if (tool_id == 0 || n <= 1) {
    st.tool_entry = 0;  // a list of one entry keeps every length under "no tool"
    return;
  }
  // The search starts at 1 because entry 0 is reserved for "no tool".
  for (uint32_t i = 1; i < n; ++i)
    if (list[i].key == tool_id) {
      st.tool_entry = i;
      return;
    }
  for (uint32_t i = 1; i < n; ++i)
    if (list[i].key == 0) {
      list[i].key = tool_id;
      st.tool_entry = i;
      return;
    }
  st.tool_entry = n - 1;
  list[n - 1].key = tool_id;
}

void interp_sample_positions(InterpolatorHandle* h, InterpRun* run) {
  InterpolatorDevice* d = interp_device(h);
  if (!d) return;
  UpdateSample& s = run->sample;
  RunStatistics& st = run->stats;
  std::memcpy(s.joint_position, d->planner.joint_position, sizeof(s.joint_position));
  // The position and extent arrays hold six axes, so a larger axis count must not drive the loop.
  const uint32_t count = std::min<uint32_t>(h->ctx.axis_count, 6);
  for (uint32_t k = 0; k < count; ++k) {
    const double p = s.joint_position[k];
    // Traverse extents also take in the feed extents reached so far: with a feed maximum of 120, a
    // traverse sample at 80 stores 120. Feed extents do not take in traverse samples.
    if (s.block_type == 7) {
      st.traverse_joint_max[k] = std::max({st.traverse_joint_max[k], st.joint_max[k], p});
      st.traverse_joint_min[k] = std::min({st.traverse_joint_min[k], st.joint_min[k], p});
    } else {
      st.joint_max[k] = std::max(st.joint_max[k], p);
      st.joint_min[k] = std::min(st.joint_min[k], p);
    }
  }
  // A zero tool vector is used while no offset is active, so the tip then comes from the joints
  // and kinematics alone.
  double tool[3] = {0.0, 0.0, 0.0};
  if (s.tool_offset_active)
    for (int i = 0; i < 3; ++i) tool[i] = s.tool_offsets[i];
  double tip[6];
  kin_forward(&d->planner.kinematics, tool, s.joint_position, tip);
  std::memcpy(s.tcp_position, tip, sizeof(s.tcp_position));
}

// Estimates how far the tip travels through rotary motion, as the root of the summed squares of
// one arc per axis. Each arc is the tip's distance from the axis times the turn in radians: a = 30
// and b = 40 give radius 50, and a turn of 1.5 rad gives 75.
double interp_rotary_length(InterpolatorHandle* h, const double target[6], const double present[6],
                            const double tcp[3]) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const int k = 3 + i;
    if (h->axes[k].AxisType != 4 || target[k] == present[k]) continue;
    const RotaryAxisGeometry& g = h->rotary[k];
    double a = 0.0, b = 0.0;
    // The radius uses the two coordinates across the axis. Any other ParallelTo value leaves it at
    // 0, so that axis adds nothing.
    switch (g.ParallelTo) {
      case 0:
        a = tcp[1] - g.AxisOriginY;
        b = tcp[2] - g.AxisOriginZ;
        break;
      case 1:
        a = tcp[0] - g.AxisOriginX;
        b = tcp[2] - g.AxisOriginZ;
        break;
      case 2:
        a = tcp[0] - g.AxisOriginX;
        b = tcp[1] - g.AxisOriginY;
        break;
      default: break;
    }
    const double arc = std::sqrt(a * a + b * b) * std::fabs(target[k] - present[k]) * kKinMilliDegToRad;
    sum += arc * arc;
  }
  return std::sqrt(sum);
}

void interp_stats_new_block(InterpolatorHandle* h, InterpRun* run, const double end[6], double length,
                            const double previous_tcp[3]) {
  InterpolatorDevice* d = interp_device(h);
  UpdateSample& s = run->sample;
  RunStatistics& st = run->stats;
  const int32_t type = s.block_type;
  const double rotary = interp_rotary_length(h, end, st.previous_joint, previous_tcp);
  // In these two cases the given length is booked as it stands. Otherwise the rotary share is
  // joined at right angles: 30 and 40 count as 50.
  const bool plain = s.tcp_mode_on || (d && d->planner.params.rotary_feed_handling);
  const double path = plain ? length : std::sqrt(length * length + rotary * rotary);
  // The bound matters even for entry 0, since the list may have no entries. Motion of a user tool
  // change is not booked to a tool.
  if (!run->user_tool_change && h->tool_path_lengths && st.tool_entry < h->MaxToolsNum) {
    ToolPathLengthEntry& e = h->tool_path_lengths[st.tool_entry];
    if (feed_type(type))
      e.feed_length += path;
    else if (type == 7)
      e.traverse_length += path;
  }
  s.block_length = length;
  s.rotary_length = rotary;
  if (type != s.previous_type) {
    if (run->user_tool_change) {
      interp_widen_extents(s.tcp_position, st.tool_change_tcp_max, st.tool_change_tcp_min);
    } else {
      const bool traverse = type == 7;
      const bool last_traverse = s.last_motion_type == 7;
      const bool last_feed = feed_type(s.last_motion_type);
      // On a change between feed and traverse, the present tip also closes the group being left.
      // The previous tip then opens the new group, so the junction counts in both.
      if ((traverse && last_feed) || (!traverse && last_traverse)) widen_group(st, !traverse, s.tcp_position);
      widen_group(st, traverse, previous_tcp);
    }
  }
  // Set last, because the comparisons above need the type of the block before.
  s.last_motion_type = type;
}

void interp_dynamics_statistics(InterpolatorHandle* h, InterpRun* run) {
  InterpolatorDevice* d = interp_device(h);
  if (!d) return;
  UpdateSample& s = run->sample;
  RunStatistics& st = run->stats;
  const int32_t type = s.block_type;
  const bool capped = s.tcp_speed_capped != 0;
  // The flag is consumed here, ahead of the desampling return, so it is cleared even when no
  // statistics follow.
  if (capped && (feed_type(type) || type == 7)) {
    s.tcp_speed_capped = 0;
    s.first_sample_taken = 0;
  }
  if (h->preview_desampling) return;
  if (!capped) {
    s.tcp_speed = idev_path_speed(d);
    if (feed_type(type))
      st.tcp_speed_max = std::max(st.tcp_speed_max, s.tcp_speed);
    else if (type == 7)
      st.traverse_tcp_speed_max = std::max(st.traverse_tcp_speed_max, s.tcp_speed);
  } else {
    s.tcp_speed = std::min(s.tcp_speed, s.programmed_feed);
    st.tcp_speed_max = std::max(st.tcp_speed_max, s.tcp_speed);
  }
  if (s.joint_dynamics_wanted) {
    for (int k = 0; k < 6; ++k) {
      if (!(h->ctx.axes_mask & (1u << k))) continue;
      AxisParameters& a = h->axes[k];
      // Velocity and acceleration are differences to the previous sample, so they are right only
      // if previous_joint and previous_velocity belong to the sample just before.
      const double vel = (s.joint_position[k] - st.previous_joint[k]) * a.velocity_scale;
      const double acc = (vel - st.previous_velocity[k]) * a.time_scale;
      s.joint_velocity[k] = vel;
      s.joint_acceleration[k] = acc;
      st.joint_velocity_max[k] = std::max(st.joint_velocity_max[k], std::fabs(vel));
      st.joint_acceleration_max[k] = std::max(st.joint_acceleration_max[k], std::fabs(acc));
      // The margin is wider for type 12: a MaxVelocity of 1000 trips above 1500 there and above
      // 1100 otherwise. Only the first trespass is kept.
      const double vlimit = (type == 12 ? 1.5 : 1.1) * a.MaxVelocity;
      if (std::fabs(vel) > vlimit && a.velocity_trespass_line == 0) {
        a.velocity_trespass_line = s.line;
        a.velocity_trespass_value = vel;
      }
      // A single spike is not reported. The count has to pass 3, so the fourth sample in a row
      // above 1.5 times the limit sets the line, and one sample within it starts the count again.
      if (std::fabs(acc) > 1.5 * a.Acceleration) {
        ++a.acceleration_trespass_count;
        if (a.acceleration_trespass_count > 3 && a.acceleration_trespass_line == 0) {
          a.acceleration_trespass_line = s.line;
          a.acceleration_trespass_value = acc;
        }
      } else {
        a.acceleration_trespass_count = 0;
      }
    }
  }
  // Done even when joint dynamics are not wanted, because interp_stats_new_block measures rotary
  // travel from previous_joint.
  std::memcpy(st.previous_joint, s.joint_position, sizeof(st.previous_joint));
  std::memcpy(st.previous_velocity, s.joint_velocity, sizeof(st.previous_velocity));
}

void interp_stats_after_sample(InterpolatorHandle* h, InterpRun* run) {
  UpdateSample& s = run->sample;
  RunStatistics& st = run->stats;
  const int32_t type = s.block_type;
  const bool traverse = type == 7;
  const uint32_t count = std::min<uint32_t>(h->ctx.axis_count, 6);
  for (uint32_t k = 0; k < count; ++k) {
    AxisParameters& a = h->axes[k];
    if (a.AxisType == 0) continue;
    // The test uses the accumulated extents, not the sample itself, so interp_sample_positions
    // must already have widened them for this sample.
    const double hi = traverse ? st.traverse_joint_max[k] : st.joint_max[k];
    const double lo = traverse ? st.traverse_joint_min[k] : st.joint_min[k];
    int32_t& up = traverse ? a.traverse_max_limit_line : a.max_limit_line;
    int32_t& down = traverse ? a.traverse_min_limit_line : a.min_limit_line;
    // An end still at its start value was never reached and must not count as a trespass.
    if (hi != -kBig && hi > a.MaxLimit && up == 0) up = s.line;
    if (lo != kBig && lo < a.MinLimit && down == 0) down = s.line;
  }
  if (run->user_tool_change) {
    interp_widen_extents(s.tcp_position, st.tool_change_tcp_max, st.tool_change_tcp_min);
  } else if (feed_type(type)) {
    widen_group(st, false, s.tcp_position);
  } else if (traverse) {
    widen_group(st, true, s.tcp_position);
  } else if (type == 11 && (feed_type(s.last_motion_type) || s.last_motion_type == 7)) {
    widen_group(st, s.last_motion_type == 7, s.tcp_position);
  }
  interp_dynamics_statistics(h, run);
}

// Fills the caller's arrays, skipping null ones. Six values are written per joint array, three per
// tip array and one per speed, so each buffer must be that large.
int interp_reached_maximum(InterpolatorHandle* h, double* out[12]) {
  InterpRun* run = interp_run(h);
  if (!run) return VELMORA_CNC_INTERP_NO_HANDLE;
  const RunStatistics& st = run->stats;
  auto put = [&](double* dst, const double* src, int n, bool rounded) {
    if (!dst) return;
    for (int i = 0; i < n; ++i) {
      const double v = src[i];
      if (!rounded)
        dst[i] = v;
      else
        dst[i] = (v == -kBig || v == kBig) ? 0.0 : round_half_away(v);
    }
  };
  if (run->sample.joint_dynamics_wanted) {
    put(out[0], st.joint_max, 6, true);
    put(out[1], st.joint_min, 6, true);
    put(out[2], st.joint_velocity_max, 6, false);
    put(out[3], st.joint_acceleration_max, 6, false);
    put(out[4], st.traverse_joint_max, 6, true);
    put(out[5], st.traverse_joint_min, 6, true);
  } else {
    for (int i = 0; i < 4; ++i)
      if (out[i]) std::memset(out[i], 0, sizeof(double) * 6);
  }
  put(out[6], st.tcp_max, 3, true);
  put(out[7], st.tcp_min, 3, true);
  put(out[8], &st.tcp_speed_max, 1, false);
  put(out[9], st.traverse_tcp_max, 3, true);
  put(out[10], st.traverse_tcp_min, 3, true);
  put(out[11], &st.traverse_tcp_speed_max, 1, false);
  return 0;
}
