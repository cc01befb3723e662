// Modal conversions: feed mode, plane, length units, distance modes, retract mode, path control,
// cutter compensation codes, coordinate systems, G10 in its L forms, stored home positions,
// scaling, rotation and tool length offsets with RTCP.
#include <cmath>
#include <cstring>

#include "compiler.h"
#include "gcode.h"

namespace {

// Applies modal codes to the interpreter state, copies the results into numbered parameters and
// passes them to the canon layer. Codes are ten times the G number, so G54 is 540 and G59.1 is
// 591. The current position is kept in program coordinates: a change of origin or tool offset has
// to recompute it so that the machine stays where it is. Most conversions store the active code as
// their last step, so a refused one is not shown as active. Units, origins and tool offsets depend
// on each other through the parameters, which must be kept in step with the state.
int32_t rounded_or_min(double v) { return gcode_rounded(v, INT32_MIN); }

// Index word of SET_ORIGIN_OFFSETS: origin index, bit 31 with G92 offsets, bit 30 with G52 offsets.
uint32_t origin_word(const InterpreterState* st, int32_t index) {
  // System 2 with G92 offsets on gives 0x80000002.
  uint32_t w = static_cast<uint32_t>(index);
  if (st->axis_offsets_on) w |= 0x80000000u;
  if (st->local_offsets_on) w |= 0x40000000u;
  return w;
}

// Origin of coordinate system i from its parameters (X, Y, Z scaled into program units).
void system_origin(const InterpreterState* st, int32_t i, double out[6]) {
  const double k = st->canon->length_factor * gcode_unit_factor(st);
  for (int a = 0; a < 6; ++a) {
    // Each system has a block of 20 parameters: X of system 1 is 5221, Z of system 2 is 5201 + 40
    // + 2 = 5243.
    const double v = st->parameters[5201 + 20 * i + a];
    out[a] = a < 3 ? v * k : v;
  }
}

// Publishes the rotation held in the state. The parameters and the canon call take the angle about
// the third axis first, then those about the first and second, so the index order 2, 0, 1 is
// intended.
void write_rotation_parameters(InterpreterState* st) {
  double* p = st->parameters;
  p[5511] = st->rotation_angles[2];
  p[5512] = st->rotation_angles[0];
  p[5513] = st->rotation_angles[1];
  for (int i = 0; i < 3; ++i) p[5514 + i] = st->rotation_center[i];
  canon_set_rotation(st->canon, st->rotation_angles[2], st->rotation_angles[0], st->rotation_angles[1]);
  for (int i = 0; i < 3; ++i) st->canon->rotation_center[i] = st->rotation_center[i];
}

// Publishes factors and center together; call it after changing either in the state.
void write_scaling(InterpreterState* st) {
  double* p = st->parameters;
  for (int i = 0; i < 3; ++i) {
    p[5501 + i] = st->scale_factors[i];
    p[5504 + i] = st->scale_center[i];
    st->canon->scale_center[i] = st->scale_center[i];
  }
  canon_set_scaling(st->canon, st->scale_factors);
}

// Finds the tool a length offset code refers to. Without a block or an H word it is the entry in
// slot 0 with its own tool number; H0 is the same entry but reports number 0.
int tool_from_h(GcodeBlock* b, InterpreterState* st, const ToolTableEntry** tool, int32_t* number) {
  if (b && b->word_given[WORD_H]) {
    int32_t h;
    if (!gcode_integer_within(b->word_value[WORD_H], &h)) return GCODE_ERR_H_VALUE_NOT_AN_INTEGER;
    if (h < 0) return GCODE_ERR_NEGATIVE_H_WORD_TOOL_LENGTH_OFFSET_INDEX_USED;
    // Handled before the search, because a pocket of 0 from the search counts as not found.
    if (h == 0) {
      *tool = &st->tool_table[0];
      *number = 0;
      return 0;
    }
    const int32_t pocket = gcode_find_pocket(st, h);
    if (pocket <= 0) return GCODE_ERR_REQUESTED_TOOL_NOT_FOUND;
    *tool = &st->tool_table[pocket];
    *number = h;
    return 0;
  }
  *tool = &st->tool_table[0];
  *number = st->tool_table[0].tool_id;
  return 0;
}

}  // namespace

// Sends the sum of the three offset layers, with flags telling which are on. Any change to an
// origin, axis or local offset has to be followed by this call, or the canon layer keeps the old
// sum.
void gcode_emit_origin_offsets(InterpreterState* st) {
  double o[6];
  for (int i = 0; i < 6; ++i) o[i] = st->origin_offsets[i] + st->axis_offsets[i] + st->local_offsets[i];
  canon_set_origin_offsets(st->canon, origin_word(st, st->origin_id), o[0], o[1], o[2], o[3], o[4], o[5]);
}

int gcode_convert_feed_mode(int32_t code, InterpreterState* st) {
  switch (code) {
    case 930:
      gcode_message(st, "interpreter: feed mode set to inverse time");
      st->feed_mode = 1;
      // The queue gets the same value as for units per minute; inverse time is recorded in
      // st->feed_mode alone.
      if (int r = gcode_queue_feed_mode(st, 0)) return r;
      break;
    case 940:
    case 950:
      gcode_message(st, code == 940 ? "interpreter: feed mode set to units per minute"
                                    : "interpreter: feed mode set to units per revolution");
      st->feed_mode = code == 940 ? 0 : 2;
      if (int r = gcode_queue_feed_mode(st, code == 940 ? 0 : 1)) return r;
      // The old feed number would mean something else in the new unit, so a program has to give F
      // again after G94 or G95. G93 leaves it in place.
      st->feed_rate = 0;
      if (int r = gcode_queue_feed_rate(st, 0)) return r;
      break;
    default: return GCODE_ERR_CODE_NOT_G93_OR_G94;
  }
  st->active_g_codes[G_GROUP_FEED_MODE] = code;
  return 0;
}

// The plane numbers do not follow the G numbers: G18 is 3 and G19 is 2. gcode_convert_rotation
// relies on this numbering.
int gcode_convert_plane(int32_t code, InterpreterState* st) {
  int32_t plane;
  switch (code) {
    case 170: plane = 1; break;
    case 180: plane = 3; break;
    case 190: plane = 2; break;
    default: return GCODE_ERR_CODE_NOT_G17_G18_OR_G19;
  }
  st->plane = plane;
  st->active_g_codes[G_GROUP_PLANE] = code;
  canon_select_plane(st->canon, plane);
  return 0;
}

// Switches the unit and, if asked, rescales what is already stored in program units: going to
// inches, 50.8 becomes 50.8 / 25.4 = 2. A length missed here would keep its old number and mean a
// different distance.
int gcode_convert_length_units(int32_t code, InterpreterState* st, bool convert_values) {
  if (st->comp_side != 0) return GCODE_ERR_CANNOT_CHANGE_UNITS_WITH_CUTTER_RADIUS_COMP;
  int32_t units;
  double k;
  if (code == 200) {
    units = 1;
    k = 1.0 / 25.4;
  } else if (code == 210) {
    units = 2;
    k = 25.4;
  } else {
    return GCODE_ERR_CODE_NOT_G20_OR_G21;
  }
  canon_set_length_units(st->canon, units);
  // Nothing is rescaled when the unit stays the same, when no unit was set before, or when the
  // caller does not want it.
  if (units != st->length_units && convert_values && st->length_units != 0) {
    double* p = st->parameters;
    // The first three elements are lengths. Elements 3 to 5 belong to A, B and C and keep their
    // values.
    for (int i = 0; i < 3; ++i) {
      st->current_position[i] *= k;
      st->program_point[i] *= k;
      st->origin_offsets[i] *= k;
      st->axis_offsets[i] *= k;
      st->local_offsets[i] *= k;
      st->rotation_center[i] *= k;
      st->scale_center[i] *= k;
      st->tool_offsets[i] *= k;
      st->rtcp_offsets[i] *= k;
      st->comp_pending_point[i] *= k;
    }
    st->comp_radius *= k;
    st->feed_rate *= k;
    st->traverse_rate *= k;
    p[5140] *= k;
    p[5141] *= k;
    // Covers the X, Y and Z origins of all nine systems, 5221 to 5383.
    for (int s = 1; s <= 9; ++s)
      for (int a = 0; a < 3; ++a) p[5201 + 20 * s + a] *= k;
    // Further parameters holding lengths, among them the G104 values 5128 and 5129, the stored
    // home positions from 5161 and 5181, and the tool offsets from 5420. A new length parameter in
    // program units belongs in this list.
    static const int kLengths[] = {5081, 5082, 5083, 5091, 5092, 5093, 5128, 5129, 5161, 5162, 5163, 5181,
                                   5182, 5183, 5420, 5421, 5422, 5701, 5702, 5703, 5711, 5712, 5713};
    for (int n : kLengths) p[n] *= k;
    // Queued moves were stored in the old unit and have not gone out yet, so their points are
    // scaled in place.
    if (CanonQueue* q = st->queue) {
      q->reference_point[0] *= k;
      q->reference_point[1] *= k;
      for (int32_t i = 0; i < q->count; ++i) {
        CanonQueueEntry& e = q->entries[i];
        // The range test needs the straight move kinds to stay next to each other in the
        // enumeration, since all of them are read through e.straight.
        if (e.kind >= QUEUE_STRAIGHT_TRAVERSE && e.kind <= QUEUE_STRAIGHT_FEED_EXACT) {
          for (int a = 0; a < 3; ++a) e.straight.end[a] *= k;
        } else if (e.kind == QUEUE_ARC_FEED) {
          e.arc.end1 *= k;
          e.arc.end2 *= k;
          e.arc.center1 *= k;
          e.arc.center2 *= k;
          e.arc.axis_end *= k;
        }
      }
    }
    // These parameters mirror state that has just been scaled, so they are copied again instead of
    // being multiplied.
    for (int i = 0; i < 6; ++i) {
      p[5201 + i] = st->local_offsets[i];
      p[5211 + i] = st->axis_offsets[i];
    }
    for (int i = 0; i < 3; ++i) {
      p[5504 + i] = st->scale_center[i];
      p[5514 + i] = st->rotation_center[i];
    }
    // Stored ahead of the refresh so that the tool parameters are rebuilt under the new unit.
    st->length_units = units;
    gcode_refresh_tool_parameters(st);
  }
  st->length_units = units;
  st->active_g_codes[G_GROUP_UNITS] = code;
  return 0;
}

// The message appears on a real change, while mode and active code are stored each time.
int gcode_convert_distance_mode(int32_t code, InterpreterState* st) {
  if (code != 900 && code != 910) return GCODE_ERR_CODE_NOT_G90_OR_G91;
  const int32_t mode = code == 900 ? 0 : 1;
  if (mode != st->distance_mode)
    gcode_message(st, mode == 0 ? "interpreter: distance mode changed to absolute"
                                : "interpreter: distance mode changed to incremental");
  st->distance_mode = mode;
  st->active_g_codes[G_GROUP_DISTANCE] = code;
  return 0;
}

// Separate from the mode for axis words: G90.1 and G91.1 leave distance_mode alone.
int gcode_convert_ijk_distance_mode(int32_t code, InterpreterState* st) {
  if (code != 901 && code != 911) return GCODE_ERR_CODE_NOT_G90_OR_G91;
  const int32_t mode = code == 901 ? 0 : 1;
  if (mode != st->ijk_distance_mode)
    gcode_message(st, mode == 0 ? "interpreter: IJK distance mode changed to absolute"
                                : "interpreter: IJK distance mode changed to incremental");
  st->ijk_distance_mode = mode;
  st->active_g_codes[G_GROUP_IJK_DISTANCE] = code;
  return 0;
}

int gcode_convert_retract_mode(int32_t code, InterpreterState* st) {
  if (code == 980) {
    st->retract_mode = 1;
    gcode_message(st, "interpreter: retract mode set to old_z");
  } else if (code == 990) {
    st->retract_mode = 0;
    gcode_message(st, "interpreter: retract mode set to r_plane");
  } else {
    return GCODE_ERR_CODE_NOT_G98_OR_G99;
  }
  st->active_g_codes[G_GROUP_RETRACT] = code;
  return 0;
}

int gcode_convert_path_control(int32_t code, GcodeBlock* b, InterpreterState* st) {
  CanonState* cs = st->canon;
  switch (code) {
    case 610: canon_set_motion_control_mode(cs, 2, 0, 0); break;
    case 611: canon_set_motion_control_mode(cs, 0, 0, 0); break;
    case 640: {
      double* p = st->parameters;
      // P and Q are remembered, so a later G64 without words uses the last values. An unset one is
      // passed on as 0 but stays unset in the parameter.
      if (b && b->word_given[WORD_P]) p[5140] = b->word_value[WORD_P];
      if (b && b->word_given[WORD_Q]) p[5141] = b->word_value[WORD_Q];
      const double t1 = std::isnan(p[5140]) ? 0 : p[5140];
      const double t2 = std::isnan(p[5141]) ? 0 : p[5141];
      canon_set_motion_control_mode(cs, 3, t1, t2);
      break;
    }
    default: return GCODE_ERR_CODE_NOT_G61_G61_1_OR_G64;
  }
  st->active_g_codes[G_GROUP_PATH_CONTROL] = code;
  return 0;
}

// Turning compensation off first completes what it still holds back; turning it on is left to
// gcode_convert_cutter_comp_on, with side 2 for G41 and G41.1 and side 1 for the G42 forms.
int gcode_convert_cutter_comp(int32_t code, GcodeBlock* b, InterpreterState* st) {
  if (code == 400) {
    gcode_message(st, "interpreter: cutter radius compensation off");
    // Runs the exit when there is a radius and something is waiting. If it fails, compensation
    // stays on.
    if (st->comp_side != 0 && st->comp_radius > 0 && (gcode_queue_holds(st) || st->comp_pending_motion != -1)) {
      if (int r = gcode_cutter_comp_exit(st)) return r;
      gcode_queue_flush(st);
    }
    st->comp_side = 0;
    st->canon->compensation_active = 0;
  } else if (code == 410 || code == 411 || code == 420 || code == 421) {
    if (st->rotation_mode == 682) return GCODE_ERR_CUTTER_COMPENSATION_ON_CUSTOM_PLANE_NOT_SUPPORTED;
    if (int r = gcode_convert_cutter_comp_on(code < 420 ? 2 : 1, b, st)) return r;
  } else {
    return GCODE_ERR_CODE_NOT_G40_G41_G41_1_G42_OR_G42_2;
  }
  st->active_g_codes[G_GROUP_CUTTER_COMP] = code;
  return 0;
}

// Expresses the current position in another coordinate system: out through scaling, rotation and
// the active offsets, then back through those of the target in reverse order. Without scaling or
// rotation, position 10 at origin 100 read in a system with origin 60 gives 50. The tool form
// leaves scaling out and adds the tool offsets, as a tool measurement needs.
void gcode_position_in_system(InterpreterState* st, int32_t system, double out[6], bool tool_form) {
  double v[3] = {st->current_position[0], st->current_position[1], st->current_position[2]};
  // Undone at the end by the opposite steps: with factor 2 and center 3, 10 becomes 23, and (23 -
  // 3) / 2 gives 10 again. A change to one side must be made on the other.
  if (!tool_form)
    for (int i = 0; i < 3; ++i) v[i] = v[i] * st->scale_factors[i] + st->scale_center[i];
  gcode_apply_rotation(st, v, false);
  double p[6];
  for (int i = 0; i < 3; ++i) p[i] = v[i] + st->rotation_center[i];
  for (int i = 3; i < 6; ++i) p[i] = st->current_position[i];
  for (int i = 0; i < 6; ++i) {
    p[i] += st->axis_offsets[i] + st->local_offsets[i] + st->origin_offsets[i];
    if (tool_form) p[i] += st->tool_offsets[i];
  }
  double origin[6];
  system_origin(st, system, origin);
  const double k = st->canon->length_factor * gcode_unit_factor(st);
  const double* par = st->parameters;
  for (int i = 0; i < 6; ++i) {
    p[i] -= origin[i];
    // The axis offsets are taken off while parameter 5210 is set; 0 or unset means they are off.
    if (par[5210] != 0 && !std::isnan(par[5210])) p[i] -= i < 3 ? par[5211 + i] * k : par[5211 + i];
    p[i] -= st->local_offsets[i];
  }
  for (int i = 0; i < 3; ++i) v[i] = p[i] - st->rotation_center[i];
  gcode_apply_rotation(st, v, true);
  for (int i = 0; i < 3; ++i) {
    if (!tool_form) v[i] = (v[i] - st->scale_center[i]) / st->scale_factors[i];
    p[i] = v[i];
  }
  // Copied after all reading is done, so out may be st->current_position, as in
  // gcode_convert_coordinate_system.
  std::memcpy(out, p, sizeof(p));
}

int gcode_convert_coordinate_system(int32_t code, InterpreterState* st) {
  int32_t index;
  switch (code) {
    case 540: index = 1; break;
    case 550: index = 2; break;
    case 560: index = 3; break;
    case 570: index = 4; break;
    case 580: index = 5; break;
    case 590: index = 6; break;
    case 591: index = 7; break;
    case 592: index = 8; break;
    case 593: index = 9; break;
    default: return GCODE_ERR_CODE_NOT_IN_RANGE_G54_TO_G59_3;
  }
  // Choosing the active system again changes nothing, except during a restart, when the offsets
  // are sent once more.
  if (index == st->origin_id) {
    gcode_message(st, "interpreter: continuing to use same coordinate system");
    if (!st->restart_running) return 0;
  } else {
    // Has to come before origin_offsets is replaced, because the conversion starts from the old
    // origin.
    gcode_position_in_system(st, index, st->current_position, false);
    st->origin_id = index;
    st->parameters[5220] = index;
    system_origin(st, index, st->origin_offsets);
  }
  gcode_emit_origin_offsets(st);
  st->active_g_codes[G_GROUP_COORDINATE_SYSTEM] = code;
  return 0;
}

// Sets the origin of a system, P0 meaning the active one. L2 stores the words as the origin; L20
// chooses the origin so that the present position reads as the words.
int gcode_convert_origin_setting(GcodeBlock* b, InterpreterState* st) {
  int32_t system = rounded_or_min(b->word_value[WORD_P]);
  if (system == 0) system = st->origin_id;
  int32_t l;
  if (!gcode_integer_within(b->word_value[WORD_L], &l)) return GCODE_ERR_L_VALUE_NOT_AN_INTEGER;
  if (system < 1 || system > 9) return GCODE_ERR_P_VALUE_OUT_OF_RANGE;
  double position[6] = {0, 0, 0, 0, 0, 0};
  if (l == 20) gcode_position_in_system(st, system, position, false);
  double* par = st->parameters;
  static const int kWords[6] = {WORD_X, WORD_Y, WORD_Z, WORD_A, WORD_B, WORD_C};
  for (int i = 0; i < 6; ++i) {
    if (!b->word_given[kWords[i]]) continue;
    double& origin = par[5201 + 20 * system + i];
    const double word = b->word_value[kWords[i]];
    // For L20, origin 100, position 10 and X0 give 100 + 10 - 0 = 110, the point that now reads as
    // 0.
    origin = l == 2 ? word : origin + position[i] - word;
  }
  // An inactive system affects neither the position nor the offsets in force, so storing its
  // parameters is enough.
  if (system != st->origin_id) {
    gcode_message(st, "interpreter: setting coordinate system origin");
    return 0;
  }
  for (int i = 0; i < 6; ++i) {
    const double fresh = par[5201 + 20 * system + i];
    // Moves the position against the origin: from 100 to 110, position 10 becomes 0. The old
    // origin is needed here, so it is replaced afterwards.
    st->current_position[i] += st->origin_offsets[i] - fresh;
    st->origin_offsets[i] = fresh;
  }
  gcode_emit_origin_offsets(st);
  return 0;
}

// Changes one tool entry. V names the pocket and gives it the tool number from P; without V, P0
// means slot 0 and any other number is searched for. The words then overwrite single fields and
// the rest stay as they were.
int gcode_convert_tool_table_setting(GcodeBlock* b, InterpreterState* st) {
  int32_t tool_id;
  if (!gcode_integer_within(b->word_value[WORD_P], &tool_id)) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
  // The smaller of the configured count and the array size, so a pocket number below it is a valid
  // index.
  const int32_t count = st->tool_max < kToolTableSize ? st->tool_max : kToolTableSize;
  int32_t pocket;
  if (b->word_given[WORD_V]) {
    if (!gcode_integer_within(b->word_value[WORD_V], &pocket)) return GCODE_ERR_V_VALUE_NOT_AN_INTEGER;
    if (pocket < 1 || pocket >= count) return GCODE_ERR_V_VALUE_INVALID_POCKET;
    st->tool_table[pocket].tool_id = tool_id;
  } else if (tool_id == 0) {
    pocket = 0;
  } else {
    pocket = gcode_find_pocket(st, tool_id);
    if (pocket <= 0) return GCODE_ERR_REQUESTED_TOOL_NOT_FOUND;
  }
  const uint8_t* w = b->word_given;
  const double* v = b->word_value;
  if (!(w[WORD_X] || w[WORD_Y] || w[WORD_Z] || w[WORD_A] || w[WORD_B] || w[WORD_C] || w[WORD_D] || w[WORD_Q] ||
        w[WORD_I] || w[WORD_J] || w[WORD_K]))
    return GCODE_ERR_G10_L1_WITHOUT_OFFSETS_HAS_NO_EFFECT;
  // Edited as a copy, so a refused Q or K word does not leave half of the new offsets in the
  // table.
  ToolTableEntry e = st->tool_table[pocket];
  // The table holds millimetres: D0.5 in inches is stored as 12.7.
  const double factor = st->length_units == 1 ? 25.4 : 1.0;
  const int32_t l = rounded_or_min(v[WORD_L]);
  double position[6] = {0, 0, 0, 0, 0, 0};
  if (l == 10) gcode_position_in_system(st, st->origin_id, position, true);
  static const int kWords[6] = {WORD_X, WORD_Y, WORD_Z, WORD_A, WORD_B, WORD_C};
  for (int i = 0; i < 6; ++i) {
    if (!w[kWords[i]]) continue;
    // L10 derives the offset from where the machine stands: a position of 80 with Z30 gives 50. L1
    // takes the word itself.
    const double value = l == 10 ? position[i] - v[kWords[i]] : v[kWords[i]];
    e.offset[i] = i < 3 ? value * factor : value;
  }
  if (w[WORD_D]) e.diameter = v[WORD_D] * factor;
  if (w[WORD_Q]) {
    int32_t type;
    if (!gcode_integer_within(v[WORD_Q], &type)) return GCODE_ERR_Q_VALUE_NOT_AN_INTEGER;
    if (type < -1 || type > 8) return GCODE_ERR_INVALID_TOOL_TYPE;
    e.tool_type = type;
  }
  // I, J and K are lengths for type 5 and plain numbers otherwise. Q has been applied above, so a
  // type given in the same block already counts.
  if (w[WORD_I]) e.param[0] = e.tool_type == 5 ? v[WORD_I] * factor : v[WORD_I];
  if (w[WORD_J]) e.param[1] = e.tool_type == 5 ? v[WORD_J] * factor : v[WORD_J];
  if (w[WORD_K]) {
    if (e.tool_type == 5) {
      e.param[2] = v[WORD_K] * factor;
    } else if (e.tool_type == 8) {
      int32_t k;
      // For type 8 K is an orientation number and must be whole.
      if (!gcode_integer_within(v[WORD_K], &k)) return GCODE_ERR_K_VALUE_NOT_AN_INTEGER;
      if (k > 9) return GCODE_ERR_INVALID_TOOL_ORIENTATION;
      e.param[2] = v[WORD_K];
    } else {
      e.param[2] = v[WORD_K];
    }
  }
  st->tool_table[pocket] = e;
  canon_set_tool_table_entry(st->canon, pocket, e.tool_id, e.tool_type, e.offset, e.diameter, e.param);
  st->tool_table[pocket] = e;  // the full entry, whatever the emitter keeps of it
  // Without a random tool changer slot 0 is a copy of the tool in the spindle. Updating it lets a
  // following G43 without H use the new values.
  if (!st->settings.random_tool_changer && pocket == st->current_slot && pocket != 0) st->tool_table[0] = e;
  return gcode_refresh_tool_parameters(st);
}

// Dispatches on L. A missing V counts as 0, and an L value without a case is accepted with no
// effect.
int gcode_convert_g10(GcodeBlock* b, InterpreterState* st) {
  const int32_t l = rounded_or_min(b->word_value[WORD_L]);
  const double v = b->word_given[WORD_V] ? b->word_value[WORD_V] : 0.0;
  switch (l) {
    case 1:
    case 10: return gcode_convert_tool_table_setting(b, st);
    case 2:
    case 20: return gcode_convert_origin_setting(b, st);
    case 100: {
      const int32_t p = rounded_or_min(b->word_value[WORD_P]);
      // Just these two parameter ranges can be written through L100.
      if (!((p >= 5800 && p <= 5804) || (p >= 5730 && p <= 5739))) return GCODE_ERR_P_VALUE_OUT_OF_RANGE;
      st->parameters[p] = v;
      return 0;
    }
    case 101: {
      const int32_t p = rounded_or_min(b->word_value[WORD_P]);
      if (p < 0 || p > 1000) return GCODE_ERR_P_VALUE_OUT_OF_RANGE;
      canon_set_cnc_parameter(st->canon, p, v);
      if (p <= 999) st->parameters[7000 + p] = v;  // #8000 does not exist
      return 0;
    }
    default: return 0;
  }
}

// Stores the present position with all offsets and centers added. The values are in program units,
// which is why a unit change scales the first three of each set.
int gcode_convert_home_store(int32_t code, InterpreterState* st) {
  if (st->comp_side != 0) return GCODE_ERR_CANNOT_USE_G28_OR_G30_WITH_CUTTER_RADIUS_COMP;
  int base;
  if (code == 281)
    base = 5161;
  else if (code == 301)
    base = 5181;
  else
    return GCODE_ERR_CODE_NOT_G28_OR_G30;
  for (int i = 0; i < 6; ++i) {
    double v = st->current_position[i] + st->origin_offsets[i] + st->axis_offsets[i] + st->local_offsets[i] +
               st->tool_offsets[i];
    if (i < 3) v += st->rotation_center[i] + st->scale_center[i];
    st->parameters[base + i] = v;
  }
  return 0;
}

// G50 reads no words and can be called with a null block; G51 needs one.
int gcode_convert_scaling(int32_t code, GcodeBlock* b, InterpreterState* st) {
  if (code == 500) {
    for (int i = 0; i < 3; ++i) {
      st->scale_factors[i] = 1;
      st->scale_center[i] = 0;
    }
  } else if (code == 510) {
    static const int kAxes[3] = {WORD_X, WORD_Y, WORD_Z};
    static const int kFactors[3] = {WORD_I, WORD_J, WORD_K};
    for (int i = 0; i < 3; ++i) {
      const bool given = b->word_given[kAxes[i]];
      const double word = b->word_value[kAxes[i]];
      // The center defaults to the current position. At position 10, X5 gives 5 in absolute mode
      // and 15 in incremental mode.
      double c = st->current_position[i];
      if (given) c = st->distance_mode == 1 ? c + word : word;
      st->scale_center[i] = c;
      // P sets one factor for all three axes and takes precedence over I, J and K; an axis without
      // a factor gets 1.
      if (b->word_given[WORD_P])
        st->scale_factors[i] = b->word_value[WORD_P];
      else
        st->scale_factors[i] = b->word_given[kFactors[i]] ? b->word_value[kFactors[i]] : 1.0;
    }
  } else {
    return GCODE_ERR_BUG_CODE_NOT_G50_OR_G51;
  }
  write_scaling(st);
  st->scaling_mode = code;
  st->active_g_codes[G_GROUP_SCALING] = code;
  return 0;
}

// Sets, replaces or cancels the rotation. G69 reads no words, so its block may be null. In
// incremental mode given angles are added to the old ones and given center words to the current
// position.
int gcode_convert_rotation(int32_t code, GcodeBlock* b, InterpreterState* st) {
  const bool incremental = st->distance_mode == 1;
  if (code == 680) {
    st->rotation_plane = st->plane;
    int first, second, normal;
    // Axis indexes of the plane: first and second lie in it, and the rotation turns about normal.
    switch (st->plane) {
      case 2:
        first = 1;
        second = 2;
        normal = 0;
        break;
      case 3:
        first = 0;
        second = 2;
        normal = 1;
        break;
      default:
        first = 0;
        second = 1;
        normal = 2;
        break;
    }
    double angle = b->word_value[WORD_R];
    // Reads the previous angle, so it must come before the loop below clears the angles.
    if (incremental) angle += st->rotation_angles[normal];
    auto centre = [&](int axis, int word, int alternative) {
      double c = st->current_position[axis];
      // The axis word wins, then A or B, and without either the current position is the center.
      const int used = b->word_given[word] ? word : (b->word_given[alternative] ? alternative : -1);
      if (used >= 0) c = incremental ? c + b->word_value[used] : b->word_value[used];
      return c;
    };
    static const int kWords[3] = {WORD_X, WORD_Y, WORD_Z};
    const double c1 = centre(first, kWords[first], WORD_A);
    const double c2 = centre(second, kWords[second], WORD_B);
    // Two center values and one angle are set afterwards, so anything left from an earlier G68.2
    // has to go first.
    for (int i = 0; i < 3; ++i) {
      st->rotation_center[i] = 0;
      st->rotation_angles[i] = 0;
    }
    st->rotation_center[first] = c1;
    st->rotation_center[second] = c2;
    st->rotation_angles[normal] = angle;
  } else if (code == 682) {
    static const int kAngles[3] = {WORD_I, WORD_J, WORD_K};
    static const int kAxes[3] = {WORD_X, WORD_Y, WORD_Z};
    for (int i = 0; i < 3; ++i) {
      // A missing angle becomes 0 even in incremental mode; it does not keep its previous value.
      double a = b->word_given[kAngles[i]] ? b->word_value[kAngles[i]] : 0.0;
      if (incremental && b->word_given[kAngles[i]]) a += st->rotation_angles[i];
      st->rotation_angles[i] = a;
      double c = st->current_position[i];
      if (b->word_given[kAxes[i]]) c = incremental ? c + b->word_value[kAxes[i]] : b->word_value[kAxes[i]];
      st->rotation_center[i] = c;
    }
  } else if (code == 690) {
    for (int i = 0; i < 3; ++i) {
      st->rotation_center[i] = 0;
      st->rotation_angles[i] = 0;
    }
  } else {
    return GCODE_ERR_BUG_CODE_NOT_G68_OR_G69;
  }
  // Before the first G68 no rotation plane is stored, and XY is assumed. Parameter 5510 shows the
  // plane as its G number.
  int32_t plane = st->rotation_plane == 0 ? 1 : st->rotation_plane;
  switch (plane) {
    case 1: st->parameters[5510] = 17; break;
    case 2: st->parameters[5510] = 19; break;
    case 3: st->parameters[5510] = 18; break;
    default: return GCODE_ERR_CODE_NOT_G17_G18_OR_G19;
  }
  write_rotation_parameters(st);
  st->rotation_mode = code;
  st->active_g_codes[G_GROUP_ROTATION] = code;
  return 0;
}

// Works in stages: choose the new offsets, announce them, recompute the position so the machine
// does not move, then store. Refused while compensation is on, since held moves depend on the
// present offset.
int gcode_set_length_offset(int32_t code, GcodeBlock* b, InterpreterState* st) {
  if (st->comp_side != 0) return GCODE_ERR_CANNOT_CHANGE_TOOL_OFFSET_WITH_CUTTER_COMPENSATION_ON;
  if (code != 490 && !b) return GCODE_ERR_CODE_NOT_G43_G43_1_OR_G49;
  if (code != 430 && code != 431 && code != 432 && code != 434 && code != 437 && code != 490)
    return GCODE_ERR_CODE_NOT_G43_G43_1_OR_G49;
  const ToolTableEntry* tool = nullptr;
  int32_t number = 0;
  if (int r = tool_from_h(b, st, &tool, &number)) return r;
  const double u = gcode_unit_factor(st);
  double fresh[6];
  double tool_offsets[6];
  // Table lengths are brought into program units; the offsets of A, B and C are used as stored.
  for (int i = 0; i < 6; ++i) tool_offsets[i] = i < 3 ? tool->offset[i] * u : tool->offset[i];
  static const int kWords[6] = {WORD_X, WORD_Y, WORD_Z, WORD_A, WORD_B, WORD_C};
  CanonState* cs = st->canon;
  const bool rtcp_on = code == 434 || code == 437;
  switch (code) {
    case 430:
      std::memcpy(fresh, tool_offsets, sizeof(fresh));
      if (b && b->word_given[WORD_I]) fresh[2] += b->word_value[WORD_I];
      break;
    case 431:
      // An axis without a word keeps the offset now in force.
      for (int i = 0; i < 6; ++i) fresh[i] = b->word_given[kWords[i]] ? b->word_value[kWords[i]] : st->tool_offsets[i];
      break;
    case 432:
      // G43.2 adds to the offset in force: 50 with a tool of 10 gives 60.
      for (int i = 0; i < 6; ++i) fresh[i] = st->tool_offsets[i] + tool_offsets[i];
      break;
    case 490:
      for (double& f : fresh) f = 0;
      break;
    default:  // 434, 437
      std::memcpy(fresh, tool_offsets, sizeof(fresh));
      if (code == 437)
        for (int i = 0; i < 3; ++i)
          if (b->word_given[kWords[i]]) fresh[i] = b->word_value[kWords[i]];
      break;
  }
  // Offsets taken from the tool (all but G43.1 and G49; G43.7 may replace them with its words) must be numbers:
  // an unset one cannot become a length offset.
  if (code != 431 && code != 490) {
    static const char* const kFields[3] = {"X offset", "Y offset", "Z offset"};
    for (int i = 0; i < 3; ++i)
      if (int r = gcode_check_tool_value(st, *tool, kFields[i], fresh[i], GCODE_ERR_TOOL_OFFSET_NOT_SET)) return r;
  }
  // Under G68.2 the plain offsets are turned with the rotated frame; the RTCP codes pass theirs on
  // unrotated.
  if (st->rotation_mode == 682 && (code == 430 || code == 431 || code == 432)) gcode_apply_rotation(st, fresh, false);
  if (code == 434) {
    canon_rtcp_tool(cs, number);
  } else if (code == 437) {
    // The record is a copy of the tool with the final offsets and the diameter in program units,
    // so the table itself is not touched.
    ToolTableEntry record = *tool;
    for (int i = 0; i < 6; ++i) record.offset[i] = fresh[i];
    record.diameter = tool->diameter * u;
    canon_rtcp_tool_record(cs, &record);
  } else {
    canon_rtcp_normal(cs, fresh);
  }
  const bool was_rtcp = st->rtcp_mode != 0;
  double position[6];
  std::memcpy(position, st->current_position, sizeof(position));
  // With RTCP before or after the change a subtraction is not enough, as the tool offset acts
  // along a direction that depends on the axes. The position goes back to axis values with the old
  // offset and forward to the tip with the new one.
  if (was_rtcp || rtcp_on) {
    const CompilerSettings& s = st->settings;
    double machine[6], axes[6], tip[6];
    for (int i = 0; i < 6; ++i) {
      // Adds the offsets, removes the unit factor and multiplies by 1000, the scale both
      // kinematics functions are given here.
      machine[i] = st->current_position[i] + st->origin_offsets[i] + st->axis_offsets[i] + st->local_offsets[i];
      if (i < 3) machine[i] /= u;
      machine[i] *= 1000.0;
    }
    std::memcpy(axes, machine, sizeof(axes));
    // Without RTCP before, the values already are axis values and this step is skipped.
    if (was_rtcp) {
      if (!s.inverse_kinematics) return GCODE_ERR_KINEMATICS_TRANSFORMATION_ERROR;
      const double vec[3] = {st->rtcp_offsets[0] / u * 1000.0, st->rtcp_offsets[1] / u * 1000.0,
                             st->rtcp_offsets[2] / u * 1000.0};
      if (s.inverse_kinematics(s.interpolator_inverse, machine, vec, axes) != 0)
        return GCODE_ERR_KINEMATICS_TRANSFORMATION_ERROR;
    }
    std::memcpy(tip, axes, sizeof(tip));
    if (rtcp_on) {
      if (!s.forward_kinematics) return GCODE_ERR_KINEMATICS_TRANSFORMATION_ERROR;
      const double vec[3] = {fresh[0] / u * 1000.0, fresh[1] / u * 1000.0, fresh[2] / u * 1000.0};
      if (s.forward_kinematics(s.interpolator_forward, axes, vec, tip) != 0)
        return GCODE_ERR_KINEMATICS_TRANSFORMATION_ERROR;
    }
    for (int i = 0; i < 6; ++i) {
      // Reverses the scaling from above. When RTCP is being left, the new offset is also
      // subtracted, as for an ordinary length offset.
      double v = tip[i] * 0.001;
      if (i < 3) v *= u;
      position[i] = v - st->origin_offsets[i] - st->axis_offsets[i] - st->local_offsets[i];
      if (!rtcp_on) position[i] -= fresh[i];
    }
  } else {
    // Keeps position plus offset constant: offset 50 replaced by 30 turns position 10 into 30, and
    // both sums are 60.
    for (int i = 0; i < 6; ++i) position[i] += st->tool_offsets[i] - fresh[i];
  }
  std::memcpy(st->current_position, position, sizeof(position));
  st->rtcp_mode = rtcp_on ? 1 : 0;
  // The offset is stored in one array and the other is set to zero, so it cannot count twice. The
  // next call uses rtcp_mode to know which one applies.
  for (int i = 0; i < 6; ++i) {
    st->rtcp_offsets[i] = rtcp_on ? fresh[i] : 0;
    st->tool_offsets[i] = rtcp_on ? 0 : fresh[i];
    st->parameters[5420 + i] = fresh[i];
  }
  st->parameters[5426] = code == 490 ? 0 : number;
  // -1 marks an offset that does not come from the tool table: G43.1 takes it from its words, and
  // G49 has none.
  st->parameters[5427] = (code == 431 || code == 490) ? -1 : tool->tool_type;
  st->active_g_codes[G_GROUP_TOOL_LENGTH] = code;
  return 0;
}
