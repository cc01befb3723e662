// Results of an interpolation run: the arguments of the current block, the error record, the
// configured and reached bounds, trespasses, the motion duration and the path lengths per tool.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "interp_run.h"
#include "mk_interpolator.h"

namespace {

// Number of integer arguments reported for a block type; -1 leaves the buffer untouched.
int block_argument_count(int32_t type, bool* clear_only) {
  *clear_only = false;
  switch (type) {
    case 1:
    case 2:
    case 8:
    case 9:
    case 10:
    case 17:
    case 26:
    case 28:
    case 53:
    case 54:
    case 57:
    case 58: *clear_only = true; return 0;
    case 14:
    case 15:
    case 16:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 45:
    case 46:
    case 63:
    case 66: return 1;
    case 18:
    case 19:
    case 55:
    case 56:
    case 61:
    case 65: return 2;
    case 27:
    case 31:
    case 52:
    case 59:
    case 60:
    case 70: return 3;
    case 43: return 7;
    case 62: return 10;
    case 71: return 13;
    // Block type 40, which a new run starts with, also lands here, so a handle without any sample
    // yet reports no arguments.
    default: return -1;
  }
}

}  // namespace

MK_EXPORT int VelmoraCncGetBlockArgs(void* handle, int32_t* count, int32_t* values) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  // interp_run creates the run on first use and gives null for a null handle, so the call may come
  // before the null check below. A null run with a valid handle means the allocation failed.
  InterpRun* run = interp_run(h);
  if (!h || !count || !run) return -1;
  const int32_t type = run->sample.block_type;
  bool clear_only = false;
  const int n = block_argument_count(type, &clear_only);
  // An unlisted type sets the count to 0 and leaves values as they were. A type listed with 0
  // arguments goes on and has its values cleared, so the two cases differ only in the buffer.
  if (n < 0) {
    *count = 0;
    return 0;
  }
  *count = n;
  // With null values a caller gets the count alone.
  if (!values) return 0;
  // This one argument is worked out from the sample's programmed feed in thousandths, rounded to
  // nearest: 2.5 gives 2500. Only values[0] is written; the other entries keep their old content.
  if (type == 45) {
    values[0] = static_cast<int32_t>(std::lround(run->sample.programmed_feed * 1000.0));
    return 0;
  }
  // Ten entries are cleared whatever the count is, so values needs room for at least ten even when
  // a block reports one argument or none.
  std::memset(values, 0, sizeof(int32_t) * 10);
  // The count follows from the type in run->sample but the values come from run->reported, so both
  // have to describe the same block.
  for (int i = 0; i < n; ++i) values[i] = run->reported.arguments[i];
  return 0;
}

MK_EXPORT int VelmoraCncGetErrorInfo(void* handle, int32_t* record) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  if (!h) return -1;
  // The record takes all ten argument slots, used or not. Reading does not clear the error, so
  // repeated calls give the same answer until the error is cleared or replaced.
  if (record) std::memcpy(record, h->ctx.error_args, sizeof(h->ctx.error_args));
  return h->ctx.error_code;
}

MK_EXPORT int VelmoraCncGetConfiguredBounds(void* handle, double* upper, double* lower, double* velocity,
                                            double* acceleration) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  if (!h) return -1;
  // Clearing all six entries first gives axes beyond axis_count a defined 0.
  for (double* a : {upper, lower, velocity, acceleration})
    if (a) std::memset(a, 0, sizeof(double) * 6);
  // axis_count is the highest enabled axis plus one, not the number of enabled axes. With only
  // axes 0 and 2 enabled it is 3: entry 1 is filled from its stored parameters too, and entries 3
  // to 5 stay 0.
  for (uint32_t n = 0; n < h->ctx.axis_count && n < 6; ++n) {
    const AxisParameters& a = h->axes[n];
    if (upper) upper[n] = a.device_max_limit;
    if (lower) lower[n] = a.device_min_limit;
    if (velocity) velocity[n] = a.MaxVelocity;
    if (acceleration) acceleration[n] = a.Acceleration;
  }
  return 0;
}

MK_EXPORT int VelmoraCncGetReachedMaximum(void* handle, double* joint_max, double* joint_min,
                                          double* joint_velocity_max, double* joint_acceleration_max,
                                          double* traverse_joint_max, double* traverse_joint_min, double* tcp_max,
                                          double* tcp_min, double* tcp_speed_max, double* traverse_tcp_max,
                                          double* traverse_tcp_min, double* traverse_tcp_speed_max) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  if (!h) return -1;
  // The outputs are handed on by position, so this order must stay in step with what
  // interp_reached_maximum expects. Null outputs are passed along unchecked.
  double* out[12] = {
      joint_max, joint_min, joint_velocity_max, joint_acceleration_max, traverse_joint_max, traverse_joint_min,
      tcp_max,   tcp_min,   tcp_speed_max,      traverse_tcp_max,       traverse_tcp_min,   traverse_tcp_speed_max};
  return interp_reached_maximum(h, out);
}

// The value comes from the run's elapsed counter, which each load sets back to 0. Only its low 32
// bits are kept, so counts above 2147483647 come out negative.
MK_EXPORT int VelmoraCncGetMotionDuration(void* handle, int32_t* duration) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  InterpRun* run = interp_run(h);
  if (!h || !duration || !run) return -1;
  *duration = static_cast<int32_t>(static_cast<uint32_t>(run->stats.elapsed & 0xFFFFFFFFu));
  return 0;
}

MK_EXPORT int VelmoraCncGetTrespassedBoundsInfo(void* handle, int32_t* max_line, int32_t* min_line,
                                                int32_t* traverse_max_line, int32_t* traverse_min_line) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  if (!h) return -1;
  // All six axes are copied, enabled or not, so every array passed needs six entries; null ones
  // are skipped.
  for (int n = 0; n < 6; ++n) {
    const AxisParameters& a = h->axes[n];
    if (max_line) max_line[n] = a.max_limit_line;
    if (min_line) min_line[n] = a.min_limit_line;
    if (traverse_max_line) traverse_max_line[n] = a.traverse_max_limit_line;
    if (traverse_min_line) traverse_min_line[n] = a.traverse_min_limit_line;
  }
  return 0;
}

MK_EXPORT int VelmoraCncGetTrespassedDynamicsInfo(void* handle, int32_t* velocity_line, double* velocity_value,
                                                  int32_t* acceleration_line, double* acceleration_value) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  // Unlike the bounds query above, all four arrays are required, and nothing is written if one is
  // missing.
  if (!h || !velocity_line || !velocity_value || !acceleration_line || !acceleration_value) return -1;
  for (int n = 0; n < 6; ++n) {
    const AxisParameters& a = h->axes[n];
    velocity_line[n] = a.velocity_trespass_line;
    velocity_value[n] = a.velocity_trespass_value;
    acceleration_line[n] = a.acceleration_trespass_line;
    acceleration_value[n] = a.acceleration_trespass_value;
  }
  return 0;
}

MK_EXPORT int VelmoraCncGetToolPathLength(void* handle, int32_t tool_id, double* feed_length, double* traverse_length) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  if (!h || !h->tool_path_lengths || h->MaxToolsNum == 0) return -1;
  // Tools take the free entries after entry 0 in order and keep them until the list is emptied, so the first free
  // entry ends the search: a caller that asks for every tool number of a long list pays for the tools used only.
  for (uint32_t i = 0; i < h->MaxToolsNum; ++i) {
    const ToolPathLengthEntry& e = h->tool_path_lengths[i];
    // Entry 0 may hold key 0 without ending the search. With keys 0, 5, 3, 0, tool 3 is found at
    // index 2, while tool 9 stops at index 3 and gives -1. As this test precedes the comparison,
    // tool 0 can only be answered from entry 0.
    if (i > 0 && e.key == 0) break;
    if (e.key != tool_id) continue;
    if (feed_length) *feed_length = e.feed_length;
    if (traverse_length) *traverse_length = e.traverse_length;
    return 0;
  }
  // A tool without an entry leaves both outputs untouched, so the caller must check the result
  // before using them.
  return -1;
}
