#pragma once
// The interpreter's records: settings, the parsed block, file stack, call levels, the
// deferred canon queue and the whole interpreter state, plus the compiler context around it.
//
// Every record here is plain data: the interpreter state and the compiler context live in
// the library's memory pool and are cleared with memset.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "gcode_errors.h"
#include "canon.h"
#include "mk_aes128.h"
#include "named_params.h"

struct MemoryPool;
struct InterpreterState;
struct CompilerContext;

constexpr int kNumberedParameters = 8000;
constexpr int kFileStackDepth = 20;
constexpr int kCallLevels = 100;
constexpr int kLineBuffer = 256;
constexpr int kControlStackSize = 100;
constexpr int kRememberedPositions = 100;
constexpr int kCanonQueueCapacity = 100;
constexpr int kGModalGroups = 21;
constexpr int kMModalGroups = 14;

// Modal groups of the G codes: the index of a code's group in the block's and the interpreter's
// arrays of codes. Groups 9, 14 and 15 hold no code.
enum GModalGroup : int {
  G_GROUP_NON_MODAL = 0,
  G_GROUP_MOTION = 1,
  G_GROUP_PLANE = 2,
  G_GROUP_DISTANCE = 3,
  G_GROUP_IJK_DISTANCE = 4,
  G_GROUP_FEED_MODE = 5,
  G_GROUP_UNITS = 6,
  G_GROUP_CUTTER_COMP = 7,
  G_GROUP_TOOL_LENGTH = 8,
  G_GROUP_RETRACT = 10,
  G_GROUP_SCALING = 11,
  G_GROUP_COORDINATE_SYSTEM = 12,
  G_GROUP_PATH_CONTROL = 13,
  G_GROUP_ROTATION = 16,
  G_GROUP_POLAR = 17,
  G_GROUP_MODAL_MACRO = 18,
  G_GROUP_USER = 19,    // every code from G200 upward
  G_GROUP_VENDOR = 20,  // G100 to G105
};

// Modal groups of the M codes; groups 0 to 3 hold no code.
enum MModalGroup : int {
  M_GROUP_STOPPING = 4,
  M_GROUP_IO = 5,
  M_GROUP_TOOL_CHANGE = 6,
  M_GROUP_SPINDLE = 7,
  M_GROUP_COOLANT = 8,
  M_GROUP_OVERRIDES = 9,
  M_GROUP_SUBPROGRAM = 10,
  M_GROUP_USER_MESSAGES = 11,
  M_GROUP_USER = 12,  // M200 to M299
  M_GROUP_AXES = 13,  // grouped and clamped axes
};
constexpr int kBlockWords = 26;       // a .. z without g, n; then ^ and @
constexpr int kBlockWordValues = 24;  // a .. z without g, n
constexpr int kBlockNumberedAssignments = 50;
constexpr int kBlockNamedAssignments = 10;

// Word letters in the order of the block's flags and values.
enum BlockWord : int {
  WORD_A,
  WORD_B,
  WORD_C,
  WORD_D,
  WORD_E,
  WORD_F,
  WORD_H,
  WORD_I,
  WORD_J,
  WORD_K,
  WORD_L,
  WORD_M,
  WORD_O,
  WORD_P,
  WORD_Q,
  WORD_R,
  WORD_S,
  WORD_T,
  WORD_U,
  WORD_V,
  WORD_W,
  WORD_X,
  WORD_Y,
  WORD_Z,
  WORD_POLAR_ANGLE,   // '^'
  WORD_POLAR_RADIUS,  // '@'
};

// Kinematics of the linked interpolator: (handle, input position[6], tool vector[3] or null,
// output position[6]) -> 0 or -1.
using KinematicsFn = int32_t (*)(void* handle, const double* in, const double* tool, double* out);

struct CompilerSettings {
  const void* word_readers;  // per-character table of the line reader
  uint8_t g52_independent;
  uint8_t g92_persistent;
  uint8_t g43_persistent;
  uint8_t rtcp_allowed;
  uint8_t origin_offset_persistent;
  double arc_radius_tolerance;  // millimetres
  int32_t cutter_comp_option;
  uint32_t infinite_loop_threshold;
  int32_t locking_indexer[3];  // A, B, C: axis number 3, 4, 5 or -1
  uint8_t tool_change_enabled;
  uint8_t user_tool_change_subprogram;
  uint8_t user_pallet_shuttle_subprogram;
  uint8_t start_subprogram;
  uint8_t restart_subprogram;
  uint8_t random_tool_changer;
  uint8_t user_m_code_arguments;
  uint8_t user_g_code_arguments;
  double gouging_threshold;
  uint32_t digital_inputs;
  uint32_t analog_inputs;
  uint32_t digital_outputs;
  uint32_t analog_outputs;
  uint8_t external_data_handling;
  uint32_t modal_macro_motion_type;
  uint8_t thc_commands;
  double post_homing_position[6];
  uint32_t forced_first_cmd_id;
  // links
  struct CanonQueue* queue;
  CanonState* canon;
  void* interpolator_forward;  // linked interpolator handle, with its forward kinematics
  KinematicsFn forward_kinematics;
  void* interpolator_inverse;  // the same handle, with its inverse kinematics
  KinematicsFn inverse_kinematics;
  MemoryPool* pool;
  CanonState* canon_in_use;
  // program keys of enciphered programs (never written to any output)
  uint8_t program_key[16];
  uint8_t ngy_key_enabled;
  uint8_t ngy_key[16];
};

struct ControlEntry {
  int32_t reserved0;
  uint32_t opening_line;
  int32_t kind;  // 0 free / none, 1 end, 2 while, 3 if, 4 break, 5 else, 6 elif
  int32_t label;
  double condition;
  uint32_t iterations;
  int32_t reserved1;
  uint64_t reads;  // parameter reads of the compile when the loop last began a pass
};

struct RememberedPosition {
  int32_t kind;
  uint32_t key;
  uint32_t file_position;
  uint32_t line;
  char text[kLineBuffer];  // file name or normalised line
  // An END of an IF block found by reading the block's whole chain: it has no ELSE and every ELIF is remembered.
  uint8_t chain_known;
};

// A level's remembered positions: a cache. When it is full a position is not remembered and is found again
// by reading the file; nothing depends on an entry being there.
struct LocationList {
  RememberedPosition entries[kRememberedPositions];
  int32_t count;
};
// Entries a table takes (kRememberedPositions; tests make it smaller to reach the reading paths).
extern int32_t g_remembered_capacity;

struct NumberedAssignment {
  int32_t number;
  double value;
};

struct NamedAssignment {
  const char* name;  // inside the block's name text
  double value;
};

struct GcodeBlock {
  InterpreterState* interpreter;
  uint8_t word_given[kBlockWords];
  double word_value[kBlockWordValues];
  char p_text[kLineBuffer];
  int32_t line_number;
  int32_t motion_to_run;
  int32_t g_modes[kGModalGroups];
  int32_t m_count;
  int32_t m_modes[kMModalGroups];
  char comment[kLineBuffer];
  uint8_t polar_mode;
  double polar_radius;
  double polar_angle;
  ControlEntry control;
  int32_t goto_line;
  uint8_t modal_words_off;
  int32_t plane;
  int32_t numbered_count;
  NumberedAssignment numbered[kBlockNumberedAssignments];
  char name_text[kLineBuffer];
  char* name_free;
  char* name_end;
  int32_t named_count;
  NamedAssignment named[kBlockNamedAssignments];
  uint8_t machine_coordinates;
  uint8_t argument_line;
  uint8_t call_line;
  CanonState* canon;
  // motion code in effect for the block (times ten, -1 none)
  int32_t motion;
  uint8_t words_are_arguments;
};

using ReturnHookFn = int (*)(InterpreterState* st);

// Backward GOTO jumps of a call level to one target line, counted like the passes of a loop.
struct GotoLoop {
  int32_t target;
  uint64_t jumps;  // 0: the slot is free
  uint64_t reads;  // parameter reads of the compile at the last jump
};
constexpr int kGotoLoopSlots = 8;

struct CallFrame {
  uint32_t return_position;
  uint32_t body_position;
  uint32_t return_line;
  uint32_t body_line;
  int32_t repeat_count;
  uint8_t own_file;
  char caller_file_name[kLineBuffer];
  uint8_t parameters_saved;
  double saved_parameters[33];
  ReturnHookFn return_hook;
  NamedParamTable local_names;
  struct FileStackEntry* caller_file;
  ControlEntry control_stack[kControlStackSize];
  int32_t control_count;
  GcodeBlock calling_block;
  LocationList positions;
  double* last_named;  // value of the last "_" name looked up on this level
  GotoLoop goto_loops[kGotoLoopSlots];
};

constexpr int kNumberLabelCache = 100;

// A numbered subprogram label found in a program file (line 0: the label is a file of its own).
struct NumberLabel {
  int32_t number;
  uint32_t position;
  uint32_t line;
};

struct FileStackEntry {
  FILE* file;
  uint8_t enciphered;
  Aes128KeySchedule key_schedule;
  NamedParamTable labels;  // named labels: value is a NumberLabel with number 0
  char name[kLineBuffer];
  uint32_t line_counter;
  uint8_t percent;  // the file's first non-blank line was a lone "%"
  int32_t number_label_count;
  NumberLabel number_labels[kNumberLabelCache];
};

// Kinds of deferred canon calls.
enum CanonQueueKind : int32_t {
  QUEUE_STRAIGHT_TRAVERSE = 1,
  QUEUE_STRAIGHT_FEED = 2,
  QUEUE_STRAIGHT_FEED_EXACT = 3,
  QUEUE_ARC_FEED = 4,
  QUEUE_FEED_RATE = 5,
  QUEUE_TRAVERSE_RATE = 6,
  QUEUE_DWELL = 7,
  QUEUE_FEED_MODE = 8,
  QUEUE_MIST = 9,
  QUEUE_FLOOD = 10,
  QUEUE_OUTPUT_MOVING = 11,
  QUEUE_SPINDLE_CLOCKWISE = 12,
  QUEUE_SPINDLE_COUNTERCLOCKWISE = 13,
  QUEUE_SPINDLE_STOP = 14,
  QUEUE_SPINDLE_SPEED = 15,
  QUEUE_COMMENT = 16,
  QUEUE_ORIENT_SPINDLE = 17,
  QUEUE_LINE = 18,
  QUEUE_USER_MESSAGE = 19,
  QUEUE_USER_MEDIA_PATH = 20,
};

struct CanonQueueEntry {
  int32_t kind;
  union {
    struct {
      double direction[2];
      double end[6];
    } straight;
    struct {
      double reference_angle;
      double end1, end2, center1, center2;
      int32_t rotation;
      double axis_end, a, b, c;
    } arc;
    double value;  // feed rate, traverse rate, dwell time, spindle speed
    int32_t mode;  // feed mode, line
    struct {
      uint8_t on;
      int32_t output;
    } output;
    struct {
      char* text;  // in the memory pool
      int32_t first;
      int32_t second;
    } text;
    struct {
      double angle;
      int32_t direction;
      double value;
    } orient;
  };
};
static_assert(sizeof(CanonQueueEntry) == 88, "queue entries of 88 bytes");

struct CanonQueue {
  CanonQueueEntry entries[kCanonQueueCapacity];
  uint64_t capacity;
  int32_t count;
  double reference_point[2];
  uint8_t gouging_check;
  int32_t plane;
  double gouging_threshold;
  InterpreterState* interpreter;
  CanonState* canon;
  MemoryPool* pool;
};

// Current tool record in program units.
struct CurrentTool {
  int32_t tool_id;
  double offset[6];
  double diameter;
  int32_t tool_type;
  double param[3];
};

struct InterpreterState {
  CompilerSettings settings;  // first: kept when the state is cleared

  double parameters[kNumberedParameters];  // NaN: not set
  ToolTableEntry tool_table[kToolTableSize];
  int32_t tool_max;  // pockets read from the tool file

  FileStackEntry file_stack[kFileStackDepth];
  int32_t file_depth;  // -1 before the program opens
  FileStackEntry* current_file;
  uint32_t* current_line_counter;

  char raw_line[kLineBuffer];
  char line[kLineBuffer];  // normalised
  GcodeBlock block;
  uint8_t block_delete;

  uint32_t main_line;      // lines read from the main program file
  uint8_t main_file_mark;  // lines read now belong to the main program
  uint8_t percent_flag;
  uint32_t end_line;
  uint32_t restart_line;
  uint8_t restart_mark;
  uint8_t mdi_mark;
  uint8_t runtime_data_wait;  // a command waits for runtime data
  // Parameter values the program has read (numbered, named, EXISTS): a loop pass that reads none takes the same
  // path every time, so it can never end.
  uint64_t parameter_reads;
  int32_t canon_error;  // last canon layer error (0 none)
  uint8_t probe_takeover;
  uint8_t tcp_at_start;
  int32_t restart_result;
  uint32_t saved_main_line;
  uint8_t restart_running;
  uint8_t restart_output_held;  // the rest of the block that met a restart target writes nothing
  uint8_t start_subprogram_started;

  char system_directory[kLineBuffer];
  char user_macro_directory[kLineBuffer];
  uint16_t axes_enabled;
  uint16_t grouped_axes;
  uint16_t axes_out_of_group;

  NamedParamTable global_names;
  double* last_named_global;  // value of the last global name looked up (null: not found)
  int32_t call_level;
  CallFrame call_frames[kCallLevels];

  // modal state
  int32_t motion_mode;
  int32_t distance_mode;      // 0 absolute, 1 incremental
  int32_t ijk_distance_mode;  // 0 absolute centre words
  int32_t feed_mode;          // 0 units per minute, 1 inverse time
  double feed_rate;
  double traverse_rate;
  int32_t plane;         // 1 XY, 2 YZ, 3 XZ
  int32_t length_units;  // 1 inch, 2 millimetre, 0 not set yet
  int32_t retract_mode;
  int32_t spindle_turning;
  double spindle_speed;
  int32_t active_g_codes[kGModalGroups];
  int32_t active_m_codes[kMModalGroups];
  uint8_t mist;
  uint8_t flood;
  double current_position[6];
  double program_point[6];
  int32_t scaling_mode;
  double scale_center[3];
  double scale_factors[3];
  int32_t rotation_mode;
  double rotation_center[3];
  double rotation_angles[3];
  double origin_offsets[6];
  int32_t origin_id;
  double axis_offsets[6];
  double local_offsets[6];
  uint8_t axis_offsets_on;
  uint8_t local_offsets_on;
  double tool_offsets[6];
  CurrentTool current_tool;
  int32_t current_slot;
  int32_t selected_slot;
  int32_t polar_code;

  // canned cycles
  double cycle_axis_value;
  double cycle_initial_level;
  uint8_t cycle_initial_level_set;
  double cycle_p, cycle_q, cycle_r, cycle_i, cycle_j, cycle_k;
  int32_t cycle_l;

  // cutter radius compensation
  int32_t comp_side;
  double comp_radius;
  int32_t comp_orientation;
  int32_t comp_tool_index;
  uint8_t comp_first_move;
  int32_t comp_pending_motion;  // -1 none
  double comp_pending_point[6];

  uint8_t restart_record_arcs;
  uint8_t restart_arc_given[11];  // x y z a b c i j k r p
  double restart_arc_words[11];

  char user_error_message[kLineBuffer];  // M109 with Q-1

  // tool selection, overrides, rotation plane and RTCP (block execution)
  int32_t selected_tool_id;     // T word
  int32_t feed_override_mode;   // 1 enabled
  int32_t speed_override_mode;  // 1 enabled
  int32_t rotation_plane;       // plane recorded by G68: 1 XY, 2 YZ, 3 XZ
  uint8_t rtcp_mode;            // tool-centre-point mode on (G43.4, G43.7)
  double rtcp_offsets[6];       // tool offsets used while it is on

  // modal macro call (G66) and system subprograms
  uint8_t modal_macro_active;
  int32_t modal_macro_level;
  int32_t modal_macro_motion;  // motion mode saved at G66
  int32_t modal_macro_program;
  int32_t modal_macro_calls;
  double modal_macro_saved[33];  // #0 .. #32 after the G66 call
  uint8_t tool_change_running;
  uint8_t tool_change_done;
  uint8_t pallet_shuttle_running;
  uint8_t start_running;

  // links
  CanonState* canon;
  CanonQueue* queue;
  MemoryPool* pool;
  CompilerContext* compiler;
};

// Routines the compile loop drives; bound by whoever prepares a compile.
struct CompilerDriver {
  // next block: -1 stop for runtime data, 0 or 1 a block to run, 2 nothing to run, 3 end of file,
  // above 3 an error code
  int (*read_block)(InterpreterState* st, uint8_t block_delete);
  // runs the block read: 0 go on, 1 program end, above 3 an error code
  int (*run_block)(InterpreterState* st);
  // end of the program: with write_end, the held-back commands and PROGRAM_END are written;
  // then the end line is recorded and every program file closed
  void (*end_program)(InterpreterState* st, bool write_end);
  // takes over the canon layer's modal values
  int (*sync_from_canon)(InterpreterState* st);
  // opens a system subprogram ("start.ngc") as a call; 0 when it could be opened
  int (*call_system_subprogram)(InterpreterState* st, const char* name);
};

using CompilerMessageFn = void (*)(void* user, const char* text);

struct CompilerContext {
  uint32_t leading_word;  // 0
  MemoryPool* pool;
  uint8_t abort_flag;  // set from any thread, read before each block (atomically)
  int32_t error_code;
  int32_t error_line;
  int32_t error_line_in_file;
  char error_file_name[kLineBuffer];
  CompilerMessageFn message;
  void* message_user;
  uint8_t mdi_flag;
  InterpreterState* interpreter;
  CompilerDriver driver;
};

inline void compiler_set_abort(CompilerContext* cc, bool on) {
  std::atomic_ref<uint8_t>(cc->abort_flag).store(on ? 1 : 0, std::memory_order_relaxed);
}
inline bool compiler_abort_requested(CompilerContext* cc) {
  return std::atomic_ref<uint8_t>(cc->abort_flag).load(std::memory_order_relaxed) != 0;
}

// Gives the settings their load-time defaults (program keys excepted).
void compiler_settings_defaults(CompilerSettings* s);
// Clears the state except its settings block and its links: named parameters of every level and
// the file labels returned to the pool, files closed, parameters unset (NaN), call levels empty.
void interp_state_reset(InterpreterState* st);
// Prepares a freshly allocated (zeroed) state: links, pool allocators of the tables, NaN parameters.
void interp_state_init(InterpreterState* st, MemoryPool* pool, CanonState* canon, CanonQueue* queue);
// Resets the deferred canon queue to its empty form (pool texts of comments and messages returned).
void canon_queue_reset(CanonQueue* q);
