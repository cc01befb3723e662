// Conversions that the block execution hands over to the arc, cutter compensation, canned
// cycle, axis offset, control flow and subprogram layers. Until one of those layers provides
// its conversion, the forms here refuse the block with the interpreter's code for a conversion
// reached with a case it does not handle, so that no such block is ever run half-way.
//
// Each function is replaced as a whole by the layer that builds it (remove it from this file).
#include "gcode.h"

namespace {

constexpr int kNotHandled = 32;  // "Bug function should not have been called"

}  // namespace

int gcode_control_item(GcodeBlock*, InterpreterState*) { return kNotHandled; }

int gcode_goto(GcodeBlock*, InterpreterState*) { return kNotHandled; }

int gcode_call_user_code(GcodeBlock*, InterpreterState*) { return kNotHandled; }

int gcode_call_subprogram(int32_t, GcodeBlock*, InterpreterState*) { return kNotHandled; }

int gcode_convert_modal_macro(int32_t, GcodeBlock*, InterpreterState*) { return kNotHandled; }

int gcode_modal_macro_motion(GcodeBlock*, InterpreterState*) { return kNotHandled; }

bool gcode_modal_macro_active(const InterpreterState*) { return false; }

int gcode_after_block_subprograms(GcodeBlock* block, InterpreterState* st) {
  const CompilerSettings& s = st->settings;
  const int32_t m6 = block->m_modes[6];
  const int32_t m4 = block->m_modes[4];
  if (m6 == 6 && s.tool_change_enabled && s.user_tool_change_subprogram) return kNotHandled;
  if ((m4 == 30 || m4 == 60) && s.user_pallet_shuttle_subprogram) return kNotHandled;
  return 0;
}
