// The interpreter's starting point: the parameter file, the tool file, and the modal state,
// offsets and position that the numbered parameters describe, each handed to the canon layer.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compiler.h"
#include "gcode.h"
#include "mk_text.h"
#include "program.h"

namespace {

// Numbers kept from the parameter file besides 100-499, 4000-4999 and 6000-7999. #5827 to #5832
// are kept as well: G105 writes them together with #5820 to #5826.
constexpr int32_t kKept[][2] = {{5001, 5006}, {5081, 5086}, {5091, 5096}, {5101, 5108}, {5110, 5113}, {5116, 5117},
                                {5120, 5121}, {5127, 5141}, {5151, 5151}, {5153, 5156}, {5161, 5166}, {5181, 5186},
                                {5210, 5216}, {5220, 5226}, {5241, 5246}, {5261, 5266}, {5281, 5286}, {5301, 5306},
                                {5321, 5326}, {5341, 5346}, {5361, 5366}, {5381, 5386}, {5420, 5427}, {5501, 5506},
                                {5510, 5516}, {5800, 5800}, {5820, 5832}};

// Both ends of a range belong to it: 5107 is kept because it lies in 5101 to 5108, while 5109
// falls between two ranges and is dropped.
bool kept(int32_t n) {
  if ((n >= 100 && n <= 499) || (n >= 4000 && n <= 4999) || (n >= 6000 && n <= 7999)) return true;
  for (const auto& r : kKept)
    if (n >= r[0] && n <= r[1]) return true;
  return false;
}

// NaN is the mark of an unset parameter, so a stored 0 is a real value and does not take the
// fallback.
double value_or(double v, double fallback) { return std::isnan(v) ? fallback : v; }

// G codes are handled as whole tenths, 43.4 becoming 434 and 50 becoming 500, so they can be
// compared and switched on exactly; the rounding absorbs the binary error of the stored fraction.
int32_t g_code(double v) { return gcode_rounded(v * 10); }

void message(InterpreterState* st, const char* fmt, const char* arg) {
  compiler_message_printf(st->compiler, fmt, arg);
}

// An unset #5111 counts as G50. That branch also overwrites #5501 to #5506, so factors left over
// from an earlier G51 do not survive in the parameters. Under G51 a missing factor falls back to
// 1, since 0 would flatten the axis. A bad code returns before anything is changed.
int init_scaling(InterpreterState* st) {
  double* p = st->parameters;
  const int32_t code = g_code(value_or(p[5111], 50));
  if (code == 500) {
    for (int i = 0; i < 3; ++i) {
      st->scale_factors[i] = 1;
      st->scale_center[i] = 0;
      p[5501 + i] = 1;
      p[5504 + i] = 0;
    }
  } else if (code == 510) {
    for (int i = 0; i < 3; ++i) {
      st->scale_factors[i] = value_or(p[5501 + i], 1);
      st->scale_center[i] = value_or(p[5504 + i], 0);
    }
  } else {
    return GCODE_ERR_BUG_CODE_NOT_G50_OR_G51;
  }
  for (int i = 0; i < 3; ++i) st->canon->scale_center[i] = st->scale_center[i];
  canon_set_scaling(st->canon, st->scale_factors);
  st->scaling_mode = code;
  st->active_g_codes[G_GROUP_SCALING] = code;
  return 0;
}

int init_rotation(InterpreterState* st) {
  double* p = st->parameters;
  const int32_t code = g_code(value_or(p[5116], 69));
  if (code == 690) {
    // Resetting #5510 to #5516 here lets the common code below load zero angles and a zero centre
    // without a branch of its own for G69.
    p[5510] = 17;
    for (int i = 5511; i <= 5516; ++i) p[i] = 0;
    st->rotation_plane = 1;
  } else if (code == 680 || code == 682) {
    // Only G68 takes its plane from #5510; with G68.2 rotation_plane stays as it was.
    if (code == 680) {
      switch (g_code(value_or(p[5510], 17))) {
        case 170: st->rotation_plane = 1; break;
        case 180: st->rotation_plane = 3; break;
        case 190: st->rotation_plane = 2; break;
        default: return GCODE_ERR_CODE_NOT_G17_G18_OR_G19;
      }
    }
  } else {
    return GCODE_ERR_BUG_CODE_NOT_G68_OR_G69;
  }
  // The parameters start with the angle stored at index 2: #5511 goes to index 2, #5512 to index 0
  // and #5513 to index 1. The canon call below takes them in the parameters' order, not in index
  // order.
  st->rotation_angles[2] = value_or(p[5511], 0);
  st->rotation_angles[0] = value_or(p[5512], 0);
  st->rotation_angles[1] = value_or(p[5513], 0);
  for (int i = 0; i < 3; ++i) {
    st->rotation_center[i] = value_or(p[5514 + i], 0);
    st->canon->rotation_center[i] = st->rotation_center[i];
  }
  canon_set_rotation(st->canon, st->rotation_angles[2], st->rotation_angles[0], st->rotation_angles[1]);
  st->rotation_mode = code;
  st->active_g_codes[G_GROUP_ROTATION] = code;
  return 0;
}

// Loads the offsets for the code in #5108, where unset counts as G49. G49 clears everything and
// switches RTCP off. G43.4 and G43.7 switch RTCP mode on and describe the tool to the canon layer,
// while the remaining codes pass plain offsets. The active code is recorded only once the branch
// has succeeded.
int init_tool_length_offset(InterpreterState* st) {
  double* p = st->parameters;
  CanonState* cs = st->canon;
  const int32_t code = g_code(value_or(p[5108], 49));
  if (code == 490) {
    for (double& o : st->tool_offsets) o = 0;
    st->rtcp_mode = 0;
    canon_rtcp_off(cs);
    st->active_g_codes[G_GROUP_TOOL_LENGTH] = 490;
    return 0;
  }
  if (code != 430 && code != 431 && code != 432 && code != 434 && code != 437)
    return GCODE_ERR_CODE_NOT_G43_G43_1_OR_G49;
  if (std::isnan(p[5427])) return -1;
  if (code == 434 || code == 437) {
    const double u = gcode_unit_factor(st);
    st->tcp_at_start = 1;
    st->rtcp_mode = 1;
    for (int i = 0; i < 6; ++i) {
      const double v = value_or(p[5420 + i], 0);
      // The unit factor applies to the three linear offsets only; the other three are angles and
      // have no length unit.
      st->tool_offsets[i] = i < 3 ? v * u : v;
      st->rtcp_offsets[i] = st->tool_offsets[i];
    }
    gcode_message(st,
                  "Warning: G43.4 or G43.7 initially enabled. Initial positions are considered on the TCP and inverse "
                  "kinematics will be performed after the first G49.");
    // The record is built from #5420 to #5427, not looked up in the tool table, so it describes
    // the tool as the parameters remember it. Fields not assigned here keep their initial values.
    ToolTableEntry record{};
    record.tool_id = gcode_rounded(value_or(p[5426], 0));
    record.tool_type = gcode_rounded(p[5427]);
    for (int i = 0; i < 6; ++i) record.offset[i] = st->tool_offsets[i];
    canon_rtcp_tool_record(cs, &record);
  } else {
    for (int i = 0; i < 6; ++i) st->tool_offsets[i] = value_or(p[5420 + i], 0);
    canon_rtcp_normal(cs, st->tool_offsets);
  }
  st->active_g_codes[G_GROUP_TOOL_LENGTH] = code;
  return 0;
}

// The parameter file holds the feed and traverse rates in the units it was written in (#5106), like every
// other length it carries, while the canon layer is still in millimetres here: its units are set only after
// the modal codes. The rates are handed over as given in the file's units, so the canon layer converts them to
// mm/min and keeps the given feed as it does for an F word; taking the rates back before a compile then yields
// the file's values again, and the write-back leaves them as they came.
// Units of the parameter file (#5106): 1 inch, 2 millimetre; anything but G20 counts as millimetres here (a bad
// code fails later, where the modal codes are set).
int32_t file_length_units(const InterpreterState* st) {
  return g_code(value_or(st->parameters[5106], 21)) == 200 ? 1 : 2;
}

void set_start_rates(InterpreterState* st) {
  CanonState* cs = st->canon;
  const int32_t canon_units = cs->length_units;
  cs->length_units = file_length_units(st);
  canon_set_feed_rate(cs, st->feed_rate);
  canon_set_traverse_rate(cs, st->traverse_rate);
  // The file's units were in place only for the two calls above. The canon layer must get its own
  // units back, because gcode_convert_length_units changes them later as a step of its own.
  cs->length_units = canon_units;
}

int init_path_control(InterpreterState* st) {
  double* p = st->parameters;
  CanonState* cs = st->canon;
  // Without a stored path mode the two tolerances are cleared as well, so the default G64 starts
  // with zeros instead of leftovers.
  if (std::isnan(p[5113])) {
    p[5140] = 0;
    p[5141] = 0;
  }
  const int32_t code = g_code(value_or(p[5113], 64));
  if (code != 610 && code != 611 && code != 640) return GCODE_ERR_CODE_NOT_G61_G61_1_OR_G64;
  const double t1 = value_or(p[5140], 0), t2 = value_or(p[5141], 0);
  // The G64 mode goes out first with both tolerances, whatever the code is. G61 and G61.1 then
  // replace the mode, and G64 needs no second call.
  canon_set_motion_control_mode(cs, 3, t1, t2);
  if (code == 610) canon_set_motion_control_mode(cs, 2, 0, 0);
  if (code == 611) canon_set_motion_control_mode(cs, 0, 0, 0);
  st->active_g_codes[G_GROUP_PATH_CONTROL] = code;
  return 0;
}

}  // namespace

// Every parameter is unset before the file is opened, so after a failed open no old value remains.
// Numbers outside the kept ranges are skipped silently, but one outside 1 to 7999 ends the reading
// with 329, leaving the values read so far in place. If a number occurs twice, the later line
// wins.
int interp_read_parameter_file(InterpreterState* st, const char* path) {
  for (double& v : st->parameters) v = kGcodeUnset;
  FILE* f = std::fopen(path, "r");
  if (!f) {
    message(st, "Cannot open %s\n", path);
    return GCODE_ERR_FAILED_TO_LOAD_PARAMETERS_FILE;
  }
  char line[kLineBuffer];
  int result = 0;
  while (std::fgets(line, sizeof(line), f)) {
    const size_t n = std::strlen(line);
    // The tail has to be consumed here, or the next fgets would return it as a line of its own and
    // digits in it could pass for a parameter. The part already in the buffer is still parsed.
    if (n == sizeof(line) - 1 && line[n - 1] != '\n') {  // a line too long for the format
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {}
    }
    int number;
    double value;
    // Headings and blank lines do not yield two numbers and are passed over without an error; text
    // after the second number is ignored.
    if (std::sscanf(line, "%d %lf", &number, &value) != 2) continue;
    if (number < 1 || number > 7999) {
      message(st, "%s", "Parameter number out of range\n");
      result = 329;
      break;
    }
    if (kept(number)) st->parameters[number] = value;
  }
  // fgets returns null both at the end of the file and on a read error, so the stream is asked
  // which it was before it is closed.
  if (result == 0 && std::ferror(f)) {
    message(st, "%s", "Bad parameter file format\n");
    result = 329;
  }
  std::fclose(f);
  return result;
}

int interp_read_tool_file(InterpreterState* st, const char* path) {
  for (ToolTableEntry& t : st->tool_table) {
    t = ToolTableEntry{};
    // A type of -1 remains in each slot that no row of the file fills.
    t.tool_type = -1;
  }
  st->tool_max = kToolTableSize;
  FILE* f = std::fopen(path, "r");
  if (!f) {
    message(st, "Cannot open %s\n", path);
    return GCODE_ERR_FAILED_TO_LOAD_TOOLS_TABLE_FILE;
  }
  char line[1000];
  bool header = true;
  int result = 0;
  while (std::fgets(line, sizeof(line), f)) {
    if (header) {
      // Everything up to the first empty line is heading, with either line ending. A line holding
      // only spaces does not end it.
      if (line[0] == '\n' || (line[0] == '\r' && line[1] == '\n')) header = false;
      continue;
    }
    int slot, id, type;
    double d, x, y, z, p1, p2, p3 = 0;
    const int got =
        std::sscanf(line, "%d %d %d %lf %lf %lf %lf %lf %lf %lf", &slot, &id, &type, &d, &x, &y, &z, &p1, &p2, &p3);
    // The tenth field is optional, so nine conversions are enough. An empty line after the heading
    // converts nothing and therefore also stops the load with 330.
    if (got < 9) {
      char shown[kLineBuffer];
      mk_copy_text(shown, sizeof(shown), line);
      const size_t n = std::strlen(shown);
      if (n > 0 && shown[n - 1] == '\n') shown[n - 1] = '\0';
      compiler_message_printf(st->compiler, "Bad input line \"%s\" in tool file\n", shown);
      result = 330;
      break;
    }
    if (slot < 0 || slot >= kToolTableSize) {
      compiler_message_printf(st->compiler, "Out of range tool slot number %d\n", slot);
      result = 330;
      break;
    }
    ToolTableEntry& t = st->tool_table[slot];
    // Starting from a fresh entry means a second row for the same slot replaces the first
    // completely, with nothing of it left in fields the file does not give.
    t = ToolTableEntry{};
    t.tool_id = id;
    t.tool_type = type;
    t.diameter = d;
    t.offset[0] = x;
    t.offset[1] = y;
    t.offset[2] = z;
    t.param[0] = p1;
    t.param[1] = p2;
    t.param[2] = got >= 10 ? p3 : 0;
  }
  // If no empty line was met, the whole file was taken for heading and no tool was loaded, which
  // is reported as a format error. An empty file ends here too.
  if (result == 0 && header) {
    message(st, "%s", "Bad tool file format\n");
    result = 330;
  }
  std::fclose(f);
  return result;
}

// Expects the parameters as interp_read_parameter_file leaves them, with NaN for unset. Defaults
// come first, then feed, spindle and coolant, then the modal codes, and last the offsets and
// position. The first step that fails returns its error at once, so the state is then only partly
// set.
int interp_set_initial_state(InterpreterState* st) {
  double* p = st->parameters;
  CanonState* cs = st->canon;
  // Defaults of unset parameters
  p[0] = kGcodeUnset;
  // Done ahead of the loop, which would turn an unset #5220 into 0.
  if (std::isnan(p[5220])) p[5220] = 1;
  // Ranges below 5161 give no pass, so the modal parameters there stay unset and get their own
  // fallbacks later. #5820 is left out because its being unset means that no kinematics values
  // were stored.
  for (const auto& r : kKept)
    for (int32_t n = r[0] < 5161 ? 5161 : r[0]; n <= r[1]; ++n)
      if (n != 5820 && std::isnan(p[n])) p[n] = 0;
  // #5801 to #5804 are outside the kept ranges, so neither the file nor the loop above gives them
  // a value.
  if (std::isnan(p[5801])) p[5801] = 360;
  for (int n = 5802; n <= 5804; ++n)
    if (std::isnan(p[n])) p[n] = 0;
  if (std::isnan(p[5155])) p[5155] = 50;
  if (std::isnan(p[5156])) p[5156] = 50;
  if (std::isnan(p[5800])) p[5800] = st->settings.modal_macro_motion_type;

  // Feed and speed
  st->length_units = cs->length_units == 1 ? 1 : 2;
  st->feed_rate = value_or(p[5130], 0);
  st->traverse_rate = value_or(p[5138], 0);
  set_start_rates(st);
  st->spindle_speed = value_or(p[5131], 0);
  canon_set_spindle_speed(cs, st->spindle_speed);
  // Truncated as stored; a value no 32-bit number holds selects nothing.
  st->selected_tool_id = gcode_rounded(std::trunc(value_or(p[5132], 0)));
  st->selected_slot = gcode_rounded(std::trunc(value_or(p[5133], 0)));
  canon_select_tool(cs, st->selected_slot, st->selected_tool_id);
  // The acceleration limits are in the file's units per s^2 (the interpreter keeps them in program units, as G104
  // writes them); the machine takes mm/s^2.
  const double f = file_length_units(st) == 1 ? 25.4 : 1.0;
  canon_set_motion_dynamics(cs, value_or(p[5128], 0) * f, value_or(p[5129], 0) * f, value_or(p[5127], 100));
  // Unset counts as 5, a stopped spindle. Any other number matches no case and leaves both the
  // canon layer and spindle_turning alone.
  switch (gcode_rounded(value_or(p[5151], 5))) {
    case 3:
      canon_start_spindle_clockwise(cs);
      st->spindle_turning = 2;
      break;
    case 4:
      canon_start_spindle_counterclockwise(cs);
      st->spindle_turning = 3;
      break;
    case 5:
    case 19:
      canon_stop_spindle_turning(cs);
      st->spindle_turning = 1;
      break;
    default: break;
  }
  const double mist = value_or(p[5153], 9);
  if (mist == 7) {
    canon_set_mist(cs, true);
    st->mist = 1;
  } else if (mist == 9) {
    canon_set_mist(cs, false);
    st->mist = 0;
  }
  const int32_t flood = gcode_rounded(value_or(p[5154], 9));
  if (flood == 8) {
    canon_set_flood(cs, true);
    st->flood = 1;
  } else if (flood == 9) {
    canon_set_flood(cs, false);
    st->flood = 0;
  }
  int32_t feed_override = gcode_rounded(value_or(p[5136], 1));
  // An unknown mode falls back to 1 instead of failing: a stored 5 becomes 1.
  if (feed_override < 0 || feed_override > 3) feed_override = 1;
  st->feed_override_mode = feed_override;
  canon_set_feed_override_mode(cs, feed_override);
  int32_t speed_override = gcode_rounded(value_or(p[5137], 1));
  if (speed_override != 0 && speed_override != 1) speed_override = 1;
  st->speed_override_mode = speed_override;
  canon_set_speed_override_mode(cs, speed_override);

  // Modal state
  int32_t motion = std::isnan(p[5101]) ? 800 : g_code(p[5101]);
  // In tenths, G0 to G3 are 0 to 30. Anything above, such as a canned cycle G81 stored as 810,
  // becomes G80, so no cycle is active at the start.
  if (motion > 30) motion = 800;
  st->motion_mode = motion;
  st->active_g_codes[G_GROUP_MOTION] = motion;
  int32_t plane;
  if (std::isnan(p[5102])) {
    const uint16_t a = st->axes_enabled;
    const bool x = a & 1, y = a & 2, z = a & 4;
    // With no stored plane the enabled axes choose it: X and Z without Y (mask 5) give G18, Y and
    // Z without X (mask 6) give G19, and everything else gives G17. Rotary bits play no part.
    plane = (x && z && !y) ? 180 : (y && z && !x) ? 190 : 170;
  } else {
    plane = g_code(p[5102]);
  }
  if (int r = gcode_convert_plane(plane, st)) return r;
  if (int r = gcode_convert_distance_mode(g_code(value_or(p[5103], 90)), st)) return r;
  if (int r = gcode_convert_ijk_distance_mode(g_code(value_or(p[5104], 91.1)), st)) return r;
  if (int r = gcode_convert_feed_mode(g_code(value_or(p[5105], 94)), st)) return r;
  // Loaded again so that the file's rates stand, whatever the mode conversions above did to them.
  st->feed_rate = value_or(p[5130], 0);
  st->traverse_rate = value_or(p[5138], 0);
  set_start_rates(st);
  if (value_or(p[5139], 0) > 0) canon_user_tool_change_procedure(cs, 2);
  if (int r = gcode_convert_length_units(g_code(value_or(p[5106], 21)), st, false)) return r;
  if (int r = init_scaling(st)) return r;
  if (int r = init_rotation(st)) return r;
  // Cutter compensation starts switched off whatever the file held in #5107, and the parameter is
  // rewritten to agree.
  p[5107] = 40;
  st->comp_side = 0;
  st->comp_first_move = 1;
  st->comp_pending_motion = -1;
  cs->compensation_active = 0;
  st->active_g_codes[G_GROUP_CUTTER_COMP] = 400;
  if (int r = init_tool_length_offset(st)) return r;
  if (int r = gcode_convert_retract_mode(g_code(value_or(p[5110], 98)), st)) return r;
  if (int r = init_path_control(st)) return r;
  st->polar_code = g_code(value_or(p[5117], 15)) == 160 ? 160 : 150;
  st->active_g_codes[G_GROUP_POLAR] = st->polar_code;
  canon_set_feed_reference(cs, 2);

  // Offsets and position
  int32_t n = static_cast<int32_t>(p[5220] + 0.0001);
  if (n < 1 || n > 9) {
    n = 1;
    p[5220] = 1;
  }
  static const int32_t kSystems[10] = {0, 540, 550, 560, 570, 580, 590, 591, 592, 593};
  st->origin_id = n;
  st->active_g_codes[G_GROUP_COORDINATE_SYSTEM] = kSystems[n];
  const double grouped = std::isnan(p[5120]) ? st->axes_enabled : p[5120];
  // Axes that are not enabled are masked out: with axes 7 enabled, a stored 12 leaves 4. The
  // result is written back so that #5120 agrees with it.
  st->grouped_axes = static_cast<uint16_t>(static_cast<uint32_t>(gcode_rounded(grouped)) & st->axes_enabled);
  p[5120] = st->grouped_axes;
  canon_set_grouped_axes(cs, st->grouped_axes);
  st->axes_out_of_group = static_cast<uint16_t>(gcode_rounded(value_or(p[5121], 0)));
  for (int i = 0; i < 6; ++i) {
    // Each system has its block 20 numbers further on: system 1 reads #5221 to #5226, system 9
    // reads #5381 to #5386.
    st->origin_offsets[i] = value_or(p[5201 + 20 * n + i], 0);
    st->axis_offsets[i] = 0;
    st->local_offsets[i] = 0;
    // Axis and local offsets do not carry over from the file; their parameters are cleared
    // together with the state so that both agree.
    p[5201 + i] = 0;
    p[5211 + i] = 0;
  }
  p[5210] = 0;
  st->axis_offsets_on = 0;
  st->local_offsets_on = 0;
  const double* o = st->origin_offsets;
  canon_set_origin_offsets(cs, static_cast<uint32_t>(n), o[0], o[1], o[2], o[3], o[4], o[5]);
  for (int i = 0; i < 6; ++i) {
    st->current_position[i] = value_or(p[5001 + i], 0);
    cs->current_position[i] = st->current_position[i];
  }
  const double* c = st->current_position;
  gcode_message(st, "Initial position: X:%.4f Y:%.4f Z:%.4f A:%.4f B:%.4f C:%.4f", c[0], c[1], c[2], c[3], c[4], c[5]);
  gcode_message(st, "Initial origin offset %d: X:%.4f Y:%.4f Z:%.4f A:%.4f B:%.4f C:%.4f", n, o[0], o[1], o[2], o[3],
                o[4], o[5]);
  for (int i = 0; i < 6; ++i) {
    cs->parameters_5081[i] = p[5081 + i];
    cs->machine_position[i] = p[5081 + i];  // where the machine stands, for the restart check
    cs->stop_position[i] = p[5091 + i];
  }
  // One value decides for the whole group: with #5820 set, the other twelve are passed along, 0
  // standing for those not stored.
  if (!std::isnan(p[5820])) {
    double values[13];
    for (int i = 0; i < 13; ++i) values[i] = value_or(p[5820 + i], 0);
    canon_set_kinematics_parameters(cs, values);
  }
  // Comes last, when modal state, offsets and position are all in place.
  gcode_write_system_parameters(st, nullptr);
  return 0;
}
