#pragma once
// The offline interpolation run of an interpolator handle: the canonical stream reader, the
// conversion of canonical commands into device blocks, the update step with its run state
// machine, the run statistics and the sample selection of the update exports.
#include <cstdint>

#include "interp_handle.h"

// ---------------------------------------------------------------- stream reader

// One command as handed out by the reader. `arguments` stays valid until the next read or load.
struct CanonCmdView {
  int32_t code;
  int32_t line;
  uint32_t id;
  int32_t argument_count;
  const int32_t* arguments;
};

constexpr int kCanonPendingWords = 96;                     // longest argument list of one command
constexpr int kCanonStagedWords = kCanonPendingWords + 2;  // header, id and arguments of a cut command

struct CanonStreamReader {
  const uint32_t* words;
  uint32_t command_start;
  uint32_t position;
  uint32_t word_count;
  uint32_t code;  // kCanonBadCode after a bad code
  int32_t line;
  uint32_t id;
  int32_t argument_count;  // -1 after a bad stream (sticky until a loader resets the reader)
  const int32_t* arguments;
  int32_t pending_words[kCanonPendingWords];
  uint32_t missing_words;
  uint8_t pending;  // a command cut at the end of an array waits for the next array
  uint8_t id_missing;
  uint8_t owned;  // `words` belongs to the handle
  uint8_t stream_version;
  // words of the cut command seen so far (header first)
  uint32_t staged[kCanonStagedWords];
  uint32_t staged_count;
};

// Reader results.
enum : int { kReadCommand = 0, kReadEnd = 1, kReadStuck = -1, kReadBad = -2 };

// Reads the next command: 0 handed out; 1 no more words (or a cut command waits for the next
// array); -1 the reader cannot go on; -2 bad stream.
int canon_reader_next(CanonStreamReader* r, CanonCmdView* view);
// Points the reader at a new array (position 0). A cut command and the stream version survive,
// so one stream may arrive in consecutive arrays; a reader stuck on a bad stream starts afresh.
void canon_reader_attach(CanonStreamReader* r, const uint32_t* words, uint32_t count);
// Complete reset (no cut command, version 2, no words).
void canon_reader_reset(CanonStreamReader* r);

// ---------------------------------------------------------------- run records

struct PendingBlock {
  int32_t type;  // block type reported to the caller, 0 when none
  int32_t argument_count;
  int32_t arguments[32];
  uint32_t id;
  int32_t line;
};

struct ConversionState {
  int32_t plane;
  int32_t motion_mode;
  int32_t feed_reference;
  int32_t length_units;
  double path_tolerance;
  double second_tolerance;
  int32_t feed_rate;
  int32_t traverse_rate;
  double origin_offsets[6];
  int32_t tool_offsets[3];
  int32_t stream_version;
  double word_scale;
  uint32_t current_id;
  int32_t current_line;
  PendingBlock pending;
};

struct UpdateSample {
  double joint_position[6];
  double joint_velocity[6];
  double joint_acceleration[6];
  double tcp_position[3];
  double tcp_speed;
  int32_t line;
  uint32_t id;
  int32_t block_type;
  int32_t previous_type;
  int32_t last_motion_type;
  int32_t motion_mode;
  int32_t reported_serial;  // serial of the last device block reported
  uint8_t joint_dynamics_wanted;
  uint8_t tool_offset_active;
  int32_t tool_offsets[3];
  double block_length;
  double rotary_length;
  double programmed_feed;
  uint8_t tcp_speed_capped;
  uint8_t first_sample_taken;
  int32_t tcp_mode_on;
};

struct RunStatistics {
  double joint_max[6], joint_min[6];  // feed moves and everything but traverses
  double traverse_joint_max[6], traverse_joint_min[6];
  double joint_velocity_max[6], joint_acceleration_max[6];
  double tcp_max[3], tcp_min[3];
  double traverse_tcp_max[3], traverse_tcp_min[3];
  double tool_change_tcp_max[3], tool_change_tcp_min[3];
  double tcp_speed_max, traverse_tcp_speed_max;
  uint64_t elapsed;  // milliseconds
  double previous_joint[6];
  double previous_velocity[6];
  uint32_t tool_entry;  // entry of the tool list in use
};

struct InterpRun {
  CanonStreamReader reader;
  ConversionState conv;
  UpdateSample sample;
  PendingBlock reported;
  RunStatistics stats;
  int32_t reported_serial;
  int32_t last_serial;
  int32_t in_motion;
  double last_reported_tcp[3];
  double last_reported_rotary[3];
  uint8_t user_tool_change;
  int32_t tool_slot;
  int32_t tool_id;
  // execution of the head block by the update step
  uint32_t started_serial;  // serial of the motion block whose profile runs (0 none)
  uint32_t done_serial;     // serial of a completed motion block still at the head (0 none)
  uint8_t stopped_inside;   // a stop ended inside the block `stopped_serial`
  uint32_t stopped_serial;
  double stopped_distance;
  double stopped_start[6];
  double path_speed;  // path speed and acceleration of the previous sample
  double path_acceleration;
  uint8_t pending_reported;  // the state machine reported the pending block in this step
  uint8_t motion_block_started;
  uint8_t command_read;  // a command other than a filler was read since the last load
};

// The run record of a handle, created on first need; null when it cannot be allocated.
InterpRun* interp_run(InterpolatorHandle* h);

// ---------------------------------------------------------------- conversion (canon_convert.cpp)

// Converts one command into device blocks, a pending block or state; 0, -11 or -1 (see there).
int canon_convert_command(InterpolatorHandle* h, const CanonCmdView* view);
// Describes one block to the device and starts it (no status check).
void convert_queue_block(InterpolatorHandle* h, int move_type, const double* targets, const double* feed,
                         const double* params, int count, uint32_t id, int32_t line, int32_t carried);

// ---------------------------------------------------------------- run (interp_run.cpp)

// Prepares a run after a load; run_state 1 for the loaders, 0 at the end of a stream walk.
void canon_load_reset(InterpolatorHandle* h, int32_t state);
// The command pump with a limit of n commands; 0 or an error code.
int interp_pump(InterpolatorHandle* h, int n);
int interp_set_initial_position(InterpolatorHandle* h, const double position[6]);
int interp_send_cmd(InterpolatorHandle* h, int type, const int32_t* values);
// One call of the update exports (sample selection included); 1, 0 or -1.
int interp_update(InterpolatorHandle* h, uint32_t v, bool joints);

// ---------------------------------------------------------------- update step (update_step.cpp)

int interp_update_step(InterpolatorHandle* h, InterpRun* run);
// 0, -13 (recorded) without device, -1 when there is nothing to start.
int interp_start_motion(InterpolatorHandle* h);
// Clears the sample reporting and the statistics (start of a run).
void interp_reset_reporting(InterpolatorHandle* h, InterpRun* run);
// True while the current block of the device still moves (sample selection).
bool interp_block_moving(InterpolatorHandle* h);

// ---------------------------------------------------------------- statistics (run_stats.cpp)

void interp_stats_reset(InterpolatorHandle* h, InterpRun* run);
void interp_sample_positions(InterpolatorHandle* h, InterpRun* run);
void interp_dynamics_statistics(InterpolatorHandle* h, InterpRun* run);
double interp_rotary_length(InterpolatorHandle* h, const double target[6], const double present[6],
                            const double tcp[3]);
// Widens the extents by a point; several times a sample, so kept inline.
inline void interp_widen_extents(const double point[3], double maximum[3], double minimum[3]) {
  for (int i = 0; i < 3; ++i) {
    if (point[i] > maximum[i]) maximum[i] = point[i];
    if (point[i] < minimum[i]) minimum[i] = point[i];
  }
}
// Statistics of a newly reported motion block (rotary part, path length, group change).
void interp_stats_new_block(InterpolatorHandle* h, InterpRun* run, const double end[6], double length,
                            const double previous_tcp[3]);
// Statistics of a sample after its time was added (bounds, TCP extents, dynamics).
void interp_stats_after_sample(InterpolatorHandle* h, InterpRun* run);
// Selects the tool list entry of a tool id.
void interp_select_tool_entry(InterpolatorHandle* h, InterpRun* run, int32_t tool_id);
int interp_reached_maximum(InterpolatorHandle* h, double* out[12]);
