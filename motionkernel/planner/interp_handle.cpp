// Interpolator handles: defaults, parameters by name, commit and release of the devices.
#include "interp_handle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "mk_interpolator.h"
#include "plan_math.h"

namespace {

// Too small to change a value of ordinary size: 3.0 + kTiny is still 3.0, so the sum never lifts
// 2.9 to 3.
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
const char kAxisLetters[] = "XYZABC";

// Integer parameters: truncation toward zero after adding the smallest positive double.
int32_t param_int(double v) { return plan_clamp_i32(v + kTiny); }

// The cast from node to handle holds only while the node is the first member of
// InterpolatorHandle; moving it would hand a wrong address to interp_handle_free.
void release_node(HandleListNode* node) { interp_handle_free(reinterpret_cast<InterpolatorHandle*>(node)); }

// The old table goes first, so a resize drops its entries instead of copying them. Afterwards the
// pointer is either a zeroed table of n entries or null; null with a true result means n was 0.
bool alloc_tool_table(InterpolatorHandle* h, uint32_t n) {
  std::free(h->tool_path_lengths);
  h->tool_path_lengths = nullptr;
  if (n == 0) return true;
  h->tool_path_lengths = static_cast<ToolPathLengthEntry*>(std::calloc(n, sizeof(ToolPathLengthEntry)));
  return h->tool_path_lengths != nullptr;
}

// Null while the handle has no device. The forward functions then do nothing, and the value stored
// in the handle reaches the planner when interp_apply_parameters calls them again during the
// commit.
BlockPlanner* planner_of(InterpolatorHandle* h) {
  InterpolatorDevice* d = interp_device(h);
  return d ? &d->planner : nullptr;
}

// Planner values forwarded from the handle's named parameters (also used by the commit).
void forward_cotangency(InterpolatorHandle* h) {
  // Zero counts as a value here, so a handle on which the threshold was never set forwards 0 at
  // commit. A negative value stays in the handle and leaves the planner's own setting in place.
  if (BlockPlanner* bp = planner_of(h))
    if (h->CotangencyThreshold >= 0.0) bp->params.cotangency_threshold = h->CotangencyThreshold;
}
void forward_immediate(InterpolatorHandle* h) {
  if (BlockPlanner* bp = planner_of(h)) bp->params.allow_immediate_direction_change = h->AllowImmediateDirectionChange;
}
void forward_min_speed(InterpolatorHandle* h) {
  if (BlockPlanner* bp = planner_of(h))
    if (h->CorneringMinimumSpeed >= 0.0) bp->params.cornering_min_speed = h->CorneringMinimumSpeed;
}
// Percent becomes a factor: 100 gives 1.0. The two tests differ at zero: the setter writes one
// value to both entries, so 0 sets the linear factor to 0 while the rotary factor keeps what it
// had.
void forward_corner(InterpolatorHandle* h) {
  if (BlockPlanner* bp = planner_of(h)) {
    if (h->CorneringAccelerationOverride[0] >= 0.0)
      bp->params.corner_override_linear = h->CorneringAccelerationOverride[0] * 0.01;
    if (h->CorneringAccelerationOverride[1] > 0.0)
      bp->params.corner_override_rotary = h->CorneringAccelerationOverride[1] * 0.01;
  }
}
// Unlike the linear cornering override, zero is not forwarded for either factor; the planner keeps
// its previous value. 50 becomes 0.5.
void forward_blend(InterpolatorHandle* h) {
  if (BlockPlanner* bp = planner_of(h)) {
    if (h->BlendingAccelerationOverride[0] > 0.0)
      bp->params.blend_override_linear = h->BlendingAccelerationOverride[0] * 0.01;
    if (h->BlendingAccelerationOverride[1] > 0.0)
      bp->params.blend_override_rotary = h->BlendingAccelerationOverride[1] * 0.01;
  }
}
// The factor lives in two places, the device and its planner, and both are written together so
// that they agree. The handle's default of 150 becomes 1.5.
void forward_max_override(InterpolatorHandle* h) {
  InterpolatorDevice* d = interp_device(h);
  if (d && h->MaxOverride > 0.0) d->max_override = d->planner.params.max_override = h->MaxOverride * 0.01;
}
// Values outside (0, 100] remain in the handle but are not forwarded, so this factor can reduce
// and never exceed 1.0.
void forward_traverse_override(InterpolatorHandle* h) {
  if (BlockPlanner* bp = planner_of(h)) {
    const double v = h->InternalOverrideForTraverseMotionWithKinematics;
    if (v > 0.0 && v <= 100.0) bp->params.traverse_kin_override = v * 0.01;
  }
}
// The planner holds the threshold at a thousand times the handle's number: the default 0.1 arrives
// as 100.0. Zero and negative values are not forwarded.
void forward_chord(InterpolatorHandle* h) {
  if (BlockPlanner* bp = planner_of(h))
    if (h->CircularArcChordErrorThreshold > 0.0) bp->params.chord_error = h->CircularArcChordErrorThreshold * 1000.0;
}

// Axes 3 to 5 are A, B and C. A type of 2, set when rotation is disabled, still counts as
// configured here; only type 0 does not.
bool rotary_configured(const InterpolatorHandle* h) {
  return h->axes[3].AxisType != 0 || h->axes[4].AxisType != 0 || h->axes[5].AxisType != 0;
}

// Shifts the index by three: entry 0 of the result comes from axis 3 (A), entry 2 from axis 5 (C).
// The clearing gives zero to whatever the loop does not fill. H and J are indexed by X, Y, Z
// instead.
void kinematics_source(const InterpolatorHandle* h, KinematicsParameters* k) {
  std::memset(k, 0, sizeof(*k));
  for (int i = 0; i < 3; ++i) {
    const RotaryAxisGeometry& g = h->rotary[3 + i];
    k->rotary[i].origin[0] = g.AxisOriginX;
    k->rotary[i].origin[1] = g.AxisOriginY;
    k->rotary[i].origin[2] = g.AxisOriginZ;
    k->rotary[i].convention = g.AxisConvention;
    k->rotary[i].parallel_to = g.ParallelTo;
    k->axis_kind[i] = h->axis_kind[3 + i];
    k->H[i] = h->kinematics_h[i];
    k->J[i] = h->kinematics_j[i];
  }
}

// AxisType and axis_kind must change together. The callers keep kind = type - 1, with -1 for a
// disabled axis: type 4 goes with kind 3, type 2 with kind 1, type 0 with kind -1.
void set_axis_type(InterpolatorHandle* h, int n, int32_t type, int32_t kind) {
  h->axes[n].AxisType = type;
  h->axis_kind[n] = kind;
}

// Both outcomes give a nonzero type, so naming this parameter with 0 also enables an axis that was
// disabled before.
int set_rotary_mode(InterpolatorHandle* h, int n, double value) {
  if (value != 0.0)
    set_axis_type(h, n, 4, 3);
  else
    set_axis_type(h, n, 2, 1);
  return 0;
}

// Per-axis parameters by the name that follows the axis letter ("XMaxVelocity"). Rotary-only names
// are refused for X, Y and Z. A setter returns 0, or the refusal of interp_set_param.
struct AxisParamSetter {
  const char* name;
  bool rotary_only;
  // A plain function pointer, so the lambdas in the table must not capture anything; all they need
  // comes through the arguments.
  int (*set)(InterpolatorHandle* h, int n, double value);
};

// These setters only store into the handle. The commit reads the values when it builds the axis
// devices, so a change made after it does not reach a running device through this table.
const AxisParamSetter kAxisParamSetters[] = {
    {"AxisType", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       // Types 0 to 4 are stored as given, so 3 becomes type 3 with kind 2. Types 5 and 6 are
       // accepted but stored as a disabled axis, and reading the parameter back then gives 0.
       const int32_t t = param_int(value);
       if (t >= 0 && t <= 4)
         set_axis_type(h, n, t, t == 0 ? -1 : t - 1);
       else if (t == 5 || t == 6)
         set_axis_type(h, n, 0, -1);
       else
         return VELMORA_CNC_INTERP_FAILED;
       return 0;
     }},
    {"Measure", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].Measure = value;
       return 0;
     }},
    {"Pulse", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].Pulse = value;
       return 0;
     }},
    {"MaxVelocity", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].MaxVelocity = value;
       return 0;
     }},
    {"Acceleration", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].Acceleration = value;
       return 0;
     }},
    // The plain limits leave the device limits open; the jog limits set both.
    {"MinLimit", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].MinLimit = value;
       // Opening the device limit also undoes an earlier MinLimitJog, so the order of the calls
       // matters: MinLimitJog must come after MinLimit if the device limit is to hold.
       h->axes[n].device_min_limit = -kBig;
       return 0;
     }},
    {"MaxLimit", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].MaxLimit = value;
       h->axes[n].device_max_limit = kBig;
       return 0;
     }},
    {"MinLimitJog", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].device_min_limit = h->axes[n].MinLimit = value;
       return 0;
     }},
    {"MaxLimitJog", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].device_max_limit = h->axes[n].MaxLimit = value;
       return 0;
     }},
    {"HomeVelocity", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].HomeVelocity = value;
       return 0;
     }},
    {"HomeDirection", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].HomeDirection = value;
       return 0;
     }},
    {"PostHomingPosition", false,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->axes[n].PostHomingPosition = value;
       return 0;
     }},
    {"AxisOriginX", true,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->rotary[n].AxisOriginX = value;
       return 0;
     }},
    {"AxisOriginY", true,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->rotary[n].AxisOriginY = value;
       return 0;
     }},
    {"AxisOriginZ", true,
     [](InterpolatorHandle* h, int n, double value) -> int {
       h->rotary[n].AxisOriginZ = value;
       return 0;
     }},
    {"AxisConvention", true,
     [](InterpolatorHandle* h, int n, double value) -> int {
       const int32_t v = param_int(value);
       if (v != 0 && v != 1) return VELMORA_CNC_INTERP_FAILED;
       h->rotary[n].AxisConvention = static_cast<uint8_t>(v);
       return 0;
     }},
    {"ParallelTo", true,
     [](InterpolatorHandle* h, int n, double value) -> int {
       // The initial -1 means no choice yet and cannot be set again through this name. Truncation
       // runs before the range test, so -0.5 becomes 0 and passes while -1 is refused.
       const int32_t v = param_int(value);
       if (v < 0 || v > 2) return VELMORA_CNC_INTERP_PARALLEL_TO_RANGE;
       h->rotary[n].ParallelTo = v;
       return 0;
     }},
    {"DisableRotation", true,
     [](InterpolatorHandle* h, int n, double value) -> int {
       // The inverse of set_rotary_mode: nonzero gives type 2 here and type 4 there. Of the three
       // names, whichever is set last decides.
       if (value != 0.0)
         set_axis_type(h, n, 2, 1);
       else
         set_axis_type(h, n, 4, 3);
       return 0;
     }},
    {"IsARotaryTable", true, set_rotary_mode},
    {"RotaryMode", true, set_rotary_mode},
};

// The suffix must match an entry exactly, including case. The rotary test comes before the setter
// runs, so a refused name such as "XAxisOriginX" changes nothing.
int set_axis_param(InterpolatorHandle* h, int n, const char* suffix, double value) {
  for (const AxisParamSetter& e : kAxisParamSetters)
    if (!std::strcmp(suffix, e.name)) return (e.rotary_only && n < 3) ? VELMORA_CNC_INTERP_FAILED : e.set(h, n, value);
  return VELMORA_CNC_INTERP_FAILED;
}

// Takes "Kinematics:Model" or names such as "Kinematics:H:X", split at spaces and colons. strtok_r
// writes into the string it splits, hence the copy; interp_set_param has already refused names
// that would not fit in it.
int set_kinematics_param(InterpolatorHandle* h, const char* name, double value) {
  char buf[256];
  std::strncpy(buf, name, sizeof(buf) - 1);
  buf[sizeof(buf) - 1] = 0;
  const char* parts[4] = {nullptr, nullptr, nullptr, nullptr};
  int count = 0;
  // strtok_r keeps its place in `rest`: handles are set up from several threads at once.
  char* rest = nullptr;
  for (char* tok = strtok_r(buf, " :", &rest); tok; tok = strtok_r(nullptr, " :", &rest)) {
    // Guards the four-entry array: a fifth token is refused before it could be stored. Four tokens
    // pass here but match neither form below, which need exactly two or three.
    if (count == 4) return VELMORA_CNC_INTERP_FAILED;
    parts[count++] = tok;
  }
  if (count < 2 || std::strcmp(parts[0], "Kinematics") != 0) return VELMORA_CNC_INTERP_FAILED;
  if (!std::strcmp(parts[1], "Model") && count == 2) {
    // Stored without a check of the model number and without forwarding. Whether the model exists,
    // and whether it suits the configured axes, is decided when the parameters are applied at
    // commit.
    h->kinematics_model = param_int(value);
    return 0;
  }
  if ((!std::strcmp(parts[1], "H") || !std::strcmp(parts[1], "J")) && count == 3 && std::strlen(parts[2]) == 1) {
    const char c = parts[2][0];
    const int i = c == 'X' ? 0 : c == 'Y' ? 1 : c == 'Z' ? 2 : -1;
    if (i < 0) return VELMORA_CNC_INTERP_FAILED;
    (parts[1][0] == 'H' ? h->kinematics_h : h->kinematics_j)[i] = value;
    return 0;
  }
  return VELMORA_CNC_INTERP_FAILED;
}

// Handle-wide parameters by name. A setter returns 0, or the refusal of interp_set_param; a value
// that reaches a committed handle is forwarded to its planner at once.
struct HandleParamSetter {
  const char* name;
  int (*set)(InterpolatorHandle* h, double value);
};

const HandleParamSetter kHandleParamSetters[] = {
    {"HomeVelocityDivider",
     [](InterpolatorHandle* h, double value) -> int {
       h->HomeVelocityDivider = plan_clamp_i32(value);
       return 0;
     }},
    {"ForceMotionMode",
     [](InterpolatorHandle* h, double value) -> int {
       h->ForceMotionMode = param_int(value);
       return 0;
     }},
    {"DesamplingMode",
     [](InterpolatorHandle* h, double value) -> int {
       const int32_t v = param_int(value);
       if (v < 0 || v > 2) return VELMORA_CNC_INTERP_FAILED;
       h->DesamplingMode = v;
       return 0;
     }},
    {"EnablePreviewModeDesampling",
     [](InterpolatorHandle* h, double value) -> int {
       h->EnablePreviewModeDesampling = value;
       // Before the commit only the flag and value are kept, and interp_commit applies them as its
       // last step. Once committed, the planner's limits change at once and the result of that
       // call is the result of the setter.
       h->preview_desampling = value > 0.0;
       return h->ctx.committed ? interp_preview_desampling(h, value) : 0;
     }},
    {"PointsRemovalThreshold",
     [](InterpolatorHandle* h, double value) -> int {
       // For a loaded stream of a version above 2 the call reports success but leaves the stored
       // threshold as it was.
       if (h->loaded_stream_version > 2) return 0;
       h->PointsRemovalThreshold = param_int(value);
       // conv_max_ratio is zero until a commit has worked it out. With a ratio of 100, a value of
       // 250 gives 2, 100 gives 1 through the second branch, and 0.5 truncates to 0; a threshold
       // of at least 1 therefore never vanishes through the division.
       if (h->ctx.committed && h->conv_max_ratio != 0) {
         const double r = h->conv_max_ratio;
         if (value > r)
           h->conv_points_removal = std::trunc(value / r);
         else
           h->conv_points_removal = std::trunc(value) != 0.0 ? 1.0 : 0.0;
       }
       return 0;
     }},
    {"MaxToolsNum",
     [](InterpolatorHandle* h, double value) -> int {
       const double t = std::trunc(value + kTiny);
       // Written as a negated comparison so that NaN is refused too. The upper bound is the
       // largest uint32_t, which keeps the cast below in range. 0.5 truncates to 0 and is refused.
       if (!(t >= 1.0) || t > 4294967295.0)
         return VELMORA_CNC_INTERP_FAILED;  // 0 (or a count that is no count) is refused
       h->MaxToolsNum = static_cast<uint32_t>(t);
       if (!alloc_tool_table(h, h->MaxToolsNum)) {
         return interp_set_error(h, VELMORA_CNC_INTERP_NO_MEMORY, 0, nullptr);
       }
       return 0;
     }},
    {"DisableSegmentsSampling",
     [](InterpolatorHandle* h, double value) -> int {
       h->DisableSegmentsSampling = param_int(value);
       return 0;
     }},
    {"CotangencyThreshold",
     [](InterpolatorHandle* h, double value) -> int {
       h->CotangencyThreshold = value;
       forward_cotangency(h);
       return 0;
     }},
    {"AllowImmediateDirectionChange",
     [](InterpolatorHandle* h, double value) -> int {
       // Rounds, so 0.5 switches this on and 0.4 does not. EnableRotaryFeedHandling truncates
       // instead, and 0.9 leaves it off.
       h->AllowImmediateDirectionChange = std::round(value) != 0.0;
       forward_immediate(h);
       return 0;
     }},
    {"CorneringMinimumSpeed",
     [](InterpolatorHandle* h, double value) -> int {
       h->CorneringMinimumSpeed = value;
       forward_min_speed(h);
       return 0;
     }},
    {"CorneringAccelerationOverride",
     [](InterpolatorHandle* h, double value) -> int {
       h->CorneringAccelerationOverride[0] = h->CorneringAccelerationOverride[1] = value;
       forward_corner(h);
       return 0;
     }},
    {"BlendingAccelerationOverride",
     [](InterpolatorHandle* h, double value) -> int {
       h->BlendingAccelerationOverride[0] = h->BlendingAccelerationOverride[1] = value;
       forward_blend(h);
       return 0;
     }},
    {"MaxOverride",
     [](InterpolatorHandle* h, double value) -> int {
       h->MaxOverride = value;
       forward_max_override(h);
       return 0;
     }},
    {"InternalOverrideForTraverseMotionWithKinematics",
     [](InterpolatorHandle* h, double value) -> int {
       h->InternalOverrideForTraverseMotionWithKinematics = value;
       forward_traverse_override(h);
       return 0;
     }},
    {"EnableRotaryFeedHandling",
     [](InterpolatorHandle* h, double value) -> int {
       h->EnableRotaryFeedHandling = std::trunc(value) != 0.0;
       if (BlockPlanner* bp = planner_of(h)) set_rotary_feed_handling(bp, h->EnableRotaryFeedHandling != 0);
       return 0;
     }},
    {"CircularArcChordErrorThreshold",
     [](InterpolatorHandle* h, double value) -> int {
       h->CircularArcChordErrorThreshold = value;
       forward_chord(h);
       return 0;
     }},
    {"MachineType",
     [](InterpolatorHandle* h, double value) -> int {
       h->MachineType = param_int(value);
       return 0;
     }},
    {"SpindleMaxSpeed",
     [](InterpolatorHandle* h, double value) -> int {
       h->SpindleMaxSpeed = plan_clamp_i32(value);
       return 0;
     }},
};

// strchr also finds the terminating zero of the string, so without the test on c an empty name
// would give index 6, one past the last axis.
int axis_index(char c) {
  const char* p = std::strchr(kAxisLetters, c);
  return (c && p) ? static_cast<int>(p - kAxisLetters) : -1;
}

}  // namespace

// ---------------------------------------------------------------- handle life cycle

InterpolatorHandle* interp_handle_create() {
  // Zeroed memory is part of the set-up: fields not named below, such as committed, run_state and
  // the device pointers, start at zero, and the release path relies on that.
  auto* h = static_cast<InterpolatorHandle*>(std::calloc(1, sizeof(InterpolatorHandle)));
  if (!h) return nullptr;
  // Lets code that holds only the list node free the whole handle.
  h->node.release = release_node;
  h->MaxToolsNum = 20;
  h->CorneringAccelerationOverride[0] = h->CorneringAccelerationOverride[1] = 100.0;
  h->BlendingAccelerationOverride[0] = h->BlendingAccelerationOverride[1] = 100.0;
  h->MaxOverride = 150.0;
  h->InternalOverrideForTraverseMotionWithKinematics = 100.0;
  h->CircularArcChordErrorThreshold = 0.1;
  h->kinematics_model = 1;
  for (int n = 0; n < 6; ++n) {
    // Zero would be a valid position, so NaN stands for one that has not been set. The kind of -1
    // matches the zeroed AxisType of a disabled axis.
    h->axes[n].PostHomingPosition = std::nan("");
    h->axis_kind[n] = -1;
  }
  for (int n = 3; n < 6; ++n) h->rotary[n].ParallelTo = -1;
  h->ForceMotionMode = -1;
  h->DesamplingMode = 0;
  h->rotary_sampling_threshold = 200.0;
  h->DisableSegmentsSampling = 1;
  h->stream_ended = 1;
  h->run_error = 0;
  // The length must equal the MaxToolsNum set above.
  if (!alloc_tool_table(h, 20)) {
    std::free(h);
    return nullptr;
  }
  // Joining the list comes last, so the list never holds a half-built handle. If it fails, nothing
  // refers to the handle and a plain free is enough.
  if (!library_handle_list_append(&h->node)) {
    std::free(h->tool_path_lengths);
    std::free(h);
    return nullptr;
  }
  return h;
}

// The devices go before release_run is called, so that callback must not count on them: by then
// the handle is no longer committed and its device arrays are null. The node lies inside the
// handle and has to leave the list before the memory is freed.
void interp_handle_free(InterpolatorHandle* h) {
  if (!h) return;
  interp_release_devices(h);
  if (h->release_run) h->release_run(h);
  std::free(h->tool_path_lengths);
  library_handle_list_unlink(&h->node);
  std::free(h);
}

// n counts from 1, so axis X is 1 and A is 4. A disabled axis below the highest enabled one still
// has a device here, though it was never initialised.
AxisDevice* interp_axis_device(InterpolatorHandle* h, int n) {
  if (!h || !h->ctx.committed || n < 1 || n > h->ctx.axis_class.count || !h->ctx.axis_class.instances) return nullptr;
  return h->ctx.axis_class.instances[n];
}

// Entry 0 repeats the code and entries 1 to 9 take the arguments; unused ones stay zero. The array
// is cleared first, so args must not point into it. Returning the code lets callers record and
// return in one statement.
int interp_set_error(InterpolatorHandle* h, int code, int count, const int32_t* args) {
  std::memset(h->ctx.error_args, 0, sizeof(h->ctx.error_args));
  h->ctx.error_code = code;
  h->ctx.error_args[0] = code;
  if (count > 9) count = 9;
  for (int i = 0; i < count && args; ++i) h->ctx.error_args[1 + i] = args[i];
  return code;
}

void interp_clear_error(InterpolatorHandle* h) {
  h->ctx.error_code = 0;
  std::memset(h->ctx.error_args, 0, sizeof(h->ctx.error_args));
}

// ---------------------------------------------------------------- parameters

int interp_set_param(InterpolatorHandle* h, const char* name, double value) {
  if (!h) return VELMORA_CNC_INTERP_NO_HANDLE;
  if (h->run_state != 0) return VELMORA_CNC_INTERP_RUNNING;
  if (!name || std::strlen(name) >= 256) return VELMORA_CNC_INTERP_FAILED;
  // Whole names are tried before axis letters because some begin with one: "CotangencyThreshold"
  // would otherwise be read as axis C with the suffix "otangencyThreshold".
  for (const HandleParamSetter& e : kHandleParamSetters)
    if (!std::strcmp(name, e.name)) return e.set(h, value);
  if (!std::strncmp(name, "Kinematics", 10)) return set_kinematics_param(h, name, value);
  // "XMaxVelocity" gives axis 0 and the suffix "MaxVelocity". An empty name ends here with -1.
  const int n = axis_index(name[0]);
  if (n < 0) return VELMORA_CNC_INTERP_FAILED;
  return set_axis_param(h, n, name + 1, value);
}

int interp_get_param(const InterpolatorHandle* h, const char* name, double* out) {
  if (!h || !out) return VELMORA_CNC_INTERP_NO_HANDLE;
  if (!name) return VELMORA_CNC_INTERP_FAILED;
  struct Named {
    const char* name;
    double value;
  };
  const InterpolatorDevice* d = interp_device(const_cast<InterpolatorHandle*>(h));
  // Buffer size and free blocks read as 0 until a commit has created the device; asking for them
  // earlier is not an error.
  const double capacity = d ? static_cast<double>(d->planner.capacity) : 0.0;
  const double free_blocks = d ? static_cast<double>(planner_free_blocks(&d->planner)) : 0.0;
  // One bit per enabled axis, X lowest: with X and Z enabled the result is 1 + 4 = 5.
  double mask = 0.0;
  for (int n = 0; n < 6; ++n)
    if (h->axes[n].AxisType != 0) mask += static_cast<double>(1u << n);
  // The readable names are a smaller set than the settable ones. "MaxOverride", for example, can
  // be set but is refused here, since it is in no table and M is no axis letter.
  const Named table[] = {
      {"SmoothType", double(h->SmoothType)},
      {"BezierLength", double(h->BezierLength)},
      {"HomeVelocityDivider", double(h->HomeVelocityDivider)},
      {"ForceMotionMode", double(h->ForceMotionMode)},
      {"DesamplingMode", double(h->DesamplingMode)},
      {"EnablePreviewModeDesampling", h->EnablePreviewModeDesampling},
      {"PointsRemovalThreshold", double(h->PointsRemovalThreshold)},
      {"FirmwareVersion", 1.0},
      {"FirmwareMajorRelease", 0.0},
      {"FirmwareMinorRelease", 10.0},
      {"MaxToolsNum", double(h->MaxToolsNum)},
      {"InterpBufferSize", capacity},
      {"InterpBufferFreeBlocksCnt", free_blocks},
      {"SpindleMaxSpeed", double(h->SpindleMaxSpeed)},
      {"AvailableAxesBitmask", mask},
  };
  for (const auto& e : table) {
    if (!std::strcmp(name, e.name)) {
      *out = e.value;
      return 0;
    }
  }
  const int n = axis_index(name[0]);
  if (n < 0) return VELMORA_CNC_INTERP_FAILED;
  const char* s = name + 1;
  const AxisParameters& a = h->axes[n];
  // MinLimit and MaxLimit report the device limits, not the stored plain ones: after MinLimit is
  // set the answer is -kBig, after MinLimitJog it is the value given.
  const Named axis_table[] = {
      {"AxisType", double(a.AxisType)},
      {"Measure", a.Measure},
      {"Pulse", a.Pulse},
      {"MaxVelocity", a.MaxVelocity},
      {"Acceleration", a.Acceleration},
      {"HomeVelocity", a.HomeVelocity},
      {"HomeDirection", a.HomeDirection},
      {"PostHomingPosition", a.PostHomingPosition},
      {"MinLimit", a.device_min_limit},
      {"MaxLimit", a.device_max_limit},
  };
  for (const auto& e : axis_table) {
    if (!std::strcmp(s, e.name)) {
      *out = e.value;
      return 0;
    }
  }
  if (n < 3) return VELMORA_CNC_INTERP_FAILED;
  const RotaryAxisGeometry& g = h->rotary[n];
  // The last three are derived from AxisType, not stored. Only type 4 counts as rotating, so type
  // 2 or 3 reads as DisableRotation 1.
  const Named rot_table[] = {
      {"AxisOriginX", g.AxisOriginX},
      {"AxisOriginY", g.AxisOriginY},
      {"AxisOriginZ", g.AxisOriginZ},
      {"AxisConvention", double(g.AxisConvention)},
      {"ParallelTo", double(g.ParallelTo)},
      {"IsARotaryTable", a.AxisType == 4 ? 1.0 : 0.0},
      {"RotaryMode", a.AxisType == 4 ? 1.0 : 0.0},
      {"DisableRotation", a.AxisType != 4 ? 1.0 : 0.0},
  };
  for (const auto& e : rot_table) {
    if (!std::strcmp(s, e.name)) {
      *out = e.value;
      return 0;
    }
  }
  return VELMORA_CNC_INTERP_FAILED;
}

// ---------------------------------------------------------------- commit

int interp_apply_parameters(InterpolatorHandle* h) {
  InterpolatorDevice* d = interp_device(h);
  if (!d) return interp_set_error(h, VELMORA_CNC_INTERP_NO_DEVICE, 0, nullptr);
  BlockPlanner* bp = &d->planner;
  forward_cotangency(h);
  forward_min_speed(h);
  forward_corner(h);
  forward_blend(h);
  forward_max_override(h);
  forward_traverse_override(h);
  forward_chord(h);
  forward_immediate(h);
  // While the planner runs, the paths that would switch rotary feed handling off leave it as it
  // is.
  const bool running = (bp->flags & kPlanRunning) != 0;
  const int32_t model = h->kinematics_model;
  // Without a rotary axis the planner gets model 0, whatever model the handle names. The handle
  // keeps its own number, which interp_commit checks separately.
  if (!rotary_configured(h)) {
    if (!running) bp->params.rotary_feed_handling = 0;
    if (set_kinematics_model(bp, 0, nullptr) != 0) {
      const int32_t a = 0;
      return interp_set_error(h, VELMORA_CNC_INTERP_KINEMATICS_SETUP, 1, &a);
    }
    return 0;
  }
  KinematicsParameters src;
  kinematics_source(h, &src);
  // With a rotary axis configured, model 0 is an error instead of a fallback.
  if (model == 0) {
    if (!running) bp->params.rotary_feed_handling = 0;
    const int32_t a = 0;
    return interp_set_error(h, VELMORA_CNC_INTERP_KINEMATICS_SETUP, 1, &a);
  }
  if (model == 1) {
    if (set_kinematics_model(bp, 1, &src) != 0) {
      const int32_t a = 1;
      return interp_set_error(h, VELMORA_CNC_INTERP_KINEMATICS_SETUP, 1, &a);
    }
    set_rotary_feed_handling(bp, h->EnableRotaryFeedHandling != 0);
    return 0;
  }
  // The other known models take the same geometry, but EnableRotaryFeedHandling is not applied for
  // them; only the branch for model 1 does that.
  if (kin_model_known(model)) {
    if (set_kinematics_model(bp, model, &src) != 0)
      return interp_set_error(h, VELMORA_CNC_INTERP_KINEMATICS_SETUP, 1, &model);
    return 0;
  }
  return interp_set_error(h, VELMORA_CNC_INTERP_KINEMATICS_SETUP, 0, nullptr);
}

int interp_attach_axes(InterpolatorHandle* h, int on) {
  InterpolatorDevice* d = interp_device(h);
  if (!d) return interp_set_error(h, VELMORA_CNC_INTERP_FAILED, 0, nullptr);
  // Bit i of the mask selects operation 12 + i, so Y is attached with operation 13. Disabled axes
  // get no command.
  for (int i = 0; i < 6; ++i)
    if (h->ctx.axes_mask & (1u << i)) idev_command(d, IOP_ATTACH_FIRST + i, on);
  return 0;
}

// Works on a partly built commit as well: the arrays are zeroed when made, so slots not yet filled
// are null and skipped. Clearing the flag first makes a second call return at once.
void interp_release_devices(InterpolatorHandle* h) {
  if (!h || !h->ctx.committed) return;
  h->ctx.committed = 0;
  InterpDeviceClass& ic = h->ctx.interp_class;
  if (ic.instances) {
    for (int i = 1; i <= ic.count; ++i) {
      if (!ic.instances[i]) continue;
      // The interpolator device goes before the axis devices because it was created with pointers
      // to them. idev_destroy releases what the device owns; the block itself comes from calloc in
      // interp_commit and is freed here.
      idev_destroy(ic.instances[i]);
      std::free(ic.instances[i]);
    }
    std::free(ic.instances);
  }
  ic.instances = nullptr;
  ic.count = 0;
  AxisDeviceClass& ac = h->ctx.axis_class;
  if (ac.instances) {
    for (int i = 1; i <= ac.count; ++i) std::free(ac.instances[i]);
    std::free(ac.instances);
  }
  ac.instances = nullptr;
  ac.count = 0;
}

// Replaces the planner's axis limits by ones derived from v: the velocity is |v| / T and the
// acceleration 2|v| / T². With v = 500 and T = 1000 that is 0.5 and 0.001 on all six axes. Zero
// puts the saved limits back.
int interp_preview_desampling(InterpolatorHandle* h, double v) {
  InterpolatorDevice* d = interp_device(h);
  const double T = h->ctx.sample_time;
  if (!d || !(T > 0.0)) return interp_set_error(h, VELMORA_CNC_INTERP_NO_DEVICE, 0, nullptr);
  BlockPlanner* bp = &d->planner;
  if (std::fabs(v) > 0.0) {
    // Saves the real limits only on the first activation. A second nonzero value would otherwise
    // save the preview limits and lose the real ones.
    if (!h->preview_active) {
      for (int k = 0; k < 6; ++k) {
        h->preview_velocity[k] = bp->axes[k].max_velocity;
        h->preview_acceleration[k] = bp->axes[k].acceleration;
      }
      h->preview_active = 1;
    }
    const double mag = std::fabs(v);
    for (int k = 0; k < 6; ++k) {
      bp->axes[k].max_velocity = mag / T;
      bp->axes[k].acceleration = 2.0 * mag / (T * T);
    }
    return 0;
  }
  if (h->preview_active) {
    for (int k = 0; k < 6; ++k) {
      bp->axes[k].max_velocity = h->preview_velocity[k];
      bp->axes[k].acceleration = h->preview_acceleration[k];
    }
  }
  return 0;
}

// Builds everything from the stored parameters in a fixed order: axis mask, ratios, device memory,
// axis start, interpolator start, planner parameters, then attachment. Later steps use what
// earlier ones made. A committed handle is refused, because a second build would lose the first
// one's devices.
int interp_commit(InterpolatorHandle* h, int sample_time, int buffer_size) {
  if (!h) return VELMORA_CNC_INTERP_NO_HANDLE;
  if (h->ctx.committed) return VELMORA_CNC_INTERP_COMMITTED;
  if (buffer_size < 0) return VELMORA_CNC_INTERP_FAILED;
  InterpContext& c = h->ctx;
  // Enabled axes.
  c.axes_mask = 0;
  c.axis_count = 0;
  // axis_count is the highest enabled axis plus one, not the number of enabled axes: with X and A
  // enabled the mask is 9 and the count 4. The loops below therefore test the mask again.
  for (int n = 0; n < 6; ++n) {
    if (h->axes[n].AxisType != 0) {
      c.axes_mask |= 1u << n;
      c.axis_count = static_cast<uint32_t>(n + 1);
    }
  }
  // Committed from here on; a failure below releases what was made and takes the commit back.
  c.committed = 1;
  c.sample_time = sample_time;
  // The error is recorded before the release, which leaves the error fields alone, so the caller
  // can still read it afterwards.
  auto fail = [&](int code, int count = 0, const int32_t* args = nullptr) {
    interp_set_error(h, code, count, args);
    interp_release_devices(h);
    c.committed = 0;
    return code;
  };
  // Ratios and conversion copies; an enabled axis without pulses or acceleration cannot run.
  int32_t ratio_max = 1;
  for (uint32_t n = 0; n < c.axis_count; ++n) {
    if (!(c.axes_mask & (1u << n))) continue;
    // Converting a double beyond the int64_t range is undefined, so magnitudes from 9e18 on, and
    // NaN, which fails the comparison, become 0 first.
    const int64_t m = static_cast<int64_t>(std::trunc(std::fabs(h->axes[n].Measure) < 9e18 ? h->axes[n].Measure : 0));
    const int64_t p = static_cast<int64_t>(std::trunc(std::fabs(h->axes[n].Pulse) < 9e18 ? h->axes[n].Pulse : 0));
    // A Pulse below 1 truncates to 0 and is refused, which also keeps the division below from
    // dividing by zero. The negated test catches a NaN acceleration. The code tells the axis: X
    // gives AXIS_START itself, Y one less.
    if (p == 0 || !(h->axes[n].Acceleration > 0.0)) return fail(VELMORA_CNC_INTERP_AXIS_START - static_cast<int>(n));
    // Whole-number ratio: Measure 10000 and Pulse 400 give 25. When Measure does not exceed Pulse
    // the ratio is 1.
    const int64_t r = m > p ? m / p : 1;
    if (r > ratio_max) ratio_max = static_cast<int32_t>(r > 2147483647 ? 2147483647 : r);
  }
  h->conv_max_ratio = ratio_max;
  h->conv_smooth_type = h->SmoothType;
  h->conv_bezier_length = h->BezierLength;
  h->conv_points_removal = h->PointsRemovalThreshold;
  // Device classes.
  c.axis_class.class_number = kAxisClassNumber;
  c.axis_class.count = static_cast<uint16_t>(c.axis_count);
  // One entry more than the count, because instances are numbered from 1 and entry 0 stays null.
  // Axis n of the handle is instance n + 1.
  c.axis_class.instances = static_cast<AxisDevice**>(std::calloc(c.axis_count + 1, sizeof(AxisDevice*)));
  if (!c.axis_class.instances) return fail(VELMORA_CNC_INTERP_NO_MEMORY);
  for (uint32_t n = 1; n <= c.axis_count; ++n) {
    c.axis_class.instances[n] = static_cast<AxisDevice*>(std::calloc(1, sizeof(AxisDevice)));
    if (!c.axis_class.instances[n]) return fail(VELMORA_CNC_INTERP_NO_MEMORY);
  }
  c.interp_class.class_number = kInterpClassNumber;
  c.interp_class.instances = static_cast<InterpolatorDevice**>(std::calloc(2, sizeof(InterpolatorDevice*)));
  if (!c.interp_class.instances) return fail(VELMORA_CNC_INTERP_NO_MEMORY);
  c.interp_class.count = 1;
  auto* dev = static_cast<InterpolatorDevice*>(std::calloc(1, sizeof(InterpolatorDevice)));
  if (!dev) return fail(VELMORA_CNC_INTERP_NO_MEMORY);
  c.interp_class.instances[1] = dev;
  AxisDevice* slots[6] = {};
  int32_t types[6] = {};
  for (int n = 0; n < 6; ++n) {
    types[n] = h->axes[n].AxisType;
    if ((c.axes_mask & (1u << n)) && static_cast<uint32_t>(n) < c.axis_count) slots[n] = c.axis_class.instances[n + 1];
  }
  // A device that was not created must not reach idev_destroy. It is freed here and its slot
  // cleared, so the release in fail skips it.
  if (!idev_create(dev, slots, types, sample_time, static_cast<uint64_t>(buffer_size))) {
    std::free(dev);
    c.interp_class.instances[1] = nullptr;
    return fail(VELMORA_CNC_INTERP_NO_MEMORY);
  }
  // Board parameters and start of each enabled axis device.
  for (uint32_t n = 0; n < c.axis_count; ++n) {
    if (!(c.axes_mask & (1u << n))) continue;
    const AxisParameters& a = h->axes[n];
    AxisStartValues v{};
    // The field has 16 bits, so a period that does not fit is passed as 0 instead of being cut to
    // a wrong value.
    v.sample_time = static_cast<uint16_t>(sample_time > 0 && sample_time < 65536 ? sample_time : 0);
    v.slot_index = static_cast<uint8_t>(n);
    v.measure = static_cast<uint32_t>(plan_clamp_i32(a.Measure) < 0 ? 0 : plan_clamp_i32(a.Measure));
    v.pulse = static_cast<uint32_t>(plan_clamp_i32(a.Pulse) < 0 ? 0 : plan_clamp_i32(a.Pulse));
    v.device_max_limit = plan_clamp_i32(a.device_max_limit);
    v.device_min_limit = plan_clamp_i32(a.device_min_limit);
    v.max_velocity = plan_clamp_i32(a.MaxVelocity);
    v.home_velocity = plan_clamp_i32(a.HomeVelocity);
    v.home_velocity2 = h->HomeVelocityDivider > 0 ? v.home_velocity / h->HomeVelocityDivider : 0;
    v.home_offset = plan_clamp_i32(a.HomeOffset);
    // The added 0.5 with trunc rounds to the nearest whole number. Acceleration 500 and
    // MaxVelocity 3000 give 10000; MaxVelocity 30000 would give 100000 and is held at 65535, the
    // most ramp_time can store.
    const double ramp = std::trunc(1666.6666666666667 / a.Acceleration * a.MaxVelocity + 0.5);
    v.ramp_time = static_cast<uint16_t>(ramp < 0.0 ? 0.0 : ramp > 65535.0 ? 65535.0 : ramp);
    v.home_direction = plan_clamp_i32(a.HomeDirection);
    v.home_input_logic = plan_clamp_i32(a.home_input_logic);
    v.output_cells = c.output_cells;
    AxisDevice* ad = c.axis_class.instances[n + 1];
    axis_device_init(ad, v);
    if (axis_read(ad, AX_PARAMETER_ERROR) != 0) {
      const int32_t arg = static_cast<int32_t>(n + 1);
      return fail(VELMORA_CNC_INTERP_AXIS_START - static_cast<int>(n), 1, &arg);
    }
  }
  // The interpolator device; it needs a sample period.
  idev_start(dev);
  // A period of zero or less ends the commit here, before the scale factors below are divided by
  // the planner's sample period.
  if (idev_status(dev, IOP_FAULT_BIT) != 0 || sample_time <= 0) return fail(VELMORA_CNC_INTERP_INTERPOLATOR_START);
  // Derived scale factors.
  for (uint32_t n = 0; n < c.axis_count; ++n) {
    if (!(c.axes_mask & (1u << n))) continue;
    const AxisDevice* ad = c.axis_class.instances[n + 1];
    const double T = dev->planner.sample_period;
    h->axes[n].velocity_scale = ad->speed_factor != 0.0 ? ad->scale / (T * ad->speed_factor) : 0.0;
    h->axes[n].time_scale = 16666.666666666668 / T;
  }
  // The planner's parameters; a refusal reports the nine arguments of its error.
  if (interp_apply_parameters(h) != 0) {
    const int code = c.error_code;
    // The arguments need a copy of their own: interp_set_error clears error_args before it reads
    // args, so passing a pointer into that array would yield zeros.
    int32_t args[9];
    std::memcpy(args, &c.error_args[1], sizeof(args));
    return fail(code, 9, args);
  }
  // Positions taken over, axes attached, overrides at 100 %.
  for (uint32_t n = 0; n < c.axis_count; ++n)
    if (c.axes_mask & (1u << n)) axis_write(c.axis_class.instances[n + 1], AX_CMD_ENABLE, 0);
  interp_attach_axes(h, 1);
  idev_write(dev, IOP_FEED_OVERRIDE, 100.0);
  idev_write(dev, IOP_RAPID_OVERRIDE, 100.0);
  // Run fields.
  c.pump_enabled = 1;
  interp_clear_error(h);
  h->run_state = 0;
  h->program_end_seen = h->start_requested = h->end_queued = h->start_done = 0;
  // Kinematics model.
  bool model_ok = kin_model_known(h->kinematics_model);
  // The model number is checked even when no rotary axis made the planner use it. With rotary feed
  // handling on, an axis of type 3 also makes the commit fail, and the devices already started are
  // released.
  if (model_ok && h->EnableRotaryFeedHandling)
    for (int n = 0; n < 6; ++n)
      if (h->axes[n].AxisType == 3) model_ok = false;
  if (!model_ok) return fail(VELMORA_CNC_INTERP_KINEMATICS_MODEL);
  // A preview desampling set before the commit takes effect now, on the new planner.
  if (h->preview_desampling) return interp_preview_desampling(h, h->EnablePreviewModeDesampling);
  return 0;
}

int interp_forward_kinematics(InterpolatorHandle* h, const double joints[6], const double* tool, double tip[6]) {
  InterpolatorDevice* d = interp_device(h);
  if (!d || !joints || !tip) return VELMORA_CNC_INTERP_FAILED;
  // A null tool means the planner's current tool vector.
  return kin_forward(&d->planner.kinematics, tool ? tool : d->planner.tool_vector, joints, tip);
}

int interp_inverse_kinematics(InterpolatorHandle* h, const double tip[6], const double* tool, double joints[6]) {
  InterpolatorDevice* d = interp_device(h);
  if (!d || !tip || !joints) return VELMORA_CNC_INTERP_FAILED;
  // Model 1 has no inverse through this call, although the forward direction accepts it.
  if (d->planner.kinematics.model == 1) return VELMORA_CNC_INTERP_FAILED;
  return kin_inverse(&d->planner.kinematics, tool ? tool : d->planner.tool_vector, tip, joints);
}

// ---------------------------------------------------------------- exports

MK_EXPORT void* VelmoraCncGetHandle(void) { return interp_handle_create(); }

// Membership in the list is tested before the handle's contents are used. A handle freed earlier
// has left the list, so freeing it again returns the failure code.
MK_EXPORT int VelmoraCncFreeHandle(void* handle) {
  auto* h = static_cast<InterpolatorHandle*>(handle);
  if (!h || !library_handle_list_contains(&h->node)) return VELMORA_CNC_INTERP_FAILED;
  interp_handle_free(h);
  return 0;
}

MK_EXPORT int VelmoraCncSetParam(void* handle, const char* name, double value) {
  return interp_set_param(static_cast<InterpolatorHandle*>(handle), name, value);
}

MK_EXPORT int VelmoraCncGetParam(void* handle, const char* name, double* value) {
  return interp_get_param(static_cast<InterpolatorHandle*>(handle), name, value);
}

// Comes after the VelmoraCncSetParam calls: axis values such as Measure, Pulse and MaxVelocity
// take effect only through this commit.
MK_EXPORT int VelmoraCncAllParametersSet(void* handle, int sample_time, int buffer_size) {
  return interp_commit(static_cast<InterpolatorHandle*>(handle), sample_time, buffer_size);
}

MK_EXPORT int VelmoraCncLoadSettingsFile(void* handle, const char* path) {
  return interp_load_settings_file(static_cast<InterpolatorHandle*>(handle), path);
}

MK_EXPORT int VelmoraCncForwardKinematics(void* handle, const double* joints, const double* tool, double* tip) {
  return interp_forward_kinematics(static_cast<InterpolatorHandle*>(handle), joints, tool, tip);
}

MK_EXPORT int VelmoraCncInverseKinematics(void* handle, const double* tip, const double* tool, double* joints) {
  return interp_inverse_kinematics(static_cast<InterpolatorHandle*>(handle), tip, tool, joints);
}
