#pragma once
// Small helpers shared by the arc and cutter compensation conversions: the axes of the selected
// plane, plane-ordered points, deferred queue entries and inverse-time feed rates.
#include <cmath>
#include <cstring>

#include "gcode.h"

namespace plane_geometry {

constexpr double kPi = M_PI;

// Axes of a plane in the order (first, second, axis): XY (X, Y, Z), YZ (Y, Z, X), XZ (Z, X, Y).
struct PlaneAxes {
  int first, second, axis;
};

inline bool plane_axes(int32_t plane, PlaneAxes* out) {
  switch (plane) {
    case 1: *out = {0, 1, 2}; return true;
    case 2: *out = {1, 2, 0}; return true;
    case 3: *out = {2, 0, 1}; return true;
    default: return false;
  }
}

struct Point2 {
  double a, b;
};

inline Point2 in_plane(const PlaneAxes& p, const double* xyz) { return {xyz[p.first], xyz[p.second]}; }
inline double distance(Point2 u, Point2 v) { return std::hypot(v.a - u.a, v.b - u.b); }
inline double direction(Point2 from, Point2 to) { return std::atan2(to.b - from.b, to.a - from.a); }
inline Point2 along(Point2 from, double length, double angle) {
  return {from.a + length * std::cos(angle), from.b + length * std::sin(angle)};
}

// Writes a plane-ordered point back into X, Y, Z.
inline void put(const PlaneAxes& p, double* xyz, Point2 v, double axis) {
  xyz[p.first] = v.a;
  xyz[p.second] = v.b;
  xyz[p.axis] = axis;
}

inline int32_t straight_kind(int32_t motion) {
  switch (motion) {
    case 0: return QUEUE_STRAIGHT_TRAVERSE;
    case 10: return QUEUE_STRAIGHT_FEED;
    case 90: return QUEUE_STRAIGHT_FEED_EXACT;
    default: return 0;
  }
}

inline CanonQueueEntry arc_entry(double sweep, Point2 end, Point2 center, int32_t rotation, double axis_end,
                                 const double* abc) {
  CanonQueueEntry e{};
  e.kind = QUEUE_ARC_FEED;
  e.arc.reference_angle = sweep;
  e.arc.end1 = end.a;
  e.arc.end2 = end.b;
  e.arc.center1 = center.a;
  e.arc.center2 = center.b;
  e.arc.rotation = rotation;
  e.arc.axis_end = axis_end;
  e.arc.a = abc[0];
  e.arc.b = abc[1];
  e.arc.c = abc[2];
  return e;
}

inline CanonQueueEntry straight_entry(int32_t kind, Point2 dir, const double end[6]) {
  CanonQueueEntry e{};
  e.kind = kind;
  e.straight.direction[0] = dir.a;
  e.straight.direction[1] = dir.b;
  std::memcpy(e.straight.end, end, sizeof(e.straight.end));
  return e;
}

// Holds a move back in the queue, also when the queue is empty (its end is not settled yet).
inline int hold_back(InterpreterState* st, const CanonQueueEntry& e) {
  CanonQueue* q = st->queue;
  if (!q) return GCODE_ERR_CUTTER_COMPENSATION_QUEUE_ERROR;
  if (q->count >= kCanonQueueCapacity || static_cast<uint64_t>(q->count) >= q->capacity)
    return GCODE_ERR_CUTTER_COMPENSATION_QUEUE_MAX_SIZE_REACHED;
  q->entries[q->count++] = e;
  return 0;
}

// The path of the queue continues from `point`: its reference point for the gouging check.
inline void continue_from(InterpreterState* st, Point2 point) {
  if (CanonQueue* q = st->queue) {
    q->reference_point[0] = point.a;
    q->reference_point[1] = point.b;
    q->plane = st->plane;
    q->gouging_check = 1;
  }
}

// Inverse-time feed: F times the length of the move, at least 0.1, deferred with the moves.
inline int inverse_time_feed(InterpreterState* st, const GcodeBlock* b, double length) {
  double rate = length * b->word_value[WORD_F];
  if (!(rate >= 0.1)) rate = 0.1;
  if (int r = gcode_queue_feed_rate(st, rate)) return r;
  st->feed_rate = rate;
  return 0;
}

// Whole number of turns from a P word: within 0.0001 of an integer (above 0.9999 rounds up).
inline int whole_turns(double p, int32_t* out) {
  if (std::isnan(p)) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
  const double whole = std::floor(p);
  const double fraction = p - whole;
  if (fraction > 0.0001 && fraction <= 0.9999) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
  const double n = fraction > 0.9999 ? whole + 1 : whole;
  if (n < 1 || n > 1e6) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
  *out = static_cast<int32_t>(n);
  return 0;
}

}  // namespace plane_geometry
