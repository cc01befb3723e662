#pragma once
// Emulated axis devices: one board axis each, addressed through numbered read and write
// slots, with single-axis move profiles, unit scaling and the parameter check.
#include <cstdint>

// Status bits of an AxisDevice.
enum : uint16_t {
  kAxNotTakenOver = 1u << 0,
  kAxStatus1 = 1u << 1,
  kAxHoming = 1u << 2,
  kAxRecomputePosition = 1u << 3,
  kAxStanding = 1u << 4,
  kAxHeld = 1u << 5,
  kAxStatus6 = 1u << 6,
  kAxManual = 1u << 7,
  kAxManualAnalog = 1u << 8,
  kAxLocked = 1u << 9,
  kAxParameterError = 1u << 10,
  kAxCommandError = 1u << 11,
};

constexpr int kAxisSlotCount = 90;
constexpr int kAxisClassNumber = 89;

// Slots of an axis device: the board's own parameter and command numbers, read through
// axis_read and written through axis_write. Parameters 6, 10, 11, 13, 17 to 25 and 30 have no
// meaning in the emulation beyond being stored and range-checked, so they keep their numbers.
enum AxisSlot : int {
  AX_MEASURE = 1,
  AX_PULSE = 2,
  AX_MAX_LIMIT = 3,
  AX_MIN_LIMIT = 4,
  AX_HOME_OFFSET = 5,
  AX_PARAM6 = 6,
  AX_MAX_VELOCITY = 7,
  AX_HOME_VELOCITY = 8,
  AX_HOME_VELOCITY2 = 9,
  AX_PARAM10 = 10,
  AX_PARAM11 = 11,
  AX_COUNTING_MODE = 12,
  AX_PARAM13 = 13,
  AX_PROFILE_KIND = 14,
  AX_ACCEL_TIME = 15,
  AX_DECEL_TIME = 16,
  AX_PARAM17 = 17,
  AX_PARAM18 = 18,
  AX_PARAM19 = 19,
  AX_PARAM20 = 20,
  AX_PARAM21 = 21,  // also the gain of the analog output
  AX_PARAM22 = 22,
  AX_PARAM23 = 23,
  AX_PARAM24 = 24,
  AX_PARAM25 = 25,
  AX_HOME_DIRECTION = 26,
  AX_HOME_INPUT_LOGIC = 27,
  AX_PER_SECOND = 28,
  AX_TIMEBASE_TYPE = 29,
  AX_PARAM30 = 30,
  AX_LAST_TARGET = 31,
  AX_MOVE_SPEED = 32,
  AX_MANUAL_ANALOG_VALUE = 33,
  AX_SAMPLE_SPEED = 34,     // read only
  AX_SAMPLE_RATE = 35,      // read only
  AX_POSITION_UNITS = 36,   // read: position in units; write: shift by units
  AX_POSITION_PULSES = 37,  // read: position in pulses; write: shift by pulses
  AX_CLEARED_COUNTER = 38,  // read only
  AX_ANALOG_FIRST = 39,     // .. 42, the four analog values, read only
  AX_COMMAND_WORD = 43,
  AX_POSITION_VALUE = 44,
  AX_CURRENT_POSITION = 45,  // read only from here to AX_LOCKED
  AX_BRAKING_POINT = 46,
  AX_CMD_ERROR_KIND = 47,
  AX_CMD_ERROR_SLOT = 48,
  AX_CMD_ERROR_ARG = 49,
  AX_PAR_ERROR_KIND = 50,
  AX_PAR_ERROR_SLOT = 51,
  AX_PAR_ERROR_ARG = 52,
  AX_STATUS3_BIT2 = 53,
  AX_NOT_TAKEN_OVER = 54,
  AX_STATUS_BIT1 = 55,
  AX_RECOMPUTE_PENDING = 56,
  AX_STANDING = 57,
  AX_HOMING = 58,
  AX_NEGATIVE = 59,
  AX_HELD = 60,
  AX_STATUS_BIT6 = 61,
  AX_MANUAL = 62,
  AX_MANUAL_ANALOG = 63,
  AX_ACCELERATING = 64,
  AX_BRAKING = 65,
  AX_CRUISING = 66,
  AX_COMMAND_ERROR = 67,
  AX_PARAMETER_ERROR = 68,
  AX_STATUS3_BIT1 = 69,
  AX_OUTPUT_BIT0 = 70,
  AX_OUTPUT_BIT1 = 71,
  AX_LOCKED = 72,
  AX_CMD_COUNT_LATCH = 73,  // write only from here on: commands
  AX_CMD_ENABLE = 74,
  AX_CMD_STOP = 75,
  AX_CMD_MOVE_TO_TARGET = 76,
  AX_CMD_HOME = 77,
  AX_CMD_HOLD = 78,
  AX_CMD_MOVE_TO_MAX = 79,
  AX_CMD_MOVE_TO_MIN = 80,
  AX_CMD_MANUAL_ANALOG = 81,
  AX_CMD_CLEAR_STATUS3_BIT2 = 82,
  AX_CMD_OUTPUT0 = 83,
  AX_CMD_OUTPUT1 = 84,
  AX_CMD_MANUAL = 85,
  AX_CMD_RELATIVE_MOVE = 86,
  AX_CMD_CLEAR_RECOMPUTE = 87,
  AX_CMD_RECHECK_PARAMETERS = 88,
  AX_CMD_CLEAR_COMMAND_ERROR = 89,
};

// Kind byte of a device error word (slot x 256 + kind), axis devices and the interpolator device alike.
enum : uint8_t {
  kDevErrRange = 1,      // value out of range
  kDevErrState = 2,      // not allowed in the device's current state
  kDevErrRefused = 3,    // command refused
  kDevErrParameter = 4,  // interpolator device: parameter bank or number refused
  kDevErrOffsetsPending = 5,
  kDevErrRunning = 6,
  kDevErrAxisLost = 7,
};

struct AxisMoveProfile {
  double distance;
  double elapsed;
  double target;
  double speed_limit;
  double start_position;
  double current_position;
  double start_speed;
  double current_speed;
  int32_t negative;
  double peak_speed;
  double accel_time;
  double decel_time;
  double cruise_time;
  double accel_distance;
  double accel_first_half;
  double accel_second_half;
  double decel_distance;
  double decel_first_half;
  double cruise_distance;
  double running_a;
  double start_speed_copy;
  double running_b;
  int32_t phase;  // 2 trapezoid move, 3 trapezoid stop, 4/5 jerk-limited move, 7 jerk-limited stop
  double acceleration;
  double deceleration;
  double accel_jerk;
  double decel_jerk;
};

struct AxisDevice;
using AxisReconfigureFn = int (*)(AxisDevice*);

struct AxisDevice {
  uint8_t interrupted;
  uint32_t measure;          // parameter 1
  uint32_t pulse;            // parameter 2
  int32_t position_counter;  // parameter 37, pulses
  int32_t output_channel;
  int32_t* output_cell;
  int32_t* output_table;  // six output cells of the owning handle
  uint16_t input_counter;
  uint8_t output_bits;  // parameters 70, 71
  uint8_t status_flags2;
  uint32_t cleared_counter_a;
  uint16_t sample_time;
  uint32_t cleared_counter_b;
  uint16_t samples_per_32;
  uint32_t sample_counter;
  int32_t second_counter;
  int32_t output_copy;
  uint32_t sample_count_value;
  uint32_t home_request_counter;

  uint16_t param23, param24, param21, param22;
  int32_t move_speed;        // parameter 32
  int32_t device_max_limit;  // parameter 3
  int32_t device_min_limit;  // parameter 4
  int32_t param6;
  int32_t last_target;  // parameter 31
  int32_t param10;
  int32_t position_value;  // parameter 44
  int32_t max_velocity;    // parameter 7
  int32_t home_velocity;   // parameter 8
  int32_t home_velocity2;  // parameter 9
  int32_t read35;
  int32_t param10_pulses;
  int32_t param11;
  uint16_t accel_time;  // parameter 15
  uint16_t decel_time;  // parameter 16
  int32_t param17;
  int32_t param20;

  uint8_t cmd_error_arg;
  uint8_t cmd_error_kind;
  uint8_t cmd_error_slot;
  uint8_t par_error_kind;
  uint8_t par_error_slot;
  uint8_t par_error_arg;

  uint8_t per_second;     // parameter 28
  uint8_t timebase_type;  // parameter 29
  uint8_t slot_index;     // index into the handle's table of 10 entries, 255 when none
  uint8_t flag_byte;
  int32_t profile_kind;  // parameter 14: 0..2, 1 jerk-limited
  int32_t home_offset;   // parameter 5
  int32_t param25;
  int32_t home_direction;    // parameter 26
  int32_t home_input_logic;  // parameter 27
  int32_t param11_pulses;
  int32_t param18, param19;
  int32_t counting_mode;  // parameter 12
  int32_t param13;

  double scale;  // pulses per unit
  int32_t min_pulse_step[2];
  double speed_factor;  // pulses per time unit
  double speed_max;
  double accel_rate;
  double decel_rate;
  double fraction_remainder;

  AxisMoveProfile profiles[2];
  AxisMoveProfile* active;

  uint16_t status;
  uint16_t status2;
  uint16_t status3;

  double gain_full;
  double gain21;
  double gain22;
  double gain23;
  double analog[4];
  double manual_analog;
  int32_t param30;
  AxisReconfigureFn reconfigure;

  int32_t last_command_word;  // slot 43
  int32_t command_counter;
  int32_t command_value;
  uint8_t command_flag;
};

// Board parameters given to an axis device by the commit of its handle (already truncated/clamped).
struct AxisStartValues {
  uint16_t sample_time;
  uint8_t slot_index;
  uint32_t measure;
  uint32_t pulse;
  int32_t device_max_limit;
  int32_t device_min_limit;
  int32_t max_velocity;
  int32_t home_velocity;
  int32_t home_velocity2;
  int32_t home_offset;
  uint16_t ramp_time;
  int32_t home_direction;
  int32_t home_input_logic;
  int32_t* output_cells;  // six cells of the owner's output table
};

// Fills a zeroed device with the start-up values and starts it (reset + reconfigure).
void axis_device_init(AxisDevice* d, const AxisStartValues& v);
// The start of a device: profile, scaling defaults, status, output mapping, reconfigure.
void axis_device_reset(AxisDevice* d);

int32_t axis_read(AxisDevice* d, int slot);
void axis_write(AxisDevice* d, int slot, int32_t value);

// Single-axis move profile; returns 0, or 1 when refused (record unchanged).
int axis_profile_compute(AxisMoveProfile* p, bool check, double target, double limit1, double limit2, double accel,
                         double decel, double start_pos, double start_speed, bool jerk_limited);
void axis_controlled_stop(AxisDevice* d, bool jerk_limited);
int axis_positioning_move(AxisDevice* d, double target_units);
bool axis_position_shift(AxisDevice* d, int64_t new_position_pulses);
void axis_scaling(AxisDevice* d, double pulses, double measure, int timebase_type, int per_second);
int axis_speed_setup(AxisDevice* d, double max_velocity, double accel_time, double decel_time);
void axis_output_scaling(AxisDevice* d);
bool axis_check_parameters(AxisDevice* d);  // true when the parameters are sound
int axis_apply_parameters(AxisDevice* d);   // 0, or 1024 with a parameter error
int axis_reconfigure(AxisDevice* d);
