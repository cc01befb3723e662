// The interpolation run of a handle: loading a canonical stream, the command pump that feeds the
// planner, the run commands, the sample selection of the update exports and the stream walk.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "canon_codes.h"
#include "interp_run.h"
#include "mk_interpolator.h"
#include "plan_math.h"

namespace {

constexpr uint32_t kPumpLimit = 100;
constexpr uint64_t kRefillFree = 200;
// Samples the distance modes drop in one call before they report one anyway. Without it a single call runs a whole
// move sample by sample (a straight move of 400 mm at 1 mm/min is six million samples, most of a second), so a
// short stream could hold its caller for minutes, out of reach of its abort. 65536 samples are a few milliseconds;
// the extra sample lies on the path, so it only adds a point to a drawn tool path.
constexpr uint64_t kMaxDroppedSamples = 65536;

void release_run(InterpolatorHandle* h) {
  auto* run = static_cast<InterpRun*>(h->run_data);
  if (!run) return;
  if (run->reader.owned) std::free(const_cast<uint32_t*>(run->reader.words));
  std::free(run);
  h->run_data = nullptr;
}

void free_words(InterpRun* run) {
  if (run->reader.owned) std::free(const_cast<uint32_t*>(run->reader.words));
  run->reader.words = nullptr;
  run->reader.owned = 0;
  run->reader.word_count = 0;
  run->reader.position = 0;
}

bool end_code(uint32_t code) { return code == CANON_CMD_PADDING || canon_is_program_end(code); }

bool motion_type(int32_t t) { return t == 5 || t == 6 || t == 7 || t == 12; }

uint64_t free_blocks(InterpolatorHandle* h) {
  InterpolatorDevice* d = interp_device(h);
  return d ? planner_free_blocks(&d->planner) : 0;
}

// Free blocks at which the update exports refill the planner: 200, or half of a smaller buffer,
// so that a small buffer is refilled before the motion runs dry.
uint64_t refill_threshold(InterpolatorHandle* h) {
  InterpolatorDevice* d = interp_device(h);
  const uint64_t capacity = d ? d->planner.capacity : 0;
  return std::min<uint64_t>(kRefillFree, std::max<uint64_t>(capacity / 2, 11));
}

bool may_refill(InterpolatorHandle* h) { return !h->stream_ended && free_blocks(h) >= refill_threshold(h); }

int load_words(InterpolatorHandle* h, InterpRun* run, uint32_t* words, uint32_t count) {
  free_words(run);
  run->reader.owned = 1;
  canon_reader_attach(&run->reader, words, count);
  return 0;
}

double rotary_change(const InterpRun* run) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) sum += std::fabs(run->sample.joint_position[3 + i] - run->last_reported_rotary[i]);
  return sum;
}

void store_reported(InterpRun* run) {
  std::memcpy(run->last_reported_tcp, run->sample.tcp_position, sizeof(run->last_reported_tcp));
  for (int i = 0; i < 3; ++i) run->last_reported_rotary[i] = run->sample.joint_position[3 + i];
}

bool sample_moved(InterpolatorHandle* h) {
  const InterpolatorDevice* d = interp_device(h);
  if (!d) return false;
  for (double v : d->planner.joint_speed)
    if (v != 0.0) return true;
  return d->planner.tcp_speed != 0.0;
}

// Mode 1: every (v + 1)-th sample of a moving block, and every other sample.
int select_count(InterpolatorHandle* h, InterpRun* run, uint32_t v) {
  uint64_t counted = 0;
  for (;;) {
    if (may_refill(h))
      if (const int r = interp_pump(h, kPumpLimit)) return r;
    if (const int r = interp_update_step(h, run)) return r;
    if (h->ctx.pump_enabled && may_refill(h))
      if (const int r = interp_pump(h, kPumpLimit)) return r;
    const int32_t type = run->sample.block_type;
    if (motion_type(type) && interp_block_moving(h)) {
      if (++counted <= v) continue;
      return 0;
    }
    if (motion_type(type))
      run->reported_serial = run->sample.reported_serial;
    else if (!interp_device(h))
      interp_set_error(h, VELMORA_CNC_INTERP_NO_DEVICE, 0, nullptr);
    return 0;
  }
}

// Modes 0 (distance v) and 2 (share v % of the block length).
int select_distance(InterpolatorHandle* h, InterpRun* run, uint32_t v, bool share) {
  UpdateSample& s = run->sample;
  const double f = v * 0.01;
  if (share && f * s.block_length < 0.0) {
    store_reported(run);
    return 0;
  }
  uint64_t dropped = 0;
  for (;;) {
    if (may_refill(h))
      if (const int r = interp_pump(h, kPumpLimit)) return r;
    if (const int r = interp_update_step(h, run)) return r;
    if (share && h->ctx.pump_enabled && may_refill(h))
      if (const int r = interp_pump(h, kPumpLimit)) return r;
    if (!s.first_sample_taken) {
      s.first_sample_taken = 1;
      return 0;
    }
    double d = plan_dist3(s.tcp_position, run->last_reported_tcp);
    const double threshold = share ? f * s.block_length : static_cast<double>(v);
    const double rotary_threshold =
        share ? f * s.rotary_length + std::numeric_limits<double>::denorm_min() : h->rotary_sampling_threshold;
    const int32_t type = s.block_type;
    if (type == 5 || type == 12) {
      run->in_motion = 1;
    } else if (type == 6 || type == 7) {
      if (h->DisableSegmentsSampling &&
          (s.reported_serial == run->last_serial || s.motion_mode == 0 || !run->in_motion) &&
          rotary_change(run) < rotary_threshold)
        d = 0.0;
      run->in_motion = 1;
    } else {
      run->reported_serial = s.reported_serial;
      run->in_motion = 0;
      d = std::numeric_limits<double>::max();
    }
    run->last_serial = s.reported_serial;
    if (motion_type(type)) {
      if (interp_block_moving(h)) {
        // A motion held at a standing point (an override of 0) is reported rather than skipped
        // for ever.
        if (d > threshold || !sample_moved(h) || ++dropped >= kMaxDroppedSamples) break;
        continue;
      }
      run->reported_serial = s.reported_serial;
      break;
    }
    if (!interp_device(h)) interp_set_error(h, VELMORA_CNC_INTERP_NO_DEVICE, 0, nullptr);
    break;
  }
  store_reported(run);
  if (!share && h->ctx.pump_enabled && may_refill(h)) return interp_pump(h, kPumpLimit);
  return 0;
}

void copy_out(double* dst, const double* src, int n) {
  if (dst) std::memcpy(dst, src, sizeof(double) * n);
}

// The fields both update exports give back; each output may be null.
void copy_sample_out(const InterpolatorHandle* h, const UpdateSample& s, int32_t* line, int32_t* block_type,
                     uint32_t* block_id, int32_t* motion_duration, double* tcp_position, double* tcp_velocity) {
  if (line) *line = s.line;
  if (block_type) *block_type = s.block_type;
  if (block_id) *block_id = s.id;
  if (motion_duration) *motion_duration = h->motion_duration;
  copy_out(tcp_position, s.tcp_position, 3);
  if (tcp_velocity) *tcp_velocity = s.tcp_speed;
}

}  // namespace

InterpRun* interp_run(InterpolatorHandle* h) {
  if (!h) return nullptr;
  if (h->run_data) return static_cast<InterpRun*>(h->run_data);
  auto* run = static_cast<InterpRun*>(std::calloc(1, sizeof(InterpRun)));
  if (!run) return nullptr;
  canon_reader_reset(&run->reader);
  run->conv.plane = 1;
  run->conv.motion_mode = 3;
  run->conv.word_scale = 0.1;
  run->conv.feed_rate = 1;
  run->sample.block_type = run->sample.previous_type = run->sample.last_motion_type = 40;
  run->sample.reported_serial = -2;
  run->reported_serial = -1;
  h->run_data = run;
  h->release_run = release_run;
  interp_stats_reset(h, run);
  return run;
}

void canon_load_reset(InterpolatorHandle* h, int32_t state) {
  InterpRun* run = interp_run(h);
  if (!run) return;
  ConversionState& c = run->conv;
  c.plane = 1;
  c.motion_mode = 3;
  c.traverse_rate = 0;
  c.current_id = 0;
  c.current_line = 0;
  c.word_scale = 0.1;
  std::memset(&c.pending, 0, sizeof(c.pending));
  run->command_read = 0;
  run->stats.elapsed = 0;
  h->motion_duration = 0;
  run->user_tool_change = 0;
  run->started_serial = run->done_serial = 0;
  run->stopped_inside = 0;
  run->path_speed = run->path_acceleration = 0.0;
  h->run_state = state;
  h->program_end_seen = h->start_requested = h->end_queued = h->start_done = 0;
  h->ctx.pump_enabled = 1;
  interp_clear_error(h);
  if (InterpolatorDevice* d = interp_device(h)) {
    // A refusal of an earlier run has been reported; the new run starts with a clear error word.
    idev_command(d, IOP_CLEAR_ERROR, 0);
    idev_reset_on_load(d);
    interp_apply_parameters(h);
  }
}

int interp_pump(InterpolatorHandle* h, int n) {
  InterpRun* run = interp_run(h);
  if (!run) return interp_set_error(h, VELMORA_CNC_INTERP_NO_HANDLE, 0, nullptr);
  int counted = 0;
  for (;;) {
    if (!interp_device(h) || free_blocks(h) <= 10 || !h->ctx.pump_enabled) return 0;
    CanonCmdView view;
    const int r = canon_reader_next(&run->reader, &view);
    h->loaded_stream_version = run->reader.stream_version;
    if (r != 0) {
      // A command still cut at the end was never converted, whatever its code: the end is not regular. An
      // array of fillers alone (or none) has no end either: the run would wait for ever.
      if (end_code(run->reader.code) && !run->reader.pending && run->command_read) return 0;
      const int32_t arg = r;
      return interp_set_error(h, VELMORA_CNC_INTERP_BAD_STREAM, 1, &arg);
    }
    if (view.code == CANON_CMD_PADDING) continue;
    run->command_read = 1;
    if (const int c = canon_convert_command(h, &view)) return c;
    if (canon_is_program_end(view.code)) {
      h->stream_ended = 1;
      return 0;
    }
    if (counted == n) return 0;
    ++counted;
  }
}

int interp_set_initial_position(InterpolatorHandle* h, const double position[6]) {
  InterpolatorDevice* d = interp_device(h);
  if (!d) return interp_set_error(h, VELMORA_CNC_INTERP_NO_DEVICE, 0, nullptr);
  BlockPlanner* bp = &d->planner;
  if (bp->flags & kPlanRunning) {
    if (!h->run_error) return interp_set_error(h, VELMORA_CNC_INTERP_POSITION_WHILE_RUNNING, 0, nullptr);
    // A failed run is over (the update answers -1 until the next load, which drops its motion
    // anyway): its motion is brought to rest here, and the device reset below empties its queue,
    // so that the handle takes a new start position.
    bp->flags &= ~(kPlanRunning | kPlanStopping);
    bp->exec.exec_phase = kPhaseStopped;
    bp->exec.exec_request = kRequestNone;
  }
  idev_command(d, IOP_RESET, 0);
  if (idev_status(d, IOP_ERROR_BIT) && idev_status(d, IOP_ERROR_OPERATION) == IOP_RESET)
    return interp_set_error(h, VELMORA_CNC_INTERP_FAILED, 0, nullptr);
  interp_attach_axes(h, 0);
  for (int k = 0; k < 6; ++k) {
    AxisDevice* ad = interp_axis_device(h, k + 1);
    if (!ad || h->axes[k].AxisType == 0) continue;
    const double pulses = std::trunc(position[k]) * ad->scale;
    ad->active->current_position = pulses;
    ad->position_counter = static_cast<int32_t>(std::clamp(std::trunc(pulses), -2147483648.0, 2147483647.0));
    ad->fraction_remainder = 0.0;
  }
  interp_attach_axes(h, 1);
  std::memcpy(bp->joint_position, position, sizeof(double) * 6);
  if (idev_status(d, IOP_TCP_MODE))
    kin_forward(&bp->kinematics, bp->tool_vector, bp->joint_position, bp->tcp_position);
  else
    std::memcpy(bp->tcp_position, bp->joint_position, sizeof(double) * 6);
  std::memcpy(bp->smoothing_points[5], bp->tcp_mode ? bp->tcp_position : bp->joint_position, sizeof(double) * 6);
  if (InterpRun* run = interp_run(h)) {
    std::memcpy(run->stats.previous_joint, position, sizeof(double) * 6);
    std::memset(run->stats.previous_velocity, 0, sizeof(run->stats.previous_velocity));
  }
  return 0;
}

int interp_send_cmd(InterpolatorHandle* h, int type, const int32_t* values) {
  InterpRun* run = interp_run(h);
  if (!run) return VELMORA_CNC_INTERP_NO_HANDLE;
  InterpolatorDevice* d = interp_device(h);
  switch (type) {
    case 1:
      if (h->run_state != 7) interp_reset_reporting(h, run);
      if (!d) {
        h->ctx.error_code = VELMORA_CNC_INTERP_NO_DEVICE;
        return VELMORA_CNC_INTERP_NO_DEVICE;
      }
      h->start_requested = 1;
      return 0;
    case 2:
      if (!d) return VELMORA_CNC_INTERP_NO_DEVICE;
      // A start asked for and not taken yet (a continue right before the stop) must not set the motion going again
      // once the stop has brought it to rest.
      h->start_requested = 0;
      idev_command(d, IOP_STOP, values ? values[0] : 0);
      if (idev_status(d, IOP_ERROR_BIT)) return VELMORA_CNC_INTERP_FAILED;
      h->run_state = 4;
      return 0;
    case 4:
    case 6:
    case 7: {
      if (!values) return VELMORA_CNC_INTERP_FAILED;
      if (!d) return VELMORA_CNC_INTERP_NO_DEVICE;
      if (type == 7)
        idev_command(d, IOP_VELOCITY_MODE, values[0]);
      else
        idev_write(d, type == 4 ? IOP_FEED_OVERRIDE : IOP_RAPID_OVERRIDE, values[0] * 0.1);
      if (idev_status(d, IOP_ERROR_BIT)) {
        // The refusal is answered here, so that it does not fail the run at the next command.
        idev_command(d, IOP_CLEAR_ERROR, 0);
        return VELMORA_CNC_INTERP_FAILED;
      }
      return 0;
    }
    case 5:
      if (!d) return interp_set_error(h, VELMORA_CNC_INTERP_NO_DEVICE, 0, nullptr);
      return 0;
    case 8:
    case 9: return interp_attach_axes(h, type == 9);
    case 10:
      if (!values) return VELMORA_CNC_INTERP_FAILED;
      if (!d) return VELMORA_CNC_INTERP_NO_DEVICE;
      for (int i = 0; i < 10; ++i) idev_write(d, IOP_PARAM_FIRST + i, values[1 + i]);
      idev_command(d, IOP_MOVE, values[0]);
      h->run_state = 8;
      h->program_end_seen = 1;
      h->end_queued = 1;
      return 0;
    default: return 0;
  }
}

int interp_update(InterpolatorHandle* h, uint32_t v, bool joints) {
  InterpRun* run = interp_run(h);
  if (!run) return VELMORA_CNC_INTERP_FAILED;
  if (joints) {
    if (h->run_error) return VELMORA_CNC_INTERP_FAILED;
  } else {
    InterpolatorDevice* d = interp_device(h);
    if (!d || idev_status(d, IOP_FAULT_BIT)) return VELMORA_CNC_INTERP_FAILED;
  }
  run->sample.joint_dynamics_wanted = joints ? 1 : 0;
  int r;
  switch (h->DesamplingMode) {
    case 0: r = select_distance(h, run, v, false); break;
    case 1: r = select_count(h, run, v); break;
    case 2: r = select_distance(h, run, v, true); break;
    default: return VELMORA_CNC_INTERP_FAILED;
  }
  if (r != 0) {
    h->run_error = 1;
    return VELMORA_CNC_INTERP_FAILED;
  }
  return (h->run_state != 0 && h->run_state != 7) ? 1 : 0;
}

// ---------------------------------------------------------------- exports

MK_EXPORT int VelmoraCncLoadCanonArray(void* handle, const uint32_t* words, uint32_t count) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  InterpRun* run = interp_run(h);
  if (!h) return VELMORA_CNC_INTERP_FAILED;
  if (!run) return VELMORA_CNC_INTERP_NO_HANDLE;
  if (!words && count) return VELMORA_CNC_INTERP_FAILED;
  h->run_error = 0;
  h->stream_ended = 0;
  // The words are copied: a later compile may free or move the buffer they came from.
  auto* copy = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (count ? count : 1)));
  if (!copy) {
    free_words(run);
    const int32_t arg = -1;
    return interp_set_error(h, VELMORA_CNC_INTERP_BAD_STREAM, 1, &arg);
  }
  if (count) std::memcpy(copy, words, sizeof(uint32_t) * count);
  load_words(h, run, copy, count);
  canon_load_reset(h, 1);
  return interp_pump(h, kPumpLimit);
}

MK_EXPORT int VelmoraCncLoadCanonFile(void* handle, const char* path) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  InterpRun* run = interp_run(h);
  if (!h || !path) return VELMORA_CNC_INTERP_FAILED;
  if (!run) return VELMORA_CNC_INTERP_NO_HANDLE;
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return VELMORA_CNC_INTERP_FAILED;
  h->run_error = 0;
  h->stream_ended = 0;
  free_words(run);
  canon_reader_reset(&run->reader);
  const int32_t fail_arg = -1;
  const uint64_t count = static_cast<uint64_t>(st.st_size) / 4;
  if (count > 0xFFFFFFFFull) return interp_set_error(h, VELMORA_CNC_INTERP_BAD_STREAM, 1, &fail_arg);
  FILE* f = std::fopen(path, "rb");
  if (!f) return interp_set_error(h, VELMORA_CNC_INTERP_BAD_STREAM, 1, &fail_arg);
  auto* words = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (count ? count : 1)));
  if (!words) {
    std::fclose(f);
    return interp_set_error(h, VELMORA_CNC_INTERP_BAD_STREAM, 1, &fail_arg);
  }
  // Stream files hold the words least significant byte first, as the compiler writes them.
  unsigned char buf[1 << 16];
  uint64_t done = 0;
  while (done < count) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count - done, sizeof(buf) / 4));
    if (std::fread(buf, 4, want, f) != want) {
      std::fclose(f);
      std::free(words);
      return interp_set_error(h, VELMORA_CNC_INTERP_BAD_STREAM, 1, &fail_arg);
    }
    for (size_t i = 0; i < want; ++i) {
      const unsigned char* b = buf + 4 * i;
      words[done + i] = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    done += want;
  }
  std::fclose(f);
  load_words(h, run, words, static_cast<uint32_t>(count));
  // The loader reads the first command (normally INIT_CANON, which sets the stream version).
  CanonCmdView view;
  const int r = canon_reader_next(&run->reader, &view);
  h->loaded_stream_version = run->reader.stream_version;
  if (r != 0 && !end_code(run->reader.code)) {
    const int32_t arg = r;
    return interp_set_error(h, VELMORA_CNC_INTERP_BAD_STREAM, 1, &arg);
  }
  canon_load_reset(h, 1);
  return interp_pump(h, kPumpLimit);
}

MK_EXPORT int VelmoraCncSetInitialPosition(void* handle, const double* position) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  if (!h || !position) return VELMORA_CNC_INTERP_FAILED;
  return interp_set_initial_position(h, position);
}

MK_EXPORT int VelmoraCncSendCmd(void* handle, int32_t type, const int32_t* values, int32_t spare) {
  (void)spare;
  auto* h = static_cast<InterpolatorHandle*>(handle);
  if (!h) return VELMORA_CNC_INTERP_FAILED;
  return interp_send_cmd(h, type, values);
}

MK_EXPORT int VelmoraCncUpdate(void* handle, uint32_t selection, int32_t* line, int32_t* block_type, uint32_t* block_id,
                               int32_t* motion_duration, double* joint_position, double* joint_velocity,
                               double* joint_acceleration, double* tcp_position, double* tcp_velocity) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  if (!h) return VELMORA_CNC_INTERP_FAILED;
  if (h->run_error) return VELMORA_CNC_INTERP_FAILED;
  const int r = interp_update(h, selection, true);
  if (InterpRun* run = static_cast<InterpRun*>(h->run_data)) {
    const UpdateSample& s = run->sample;
    copy_sample_out(h, s, line, block_type, block_id, motion_duration, tcp_position, tcp_velocity);
    copy_out(joint_position, s.joint_position, 6);
    copy_out(joint_velocity, s.joint_velocity, 6);
    copy_out(joint_acceleration, s.joint_acceleration, 6);
  }
  return r;
}

MK_EXPORT int VelmoraCncUpdateCartesian(void* handle, uint32_t selection, int32_t* line, int32_t* block_type,
                                        uint32_t* block_id, int32_t* motion_duration, double* tcp_position,
                                        double* tcp_velocity) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  if (!h) return VELMORA_CNC_INTERP_FAILED;
  const int r = interp_update(h, selection, false);
  if (r == VELMORA_CNC_INTERP_FAILED && !interp_device(h)) return VELMORA_CNC_INTERP_FAILED;
  if (InterpRun* run = static_cast<InterpRun*>(h->run_data)) {
    copy_sample_out(h, run->sample, line, block_type, block_id, motion_duration, tcp_position, tcp_velocity);
  }
  return r;
}

MK_EXPORT int VelmoraCncCanonGetNextCmd(void* handle, int32_t* line, int32_t* code, uint32_t* id,
                                        int32_t* argument_count, double* arguments) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  InterpRun* run = interp_run(h);
  if (!h) return VELMORA_CNC_INTERP_FAILED;
  if (!run) return VELMORA_CNC_INTERP_NO_HANDLE;
  CanonCmdView view{};
  const int r = canon_reader_next(&run->reader, &view);
  h->loaded_stream_version = run->reader.stream_version;
  const CanonStreamReader& rd = run->reader;
  if (line) *line = rd.line;
  if (code) *code = static_cast<int32_t>(rd.code);
  if (id) *id = rd.id;
  if (argument_count) *argument_count = rd.argument_count;
  if (arguments) {
    for (int i = 0; i < 20; ++i)
      arguments[i] =
          (r == 0 && i < view.argument_count) ? static_cast<double>(static_cast<uint32_t>(view.arguments[i])) : 0.0;
  }
  if (r == 0) return 1;
  canon_load_reset(h, 0);
  return r == 1 ? 0 : -1;
}
