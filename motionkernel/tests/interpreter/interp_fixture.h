#pragma once
// The library's interpreter prepared for single lines: a fresh canon stream, the modal state of
// an initialised compiler (G80 G17 G90 G91.1 G94 G21 G40 G49 G98 G64 G15 G54 G50 G69), a small
// tool table, and helpers that run lines and read back the commands they produced.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "canon_test_support.h"
#include "compiler.h"
#include "gcode.h"
#include "mk_library.h"

inline std::vector<std::string>& interp_texts() {
  static std::vector<std::string> texts;
  return texts;
}

class InterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_compiler());
    st = library_compiler()->interpreter;
    cs = st->canon;
    saved_settings = st->settings;
    saved_canon_settings = cs->settings;
    canon_release_buffers();
    ASSERT_EQ(canon_buffer_create(), 0);
    canon_state_reset(cs);
    begin_compile();
  }
  void TearDown() override {
    canon_queue_reset(st->queue);
    interp_state_reset(st);
    st->settings = saved_settings;
    cs->settings = saved_canon_settings;
    canon_state_reset(cs);
    canon_release_buffers();
  }

  // A new compilation: stream, counters and modal state anew; runtime-data answers are kept.
  void begin_compile() {
    canon_buffer_reset();
    canon_queue_reset(st->queue);
    std::vector<ToolTableEntry> tools(st->tool_table, st->tool_table + kTools);
    interp_state_reset(st);
    for (int i = 0; i < kTools; ++i) st->tool_table[i] = have_tools ? tools[i] : blank_tool();
    have_tools = true;
    cs->request = ExternalDataRequest{};
    cs->external_data_cmd_count = 0;
    cs->header_line = cs->main_line = cs->command_index = 0;
    cs->length_units = 2;
    cs->length_factor = 1;
    for (double& p : cs->current_position) p = 0;
    for (double& p : cs->origin_offsets) p = 0;
    interp_texts().clear();
    interp_bind_canon(st, [](void*, const char* text) {
      interp_texts().emplace_back(text);
      return 0;
    });
    cs->settings.max_tools = kTools;
    canon_configure_restart(cs, 0, 0);
    st->tool_max = kTools;
    st->file_depth = 0;
    st->length_units = 2;
    st->motion_mode = 800;
    st->plane = 1;
    st->ijk_distance_mode = 1;
    st->origin_id = 1;
    st->rotation_mode = 690;
    st->scaling_mode = 500;
    st->polar_code = 150;
    st->spindle_turning = 1;
    st->retract_mode = 1;  // G98, as the active codes below say
    st->feed_override_mode = st->speed_override_mode = 1;
    st->axes_enabled = st->grouped_axes = 0x3F;
    st->comp_first_move = 1;
    st->comp_pending_motion = -1;
    for (int i = 0; i < 3; ++i) st->scale_factors[i] = 1;
    const int32_t codes[][2] = {{1, 800}, {2, 170},  {3, 900},  {4, 911},  {5, 940},  {6, 210},  {7, 400},
                                {8, 490}, {10, 980}, {11, 500}, {12, 540}, {13, 640}, {16, 690}, {17, 150}};
    for (const auto& c : codes) st->active_g_codes[c[0]] = c[1];
    double* p = st->parameters;
    for (int n = 5161; n <= 5386; ++n) p[n] = 0;
    p[5220] = 1;
    p[5801] = 360;
    p[5802] = p[5803] = p[5804] = 0;
    p[5127] = 100;
    p[5140] = p[5141] = 0;
    mark = words().size();
  }

  static ToolTableEntry blank_tool() {
    ToolTableEntry t{};
    t.tool_type = -1;
    return t;
  }

  void set_tool(int pocket, int id, double z_mm, int type = 0) {
    ToolTableEntry& t = st->tool_table[pocket];
    t = blank_tool();
    t.tool_id = id;
    t.offset[2] = z_mm;
    t.tool_type = type;
  }

  // Reads and runs one line as the next line of the main program.
  int run(const char* text) {
    ++st->main_line;
    canon_begin_main_line(cs, st->main_line);
    mark = words().size();
    int r = gcode_read_line(st, text);
    if (r == 2) return 0;
    if (r) return r;
    return gcode_run_block(st);
  }

  // Runs lines that must all succeed.
  void run_ok(std::initializer_list<const char*> lines) {
    for (const char* l : lines) ASSERT_EQ(run(l), 0) << l;
  }

  static std::vector<uint32_t> words() { return buffer_words(); }

  // Commands written by the last line.
  std::vector<StreamCommand> last() const {
    std::vector<StreamCommand> out;
    for (const auto& c : buffer_commands())
      if (c.offset >= mark) out.push_back(c);
    return out;
  }
  std::vector<uint32_t> last_codes() const { return codes_of(last()); }

  bool traced(const std::string& needle) const {
    for (const auto& t : interp_texts())
      if (t.find(needle) != std::string::npos) return true;
    return false;
  }

  double param(int n) const { return st->parameters[n]; }

  static constexpr int kTools = 10;
  InterpreterState* st = nullptr;
  CanonState* cs = nullptr;
  CompilerSettings saved_settings{};
  CanonSettings saved_canon_settings{};
  uint64_t mark = 0;
  bool have_tools = false;
};
