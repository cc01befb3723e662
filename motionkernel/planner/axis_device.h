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

  uint16_t p23, p24, p21, p22;
  int32_t move_speed;        // parameter 32
  int32_t device_max_limit;  // parameter 3
  int32_t device_min_limit;  // parameter 4
  int32_t p6;
  int32_t last_target;  // parameter 31
  int32_t p10;
  int32_t position_value;  // parameter 44
  int32_t max_velocity;    // parameter 7
  int32_t home_velocity;   // parameter 8
  int32_t home_velocity2;  // parameter 9
  int32_t read35;
  int32_t p10_pulses;
  int32_t p11;
  uint16_t accel_time;  // parameter 15
  uint16_t decel_time;  // parameter 16
  int32_t p17;
  int32_t p20;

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
  int32_t p25;
  int32_t home_direction;    // parameter 26
  int32_t home_input_logic;  // parameter 27
  int32_t p11_pulses;
  int32_t p18, p19;
  int32_t counting_mode;  // parameter 12
  int32_t p13;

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
  int32_t p30;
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
