// Cutter radius compensation: switching it on (G41, G42, G41.1, G42.1), compensated straight
// moves, and the end of a compensated stretch when it is switched off.
//
// Options of "cutter_compensation:option": 0 and 1 emit every move at once (1 differs only in
// its entry move, which waits for the first corner); 2 holds moves back in the deferred queue
// until the next corner settles their ends.
#include <cmath>
#include <cstring>

#include "gcode.h"
#include "gcode_plane_geometry.h"

using namespace plane_geometry;

namespace {

constexpr int32_t kLatheTool = 8;

// The stored entry move of option 1 goes to the corner start point K now.
int emit_stored_entry(InterpreterState* st, const GcodeBlock* b, const PlaneAxes& axes, Point2 k) {
  double target[6];
  std::memcpy(target, st->comp_pending_point, sizeof(target));
  // Only the plane coordinates are replaced by K. The cycle-free axis and the rotary axes keep the
  // values stored with the entry move.
  put(axes, target, k, st->comp_pending_point[axes.axis]);
  // The length is measured to the compensated target, so the feed fits the path really travelled.
  // A traverse has no feed to set.
  if (st->feed_mode == 1 && st->comp_pending_motion != 0)
    if (int r = inverse_time_feed(st, b, gcode_move_length(target, st->current_position))) return r;
  if (int r = canon_straight_move(st->canon, st->comp_pending_motion, target[0], target[1], target[2], target[3],
                                  target[4], target[5]))
    return r;
  // -1 means that no entry move is stored; it is set only once the canon layer has accepted the
  // move.
  st->comp_pending_motion = -1;
  return 0;
}

// Meeting point of the new offset line with the path of the last queued move (concave corner).
int meeting_point(InterpreterState* st, Point2 p0, Point2 here, double alpha, double theta, double gamma, double delta,
                  Point2* meet) {
  const double r = st->comp_radius;
  const CanonQueueEntry* last = gcode_queue_last_move(st);
  if (!last || last->kind != QUEUE_ARC_FEED) {
    // Both offset lines are trimmed by r / tan(h), measured back from the tool along the old path.
    // For a right-angled concave corner delta is -pi/2, h is pi/4 and the tangent 1, so the old
    // move ends r earlier.
    const double h = delta / 2 + kPi / 2;
    if (h == 0) return GCODE_ERR_CUTTER_COMPENSATION_ZERO_DEGREE_CORNER;
    *meet = along(here, r / std::tan(h), theta + gamma);
    return 0;
  }
  const Point2 c{last->arc.center1, last->arc.center2}, q{last->arc.end1, last->arc.end2};
  const int32_t s = last->arc.rotation;
  // This is the radius of the queued tool path; the programmed arc is larger or smaller by r,
  // depending on the side the tool runs on.
  const double big_r = distance(c, q);
  // n is the normal of the new line on the side where the arc has its centre: left for a
  // counterclockwise arc, right for a clockwise one.
  const double n = s > 0 ? alpha + kPi / 2 : alpha - kPi / 2;
  const double phi = direction(p0, c);
  const bool side1 = st->comp_side == 1;
  double u;
  // u is the distance from the arc centre to the new offset line, divided by big_r. The first case
  // has the tool inside the programmed arc. With big_r 2, r 1 and a new line aimed at the centre,
  // the cosine is 0 and u = (3 * 0 - 1) / 2 = -0.5.
  if ((!side1 && s > 0) || (side1 && s < 0))
    u = ((big_r + r) * std::cos(n - phi) - r) / big_r;
  else
    u = ((big_r - r) * std::cos(n - phi) + r) / big_r;
  // Beyond this range the offset line never reaches the arc. Written as a negated test, it also
  // rejects NaN.
  if (!(u >= -1 && u <= 1)) return GCODE_ERR_CUTTER_GOUGING_WITH_CUTTER_RADIUS_COMP;
  // Line and circle cross at two points, at acos(u) to either side of the perpendicular n + pi;
  // the compensation side picks the one that belongs to the corner.
  const double psi = side1 ? n + kPi + std::acos(u) : n + kPi - std::acos(u);
  *meet = along(c, big_r, psi);
  return 0;
}

}  // namespace

// Works out radius and side first and writes the compensation state only after the checks; the
// tool slot alone is stored earlier. No move is made here.
int gcode_convert_cutter_comp_on(int32_t side, GcodeBlock* b, InterpreterState* st) {
  if (st->comp_side != 0) return GCODE_ERR_CANNOT_TURN_CUTTER_RADIUS_COMP_ON_WHEN_ON;
  const uint8_t* w = b->word_given;
  const int32_t code = b->g_modes[G_GROUP_CUTTER_COMP];
  double radius;
  int32_t orientation = 0;
  if (code == 411 || code == 421) {
    if (!w[WORD_D]) return GCODE_ERR_G41_1_OR_G42_2_WITHOUT_D;
    // For these two codes D is the tool diameter itself, not a table index, so the tool table is
    // not consulted.
    radius = b->word_value[WORD_D] / 2;
    if (w[WORD_L] && !gcode_integer_within(b->word_value[WORD_L], &orientation))
      return GCODE_ERR_L_VALUE_NOT_AN_INTEGER;
  } else {
    int32_t slot = st->comp_tool_index;
    if (w[WORD_D]) {
      if (!gcode_integer_within(b->word_value[WORD_D], &slot)) return GCODE_ERR_G_CODE_REQUIRES_D_TO_BE_AN_INTEGER;
      if (slot < 0) return GCODE_ERR_NEGATIVE_D_WORD_TOOL_RADIUS_INDEX_USED;
      if (slot > st->tool_max) return GCODE_ERR_TOOL_RADIUS_INDEX_TOO_BIG;
    }
    // Guards the array access below for a remembered slot too, which has not passed the D word
    // checks.
    if (slot < 0 || slot >= kToolTableSize) return GCODE_ERR_TOOL_RADIUS_INDEX_TOO_BIG;
    const ToolTableEntry& tool = st->tool_table[slot];
    // An unset diameter would compensate by nothing and skip the gouge checks: the tool path would be wrong.
    if (int r = gcode_check_tool_value(st, tool, "diameter", tool.diameter, GCODE_ERR_TOOL_DIAMETER_NOT_SET)) return r;
    radius = tool.diameter * gcode_unit_factor(st) / 2;
    if (w[WORD_I]) radius += b->word_value[WORD_I];
    if (tool.tool_type == kLatheTool && st->plane != 3) return GCODE_ERR_G_CODE_FOR_LATHE_TOOL_BUT_PLANE_IS_NOT_G18;
    st->comp_tool_index = slot;
  }
  if (!std::isfinite(radius)) return GCODE_ERR_TOOL_DIAMETER_NOT_SET;
  // A negative radius means the same offset on the other side: -3 on side 1 becomes 3 on side 2.
  // Later geometry can therefore rely on r >= 0.
  if (radius < 0) {
    radius = -radius;
    side = side == 1 ? 2 : 1;
  }
  gcode_message(st, side == 1 ? "interpreter: cutter radius compensation on right"
                              : "interpreter: cutter radius compensation on left");
  st->comp_radius = radius;
  st->comp_orientation = orientation;
  st->comp_side = side;
  st->comp_first_move = 1;
  st->comp_pending_motion = -1;
  canon_set_lathe_tool(st->canon, radius, orientation);
  st->canon->compensation_active = static_cast<uint8_t>(side);
  return 0;
}

// Offsets one programmed move by r to the compensated side and links it to the previous one. The
// direction from the programmed start to the tool serves as the old path's normal, so
// program_point and current_position must both be up to date on entry.
int gcode_convert_straight_comp(int32_t code, GcodeBlock* b, InterpreterState* st, const double end[6]) {
  PlaneAxes axes;
  if (!plane_axes(st->plane, &axes)) return GCODE_ERR_PLANE_NOT_XY_YZ_OR_XZ;
  const int32_t option = st->settings.cutter_comp_option;
  const bool stored = st->comp_pending_motion != -1;
  const double r = st->comp_radius;
  // While an entry move is stored, its programmed end is the corner from which this move starts.
  const Point2 p0 = in_plane(axes, stored ? st->comp_pending_point : st->program_point);
  const Point2 p1 = in_plane(axes, end);
  const Point2 here = in_plane(axes, st->current_position);
  const int32_t kind = straight_kind(code);
  double e[6];
  std::memcpy(e, end, sizeof(e));

  // A move without length in the plane has no direction, so no offset or corner can be computed
  // from it.
  if (p1.a == p0.a && p1.b == p0.b) {
    // No motion in the plane: the tool keeps its compensated place in it.
    put(axes, e, here, end[axes.axis]);
    if (st->feed_mode == 1 && code != 0)
      if (int rc = gcode_inverse_time_feed_line(end, b, st); rc > 0) return rc;
    if (option == 2) {
      if (!kind) return GCODE_ERR_CUTTER_COMPENSATION_QUEUE_ERROR;
      if (int rc = hold_back(st, straight_entry(kind, {0, 0}, e))) return rc;
    } else if (int rc = canon_straight_move(st->canon, code, e[0], e[1], e[2], e[3], e[4], e[5])) {
      return rc;
    }
  } else {
    const double theta = direction(p0, here), alpha = direction(p0, p1);
    double gamma, delta = 0;
    if (st->comp_side == 1) {
      gamma = -kPi / 2;
      // delta is the turn from the old path to the new, positive when the tool is on the outside.
      // A left turn of 90 degrees with the tool on the right gives pi/2. With a stored entry it
      // stays 0, because that move ends at K directly.
      if (!stored) delta = (alpha < theta ? alpha + 2 * kPi : alpha) - theta - kPi / 2;
    } else if (st->comp_side == 2) {
      gamma = kPi / 2;
      if (!stored) delta = (theta < alpha ? theta + 2 * kPi : theta) - alpha - kPi / 2;
    } else {
      return GCODE_ERR_SIDE_NOT_RIGHT_OR_LEFT;
    }
    const Point2 k = along(p0, r, alpha + gamma);
    put(axes, e, along(p1, r, alpha + gamma), end[axes.axis]);
    // The 0.05 radian tolerance, about 3 degrees, lets nearly straight joints pass as neither
    // concave nor convex. Deltas above pi also satisfy the convex test, so concave has to be
    // tested first.
    const bool concave = delta < -0.05 || delta > kPi + 0.05;
    const bool convex = delta > 0.05;
    const double axis_here = st->current_position[axes.axis];
    const int32_t corner_turn = st->comp_side == 1 ? 1 : -1;

    if (option == 2) {
      if (!kind) return GCODE_ERR_CUTTER_COMPENSATION_QUEUE_ERROR;
      bool join = concave;
      // Near a full reversal the angle alone cannot tell the corner type. After an arc turning the
      // same way as a corner arc, the tool sits in the narrow wedge between arc and line, so the
      // moves are joined as for a concave corner.
      if (!join && delta > kPi - 0.05) {
        const CanonQueueEntry* last = gcode_queue_last_move(st);
        join = last && last->kind == QUEUE_ARC_FEED && last->arc.rotation == corner_turn;
      }
      if (join) {
        Point2 meet;
        if (int rc = meeting_point(st, p0, here, alpha, theta, gamma, delta, &meet)) return rc;
        if (int rc = gcode_queue_correct_end(st, st->plane, st->length_units, meet.a, meet.b)) return rc;
      } else if (convex) {
        if (code == 90) return GCODE_ERR_CODE_NOT_G0_OR_G1;
        // At a convex corner the held move keeps its full length; the tool then goes round p0 from
        // here to K, by an arc for a feed and by a straight line for a traverse.
        if (int rc = gcode_queue_correct_end(st, st->plane, st->length_units, here.a, here.b)) return rc;
        if (code == 10) {
          if (int rc = gcode_queue_append(st, arc_entry(0, k, p0, corner_turn, axis_here, end + 3))) return rc;
        } else {
          double corner[6];
          std::memcpy(corner, end, sizeof(corner));
          put(axes, corner, k, axis_here);
          if (int rc = gcode_queue_append(st, straight_entry(QUEUE_STRAIGHT_TRAVERSE, {0, 0}, corner))) return rc;
        }
        gcode_queue_flush(st);
        continue_from(st, k);
      } else {
        gcode_queue_flush(st);
        continue_from(st, here);
      }
      if (int rc = hold_back(st, straight_entry(kind, {p1.a - p0.a, p1.b - p0.b}, e))) return rc;
    } else {
      // The previous move has already been emitted with these options and can no longer be
      // shortened to the meeting point.
      if (concave) return GCODE_ERR_CONCAVE_CORNER_WITH_CUTTER_RADIUS_COMP;
      if (code != 0 && code != 10 && code != 90) return GCODE_ERR_CODE_NOT_G0_OR_G1;
      if (stored) {
        if (int rc = emit_stored_entry(st, b, axes, k)) return rc;
      }
      if (code != 0 && convex) {
        if (st->feed_mode == 1) {
          double corner[6];
          std::memcpy(corner, e, sizeof(corner));
          put(axes, corner, k, axis_here);
          // Corner arc and line share one inverse time, so the feed is set from their summed
          // length. With r 2, a 90 degree corner and a line of 10, that is 3.14 + 10 = 13.14.
          const double length =
              gcode_arc_length(here.a, here.b, p0.a, p0.b, k.a, k.b, corner_turn, 0) + gcode_move_length(e, corner);
          if (int rc = inverse_time_feed(st, b, length)) return rc;
        }
        // The arc is level: the axis across the plane moves only in the line that follows, while
        // the rotary axes reach their ends here.
        canon_arc_feed(st->canon, k.a, k.b, p0.a, p0.b, corner_turn, axis_here, end[3], end[4], end[5]);
      } else if (code != 0 && st->feed_mode == 1) {
        if (int rc = gcode_inverse_time_feed_line(end, b, st); rc > 0) return rc;
      }
      if (int rc = canon_straight_move(st->canon, code, e[0], e[1], e[2], e[3], e[4], e[5])) return rc;
    }
  }
  // The programmed and the compensated end are kept apart, as their difference gives the next move
  // its old normal. Error returns above leave both unchanged.
  std::memcpy(st->program_point, end, sizeof(st->program_point));
  std::memcpy(st->current_position, e, sizeof(e));
  return 0;
}

int gcode_cutter_comp_exit(InterpreterState* st) {
  // An entry move still waiting for its first corner goes to its programmed end.
  if (st->comp_pending_motion != -1) {
    const double* p = st->comp_pending_point;
    const int32_t motion = st->comp_pending_motion;
    // Cleared before the canon call, so a failing move is not sent a second time by a later exit.
    st->comp_pending_motion = -1;
    if (int r = canon_straight_move(st->canon, motion, p[0], p[1], p[2], p[3], p[4], p[5])) return r;
    std::memcpy(st->current_position, p, sizeof(st->current_position));
  }
  // The result is held back until the first-move flag is set, so the flag is restored even when
  // finishing the queue fails.
  const int r = gcode_queue_finish(st);
  st->comp_first_move = 1;
  return r;
}
