// Canon state: settings, counters, value scaling, texts and runtime-data lookups.
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "canon.h"
#include "mk_text.h"

namespace {

// Keeps the shared state that the canon emitters and the restart code work on: settings applied by
// key, modal values, command counters and a table of runtime answers. The id from canon_next_id
// ties these together, because canon_runtime_data_lookup uses it to find an answer stored earlier
// by canon_add_runtime_data. A miss outside a restart leaves a pending request in the state, and
// canon_runtime_data_begin does no further lookups while it stands. The values set here survive
// canon_state_reset, which covers a separate group of fields, so creation has to run both.
void set_defaults(CanonState* cs) {
  CanonSettings& s = cs->settings;
  s.machine_type = 0;
  s.external_data_handling = 0;
  s.forced_last_cmd_id = 0xFFFFFFFFu;
  s.smooth_type = 1;
  s.restart_movement_mode = 0;
  s.restart_first_speed = 100.0;
  s.restart_max_distance = 1.0;
  s.force_tool_measurement = 0;
  s.tool_change_enabled = 1;
  s.max_tools = 0;
  s.block_size = 49;
  s.random_tool_changer = 0;
  s.autoremove_runtime_data = 0;
  cs->spindle_state = 1;
  cs->mist = 0;
  cs->flood = 0;
  cs->feed_override_mode = 0;
  cs->speed_override_mode = 0;
  cs->nose_radius = std::nan("");
  cs->tool_orientation = 0;
}

}  // namespace

// Returns null if either allocation fails, with nothing left allocated. Zeroed memory matters
// because neither set_defaults nor canon_state_reset touches the callbacks, which must start as
// null.
CanonState* canon_state_create() {
  auto* cs = static_cast<CanonState*>(std::calloc(1, sizeof(CanonState)));
  if (!cs) return nullptr;
  cs->runtime_data = static_cast<RuntimeDataInfo*>(std::calloc(kRuntimeDataCapacity, sizeof(RuntimeDataInfo)));
  if (!cs->runtime_data) {
    std::free(cs);
    return nullptr;
  }
  set_defaults(cs);
  canon_state_reset(cs);
  return cs;
}

void canon_state_destroy(CanonState* cs) {
  if (!cs) return;
  std::free(cs->runtime_data);
  std::free(cs);
}

// Puts the per-program state back to its start. Settings, callbacks, spindle state, coolant,
// override modes and the lathe tool data are kept. The answer table must already be allocated,
// since its whole capacity is cleared.
void canon_state_reset(CanonState* cs) {
  cs->request = ExternalDataRequest{};
  std::memset(cs->runtime_data, 0, sizeof(RuntimeDataInfo) * kRuntimeDataCapacity);
  cs->runtime_data_count = 0;
  cs->external_data_cmd_count = 0;
  cs->header_line = 0;
  cs->main_line = 0;
  cs->restart_line = 0;
  cs->restart_target_id = kCanonNoTarget;
  cs->fixed_id = 0;
  cs->first_id = 0;
  cs->restart_pending = 0;
  cs->output_enabled = 0;
  cs->restart_hook_called = 0;
  cs->current_id = 0;
  cs->command_index = 0;
  cs->saved_main_line = 0;
  cs->saved_command_index = 0;
  cs->error_code = 0;
  cs->message_buffer[0] = '\0';
  cs->trace_buffer[0] = '\0';
  cs->length_units = 2;
  cs->length_factor = 1.0;
  cs->plane = 1;
  cs->spindle_speed = 0;
  // Here and for thc, probe and the rtcp mode, -1 means not yet programmed. The preamble matches
  // only real values, so it emits nothing for these.
  cs->pallet = -1;
  cs->thc = -1;
  cs->probe = -1;
  cs->rtcp = CanonRtcp{};
  cs->rtcp.mode = -1;
  cs->motion_control_mode = 3;
  cs->tolerances[0] = cs->tolerances[1] = 0;
  cs->dynamics[0] = cs->dynamics[1] = cs->dynamics[2] = 0;
  cs->feed_reference = 2;
  cs->speed_feed_sync = 0;
  cs->feed_mode = 0;
  cs->traverse_rate = 0;
  cs->feed_rate = 0;
  cs->feed_rate_given = 0;
  cs->last_written_feed = 0;
  // Fills every byte with 0xFF, so no output compares equal to 0 or 1 and the preamble leaves them
  // all alone.
  std::memset(cs->outputs, -1, sizeof(cs->outputs));
  cs->origin_id = 0;
  for (int i = 0; i < 6; ++i) {
    cs->origin_offsets[i] = 0;
    cs->current_position[i] = 0;
    // NaN fails every comparison, so continues_from_stop_point stays false until a real stop
    // position is stored.
    cs->stop_position[i] = std::nan("");
  }
  cs->current_slot = 0;
  cs->selected_tool = 0;
  cs->selected_value = 0;
  cs->current_tool_id = 0;
  cs->prepared_tool = 0;
  cs->prepared_slot = 0;
  cs->probe_target = CanonProbeTarget{};
  cs->input_wait = CanonInputWait{};
  for (int i = 0; i < 3; ++i) {
    cs->scale_factors[i] = 1.0;
    cs->scale_center[i] = 0;
    cs->rotation_angles[i] = 0;
    cs->rotation_center[i] = 0;
  }
  cs->scaling_active = 0;
  cs->rotation_active = 0;
  cs->compensation_active = 0;
}

// Returns 0 when the key was handled, 1 when a known key has an unacceptable type or value, and -1
// for a null or unknown key. On 1 or -1 the settings stay unchanged.
int canon_apply_setting(CanonState* cs, const char* key, const SettingValue& v) {
  if (!key) return -1;
  CanonSettings& s = cs->settings;
  if (!std::strcmp(key, "machine_type")) {
    if (v.i32 != 0 && v.i32 != 1) return 1;
    s.machine_type = v.i32;
    return 0;
  }
  if (!std::strcmp(key, "enable_external_data_handling")) {
    if (v.u8 == 0)
      s.external_data_handling = 0;
    else if (v.u8 == 1)
      s.external_data_handling = 1;
    return 0;
  }
  if (!std::strcmp(key, "forced_last_cmd_id")) {
    if (v.type != PVT_UINT32) return 1;
    s.forced_last_cmd_id = v.u32;
    return 0;
  }
  if (!std::strcmp(key, "motion_control_smooth_type")) {
    if (v.i32 != 1) return 1;
    s.smooth_type = v.i32;
    return 0;
  }
  if (!std::strcmp(key, "restart:default_movement_mode")) {
    // canon_start_output uses the mode to choose the approach: 0 feeds at restart_first_speed, 1
    // traverses, 2 issues a restart target position.
    if (v.type != PVT_UINT32 || v.u32 > 2) return 1;
    s.restart_movement_mode = v.u32;
    return 0;
  }
  if (!std::strcmp(key, "restart:first_movement_speed")) {
    if (v.type != PVT_DOUBLE) return 1;
    s.restart_first_speed = v.f64;
    return 0;
  }
  if (!std::strcmp(key, "restart:max_distance")) {
    if (v.type != PVT_DOUBLE) return 1;
    // The distance is in millimetres; canon_start_output divides it by 25.4 when the program runs
    // in inches.
    s.restart_max_distance = v.f64;
    return 0;
  }
  if (!std::strcmp(key, "restart:force_tool_measurement")) {
    if (v.type != PVT_FLAG) return 1;
    s.force_tool_measurement = v.u8;
    return 0;
  }
  if (!std::strcmp(key, "enable_tool_change")) {
    if (v.type != PVT_FLAG) return 1;
    s.tool_change_enabled = v.u8;
    return 0;
  }
  if (!std::strcmp(key, "cnc_tool_change:max_tools")) {
    s.max_tools = v.i32;
    return 0;
  }
  if (!std::strcmp(key, "canon:max_buffer_words")) {
    if (v.type != PVT_UINT32) return 1;
    // This limit goes to the command buffer and is not kept in the settings of this state.
    canon_buffer_set_limit(v.u32);
    return 0;
  }
  if (!std::strcmp(key, "canon:block_size")) {
    if (v.type != PVT_UINT32) return 1;
    // Zero is accepted; the lookup then reports block 0 instead of dividing by it.
    s.block_size = v.u32;
    return 0;
  }
  return -1;
}

// ---- scaling and texts --------------------------------------------------------------------

void canon_report_error(CanonState* cs, int32_t code) {
  // Stored before the callback runs, so the callback can already read it. A later error replaces
  // an earlier one.
  cs->error_code = code;
  if (cs->error_callback) cs->error_callback(cs->user, code);
}

int32_t canon_truncate_to_word(CanonState* cs, double value) {
  // The bounds apply to the value before truncation, so 2147483647.9 passes and becomes
  // 2147483647. The negated test also sends NaN down the error path.
  if (!(value < 2147483648.0 && value > -2147483649.0)) {
    canon_report_error(cs, CANON_ERROR_VALUE_OVERFLOW);
    return 0;
  }
  return static_cast<int32_t>(std::trunc(value));
}

double canon_length_to_mm(const CanonState* cs, double length) {
  // Unit 1 is inches, so 2 becomes 50.8. Results under 0.0001 mm collapse to exactly 0.0, which
  // also removes a negative zero.
  double mm = cs->length_units == 1 ? length * 25.4 : length;
  return std::fabs(mm) < 0.0001 ? 0.0 : mm;
}

int canon_message_printf(CanonState* cs, const char* fmt, ...) {
  // Without a receiver nothing is formatted and the buffer keeps its old text. Otherwise the
  // receiver gets a pointer to the shared buffer, which the next message overwrites.
  if (!cs->message) return 0;
  va_list args;
  va_start(args, fmt);
  mk_vformat(cs->message_buffer, sizeof(cs->message_buffer), fmt, args);
  va_end(args);
  return cs->message(cs->user, cs->message_buffer);
}

void canon_trace_printf(CanonState* cs, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  mk_vformat(cs->trace_buffer, sizeof(cs->trace_buffer), fmt, args);
  va_end(args);
}

void canon_debug_printf(CanonState* cs, const char* fmt, ...) {
  if (!cs->user || !cs->message) return;
  // A local buffer is needed because canon_message_printf formats into message_buffer while still
  // reading this text.
  char text[kCanonTextBuffer];
  va_list args;
  va_start(args, fmt);
  mk_vformat(text, sizeof(text), fmt, args);
  va_end(args);
  canon_message_printf(cs, "DEBUG: %s\n", text);
}

// ---- counters -----------------------------------------------------------------------------

void canon_begin_main_line(CanonState* cs, uint32_t line) {
  cs->header_line = line;
  cs->main_line = line;
  cs->command_index = 0;
}

// Changes only the reported line; ids still follow main_line.
void canon_set_current_line(CanonState* cs, uint32_t line) { cs->header_line = line; }

uint32_t canon_next_id(const CanonState* cs) {
  // During a restart the fixed id overrides the counters until canon_start_output clears it.
  if (cs->fixed_id) return cs->fixed_id;
  uint32_t index = cs->command_index + 1;
  if (index > 31) index = 31;
  return cs->main_line * 32u + index;
}

// ---- runtime data -------------------------------------------------------------------------

bool canon_runtime_data_lookup(CanonState* cs, uint32_t code, uint32_t words, double values[kRuntimeDataValues]) {
  // This only peeks at the id. The counter moves on a delivered answer and stays put on every path
  // that returns false.
  const uint32_t id = canon_next_id(cs);
  const RuntimeDataInfo* found = nullptr;
  for (uint64_t i = 0; i < cs->runtime_data_count; ++i) {
    if (cs->runtime_data[i].id == id) {
      found = &cs->runtime_data[i];
      break;
    }
  }
  if (found) {
    std::memcpy(values, found->values, sizeof(double) * kRuntimeDataValues);
    // With a restart hook installed, an answer at the restart point itself is not delivered:
    // values is filled, but the callback is skipped and the id is not used up.
    if (cs->restart_pending && cs->restart_hook && (id == cs->restart_target_id || cs->header_line == cs->restart_line))
      return false;
    if (cs->runtime_data_callback) cs->runtime_data_callback(cs->user, code, values);
    canon_message_printf(cs, "External data found for command with Id %u code %d at line %u\n", id,
                         static_cast<int>(code), cs->header_line);
    ++cs->command_index;
    return true;
  }
  std::memset(values, 0, sizeof(double) * kRuntimeDataValues);
  if (cs->restart_pending) {
    // Commands skipped before the restart point should already have answers from the earlier run,
    // so a miss there is an error. No request is raised while a restart is pending.
    if (cs->restart_target_id > id || cs->restart_line > cs->header_line)
      canon_report_error(cs, CANON_ERROR_RUNTIME_DATA_MISSING);
    return false;
  }
  CanonCmdBuffer* buffer = canon_buffer();
  uint64_t end = (buffer ? buffer->count : 0) + words;
  uint64_t bs = cs->settings.block_size;
  // Zero-based index of the block holding the command's last word, rounded up first. With 90 words
  // buffered, 10 more and a block size of 49, (100 + 48) / 49 - 1 gives block 2.
  uint64_t block = bs ? (end + bs - 1) / bs - 1 : 0;
  cs->request.pending = 1;
  cs->request.id = id;
  cs->request.code = code;
  cs->request.line = cs->header_line;
  cs->request.block = block;
  // Null values mark this call as a request; a delivered answer passes the array.
  if (cs->runtime_data_callback) cs->runtime_data_callback(cs->user, code, nullptr);
  canon_message_printf(cs, "External data requested by command with Id %u code %d at line %u in program block %u\n", id,
                       static_cast<int>(code), cs->header_line, static_cast<unsigned>(block));
  return false;
}

bool canon_runtime_data_begin(CanonState* cs, uint32_t code, uint32_t words) {
  // Counts every such command, even when handling is off or a request is pending.
  ++cs->external_data_cmd_count;
  if (cs->settings.external_data_handling && !cs->request.pending) {
    double values[kRuntimeDataValues];
    if (canon_runtime_data_lookup(cs, code, words, values)) {
      canon_pad_to_block(cs, words);
      return true;
    }
  }
  return false;
}

void canon_runtime_data_end(CanonState* cs) {
  if (cs->settings.external_data_handling) canon_pad_to_block(cs, 0);
}

int canon_add_runtime_data(CanonState* cs, uint32_t id, uint32_t code, const double values[kRuntimeDataValues]) {
  // A full table refuses the entry and leaves the count as it was. Entries are appended without a
  // duplicate check, and the lookup takes the first match, so the earlier of two equal ids wins.
  if (cs->runtime_data_count >= kRuntimeDataCapacity) return -1;
  RuntimeDataInfo& e = cs->runtime_data[cs->runtime_data_count];
  e.id = id;
  e.code = code;
  if (values)
    std::memcpy(e.values, values, sizeof(e.values));
  else
    std::memset(e.values, 0, sizeof(e.values));
  ++cs->runtime_data_count;
  return 0;
}

// ---- state-only operations ----------------------------------------------------------------

void canon_set_feed_mode(CanonState* cs, int32_t mode) { cs->feed_mode = mode; }

// Takes degrees in the order Z, X, Y and stores radians in that order, so 90 about Z puts about
// 1.5708 in element 0. The active flag is rebuilt on each call, so three zero angles switch
// rotation off.
void canon_set_rotation(CanonState* cs, double about_z, double about_x, double about_y) {
  const double k = M_PI / 180.0;
  cs->rotation_angles[0] = about_z * k;
  cs->rotation_angles[1] = about_x * k;
  cs->rotation_angles[2] = about_y * k;
  const double eps = std::ldexp(1.0, -52);
  cs->rotation_active = 0;
  for (double a : cs->rotation_angles)
    if (std::fabs(a) > eps) cs->rotation_active = 1;
}

void canon_set_scaling(CanonState* cs, const double factors[3]) {
  const double eps = std::ldexp(1.0, -52);
  // Cleared first, so passing 1.0 for all three axes turns scaling off again.
  cs->scaling_active = 0;
  for (int i = 0; i < 3; ++i) {
    cs->scale_factors[i] = factors[i];
    if (std::fabs(factors[i] - 1.0) > eps) cs->scaling_active = 1;
  }
}

void canon_set_lathe_tool(CanonState* cs, double nose_radius, int32_t orientation) {
  cs->nose_radius = nose_radius;
  cs->tool_orientation = orientation;
}

void canon_set_probe_target(CanonState* cs, double value, const double target[6]) {
  for (int i = 0; i < 6; ++i) {
    cs->probe_target.target[i] = target[i];
    // Uses the origin offsets in force at this call: a target of 120 with an offset of 100 stores
    // 20. A later offset change does not update it.
    cs->probe_target.target_less_offsets[i] = target[i] - cs->origin_offsets[i];
  }
  cs->probe_target.value = value;
}
