#pragma once
// Interpolator handles: one offline copy of the board's interpolator each, with the machine
// description set by name, the axis devices and the interpolator device built at commit.
#include <cstdint>

#include "axis_device.h"
#include "interp_device.h"
#include "kinematics.h"
#include "mk_handles.h"

// Largest double: the "no limit" and "not reached yet" value of limits and extents.
constexpr double kBig = 1.7976931348623157e308;

struct AxisParameters {
  int32_t AxisType;
  double Measure;
  double Acceleration;
  double MaxVelocity;
  double device_max_limit;
  double device_min_limit;
  double MaxLimit;
  double MinLimit;
  // trespass statistics of a run
  int32_t max_limit_line;
  int32_t min_limit_line;
  int32_t traverse_max_limit_line;
  int32_t traverse_min_limit_line;
  int32_t velocity_trespass_line;
  int32_t acceleration_trespass_line;
  int32_t acceleration_trespass_count;
  double acceleration_trespass_value;
  double velocity_trespass_value;
  double Pulse;
  double HomeOffset;
  double HomeVelocity;
  double HomeDirection;
  double home_input_logic;
  double velocity_scale;  // derived at commit: joint velocity per position change
  double time_scale;      // derived at commit: joint acceleration per velocity change
  double PostHomingPosition;
};

struct RotaryAxisGeometry {
  double AxisOriginX;
  double AxisOriginY;
  double AxisOriginZ;
  uint8_t AxisConvention;
  int32_t ParallelTo;
};

struct ToolPathLengthEntry {
  int32_t key;
  double feed_length;
  double traverse_length;
};

struct AxisDeviceClass {
  AxisDevice** instances;  // index 1..count, index 0 unused
  uint16_t count;
  uint16_t class_number;
};

struct InterpDeviceClass {
  InterpolatorDevice** instances;  // index 1 holds the one device
  uint16_t count;
  uint16_t class_number;
};

struct InterpolatorHandle;
using InterpRunRelease = void (*)(InterpolatorHandle* h);

struct InterpContext {
  AxisDeviceClass axis_class;
  InterpDeviceClass interp_class;
  uint32_t axis_count;  // index of the highest enabled axis + 1
  uint32_t axes_mask;   // bit n: axis n enabled
  int32_t error_code;
  int32_t error_args[10];
  uint8_t committed;
  int32_t sample_time;
  uint8_t pump_enabled;
  int32_t output_cells[6];  // output cells of this handle's axis devices
};

struct InterpolatorHandle {
  HandleListNode node;  // first member: the handle is its own list node
  InterpContext ctx;
  uint32_t MaxToolsNum;
  int32_t HomeVelocityDivider;
  int32_t SmoothType;
  int32_t BezierLength;
  int32_t PointsRemovalThreshold;
  int32_t SpindleMaxSpeed;
  double CotangencyThreshold;
  uint8_t AllowImmediateDirectionChange;
  double CorneringMinimumSpeed;
  double CorneringAccelerationOverride[2];  // linear, rotary
  double BlendingAccelerationOverride[2];
  double MaxOverride;
  double InternalOverrideForTraverseMotionWithKinematics;
  double CircularArcChordErrorThreshold;
  AxisParameters axes[6];
  RotaryAxisGeometry rotary[6];  // only A, B, C are used
  int32_t MachineType;
  int32_t kinematics_model;
  int32_t axis_kind[6];  // -1 none, 0 linear, 1 free rotary, 2 head, 3 table
  double kinematics_h[3];
  double kinematics_j[3];
  uint8_t EnableRotaryFeedHandling;
  // copies made at commit for the canon-to-block conversion
  int32_t conv_smooth_type;
  double conv_bezier_length;
  double conv_points_removal;
  int32_t conv_max_ratio;
  // preview store
  double preview_velocity[6];
  double preview_acceleration[6];
  uint8_t preview_active;
  int32_t motion_duration;
  ToolPathLengthEntry* tool_path_lengths;
  uint8_t preview_desampling;
  int32_t ForceMotionMode;
  int32_t run_state;
  uint8_t program_end_seen, start_requested, end_queued, start_done;
  int32_t DesamplingMode;
  double rotary_sampling_threshold;
  double EnablePreviewModeDesampling;
  int32_t DisableSegmentsSampling;
  // run fields shared with the interpolation run
  uint8_t stream_ended;
  int32_t run_error;
  uint8_t loaded_stream_version;  // version of the stream loaded into the handle (kept by the stream reader)
  InterpRunRelease release_run;   // frees what the interpolation run owns (set by the run layer)
  void* run_data;
};

// ---- internal API ----
InterpolatorHandle* interp_handle_create();
void interp_handle_free(InterpolatorHandle* h);
int interp_set_param(InterpolatorHandle* h, const char* name, double value);
int interp_get_param(const InterpolatorHandle* h, const char* name, double* out);
int interp_commit(InterpolatorHandle* h, int sample_time, int buffer_size);
int interp_load_settings_file(InterpolatorHandle* h, const char* path);

// Records an interpolator error: the code and up to nine arguments (the record is cleared first).
int interp_set_error(InterpolatorHandle* h, int code, int count, const int32_t* args);
void interp_clear_error(InterpolatorHandle* h);
// Applies the committed planner parameters and the kinematics model to the device; 0 or -19.
int interp_apply_parameters(InterpolatorHandle* h);
// Attaches (1) or detaches (0) every enabled axis; 0, or -1 recorded without a device.
int interp_attach_axes(InterpolatorHandle* h, int on);
// Frees the devices of a committed handle and clears the committed flag.
void interp_release_devices(InterpolatorHandle* h);
// The preview desampling step with value v; 0, or -13 without a committed sample time.
int interp_preview_desampling(InterpolatorHandle* h, double v);
// Kinematics of the handle's device with the given tool vector (device units) or the device's own.
int interp_forward_kinematics(InterpolatorHandle* h, const double joints[6], const double* tool, double tip[6]);
int interp_inverse_kinematics(InterpolatorHandle* h, const double tip[6], const double* tool, double joints[6]);
// The interpolator device of a committed handle, or null. Asked for several times a sample: kept inline.
inline InterpolatorDevice* interp_device(InterpolatorHandle* h) {
  if (!h || !h->ctx.committed || !h->ctx.interp_class.instances) return nullptr;
  return h->ctx.interp_class.instances[1];
}
AxisDevice* interp_axis_device(InterpolatorHandle* h, int n);  // n = 1..6
