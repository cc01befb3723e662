// Program files on the file stack (plain and enciphered), the block reader that takes the next
// line from them or from an MDI text, the take-over of the canon layer's modal values, and the
// end of a compilation.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compiler.h"
#include "gcode.h"
#include "mk_library.h"
#include "mk_text.h"
#include "program.h"

namespace {

bool is_blank_text(const char* text) {
  for (const char* p = text; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  return true;
}

// A lone "%" with nothing but blanks around it.
bool is_percent_line(const char* text) {
  bool seen = false;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') continue;
    if (*p != '%' || seen) return false;
    seen = true;
  }
  return seen;
}

bool ends_with(const char* name, size_t length, const char* ext) { return std::strcmp(name + length - 4, ext) == 0; }

void release_entry(FileStackEntry* e) {
  if (e->file) std::fclose(e->file);
  e->file = nullptr;
  e->enciphered = 0;
  aes128_clear(&e->key_schedule);
}

void set_current(InterpreterState* st, int32_t depth) {
  st->file_depth = depth;
  FileStackEntry* e = &st->file_stack[depth < 0 ? 0 : depth];
  st->current_file = e;
  st->current_line_counter = &e->line_counter;
}

int driver_read_block(InterpreterState* st, uint8_t block_delete) {
  return gcode_read_block(st, block_delete, nullptr);
}

int driver_run_block(InterpreterState* st) {
  st->restart_result = 0;
  const int r = gcode_run_block(st);
  if (r == 0 && st->restart_result) return st->restart_result;
  return r;
}

void driver_end_program(InterpreterState* st, bool write_end) { compiler_end_program(st, write_end); }

}  // namespace

uint32_t gcode_file_position(InterpreterState* st) {
  FileStackEntry* e = st->current_file;
  if (!e || !e->file) return 0;
  const long p = std::ftell(e->file);
  return p < 0 ? 0 : static_cast<uint32_t>(p);
}

void gcode_file_seek(InterpreterState* st, uint32_t position, uint32_t line) {
  FileStackEntry* e = st->current_file;
  if (!e || !e->file) return;
  std::fseek(e->file, static_cast<long>(position), SEEK_SET);
  e->line_counter = line;
}

bool gcode_scan_line(InterpreterState* st, char raw[kLineBuffer], char norm[kLineBuffer]) {
  FileStackEntry* e = st->current_file;
  if (!e || !e->file) return false;
  if (!gcode_read_program_line(st, raw)) return false;
  ++e->line_counter;
  const size_t n = std::strlen(raw);
  if (n >= kLineBuffer - 1 && raw[n - 1] != '\n') gcode_skip_line_rest(st);
  std::memcpy(norm, raw, kLineBuffer);
  size_t m = std::strlen(norm);
  while (m > 0 && (norm[m - 1] == ' ' || norm[m - 1] == '\t' || norm[m - 1] == '\r' || norm[m - 1] == '\n'))
    norm[--m] = '\0';
  if (gcode_normalize_line(norm) != 0) norm[0] = '\0';
  return true;
}

int gcode_open_program_file(InterpreterState* st, const char* name) {
  if (!name) return GCODE_ERR_UNABLE_TO_OPEN_FILE;
  const int32_t depth = st->file_depth + 1;
  if (depth >= kFileStackDepth)
    return GCODE_ERR_MAXIMUM_NESTING_DEPTH_OF_SUBROUTINES_REACHED;  // 20 files open: the 21st is refused
  FileStackEntry* e = &st->file_stack[depth];
  named_param_table_clear(&e->labels);
  e->number_label_count = 0;
  if (e->file) return GCODE_ERR_A_FILE_IS_ALREADY_OPEN;
  const size_t length = strnlen(name, kLineBuffer);
  if (length >= kLineBuffer) return GCODE_ERR_FILE_NAME_TOO_LONG;
  if (length < 4) return GCODE_ERR_UNABLE_TO_OPEN_FILE;
  const CompilerSettings& s = st->settings;
  const uint8_t* ngy_key = s.ngy_key_enabled ? s.ngy_key : s.program_key;
  FILE* f = nullptr;
  const uint8_t* key = nullptr;
  if (ends_with(name, length, ".ngc")) {
    f = open_file_buffered(name, "r");
    if (!f) {
      char other[kLineBuffer];
      std::memcpy(other, name, length + 1);
      std::memcpy(other + length - 4, ".ngx", 4);
      f = open_file_buffered(other, "rb");
      key = s.program_key;
      if (!f) {
        std::memcpy(other + length - 4, ".ngy", 4);
        f = open_file_buffered(other, "rb");
        key = ngy_key;
      }
    }
  } else if (ends_with(name, length, ".ngx")) {
    f = open_file_buffered(name, "rb");
    key = s.program_key;
  } else if (ends_with(name, length, ".ngy")) {
    f = open_file_buffered(name, "rb");
    key = ngy_key;
  } else {
    return GCODE_ERR_UNABLE_TO_OPEN_FILE;
  }
  if (!f) return GCODE_ERR_UNABLE_TO_OPEN_FILE;
  if (key && !aes128_expand_key(key, &e->key_schedule)) {
    std::fclose(f);
    return GCODE_ERR_UNABLE_TO_OPEN_FILE;
  }
  e->file = f;
  e->enciphered = key ? 1 : 0;
  mk_copy_text(e->name, sizeof(e->name), name);
  e->line_counter = 0;
  e->percent = 0;
  const int32_t former = st->file_depth;
  set_current(st, depth);
  // A first non-blank line holding a lone "%" opens the program; otherwise reading starts over.
  char line[kLineBuffer];
  uint32_t lines = 0;
  for (;;) {
    size_t n = 0;
    if (!gcode_read_program_line(st, line, &n)) {
      release_entry(e);
      set_current(st, former);
      return GCODE_ERR_FILE_ENDED_WITH_NO_PERCENT_SIGN;
    }
    ++lines;
    if (n >= kLineBuffer - 1) {
      release_entry(e);
      set_current(st, former);
      return GCODE_ERR_COMMAND_EXCEEDS_MAXIMUM_PERMITTED_LENGTH;
    }
    // A line with a byte that is no text is read again as a block, which fails on it with its line number.
    const bool text = gcode_line_is_text(line, n);
    if (text && is_blank_text(line)) continue;
    if (text && is_percent_line(line)) {
      e->percent = 1;
      e->line_counter = lines;
    } else {
      std::fseek(f, 0, SEEK_SET);
      e->line_counter = 0;
    }
    break;
  }
  if (depth == 0) st->percent_flag = e->percent;
  st->raw_line[0] = '\0';
  st->line[0] = '\0';
  return 0;
}

void gcode_close_current_file(InterpreterState* st) {
  FileStackEntry* e = st->current_file;
  if (e) release_entry(e);
  gcode_pop_file_level(st);
  st->raw_line[0] = '\0';
}

void gcode_close_all_files(InterpreterState* st) {
  for (int32_t d = kFileStackDepth - 1; d >= 0; --d) release_entry(&st->file_stack[d]);
  set_current(st, st->file_depth < 0 ? -1 : 0);
  if (st->file_depth > 0) st->file_depth = 0;
}

int gcode_read_block(InterpreterState* st, uint8_t block_delete, const char* mdi_text) {
  if (st->canon_error) return GCODE_ERR_CANON;
  CanonState* cs = st->canon;
  gcode_probe_takeover(st);
  st->block_delete = block_delete;
  if (mdi_text) {
    st->mdi_mark = 1;
    if (std::strlen(mdi_text) > kLineBuffer - 1) return GCODE_ERR_COMMAND_EXCEEDS_MAXIMUM_PERMITTED_LENGTH;
    return gcode_read_line(st, mdi_text);
  }
  // The restart point may lie behind lines that run no block (blank lines, comments).
  if (st->restart_mark) gcode_restart_check(st);
  if (st->restart_output_held) {  // restart.ngc's first line
    cs->output_enabled = 1;
    st->restart_output_held = 0;
  }
  FileStackEntry* e = st->current_file;
  if (!e || !e->file) return st->mdi_mark ? GCODE_END_OF_PROGRAM : GCODE_ERR_FILE_NOT_OPEN;
  char* raw = st->raw_line;
  size_t n = 0;
  if (!gcode_read_program_line(st, raw, &n)) {
    raw[0] = '\0';
    if (st->file_depth <= 0) {
      const int code = st->percent_flag ? GCODE_ERR_FILE_ENDED_WITH_NO_PERCENT_SIGN
                                        : GCODE_ERR_FILE_ENDED_WITH_NO_PERCENT_SIGN_OR_PROGRAM_END;
      release_entry(e);
      return code;
    }
    const int r = gcode_return_subprogram(st);
    return r ? r : GCODE_NO_BLOCK;
  }
  ++e->line_counter;
  // Only lines of the main program file advance its line count: what a subprogram file runs belongs to the line
  // that called it. The count numbers the command ids, which must keep growing, so it counts every line read, also
  // again after a jump back; the stream's line is the file's own, the line the operator finds in the editor.
  if (st->main_file_mark && st->file_depth == 0) {
    ++st->main_line;
    canon_begin_main_line(cs, st->main_line);
    canon_set_current_line(cs, e->line_counter);
    if (cs->restart_pending) cs->input_wait.pending = 0;
  }
  if (n >= kLineBuffer - 1) {
    if (raw[n - 1] != '\n') gcode_skip_line_rest(st);
    release_entry(e);
    return GCODE_ERR_COMMAND_EXCEEDS_MAXIMUM_PERMITTED_LENGTH;
  }
  // A NUL or another control byte would cut or change the line unseen ("G1 X1<NUL>Y2" moving X only).
  if (!gcode_line_is_text(raw, n)) {
    release_entry(e);
    return GCODE_ERR_BAD_CHARACTER_USED;
  }
  if (e->percent && is_percent_line(raw)) {
    if (st->file_depth <= 0) return GCODE_END_OF_PROGRAM;
    // a subprogram file closed by its own "%" returns like at its end
    const int r = gcode_return_subprogram(st);
    return r ? r : GCODE_NO_BLOCK;
  }
  const int r = gcode_read_line(st, raw, n);
  if (r != GCODE_OK && r != GCODE_NO_BLOCK && r != GCODE_END_OF_PROGRAM && r != GCODE_ERR_CANON) {
    FileStackEntry* cur = st->current_file;
    if (cur) release_entry(cur);
  }
  return r;
}

int compiler_sync_from_canon(InterpreterState* st) {
  CanonState* cs = st->canon;
  double* p = st->parameters;
  switch (cs->motion_control_mode) {
    case 0:
    case 1: st->active_g_codes[G_GROUP_PATH_CONTROL] = 611; break;
    case 2: st->active_g_codes[G_GROUP_PATH_CONTROL] = 610; break;
    case 3:
      st->active_g_codes[G_GROUP_PATH_CONTROL] = 640;
      p[5140] = cs->tolerances[0];
      p[5141] = cs->tolerances[1];
      break;
    default: break;
  }
  for (int i = 0; i < 6; ++i) st->current_position[i] = cs->current_position[i];
  st->length_units = cs->length_units;
  if (st->feed_mode == 1)
    st->feed_rate = cs->feed_rate_given;
  else
    st->feed_rate = cs->feed_rate * gcode_unit_factor(st);
  // The canon layer keeps the traverse rate in mm/min, the interpreter in program units like the feed rate
  // (units changes scale both, #5138 is written back from it).
  st->traverse_rate = cs->traverse_rate * gcode_unit_factor(st);
  st->mist = cs->mist > 0 ? 1 : 0;
  st->flood = cs->flood > 0 ? 1 : 0;
  st->active_g_codes[G_GROUP_UNITS] = st->length_units == 1 ? 200 : 210;
  switch (cs->plane) {
    case 1:
      st->plane = 1;
      st->active_g_codes[G_GROUP_PLANE] = 170;
      break;
    case 2:
      st->plane = 2;
      st->active_g_codes[G_GROUP_PLANE] = 190;
      break;
    case 3:
      st->plane = 3;
      st->active_g_codes[G_GROUP_PLANE] = 180;
      break;
    default: return GCODE_ERR_PLANE_NOT_XY_YZ_OR_XZ;
  }
  // The canon layer keeps the sum of the origin, the G92 and the G52 offsets.
  for (int i = 0; i < 6; ++i) {
    double origin = cs->origin_offsets[i];
    if (st->axis_offsets_on) origin -= st->axis_offsets[i];
    if (st->local_offsets_on) origin -= st->local_offsets[i];
    st->origin_offsets[i] = origin;
  }
  gcode_refresh_tool_parameters(st);
  if (st->tool_table[0].tool_id == 0) {
    for (double& o : st->current_tool.offset) o = 0;
    st->current_tool.tool_id = 0;
  }
  st->current_slot = cs->current_slot;
  st->current_tool.tool_id = cs->current_tool_id;
  st->selected_slot = cs->selected_tool;  // SELECT_TOOL carries the pocket, then the tool number
  st->selected_tool_id = cs->selected_value;
  gcode_write_system_parameters(st, nullptr);
  return 0;
}

void compiler_end_program(InterpreterState* st, bool write_end) {
  CanonState* cs = st->canon;
  // As at a program stop, an entry move still waiting for its first corner is made before the end.
  if (write_end && (gcode_queue_holds(st) || st->comp_pending_motion != -1)) gcode_cutter_comp_exit(st);
  st->end_line = st->mdi_mark ? st->main_line : st->file_stack[0].line_counter;  // the editor's line
  if (write_end) canon_program_end(cs);
  gcode_close_all_files(st);
  st->raw_line[0] = '\0';
  st->line[0] = '\0';
  LibraryState* lib = get_library_state();
  if (lib && lib->trace_file) {
    cs->message = nullptr;
    std::fclose(lib->trace_file);
    lib->trace_file = nullptr;
  }
}

void compiler_bind_driver(CompilerContext* cc) {
  cc->driver.read_block = driver_read_block;
  cc->driver.run_block = driver_run_block;
  cc->driver.end_program = driver_end_program;
  cc->driver.sync_from_canon = compiler_sync_from_canon;
  cc->driver.call_system_subprogram = interp_call_start_subprogram;
}
