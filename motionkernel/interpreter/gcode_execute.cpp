// Block execution: parameter assignments, the items of a block in their fixed order, the M
// codes of the block itself, and the system parameters written after every block.
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "compiler.h"
#include "gcode.h"
#include "mk_pool.h"
#include "mk_text.h"

namespace {

// A copy of a text in the memory pool for a deferred entry (null when the pool is exhausted).
char* pool_text(InterpreterState* st, const char* text) {
  // The count includes the terminating zero, so the copy is a complete string even for an empty
  // text, which takes one byte.
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(pool_malloc(n, st->pool));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Works in two ways. While the queue holds entries back, the text is copied to the pool, because
// callers such as run_m_group11 pass a stack buffer that is gone by the time the entry is used.
// Otherwise the text is handed to the canon layer at once and no copy is made. Returns 0 or an
// error code.
int deferred_text(InterpreterState* st, int32_t kind, const char* text, int32_t first, int32_t second) {
  CanonQueueEntry e{};
  e.kind = kind;
  e.text.first = first;
  e.text.second = second;
  if (gcode_queue_holds(st)) {
    e.text.text = pool_text(st, text);
    if (!e.text.text) return GCODE_ERR_OUT_OF_MEMORY;
    const int r = gcode_queue_append(st, e);
    // A failed append did not take the entry, so the copy still belongs to this function and has
    // to be freed here.
    if (r) pool_free(e.text.text, st->pool);
    return r;
  }
  CanonState* cs = st->canon;
  switch (kind) {
    case QUEUE_COMMENT:
      if (cs->message) canon_message_printf(cs, "[%u, %u]: COMMENT: %s\n", cs->header_line, canon_next_id(cs), text);
      break;
    case QUEUE_USER_MESSAGE: canon_user_message(cs, text, first, second); break;
    case QUEUE_USER_MEDIA_PATH: canon_user_media_path(cs, text, first, second); break;
    default: break;
  }
  return 0;
}

// Unlike deferred_text this makes no test of gcode_queue_holds: an entry without a text owns no
// memory, so it goes to gcode_queue_append in either state.
int deferred_plain(InterpreterState* st, int32_t kind) {
  CanonQueueEntry e{};
  e.kind = kind;
  return gcode_queue_append(st, e);
}

int deferred_value(InterpreterState* st, int32_t kind, double value) {
  CanonQueueEntry e{};
  e.kind = kind;
  e.value = value;
  return gcode_queue_append(st, e);
}

// WAIT_INPUT that asks for no runtime data.
void wait_input_plain(CanonState* cs, int32_t input, int32_t mode, double timeout) {
  // The wait is recorded before the gate is asked, so input_wait is filled in even when the gate
  // lets no command be written.
  cs->input_wait.pending = 1;
  cs->input_wait.input = input;
  cs->input_wait.mode = mode;
  cs->input_wait.timeout = timeout;
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  canon_trace_command(cs, g.id, "CANON_CMD_WAIT_INPUT: %d %d %f\n", input, mode, timeout);
  // The reader depends on this order: header, input, mode, timeout. Each put appends one word, so
  // a new field must not be slipped in between.
  canon_put_header(cs, CANON_CMD_WAIT_INPUT, g.id);
  canon_put(cs, input);
  canon_put(cs, mode);
  // The timeout is multiplied by 1000 before scaling, so 2.5 goes in as 2500, while the trace
  // above shows the plain 2.5.
  canon_put(cs, canon_scale_to_word(cs, timeout * 1000.0));
}

// Checks the T word and looks up its pocket before anything changes, so a fractional or unknown
// tool leaves the earlier selection in place. T0 is valid: gcode_find_pocket answers 0 for it, and
// only a negative pocket means not found.
int run_select_tool(GcodeBlock* b, InterpreterState* st) {
  int32_t tool;
  if (!gcode_integer_within(b->word_value[WORD_T], &tool)) return GCODE_ERR_T_IS_NOT_AN_INTEGER;
  const int32_t pocket = gcode_find_pocket(st, tool);
  if (pocket < 0) return GCODE_ERR_REQUESTED_TOOL_NOT_FOUND;
  canon_select_tool(st->canon, pocket, tool);
  st->selected_slot = pocket;
  st->selected_tool_id = tool;
  return 0;
}

// M62 to M68 and M166, M167. M64 and M65 become queue entries and so keep their place among held
// entries. The other codes call the canon layer directly, so the queue is flushed first; without
// that they would overtake output programmed before them.
int run_m_group5(GcodeBlock* b, InterpreterState* st) {
  const int32_t code = b->m_modes[M_GROUP_IO];
  if (code == -1) return 0;
  CanonState* cs = st->canon;
  const int32_t p = gcode_rounded(b->word_value[WORD_P]);
  double* params = st->parameters;
  if (code == 64 || code == 65) {
    CanonQueueEntry e{};
    e.kind = QUEUE_OUTPUT_MOVING;
    e.output.on = code == 64 ? 1 : 0;
    e.output.output = p;
    return gcode_queue_append(st, e);
  }
  gcode_queue_flush(st);
  switch (code) {
    case 62: canon_turn_on_out(cs, p); return 0;
    case 63: canon_turn_off_out(cs, p); return 0;
    case 66: {
      const int32_t mode = gcode_rounded(b->word_value[WORD_L]);
      const double timeout = b->word_given[WORD_Q] ? b->word_value[WORD_Q] : 0.0;
      // Accepted L values are 0 to 4 and 10 to 13. The test stands before the parameter writes, so
      // a bad L leaves #5720, #5722 and #5740 as they were.
      if (!((mode >= 0 && mode <= 4) || (mode >= 10 && mode <= 13))) return GCODE_ERR_L_VALUE_OUT_OF_RANGE_WITH_M66;
      // L1, L3, L11 and L13 preset the result parameters to 1, the other modes to 0.
      const bool high = mode == 1 || mode == 3 || mode == 11 || mode == 13;
      params[5720] = params[5740] = high ? 1 : 0;
      params[5722] = 0;
      // Runtime data is asked for only with L below 10, and then only if there is a timeout or L
      // is 4. L3 Q5 and L4 Q0 use canon_wait_input; L3 Q0 and L11 Q5 use the plain form.
      const bool needs_data = !(mode >= 10) && !(timeout == 0 && mode != 4);
      if (needs_data)
        canon_wait_input(cs, p, mode, timeout);
      else
        wait_input_plain(cs, p, mode, timeout);
      return 0;
    }
    case 67:
      params[5720] = params[5740] = kGcodeUnset;
      // M66 passes P as it stands; here the top bit is set as well, so P3 is sent as 0x80000003.
      // The bit is set on an unsigned value because it is the sign bit of int32_t. Mode 4 and
      // timeout 0 are fixed for this code.
      canon_wait_input(cs, static_cast<int32_t>(static_cast<uint32_t>(p) | 0x80000000u), 4, 0);
      return 0;
    case 68: canon_set_analog_output(cs, p, b->word_value[WORD_Q]); return 0;
    case 166:
    case 167:
      // All sixteen parameters #5740 to #5755 are cleared before the read, so no value of an
      // earlier read can be taken for a result of this one.
      for (int i = 5740; i <= 5755; ++i) params[i] = kGcodeUnset;
      canon_read_input_group(cs, code == 167 ? static_cast<int32_t>(static_cast<uint32_t>(p) | 0x80000000u) : p);
      return 0;
    default: return 0;
  }
}

// Tool change codes. The queue is flushed for each code of the group, even one that then does
// nothing, because the calls below act directly and must come after the held entries.
int run_m_group6(GcodeBlock* b, InterpreterState* st) {
  const int32_t code = b->m_modes[M_GROUP_TOOL_CHANGE];
  if (code == -1) return 0;
  gcode_queue_flush(st);
  CanonState* cs = st->canon;
  switch (code) {
    case 6:
      // M6 succeeds without doing anything here when tool changes are disabled or a user
      // subprogram is set for them. M106 skips both tests and always calls gcode_change_tool.
      if (st->settings.tool_change_enabled && !st->settings.user_tool_change_subprogram) return gcode_change_tool(st);
      return 0;
    case 61: {
      if (!b->word_given[WORD_Q]) return GCODE_ERR_Q_PARAM_MISSING;
      // Q is rounded rather than rejected when fractional, so Q4.6 means tool 5; the T word in
      // run_select_tool is stricter.
      const int32_t tool = gcode_rounded(b->word_value[WORD_Q]);
      if (tool < 0) return GCODE_ERR_M61_ACCEPT_NON_NEGATIVE_Q;
      const int32_t pocket = gcode_find_pocket(st, tool);
      if (pocket < 0) return GCODE_ERR_REQUESTED_TOOL_NOT_FOUND;
      canon_set_current_tool(cs, pocket, tool);
      // Slot and tool number are set before the refresh, which publishes current_tool in the
      // parameters.
      st->current_slot = pocket;
      st->current_tool.tool_id = tool;
      return gcode_refresh_tool_parameters(st);
    }
    case 106: return gcode_change_tool(st);
    case 107:
    case 108:
      canon_user_tool_change_procedure(cs, code == 107 ? 1 : 0);
      st->parameters[5139] = code == 107 ? 1 : 0;
      return 0;
    default: return 0;
  }
}

// spindle_turning uses its own numbers: 1 stopped, 2 for M3, 3 for M4, 4 for M19.
// gcode_write_system_parameters turns them back into M codes for #5151. The state changes when the
// entry is queued, so it can be ahead of the commands already sent out.
int run_m_group7(GcodeBlock* b, InterpreterState* st) {
  switch (b->m_modes[M_GROUP_SPINDLE]) {
    case 3: st->spindle_turning = 2; return deferred_plain(st, QUEUE_SPINDLE_CLOCKWISE);
    case 4: st->spindle_turning = 3; return deferred_plain(st, QUEUE_SPINDLE_COUNTERCLOCKWISE);
    case 5: st->spindle_turning = 1; return deferred_plain(st, QUEUE_SPINDLE_STOP);
    case 19: {
      if (!b->word_given[WORD_R]) return GCODE_ERR_BUG_UNEXPECTED;
      // Direction 0 is used when P is absent; a P that is given must be an integer.
      int32_t direction = 0;
      if (b->word_given[WORD_P] && !gcode_integer_within(b->word_value[WORD_P], &direction))
        return GCODE_ERR_INVALID_P_NUMBER;
      CanonQueueEntry e{};
      e.kind = QUEUE_ORIENT_SPINDLE;
      e.orient.angle = b->word_value[WORD_R];
      e.orient.direction = direction;
      e.orient.value = b->word_given[WORD_Q] ? b->word_value[WORD_Q] : 0.0;
      st->spindle_turning = 4;
      return gcode_queue_append(st, e);
    }
    default: return 0;
  }
}

// Mist and flood are separate states, so M7 and M8 each switch on one of them and M9 has to switch
// off both. If queuing mist off fails, flood is left alone.
int run_m_group8(GcodeBlock* b, InterpreterState* st) {
  switch (b->m_modes[M_GROUP_COOLANT]) {
    case 7: return gcode_queue_mist(st, true);
    case 8: return gcode_queue_flood(st, true);
    case 9:
      if (int r = gcode_queue_mist(st, false)) return r;
      return gcode_queue_flood(st, false);
    case 17:
    case 18:
      gcode_queue_flush(st);
      // With thc_commands off, M17 and M18 are accepted without effect, apart from the flush
      // above.
      if (st->settings.thc_commands) canon_set_thc(st->canon, b->m_modes[M_GROUP_COOLANT] == 17);
      return 0;
    default: return 0;
  }
}

// Override codes. Each change is kept in three places that must agree: the canon layer, the state
// and the parameters. #5136 and #5156 belong to feed, #5137 and #5155 to speed; the first of each
// pair holds the mode, the second the matching M code.
int run_m_group9(GcodeBlock* b, InterpreterState* st) {
  const int32_t code = b->m_modes[M_GROUP_OVERRIDES];
  if (code == -1) return 0;
  gcode_queue_flush(st);
  CanonState* cs = st->canon;
  double* params = st->parameters;
  switch (code) {
    case 48:
    case 49: {
      const int32_t mode = code == 48 ? 1 : 0;
      canon_set_feed_override_mode(cs, mode);
      canon_set_speed_override_mode(cs, mode);
      st->feed_override_mode = st->speed_override_mode = mode;
      params[5136] = params[5137] = mode;
      params[5155] = params[5156] = code;
      return 0;
    }
    case 50: {
      // M50 without P means mode 1. P0 is recorded in #5156 as 49, P1 as 48, and both P2 and P3 as
      // 50; the two can still be told apart by #5136, which keeps the mode itself.
      int32_t mode = 1;
      if (b->word_given[WORD_P] && !gcode_integer_within(b->word_value[WORD_P], &mode))
        return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
      double record;
      switch (mode) {
        case 0: record = 49; break;
        case 1: record = 48; break;
        case 2:
        case 3: record = 50; break;
        default: return GCODE_ERR_INVALID_P_NUMBER;
      }
      canon_set_feed_override_mode(cs, mode);
      st->feed_override_mode = mode;
      params[5156] = record;
      params[5136] = mode;
      return 0;
    }
    case 51: {
      int32_t mode = 1;
      if (b->word_given[WORD_P] && !gcode_integer_within(b->word_value[WORD_P], &mode))
        return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
      // Speed has only modes 0 and 1, so P2 and P3, valid for M50, are errors for M51.
      if (mode != 0 && mode != 1) return GCODE_ERR_INVALID_P_NUMBER;
      canon_set_speed_override_mode(cs, mode);
      st->speed_override_mode = mode;
      params[5155] = mode == 1 ? 48 : 49;
      params[5137] = mode;
      return 0;
    }
    default: return 0;
  }
}

// User messages and media. Q selects the type: -1 for M109 only, 0 to 4, or 100 and above; without
// Q it is 2. M109 expands its text through the parameters, while the other codes pass theirs on
// unexpanded.
int run_m_group11(GcodeBlock* b, InterpreterState* st) {
  const int32_t code = b->m_modes[M_GROUP_USER_MESSAGES];
  if (code == -1) return 0;
  int32_t type = 2;
  if (b->word_given[WORD_Q] && !gcode_integer_within(b->word_value[WORD_Q], &type))
    return GCODE_ERR_Q_VALUE_NOT_AN_INTEGER;
  // M109 Q-1 raises an error in place of a message: the expanded text is left in
  // user_error_message for whoever reports the returned code, and nothing is queued.
  if (type == -1 && code == 109) {
    char text[kLineBuffer];
    if (int r = gcode_expand_message(st, b->p_text, st->parameters, text, sizeof(text))) return r;
    mk_copy_text(st->user_error_message, sizeof(st->user_error_message), text);
    return GCODE_ERR_GENERIC_USER_ERROR_WITH_M109_Q_1;
  }
  if (type < -1 || type == -1 || (type >= 5 && type <= 99)) return GCODE_ERR_INVALID_Q_NUMBER;
  // R is read only for type 3, where it defaults to 1, and for types from 100, where it defaults
  // to 0. For other types a given R is ignored and 0 is sent. The range test after this accepts 0
  // to 10.
  int32_t sub = 0;
  if (type == 3) {
    sub = 1;
    if (b->word_given[WORD_R] && !gcode_integer_within(b->word_value[WORD_R], &sub)) return GCODE_ERR_INVALID_R_NUMBER;
  } else if (type >= 100) {
    if (b->word_given[WORD_R] && !gcode_integer_within(b->word_value[WORD_R], &sub)) return GCODE_ERR_INVALID_R_NUMBER;
  }
  if (sub < 0 || sub > 10) return GCODE_ERR_INVALID_R_NUMBER;
  // D presets both parameters at once, even if the message itself is still held in the queue.
  if (sub == 1 && b->word_given[WORD_D]) st->parameters[5730] = st->parameters[5721] = b->word_value[WORD_D];
  if (code == 109) {
    char text[kLineBuffer];
    if (int r = gcode_expand_message(st, b->p_text, st->parameters, text, sizeof(text))) return r;
    return deferred_text(st, QUEUE_USER_MESSAGE, text, type, sub);
  }
  return deferred_text(st, QUEUE_USER_MEDIA_PATH, b->p_text, type, sub);
}

// Keeps two bit masks, axes in the group and axes taken out of it, and copies them to #5120 and
// #5121 whenever they change.
int run_m_group13(GcodeBlock* b, InterpreterState* st) {
  const int32_t code = b->m_modes[M_GROUP_AXES];
  if (code == -1) return 0;
  CanonState* cs = st->canon;
  const int32_t axis = gcode_rounded(b->word_value[WORD_P]);
  // The remainder keeps the sign of P in C++, so 32 is added before the second one: P-1 gives 31,
  // P33 gives 1. The masks have 16 bits, so a shift of 16 to 31 gives an empty bit that changes
  // neither of them.
  const int shift = ((axis % 32) + 32) % 32;
  const uint16_t bit = shift < 16 ? static_cast<uint16_t>(1u << shift) : 0;
  switch (code) {
    case 34:
    case 35:
      st->grouped_axes =
          code == 34 ? static_cast<uint16_t>(st->grouped_axes | bit) : static_cast<uint16_t>(st->grouped_axes & ~bit);
      canon_set_grouped_axes(cs, st->grouped_axes);
      st->parameters[5120] = st->grouped_axes;
      return 0;
    case 36:
      // M36 only ends the out-of-group state. The axis does not rejoin grouped_axes here; that
      // takes M34.
      st->axes_out_of_group = static_cast<uint16_t>(st->axes_out_of_group & ~bit);
      canon_unclamp_axis(cs, axis);
      st->parameters[5121] = st->axes_out_of_group;
      return 0;
    case 37:
      // A grouped axis leaves the group before it is clamped, so the canon layer never gets the
      // clamp for an axis it still has in the group.
      if (st->grouped_axes & bit) {
        st->grouped_axes = static_cast<uint16_t>(st->grouped_axes & ~bit);
        canon_set_grouped_axes(cs, st->grouped_axes);
        st->parameters[5120] = st->grouped_axes;
      }
      st->axes_out_of_group = static_cast<uint16_t>(st->axes_out_of_group | bit);
      canon_clamp_axis(cs, axis);
      st->parameters[5121] = st->axes_out_of_group;
      return 0;
    default: return 0;
  }
}

int run_cutter_comp_code(GcodeBlock* b, InterpreterState* st) {
  const int32_t code = b->g_modes[G_GROUP_CUTTER_COMP];
  if (code == -1) return 0;
  return gcode_convert_cutter_comp(code, b, st);
}

// G codes are held as ten times their number, so 281 is G28.1 and 530 is G53. G4, held as 40,
// falls to the default because gcode_execute_block has already queued the dwell.
int run_group0(GcodeBlock* b, InterpreterState* st) {
  const int32_t code = b->g_modes[G_GROUP_NON_MODAL];
  switch (code) {
    case 100: return gcode_convert_g10(b, st);
    case 280:
    case 300: return gcode_convert_home(code, b, st);
    case 281:
    case 301: return gcode_convert_home_store(code, st);
    case 520:
    case 920:
    case 921:
    case 922:
    case 923: return gcode_convert_axis_offsets(code, b, st);
    // G53 only marks the block. The mark is in place for the motion because gcode_execute_block
    // converts motion after this group.
    case 530: b->machine_coordinates = 1; return 0;
    case 650: return gcode_call_subprogram(650, b, st);
    default: return 0;
  }
}

// #5101 .. #5117: the active code of group n at #5100 + n, as its G number (61.1 for G61.1). The
// groups are a list of constants, so every line writes them without a loop over a table.
template <GModalGroup... Groups>
void write_active_codes(double* p, const int32_t* active) {
  ((p[5100 + Groups] = active[Groups] / 10.0), ...);
}

}  // namespace

// Formats into a local buffer of limited size, and does no formatting when there is no canon layer
// or messages are off.
void gcode_message(InterpreterState* st, const char* fmt, ...) {
  CanonState* cs = st->canon;
  if (!cs || !cs->message) return;
  char text[kLineBuffer];
  va_list args;
  va_start(args, fmt);
  mk_vformat(text, sizeof(text), fmt, args);
  va_end(args);
  // The finished text goes through "%s", since a percent sign in it would otherwise be read as a
  // format.
  canon_debug_printf(cs, "%s", text);
}

// Factor for lengths when length_units is 1: 50.8 becomes 2. Other unit settings leave lengths
// unchanged.
double gcode_unit_factor(const InterpreterState* st) { return st->length_units == 1 ? 1.0 / 25.4 : 1.0; }

// Returns the table index of a tool, or -1. Tool 0 is index 0 without a search, and the search
// starts at 1 because entry 0 serves as the current tool. tool_max is an exclusive limit, capped
// at the table size. If a number occurs twice, the lowest index wins.
int32_t gcode_find_pocket(const InterpreterState* st, int32_t tool_id) {
  if (tool_id == 0) return 0;
  const int32_t count = st->tool_max < kToolTableSize ? st->tool_max : kToolTableSize;
  for (int32_t p = 1; p < count; ++p)
    if (st->tool_table[p].tool_id == tool_id) return p;
  return -1;
}

// Copies the current tool to #5400 to #5406 and #5410 to #5414. If entry 0 of the table has no
// tool, these are zeroed, so programs do not see the values of a tool that is gone. #5407 to #5409
// are not touched in either case.
int gcode_refresh_tool_parameters(InterpreterState* st) {
  const ToolTableEntry& t = st->tool_table[0];
  double* params = st->parameters;
  if (t.tool_id == 0) {
    for (int i = 5400; i <= 5406; ++i) params[i] = 0;
    for (int i = 5410; i <= 5414; ++i) params[i] = 0;
    return 0;
  }
  gcode_tool_to_program_units(st, &t);
  // A reference, not a copy: the fields are read after gcode_tool_to_program_units has run.
  const CurrentTool& c = st->current_tool;
  params[5400] = c.tool_id;
  for (int i = 0; i < 6; ++i) params[5401 + i] = c.offset[i];
  params[5410] = c.diameter;
  params[5411] = c.tool_type;
  for (int i = 0; i < 3; ++i) params[5412 + i] = c.param[i];
  return 0;
}

// Publishes the state for programs to read. It overwrites these parameters after each block that
// runs without error, so a program's own assignment to one of them does not last.
void gcode_write_system_parameters(InterpreterState* st, const GcodeBlock* block) {
  double* p = st->parameters;
  std::memcpy(p + 5001, st->current_position, sizeof(st->current_position));
  p[5100] = st->main_line;
  // The motion mode is kept apart from the other active codes, so it has to be copied in before
  // write_active_codes reads the array.
  st->active_g_codes[G_GROUP_MOTION] = st->motion_mode;
  write_active_codes<G_GROUP_MOTION, G_GROUP_PLANE, G_GROUP_DISTANCE, G_GROUP_IJK_DISTANCE, G_GROUP_FEED_MODE,
                     G_GROUP_UNITS, G_GROUP_CUTTER_COMP, G_GROUP_TOOL_LENGTH, G_GROUP_RETRACT, G_GROUP_SCALING,
                     G_GROUP_COORDINATE_SYSTEM, G_GROUP_PATH_CONTROL, G_GROUP_ROTATION, G_GROUP_POLAR>(
      p, st->active_g_codes);
  p[5130] = st->feed_rate;
  p[5131] = st->spindle_speed;
  p[5132] = st->selected_tool_id;
  p[5133] = st->selected_slot;
  p[5134] = st->current_tool.tool_id;
  p[5135] = st->current_slot;
  p[5138] = st->traverse_rate;
  p[5149] = st->file_depth > 0 ? 1 : 0;
  // Without a block this is 0; a block that has no stopping code gives the group's own "none"
  // value, -1. The same goes for #5152.
  p[5150] = block ? block->m_modes[M_GROUP_STOPPING] : 0;
  switch (st->spindle_turning) {
    case 2: p[5151] = 3; break;
    case 3: p[5151] = 4; break;
    case 4: p[5151] = 19; break;
    default: p[5151] = 5; break;
  }
  p[5152] = block ? block->m_modes[M_GROUP_TOOL_CHANGE] : 0;
  p[5153] = st->mist ? 7 : 9;
  p[5154] = st->flood ? 8 : 9;
}

// Starts the output when a restart from a given line gets there. It is called after each block,
// also after empty lines, since those move the line count too.
void gcode_restart_check(InterpreterState* st) {
  if (!st->restart_mark) return;
  // Inside a call the line count belongs to another text than the main program, so the test waits
  // for level 0, unless a forced first command is set.
  if (st->call_level != 0 && st->settings.forced_first_cmd_id == 0) return;
  CanonState* cs = st->canon;
  if (!cs->restart_pending) {
    st->restart_mark = 0;
    return;
  }
  // The number of the line that comes next, taken from the current line counter, or from main_line
  // when there is none.
  const uint32_t next = (st->current_line_counter ? *st->current_line_counter : st->main_line) + 1;
  // Without the restart subprogram the lines up to the restart line run held back and the approach goes to where the
  // restart line ends. With it the output starts ahead of the restart line, so that the line runs once, after
  // restart.ngc, from the state the lines before it left (an arc by radius or an incremental move run twice would go
  // wrong).
  const uint32_t start = cs->restart_hook ? cs->restart_line - 1 : cs->restart_line;
  if (next < start || cs->restart_target_id != kCanonNoTarget) return;
  canon_start_output(cs, true, cs->restart_line ? cs->restart_line - 1 : 0, kCanonNoTarget);
  st->restart_mark = 0;
}

// Runs the block already read into st->block. Returns 0 to go on, 1 or 2 for a stop, GCODE_EXIT at
// the forced end, or an error code. System parameters are written for 0, 1 and 2, but not after an
// error.
int gcode_run_block(InterpreterState* st) {
  CanonState* cs = st->canon;
  GcodeBlock* b = &st->block;
  if (cs->current_id >= cs->settings.forced_last_cmd_id) {
    if (cs->message) canon_message_printf(cs, "Debug: forced end\n");
    return GCODE_EXIT;
  }
  if (st->line[0] == '\0') {
    gcode_restart_check(st);
    return 0;
  }
  // The values were worked out beforehand and are only stored here, in written order, so of two
  // assignments to the same number the later one stays.
  for (int32_t i = 0; i < b->numbered_count; ++i) st->parameters[b->numbered[i].number] = b->numbered[i].value;
  for (int32_t i = 0; i < b->named_count; ++i)
    if (named_param_set(st, b->named[i].name, 0, b->named[i].value) != 1)
      return GCODE_ERR_FAILED_TO_STORE_NAMED_PARAMETER;
  // Cleared before execution, so the assignments are not stored again if the same block is run
  // once more.
  b->numbered_count = 0;
  b->named_count = 0;
  const int r = gcode_execute_block(b, st);
  if (r == 0) {
    gcode_write_system_parameters(st, b);
    gcode_restart_check(st);
    return 0;
  }
  if (r == 1 || r == 2) {
    gcode_write_system_parameters(st, b);
    // The program stopped while the restart was still waiting, so the restart line was not
    // reached.
    if (st->restart_mark) return GCODE_ERR_CANNOT_RESTART_FROM_THIS_LINE;
    return r;
  }
  FileStackEntry* f = st->current_file;
  if (f && f->file) {
    std::fclose(f->file);
    // Cleared after closing so that later cleanup does not close the file a second time.
    f->file = nullptr;
  }
  return r;
}

// The first step that returns nonzero ends the block. What earlier steps did or queued is not
// undone. In the mode arrays -1 means that the block has no code of that group.
int gcode_execute_block(GcodeBlock* b, InterpreterState* st) {
  CanonState* cs = st->canon;
  const int32_t* g = b->g_modes;
  const int32_t* m = b->m_modes;
  // Line bookkeeping, polar code, comment
  if (!st->mdi_mark && gcode_queue_holds(st)) {
    CanonQueueEntry e{};
    e.kind = QUEUE_LINE;
    e.mode = static_cast<int32_t>(cs->header_line);
    if (int r = gcode_queue_append(st, e)) return r;
  }
  if (g[G_GROUP_POLAR] != -1) {
    st->polar_code = g[G_GROUP_POLAR];
    st->active_g_codes[G_GROUP_POLAR] = g[G_GROUP_POLAR];
  }
  // With M109 and M120 the text belongs to the message, so it is not reported a second time as a
  // comment.
  if (b->comment[0] && m[M_GROUP_USER_MESSAGES] != 109 && m[M_GROUP_USER_MESSAGES] != 120) {
    const char* text = b->comment;
    while (*text == ' ' || *text == '\t') ++text;
    if (int r = deferred_text(st, QUEUE_COMMENT, text, 0, 0)) return r;
  }
  // Label lines, user M and G codes
  if (b->word_given[WORD_O]) return 0;
  // A user code takes over the whole block, so none of the steps below run for it.
  if (m[M_GROUP_USER] != -1 || g[G_GROUP_USER] != -1) return gcode_call_user_code(b, st);
  // Control-flow item, then feed mode
  if (b->control.kind != 0) {
    const int r = gcode_control_item(b, st);
    if (r) return r;
  }
  // Must come before F, because the F test reads feed_mode: in mode 1 the F word is not taken as
  // the new feed rate.
  if (g[G_GROUP_FEED_MODE] != -1)
    if (int r = gcode_convert_feed_mode(g[G_GROUP_FEED_MODE], st)) return r;
  // F, S, T
  if (b->word_given[WORD_F] && !b->modal_words_off && st->feed_mode != 1) {
    if (int r = gcode_queue_feed_rate(st, b->word_value[WORD_F])) return r;
    st->feed_rate = b->word_value[WORD_F];
  }
  if (b->word_given[WORD_S] && !b->modal_words_off) {
    const double s = b->word_value[WORD_S];
    // Written as a negated test so that a value that is not a number is refused too; S0 is
    // allowed.
    if (!(s >= 0)) return GCODE_ERR_NEGATIVE_SPINDLE_SPEED_USED;
    if (int r = deferred_value(st, QUEUE_SPINDLE_SPEED, s)) return r;
    st->spindle_speed = s;
  }
  if (b->word_given[WORD_T] && !b->modal_words_off)
    if (int r = run_select_tool(b, st)) return r;
  // M groups
  if (int r = run_m_group5(b, st)) return r;
  // The order matters for a line such as T3 M6 M3: the tool is selected first, then changed, and
  // only then is the spindle started.
  if (int r = run_m_group6(b, st)) return r;
  if (int r = run_m_group7(b, st)) return r;
  if (int r = run_m_group8(b, st)) return r;
  if (int r = run_m_group9(b, st)) return r;
  if (int r = run_m_group11(b, st)) return r;
  if (int r = run_m_group13(b, st)) return r;
  // Vendor codes, dwell
  if (g[G_GROUP_VENDOR] != -1)
    if (int r = gcode_convert_vendor_code(g[G_GROUP_VENDOR], b, st)) return r;
  if (g[G_GROUP_NON_MODAL] == 40)
    if (int r = deferred_value(st, QUEUE_DWELL, b->word_value[WORD_P])) return r;
  // Plane, length units
  if (g[G_GROUP_PLANE] != -1)
    if (int r = gcode_convert_plane(g[G_GROUP_PLANE], st)) return r;
  // F was handled before this, so a unit change on the same line holds for the items that follow.
  if (g[G_GROUP_UNITS] != -1)
    if (int r = gcode_convert_length_units(g[G_GROUP_UNITS], st, true)) return r;
  // Cutter radius compensation, tool length offset
  if (int r = run_cutter_comp_code(b, st)) return r;
  if (g[G_GROUP_TOOL_LENGTH] != -1)
    if (int r = gcode_set_length_offset(g[G_GROUP_TOOL_LENGTH], b, st)) return r;
  // Coordinate system, path control
  if (g[G_GROUP_COORDINATE_SYSTEM] != -1)
    if (int r = gcode_convert_coordinate_system(g[G_GROUP_COORDINATE_SYSTEM], st)) return r;
  if (g[G_GROUP_PATH_CONTROL] != -1)
    if (int r = gcode_convert_path_control(g[G_GROUP_PATH_CONTROL], b, st)) return r;
  // Distance modes, retract mode
  if (g[G_GROUP_DISTANCE] != -1)
    if (int r = gcode_convert_distance_mode(g[G_GROUP_DISTANCE], st)) return r;
  if (g[G_GROUP_IJK_DISTANCE] != -1)
    if (int r = gcode_convert_ijk_distance_mode(g[G_GROUP_IJK_DISTANCE], st)) return r;
  if (g[G_GROUP_RETRACT] != -1)
    if (int r = gcode_convert_retract_mode(g[G_GROUP_RETRACT], st)) return r;
  // Non-modal codes
  if (g[G_GROUP_NON_MODAL] != -1)
    if (int r = run_group0(b, st)) return r;
  // Scaling, rotation
  if (g[G_GROUP_SCALING] != -1)
    if (int r = gcode_convert_scaling(g[G_GROUP_SCALING], b, st)) return r;
  if (g[G_GROUP_ROTATION] != -1)
    if (int r = gcode_convert_rotation(g[G_GROUP_ROTATION], b, st)) return r;
  // Motion
  const bool no_motion = g[G_GROUP_SCALING] == 510 || g[G_GROUP_ROTATION] == 680 || g[G_GROUP_ROTATION] == 682 ||
                         gcode_modal_macro_active(st);
  // G51, G68 and G68.2 use the axis words for themselves, so these must not also cause a move. An
  // active modal macro suppresses the move too. It is asked before this block's own macro code is
  // converted, so a code that starts a macro does not stop the motion of its own line.
  if (!no_motion && b->motion_to_run != -1)
    if (int r = gcode_convert_motion(b->motion_to_run, b, st)) return r;
  // Modal macro call
  if (g[G_GROUP_MODAL_MACRO] != -1)
    if (int r = gcode_convert_modal_macro(g[G_GROUP_MODAL_MACRO], b, st)) return r;
  // Stopping codes
  int stop = 0;
  // Results up to 2 are kept and returned at the end, so that a goto, a call and the after-block
  // subprograms still run on a stopping line. Anything above 2 is an error and ends the block now.
  if (m[M_GROUP_STOPPING] != -1) {
    stop = gcode_convert_stop(m[M_GROUP_STOPPING], b, st);
    if (stop > 2) return stop;
  }
  // Goto, subprogram calls and returns, subprograms after the block
  if (b->goto_line != -1)
    if (int r = gcode_goto(b, st)) return r;
  if (m[M_GROUP_SUBPROGRAM] != -1)
    if (int r = gcode_call_subprogram(m[M_GROUP_SUBPROGRAM], b, st)) return r;
  // Runs for each block that gets this far, whether or not it has a subprogram code, and before
  // the stop result is returned.
  if (int r = gcode_after_block_subprograms(b, st)) return r;
  return stop;
}
