// Canonical command emitters: each keeps the canon layer's modal state and, when its output
// gate opens, writes its command (trace line, header word, id word, argument words).
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "canon.h"
#include "gcode_errors.h"
#include "mk_text.h"

namespace {

// Turns interpreter calls into command words in the stream and keeps the modal state in CanonState
// in step. An emitter normally asks canon_gate for an id and for permission to write, then sends
// the trace line, the two header words and the arguments. Modal state is updated even when the
// gate is closed, so that a restart in mid-program finds the position, tool and modes the skipped
// commands would have left. Commands that need data from the running machine are bracketed by
// canon_runtime_data_begin and canon_runtime_data_end.
constexpr double kMinChange = 2.220446049250313e-16;  // 2^-52

// Keeps tiny values from printing as "-0.0000": -0.00003 is shown as 0.0000. NaN fails the
// comparison and passes through unchanged.
inline double disp(double v) { return std::fabs(v) < 0.0001 ? 0.0 : v; }

// The nose radius shift applies only on machine type 1 in plane 3, the XZ plane. A NaN radius
// means that none is in force, and testing it here keeps NaN out of the shifted coordinates.
bool lathe_active(const CanonState* cs) {
  return cs->settings.machine_type == 1 && cs->plane == 3 && !std::isnan(cs->nose_radius);
}

// Works with shift_z to move a programmed point by the nose radius, with the sign taken from the
// tool orientation. For orientation 2 and radius 0.4, X10 Z5 becomes X9.6 Z4.6. Orientations 5 and
// 7 move Z alone, 6 and 8 move X alone, and values outside 1 to 8 move neither.
double shift_x(const CanonState* cs, double x) {
  switch (cs->tool_orientation) {
    case 1:
    case 2:
    case 6: return x - cs->nose_radius;
    case 3:
    case 4:
    case 8: return x + cs->nose_radius;
    default: return x;
  }
}

double shift_z(const CanonState* cs, double z) {
  switch (cs->tool_orientation) {
    case 2:
    case 3:
    case 7: return z - cs->nose_radius;
    case 1:
    case 4:
    case 5: return z + cs->nose_radius;
    default: return z;
  }
}

// The six words of a point: lengths in 0.0001 mm, angles in 0.0001 degree.
void point_words(CanonState* cs, double x, double y, double z, double a, double b, double c, uint32_t words[6]) {
  words[0] = static_cast<uint32_t>(canon_length_word(cs, x));
  words[1] = static_cast<uint32_t>(canon_length_word(cs, y));
  words[2] = static_cast<uint32_t>(canon_length_word(cs, z));
  words[3] = static_cast<uint32_t>(canon_scale_to_word(cs, a * 10000.0));
  words[4] = static_cast<uint32_t>(canon_scale_to_word(cs, b * 10000.0));
  words[5] = static_cast<uint32_t>(canon_scale_to_word(cs, c * 10000.0));
}

void write_point(CanonState* cs, double x, double y, double z, double a, double b, double c) {
  uint32_t words[6];
  point_words(cs, x, y, z, a, b, c, words);
  canon_append_words(cs, words, 6);
}

void trace_point(CanonState* cs, uint32_t id, const char* name, double x, double y, double z, double a, double b,
                 double c) {
  // The message callback is tested here as well as in canon_trace_command, because the arguments
  // would otherwise be converted before that function could return.
  if (!cs->message) return;  // no trace wanted: the values are not even converted
  canon_trace_command(cs, id, "%s: %.4f %.4f %.4f %.4f %.4f %.4f\n", name, canon_length_to_mm(cs, x),
                      canon_length_to_mm(cs, y), canon_length_to_mm(cs, z), disp(a), disp(b), disp(c));
}

// A command without arguments.
void emit_plain(CanonState* cs, uint32_t code, const char* name) {
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  canon_trace_command(cs, g.id, "%s:\n", name);
  canon_put_header(cs, code, g.id);
}

// A command with one integer argument.
void emit_int(CanonState* cs, uint32_t code, const char* fmt, int32_t v) {
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  canon_trace_command(cs, g.id, fmt, v);
  canon_put_header(cs, code, g.id);
  canon_put(cs, v);
}

// Writes a point command without touching current_position. Callers that really move the axes call
// set_position afterwards, while the restart emitters rely on the position staying as it is.
void emit_point(CanonState* cs, uint32_t code, const char* name, double x, double y, double z, double a, double b,
                double c) {
  CanonGate g = canon_gate(cs);
  if (g.write) {
    trace_point(cs, g.id, name, x, y, z, a, b, c);
    // The first two words are the header and the id, so the point starts at words + 2 and the
    // command is 8 words long.
    uint32_t words[8];  // header and point in one append
    canon_header_words(cs, code, g.id, words);
    point_words(cs, x, y, z, a, b, c, words + 2);
    canon_append_words(cs, words, 8);
  }
}

// Stores the position in program units, with any nose radius shift already applied.
// canon_set_length_units rescales the first three values when the units change.
void set_position(CanonState* cs, double x, double y, double z, double a, double b, double c) {
  double p[6] = {x, y, z, a, b, c};
  std::memcpy(cs->current_position, p, sizeof(p));
}

// Takes an id even when nothing is written, so the numbering of later commands does not depend on
// whether the feed changed. In synchronous mode canon_start_speed_feed_synch passes the gate
// again, so the start command carries the id after the one taken here.
void write_feed_rate(CanonState* cs) {
  CanonGate g = canon_gate(cs);
  if (cs->speed_feed_sync) {
    if (g.write) canon_start_speed_feed_synch(cs);
    return;
  }
  // An unchanged feed is not written again. last_written_feed moves on only with a real write, so
  // a feed set while output was closed still counts as new once output opens.
  if (!g.write || !(std::fabs(cs->feed_rate - cs->last_written_feed) > kMinChange)) return;
  canon_trace_command(cs, g.id, "CANON_CMD_SET_FEED_RATE: %.0f\n", cs->feed_rate);
  canon_put_header(cs, CANON_CMD_SET_FEED_RATE, g.id);
  // Feed goes out in thousandths, so a feed of 254 becomes the word 254000.
  canon_put(cs, canon_scale_to_word(cs, cs->feed_rate * 1000.0));
  cs->last_written_feed = cs->feed_rate;
}

// The configured tool count is capped at the table size, so a larger setting cannot lead to an
// index past the array. Pocket 0, the spindle, is valid, and a null table makes every pocket
// invalid.
bool valid_pocket(const CanonState* cs, int32_t pocket) {
  int32_t count = cs->settings.max_tools;
  if (count > kToolTableSize) count = kToolTableSize;
  return cs->tool_table && pocket >= 0 && pocket < count;
}

// A tool value that the tool table leaves unset (NaN) goes out as 0 instead of stopping the compile as an
// overflow: these words describe the tool to the board, and the interpreter itself refuses an unset diameter
// or offset where it would shape the path (cutter compensation, tool length offset).
int32_t tool_data_word(CanonState* cs, double scaled) {
  return std::isnan(scaled) ? 0 : canon_scale_to_word(cs, scaled);
}

// Tool data of a command: diameter, then for type 5 parameters 1-3 and two zeros, else the Z
// offset, parameters 1-3 and a zero. Millimetre values (x 10000).
void write_tool_words(CanonState* cs, const ToolTableEntry& t) {
  auto mm = [cs](double v) { return tool_data_word(cs, v * 10000.0); };
  canon_put(cs, mm(t.diameter));
  // Both branches write five words after the diameter, so a tool command has the same length for
  // every tool type. Type 5 has no Z offset word, which moves its parameters one place forward.
  if (t.tool_type == 5) {
    canon_put(cs, mm(t.param[0]));
    canon_put(cs, mm(t.param[1]));
    canon_put(cs, mm(t.param[2]));
    canon_put(cs, 0);
    canon_put(cs, 0);
  } else {
    canon_put(cs, mm(t.offset[2]));
    canon_put(cs, mm(t.param[0]));
    canon_put(cs, mm(t.param[1]));
    canon_put(cs, mm(t.param[2]));
    canon_put(cs, 0);
  }
}

void emit_tool_command(CanonState* cs, uint32_t code, const char* name, int32_t slot, int32_t tool_id) {
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  // Entry 0 is the tool in the spindle. The load must therefore have happened before this call, or
  // the words would describe the previous tool.
  const ToolTableEntry& t = cs->tool_table[0];
  canon_trace_command(cs, g.id, "%s: slot %d tool id %d tool type %d X %.4f Y %.4f Z %.4f diameter %.4f\n", name, slot,
                      tool_id, t.tool_type, disp(t.offset[0]), disp(t.offset[1]), disp(t.offset[2]), disp(t.diameter));
  canon_put_header(cs, code, g.id);
  canon_put(cs, slot);
  canon_put(cs, tool_id);
  canon_put(cs, t.tool_type);
  write_tool_words(cs, t);
}

// The zero form does not read offsets, which may then be null. Otherwise the offsets are in
// program units and are converted on the way out. Both forms write three arguments.
void emit_tool_length_offset(CanonState* cs, uint32_t id, bool zero, const double* offsets) {
  if (zero) {
    canon_trace_command(cs, id, "CANON_CMD_USE_TOOL_LENGTH_OFFSET: ZERO\n");
    canon_put_header(cs, CANON_CMD_USE_TOOL_LENGTH_OFFSET, id);
    canon_put(cs, 0);
    canon_put(cs, 0);
    canon_put(cs, 0);
    return;
  }
  canon_trace_command(cs, id, "CANON_CMD_USE_TOOL_LENGTH_OFFSET: %.4f %.4f %.4f\n", canon_length_to_mm(cs, offsets[0]),
                      canon_length_to_mm(cs, offsets[1]), canon_length_to_mm(cs, offsets[2]));
  canon_put_header(cs, CANON_CMD_USE_TOOL_LENGTH_OFFSET, id);
  canon_put(cs, canon_length_word(cs, offsets[0]));
  canon_put(cs, canon_length_word(cs, offsets[1]));
  canon_put(cs, canon_length_word(cs, offsets[2]));
}

// RTCP_MODE of modes 2 and 3: tool id, X, Y, Z, diameter, tool type, parameters 1-3, three zeros.
void emit_rtcp_tool_mode(CanonState* cs, uint32_t id, int32_t mode, const ToolTableEntry& t, bool program_units) {
  // Tool table values are already millimetres, while a record from the program is in program
  // units. With inches active, a record offset of 1 and a table offset of 25.4 both become the
  // word 254000.
  auto len = [cs, program_units](double v) {
    return program_units ? canon_length_word(cs, v) : canon_scale_to_word(cs, v * 10000.0);
  };
  // Diameter and parameters describe the tool (unset: 0, as in write_tool_words); the offsets place the tool tip
  // and were checked by the interpreter.
  auto data = [&len](double v) { return std::isnan(v) ? 0 : len(v); };
  auto show = [cs, program_units](double v) { return program_units ? canon_length_to_mm(cs, v) : disp(v); };
  canon_trace_command(
      cs, id, "CANON_CMD_RTCP_MODE: mode %d tool id %d tool type %d X %.4f Y %.4f Z %.4f diameter %.4f\n", mode,
      t.tool_id, t.tool_type, show(t.offset[0]), show(t.offset[1]), show(t.offset[2]), show(t.diameter));
  canon_put_header(cs, CANON_CMD_RTCP_MODE, id);
  canon_put(cs, mode);
  canon_put(cs, t.tool_id);
  canon_put(cs, len(t.offset[0]));
  canon_put(cs, len(t.offset[1]));
  canon_put(cs, len(t.offset[2]));
  canon_put(cs, data(t.diameter));
  canon_put(cs, t.tool_type);
  canon_put(cs, data(t.param[0]));
  canon_put(cs, data(t.param[1]));
  canon_put(cs, data(t.param[2]));
  canon_put(cs, 0);
  canon_put(cs, 0);
  canon_put(cs, 0);
}

// RTCP_MODE of modes 0 and 1: the mode alone.
void emit_rtcp_plain_mode(CanonState* cs, uint32_t id, int32_t mode, const char* name) {
  canon_trace_command(cs, id, "CANON_CMD_RTCP_MODE: %s\n", name);
  canon_put_header(cs, CANON_CMD_RTCP_MODE, id);
  canon_put(cs, mode);
}

// A change of RTCP mode writes two commands, each with its own id through its own gate: the tool length offset (zero
// without offsets), then the mode as emit_mode writes it.
template <typename EmitMode>
void emit_rtcp_change(CanonState* cs, const double* offsets, EmitMode emit_mode) {
  // Null offsets select the zero form. The gate is asked again for the second command because
  // output may open between the two during a restart, so one answer cannot serve both.
  CanonGate g = canon_gate(cs);
  if (g.write) emit_tool_length_offset(cs, g.id, offsets == nullptr, offsets);
  g = canon_gate(cs);
  if (g.write) emit_mode(g.id);
}

// The range check comes first because the number indexes the outputs array, and a bad number takes
// no id. The state is recorded even if the gate is closed, so the array shows what the program has
// asked for up to this point.
void set_output(CanonState* cs, uint32_t code, const char* fmt, int32_t output, int8_t state) {
  if (output < 0 || output >= kCanonOutputs) {
    canon_report_error(cs, CANON_ERROR_OUTPUT_INDEX);
    return;
  }
  emit_int(cs, code, fmt, output);
  cs->outputs[output] = state;
}

void user_text(CanonState* cs, uint32_t code, const char* fmt, uint32_t number, const char* text, int32_t type,
               int32_t value) {
  // Type 3 needs an answer from the running program, and types from 100 up need one only when
  // value is not 0. The 5 announced to canon_runtime_data_begin is the command length: two header
  // words and three arguments.
  const bool needs_data = type == 3 || (type >= 100 && value != 0);
  // A nonzero result ends the call before the gate, so no id is taken and canon_runtime_data_end
  // is not called.
  if (needs_data && canon_runtime_data_begin(cs, code, 5)) return;
  CanonGate g = canon_gate(cs);
  if (g.write) {
    canon_trace_command(cs, g.id, fmt, text ? text : "", static_cast<unsigned long>(number), type);
    canon_put_header(cs, code, g.id);
    canon_put(cs, static_cast<int32_t>(number));
    canon_put(cs, type);
    canon_put(cs, value);
  }
  if (needs_data) canon_runtime_data_end(cs);
}

}  // namespace

// ---- common emit step ---------------------------------------------------------------------

CanonGate canon_gate(CanonState* cs) {
  ++cs->command_index;
  const uint32_t id =
      cs->fixed_id ? cs->fixed_id : cs->main_line * 32u + (cs->command_index > 31 ? 31u : cs->command_index);
  cs->current_id = id;
  bool write;
  if (cs->restart_pending) {
    // While a restart is pending, commands below the target id are counted but not written. The
    // first one that reaches the target asks canon_start_output to open the output and is written
    // only if that returns 0.
    write = id >= cs->restart_target_id && canon_start_output(cs, true, cs->header_line, cs->restart_target_id) == 0;
    // Set again so that current_id names this command, whatever canon_start_output left there.
    cs->current_id = id;
  } else {
    write = cs->output_enabled != 0;
  }
  return {write, id};
}

// Formats the caller's text first and then puts the header line and id in front of it. Without a
// message callback it does nothing, and the command words are written by the caller either way.
void canon_trace_command(CanonState* cs, uint32_t id, const char* fmt, ...) {
  if (!cs->message) return;
  char body[kCanonTextBuffer];
  va_list args;
  va_start(args, fmt);
  mk_vformat(body, sizeof(body), fmt, args);
  va_end(args);
  canon_trace_printf(cs, "[%u, %u]: %s", cs->header_line, id, body);
  if (cs->trace_buffer[0]) cs->message(cs->user, cs->trace_buffer);
}

void canon_put_header(CanonState* cs, uint32_t code, uint32_t id) {
  uint32_t words[2];
  canon_header_words(cs, code, id, words);
  canon_append_words(cs, words, 2);
}

// Negative values keep their two's complement bits, so -1 is stored as 0xFFFFFFFF.
void canon_put(CanonState* cs, int32_t value) { canon_append_word(cs, static_cast<uint32_t>(value)); }

// ---- emitters -----------------------------------------------------------------------------

void canon_set_length_units(CanonState* cs, int32_t units) {
  emit_int(cs, CANON_CMD_SET_LENGTH_UNITS, "CANON_CMD_SET_LENGTH_UNITS: %d\n", units);
  // The command has already gone out, so selecting the active units again still writes it but
  // leaves the stored lengths alone.
  if (units == cs->length_units) return;
  double k = 1.0;
  if (units == 1 && cs->length_units == 2) {
    // Stored lengths are rescaled so that they keep their physical size: an X position of 50.8 mm
    // becomes 2 inches, and the factor of 25.4 takes it back to 50.8 on output. The loop covers X,
    // Y and Z, since angles do not depend on the length unit.
    k = 1.0 / 25.4;
    cs->length_factor = 25.4;
  } else if (units == 2 && cs->length_units == 1) {
    k = 25.4;
    cs->length_factor = 1.0;
  }
  for (int i = 0; i < 3; ++i) {
    cs->origin_offsets[i] *= k;
    cs->current_position[i] *= k;
  }
  cs->tolerances[0] *= k;
  cs->tolerances[1] *= k;
  cs->length_units = units;
}

void canon_set_origin_offsets(CanonState* cs, uint32_t id, double x, double y, double z, double a, double b, double c) {
  CanonGate g = canon_gate(cs);
  if (g.write) {
    canon_trace_command(cs, g.id, "CANON_CMD_SET_ORIGIN_OFFSETS: id 0x%X %.4f %.4f %.4f %.4f %.4f %.4f\n", id,
                        canon_length_to_mm(cs, x), canon_length_to_mm(cs, y), canon_length_to_mm(cs, z), disp(a),
                        disp(b), disp(c));
    canon_put_header(cs, CANON_CMD_SET_ORIGIN_OFFSETS, g.id);
    canon_put(cs, static_cast<int32_t>(id));
    write_point(cs, x, y, z, a, b, c);
  }
  const double fresh[6] = {x, y, z, a, b, c};
  for (int i = 0; i < 6; ++i) {
    // The machine has not moved, so its position is expressed from the new origin. At X10 with
    // origin 0, a new origin of 4 gives 10 + 0 - 4 = 6. The old offset must be read before it is
    // overwritten in the next statement.
    cs->current_position[i] += cs->origin_offsets[i] - fresh[i];
    cs->origin_offsets[i] = fresh[i];
  }
  cs->origin_id = id;
}

// Writes the stored rate each time the gate is open, without the comparison that write_feed_rate
// makes.
void canon_write_traverse_rate(CanonState* cs) {
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  canon_trace_command(cs, g.id, "CANON_CMD_SET_TRAVERSE_RATE: %f\n", cs->traverse_rate);
  canon_put_header(cs, CANON_CMD_SET_TRAVERSE_RATE, g.id);
  canon_put(cs, canon_scale_to_word(cs, cs->traverse_rate * 1000.0));
}

void canon_set_traverse_rate(CanonState* cs, double rate) {
  // The rate is kept in millimetres whatever the program units, so a later change of units does
  // not need to rescale it. A rate of 100 under units 1 is stored as 2540.
  cs->traverse_rate = cs->length_units == 1 ? rate * 25.4 : rate;
  canon_write_traverse_rate(cs);
}

void canon_straight_traverse(CanonState* cs, double x, double y, double z, double a, double b, double c) {
  // The shift comes before both the output and set_position, so current_position holds the shifted
  // point that was sent, not the programmed one.
  if (lathe_active(cs)) {
    x = shift_x(cs, x);
    z = shift_z(cs, z);
  }
  emit_point(cs, CANON_CMD_STRAIGHT_TRAVERSE, "CANON_CMD_STRAIGHT_TRAVERSE", x, y, z, a, b, c);
  set_position(cs, x, y, z, a, b, c);
}

void canon_set_feed_rate(CanonState* cs, double rate) {
  // In synchronous mode the value is kept exactly as given and feed_rate_given stays unchanged.
  // Otherwise a rate of 10 under units 1 is kept as 10 in feed_rate_given and as 254 in feed_rate.
  if (cs->speed_feed_sync) {
    cs->feed_rate = rate;
  } else {
    cs->feed_rate_given = rate;
    cs->feed_rate = cs->length_units == 1 ? rate * 25.4 : rate;
  }
  write_feed_rate(cs);
}

void canon_write_feed_rate(CanonState* cs) { write_feed_rate(cs); }

void canon_set_feed_reference(CanonState* cs, int32_t reference) {
  emit_int(cs, CANON_CMD_SET_FEED_REFERENCE, "CANON_CMD_SET_FEED_REFERENCE: %d\n", reference);
  cs->feed_reference = reference;
}

// Switching on only records the mode: the start command follows with the next feed rate, through
// write_feed_rate. Switching off writes the stop command at once.
void canon_set_speed_feed_mode(CanonState* cs, int32_t mode) {
  cs->speed_feed_sync = mode;
  if (mode != 0) return;
  // Uses up one id before the stop command takes its own, just as write_feed_rate does before the
  // start command. Removing the call would renumber the rest of the line.
  canon_gate(cs);
  canon_stop_speed_feed_synch(cs);
}

void canon_set_motion_control_mode(CanonState* cs, int32_t mode, double t1, double t2) {
  CanonGate g = canon_gate(cs);
  if (g.write) {
    canon_trace_command(cs, g.id, "CANON_CMD_SET_MOTION_CONTROL_MODE: %d %.4f %.4f\n", mode, canon_length_to_mm(cs, t1),
                        canon_length_to_mm(cs, t2));
    canon_put_header(cs, CANON_CMD_SET_MOTION_CONTROL_MODE, g.id);
    canon_put(cs, mode);
    canon_put(cs, canon_length_word(cs, t1));
    canon_put(cs, canon_length_word(cs, t2));
  }
  cs->motion_control_mode = mode;
  // Only mode 3 carries tolerances worth keeping. Other modes leave the stored pair alone, so a
  // switch to mode 0 does not lose it.
  if (mode == 3) {
    cs->tolerances[0] = t1;
    cs->tolerances[1] = t2;
  }
}

void canon_set_motion_dynamics(CanonState* cs, double first, double second, double third) {
  CanonGate g = canon_gate(cs);
  if (g.write) {
    canon_trace_command(cs, g.id, "CANON_CMD_SET_MOTION_DYNAMICS: %.0f %.0f %.0f\n", first, second, third);
    canon_put_header(cs, CANON_CMD_SET_MOTION_DYNAMICS, g.id);
    canon_put(cs, canon_scale_to_word(cs, first));
    canon_put(cs, canon_scale_to_word(cs, second));
    canon_put(cs, canon_scale_to_word(cs, third));
  }
  cs->dynamics[0] = first;
  cs->dynamics[1] = second;
  cs->dynamics[2] = third;
}

void canon_select_plane(CanonState* cs, int32_t plane) {
  emit_int(cs, CANON_CMD_SELECT_PLANE, "CANON_CMD_SELECT_PLANE: %d\n", plane);
  cs->plane = plane;
}

void canon_start_speed_feed_synch(CanonState* cs) {
  emit_plain(cs, CANON_CMD_START_SPEED_FEED_SYNCH, "CANON_CMD_START_SPEED_FEED_SYNCH");
}

void canon_stop_speed_feed_synch(CanonState* cs) {
  emit_plain(cs, CANON_CMD_STOP_SPEED_FEED_SYNCH, "CANON_CMD_STOP_SPEED_FEED_SYNCH");
}

// e1, e2 and c1, c2 are end point and centre in the order of the active plane, and axis_end
// belongs to the axis perpendicular to it. The command carries them in that order, so a reader of
// the stream must know the plane selected before.
void canon_arc_feed(CanonState* cs, double e1, double e2, double c1, double c2, int32_t rotation, double axis_end,
                    double a, double b, double c) {
  // End point and centre move by the same amount, which keeps the radius of the arc unchanged.
  if (lathe_active(cs)) {  // plane XZ: first coordinate Z, second X
    e1 = shift_z(cs, e1);
    c1 = shift_z(cs, c1);
    e2 = shift_x(cs, e2);
    c2 = shift_x(cs, c2);
  }
  CanonGate g = canon_gate(cs);
  if (g.write) {
    canon_trace_command(cs, g.id, "CANON_CMD_ARC_FEED: %.4f %.4f %.4f %.4f %d %.4f %.4f %.4f %.4f\n",
                        canon_length_to_mm(cs, e1), canon_length_to_mm(cs, e2), canon_length_to_mm(cs, c1),
                        canon_length_to_mm(cs, c2), rotation, canon_length_to_mm(cs, axis_end), disp(a), disp(b),
                        disp(c));
    canon_put_header(cs, CANON_CMD_ARC_FEED, g.id);
    canon_put(cs, canon_length_word(cs, e1));
    canon_put(cs, canon_length_word(cs, e2));
    canon_put(cs, canon_length_word(cs, c1));
    canon_put(cs, canon_length_word(cs, c2));
    canon_put(cs, rotation);
    canon_put(cs, canon_length_word(cs, axis_end));
    canon_put(cs, canon_scale_to_word(cs, a * 10000.0));
    canon_put(cs, canon_scale_to_word(cs, b * 10000.0));
    canon_put(cs, canon_scale_to_word(cs, c * 10000.0));
  }
  double* p = cs->current_position;
  // Puts the plane coordinates back into X, Y, Z order. Plane 2 takes Y and Z with X as the third
  // axis, plane 3 takes Z and X with Y, and any other value is treated as XY.
  switch (cs->plane) {
    case 2:
      p[1] = e1;
      p[2] = e2;
      p[0] = axis_end;
      break;
    case 3:
      p[2] = e1;
      p[0] = e2;
      p[1] = axis_end;
      break;
    default:
      p[0] = e1;
      p[1] = e2;
      p[2] = axis_end;
      break;
  }
  p[3] = a;
  p[4] = b;
  p[5] = c;
}

void canon_straight_feed(CanonState* cs, double x, double y, double z, double a, double b, double c) {
  if (lathe_active(cs)) {
    x = shift_x(cs, x);
    z = shift_z(cs, z);
  }
  emit_point(cs, CANON_CMD_STRAIGHT_FEED, "CANON_CMD_STRAIGHT_FEED", x, y, z, a, b, c);
  set_position(cs, x, y, z, a, b, c);
}

// Wraps one feed move in mode 0 and then restores the previous mode. The mode and tolerances are
// read first because the switch to mode 0 overwrites the mode.
void canon_straight_feed_exact_stop(CanonState* cs, double x, double y, double z, double a, double b, double c) {
  const int32_t mode = cs->motion_control_mode;
  const double t1 = cs->tolerances[0];
  const double t2 = cs->tolerances[1];
  canon_gate(cs);
  canon_set_motion_control_mode(cs, 0, 0, 0);
  canon_straight_feed(cs, x, y, z, a, b, c);
  canon_set_motion_control_mode(cs, mode, t1, t2);
}

// Accepts motion codes 0, 10 and 90. Other codes return an error before any id is taken or the
// position changes.
int canon_straight_move(CanonState* cs, int32_t motion, double x, double y, double z, double a, double b, double c) {
  switch (motion) {
    case 0: canon_straight_traverse(cs, x, y, z, a, b, c); return 0;
    case 10: canon_straight_feed(cs, x, y, z, a, b, c); return 0;
    case 90: canon_straight_feed_exact_stop(cs, x, y, z, a, b, c); return 0;
    default: return GCODE_ERR_CODE_NOT_G0_OR_G1;
  }
}

void canon_dwell(CanonState* cs, double seconds) {
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  canon_trace_command(cs, g.id, "CANON_CMD_DWELL: %f\n", seconds);
  canon_put_header(cs, CANON_CMD_DWELL, g.id);
  // The word is in milliseconds, so 0.5 seconds becomes 500.
  canon_put(cs, canon_scale_to_word(cs, seconds * 1000.0));
}

void canon_start_spindle_clockwise(CanonState* cs) {
  emit_plain(cs, CANON_CMD_START_SPINDLE_CLOCKWISE, "CANON_CMD_START_SPINDLE_CLOCKWISE");
  // State 1 means not turning, 2 clockwise and 3 counterclockwise. The speed has to be set before
  // the start: at speed 0 the command is written but the state stays 1.
  cs->spindle_state = cs->spindle_speed != 0 ? 2 : 1;
}

void canon_start_spindle_counterclockwise(CanonState* cs) {
  emit_plain(cs, CANON_CMD_START_SPINDLE_COUNTERCLOCKWISE, "CANON_CMD_START_SPINDLE_COUNTERCLOCKWISE");
  cs->spindle_state = cs->spindle_speed != 0 ? 3 : 1;
}

void canon_set_spindle_speed(CanonState* cs, double rpm) {
  CanonGate g = canon_gate(cs);
  if (g.write) {
    canon_trace_command(cs, g.id, "CANON_CMD_SET_SPINDLE_SPEED: %.0f\n", rpm);
    canon_put_header(cs, CANON_CMD_SET_SPINDLE_SPEED, g.id);
    canon_put(cs, canon_scale_to_word(cs, rpm));
  }
  cs->spindle_speed = rpm;
}

void canon_stop_spindle_turning(CanonState* cs) {
  emit_plain(cs, CANON_CMD_STOP_SPINDLE_TURNING, "CANON_CMD_STOP_SPINDLE_TURNING");
  cs->spindle_state = 1;
}

// Angle and value go out in thousandths, so 90 degrees becomes 90000. No modal state is kept for
// this command.
void canon_orient_spindle(CanonState* cs, double angle, int32_t direction, double value) {
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  canon_trace_command(cs, g.id, "CANON_CMD_ORIENT_SPINDLE: %f %d %f\n", angle, direction, value);
  canon_put_header(cs, CANON_CMD_ORIENT_SPINDLE, g.id);
  canon_put(cs, canon_scale_to_word(cs, angle * 1000.0));
  canon_put(cs, direction);
  canon_put(cs, canon_scale_to_word(cs, value * 1000.0));
}

void canon_turn_on_out(CanonState* cs, int32_t output) {
  set_output(cs, CANON_CMD_TURN_ON_OUT, "CANON_CMD_TURN_ON_OUT: %d\n", output, 1);
}

void canon_turn_off_out(CanonState* cs, int32_t output) {
  set_output(cs, CANON_CMD_TURN_OFF_OUT, "CANON_CMD_TURN_OFF_OUT: %d\n", output, 0);
}

// Records the new output state immediately, just like canon_turn_on_out. The two differ in the
// command code that goes into the stream.
void canon_turn_output_on_moving(CanonState* cs, int32_t output) {
  set_output(cs, CANON_CMD_TURN_OUTPUT_ON_MOVING, "CANON_CMD_TURN_OUTPUT_ON_MOVING: %d\n", output, 1);
}

void canon_turn_output_off_moving(CanonState* cs, int32_t output) {
  set_output(cs, CANON_CMD_TURN_OUTPUT_OFF_MOVING, "CANON_CMD_TURN_OUTPUT_OFF_MOVING: %d\n", output, 0);
}

void canon_set_cnc_parameter(CanonState* cs, int32_t number, double value) {
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  canon_trace_command(cs, g.id, "CANON_CMD_SET_CNC_PARAMETER: %d %f\n", number, value);
  canon_put_header(cs, CANON_CMD_SET_CNC_PARAMETER, g.id);
  canon_put(cs, number);
  canon_put(cs, canon_scale_to_word(cs, value * 1000.0));
}

void canon_set_grouped_axes(CanonState* cs, uint16_t mask) {
  emit_int(cs, CANON_CMD_SET_GROUPED_AXES, "CANON_CMD_SET_GROUPED_AXES: axes %d\n", mask);
  cs->grouped_axes = mask;
}

void canon_set_tool_table_entry(CanonState* cs, int32_t pocket, int32_t tool_id, int32_t tool_type,
                                const double offsets[6], double diameter, const double params[3]) {
  // Once the last id has reached the forced last command, the table is left as it is and nothing
  // is written. The test comes before the gate, so it looks at the id of the previous command and
  // takes none itself.
  if (cs->current_id >= cs->settings.forced_last_cmd_id) return;
  if (!valid_pocket(cs, pocket)) {
    canon_report_error(cs, CANON_ERROR_TOOL_NOT_FOUND);
    return;
  }
  ToolTableEntry& t = cs->tool_table[pocket];
  t.tool_id = tool_id;
  t.tool_type = tool_type;
  // Null offsets clear the entry's six offsets and do not keep the old ones.
  for (int i = 0; i < 6; ++i) t.offset[i] = offsets ? offsets[i] : 0.0;
  t.diameter = diameter;
  t.param[0] = params ? params[0] : 0.0;
  // The entry is changed before the gate is asked, so the table is up to date for later tool
  // changes even when this command is not written.
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  canon_trace_command(cs, g.id, "SET_TOOL_TABLE_ENTRY: pocket %d id %d\n", pocket, tool_id);
  canon_put_header(cs, CANON_CMD_SET_TOOL_TABLE_ENTRY, g.id);
  canon_put(cs, pocket);
  canon_put(cs, tool_id);
}

// Writes a zero tool length offset followed by mode 0, then clears the stored tool id and offsets
// so that nothing of the earlier mode remains.
void canon_rtcp_off(CanonState* cs) {
  emit_rtcp_change(cs, nullptr, [cs](uint32_t id) { emit_rtcp_plain_mode(cs, id, 0, "disabled"); });
  cs->rtcp.mode = 0;
  cs->rtcp.tool_id = 0;
  for (double& o : cs->rtcp.offsets) o = 0;
}

void canon_rtcp_normal(CanonState* cs, const double offsets[6]) {
  // The local copy gives null offsets the value zero, so the command is written in its numeric
  // form either way and the state receives the same six values.
  double o[6] = {0, 0, 0, 0, 0, 0};
  if (offsets) std::memcpy(o, offsets, sizeof(o));
  emit_rtcp_change(cs, o, [cs](uint32_t id) { emit_rtcp_plain_mode(cs, id, 1, "normal"); });
  cs->rtcp.mode = 1;
  cs->rtcp.tool_id = 0;
  std::memcpy(cs->rtcp.offsets, o, sizeof(o));
}

void canon_rtcp_tool(CanonState* cs, int32_t tool_id) {
  int32_t pocket = -1;
  if (cs->tool_table) {
    // Tool id 0 means whatever is in the spindle, which is pocket 0. The search for other ids
    // starts at 1 so that the spindle's copy is not matched, and the first pocket with the id
    // wins.
    if (tool_id == 0) {
      pocket = 0;
    } else {
      int32_t count = cs->settings.max_tools > kToolTableSize ? kToolTableSize : cs->settings.max_tools;
      for (int32_t p = 1; p < count; ++p)
        if (cs->tool_table[p].tool_id == tool_id) {
          pocket = p;
          break;
        }
    }
  }
  // An unknown tool or a missing table is reported before anything is emitted, so the previous
  // RTCP mode stays in force.
  if (pocket < 0) {
    canon_report_error(cs, CANON_ERROR_TOOL_NOT_FOUND);
    return;
  }
  emit_rtcp_change(cs, nullptr,
                   [cs, pocket](uint32_t id) { emit_rtcp_tool_mode(cs, id, 2, cs->tool_table[pocket], false); });
  cs->rtcp.mode = 2;
  cs->rtcp.tool_id = tool_id;
  for (double& o : cs->rtcp.offsets) o = 0;
}

void canon_rtcp_tool_record(CanonState* cs, const ToolTableEntry* record) {
  // A null record becomes an empty entry. The copy is used both for the command and for the stored
  // state, so the two cannot differ.
  ToolTableEntry r = record ? *record : ToolTableEntry{};
  emit_rtcp_change(cs, nullptr, [cs, &r](uint32_t id) { emit_rtcp_tool_mode(cs, id, 3, r, true); });
  cs->rtcp.mode = 3;
  cs->rtcp.record = r;
}

void canon_load_tool_into_spindle(CanonState* cs, int32_t slot, int32_t tool_id) {
  // Beyond the forced last command the table and the current tool stay as they are.
  if (cs->current_id >= cs->settings.forced_last_cmd_id) return;
  if (!valid_pocket(cs, slot)) {
    canon_report_error(cs, CANON_ERROR_TOOL_NOT_FOUND);
    return;
  }
  ToolTableEntry* table = cs->tool_table;
  // A random tool changer puts the old tool into the pocket the new one came from, so the two
  // entries are swapped. With slot 0 the entry is swapped with itself and nothing changes.
  if (cs->settings.random_tool_changer) {
    ToolTableEntry t = table[0];
    table[0] = table[slot];
    table[slot] = t;
  } else if (slot != 0 && tool_id != 0) {
    // With fixed pockets the tool still belongs to its slot, so the entry is copied and the pocket
    // keeps its own.
    table[0] = table[slot];
  } else {
    // Slot 0 or tool id 0 means an empty spindle, marked by tool type -1 with the other values at
    // their defaults.
    table[0] = ToolTableEntry{};
    table[0].tool_type = -1;
  }
  cs->current_slot = slot;
  cs->current_tool_id = tool_id;
}

namespace {

// Puts the tool of a valid pocket into the spindle and writes the command that says so.
void load_tool_and_emit(CanonState* cs, uint32_t code, const char* name, int32_t slot, int32_t tool_id) {
  // canon_load_tool_into_spindle returns no result, so the pocket is checked here as well to stop
  // the command after a bad slot. The check also guarantees the table that emit_tool_command reads
  // without testing. The load must come before the emit because the command describes entry 0.
  if (!valid_pocket(cs, slot)) {
    canon_report_error(cs, CANON_ERROR_TOOL_NOT_FOUND);
    return;
  }
  canon_load_tool_into_spindle(cs, slot, tool_id);
  emit_tool_command(cs, code, name, slot, tool_id);
}

}  // namespace

void canon_change_tool(CanonState* cs, int32_t slot, int32_t tool_id) {
  load_tool_and_emit(cs, CANON_CMD_CHANGE_TOOL, "CANON_CMD_CHANGE_TOOL", slot, tool_id);
}

void canon_set_current_tool(CanonState* cs, int32_t slot, int32_t tool_id) {
  load_tool_and_emit(cs, CANON_CMD_SET_CURRENT_TOOL, "CANON_CMD_SET_CURRENT_TOOL", slot, tool_id);
}

// Only notes the choice and writes it. The tool table and the current tool do not change until
// canon_change_tool or canon_set_current_tool.
void canon_select_tool(CanonState* cs, int32_t tool, int32_t value) {
  CanonGate g = canon_gate(cs);
  if (g.write) {
    canon_trace_command(cs, g.id, "CANON_CMD_SELECT_TOOL: %d %d\n", tool, value);
    canon_put_header(cs, CANON_CMD_SELECT_TOOL, g.id);
    canon_put(cs, tool);
    canon_put(cs, value);
  }
  cs->selected_tool = tool;
  cs->selected_value = value;
}

void canon_set_feed_override_mode(CanonState* cs, int32_t mode) {
  emit_int(cs, CANON_CMD_SET_FEED_OVERRIDE_MODE, "CANON_CMD_SET_FEED_OVERRIDE_MODE: %d\n", mode);
  cs->feed_override_mode = mode;
}

void canon_set_speed_override_mode(CanonState* cs, int32_t mode) {
  emit_int(cs, CANON_CMD_SET_SPEED_OVERRIDE_MODE, "CANON_CMD_SET_SPEED_OVERRIDE_MODE: %d\n", mode);
  cs->speed_override_mode = mode;
}

void canon_set_flood(CanonState* cs, bool on) {
  if (on)
    emit_plain(cs, CANON_CMD_FLOOD_ON, "CANON_CMD_FLOOD_ON");
  else
    emit_plain(cs, CANON_CMD_FLOOD_OFF, "CANON_CMD_FLOOD_OFF");
  cs->flood = on ? 1 : 0;
}

void canon_set_mist(CanonState* cs, bool on) {
  if (on)
    emit_plain(cs, CANON_CMD_MIST_ON, "CANON_CMD_MIST_ON");
  else
    emit_plain(cs, CANON_CMD_MIST_OFF, "CANON_CMD_MIST_OFF");
  cs->mist = on ? 1 : 0;
}

// The code itself says on or off, so the command has no arguments and is just the two header
// words.
void canon_set_thc(CanonState* cs, bool on) {
  CanonGate g = canon_gate(cs);
  if (g.write) {
    canon_trace_command(cs, g.id, "THC_CONTROL: %d\n", on ? 1 : 0);
    canon_put_header(cs, on ? CANON_CMD_THC_ON : CANON_CMD_THC_OFF, g.id);
  }
  cs->thc = on ? 1 : 0;
}

void canon_turn_probe_on(CanonState* cs) {
  emit_plain(cs, CANON_CMD_TURN_PROBE_ON, "CANON_CMD_TURN_PROBE_ON");
  cs->probe = 1;
}

void canon_turn_probe_off(CanonState* cs) {
  emit_plain(cs, CANON_CMD_TURN_PROBE_OFF, "CANON_CMD_TURN_PROBE_OFF");
  cs->probe = 0;
}

void canon_pallet_shuttle(CanonState* cs) {
  emit_plain(cs, CANON_CMD_PALLET_SHUTTLE, "CANON_CMD_PALLET_SHUTTLE");
  cs->pallet = 1;
}

void canon_program_stop(CanonState* cs) { emit_plain(cs, CANON_CMD_PROGRAM_STOP, "CANON_CMD_PROGRAM_STOP"); }

void canon_optional_program_stop(CanonState* cs) {
  emit_plain(cs, CANON_CMD_OPTIONAL_PROGRAM_STOP, "CANON_CMD_OPTIONAL_PROGRAM_STOP");
}

void canon_program_end(CanonState* cs) { emit_plain(cs, CANON_CMD_PROGRAM_END, "CANON_CMD_PROGRAM_END"); }

void canon_program_restart(CanonState* cs) { emit_plain(cs, CANON_CMD_PROGRAM_RESTART, "CANON_CMD_PROGRAM_RESTART"); }

void canon_program_end_no_reset(CanonState* cs) {
  emit_plain(cs, CANON_CMD_PROGRAM_END_NO_RESET, "CANON_CMD_PROGRAM_END_NO_RESET");
}

void canon_user_message(CanonState* cs, const char* text, int32_t type, int32_t value) {
  uint32_t number = canon_store_user_message(text);
  // After the error is reported the command goes on with number 0, which the numbered lookup
  // answers with null. Text numbers start at 1, so 0 cannot be mistaken for a stored text. Storing
  // happens even if the gate is closed, which keeps the numbers the same in a restart.
  if (!number) canon_report_error(cs, CANON_ERROR_TEXT_NOT_STORED);
  user_text(cs, CANON_CMD_USER_MESSAGE_INSTRUCTION, "CANON_CMD_USER_MESSAGE_INSTRUCTION:  %s ID:%lu type:%d\n", number,
            text, type, value);
}

// Works like the user message but numbers its texts in a separate list, so message 1 and media
// path 1 can both exist. The two lists still share one byte limit.
void canon_user_media_path(CanonState* cs, const char* text, int32_t type, int32_t value) {
  uint32_t number = canon_store_user_media_path(text);
  if (!number) canon_report_error(cs, CANON_ERROR_TEXT_NOT_STORED);
  user_text(cs, CANON_CMD_USER_MEDIA_PATH_INSTRUCTION, "CANON_CMD_USER_MEDIA_PATH_INSTRUCTION: %s ID:%lu type:%d\n",
            number, text, type, value);
}

void canon_call_plc_function(CanonState* cs, int32_t function, const double* values) {
  // The argument count runs up to the last set value, so that a value keeps its position
  // behind unset ones (G100 P3 X1 passes X as the seventeenth argument); unset values in
  // between are written as 0.
  int n = 0;
  if (values)
    for (int i = 0; i < kPlcArguments; ++i)
      if (!std::isnan(values[i])) n = i + 1;
  // A call that lies before the restart point returns before the argument check and the gate, so
  // it raises no error and takes no id.
  if (cs->restart_pending && (cs->header_line < cs->restart_line || canon_next_id(cs) < cs->restart_target_id)) return;
  if (n > kPlcMaxArguments) {  // the values would be lost: the compile fails instead
    canon_report_error(cs, CANON_ERROR_PLC_ARGUMENTS);
    return;
  }
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  int32_t words[kPlcMaxArguments];
  // Values go out in thousandths, so 1.5 becomes 1500. They are converted once here, so that the
  // trace shows exactly the words that are written.
  for (int i = 0; i < n; ++i) words[i] = std::isnan(values[i]) ? 0 : canon_scale_to_word(cs, values[i] * 1000.0);
  if (cs->message) {
    char text[kCanonTextBuffer];
    size_t used;
    if (n == 0) {
      used = mk_format(text, sizeof(text), "CANON_CMD_CALL_PLC_FUNCTION function %d args_num 0\n", function);
    } else {
      used = mk_format(text, sizeof(text), "CANON_CMD_CALL_PLC_FUNCTION function %d args_num %d [", function, n);
      // Stops adding arguments when the text buffer is full, and the closing bracket is then left
      // out. This shortens the trace alone, since the stream still gets all n words.
      for (int i = 0; i < n && used < sizeof(text) - 1; ++i)
        used += mk_format(text + used, sizeof(text) - used, "(%d)", words[i]);
      if (used < sizeof(text) - 1) mk_format(text + used, sizeof(text) - used, "]\n");
    }
    canon_trace_command(cs, g.id, "%s", text);
  }
  canon_put_header(cs, CANON_CMD_CALL_PLC_FUNCTION, g.id);
  canon_put(cs, function);
  canon_put(cs, n);
  for (int i = 0; i < n; ++i) canon_put(cs, words[i]);
}

void canon_user_tool_change_procedure(CanonState* cs, int32_t value) {
  emit_int(cs, CANON_CMD_USER_TOOL_CHANGE_PROCEDURE, "CANON_CMD_USER_TOOL_CHANGE_PROCEDURE %d\n", value);
}

void canon_request_homing(CanonState* cs, int32_t axes_mask) {
  emit_int(cs, CANON_CMD_REQUEST_HOMING, "CANON_CMD_REQUEST_HOMING: axes %d\n", axes_mask);
}

void canon_set_kinematics_parameters(CanonState* cs, const double values[13]) {
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  canon_trace_command(cs, g.id, "CANON_CMD_SET_KINEMATICS_PARAMETERS\n");
  canon_put_header(cs, CANON_CMD_SET_KINEMATICS_PARAMETERS, g.id);
  // The first seven values are truncated to whole numbers, while the last six keep four decimals:
  // 12.5 becomes 12 in the first group and 125000 in the second.
  for (int i = 0; i < 7; ++i) canon_put(cs, canon_truncate_to_word(cs, values[i]));
  for (int i = 7; i < 13; ++i) canon_put(cs, canon_scale_to_word(cs, values[i] * 10000.0));
}

// Announces the position without storing it, so current_position still belongs to the program when
// the restart goes on.
void canon_restart_target_position(CanonState* cs, double x, double y, double z, double a, double b, double c) {
  emit_point(cs, CANON_CMD_RESTART_TARGET_POSITION, "CANON_CMD_RESTART_TARGET_POSITION", x, y, z, a, b, c);
}

void canon_restart_approach(CanonState* cs, uint32_t code) {
  // current_position already contains the nose radius shift, so the point goes straight to
  // emit_point. Calling canon_straight_feed or canon_straight_traverse here would shift it a
  // second time on a lathe.
  const double* p = cs->current_position;
  // The name serves the trace alone. The code is written as given, and anything other than a
  // straight feed is shown as a traverse.
  const char* name = code == CANON_CMD_STRAIGHT_FEED ? "CANON_CMD_STRAIGHT_FEED" : "CANON_CMD_STRAIGHT_TRAVERSE";
  emit_point(cs, code, name, p[0], p[1], p[2], p[3], p[4], p[5]);
}

void canon_straight_probe(CanonState* cs, int32_t probe_type, double x, double y, double z, double a, double b,
                          double c) {
  // Nine words are announced: two of header, the probe type and six of the target point. If
  // arguments are added, this number has to follow. current_position is not updated by this
  // command.
  if (canon_runtime_data_begin(cs, CANON_CMD_STRAIGHT_PROBE, 9)) return;
  CanonGate g = canon_gate(cs);
  if (g.write) {
    canon_trace_command(cs, g.id, "CANON_CMD_STRAIGHT_PROBE: type %d, target: %f %f %f %f %f %f\n", probe_type,
                        canon_length_to_mm(cs, x), canon_length_to_mm(cs, y), canon_length_to_mm(cs, z), disp(a),
                        disp(b), disp(c));
    canon_put_header(cs, CANON_CMD_STRAIGHT_PROBE, g.id);
    canon_put(cs, probe_type);
    write_point(cs, x, y, z, a, b, c);
  }
  canon_runtime_data_end(cs);
}

void canon_wait_input(CanonState* cs, int32_t input, int32_t mode, double timeout) {
  // The wait is recorded before canon_runtime_data_begin, so it is marked as pending even if the
  // function returns early there.
  cs->input_wait.pending = 1;
  cs->input_wait.input = input;
  cs->input_wait.mode = mode;
  cs->input_wait.timeout = timeout;
  if (canon_runtime_data_begin(cs, CANON_CMD_WAIT_INPUT, 5)) return;
  CanonGate g = canon_gate(cs);
  if (g.write) {
    // Mode 4 shortens only the trace line. The stream receives input, mode and timeout in every
    // case, which matches the five words announced.
    if (mode == 4)
      canon_trace_command(cs, g.id, "CANON_CMD_WAIT_INPUT: %d\n", input);
    else
      canon_trace_command(cs, g.id, "CANON_CMD_WAIT_INPUT: %d %d %f\n", input, mode, timeout);
    canon_put_header(cs, CANON_CMD_WAIT_INPUT, g.id);
    canon_put(cs, input);
    canon_put(cs, mode);
    canon_put(cs, canon_scale_to_word(cs, timeout * 1000.0));
  }
  // Stands outside the gate test, so each successful begin is matched by an end even when nothing
  // was written.
  canon_runtime_data_end(cs);
}

void canon_read_input_group(CanonState* cs, int32_t group) {
  // Three words are announced: the two header words and the group number that emit_int adds.
  if (canon_runtime_data_begin(cs, CANON_CMD_READ_INPUT_GROUP, 3)) return;
  emit_int(cs, CANON_CMD_READ_INPUT_GROUP, "CANON_CMD_READ_INPUT_GROUP: %d\n", group);
  canon_runtime_data_end(cs);
}

void canon_clamp_axis(CanonState* cs, int32_t axis) {
  emit_int(cs, CANON_CMD_CLAMP_AXIS, "CANON_CMD_CLAMP_AXIS: %d\n", axis);
}

void canon_unclamp_axis(CanonState* cs, int32_t axis) {
  emit_int(cs, CANON_CMD_UNCLAMP_AXIS, "CANON_CMD_UNCLAMP_AXIS: %d\n", axis);
}

void canon_lock_rotary_axis(CanonState* cs, int32_t axis) {
  emit_int(cs, CANON_CMD_LOCK_ROTARY_AXIS, "CANON_CMD_LOCK_ROTARY_AXIS: %d\n", axis);
}

void canon_unlock_rotary_axis(CanonState* cs, int32_t axis) {
  emit_int(cs, CANON_CMD_UNLOCK_ROTARY_AXIS, "CANON_CMD_UNLOCK_ROTARY_AXIS: %d\n", axis);
}

void canon_set_analog_output(CanonState* cs, int32_t output, double value) {
  CanonGate g = canon_gate(cs);
  if (!g.write) return;
  canon_trace_command(cs, g.id, "CANON_CMD_SET_ANALOG_OUTPUT: %d %f\n", output, value);
  canon_put_header(cs, CANON_CMD_SET_ANALOG_OUTPUT, g.id);
  canon_put(cs, output);
  // The value goes out in tenths, so 2.5 becomes 25.
  canon_put(cs, canon_scale_to_word(cs, value * 10.0));
}
