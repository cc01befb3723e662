#pragma once
// The interpolator device: the library's model of the board's path interpolator, reached
// through numbered read, command, write and status operations. Behind it stand the block
// planner and the kinematics.
#include <cstdint>

#include "axis_device.h"
#include "block_planner.h"
#include "kinematics.h"

constexpr int kInterpClassNumber = 68;
constexpr int kInterpOperationCount = 91;

// Operation numbers of the interpolator device (the board's own numbering). One number may stand in
// several of the read, command, write and status tables; ranges run over the axis slots.
enum InterpOp : int {
  IOP_PRESENT = 1,
  IOP_SPEED_SHARE_FIRST = 3,  // .. 11, axis slots 0 .. 8
  IOP_ATTACH_FIRST = 12,      // .. 20, axis slots 0 .. 8
  IOP_VELOCITY_MODE = 21,
  IOP_AXIS_MODE_FIRST = 22,  // .. 27, axes 0 .. 5
  IOP_MOVE_TYPE = 28,
  IOP_TARGET_FIRST = 29,  // .. 34, axes 0 .. 5
  IOP_CRUISE_SPEED = 37,
  IOP_FEED = 38,
  IOP_BLOCK_ID = 39,
  IOP_BLOCK_LINE = 40,
  IOP_CARRIED_TYPE = 41,
  IOP_PARAM_FIRST = 42,  // .. 51, p1 .. p10
  IOP_FEED_OVERRIDE = 52,
  IOP_RAPID_OVERRIDE = 53,
  IOP_FREE_BLOCKS = 54,
  IOP_PATH_SPEED = 55,
  IOP_PLANNED_FEED = 56,
  IOP_CURRENT_ID = 57,
  IOP_CURRENT_LINE = 58,
  IOP_CURRENT_CARRIED_TYPE = 59,
  IOP_OUTPUT_BITS = 60,
  IOP_PARAM_VALUE = 61,
  IOP_PARAM_BANK = 62,
  IOP_PARAM_NUMBER = 63,
  IOP_ERROR_KIND = 64,
  IOP_ERROR_OPERATION = 65,
  IOP_ERROR_ARGUMENT = 66,
  IOP_FAULT_KIND = 67,
  IOP_FAULT_OPERATION = 68,
  IOP_FAULT_ARGUMENT = 69,
  IOP_TCP_MODE = 70,
  IOP_TCP_POSITION_FIRST = 71,  // .. 73, X Y Z
  IOP_BLOCK_END_FIRST = 74,     // .. 76, X Y Z
  IOP_MOVE = 77,
  IOP_EXEC_PHASE = 78,
  IOP_RUNNING = 79,
  IOP_QUEUE_EMPTY = 80,
  IOP_ERROR_BIT = 81,
  IOP_FAULT_BIT = 82,
  IOP_START_BLOCK = 83,
  IOP_RESET = 84,
  IOP_START_MOTION = 85,
  IOP_STOP = 86,
  IOP_CLEAR_FAULT = 87,
  IOP_CLEAR_ERROR = 88,
  IOP_READ_PARAMETER = 89,
  IOP_WRITE_PARAMETER = 90,
};

// Status bits of the device.
enum : uint16_t { kDevFault = 1u << 0, kDevError = 1u << 1, kDevHalted = 1u << 2 };

struct InterpAxisSlot {
  uint16_t speed_share;  // per mille of the axis's maximum speed, 1..1000
  AxisDevice* axis;
  int32_t axis_type;  // the handle's AxisType of the axis (0 none, 1 linear, 2..4 rotary)
  uint8_t attached;
};

// Kinematics values staged through parameter bank 1.
struct StagedKinematics {
  int32_t model;
  KinematicsParameters set;
  double unscaled[3];
  int32_t extra_kinds[3];
};

struct InterpolatorDevice {
  uint8_t error_kind, error_operation, error_argument;
  uint8_t fault_kind, fault_operation, fault_argument;
  InterpAxisSlot axis_slots[9];
  BlockPlanner planner;
  uint32_t move_type;
  double targets[6];
  double feed;
  double feed_per_time;
  uint32_t block_id, block_line, carried_type;
  double params[12];  // p1..p12 (a data block carries twelve values)
  int32_t axis_modes[6];
  double max_override;
  uint16_t status;
  int32_t param_bank, param_number;
  double param_value;
  double time_base;
  double position_scale;
  int32_t offset_request;
  double requested_offsets[6];
  double position_offsets[6];
  uint8_t output_bits;
  uint32_t attached_mask;
  uint32_t attached_count;
  int32_t highest_slot;
  uint32_t queue_axes;  // axes attached when the queue was started
  StagedKinematics staged;
  int32_t bank2_int;
  double bank2_values[3];
  int32_t sample_time;
};

// Builds a device for the handle's axes (slot k = axis k, null for a disabled axis).
// False when the block pool cannot be allocated.
bool idev_create(InterpolatorDevice* d, AxisDevice* const axes[6], const int32_t types[6], int sample_time,
                 uint64_t capacity);
void idev_destroy(InterpolatorDevice* d);
// Start-up: planner defaults and the kinematics record.
void idev_start(InterpolatorDevice* d);
// The device reset done when a canonical stream is loaded.
void idev_reset_on_load(InterpolatorDevice* d);

double idev_read(InterpolatorDevice* d, int op);
void idev_command(InterpolatorDevice* d, int op, int32_t arg);
void idev_write(InterpolatorDevice* d, int op, double v);
int32_t idev_status(InterpolatorDevice* d, int op);

void idev_set_error(InterpolatorDevice* d, int kind, int op, int arg);
int axis_role_of_type(int32_t t);
// Current path speed (read 55).
double idev_path_speed(const InterpolatorDevice* d);
// The three frame angles of the rotary roles (radians) for move commands in tool frames.
void device_frame_angles(const InterpolatorDevice* d, int frame, double ang[3]);
