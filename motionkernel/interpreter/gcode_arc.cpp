// Arc moves (G2, G3) in centre and radius format, without and with cutter radius compensation.
//
// An arc works in the order of the selected plane: (first, second, axis) is (X, Y, Z) in XY,
// (Y, Z, X) in YZ and (Z, X, Y) in XZ; the centre words are (I, J), (J, K) and (K, I). Points are
// in the output frame (after scaling and rotation), like the current position.
#include <cmath>
#include <cstring>

#include "gcode.h"
#include "gcode_plane_geometry.h"

using namespace plane_geometry;

namespace {

// Settings and block values one arc needs.
struct ArcInput {
  int32_t motion;  // 20 clockwise, 30 counterclockwise
  PlaneAxes axes;
  // Where the tool is when the block begins. With compensation on this is the tool centre, not the
  // programmed corner; arc_comp_next takes the corner from the state instead.
  Point2 start;
  // Programmed end, before any shift by the tool radius.
  Point2 end;
  double end_axis;
  double abc[3];
  // In absolute centre mode these hold the centre point itself, not a distance from the start.
  double offset_first, offset_second;  // centre words, transformed into the output frame
  bool radius_format;
  double radius;  // R word, scaled
};

double radius_tolerance(const InterpreterState* st) {
  // The factor turns a setting in millimetres into program units: 0.0254 stays 0.0254 in
  // millimetre mode and becomes 0.001 in inch mode.
  return st->settings.arc_radius_tolerance * gcode_unit_factor(st);
}

// Indexed by plane - 1. The order in each row must match the (first, second) axes of that plane,
// since the two values are used as its coordinates.
const int kCenterWords[3][2] = {{WORD_I, WORD_J}, {WORD_J, WORD_K}, {WORD_K, WORD_I}};

// The turn count with its sign reversed when the scaling mirrors the plane.
int32_t turn_sign(const InterpreterState* st, int32_t turn) {
  // Without scaling no factor can mirror the plane, so the factors are not looked at.
  if (st->scaling_mode != 510) return turn;
  int u = 0, v = 1;
  if (st->plane == 2) {
    u = 1;
    v = 2;
  } else if (st->plane == 3) {
    u = 0;
    v = 2;
  }
  // Mirroring one axis of the plane reverses the sense of rotation; mirroring both amounts to a
  // half turn and keeps it. Factors -1 and 1 turn -1 into 1, while -1 and -1 leave it alone.
  const bool mirrored = std::signbit(st->scale_factors[u]) != std::signbit(st->scale_factors[v]);
  return mirrored ? -turn : turn;
}

// Scaling and rotation of the centre words I, J, K; x, y, z is the current point.
void transform_offsets(const InterpreterState* st, const double here[3], double ijk[3]) {
  // Incremental words are added to the current point in program coordinates, the sum is sent
  // through the full transform, and the current point is taken off again. What remains is the
  // offset in the output frame. Transforming the bare offset would treat it as a point and shift
  // it by the centres of scaling and rotation.
  if (st->ijk_distance_mode != 0) {
    double p[3] = {here[0], here[1], here[2]};
    gcode_to_programmed(st, &p[0], &p[1], &p[2]);
    for (int i = 0; i < 3; ++i) p[i] += ijk[i];
    gcode_to_output(st, &p[0], &p[1], &p[2]);
    for (int i = 0; i < 3; ++i) ijk[i] = p[i] - here[i];
  } else {
    // Absolute words already name a point, so they take the same transform as an end point.
    gcode_to_output(st, &ijk[0], &ijk[1], &ijk[2]);
  }
}

double scaled_radius(const InterpreterState* st, const PlaneAxes& axes, double r) {
  return st->scaling_mode == 510 ? r * st->scale_factors[axes.first] : r;
}

// Centre of an R-format arc from start to end.
int center_from_radius(int32_t motion, Point2 s, Point2 e, double radius, int32_t turns, Point2* center,
                       int32_t* turn) {
  // Start and end coincide for a full circle, and then infinitely many centres fit the same
  // radius; such an arc needs centre words.
  if (s.a == e.a && s.b == e.b) return GCODE_ERR_CURRENT_POINT_SAME_AS_END_POINT_OF_ARC;
  const Point2 mid{(s.a + e.a) / 2, (s.b + e.b) / 2};
  const double r = std::fabs(radius);
  double half = distance(mid, e);
  // Half the chord over the radius. R0 gives infinity here, or a NaN, and the negated test below
  // turns both away.
  const double ratio = half / r;
  if (!(ratio <= 1.000000000001)) return GCODE_ERR_ARC_RADIUS_TOO_SMALL_TO_REACH_END_POINT;
  // Near a half circle, half becomes exactly r. This puts the centre on the chord's midpoint and
  // keeps asin from getting an argument just above 1, which would give a NaN.
  if (ratio > 0.999999999999) half = r;
  // A positive R asks for the arc of at most half a turn, a negative R for the longer one. For G2
  // from (0,0) to (8,0) with R5, half is 4 and the centre lies 3 from the midpoint (4,0): on the
  // right at (4,-3), or at (4,3) with R-5.
  const bool right = (motion == 20 && radius > 0) || (motion == 30 && radius < 0);
  const double theta = direction(s, e) + (right ? -kPi / 2 : kPi / 2);
  *center = along(mid, std::cos(std::asin(half / r)) * r, theta);
  *turn = motion == 20 ? -turns : turns;
  return 0;
}

// Centre from the centre words, checked against both ends.
int center_from_words(const InterpreterState* st, const ArcInput& in, Point2 s, int32_t turns, Point2* center,
                      int32_t* turn) {
  // Incremental words count from s, which under compensation is the programmed corner and not the
  // tool position.
  if (st->ijk_distance_mode != 0)
    *center = {s.a + in.offset_first, s.b + in.offset_second};
  else
    *center = {in.offset_first, in.offset_second};
  const double r_start = distance(*center, s), r_end = distance(*center, in.end);
  if (!(r_start != 0) || !(r_end != 0)) return GCODE_ERR_ZERO_RADIUS_ARC;
  // Both ends must lie on the same circle within the tolerance, because the words fix the centre
  // and the end point independently.
  if (std::fabs(r_end - r_start) > radius_tolerance(st))
    return GCODE_ERR_RADIUS_TO_END_OF_ARC_DIFFERS_FROM_RADIUS_TO_START;
  if (in.motion == 20)
    *turn = -turns;
  else if (in.motion == 30)
    *turn = turns;
  else
    return GCODE_ERR_CODE_NOT_G2_OR_G3;
  return 0;
}

// Without a P word the arc makes one turn; otherwise whole_turns supplies the count or an error
// code.
int turns_of(const GcodeBlock* b, int32_t* turns) {
  *turns = 1;
  if (!b->word_given[WORD_P]) return 0;
  return whole_turns(b->word_value[WORD_P], turns);
}

// Inverse-time feed of an arc from start around centre to end.
int arc_feed_rate(InterpreterState* st, const GcodeBlock* b, Point2 s, Point2 c, Point2 e, int32_t turn,
                  double axis_change) {
  // Only in inverse-time mode does the feed depend on the length of the move, so the other modes
  // have nothing to compute here.
  if (st->feed_mode != 1) return 0;
  return inverse_time_feed(st, b, gcode_arc_length(s.a, s.b, c.a, c.b, e.a, e.b, turn, axis_change));
}

// Overwrites the current position, so callers must first read whatever they need of the old one,
// such as the start on the plane's axis.
void take_position(InterpreterState* st, const ArcInput& in, Point2 end) {
  put(in.axes, st->current_position, end, in.end_axis);
  for (int i = 0; i < 3; ++i) st->current_position[3 + i] = in.abc[i];
}

// Arc without compensation: the programmed end is the tool's end. The position is taken over only
// after the queue has accepted the entry, so an error leaves it as it was.
int arc_plain(InterpreterState* st, const GcodeBlock* b, const ArcInput& in) {
  int32_t turns;
  if (int r = turns_of(b, &turns)) return r;
  Point2 center;
  int32_t turn;
  if (in.radius_format) {
    if (int r = center_from_radius(in.motion, in.start, in.end, in.radius, turns, &center, &turn)) return r;
  } else if (int r = center_from_words(st, in, in.start, turns, &center, &turn)) {
    return r;
  }
  // The centre is already in the output frame, so only the direction is left to adapt to
  // mirroring.
  turn = turn_sign(st, turn);
  const double axis_start = st->current_position[in.axes.axis];
  if (int r = arc_feed_rate(st, b, in.start, center, in.end, turn, in.end_axis - axis_start)) return r;
  if (int r = gcode_queue_append(st, arc_entry(0, in.end, center, turn, in.end_axis, in.abc))) return r;
  take_position(st, in, in.end);
  return 0;
}

// Side 2 is left of the path and side 1 right. Left of a counterclockwise arc and right of a
// clockwise one is where the centre lies, so there the tool path has the smaller radius.
bool tool_inside(const InterpreterState* st, int32_t motion) {
  return (st->comp_side == 2 && motion == 30) || (st->comp_side == 1 && motion == 20);
}

// First compensated move is an arc: it starts where the tool is.
int arc_comp_first(InterpreterState* st, const GcodeBlock* b, const ArcInput& in) {
  const double rc = st->comp_radius;
  const Point2 s = in.start, e = in.end;
  const bool inside = tool_inside(st, in.motion);
  // The tool must start more than its own radius away from the programmed end, or it would already
  // cover that point.
  if (!(distance(s, e) > rc)) return GCODE_ERR_CUTTER_GOUGING_WITH_CUTTER_RADIUS_COMP;
  Point2 center;
  int32_t turn;
  if (!in.radius_format) {
    if (st->ijk_distance_mode != 0)
      center = {s.a + in.offset_first, s.b + in.offset_second};
    else
      center = {in.offset_first, in.offset_second};
    const double r_start = distance(center, s);
    // The start is a tool position and the end a programmed point, so the end radius is first
    // converted to the tool path. With tool radius 2 on the inside and an end 10 from the centre,
    // the start must be 8 from it.
    const double r_end = distance(center, e) + (inside ? -rc : rc);
    if (!(std::fabs(r_end - r_start) <= radius_tolerance(st)))
      return GCODE_ERR_RADIUS_TO_END_OF_ARC_DIFFERS_FROM_RADIUS_TO_START;
    if (in.motion == 20)
      turn = -1;
    else if (in.motion == 30)
      turn = 1;
    else
      return GCODE_ERR_CODE_NOT_G2_OR_G3;
  } else {
    const double big_r = std::fabs(in.radius);
    // On the inside a tool as large as the arc cannot follow it; the tool path's radius would be
    // zero or negative.
    if (inside && big_r <= rc) return GCODE_ERR_TOOL_RADIUS_NOT_LESS_THAN_ARC_RADIUS_WITH_COMP;
    const double comp_r = inside ? big_r - rc : big_r + rc;
    const double d = distance(s, e);
    if (d > comp_r + big_r) return GCODE_ERR_RADIUS_TOO_SMALL_TO_REACH_END_POINT;
    // The start, the programmed end and the centre form a triangle with sides d, comp_r and big_r;
    // a is the distance along the chord from the start to the foot of the centre. With d 5, comp_r
    // 6 and big_r 5, a is 3.6 and the centre lies 4.8 off the chord.
    const double a = (d * d + comp_r * comp_r - big_r * big_r) / (2 * d);
    // No height is left above the chord, so the sides form no usable triangle. The test also
    // protects the square root below.
    if (!(comp_r * comp_r > a * a)) return GCODE_ERR_IN_TOOL_RADIUS_COMP;
    const double chord = direction(s, e);
    const bool left = (in.motion == 30 && in.radius > 0) || (in.motion == 20 && in.radius < 0);
    center = along(along(s, a, chord), std::sqrt(comp_r * comp_r - a * a), chord + (left ? kPi / 2 : -kPi / 2));
    turn = in.motion == 20 ? -1 : 1;
  }
  turn = turn_sign(st, turn);
  const double g = inside ? direction(e, center) : direction(center, e);
  // Shifts the programmed end by the tool radius along the arc's own radius, towards the centre on
  // the inside and away from it on the outside.
  const Point2 end = along(e, rc, g);
  const int32_t option = st->settings.cutter_comp_option;

  // Everything that can fail is known before anything is written.
  Point2 entry_center = center;
  double sweep = 0;
  if (option == 2) {
    // Option 2 replaces the arc by one that starts at the tool and ends tangent to the programmed
    // arc. Its centre therefore lies on the line from end to center, equally far from end and s.
    // If c is near 0 that centre moves off to infinity.
    const double c = std::cos(direction(end, s) - direction(end, center));
    if (std::fabs(c) < 0.0001) return GCODE_ERR_TOOL_RADIUS_NOT_LESS_THAN_ARC_RADIUS_WITH_COMP;
    // Half the distance from end to s, divided by the cosine, is the radius of that circle. A
    // distance of 5 and a cosine of 0.8 give 3.125.
    const double radius = distance(end, s) / 2 / c;
    entry_center = along(end, radius, direction(end, center));
    // A negative cosine gives a negative radius, which means the centre would lie on the wrong
    // side; the comparison with a true distance rejects it.
    if (std::fabs(radius - distance(entry_center, s)) > radius_tolerance(st)) return GCODE_ERR_IN_TOOL_RADIUS_COMP;
    sweep = gcode_arc_sweep(s.a, s.b, entry_center.a, entry_center.b, end.a, end.b, turn);
  }
  if (int r = arc_feed_rate(st, b, s, center, end, turn, in.end_axis - st->current_position[in.axes.axis])) return r;

  // A lathe tool with a tip orientation first takes its tip shift at the start point.
  if (st->plane == 3 && st->comp_orientation != 0 && st->comp_orientation != 9) {
    const double* p = st->current_position;
    // Moves still held in the queue must go out before this direct move, or the order of motion
    // would change.
    if (option == 2) gcode_queue_flush(st);
    // X, Y and Z keep their current values, while A, B and C already go to the end values of the
    // block.
    if (int r = canon_straight_move(st->canon, 10, p[0], p[1], p[2], in.abc[0], in.abc[1], in.abc[2])) return r;
  }
  if (option == 2) {
    continue_from(st, s);
    // The arc is held back so that the next block can still correct its end if the corner turns
    // out concave.
    if (int r = hold_back(st, arc_entry(sweep, end, entry_center, turn, in.end_axis, in.abc))) return r;
  } else if (int r = gcode_queue_append(st, arc_entry(0, end, center, turn, in.end_axis, in.abc))) {
    return r;
  }
  // From here on two points are tracked: program_point is the programmed corner, current_position
  // the tool centre beside it. The next compensated arc derives its corner from both.
  put(in.axes, st->program_point, e, in.end_axis);
  for (int i = 0; i < 3; ++i) st->program_point[3 + i] = in.abc[i];
  // Sends the next arc to arc_comp_next.
  st->comp_first_move = 0;
  take_position(st, in, end);
  return 0;
}

// Meeting point of the compensated arc with the path of the last queued move (option 2).
int look_back(InterpreterState* st, Point2 center, int32_t turn, double delta, double arc_r, double comp_r,
              double alpha, bool inside, Point2* meet) {
  // The caller passes delta as the corner angle, arc_r as the programmed radius, comp_r as the
  // radius of the tool path and alpha as the direction from the corner to the tool.
  const double rc = st->comp_radius;
  const bool left = st->comp_side == 2;
  const CanonQueueEntry* last = gcode_queue_last_move(st);
  if (last && last->kind == QUEUE_ARC_FEED) {
    const Point2 c1{last->arc.center1, last->arc.center2}, e1{last->arc.end1, last->arc.end2};
    const int32_t t1 = last->arc.rotation;
    const double r1 = distance(c1, e1), d = distance(c1, center);
    // Circles with a common centre have no single meeting point, and both values are divisors
    // below.
    if (r1 == 0 || d == 0) return GCODE_ERR_CUTTER_GOUGING_WITH_CUTTER_RADIUS_COMP;
    // Law of cosines at the previous centre. With r1 5, d 6 and comp_r 5 the cosine is 0.6, so the
    // circles meet 3 along the line of centres and 4 to either side.
    const double cos_g = (d * d + r1 * r1 - comp_r * comp_r) / (2 * r1 * d);
    // The circles do not meet, so no point exists where one tool path could pass into the other.
    if (!(cos_g >= -1 && cos_g <= 1)) return GCODE_ERR_CUTTER_GOUGING_WITH_CUTTER_RADIUS_COMP;
    const double g = std::acos(cos_g), bdir = direction(c1, center);
    bool plus;
    // Two circles cross at two points; the compensation side and the two directions of rotation
    // choose the one at this corner.
    if (left)
      plus = (t1 > 0 && turn > 0) || (t1 <= 0 && turn <= 0);
    else
      plus = (t1 >= 0 && turn <= 0) || (t1 < 0 && turn > 0);
    *meet = along(c1, r1, plus ? bdir + g : bdir - g);
    return 0;
  }
  // Reached for a straight previous move, and also when no queued move is found. The tool stands
  // at a right angle to that path, so a quarter turn from alpha gives its direction.
  const double path = left ? alpha - kPi / 2 : alpha + kPi / 2;  // direction of the previous path
  // Signed distance of the arc's centre from the programmed previous path. The tool moves on a
  // parallel line rc away, hence the rc in x, which is the sine of the angle at which that line
  // cuts the circle. With delta 180 degrees, arc_r 10 and rc 2 on the outside, s is 10, comp_r 12
  // and x 8/12.
  const double s = -std::cos(delta) * arc_r;
  double x, angle;
  if (!inside) {
    x = (s - rc) / comp_r;
    if (!(x >= -1 && x <= 1)) return GCODE_ERR_CUTTER_GOUGING_WITH_CUTTER_RADIUS_COMP;
    angle = turn > 0 ? path + kPi - std::asin(x) : path + kPi + std::asin(x);
  } else {
    x = (s + rc) / comp_r;
    if (!(x >= -1 && x <= 1)) return GCODE_ERR_CUTTER_GOUGING_WITH_CUTTER_RADIUS_COMP;
    angle = turn > 0 ? path + std::asin(x) : path - std::asin(x);
  }
  *meet = along(center, comp_r, angle);
  return 0;
}

// A later compensated arc: joined to the previous move at the programmed corner.
int arc_comp_next(InterpreterState* st, const GcodeBlock* b, const ArcInput& in) {
  int32_t turns;
  if (int r = turns_of(b, &turns)) return r;
  const double rc = st->comp_radius;
  const bool pending = st->comp_pending_motion != -1;
  // The corner is the programmed end of the previous move. While a move is pending, its target is
  // the corner instead.
  const Point2 s = in_plane(in.axes, pending ? st->comp_pending_point : st->program_point);
  Point2 center;
  int32_t turn;
  if (in.radius_format) {
    if (int r = center_from_radius(in.motion, s, in.end, in.radius, turns, &center, &turn)) return r;
  } else if (int r = center_from_words(st, in, s, turns, &center, &turn)) {
    return r;
  }
  turn = turn_sign(st, turn);
  const bool left = st->comp_side == 2;
  const bool inside = tool_inside(st, in.motion);
  const int32_t option = st->settings.cutter_comp_option;
  const Point2 here = in_plane(in.axes, st->current_position);
  const double theta = direction(s, center);
  // Direction of travel at the start of the arc: a counterclockwise arc has its centre on the
  // left, so the tangent lies a quarter turn clockwise from theta.
  const double tangent = in.motion == 30 ? theta - kPi / 2 : theta + kPi / 2;
  const double alpha = direction(s, here);
  double delta = 0;
  if (pending) {
    if (option == 2) return GCODE_ERR_CUTTER_COMPENSATION_ERROR;
  } else {
    // Angle by which the path turns away from the tool: positive at a convex corner, negative at a
    // concave one. With the tool on the left and the previous path at 0 degrees, alpha is 90; a
    // tangent of -90 gives 90, a tangent of 90 gives -90.
    delta = left ? (alpha - kPi / 2) - tangent : tangent - (alpha + kPi / 2);
    // Brings the angle towards the range from -90 to 270 degrees. A sharp concave corner of -100
    // becomes 260, which is why concave below also tests for values above 180.
    if (delta > 3 * kPi / 2) delta -= 2 * kPi;
    if (delta < -kPi / 2) delta += 2 * kPi;
  }
  const double arc_r = distance(center, in.end);
  if (inside && !(arc_r > rc)) return GCODE_ERR_TOOL_RADIUS_NOT_LESS_THAN_ARC_RADIUS_WITH_COMP;
  const Point2 end = along(in.end, rc, inside ? direction(in.end, center) : direction(center, in.end));
  // Where the tool centre must stand to begin the compensated arc, beside the programmed corner on
  // the arc's radius.
  const Point2 corner = along(s, rc, inside ? theta : theta + kPi);
  const double axis_here = st->current_position[in.axes.axis];
  const double axis_change = in.end_axis - axis_here;
  // Corners within 0.05 radian, about 3 degrees, count as tangent. A concave angle above 180
  // degrees also satisfies convex, so concave has to be tested first.
  const bool concave = delta < -0.05 || delta > kPi + 0.05;
  const bool convex = delta > 0.05;

  if (option != 2) {
    // Outside option 2 the previous move's end is not corrected, so a concave corner cannot be
    // joined.
    if (concave) return GCODE_ERR_CONCAVE_CORNER_WITH_CUTTER_RADIUS_COMP;
    if (convex) {
      if (st->feed_mode == 1) {
        const int32_t corner_turn = left ? -1 : 1;
        // One F word covers the whole block, so the rate is computed from the corner arc and the
        // programmed arc together.
        const double length = gcode_arc_length(here.a, here.b, s.a, s.b, corner.a, corner.b, corner_turn, 0) +
                              gcode_arc_length(corner.a, corner.b, center.a, center.b, end.a, end.b, turn, axis_change);
        if (int r = inverse_time_feed(st, b, length)) return r;
      }
      // The tool rolls around the programmed corner with its own radius, clockwise when it is on
      // the left. The plane's axis stays still until the main arc.
      if (int r = gcode_queue_append(st, arc_entry(0, corner, s, left ? -1 : 1, axis_here, in.abc))) return r;
    } else {
      // With a move pending, delta has stayed 0, so the block reaches this branch. The pending
      // move can now be sent, because the arc has fixed where it must end.
      if (pending) {
        double target[6];
        std::memcpy(target, st->comp_pending_point, sizeof(target));
        put(in.axes, target, corner, st->comp_pending_point[in.axes.axis]);
        // A pending rapid move, motion 0, needs no feed.
        if (st->feed_mode == 1 && st->comp_pending_motion != 0) {
          double from[6];
          std::memcpy(from, st->current_position, sizeof(from));
          if (int r = inverse_time_feed(st, b, gcode_move_length(target, from))) return r;
        }
        if (int r = canon_straight_move(st->canon, st->comp_pending_motion, target[0], target[1], target[2], target[3],
                                        target[4], target[5]))
          return r;
        std::memcpy(st->current_position, target, sizeof(target));
        // Cleared once the position has been updated, so that the move is not sent again.
        st->comp_pending_motion = -1;
      }
      // Read again because the pending move may have changed the position since here and axis_here
      // were taken.
      const Point2 from = in_plane(in.axes, st->current_position);
      if (int r = arc_feed_rate(st, b, from, center, end, turn, in.end_axis - st->current_position[in.axes.axis]))
        return r;
    }
    if (int r = gcode_queue_append(st, arc_entry(0, end, center, turn, in.end_axis, in.abc))) return r;
  } else {
    const double comp_r = inside ? arc_r - rc : arc_r + rc;
    Point2 start;
    // Besides concave corners, an outside arc that nearly reverses the path is joined at a meeting
    // point.
    const bool join = concave || (!inside && std::fabs(delta - kPi) < 0.05);
    if (join) {
      if (int r = look_back(st, center, turn, delta, arc_r, comp_r, alpha, inside, &start)) return r;
      // The previous move is still queued, so its end can be moved to the meeting point, where
      // this arc then starts.
      if (int r = gcode_queue_correct_end(st, st->plane, st->length_units, start.a, start.b)) return r;
    } else if (!convex) {
      start = here;
      // At a nearly tangent corner the previous move keeps its end, so it can be released before
      // the arc follows from there.
      gcode_queue_flush(st);
      continue_from(st, start);
    } else {
      // The previous move is final at a convex corner. It goes out first, then the corner arc, and
      // the main arc starts at corner.
      gcode_queue_flush(st);
      if (int r = gcode_queue_append(st, arc_entry(0, corner, s, left ? -1 : 1, axis_here, in.abc))) return r;
      gcode_queue_flush(st);
      start = corner;
      continue_from(st, start);
    }
    if (int r = arc_feed_rate(st, b, start, center, end, turn, axis_change)) return r;
    // Computed from start, which may be the corrected meeting point and not the position the tool
    // had at the beginning of the block.
    const double sweep = gcode_arc_sweep(start.a, start.b, center.a, center.b, end.a, end.b, turn);
    if (int r = hold_back(st, arc_entry(sweep, end, center, turn, in.end_axis, in.abc))) return r;
  }
  put(in.axes, st->program_point, in.end, in.end_axis);
  for (int i = 0; i < 3; ++i) st->program_point[3 + i] = in.abc[i];
  take_position(st, in, end);
  return 0;
}

// The slots follow kWords, with P in slot 10, and a reader has to use the same order. A missing
// word is stored as NaN, a missing P as -1.
void record_restart_words(const GcodeBlock* b, InterpreterState* st) {
  static const int kWords[10] = {WORD_X, WORD_Y, WORD_Z, WORD_A, WORD_B, WORD_C, WORD_I, WORD_J, WORD_K, WORD_R};
  for (int i = 0; i < 10; ++i) {
    st->restart_arc_given[i] = b->word_given[kWords[i]];
    st->restart_arc_words[i] = b->word_given[kWords[i]] ? b->word_value[kWords[i]] : std::nan("");
  }
  st->restart_arc_given[10] = b->word_given[WORD_P];
  st->restart_arc_words[10] = b->word_given[WORD_P] ? std::nearbyint(b->word_value[WORD_P]) : -1;
}

// Word checks of an arc block, in their order.
int check_arc_words(const GcodeBlock* b, const InterpreterState* st) {
  const uint8_t* w = b->word_given;
  if (w[WORD_R]) {
    if (w[WORD_I] || w[WORD_J] || w[WORD_K]) return GCODE_ERR_MIXED_RADIUS_IJK_FORMAT_FOR_ARC;
  } else if (!w[WORD_I] && !w[WORD_J] && !w[WORD_K]) {
    return GCODE_ERR_R_I_J_K_WORDS_ALL_MISSING_FOR_ARC;
  }
  // Mode 1 needs an F word in each arc block, as the rate belongs to that block's length. In mode
  // 0 a zero rate would never finish the arc.
  if (st->feed_mode == 1) {
    if (!w[WORD_F]) return GCODE_ERR_F_WORD_MISSING_WITH_INVERSE_TIME_ARC_MOVE;
  } else if (st->feed_mode == 0 && st->feed_rate == 0) {
    return GCODE_ERR_CANNOT_MAKE_ARC_WITH_ZERO_FEED_RATE;
  }
  // Polar words can stand in for the axis words of an R-format arc, which needs some word that
  // moves its end away from the start.
  const bool polar = w[WORD_POLAR_RADIUS] || w[WORD_POLAR_ANGLE];
  const bool absolute_centre = st->ijk_distance_mode == 0;
  switch (st->plane) {
    case 1:
      if (w[WORD_R]) return w[WORD_X] || w[WORD_Y] || polar ? 0 : GCODE_ERR_X_AND_Y_WORDS_MISSING_FOR_ARC_IN_XY_PLANE;
      if (w[WORD_K]) return GCODE_ERR_K_WORD_GIVEN_FOR_ARC_IN_XY_PLANE;
      // A missing incremental word can count as zero distance, but a missing absolute one would
      // silently put the centre at coordinate 0.
      if (absolute_centre && !w[WORD_I]) return GCODE_ERR_I_WORD_MISSING;
      if (absolute_centre && !w[WORD_J]) return GCODE_ERR_J_WORD_MISSING;
      return 0;
    case 2:
      if (w[WORD_R]) return w[WORD_Y] || w[WORD_Z] || polar ? 0 : GCODE_ERR_Y_AND_Z_WORDS_MISSING_FOR_ARC_IN_YZ_PLANE;
      if (w[WORD_I]) return GCODE_ERR_I_WORD_GIVEN_FOR_ARC_IN_YZ_PLANE;
      if (absolute_centre && !w[WORD_J]) return GCODE_ERR_J_WORD_MISSING;
      if (absolute_centre && !w[WORD_K]) return GCODE_ERR_K_WORD_MISSING;
      return 0;
    case 3:
      if (w[WORD_R]) return w[WORD_X] || w[WORD_Z] || polar ? 0 : GCODE_ERR_X_AND_Z_WORDS_MISSING_FOR_ARC_IN_XZ_PLANE;
      if (w[WORD_J]) return GCODE_ERR_J_WORD_GIVEN_FOR_ARC_IN_XZ_PLANE;
      if (absolute_centre && !w[WORD_K]) return GCODE_ERR_K_WORD_MISSING;
      if (absolute_centre && !w[WORD_I]) return GCODE_ERR_I_WORD_MISSING;
      return 0;
    // Turning away other planes here also keeps the index plane - 1 into kCenterWords within its
    // three rows.
    default: return GCODE_ERR_PLANE_NOT_XY_YZ_OR_XZ;
  }
}

}  // namespace

// Checks the words, brings end, radius and centre into the output frame, then hands the arc to one
// of three routines: plain, first compensated move, or later compensated move.
int gcode_convert_arc(int32_t motion, GcodeBlock* b, InterpreterState* st) {
  // Recorded ahead of the checks, so a block that fails them is recorded too.
  if (st->restart_record_arcs) record_restart_words(b, st);
  if (int r = check_arc_words(b, st)) return r;
  if (motion != 20 && motion != 30) return GCODE_ERR_CODE_NOT_G2_OR_G3;
  ArcInput in{};
  in.motion = motion;
  plane_axes(st->plane, &in.axes);
  double end[6];
  if (int r = gcode_find_end_point(b, st, end)) return r;
  // Set only once the end point is known, so an error up to here keeps the previous motion mode.
  st->motion_mode = motion;
  in.start = in_plane(in.axes, st->current_position);
  in.end = in_plane(in.axes, end);
  in.end_axis = end[in.axes.axis];
  for (int i = 0; i < 3; ++i) in.abc[i] = end[3 + i];
  in.radius_format = b->word_given[WORD_R] != 0;
  if (in.radius_format) in.radius = scaled_radius(st, in.axes, b->word_value[WORD_R]);
  double ijk[3] = {b->word_value[WORD_I], b->word_value[WORD_J], b->word_value[WORD_K]};
  // Relies on WORD_I, WORD_J and WORD_K being consecutive, as do the subtractions of WORD_I below.
  for (int i = 0; i < 3; ++i)
    if (!b->word_given[WORD_I + i]) ijk[i] = 0;
  // All three words are transformed before two are picked, because a rotation can mix the axes.
  transform_offsets(st, st->current_position, ijk);
  const int* cw = kCenterWords[st->plane - 1];
  in.offset_first = ijk[cw[0] - WORD_I];
  in.offset_second = ijk[cw[1] - WORD_I];

  // With a tool radius of zero the compensated path equals the programmed one, so the plain
  // routine serves.
  if (st->comp_side == 0 || !(st->comp_radius > 0)) return arc_plain(st, b, in);
  if (st->comp_first_move) return arc_comp_first(st, b, in);
  return arc_comp_next(st, b, in);
}
