// Canned cycles (G73, G74, G81 to G89): one block becomes the rapid, feed, dwell and spindle
// commands of a drilling, tapping or boring operation, repeated L times.
//
// A cycle works on three values in the order of the selected plane: the plane's first and second
// coordinate (the hole position) and the cycle axis (the drilling depth). Positions are program
// coordinates; every move is turned into the output frame by gcode_cycle_feed/traverse.
#include <cmath>

#include "gcode.h"

namespace {

struct CyclePlane {
  int32_t plane;
  int first, second, axis;  // indexes into X, Y, Z
  int word_first, word_second, word_axis;
  int offset_first, offset_second;  // G87 offset words
  int middle;                       // G87 middle level word
  int missing_axis_error;           // cycle-axis word missing on a new cycle
  int r_below_bottom_error;         // R level below the bottom
};

constexpr CyclePlane kPlanes[3] = {
    {1, 0, 1, 2, WORD_X, WORD_Y, WORD_Z, WORD_I, WORD_J, WORD_K, GCODE_ERR_Z_VALUE_UNSPECIFIED_IN_XY_PLANE_CANNED_CYCLE,
     GCODE_ERR_R_LESS_THAN_Z_IN_CYCLE_IN_XY_PLANE},
    {2, 1, 2, 0, WORD_Y, WORD_Z, WORD_X, WORD_J, WORD_K, WORD_I, GCODE_ERR_X_VALUE_UNSPECIFIED_IN_YZ_PLANE_CANNED_CYCLE,
     GCODE_ERR_R_LESS_THAN_X_IN_CYCLE_IN_YZ_PLANE},
    {3, 2, 0, 1, WORD_Z, WORD_X, WORD_Y, WORD_K, WORD_I, WORD_J, GCODE_ERR_Y_VALUE_UNSPECIFIED_IN_XZ_PLANE_CANNED_CYCLE,
     GCODE_ERR_R_LESS_THAN_Y_IN_CYCLE_IN_XZ_PLANE},
};

constexpr int kSpindleStopped = 1;
constexpr int kSpindleClockwise = 2;
constexpr int kSpindleCounterclockwise = 3;
constexpr int kSpindleOriented = 4;
constexpr double kMaxPecks = 1e6;

// One pass of a cycle at one hole: everything the pass routines need.
struct Pass {
  InterpreterState* st;
  int32_t plane;
  double first, second;  // hole position
  double r;              // R level
  double clear;          // clearance level
  double bottom;
  double middle;                       // G87
  double offset_first, offset_second;  // G87
  double p, q;                         // dwell, peck
};

int feed(const Pass& p, double level) { return gcode_cycle_feed(p.st, p.plane, p.first, p.second, level); }
int rapid(const Pass& p, double level) { return gcode_cycle_traverse(p.st, p.plane, p.first, p.second, level); }
int rapid_offset(const Pass& p, double level) {
  return gcode_cycle_traverse(p.st, p.plane, p.first + p.offset_first, p.second + p.offset_second, level);
}

void start_spindle(CanonState* cs, int32_t direction) {
  if (direction == kSpindleClockwise)
    canon_start_spindle_clockwise(cs);
  else
    canon_start_spindle_counterclockwise(cs);
}

// Clearance kept above the last peck when a peck cycle comes back down.
double rapid_delta(const InterpreterState* st) { return st->length_units == 2 ? 0.254 : 0.01; }

int g83_pass(const Pass& p) {
  const double delta = rapid_delta(p.st);
  for (double depth = p.r - p.q; depth > p.bottom; depth -= p.q) {
    feed(p, depth);
    rapid(p, p.r);
    rapid(p, depth + delta);
  }
  feed(p, p.bottom);
  return rapid(p, p.clear);
}

int g73_pass(const Pass& p) {
  const double delta = rapid_delta(p.st);
  for (double depth = p.r - p.q; depth > p.bottom; depth -= p.q) {
    feed(p, depth);
    rapid(p, depth + delta);
  }
  feed(p, p.bottom);
  return rapid(p, p.clear);
}

// Tapping: the override controls are off while the tap is in the hole and come back as they were.
int tap_pass(const Pass& p, int32_t motion) {
  InterpreterState* st = p.st;
  CanonState* cs = st->canon;
  const int32_t feed_override = st->feed_override_mode;
  const int32_t speed_override = st->speed_override_mode;
  canon_set_feed_override_mode(cs, 0);
  canon_set_speed_override_mode(cs, 0);
  // The spindle turns back out of the hole at the bottom and the way it came in at the top.
  const bool right_hand = motion == 840;  // G84; G74 cuts a left-hand thread
  feed(p, p.bottom);
  canon_stop_spindle_turning(cs);
  start_spindle(cs, right_hand ? kSpindleCounterclockwise : kSpindleClockwise);
  canon_dwell(cs, p.p);
  feed(p, p.clear);
  canon_stop_spindle_turning(cs);
  start_spindle(cs, right_hand ? kSpindleClockwise : kSpindleCounterclockwise);
  if (feed_override != 0) canon_set_feed_override_mode(cs, feed_override);
  if (speed_override != 0) canon_set_speed_override_mode(cs, speed_override);
  return 0;
}

int g85_pass(const Pass& p) {
  feed(p, p.bottom);
  feed(p, p.r);
  return rapid(p, p.clear);
}

int g86_pass(const Pass& p) {
  const int32_t spindle = p.st->spindle_turning;
  CanonState* cs = p.st->canon;
  feed(p, p.bottom);
  canon_dwell(cs, p.p);
  canon_stop_spindle_turning(cs);
  rapid(p, p.clear);
  start_spindle(cs, spindle);
  return 0;
}

// Back boring: in beside the hole with the spindle oriented, then cut upwards to the middle level.
int g87_pass(const Pass& p) {
  const int32_t spindle = p.st->spindle_turning;
  const int32_t orientation = spindle == kSpindleClockwise ? 1 : 2;
  CanonState* cs = p.st->canon;
  rapid_offset(p, p.r);
  canon_stop_spindle_turning(cs);
  canon_orient_spindle(cs, 0, orientation, 0);
  rapid_offset(p, p.bottom);
  rapid(p, p.bottom);
  start_spindle(cs, spindle);
  feed(p, p.middle);
  feed(p, p.bottom);
  canon_stop_spindle_turning(cs);
  canon_orient_spindle(cs, 0, orientation, 0);
  rapid_offset(p, p.bottom);
  rapid_offset(p, p.clear);
  rapid(p, p.clear);
  start_spindle(cs, spindle);
  return 0;
}

// Boring with a manual retract: the program stops at the bottom.
int g88_pass(const Pass& p) {
  const int32_t spindle = p.st->spindle_turning;
  CanonState* cs = p.st->canon;
  feed(p, p.bottom);
  canon_dwell(cs, p.p);
  canon_stop_spindle_turning(cs);
  canon_program_stop(cs);
  start_spindle(cs, spindle);
  return 0;
}

int run_pass(int32_t motion, const Pass& p) {
  CanonState* cs = p.st->canon;
  switch (motion) {
    case 810: feed(p, p.bottom); return rapid(p, p.clear);
    case 820:
      feed(p, p.bottom);
      canon_dwell(cs, p.p);
      return rapid(p, p.clear);
    case 730: return g73_pass(p);
    case 830: return g83_pass(p);
    case 740:
    case 840: return tap_pass(p, motion);
    case 850: return g85_pass(p);
    case 860: return g86_pass(p);
    case 870: return g87_pass(p);
    case 880: return g88_pass(p);
    case 890:
      feed(p, p.bottom);
      canon_dwell(cs, p.p);
      return feed(p, p.clear);
    default: return GCODE_ERR_FUNCTION_SHOULD_NOT_HAVE_BEEN_CALLED;
  }
}

// The block's value of a word when the word is on this line, else the remembered one. The block
// record is reused from line to line, so a value without its word belongs to an earlier line.
// An explicit -1 also selects the remembered value.
double word_or_remembered(const GcodeBlock* b, int word, double remembered) {
  if (!b->word_given[word] || b->word_value[word] == -1) return remembered;
  return b->word_value[word];
}

// The spindle state a cycle needs, tested before anything of the block is written.
int spindle_check(int32_t motion, int32_t spindle) {
  switch (motion) {
    case 740:
    case 840:
      if (spindle == kSpindleStopped || spindle == kSpindleOriented) return GCODE_ERR_SPINDLE_NOT_TURNING;
      if (spindle == kSpindleClockwise && motion == 740) return GCODE_ERR_SPINDLE_TURNING_CLOCKWISE_IN_G74;
      if (spindle == kSpindleCounterclockwise && motion == 840) return GCODE_ERR_SPINDLE_NOT_TURNING_CLOCKWISE_IN_G84;
      return 0;
    case 860:
    case 870:
    case 880:
      return spindle == kSpindleClockwise || spindle == kSpindleCounterclockwise ? 0 : GCODE_ERR_SPINDLE_NOT_TURNING;
    default: return 0;
  }
}

// Words of the cycle that later blocks of the same cycle may leave out (P, Q, G87's I, J, K).
int prepare(int32_t motion, GcodeBlock* b, InterpreterState* st, const CyclePlane& pl, Pass* p) {
  const bool same_cycle = st->motion_mode == motion;
  switch (motion) {
    case 810:
    case 850: return 0;
    case 730:
    case 830:
      if (!same_cycle && !b->word_given[WORD_Q]) return GCODE_ERR_Q_WORD_MISSING;
      p->q = word_or_remembered(b, WORD_Q, st->cycle_q);
      b->word_value[WORD_Q] = p->q;
      // A peck too small to get down in a bounded number of pecks counts as no peck.
      return p->q > 0 && (p->r - p->bottom) / p->q <= kMaxPecks ? 0 : GCODE_ERR_NEGATIVE_OR_ZERO_Q_VALUE_USED;
    case 740:
    case 840:
      p->p = word_or_remembered(b, WORD_P, st->cycle_p);
      b->word_value[WORD_P] = p->p;
      return spindle_check(motion, st->spindle_turning);
    case 820:
    case 860:
    case 880:
    case 890:
      if (!same_cycle && !b->word_given[WORD_P]) return GCODE_ERR_P_WORD_MISSING;
      p->p = word_or_remembered(b, WORD_P, st->cycle_p);
      b->word_value[WORD_P] = p->p;
      return spindle_check(motion, st->spindle_turning);
    case 870: {
      if (int r = spindle_check(motion, st->spindle_turning)) return r;
      const uint8_t* w = b->word_given;
      if (!same_cycle) {
        if (!w[WORD_I]) return GCODE_ERR_I_WORD_MISSING;
        if (!w[WORD_J]) return GCODE_ERR_J_WORD_MISSING;
        if (!w[WORD_K]) return GCODE_ERR_K_WORD_MISSING;
      }
      if (w[WORD_I]) st->cycle_i = b->word_value[WORD_I];
      if (w[WORD_J]) st->cycle_j = b->word_value[WORD_J];
      if (w[WORD_K]) st->cycle_k = b->word_value[WORD_K];
      const double ijk[3] = {st->cycle_i, st->cycle_j, st->cycle_k};
      auto value = [&](int word) { return ijk[word - WORD_I]; };
      p->offset_first = value(pl.offset_first);
      p->offset_second = value(pl.offset_second);
      p->middle = st->distance_mode == 1 ? p->bottom + value(pl.middle) : value(pl.middle);
      return 0;
    }
    default: return GCODE_ERR_FUNCTION_SHOULD_NOT_HAVE_BEEN_CALLED;
  }
}

int repeat_count(const GcodeBlock* b, int32_t* out) {
  *out = 1;
  if (!b->word_given[WORD_L]) return 0;
  const double l = b->word_value[WORD_L];
  if (std::isnan(l)) return GCODE_ERR_L_VALUE_NOT_AN_INTEGER;
  const double whole = std::floor(l);
  const double fraction = l - whole;
  if (fraction > 0.0001 && fraction <= 0.9999) return GCODE_ERR_L_VALUE_NOT_AN_INTEGER;
  const double n = fraction > 0.9999 ? whole + 1 : whole;
  if (n < 1) return GCODE_ERR_CANNOT_DO_ZERO_REPEATS_OF_CYCLE;
  if (n > 2147483647.0) return GCODE_ERR_L_VALUE_NOT_AN_INTEGER;
  *out = static_cast<int32_t>(n);
  return 0;
}

int cycle_in_plane(int32_t motion, GcodeBlock* b, InterpreterState* st, const CyclePlane& pl) {
  const uint8_t* w = b->word_given;
  double here[3] = {st->current_position[0], st->current_position[1], st->current_position[2]};
  gcode_to_programmed(st, &here[0], &here[1], &here[2]);
  const double current_first = here[pl.first], current_second = here[pl.second];
  double current_axis = here[pl.axis];

  if (motion != st->motion_mode && !w[pl.word_axis]) return pl.missing_axis_error;
  const double axis_value = w[pl.word_axis] ? b->word_value[pl.word_axis] : st->cycle_axis_value;
  b->word_value[pl.word_axis] = axis_value;

  if (!st->cycle_initial_level_set) {
    st->cycle_initial_level = current_axis;
    st->cycle_initial_level_set = 1;
  }
  double initial = st->cycle_initial_level;

  const bool radius_given = w[WORD_POLAR_RADIUS], angle_given = w[WORD_POLAR_ANGLE];
  Pass p{};
  p.st = st;
  p.plane = pl.plane;
  double inc_first = 0, inc_second = 0;
  if (st->distance_mode == 0) {
    p.r = b->word_value[WORD_R];
    p.bottom = axis_value;
    p.first = w[pl.word_first] ? b->word_value[pl.word_first] : current_first;
    p.second = w[pl.word_second] ? b->word_value[pl.word_second] : current_second;
    if (radius_given || angle_given) {
      double unused = 0;
      p.first = current_first;
      p.second = current_second;
      if (int r = gcode_polar_point(false, 1, radius_given, angle_given, b->polar_radius, b->polar_angle, &p.first,
                                    &p.second, &unused))
        return r;
    }
  } else if (st->distance_mode == 1) {
    inc_first = w[pl.word_first] ? b->word_value[pl.word_first] : 0;
    inc_second = w[pl.word_second] ? b->word_value[pl.word_second] : 0;
    p.r = initial + b->word_value[WORD_R];
    p.bottom = p.r + axis_value;
    p.first = current_first;
    p.second = current_second;
  } else {
    return GCODE_ERR_DISTANCE_MODE_NOT_G90_OR_G91;
  }
  if (p.r < p.bottom) return pl.r_below_bottom_error;

  int32_t repeats;
  if (int r = repeat_count(b, &repeats)) return r;
  if (int r = prepare(motion, b, st, pl, &p)) return r;

  // The first hole position, so that a polar error is found before anything is written.
  const bool incremental_polar = st->distance_mode == 1 && (radius_given || angle_given);
  auto next_hole = [&]() -> int {
    p.first += inc_first;
    p.second += inc_second;
    if (!incremental_polar) return 0;
    double unused = 0;
    return gcode_polar_point(true, 1, radius_given, angle_given, b->polar_radius, b->polar_angle, &p.first, &p.second,
                             &unused);
  };
  if (int r = next_hole()) return r;

  CanonState* cs = st->canon;
  if (initial < p.r) {
    gcode_cycle_traverse(st, pl.plane, current_first, current_second, p.r);
    initial = p.r;
    current_axis = p.r;
  }
  p.clear = st->retract_mode == 0 ? p.r : initial;

  const int32_t saved_mode = cs->motion_control_mode;
  const double saved_t1 = cs->tolerances[0], saved_t2 = cs->tolerances[1];
  if (saved_mode != 2) canon_set_motion_control_mode(cs, 2, 0, 0);

  // A canon error (a full stream) ends the compile at the next block; no use repeating on.
  for (int32_t n = repeats; n >= 1 && cs->error_code == 0; --n) {
    if (n != repeats)
      if (int r = next_hole()) return r;
    if (n == repeats && current_axis > p.r) {
      rapid(p, current_axis);
      rapid(p, p.r);
    } else {
      rapid(p, p.clear);
      if (p.clear > p.r) rapid(p, p.r);
    }
    if (int r = run_pass(motion, p)) return r;
  }

  switch (motion) {
    case 730:
    case 830: st->cycle_q = p.q; break;
    case 740:
    case 840:
    case 820:
    case 860:
    case 880:
    case 890: st->cycle_p = p.p; break;
    default: break;
  }
  double end[3];
  end[pl.first] = p.first;
  end[pl.second] = p.second;
  end[pl.axis] = p.clear;
  gcode_to_output(st, &end[0], &end[1], &end[2]);
  for (int i = 0; i < 3; ++i) st->current_position[i] = end[i];
  st->cycle_axis_value = axis_value;
  if (saved_mode != 2) canon_set_motion_control_mode(cs, saved_mode, saved_t1, saved_t2);
  return 0;
}

}  // namespace

int gcode_convert_cycle(int32_t motion, GcodeBlock* b, InterpreterState* st) {
  if (st->plane < 1 || st->plane > 3) return GCODE_ERR_PLANE_NOT_XY_YZ_OR_XZ;
  return cycle_in_plane(motion, b, st, kPlanes[st->plane - 1]);
}
