// Calls that modal codes make into subprograms: M98 and M99, G65, the modal macro G66/G67 with
// its call after every motion block, user M and G codes, and the tool-change and pallet-shuttle
// subprograms that follow a block.
#include <cmath>
#include <cstring>

#include "compiler.h"
#include "gcode.h"
#include "program.h"

namespace {

// Turns codes of a block into subprogram calls and supplies the numbered parameters the called
// body reads. Parameters are written only once the entry has succeeded, so a failed call returns
// its error before any argument is set here. After a block, gcode_after_block_subprograms starts
// at most one follow-up: tool change, then pallet shuttle, then the modal macro. The modal macro
// keeps its program, call level, motion mode and arguments in the state, so later motion blocks
// can repeat the call.
const char* name_of(const GcodeBlock* b) { return b->word_given[WORD_P] && b->p_text[0] ? b->p_text : nullptr; }

}  // namespace

int gcode_call_subprogram(int32_t code, GcodeBlock* b, InterpreterState* st) {
  switch (code) {
    case 98: {
      // Each repeat after the first goes back to the start of the body, a loop pass like any other.
      if (b->word_given[WORD_L] && b->word_value[WORD_L] - 1.0 > static_cast<double>(gcode_loop_bound(st)))
        return GCODE_ERR_CONTROL_STATEMENT_INFINITE_LOOP;
      // The bound was tested on the double, before rounding to 32 bits. With a bound of 1000,
      // L1001 passes (1000 repeats after the first) and L1002 is refused.
      const int32_t repeat = b->word_given[WORD_L] ? gcode_rounded(b->word_value[WORD_L]) : 1;
      return gcode_enter_subprogram(st, gcode_rounded(b->word_value[WORD_P]), repeat, name_of(b), false,
                                    SUBPROGRAM_NUMBER, nullptr);
    }
    case 99: return gcode_return_subprogram(st);
    // G codes arrive times ten and M codes as written: 650 is G65, while 98 above is M98.
    case 650: {
      const int r = gcode_enter_subprogram(st, gcode_rounded(b->word_value[WORD_P]), 1, name_of(b), true,
                                           SUBPROGRAM_NUMBER, nullptr);
      if (r) return r;
      return gcode_set_macro_arguments(b, st);
    }
    default: return GCODE_ERR_BUG_CODE_NOT_MACRO_CALL;
  }
}

int gcode_call_user_code(GcodeBlock* b, InterpreterState* st) {
  const CompilerSettings& s = st->settings;
  int32_t number;
  int kind;
  bool arguments;
  // A user M code takes precedence when the block also holds a user G code. Only the G number is
  // scaled: 2000 / 10 gives program 200.
  if (b->m_modes[M_GROUP_USER] != -1) {
    number = b->m_modes[M_GROUP_USER];
    kind = SUBPROGRAM_USER_M;
    arguments = s.user_m_code_arguments != 0;
  } else {
    number = b->g_modes[G_GROUP_USER] / 10;
    kind = SUBPROGRAM_USER_G;
    arguments = s.user_g_code_arguments != 0;
  }
  if (int r = gcode_enter_subprogram(st, number, 1, nullptr, arguments, kind, nullptr)) return r;
  return arguments ? gcode_set_macro_arguments(b, st) : 0;
}

bool gcode_modal_macro_active(const InterpreterState* st) {
  // The flag stays set at deeper levels, so the level comparison is what excludes blocks of the
  // macro's own body.
  return st->modal_macro_active && st->call_level == st->modal_macro_level;
}

int gcode_convert_modal_macro(int32_t code, GcodeBlock* b, InterpreterState* st) {
  double* p = st->parameters;
  switch (code) {
    case 660: {
      st->modal_macro_active = 1;
      // Taken before the entry below, so it is the level of the G66 block and not that of the
      // macro body.
      st->modal_macro_level = st->call_level;
      st->modal_macro_motion = st->motion_mode;
      st->modal_macro_program = gcode_rounded(b->word_value[WORD_P]);
      st->modal_macro_calls = 1;
      if (int r = gcode_enter_subprogram(st, st->modal_macro_program, 1, nullptr, true, SUBPROGRAM_NUMBER, nullptr)) {
        // Dropping the flag is enough to undo the set-up, since the other modal_macro fields are
        // read here only while it is set.
        st->modal_macro_active = 0;
        return r;
      }
      gcode_set_macro_arguments(b, st);
      // Keeps the arguments as first given, so every later call starts from them even if the body
      // has changed its parameters.
      std::memcpy(st->modal_macro_saved, p, sizeof(st->modal_macro_saved));
      p[5148] = 1;
      return 0;
    }
    case 670:
      // Without an active macro there is no saved mode to restore, so a lone G67 leaves the motion
      // mode alone.
      if (st->modal_macro_active) st->motion_mode = st->modal_macro_motion;
      st->modal_macro_active = 0;
      p[5148] = 0;
      return 0;
    case -1: {
      if (!st->modal_macro_active) return GCODE_ERR_BUG_WITH_G66;
      // The level that issued G66 has been left, so the macro ends here much as G67 would end it.
      if (st->call_level < st->modal_macro_level) {
        st->motion_mode = st->modal_macro_motion;
        st->modal_macro_active = 0;
        return 0;
      }
      if (st->call_level > st->modal_macro_level) return 0;
      if (!gcode_has_axis_word(b)) return 0;
      // #5800 selects the positioning move: 0 gives code 0 (G0), 1 gives code 10 (G1 times ten),
      // and other values are an error.
      const double type = p[5800];
      int32_t motion;
      if (type == 0)
        motion = 0;
      else if (type == 1)
        motion = 10;
      else
        return GCODE_ERR_BUG_WITH_G66;
      // The move comes before the entry, so the macro body starts after the block's motion has
      // been converted.
      if (int r = gcode_convert_motion(motion, b, st)) return r;
      if (int r = gcode_enter_subprogram(st, st->modal_macro_program, 1, nullptr, true, SUBPROGRAM_NUMBER, nullptr))
        return r;
      // Restores #1 to #32 and skips #0. The argument names are derived from these parameters, so
      // the copy must precede the next call.
      std::memcpy(p + 1, st->modal_macro_saved + 1, sizeof(double) * 32);
      gcode_set_argument_names_from_parameters(st);
      ++st->modal_macro_calls;
      p[5148] = st->modal_macro_calls;
      return 0;
    }
    default: return GCODE_ERR_BUG_WITH_G66;
  }
}

int gcode_modal_macro_motion(GcodeBlock* b, InterpreterState* st) {
  if (!st->modal_macro_active) return 0;
  // the G66 and G67 lines themselves and argument lines of other calls run no macro motion
  if (b->g_modes[G_GROUP_MODAL_MACRO] != -1 || b->argument_line || b->control.kind != 0 ||
      b->m_modes[M_GROUP_SUBPROGRAM] != -1)
    return 0;
  if (b->goto_line != -1) return 0;
  return gcode_convert_modal_macro(-1, b, st);
}

int gcode_after_block_subprograms(GcodeBlock* b, InterpreterState* st) {
  const CompilerSettings& s = st->settings;
  double* p = st->parameters;
  if (b->m_modes[M_GROUP_TOOL_CHANGE] == 6 && s.tool_change_enabled && s.user_tool_change_subprogram) {
    if (st->tool_change_running) return GCODE_ERR_USER_TOOL_CHANGE_RECURSIVE_CALL;
    // Set before the call so that an M6 inside the subprogram is reported as recursion. It is
    // taken back if the call fails, as otherwise each later M6 would be refused.
    st->tool_change_running = 1;
    if (int r = gcode_call_system_subprogram(st, "tool_change.ngc", gcode_tool_change_hook())) {
      st->tool_change_running = 0;
      return r;
    }
    // #1 to #4 hand the body the selected tool and slot, then the current tool and slot.
    p[1] = st->selected_tool_id;
    p[2] = st->selected_slot;
    p[3] = st->current_tool.tool_id;
    p[4] = st->current_slot;
    return 0;
  }
  const int32_t stop = b->m_modes[M_GROUP_STOPPING];
  if ((stop == 30 || stop == 60) && s.user_pallet_shuttle_subprogram) {
    if (st->pallet_shuttle_running) return GCODE_ERR_USER_PALLET_SHUTTLE_RECURSIVE_CALL;
    st->pallet_shuttle_running = 1;
    if (int r = gcode_call_system_subprogram(st, "pallet_shuttle.ngc", gcode_pallet_shuttle_hook())) {
      st->pallet_shuttle_running = 0;
      return r;
    }
    // Lets one subprogram serve both codes: #1 is 30 or 60.
    p[1] = stop;
    return 0;
  }
  return gcode_modal_macro_motion(b, st);
}
