// Motion of a block (rapid, feed, exact stop, probing, indexing of locking rotary axes, G80,
// hand-over of arcs and cycles), G28/G30, and the geometric helpers of end points and frames.
#include <cmath>
#include <cstring>

#include "gcode.h"
#include "gcode_plane_geometry.h"

namespace {

// Turns the motion codes of a parsed block into canon calls or queue entries and keeps the
// interpreter's idea of the position in step. gcode_convert_motion dispatches moves, probes,
// cycles and G80, gcode_convert_home does the reference returns, and straight moves, probes and
// indexing take their destination from gcode_find_end_point. st->current_position is kept in the
// output frame, after scaling and rotation, so words are applied only once it has been brought
// back to the programmed frame. A probe leaves that position stale until gcode_probe_takeover
// copies it from the canon state. Codes are G numbers times ten: 10 is G1, 382 is G38.2.
constexpr double kRad = M_PI / 180.0;

// Right-handed rotation in place: 90 degrees about axis 2 turns (1, 0, 0) into (0, 1, 0), and
// about axis 1 turns (0, 0, 1) into (1, 0, 0). The components are copied first because each result
// needs the old value of both.
void rotate(double v[3], int axis, double degrees) {
  const double c = std::cos(degrees * kRad), s = std::sin(degrees * kRad);
  const double x = v[0], y = v[1], z = v[2];
  switch (axis) {
    case 0:
      v[1] = y * c - z * s;
      v[2] = y * s + z * c;
      break;
    case 1:
      v[0] = x * c + z * s;
      v[2] = -x * s + z * c;
      break;
    default:
      v[0] = x * c - y * s;
      v[1] = x * s + y * c;
      break;
  }
}

bool rotation_on(const InterpreterState* st) { return st->rotation_mode == 680 || st->rotation_mode == 682; }

// The axis counts from 0 for the first rotary axis, so callers pass i - 3 and parameters 5802 to
// 5804 are read. An unset (NaN) parameter gives mode 0, which takes the target as it is.
int rollover_mode(const InterpreterState* st, int axis) {
  const double m = st->parameters[5802 + axis];
  return std::isnan(m) ? 0 : gcode_rounded(m, -1);  // beyond 32 bits: no mode, refused as invalid
}

// Only an unset parameter falls back to 360. A stored zero or negative value is passed on and
// refused by gcode_rotary_rollover.
double rollover_modulo(const InterpreterState* st) {
  const double m = st->parameters[5801];
  return std::isnan(m) ? 360.0 : m;
}

// Straight move without compensation, the position taken over afterwards.
int straight_move(int32_t code, GcodeBlock* b, InterpreterState* st, const double end[6]) {
  // Must run while current_position is still the start of the move, since the feed is derived from
  // the length. A result of -1 only means that inverse time mode is off, so the move goes on;
  // anything else nonzero is an error.
  if (code == 10 || code == 90)
    if (int r = gcode_inverse_time_feed_line(end, b, st)) {
      if (r != -1) return r;
    }
  CanonQueueEntry e{};
  e.kind = code == 0 ? QUEUE_STRAIGHT_TRAVERSE : code == 10 ? QUEUE_STRAIGHT_FEED : QUEUE_STRAIGHT_FEED_EXACT;
  std::memcpy(e.straight.end, end, sizeof(e.straight.end));
  // The position is taken over only after the entry is accepted, so a refused append leaves it at
  // the old point.
  if (int r = gcode_queue_append(st, e)) return r;
  std::memcpy(st->current_position, end, sizeof(double) * 6);
  return 0;
}

// First move after compensation is switched on: shifts the end point by the tool radius. Option 1
// only records the move as pending, option 2 sets the tool square to the path at its end, and any
// other option approaches on a tangent to the circle of tool radius around the programmed end. The
// caller enters here only with a radius above zero.
int entry_move(int32_t code, GcodeBlock* b, InterpreterState* st, const double end[6]) {
  const int32_t option = st->settings.cutter_comp_option;
  if (option == 1) {
    std::memcpy(st->comp_pending_point, end, sizeof(st->comp_pending_point));
    std::memcpy(st->program_point, end, sizeof(st->program_point));
    st->comp_pending_motion = code;
    st->comp_first_move = 0;
    return 0;
  }
  plane_geometry::PlaneAxes ax{0, 1, 2};
  plane_geometry::plane_axes(st->plane, &ax);  // XY unless YZ or XZ
  const int i1 = ax.first, i2 = ax.second;
  const double s1 = st->current_position[i1], s2 = st->current_position[i2];
  const double e1 = end[i1], e2 = end[i2];
  const double distance = std::hypot(e1 - s1, e2 - s2);
  const double radius = st->comp_radius;
  // Written as a negated comparison so that a NaN distance is refused too. It also keeps radius /
  // distance below 1, as the acos further down requires.
  if (!(distance > radius)) return GCODE_ERR_CUTTER_COMPENSATION_ENTRY_MOVE_NOT_LONGER_THAN_TOOL_RADIUS;
  if (st->comp_side != 1 && st->comp_side != 2) return GCODE_ERR_SIDE_NOT_RIGHT_OR_LEFT;
  double angle;
  if (option == 2) {
    // Offset perpendicular to the move: from (0, 0) to (5, 0) with radius 3, side 2 ends at (5, 3)
    // and side 1 at (5, -3).
    angle = std::atan2(e2 - s2, e1 - s1) + (st->comp_side == 2 ? M_PI / 2 : -M_PI / 2);
    if (CanonQueue* q = st->queue) {
      q->reference_point[0] = s1;
      q->reference_point[1] = s2;
      q->plane = st->plane;
      q->gouging_check = 1;
    }
  } else {
    // The angle is measured at the programmed end, from the direction back to the start. With
    // cos(alpha) = radius / distance, the path to the shifted point meets the radius at a right
    // angle. From (0, 0) to (5, 0) with radius 3 on side 1, cos(alpha) is 0.6 and the tool ends at
    // (3.2, -2.4), a path of length 4.
    const double alpha = std::acos(radius / distance);
    angle = std::atan2(s2 - e2, s1 - e1) + (st->comp_side == 1 ? alpha : -alpha);
  }
  double out[6];
  std::memcpy(out, end, sizeof(out));
  out[i1] = e1 + radius * std::cos(angle);
  out[i2] = e2 + radius * std::sin(angle);
  // Has to come before comp_first_move is cleared: while the flag is set the length is measured
  // from current_position, afterwards from program_point, which this move has not set yet.
  if (st->feed_mode == 1 && code != 0)
    if (int r = gcode_inverse_time_feed_line(out, b, st); r > 0) return r;
  if (option == 2) {
    CanonQueueEntry e{};
    e.kind = code == 0 ? QUEUE_STRAIGHT_TRAVERSE : code == 10 ? QUEUE_STRAIGHT_FEED : QUEUE_STRAIGHT_FEED_EXACT;
    // Unit vector from the programmed end to the tool centre, kept with the entry beside the
    // shifted end.
    e.straight.direction[0] = std::cos(angle);
    e.straight.direction[1] = std::sin(angle);
    std::memcpy(e.straight.end, out, sizeof(e.straight.end));
    CanonQueue* q = st->queue;
    if (!q) return GCODE_ERR_CUTTER_COMPENSATION_QUEUE_ERROR;
    if (q->count >= kCanonQueueCapacity) return GCODE_ERR_CUTTER_COMPENSATION_QUEUE_MAX_SIZE_REACHED;
    q->entries[q->count++] = e;
  } else {
    if (int r = canon_straight_move(st->canon, code, out[0], out[1], out[2], out[3], out[4], out[5])) return r;
  }
  // From here on the two points differ: current_position is the tool centre and program_point the
  // contour. gcode_find_end_point needs the latter to build the next block.
  std::memcpy(st->current_position, out, sizeof(out));
  std::memcpy(st->program_point, end, sizeof(st->program_point));
  st->comp_first_move = 0;
  return 0;
}

// Sends a probing move and predicts where it will stop. If external data handling is on and no
// request is pending, a recorded result may answer the probe; otherwise the tool is assumed to
// stop just short of the target. Either way the result lands in the canon state, and
// st->current_position stays at the start of the probe until gcode_probe_takeover runs.
int probe(int32_t code, GcodeBlock* b, InterpreterState* st) {
  const uint8_t* w = b->word_given;
  if (!(w[WORD_X] || w[WORD_Y] || w[WORD_Z])) return GCODE_ERR_X_Y_AND_Z_WORDS_ALL_MISSING_WITH_G38_2;
  if (st->feed_mode == 1) return GCODE_ERR_CANNOT_PROBE_IN_INVERSE_TIME_FEED_MODE;
  if (st->comp_side != 0) return GCODE_ERR_CANNOT_PROBE_WITH_CUTTER_RADIUS_COMP_ON;
  if (st->feed_rate == 0) return GCODE_ERR_CANNOT_PROBE_WITH_ZERO_FEED_RATE;
  double end[6];
  if (int r = gcode_find_end_point(b, st, end)) return r;
  // An exact comparison: a rotary word is accepted as long as it leads to the present position.
  for (int i = 3; i < 6; ++i)
    if (end[i] != st->current_position[i]) return GCODE_ERR_CANNOT_MOVE_ROTARY_AXES_DURING_PROBING;
  CanonState* cs = st->canon;
  const bool external = cs->settings.external_data_handling != 0;
  // The same small distance in both units, 0.254 being 25.4 times 0.01. It serves as the shortest
  // probe allowed with external data and as the gap left before the target.
  const double step = st->length_units == 2 ? 0.254 : 0.01;
  const double distance =
      std::sqrt(std::pow(end[0] - st->current_position[0], 2) + std::pow(end[1] - st->current_position[1], 2) +
                std::pow(end[2] - st->current_position[2], 2));
  if (external && distance < step) return GCODE_ERR_START_POINT_TOO_CLOSE_TO_PROBE_POINT;
  // NaN marks the result as not known yet; gcode_probe_takeover replaces it with the canon's
  // value.
  st->parameters[5700] = std::nan("");
  double machine[6];
  for (int i = 0; i < 6; ++i) machine[i] = end[i] + cs->origin_offsets[i];
  canon_set_probe_target(cs, std::nan(""), machine);
  bool answered = false;
  if (external && !cs->request.pending) {
    double values[kRuntimeDataValues];
    if (canon_runtime_data_lookup(cs, CANON_CMD_STRAIGHT_PROBE, 9, values)) {
      answered = true;
      ++cs->external_data_cmd_count;
      const double factor = cs->length_factor;
      double trip[6], finish[6];
      // values[0] is the probe value, 1 to 6 the trip point and 10 to 15 the final position.
      for (int i = 0; i < 6; ++i) {
        trip[i] = values[1 + i];
        finish[i] = values[10 + i];
        if (i < 3) {
          const double expected_trip = end[i] + cs->origin_offsets[i];
          const double expected_end = cs->current_position[i] + cs->origin_offsets[i];
          // A reported coordinate within 0.001 of the expected one is replaced by it, so 12.4996
          // against an expected 12.5 counts as 12.5 and small deviations do not build up in the
          // position.
          if (std::fabs(trip[i] - expected_trip) <= 0.001) trip[i] = expected_trip;
          if (std::fabs(finish[i] - expected_end) <= 0.001) finish[i] = expected_end;
          trip[i] /= factor;
          finish[i] /= factor;
        }
        trip[i] -= cs->origin_offsets[i];
        finish[i] -= cs->origin_offsets[i];
      }
      double trip_machine[6];
      for (int i = 0; i < 6; ++i) trip_machine[i] = trip[i] + cs->origin_offsets[i];
      canon_set_probe_target(cs, values[0], trip_machine);
      std::memcpy(cs->current_position, finish, sizeof(finish));
      canon_straight_feed(cs, finish[0], finish[1], finish[2], finish[3], finish[4], finish[5]);
      canon_pad_to_block(cs, 1);
    }
  }
  if (!answered) {
    double stop[6];
    std::memcpy(stop, end, sizeof(stop));
    // A zero-length probe has no direction, and dividing by its distance would give NaN; the stop
    // point is then the target itself.
    if (distance > 0) {
      // Backs off from the target toward the start by one step: probing from Z10 to Z0 with step
      // 0.01 stops at Z0.01.
      for (int i = 0; i < 3; ++i) stop[i] = end[i] - (end[i] - st->current_position[i]) / distance * step;
    }
    canon_straight_probe(cs, code - 380, end[0], end[1], end[2], end[3], end[4], end[5]);
    std::memcpy(cs->current_position, stop, sizeof(stop));
  }
  st->motion_mode = code;
  st->probe_takeover = 1;
  return 0;
}

// Moves a locking rotary axis by itself. The block may name other axes only if their end equals
// the present position exactly; otherwise nothing is sent.
int index_move(GcodeBlock* b, InterpreterState* st, int axis) {
  double end[6];
  if (int r = gcode_find_end_point(b, st, end)) return r;
  for (int i = 0; i < 6; ++i) {
    if (i == axis) continue;
    if (end[i] != st->current_position[i]) return GCODE_ERR_BUG_INDEX_MOVE_NOT_ALONE;
  }
  return gcode_index_rotary_axis(axis, end[axis], st);
}

// A straight move of a canned cycle: (first, second, third) are the plane's own axes in program
// coordinates; the rotary axes stay where they are.
using CycleStraightMove = void (*)(CanonState*, double, double, double, double, double, double);
// The plane's axes are a cyclic shift of XYZ: plane 1 is X, Y, Z, plane 2 is Y, Z, X and plane 3
// is Z, X, Y. The point passes through scaling and rotation before it is sent, and
// st->current_position is not changed here. gcode_convert_motion refuses planes outside 1 to 3
// before it starts a cycle.
int cycle_move(CycleStraightMove move, InterpreterState* st, int32_t plane, double first, double second, double third) {
  double x, y, z;
  switch (plane) {
    case 1:
      x = first;
      y = second;
      z = third;
      break;
    case 2:
      y = first;
      z = second;
      x = third;
      break;
    case 3:
      z = first;
      x = second;
      y = third;
      break;
    default: return 0;
  }
  gcode_to_output(st, &x, &y, &z);
  const double* p = st->current_position;
  move(st->canon, x, y, z, p[3], p[4], p[5]);
  return 0;
}

}  // namespace

// Completes a probe and does nothing if none is outstanding. It must run before
// st->current_position is used again. Parameters 5701 to 5706 receive the target without offsets
// and 5711 to 5716 the one with them.
void gcode_probe_takeover(InterpreterState* st) {
  if (!st->probe_takeover) return;
  CanonState* cs = st->canon;
  std::memcpy(st->current_position, cs->current_position, sizeof(st->current_position));
  double* p = st->parameters;
  p[5700] = cs->probe_target.value;
  for (int i = 0; i < 6; ++i) {
    p[5701 + i] = cs->probe_target.target_less_offsets[i];
    p[5711 + i] = cs->probe_target.target[i];
  }
  st->probe_takeover = 0;
}

void gcode_apply_rotation(const InterpreterState* st, double v[3], bool back) {
  const double* a = st->rotation_angles;
  // The inverse takes the negated angles in the opposite order. With more than one nonzero angle,
  // keeping the forward order would not lead back to the same point.
  if (back) {
    rotate(v, 2, -a[2]);
    rotate(v, 1, -a[1]);
    rotate(v, 0, -a[0]);
  } else {
    rotate(v, 0, a[0]);
    rotate(v, 1, a[1]);
    rotate(v, 2, a[2]);
  }
}

// Scales about the scaling centre first and then rotates about the rotation centre. X12 with
// centre 10 and factor 2 becomes X14; a turn of 90 degrees about Z at the origin then takes (14,
// 0) to (0, 14). gcode_to_programmed undoes the steps in reverse, so a change to one needs the
// matching change in the other.
void gcode_to_output(const InterpreterState* st, double* x, double* y, double* z) {
  if (st->scaling_mode != 510 && !rotation_on(st)) return;  // the programmed frame is the output frame
  double v[3] = {*x, *y, *z};
  if (st->scaling_mode == 510)
    for (int i = 0; i < 3; ++i) v[i] = (v[i] - st->scale_center[i]) * st->scale_factors[i] + st->scale_center[i];
  if (rotation_on(st)) {
    for (int i = 0; i < 3; ++i) v[i] -= st->rotation_center[i];
    gcode_apply_rotation(st, v, false);
    for (int i = 0; i < 3; ++i) v[i] += st->rotation_center[i];
  }
  *x = v[0];
  *y = v[1];
  *z = v[2];
}

// Rotation is removed before scaling, the reverse of gcode_to_output. While scaling is on the
// factors must not be zero, as they are divisors here.
void gcode_to_programmed(const InterpreterState* st, double* x, double* y, double* z) {
  if (st->scaling_mode != 510 && !rotation_on(st)) return;  // the output frame is the programmed frame
  double v[3] = {*x, *y, *z};
  if (rotation_on(st)) {
    for (int i = 0; i < 3; ++i) v[i] -= st->rotation_center[i];
    gcode_apply_rotation(st, v, true);
    for (int i = 0; i < 3; ++i) v[i] += st->rotation_center[i];
  }
  if (st->scaling_mode == 510)
    for (int i = 0; i < 3; ++i) v[i] = (v[i] - st->scale_center[i]) / st->scale_factors[i] + st->scale_center[i];
  *x = v[0];
  *y = v[1];
  *z = v[2];
}

// Chooses which turn of a rotary axis to approach. The word is passed beside the target because
// offsets may already have changed the target's sign, while mode 3 takes its direction from the
// sign as programmed.
int gcode_rotary_rollover(int32_t mode, double modulo, double word, double target, double current, double* out) {
  // Tested before the mode, so a bad modulo is refused even in mode 0; NaN fails the comparison as
  // well.
  if (!(modulo > 0)) return GCODE_ERR_INVALID_ROTARY_AXIS_MODULO;
  auto rem = [modulo](double v) {
    // fmod keeps the sign of its argument, so negative angles are lifted into the range from 0 up
    // to the modulo: -90 becomes 270.
    double r = std::fmod(v, modulo);
    if (r < 0) r += modulo;
    return r;
  };
  // Start of the turn the axis is in now; floor makes it work below zero too. With modulo 360, 400
  // gives 360 and -10 gives -360.
  const double turn_start = std::floor(current / modulo) * modulo;
  switch (mode) {
    case 0: *out = target; return 0;
    // Stays within the present turn, whatever the distance: from 400, a target of 10 gives 370.
    case 1: *out = turn_start + rem(target); return 0;
    // Shortest way round: from 350 to 10 the difference is -340, more than half a turn, so it
    // becomes +20 and the result is 370. A difference of exactly half a turn keeps its sign.
    case 2: {
      double d = std::fmod(turn_start + rem(target) - current, modulo);
      if (std::fabs(d) > modulo / 2) d = d > 0 ? d - modulo : d + modulo;
      *out = current + d;
      return 0;
    }
    // The sign of the word sets the direction and its magnitude the angle. From 350, a word of 10
    // goes forward to 370 and -10 goes back to 10. signbit is used because it tells -0 from 0:
    // from 350, 0 leads to 360 and -0 to 0.
    case 3: {
      double v = turn_start + std::fabs(target);
      if (!std::signbit(word) && v < current) v += modulo;
      if (std::signbit(word) && v > current) v -= modulo;
      *out = v;
      return 0;
    }
    default: *out = 0; return GCODE_ERR_INVALID_ROTARY_AXIS_ROLLOVER_MODE;
  }
}

// x, y and z hold the current point on entry, and the two axes of the plane are overwritten with
// the result. Incremental values add to the present radius and angle: from (3, 4), a radius of 5
// gives radius 10 and the point (6, 8). In absolute mode a missing word keeps its present value.
int gcode_polar_point(bool incremental, int32_t plane, bool radius_given, bool angle_given, double radius, double angle,
                      double* x, double* y, double* z) {
  double *first, *second;
  switch (plane) {
    case 1:
      first = x;
      second = y;
      break;
    case 2:
      first = y;
      second = z;
      break;
    case 3:
      first = z;
      second = x;
      break;
    default: return GCODE_ERR_PLANE_NOT_XY_YZ_OR_XZ;
  }
  // At the origin the angle is undefined, so cases that would need the present one are refused. An
  // absolute angle without a radius is still accepted and keeps radius 0.
  const bool at_origin = *first == 0 && *second == 0;
  const double current_radius = std::hypot(*first, *second);
  const double current_angle = std::atan2(*second, *first) / kRad;
  double r = radius, a = angle;
  if (incremental) {
    if (at_origin) return GCODE_ERR_MUST_SPECIFY_ANGLE_IN_POLAR_COORDINATE_IF_AT_THE_ORIGIN;
    r = radius_given ? current_radius + radius : current_radius;
    a = angle_given ? current_angle + angle : current_angle;
  } else if (!angle_given) {
    if (at_origin) return GCODE_ERR_MUST_SPECIFY_ANGLE_IN_POLAR_COORDINATE_IF_AT_THE_ORIGIN;
    a = current_angle;
  } else if (!radius_given) {
    r = current_radius;
  }
  *first = r * std::cos(a * kRad);
  *second = r * std::sin(a * kRad);
  return 0;
}

// Computes where the block leads, in the output frame, without moving anything. Axes without a
// word keep their programmed coordinate, yet under rotation they may still move in the output
// frame. out is written only on success.
int gcode_find_end_point(GcodeBlock* b, InterpreterState* st, double out[6]) {
  const uint8_t* w = b->word_given;
  const double* v = b->word_value;
  const bool polar = w[WORD_POLAR_RADIUS] || w[WORD_POLAR_ANGLE];
  double p[6];
  std::memcpy(p, st->current_position, sizeof(p));
  const double modulo = rollover_modulo(st);
  if (b->machine_coordinates || b->g_modes[G_GROUP_NON_MODAL] == 530) {
    gcode_message(st, "interpreter: offsets temporarily suspended");
    if (polar) return GCODE_ERR_CANNOT_USE_G53_WITH_POLAR_COORDINATES;
    for (int i = 0; i < 6; ++i) {
      if (!w[kAxisWords[i]]) continue;
      // Machine coordinates are brought into the current system by taking off every offset: word
      // 100 with origin offset 20 and tool offset 5 gives 75. This branch skips distance mode,
      // scaling and rotation.
      const double target =
          v[kAxisWords[i]] - st->origin_offsets[i] - st->axis_offsets[i] - st->tool_offsets[i] - st->local_offsets[i];
      if (i < 3) {
        p[i] = target;
      } else if (int r = gcode_rotary_rollover(rollover_mode(st, i - 3), modulo, v[kAxisWords[i]], target,
                                               st->current_position[i], &p[i])) {
        return r;
      }
    }
    std::memcpy(out, p, sizeof(p));
    return 0;
  }
  // With compensation active current_position is the shifted tool centre. Building on it would
  // carry the radius offset into unnamed axes and incremental words, so the two plane axes start
  // from the contour point instead.
  if (st->comp_side != 0 && !st->comp_first_move) {
    plane_geometry::PlaneAxes ax{0, 1, 2};
    plane_geometry::plane_axes(st->plane, &ax);  // XY unless YZ or XZ
    const int i1 = ax.first, i2 = ax.second;
    p[i1] = st->program_point[i1];
    p[i2] = st->program_point[i2];
  }
  gcode_to_programmed(st, &p[0], &p[1], &p[2]);
  const bool incremental = st->distance_mode == 1;
  for (int i = 0; i < 3; ++i)
    if (w[kAxisWords[i]]) p[i] = incremental ? p[i] + v[kAxisWords[i]] : v[kAxisWords[i]];
  if (polar) {
    // In absolute mode a linear word in the polar plane would compete with the polar result. In
    // incremental mode both are allowed: the linear words shift the point first and the polar step
    // starts from there.
    if (!incremental) {
      if (st->plane == 1 && (w[WORD_X] || w[WORD_Y]))
        return GCODE_ERR_CANNOT_SPECIFY_X_Y_WITH_POLAR_COORDINATES_WHILE_IN_X_Y_PLANE;
      if (st->plane == 2 && (w[WORD_Y] || w[WORD_Z]))
        return GCODE_ERR_CANNOT_SPECIFY_Y_Z_WITH_POLAR_COORDINATES_WHILE_IN_Y_Z_PLANE;
      if (st->plane == 3 && (w[WORD_X] || w[WORD_Z]))
        return GCODE_ERR_CANNOT_SPECIFY_X_Z_WITH_POLAR_COORDINATES_WHILE_IN_X_Z_PLANE;
    }
    if (int r = gcode_polar_point(incremental, st->plane, w[WORD_POLAR_RADIUS], w[WORD_POLAR_ANGLE], b->polar_radius,
                                  b->polar_angle, &p[0], &p[1], &p[2]))
      return r;
  }
  for (int i = 3; i < 6; ++i) {
    if (!w[kAxisWords[i]]) continue;
    const double word = v[kAxisWords[i]];
    // Incremental rotary words are added as they are, without rollover, so a word of 720 makes two
    // full turns.
    if (incremental)
      p[i] += word;
    else if (int r =
                 gcode_rotary_rollover(rollover_mode(st, i - 3), modulo, word, word, st->current_position[i], &p[i]))
      return r;
  }
  gcode_to_output(st, &p[0], &p[1], &p[2]);
  std::memcpy(out, p, sizeof(p));
  return 0;
}

int gcode_machine_to_programmed(InterpreterState* st, const double machine[6], double out[6]) {
  double v[3];
  for (int i = 0; i < 3; ++i) v[i] = machine[i] / st->scale_factors[i] - st->scale_center[i];
  rotate(v, 0, -st->rotation_angles[0]);
  rotate(v, 1, -st->rotation_angles[1]);
  rotate(v, 2, -st->rotation_angles[2]);
  for (int i = 0; i < 3; ++i)
    out[i] = v[i] - st->rotation_center[i] - st->origin_offsets[i] - st->axis_offsets[i] - st->local_offsets[i] -
             st->tool_offsets[i];
  const double modulo = rollover_modulo(st);
  for (int i = 3; i < 6; ++i) {
    const double target =
        machine[i] - st->origin_offsets[i] - st->axis_offsets[i] - st->local_offsets[i] - st->tool_offsets[i];
    // current_position picks the turn, so it must already hold the point from which the axis will
    // move. The unshifted machine value serves as the word whose sign mode 3 reads.
    if (int r = gcode_rotary_rollover(rollover_mode(st, i - 3), modulo, machine[i], target, st->current_position[i],
                                      &out[i]))
      return r;
  }
  return 0;
}

// Rotary travel counts only when no linear axis moves: 3 in X, 4 in Y and 90 in A give 5, while 90
// in A alone gives 90.
double gcode_move_length(const double end[6], const double start[6]) {
  const double dx = end[0] - start[0], dy = end[1] - start[1], dz = end[2] - start[2];
  const double da = end[3] - start[3], db = end[4] - start[4], dc = end[5] - start[5];
  if (dx != 0 || dy != 0 || dz != 0 || (da == 0 && db == 0 && dc == 0)) return std::sqrt(dx * dx + dy * dy + dz * dz);
  return std::sqrt(da * da + db * db + dc * dc);
}

// Signed angle in radians, positive for counterclockwise. The magnitude of turns counts the
// revolutions begun, so 1 means at most one full circle. Around the origin from (1, 0) to (0, 1),
// turns 1 gives pi/2, 2 gives pi/2 + 2 pi and -1 gives -3 pi/2.
double gcode_arc_sweep(double s1, double s2, double c1, double c2, double e1, double e2, int32_t turns) {
  if (turns == 0) return 0;
  double start = std::atan2(s2 - c2, s1 - c1);
  double end = std::atan2(e2 - c2, e1 - c1);
  if (turns < 0) {
    // The comparison includes equality, here and in the counterclockwise case, so coinciding start
    // and end angles give a full circle instead of no motion.
    if (end >= start) start += 2 * M_PI;
    return end - start + 2 * M_PI * (turns + 1);
  }
  if (end <= start) end += 2 * M_PI;
  return end - start + 2 * M_PI * (turns - 1);
}

// The radius is taken from the start point. A helix is measured as if unrolled: a flat length of 3
// with a Z change of 4 gives 5.
double gcode_arc_length(double s1, double s2, double c1, double c2, double e1, double e2, int32_t turns,
                        double z_change) {
  const double radius = std::hypot(s1 - c1, s2 - c2);
  const double flat = radius * std::fabs(gcode_arc_sweep(s1, s2, c1, c2, e1, e2, turns));
  return z_change == 0 ? flat : std::sqrt(flat * flat + z_change * z_change);
}

// Returns -1 when inverse time mode is off, 0 when a feed was queued, or an error. F is the
// reciprocal of the move's time, so the feed is length times F: length 5 with F2 gives 10.
int gcode_inverse_time_feed_line(const double end[6], GcodeBlock* b, InterpreterState* st) {
  if (st->feed_mode != 1) return -1;
  double start[6];
  std::memcpy(start, st->current_position, sizeof(start));
  // Once the entry move is done the length is measured along the programmed contour, not from the
  // shifted tool centre.
  if (st->comp_side != 0 && !st->comp_first_move) std::memcpy(start, st->program_point, sizeof(double) * 3);
  double rate = gcode_move_length(end, start) * b->word_value[WORD_F];
  // Keeps very short or zero-length moves from asking for a feed of zero.
  if (rate < 0.1) rate = 0.1;
  if (int r = gcode_queue_feed_rate(st, rate)) return r;
  st->feed_rate = rate;
  return 0;
}

int gcode_cycle_feed(InterpreterState* st, int32_t plane, double first, double second, double third) {
  return cycle_move(canon_straight_feed, st, plane, first, second, third);
}

int gcode_cycle_traverse(InterpreterState* st, int32_t plane, double first, double second, double third) {
  return cycle_move(canon_straight_traverse, st, plane, first, second, third);
}

// Turns one rotary axis, numbered 3 to 5, with a traverse bracketed by the lock and unlock calls,
// while the other axes hold their position. The call goes directly to the canon and not through
// the queue.
int gcode_index_rotary_axis(int32_t axis, double target, InterpreterState* st) {
  CanonState* cs = st->canon;
  double rotary[3] = {st->current_position[3], st->current_position[4], st->current_position[5]};
  rotary[axis - 3] = target;
  // Mode and tolerances are read before the switch because they are put back afterwards; if mode 2
  // is already active, neither call is made.
  const int32_t mode = cs->motion_control_mode;
  const double t1 = cs->tolerances[0], t2 = cs->tolerances[1];
  const bool switched = mode != 2;
  if (switched) canon_set_motion_control_mode(cs, 2, 0, 0);
  canon_lock_rotary_axis(cs, axis);
  const double* p = st->current_position;
  canon_straight_traverse(cs, p[0], p[1], p[2], rotary[0], rotary[1], rotary[2]);
  canon_unlock_rotary_axis(cs, axis);
  if (switched) canon_set_motion_control_mode(cs, mode, t1, t2);
  for (int i = 0; i < 3; ++i) st->current_position[3 + i] = rotary[i];
  return 0;
}

int gcode_convert_motion(int32_t code, GcodeBlock* b, InterpreterState* st) {
  const bool cycle = code == 730 || (code >= 801 && code <= 899);
  // Any other motion ends a run of cycles. G80 does so as well, since 800 lies outside the cycle
  // range.
  if (!cycle) st->cycle_initial_level_set = 0;
  for (int i = 0; i < 3; ++i)
    if (b->word_given[WORD_A + i] && st->settings.locking_indexer[i] != -1) return index_move(b, st, 3 + i);
  switch (code) {
    case 0:
    case 10:
    case 90: {
      if (code != 0) {
        if (st->feed_mode == 0 && st->feed_rate == 0) return GCODE_ERR_CANNOT_DO_G1_WITH_ZERO_FEED_RATE;
        if (st->feed_mode == 1 && !b->word_given[WORD_F]) return GCODE_ERR_F_WORD_MISSING_WITH_INVERSE_TIME_G1_MOVE;
      }
      // Code 90 applies to its own block only, so the modal motion stays what it was.
      if (code != 90) st->motion_mode = code;
      double end[6];
      if (int r = gcode_find_end_point(b, st, end)) return r;
      // With a tool radius of zero there is nothing to offset, and the block runs as an ordinary
      // straight move.
      if (st->comp_side != 0 && st->comp_radius > 0) {
        if (b->machine_coordinates || b->g_modes[G_GROUP_NON_MODAL] == 530)
          return GCODE_ERR_CANNOT_USE_G53_WITH_CUTTER_RADIUS_COMP;
        if (st->comp_first_move) return entry_move(code, b, st, end);
        return gcode_convert_straight_comp(code, b, st, end);
      }
      return straight_move(code, b, st, end);
    }
    case 20:
    case 30:
      // An arc stays an arc in its own plane only if the rotation turns within that plane.
      if (st->rotation_mode == 680 && st->plane != st->rotation_plane)
        return GCODE_ERR_DIFFERENT_PLANE_USED_FOR_G68_AND_G2_OR_G3;
      if (st->rotation_mode == 682) return GCODE_ERR_ARCS_ON_CUSTOM_PLANE_NOT_SUPPORTED;
      return gcode_convert_arc(code, b, st);
    case 382:
    case 383:
    case 384:
    case 385: return probe(code, b, st);
    case 800:
      gcode_message(st, "interpreter: motion mode set to none");
      st->motion_mode = 800;
      return 0;
    default: break;
  }
  if (!cycle) return GCODE_ERR_UNKNOWN_MOTION_CODE;
  if (st->feed_rate == 0) return GCODE_ERR_CANNOT_USE_CYCLES_WITH_0_FEED;
  if (st->feed_mode == 1) return GCODE_ERR_CANNOT_USE_INVERSE_TIME_RATE_WITH_CYCLES;
  if (st->comp_side != 0) return GCODE_ERR_CANNOT_USE_CANNED_CYCLES_WITH_CUTTER_COMPENSATION_ON;
  // R may be left out only when the same cycle repeats, which is why motion_mode is not updated
  // until the end. The remembered value is written into the block so that gcode_convert_cycle
  // finds it like a programmed one.
  if (!b->word_given[WORD_R]) {
    if (st->motion_mode != code) return GCODE_ERR_R_CLEARANCE_PLANE_UNSPECIFIED_IN_CYCLE;
    b->word_given[WORD_R] = 1;
    b->word_value[WORD_R] = st->cycle_r;
  }
  int32_t repeats = 1;
  if (b->word_given[WORD_L]) {
    const double l = b->word_value[WORD_L];
    const double r = std::nearbyint(l);
    // Allows for rounding in the number: 2.00005 counts as 2, while 2.5 is refused.
    if (std::fabs(l - r) > 0.0001) return GCODE_ERR_L_VALUE_NOT_AN_INTEGER;
    if (r == 0) return GCODE_ERR_CANNOT_DO_ZERO_REPEATS_OF_CYCLE;
    repeats = static_cast<int32_t>(r);
  }
  if (st->plane < 1 || st->plane > 3) return GCODE_ERR_PLANE_NOT_XY_YZ_OR_XZ;
  if (int r = gcode_convert_cycle(code, b, st)) return r;
  st->cycle_l = repeats;
  st->cycle_r = b->word_value[WORD_R];
  st->motion_mode = code;
  return 0;
}

// Travels in two stages, first to the point given by the block's words, then to the stored
// reference position. Both traverses go directly to the canon.
int gcode_convert_home(int32_t code, GcodeBlock* b, InterpreterState* st) {
  double intermediate[6];
  if (int r = gcode_find_end_point(b, st, intermediate)) return r;
  if (st->comp_side != 0) return GCODE_ERR_CANNOT_USE_G28_OR_G30_WITH_CUTTER_RADIUS_COMP;
  // Locking axes are turned one by one beforehand. gcode_index_rotary_axis updates
  // current_position, so the common traverse that follows no longer changes them.
  for (int i = 0; i < 3; ++i)
    if (intermediate[3 + i] != st->current_position[3 + i] && st->settings.locking_indexer[i] != -1)
      gcode_index_rotary_axis(3 + i, intermediate[3 + i], st);
  CanonState* cs = st->canon;
  canon_straight_traverse(cs, intermediate[0], intermediate[1], intermediate[2], intermediate[3], intermediate[4],
                          intermediate[5]);
  std::memcpy(st->current_position, intermediate, sizeof(intermediate));
  const int base = code == 280 ? 5161 : 5181;
  double stored[6];
  const double k = cs->length_factor * gcode_unit_factor(st);
  for (int i = 0; i < 6; ++i) {
    const double v = st->parameters[base + i];
    // An unset parameter counts as 0. The unit conversion applies to the linear axes only, as
    // angles do not depend on the length unit.
    stored[i] = std::isnan(v) ? 0 : (i < 3 ? v * k : v);
  }
  double home[6];
  // Called after current_position has moved to the intermediate point, so that the rollover picks
  // its turn from there.
  if (int r = gcode_machine_to_programmed(st, stored, home)) return r;
  bool any = false;
  for (int i = 0; i < 6; ++i) any = any || b->word_given[kAxisWords[i]];
  double target[6];
  // Without axis words every axis goes home. With Z alone, for example, only Z continues to its
  // reference position and the others stay at the intermediate point.
  for (int i = 0; i < 6; ++i) target[i] = (!any || b->word_given[kAxisWords[i]]) ? home[i] : intermediate[i];
  for (int i = 0; i < 3; ++i)
    if (target[3 + i] != st->current_position[3 + i] && st->settings.locking_indexer[i] != -1)
      gcode_index_rotary_axis(3 + i, target[3 + i], st);
  canon_straight_traverse(cs, target[0], target[1], target[2], target[3], target[4], target[5]);
  std::memcpy(st->current_position, target, sizeof(target));
  return 0;
}
