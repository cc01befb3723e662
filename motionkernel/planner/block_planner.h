#pragma once
// Look-ahead block planner of the interpolator device: block pool and queue, segment
// geometry (lines, arcs, blend curves), segment smoothing, corner blending and the
// path velocity profile. Units: thousandths of a millimetre, thousandths of a degree,
// milliseconds; velocities per millisecond, accelerations per millisecond squared.
#include <cstddef>
#include <cstdint>

#include "axis_device.h"
#include "kinematics.h"

constexpr double kPlanEps = 2.2e-16;
constexpr double kPlanDblMax = 1.7976931348623157e308;
constexpr double kPlanSqrtHalf = 0.7071067811865475;

enum PlannedBlockKind : uint32_t {
  kBlkMode = 1,
  kBlkPlane = 2,
  kBlkDwell = 3,
  kBlkReserved4 = 4,
  kBlkArc = 5,
  kBlkLine = 6,
  kBlkTraverse = 7,
  kBlkOutputSet = 8,
  kBlkOutputClear = 9,
  kBlkReserved10 = 10,
  kBlkEnd = 11,
  kBlkBlend = 12,
  kBlkDynamics = 13,
  kBlkData = 14,
  kBlkReserved15 = 15,
};

// Planner result codes.
enum : int {
  kPlanNoBlock = 8,
  kPlanArcRadius = 10,
  kPlanArcLimitX = 11,
  kPlanArcLimitY = 12,
  kPlanArcLimitZ = 13,
  kPlanTooShort = 18,
  kPlanArcRadii = 22,
  kPlanBadPlane = 23,
};

struct PlannedBlock {
  PlannedBlock* newer;
  PlannedBlock* older;
  uint8_t stop_at_end;
  uint32_t kind;
  uint64_t source_line;
  uint32_t source_id;
  double feed_scale;
  double max_velocity;
  double max_acceleration;
  double accel_limit;
  double decel_limit;
  double accel_jerk_ratio;
  double decel_jerk_ratio;
  double mean_acceleration;
  double mean_deceleration;
  double programmed_feed;
  double run_feed;
  double length;
  double nominal_velocity;
  double start_velocity;
  double end_velocity;
  double reachable_end_velocity;
  double junction_velocity;
  double start_direction[6];
  double end_direction[6];
  double start_tangent[6];
  double end_tangent[6];
  double end_position[6];
  uint32_t mode_at_creation;
  uint16_t axis_mask;
  uint32_t serial;
  uint64_t queue_seq;  // increases along the queue (a replacing block takes the place's number)
  // arc
  int32_t plane;
  double centre[2];
  double radius;
  double start_angle;
  double end_angle;
  // blend curve
  double control_point[6];
  double blend_second_derivative[3];
  double blend_first_derivative[3];
  double apex_velocity;
  double apex_parameter;
  double arc_length_coefficients[3];  // u, A, w
  // dwell, outputs, data blocks
  int32_t dwell_samples;
  int32_t output_number;
  double values[13];      // data block: p1..p12 (13th spare)
  uint32_t carried_type;  // data blocks: the block type they carry
  uint32_t device_move_type;
  uint8_t reported;
  uint8_t short_block;
};

struct PathPhaseRecord {
  double time;
  double position;
  double velocity;
  double acceleration;
  double jerk;  // applies up to the next record's time
};

struct PathProfile {
  double vs, length, vr, a, d, ra, rd;
  PathPhaseRecord rec[9];
  int32_t current_phase;
};

// What the head block's execution does (`exec_state`).
enum ExecState : int32_t {
  kExecProfile = 0,     // runs the profile planned for it
  kExecIdle = 1,        // no block executes
  kExecReserved2 = 2,   // never set here; an override change is only stored, as when idle
  kExecReplan = 3,      // an override changed: the rest of the block is planned again
  kExecFailedPlan = 24  // its profile could not be planned: it runs out on a stop profile
};
// Where the motion stands (`exec_phase`).
enum ExecPhase : int32_t { kPhaseExecuting = 0, kPhaseStopping = 1, kPhaseStopped = 2 };
// What the device asks of the update step (`exec_request`); cleared once taken.
enum ExecRequest : int32_t { kRequestNone = 0, kRequestStart = 1, kRequestStop = 2, kRequestOverride = 3 };

// Execution record: what the update step and the profile share about the executing block.
struct ExecRecord {
  int32_t exec_state;  // ExecState
  double exec_length;
  double exec_cleared;
  double exec_cruise;
  double exec_decel;
  double exec_accel;
  double exec_replan_distance;
  double exec_end_velocity;
  double exec_max_velocity;
  double exec_distance;
  double exec_velocity;
  PathProfile profile;
  double exec_time;        // time on the current profile
  double joint_target[6];  // joints at the end of the executing block
  double start_point[6];   // start of the executing block (tcp or joints)
  double exec_progress;
  double exec_feed_override;  // 1.0 = 100 % of the largest override
  double exec_rapid_override;
  double* applying_override;
  int32_t velocity_mode;    // 0 from feeds and overrides, 1 as planned
  int32_t exec_phase;       // ExecPhase
  int32_t exec_request;     // ExecRequest
  double time_factor;       // velocity mode 1: k
  double time_factor_rate;  // velocity mode 1: r
  double rate_limit_up;
  double rate_limit_down;
};

struct PlannerAxis {
  AxisDevice* device;
  double max_velocity;
  double acceleration;
  uint8_t enabled;
  double velocity_factor;      // fraction, default 1.0
  double acceleration_factor;  // fraction, default 1.0
  double limit_tolerance;      // travel-limit tolerance, length unit
  int32_t kind;                // -1 none, 0 linear, 1 free rotary, 2 head, 3 table
};

struct PlannerParameters {
  double cotangency_threshold;   // degrees
  double max_override;           // fraction
  double traverse_kin_override;  // fraction
  uint8_t rotary_feed_handling;
  double cornering_min_speed;
  double corner_override_linear;  // fraction
  double corner_override_rotary;
  double blend_override_linear;
  double blend_override_rotary;
  uint8_t flag9;
  double value10;
  double chord_error;  // length unit
  uint8_t traverse_dynamics;
  double short_min_speed;
  double short_window;  // length unit
  uint8_t short_window_on;
  double blend_max_rotary;     // thousandths of a degree
  double blend_tcp_threshold;  // length unit
  int32_t merge_exclusion;
  uint8_t allow_immediate_direction_change;
};

// Flags word bits.
enum : uint32_t { kPlanRunning = 1u << 1, kPlanStopping = 1u << 2, kPlanProfileReady = 1u << 3 };

struct BlockPlanner {
  uint32_t flags;
  PlannerAxis axes[6];
  uint32_t enabled_count;
  uint32_t axis_count;
  double joint_position[6];
  double tcp_position[6];
  double joint_speed[6];  // per-sample joint speeds (length unit per ms), kept by the update step
  double tcp_speed;       // TCP speed (length unit per ms), kept by the update step
  PlannedBlock* oldest;
  PlannedBlock* last_motion;
  PlannedBlock* newest;
  PlannedBlock* pass_cursor;
  uint64_t capacity;
  PlannedBlock* storage;
  PlannedBlock** free_ring;
  uint64_t free_write;
  uint64_t free_read;
  uint64_t in_use;
  int32_t mode;
  uint32_t pending_mode;
  double pending_tolerance;
  uint8_t mode_change_pending;
  double blending_tolerance;
  double accel_max;
  double decel_max;
  double accel_jerk_ratio;
  double decel_jerk_ratio;
  int32_t plane;
  double sample_period;
  int32_t short_block_run;
  uint8_t program_end_queued;
  int32_t serial_counter;
  // segment smoothing
  uint8_t smoothing_active;
  double smoothing_tolerance;
  double smoothing_points[6][6];  // 0..4 buffered targets, 5 the reference point
  uint32_t smoothing_count;
  double smoothing_feed;
  uint64_t smoothing_line;
  uint32_t smoothing_id;
  // kinematics
  KinematicsParameters kinematics;
  double tool_vector[3];
  int32_t tool_number;
  uint8_t kinematics_configured;
  int32_t tcp_mode;
  uint8_t position_reset;
  PlannerParameters params;
  ExecRecord exec;
  // the owning device's status word and error word
  uint16_t* device_status;
  uint8_t* device_error;  // kind, operation, argument
  uint8_t axes_changed;
  uint16_t saved_axis_set;
  uint8_t has_saved_axis_set;
  uint8_t* channel_mask;
};

struct BlockTags {
  uint64_t line;
  uint32_t id;
};

// ---- set-up and pool ----
// Allocates the pool (capacity + 6 blocks); false on allocation failure.
bool planner_create(BlockPlanner* bp, uint64_t capacity, double sample_period);
void planner_destroy(BlockPlanner* bp);
void planner_default_parameters(PlannerParameters* p);
PlannedBlock* take_block(BlockPlanner* bp);
// A block from the pool with its serial number but the contents it had: only for a block the caller overwrites whole
// at once (a copy of another block). Null when the pool is empty.
PlannedBlock* take_block_to_overwrite(BlockPlanner* bp);
void release_block(BlockPlanner* bp, PlannedBlock* b);
void reset_queue(BlockPlanner* bp);
void reset_planner(BlockPlanner* bp);
inline uint64_t planner_free_blocks(const BlockPlanner* bp) { return bp->capacity - bp->in_use; }
int request_reset(BlockPlanner* bp);
void remove_axis(BlockPlanner* bp, int k);
int set_axis_velocity_permille(BlockPlanner* bp, int k, double value, uint16_t* share);
int check_target_limits(BlockPlanner* bp, const double target[6]);
void channel_flag_callback(BlockPlanner* bp, int channel, bool on);

// ---- look-ahead ----
void apply_pending_mode(BlockPlanner* bp);
void init_from_newest(BlockPlanner* bp, PlannedBlock* b, int stop);
void block_dynamics(BlockPlanner* bp, PlannedBlock* b, bool short_check);
int plan_block(BlockPlanner* bp, PlannedBlock* n);
// Tags a new motion block, plans it and then makes a waiting mode change take effect.
int plan_motion_block(BlockPlanner* bp, PlannedBlock* b, BlockTags tags);
void append(BlockPlanner* bp, PlannedBlock* b);
PlannedBlock* release_oldest(BlockPlanner* bp);
bool straight_junction(const BlockPlanner* bp, const PlannedBlock* p, const PlannedBlock* n);
bool smooth_junction(const BlockPlanner* bp, const PlannedBlock* p, const PlannedBlock* n);
bool rotary_jump_ok(const BlockPlanner* bp, const PlannedBlock* p, const PlannedBlock* n, double f);
double corner_rule(const BlockPlanner* bp, const PlannedBlock* p, const PlannedBlock* n);
void backward_pass(BlockPlanner* bp, PlannedBlock* upto);
bool is_motion_kind(uint32_t kind);

// ---- motion and non-motion commands ----
int planner_mode_command(BlockPlanner* bp, int mode, double second_tolerance, double path_tolerance, BlockTags tags);
int planner_plane_command(BlockPlanner* bp, int plane, BlockTags tags);
int planner_dwell_command(BlockPlanner* bp, int32_t samples, BlockTags tags);
int planner_output_command(BlockPlanner* bp, bool set, int output, BlockTags tags);
int planner_end_command(BlockPlanner* bp, BlockTags tags);
int planner_dynamics_command(BlockPlanner* bp, double accel, double decel, double percent, BlockTags tags);
int planner_data_command(BlockPlanner* bp, uint32_t carried_type, const double values[12], BlockTags tags);

// ---- segment geometry ----
void block_start_point(const BlockPlanner* bp, double out[6]);
void move_delta(const BlockPlanner* bp, const double target[6], double delta[6]);
int setup_straight(BlockPlanner* bp, PlannedBlock* b, double feed, const double delta[6]);
int straight_feed(BlockPlanner* bp, double feed, const double target[6], BlockTags tags);
int straight_traverse(BlockPlanner* bp, double feed, const double target[6], BlockTags tags);
int arc_feed(BlockPlanner* bp, double feed, const double target[6], const double centre[2], int turns, BlockTags tags);
void reapply_after_trim(BlockPlanner* bp, PlannedBlock* b, bool short_check);
void rotary_feed_scale(BlockPlanner* bp, PlannedBlock* b, const double delta[6], double fallback_length,
                       double linear_length);
int arc_within_limits(const PlannedBlock* b, double min1, double max1, double min2, double max2);
void blend_coefficients(const double S[6], const double C[6], const double E[6], PlannedBlock* b);
double blend_arc_length(const double S[6], const double C[6], const double E[6], double t);
// The u, A, w coefficients of the closed-form length of the curve S, C, E (as blend_coefficients
// stores them), and the length up to t from them: blend_arc_length in two steps, for a curve whose
// length is asked at many t.
void blend_length_coefficients(const double S[6], const double C[6], const double E[6], double k[3]);
double blend_length_at(const double k[3], const double S[6], const double C[6], const double E[6], double t);
void blend_point(double t, const PlannedBlock* b, const double S[6], double out[6]);
// Smallest radius of curvature of the curve (NaN when undefined); writes its parameter.
double blend_min_radius(const double S[6], const double C[6], const double E[6], double* parameter);
int blend_split(BlockPlanner* bp, const double S[6], const PlannedBlock* b, double t, PlannedBlock** first,
                PlannedBlock** second);
void trim_block_end(BlockPlanner* bp, PlannedBlock* v, double m);
void trim_block_start(BlockPlanner* bp, PlannedBlock* w, double h, const double old_start[6], double new_start[6]);
// Position on a block at path distance d from its start point S (all six axes).
void block_position_at(const PlannedBlock* b, const double S[6], double d, double out[6]);
// The in-plane axes (p, q) and helix axis l of a plane; false for a plane other than 0..2.
bool plane_axes(int plane, int* p, int* q, int* l);

// ---- segment smoothing ----
int smooth_straight_feed(BlockPlanner* bp, double feed, const double target[6], BlockTags tags);
int emit_smoothed_point(BlockPlanner* bp, const double point[6], double feed);
int flush_smoothing(BlockPlanner* bp);

// ---- corner blending ----
int blend_corner(BlockPlanner* bp, PlannedBlock* p, PlannedBlock* n);

// ---- path velocity profile ----
int plan_profile(PathProfile* pr, double vs, double length, double vr, double vc, double a, double d, double ra,
                 double rd, bool free_end);
int evaluate_profile(PathProfile* pr, double t, double* s, double* v, double* acc);
double profile_duration(const PathProfile* pr);
int start_profile(ExecRecord* ex, double length, double vc, double vmax, double vr, double a, double d, double ra,
                  double rd);
int plan_stop(ExecRecord* ex, double decel, double decel_ratio);
int start_block(BlockPlanner* bp);
int block_velocity_targets(const BlockPlanner* bp, double* vc, double* ve);
void set_override(BlockPlanner* bp, int kind, double x);

// ---- kinematics on the planner ----
int set_kinematics_model(BlockPlanner* bp, int32_t model, const KinematicsParameters* src);
int set_tcp_mode(BlockPlanner* bp, int mode);
int set_tool_vector(BlockPlanner* bp, int tool, const double vector_mm[3]);
int set_rotary_feed_handling(BlockPlanner* bp, bool on);
void executing_joint_target(const BlockPlanner* bp, double out[6]);
