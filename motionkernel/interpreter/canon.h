#pragma once
// Canon layer of the interpreter: the canonical command stream, its buffer and program
// blocks, runtime-data requests, the emitters and the output start with its restart
// preamble.
//
// Stream words are 32-bit little-endian. Every command is a header word (line << 8 | code),
// an id word (main-file line << 5 | index within the line, or the fixed id while restarting)
// and its argument words; a zero word is padding (one word, no id).
#include <cstddef>
#include <cstdint>

#include "canon_codes.h"
#include "setting_value.h"

constexpr uint64_t kCanonBufferInitialWords = 0x2000000;  // 33,554,432 words, 128 MiB
// Default size cap of the stream ("canon:max_buffer_words" 0): 2 GiB of words. A runaway program fails its
// compile with the buffer-full error long before it takes the machine's memory.
constexpr uint64_t kCanonBufferDefaultLimit = 0x20000000;
constexpr uint32_t kCanonNoTarget = 0xFFFFFFFFu;
constexpr uint32_t kRuntimeDataCapacity = 10000;
constexpr int kRuntimeDataValues = 20;
constexpr int kCanonOutputs = 128;
constexpr uint64_t kUserTextByteLimit = 0x4000000;
constexpr int kCanonTextBuffer = 256;
constexpr int kPlcArguments = 33;
constexpr int kPlcMaxArguments = 32;
constexpr int kToolTableSize = 10000;

// Canon layer's own failures, reported through the error callback and kept as the
// compile's canon error code.
enum CanonErrorCode : int32_t {
  CANON_ERROR_NONE = 0,
  CANON_ERROR_VALUE_OVERFLOW = 1,        // a value does not fit a stream word
  CANON_ERROR_OUTPUT_INDEX = 2,          // output index 128 or above
  CANON_ERROR_TEXT_NOT_STORED = 3,       // user message or media path could not be stored
  CANON_ERROR_RUNTIME_DATA_MISSING = 5,  // no answer for a command before the restart point
  CANON_ERROR_SPINDLE_TOOL = 6,          // tool in pocket 0 differs from the spindle tool at Init
  CANON_ERROR_TOOL_NOT_FOUND = 7,        // tool not in the table, no table, pocket out of range
  CANON_ERROR_RESTART_DISTANCE = 8,      // machine too far from the restart point
  CANON_ERROR_BUFFER_FULL = 9,           // the stream buffer cannot grow: words would be lost
  CANON_ERROR_PLC_ARGUMENTS = 10,        // a PLC call with more than 32 arguments
};

// Words of the stream, owned by the library (one per library).
struct CanonCmdBuffer {
  uint64_t count;
  uint64_t capacity;
  uint32_t* words;
  uint64_t max_capacity;  // growth beyond this many words fails like an allocation failure
};

struct RuntimeDataInfo {
  uint32_t id;
  uint32_t code;
  double values[kRuntimeDataValues];
};

struct ExternalDataRequest {
  uint8_t pending;
  uint32_t code;
  uint32_t id;
  uint32_t line;
  uint64_t block;
};

// One tool-table pocket; lengths in millimetres.
struct ToolTableEntry {
  int32_t tool_id;
  double offset[6];  // X, Y, Z, A, B, C
  double diameter;
  int32_t tool_type;
  double param[3];  // I, J, K
};

using CanonMessageFn = int (*)(void* user, const char* text);
using CanonRuntimeDataFn = void (*)(void* user, uint32_t code, const double* values);  // values null: missing
using CanonRestartHookFn = void (*)(void* user, int32_t argument);
using CanonErrorFn = void (*)(void* user, int32_t code);

struct CanonSettings {
  int32_t machine_type;             // "machine_type": 1 lathe
  uint8_t external_data_handling;   // "enable_external_data_handling"
  uint32_t forced_last_cmd_id;      // "forced_last_cmd_id"
  int32_t smooth_type;              // "motion_control_smooth_type"
  uint32_t restart_movement_mode;   // "restart:default_movement_mode"
  double restart_first_speed;       // "restart:first_movement_speed"
  double restart_max_distance;      // "restart:max_distance" (mm)
  uint8_t force_tool_measurement;   // "restart:force_tool_measurement"
  uint8_t tool_change_enabled;      // "enable_tool_change"
  int32_t max_tools;                // "cnc_tool_change:max_tools": pockets of the tool table
  uint32_t block_size;              // "canon:block_size": words per program block
  uint8_t random_tool_changer;      // compiler setting "enable_random_tool_changer"
  uint8_t autoremove_runtime_data;  // one-shot, set by the library's export
};

struct CanonProbeTarget {
  double target_less_offsets[6];
  double target[6];
  double value;
};

struct CanonInputWait {
  uint8_t pending;
  int32_t input;
  int32_t mode;
  double timeout;
};

struct CanonRtcp {
  int32_t mode;  // -1 unknown, 0 off, 1 normal, 2 by tool id, 3 by tool record
  int32_t tool_id;
  double offsets[6];
  ToolTableEntry record;
};

struct CanonState {
  CanonSettings settings;

  // runtime data
  ExternalDataRequest request;
  RuntimeDataInfo* runtime_data;  // kRuntimeDataCapacity entries
  uint64_t runtime_data_count;
  uint32_t external_data_cmd_count;

  // counters and gates
  uint32_t header_line;
  uint32_t main_line;
  uint32_t command_index;
  uint32_t current_id;
  uint32_t fixed_id;
  uint32_t first_id;
  uint32_t restart_line;       // the host's restart line plus one
  uint32_t restart_target_id;  // kCanonNoTarget: restart by line
  uint32_t saved_main_line;
  uint32_t saved_command_index;
  uint8_t restart_pending;
  uint8_t output_enabled;
  uint8_t restart_hook_called;
  int32_t error_code;  // last canon error reported during this compile

  // callbacks, each called with `user` first
  void* user;
  CanonMessageFn message;
  CanonRuntimeDataFn runtime_data_callback;
  CanonRestartHookFn restart_hook;
  CanonErrorFn error_callback;
  char message_buffer[kCanonTextBuffer];
  char trace_buffer[kCanonTextBuffer];

  // modal state (lengths in program units unless noted)
  int32_t length_units;  // 1 inch, 2 mm
  double length_factor;  // mm per program unit
  int32_t plane;         // 1 XY, 2 YZ, 3 XZ
  uint32_t origin_id;
  double origin_offsets[6];
  double current_position[6];
  double traverse_rate;      // mm/min
  double feed_rate_given;    // as given
  double feed_rate;          // mm/min
  double last_written_feed;  // mm/min
  int32_t feed_reference;
  int32_t speed_feed_sync;
  int32_t feed_mode;  // 0 units per minute or inverse time, 1 units per revolution
  int32_t motion_control_mode;
  double tolerances[2];
  double dynamics[3];
  uint16_t grouped_axes;
  double spindle_speed;
  int32_t spindle_state;  // 1 stopped, 2 clockwise, 3 counterclockwise
  int32_t feed_override_mode;
  int32_t speed_override_mode;
  int8_t flood;  // 0 off, 1 on, -1 unknown
  int8_t mist;
  int8_t thc;
  int8_t probe;
  int32_t pallet;  // -1 none, 1 a shuttle happened
  int8_t outputs[kCanonOutputs];
  CanonRtcp rtcp;

  // tools
  ToolTableEntry* tool_table;  // bound by Init; kToolTableSize entries
  int32_t current_slot;
  int32_t current_tool_id;
  int32_t selected_tool;
  int32_t selected_value;
  int32_t prepared_tool;
  int32_t prepared_slot;
  int32_t spindle_tool_id;  // tool in the spindle known at Init
  int32_t spindle_tool_slot;
  double nose_radius;  // lathe tool tip
  int32_t tool_orientation;

  CanonProbeTarget probe_target;
  CanonInputWait input_wait;
  double machine_position[6];  // given by the host for the restart check
  double stop_position[6];     // #5091 .. #5096: where the stopped job's machine stood (NaN: none)
  double last_target[6];       // restart target computed at the restart
  double parameters_5081[6];   // copy of #5081 .. #5086
  double scale_factors[3];
  double scale_center[3];
  uint8_t scaling_active;
  double rotation_angles[3];  // radians about Z, X, Y
  double rotation_center[3];
  uint8_t rotation_active;
  uint8_t compensation_active;
};

// ---- state -----------------------------------------------------------------------------
// Created on the process heap with the settings' defaults, then reset. Null without memory.
CanonState* canon_state_create();
void canon_state_destroy(CanonState* cs);
void canon_state_reset(CanonState* cs);
// Result 0 accepted, 1 wrong type or value, -1 unknown key.
int canon_apply_setting(CanonState* cs, const char* key, const SettingValue& value);

// ---- buffer and user texts (one per library) ---------------------------------------------
CanonCmdBuffer* canon_buffer();
// Creates the buffer record when missing and gives it a new area of the initial size.
// 0, or 1 when the area cannot be allocated (the buffer is then empty with capacity 0).
int canon_buffer_create();
// Frees the words and allocates the initial size again, count 0. 1 when that fails or no buffer exists.
int canon_buffer_reset();
// Same with a chosen initial and maximum capacity in words (tests and tools).
int canon_buffer_reset_with(uint64_t initial_words, uint64_t max_words);
// Most words the stream may hold (0: kCanonBufferDefaultLimit), for this and every later compile, like the
// other settings; appending past it fails with CANON_ERROR_BUFFER_FULL.
void canon_buffer_set_limit(uint64_t words);
// Frees the buffer and both user text lists.
void canon_release_buffers();
// Writes the words raw, 4 bytes each, little-endian, through a temporary file renamed into
// place. 0 written, 1 the file cannot be created or written.
int canon_buffer_write_file(const char* path);

// Stores a copy of the text; its 1-based number, or 0 when it cannot be stored.
uint32_t canon_store_user_message(const char* text);
uint32_t canon_store_user_media_path(const char* text);
const char* canon_user_message(uint32_t n);     // from 1; null past the count
const char* canon_user_media_path(uint32_t n);  // from 1; null past the count

// ---- words, helpers and texts -----------------------------------------------------------
// Appends one word. When the array cannot grow the word is not stored and canon error 9 is
// reported; result false.
bool canon_append_word(CanonState* cs, uint32_t word);
// The words in order, as canon_append_word one by one; result false when one was not stored.
bool canon_append_words(CanonState* cs, const uint32_t* words, uint32_t n);
// n padding words, then padding up to the next program-block boundary.
void canon_pad_to_block(CanonState* cs, uint32_t n);
// Truncated toward zero; out of range or NaN: canon error 1 and 0.
int32_t canon_truncate_to_word(CanonState* cs, double value);
// Length in program units to millimetres for trace texts (|v| < 0.0001 shows as 0).
double canon_length_to_mm(const CanonState* cs, double length);
void canon_report_error(CanonState* cs, int32_t code);
// Value (already multiplied by its stream scale) rounded half away from zero; out of range or
// NaN: canon error 1 and 0. Inside the range value + 0.5 and value - 0.5 stay within
// -2147483648.5 .. 2147483647.5, so the conversion, which cuts toward zero as trunc() does, always
// lands on a 32-bit word.
inline int32_t canon_scale_to_word(CanonState* cs, double value) {
  if (!(value <= 2147483647.0 && value >= -2147483648.0)) {  // also NaN
    canon_report_error(cs, CANON_ERROR_VALUE_OVERFLOW);
    return 0;
  }
  return static_cast<int32_t>(value >= 0 ? value + 0.5 : value - 0.5);
}
// Length in program units to its stream word (0.0001 mm).
inline int32_t canon_length_word(CanonState* cs, double length) {
  return canon_scale_to_word(cs, length * (cs->length_units == 1 ? 254000.0 : 10000.0));
}
int canon_message_printf(CanonState* cs, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void canon_trace_printf(CanonState* cs, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void canon_debug_printf(CanonState* cs, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- counters ----------------------------------------------------------------------------
// A line of the main program file was read: header and main-file line become it, index 0.
void canon_begin_main_line(CanonState* cs, uint32_t line);
// The header line of the commands that follow (lines of subprogram files keep the main line).
void canon_set_current_line(CanonState* cs, uint32_t line);
// The id the next command would get (index + 1, capped at 31, or the fixed id).
uint32_t canon_next_id(const CanonState* cs);

// ---- runtime data ------------------------------------------------------------------------
bool canon_runtime_data_lookup(CanonState* cs, uint32_t code, uint32_t words, double values[kRuntimeDataValues]);
// Start of a command that needs runtime data: counts it and looks its answer up; true when the
// answer was found and the command has been replaced by padding (write nothing else).
bool canon_runtime_data_begin(CanonState* cs, uint32_t code, uint32_t words);
// End of such a command written normally: closes its program block while handling is on.
void canon_runtime_data_end(CanonState* cs);
// Appends an answer (0), or -1 when the table is full.
int canon_add_runtime_data(CanonState* cs, uint32_t id, uint32_t code, const double values[kRuntimeDataValues]);

// ---- output start and restart ------------------------------------------------------------
void canon_configure_restart(CanonState* cs, uint32_t line, uint32_t forced_first_id);
int canon_start_output(CanonState* cs, bool restart, uint32_t line, uint32_t target_id);
// Called for each line read from the main file while a restart by line is pending.
void canon_check_restart_line(CanonState* cs, uint32_t line);

// ---- building blocks of an emitter -------------------------------------------------------
// The common emit step: uses one command index, forms the command id and decides whether the
// command is written (while a restart is pending the first command at or above the target id
// starts the output through canon_start_output).
struct CanonGate {
  bool write;
  uint32_t id;
};
CanonGate canon_gate(CanonState* cs);
// "[line, id]: " followed by the formatted text, handed to the message callback (when bound).
void canon_trace_command(CanonState* cs, uint32_t id, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Header word (header line << 8 | code) and id word.
void canon_put_header(CanonState* cs, uint32_t code, uint32_t id);
// The two header words canon_put_header appends.
inline void canon_header_words(const CanonState* cs, uint32_t code, uint32_t id, uint32_t out[2]) {
  out[0] = (cs->header_line << 8) | (code & 0xFFu);
  out[1] = id;
}
void canon_put(CanonState* cs, int32_t value);
// Write the traverse and feed rates held in the state (mm/min) again.
void canon_write_traverse_rate(CanonState* cs);
void canon_write_feed_rate(CanonState* cs);

// ---- emitters ----------------------------------------------------------------------------
void canon_set_length_units(CanonState* cs, int32_t units);
void canon_set_origin_offsets(CanonState* cs, uint32_t id, double x, double y, double z, double a, double b, double c);
void canon_set_traverse_rate(CanonState* cs, double rate);
void canon_straight_traverse(CanonState* cs, double x, double y, double z, double a, double b, double c);
void canon_set_feed_rate(CanonState* cs, double rate);
void canon_set_feed_reference(CanonState* cs, int32_t reference);
void canon_set_speed_feed_mode(CanonState* cs, int32_t mode);
void canon_set_motion_control_mode(CanonState* cs, int32_t mode, double tolerance1, double tolerance2);
void canon_set_motion_dynamics(CanonState* cs, double first, double second, double third);
void canon_select_plane(CanonState* cs, int32_t plane);
void canon_start_speed_feed_synch(CanonState* cs);
void canon_stop_speed_feed_synch(CanonState* cs);
void canon_arc_feed(CanonState* cs, double end1, double end2, double center1, double center2, int32_t rotation,
                    double axis_end, double a, double b, double c);
void canon_straight_feed(CanonState* cs, double x, double y, double z, double a, double b, double c);
void canon_straight_feed_exact_stop(CanonState* cs, double x, double y, double z, double a, double b, double c);
// Motion code 0 traverse, 10 feed, 90 exact-stop feed; 0, or interpreter error 16 for any other code.
int canon_straight_move(CanonState* cs, int32_t motion, double x, double y, double z, double a, double b, double c);
void canon_dwell(CanonState* cs, double seconds);
void canon_start_spindle_clockwise(CanonState* cs);
void canon_start_spindle_counterclockwise(CanonState* cs);
void canon_set_spindle_speed(CanonState* cs, double rpm);
void canon_stop_spindle_turning(CanonState* cs);
void canon_orient_spindle(CanonState* cs, double angle, int32_t direction, double value);
void canon_turn_on_out(CanonState* cs, int32_t output);
void canon_turn_off_out(CanonState* cs, int32_t output);
void canon_turn_output_on_moving(CanonState* cs, int32_t output);
void canon_turn_output_off_moving(CanonState* cs, int32_t output);
void canon_set_cnc_parameter(CanonState* cs, int32_t number, double value);
void canon_set_grouped_axes(CanonState* cs, uint16_t mask);
void canon_set_tool_table_entry(CanonState* cs, int32_t pocket, int32_t tool_id, int32_t tool_type,
                                const double offsets[6], double diameter, const double params[3]);
void canon_rtcp_off(CanonState* cs);
void canon_rtcp_normal(CanonState* cs, const double offsets[6]);
void canon_rtcp_tool(CanonState* cs, int32_t tool_id);
void canon_rtcp_tool_record(CanonState* cs, const ToolTableEntry* record);
void canon_load_tool_into_spindle(CanonState* cs, int32_t slot, int32_t tool_id);
void canon_change_tool(CanonState* cs, int32_t slot, int32_t tool_id);
void canon_set_current_tool(CanonState* cs, int32_t slot, int32_t tool_id);
void canon_select_tool(CanonState* cs, int32_t tool, int32_t value);
void canon_set_feed_override_mode(CanonState* cs, int32_t mode);
void canon_set_speed_override_mode(CanonState* cs, int32_t mode);
void canon_set_flood(CanonState* cs, bool on);
void canon_set_mist(CanonState* cs, bool on);
void canon_set_thc(CanonState* cs, bool on);
void canon_turn_probe_on(CanonState* cs);
void canon_turn_probe_off(CanonState* cs);
void canon_pallet_shuttle(CanonState* cs);
void canon_program_stop(CanonState* cs);
void canon_optional_program_stop(CanonState* cs);
void canon_program_end(CanonState* cs);
void canon_program_restart(CanonState* cs);
void canon_program_end_no_reset(CanonState* cs);
void canon_user_message(CanonState* cs, const char* text, int32_t type, int32_t value);
void canon_user_media_path(CanonState* cs, const char* text, int32_t type, int32_t value);
// values: kPlcArguments values, the unset ones NaN.
void canon_call_plc_function(CanonState* cs, int32_t function, const double* values);
void canon_user_tool_change_procedure(CanonState* cs, int32_t value);
void canon_request_homing(CanonState* cs, int32_t axes_mask);
// 13 values: seven written truncated, six lengths in millimetres.
void canon_set_kinematics_parameters(CanonState* cs, const double values[13]);
void canon_set_probe_target(CanonState* cs, double value, const double target[6]);
void canon_restart_target_position(CanonState* cs, double x, double y, double z, double a, double b, double c);
// The approach of a restart (straight traverse or feed) to the kept current position. That position is where the
// stream's last move ended, a lathe tool's tip shift included, so it is written as it stands, not shifted again.
void canon_restart_approach(CanonState* cs, uint32_t code);
// Commands whose emitters belong to the interpreter's conversions; they follow the common
// emit step, and probing, waiting for an input and reading an input group ask for runtime data.
void canon_straight_probe(CanonState* cs, int32_t probe_type, double x, double y, double z, double a, double b,
                          double c);
void canon_wait_input(CanonState* cs, int32_t input, int32_t mode, double timeout);
void canon_read_input_group(CanonState* cs, int32_t group);
void canon_clamp_axis(CanonState* cs, int32_t axis);
void canon_unclamp_axis(CanonState* cs, int32_t axis);
void canon_lock_rotary_axis(CanonState* cs, int32_t axis);
void canon_unlock_rotary_axis(CanonState* cs, int32_t axis);
void canon_set_analog_output(CanonState* cs, int32_t output, double value);

// State only, nothing written.
void canon_set_feed_mode(CanonState* cs, int32_t mode);
void canon_set_rotation(CanonState* cs, double about_z, double about_x, double about_y);  // degrees
void canon_set_scaling(CanonState* cs, const double factors[3]);
void canon_set_lathe_tool(CanonState* cs, double nose_radius, int32_t orientation);
