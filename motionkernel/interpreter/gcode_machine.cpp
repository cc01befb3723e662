// Machine functions: program stops and ends with their resets, vendor codes G100 to G105 and
// the tool change of M6 and M106.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gcode.h"

namespace {

// After a program end in a file that began with a lone "%": looks for the closing "%" line.
int percent_check(InterpreterState* st) {
  // Returns 1 when the end is complete, the same result gcode_convert_stop gives for code 102.
  // Without an opening percent line there is nothing to look for.
  if (!st->percent_flag) return 1;
  FileStackEntry* f = st->current_file;
  if (!f || !f->file) return GCODE_ERR_UNABLE_TO_OPEN_FILE;
  char line[kLineBuffer];
  while (std::fgets(line, sizeof(line), f->file)) {
    ++f->line_counter;
    const size_t n = std::strlen(line);
    // The buffer filled up before the line ended. The rest is skipped, or the next read would
    // start in mid-line and a '%' there could pass for a line of its own.
    if (n == kLineBuffer - 1 && line[n - 1] != '\n') {
      int c;
      while ((c = std::fgetc(f->file)) != EOF && c != '\n') {}
      continue;
    }
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    // The '%' must be the first non-blank character with nothing but blanks after it: "  % "
    // counts, "%x" does not.
    if (*p != '%') continue;
    ++p;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p == '\0') return 1;
  }
  // A missing closing line produces a message but does not change the result.
  gcode_message(st, "interpreter: percent sign missing from end of file");
  return 1;
}

// Resets the modal state in a fixed order: transformations and length offset, then offsets and
// origin, then parameters and modes, and last the end call itself. An error in the first three
// steps leaves the rest undone.
int program_end(int32_t code, InterpreterState* st) {
  CanonState* cs = st->canon;
  double* par = st->parameters;
  // Cancelling reads no words, so a null block is allowed here and in the next two calls.
  if (int r = gcode_convert_rotation(690, nullptr, st)) return r;
  if (int r = gcode_convert_scaling(500, nullptr, st)) return r;
  if (st->active_g_codes[G_GROUP_TOOL_LENGTH] != 490 && !st->settings.g43_persistent)
    if (int r = gcode_set_length_offset(490, nullptr, st)) return r;
  // Local offsets go; the position keeps its place on the machine.
  for (int i = 0; i < 6; ++i) {
    // The removed offset moves into the position so that their sum stays: position 10 with offset
    // 5 becomes 15 with offset 0.
    st->current_position[i] += st->local_offsets[i];
    st->local_offsets[i] = 0;
    par[5201 + i] = 0;
  }
  st->local_offsets_on = 0;
  if (st->settings.origin_offset_persistent) {
    if (!st->settings.g92_persistent) {
      st->axis_offsets_on = 0;
      for (int i = 0; i < 6; ++i) {
        st->current_position[i] += st->axis_offsets[i];
        st->axis_offsets[i] = 0;
      }
    }
    // Sent after the loops above, because the index word and the sums are built from the flags and
    // offsets they change.
    gcode_emit_origin_offsets(st);
  } else {
    st->axis_offsets_on = 0;
    st->origin_id = 1;
    par[5220] = 1;
    st->active_g_codes[G_GROUP_COORDINATE_SYSTEM] = 540;
    // Brings the stored X, Y and Z origins into program units; the other three axes are taken as
    // stored, and an unset origin counts as 0.
    const double k = cs->length_factor * gcode_unit_factor(st);
    double fresh[6];
    for (int i = 0; i < 6; ++i) {
      const double v = par[5221 + i];
      fresh[i] = std::isnan(v) ? 0 : (i < 3 ? v * k : v);
    }
    canon_set_origin_offsets(cs, 1, fresh[0], fresh[1], fresh[2], fresh[3], fresh[4], fresh[5]);
    // The next compilation starts from this machine position, read in G54 without axis offsets.
    for (int i = 0; i < 6; ++i) {
      // Must run before the old origin is overwritten. With position 10, origin 100, axis offset 5
      // and new origin 20 the result is 95, and 95 + 20 equals the former 115.
      st->current_position[i] += st->origin_offsets[i] + st->axis_offsets[i] - fresh[i];
      st->origin_offsets[i] = fresh[i];
      st->axis_offsets[i] = 0;
    }
  }
  // Copies the final values of either branch into the parameters that programs read.
  for (int i = 0; i < 6; ++i) {
    par[5001 + i] = st->current_position[i];
    par[5211 + i] = st->axis_offsets[i];
  }
  par[5210] = st->axis_offsets_on ? 1 : 0;
  st->distance_mode = 0;
  st->active_g_codes[G_GROUP_DISTANCE] = 900;
  st->feed_mode = 0;
  st->active_g_codes[G_GROUP_FEED_MODE] = 940;
  // The call is made when the mode really changes; speed override, mist and flood follow the same
  // pattern.
  if (st->feed_override_mode != 1) {
    canon_set_feed_override_mode(cs, 1);
    st->feed_override_mode = 1;
  }
  if (st->speed_override_mode != 1) {
    canon_set_speed_override_mode(cs, 1);
    st->speed_override_mode = 1;
  }
  st->comp_side = 0;
  cs->compensation_active = 0;
  st->active_g_codes[G_GROUP_CUTTER_COMP] = 400;
  canon_stop_spindle_turning(cs);
  st->spindle_turning = 1;
  st->motion_mode = 10;
  if (st->mist) {
    canon_set_mist(cs, false);
    st->mist = 0;
  }
  if (st->flood) {
    canon_set_flood(cs, false);
    st->flood = 0;
  }
  // Code 30 moves the pallet before the end, and 47 restarts the program instead of ending it.
  if (code == 30) {
    canon_pallet_shuttle(cs);
    canon_program_end(cs);
  } else if (code == 47) {
    canon_program_restart(cs);
  } else {
    canon_program_end(cs);
  }
  canon_queue_reset(st->queue);
  return percent_check(st);
}

}  // namespace

// Compensated moves still held back are finished before any stop, so that they come ahead of it.
int gcode_convert_stop(int32_t code, GcodeBlock* b, InterpreterState* st) {
  CanonState* cs = st->canon;
  if (gcode_queue_holds(st) || st->comp_pending_motion != -1) {
    const int r = gcode_cutter_comp_exit(st);  // also makes an entry move still waiting for its corner
    // Cleared before the result is tested, so a failed exit does not leave a pending move behind.
    st->comp_first_move = 1;
    st->comp_pending_motion = -1;
    if (r) return r;
  }
  // With a user subprogram set, codes 30 and 60 emit nothing here; gcode_after_block_subprograms
  // tests the same setting.
  const bool pallet_subprogram = st->settings.user_pallet_shuttle_subprogram != 0;
  switch (code) {
    case 1: canon_optional_program_stop(cs); return 0;
    case 0: canon_program_stop(cs); return 0;
    case 60:
      if (!pallet_subprogram) {
        canon_pallet_shuttle(cs);
        canon_program_stop(cs);
      }
      return 0;
    case 30:
      if (pallet_subprogram) return 0;
      return program_end(code, st);
    case 2:
    case 47: return program_end(code, st);
    // Ends the program without the resets of program_end.
    case 102:
      canon_program_end_no_reset(cs);
      canon_queue_reset(st->queue);
      return 1;
    default: return GCODE_ERR_CODE_NOT_M0_M1_M2_M30_M47_OR_M60;
  }
}

int gcode_convert_vendor_code(int32_t code, GcodeBlock* b, InterpreterState* st) {
  gcode_queue_flush(st);
  CanonState* cs = st->canon;
  const uint8_t* w = b->word_given;
  const double* v = b->word_value;
  double* par = st->parameters;
  switch (code) {
    case 1000: {
      // The order of this table is the argument order: A is argument 0, Z is 18. Missing words
      // stay NaN, which tells them apart from a given 0.
      static const int kWords[19] = {WORD_A, WORD_B, WORD_C, WORD_D, WORD_E, WORD_F, WORD_H, WORD_I, WORD_J, WORD_K,
                                     WORD_L, WORD_Q, WORD_R, WORD_U, WORD_V, WORD_W, WORD_X, WORD_Y, WORD_Z};
      double args[kPlcArguments];
      for (double& a : args) a = std::nan("");
      for (int i = 0; i < 19; ++i)
        if (w[kWords[i]]) args[i] = v[kWords[i]];
      canon_call_plc_function(cs, gcode_rounded(v[WORD_P]), args);
      return 0;
    }
    case 1010: {
      // Bits of axes that are not enabled are dropped: P7 with axes 5 enabled gives 5.
      st->grouped_axes = static_cast<uint16_t>(static_cast<uint32_t>(gcode_rounded(v[WORD_P])) & st->axes_enabled);
      canon_set_grouped_axes(cs, st->grouped_axes);
      par[5120] = st->grouped_axes;
      return 0;
    }
    case 1020: {
      // Each bit selects one axis, so P5 means axes 0 and 2. Without P all eight bits are set.
      int32_t mask = 255;
      if (w[WORD_P]) {
        const double r = std::nearbyint(v[WORD_P]);
        if (std::isnan(v[WORD_P]) || std::fabs(v[WORD_P] - r) > 0.0001) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
        mask = gcode_rounded(v[WORD_P]);
      }
      canon_request_homing(cs, mask);
      const double u = gcode_unit_factor(st);
      for (int i = 0; i < 6; ++i) {
        const double home = st->settings.post_homing_position[i];
        // Axes that are not homed, or have no configured home position, keep their position.
        if (!(mask & (1 << i)) || std::isnan(home)) continue;
        // The configured position includes all offsets, so they are subtracted: home 100 with
        // origin 30 gives program position 70 at unit factor 1.
        st->current_position[i] = home * u - st->origin_offsets[i] - st->axis_offsets[i] - st->local_offsets[i];
      }
      std::memcpy(cs->current_position, st->current_position, sizeof(cs->current_position));
      const double* p = st->current_position;
      if (cs->message) canon_message_printf(cs, "Debug: G_102: %f %f %f %f %f %f", p[0], p[1], p[2], p[3], p[4], p[5]);
      return 0;
    }
    case 1030: st->traverse_rate = v[WORD_V]; return gcode_queue_traverse_rate(st, v[WORD_V]);
    case 1040: {
      // Without a J word the value of the previous call is used again.
      const double j = w[WORD_J] ? v[WORD_J] : par[5127];
      // The call gets millimetres, so A10 in inches is passed as 254. The parameters keep program
      // units and are converted by gcode_convert_length_units.
      const double f = st->length_units == 1 ? 25.4 : 1.0;
      canon_set_motion_dynamics(cs, v[WORD_A] * f, v[WORD_D] * f, j);
      par[5127] = j;
      par[5128] = v[WORD_A];
      par[5129] = v[WORD_D];
      return 0;
    }
    case 1050: {
      static const int kWords[13] = {WORD_A, WORD_B, WORD_C, WORD_D, WORD_E, WORD_F, WORD_H,
                                     WORD_I, WORD_J, WORD_K, WORD_U, WORD_V, WORD_W};
      double values[13];
      for (int i = 0; i < 13; ++i) {
        values[i] = w[kWords[i]] ? v[kWords[i]] : 0.0;
        par[5820 + i] = values[i];
      }
      // A missing A word became 0 above, so the call is left out just when A was given as an unset
      // value.
      if (!std::isnan(values[0])) canon_set_kinematics_parameters(cs, values);
      return 0;
    }
    default: return GCODE_ERR_BAD_G_CODE_MODAL_GROUP_20;
  }
}

// The queue is flushed while the old tool is still current, and the parameters are refreshed last,
// once slot and tool number are the new ones.
int gcode_change_tool(InterpreterState* st) {
  gcode_queue_flush(st);
  canon_change_tool(st->canon, st->selected_slot, st->selected_tool_id);
  st->current_slot = st->selected_slot;
  st->current_tool.tool_id = st->selected_tool_id;
  st->spindle_turning = 1;
  return gcode_refresh_tool_parameters(st);
}
