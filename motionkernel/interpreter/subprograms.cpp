// Subprogram calls and returns: call levels, labels in the current file (with their caches),
// subprogram files inside the subprogram and macro folders, argument parameters, and the start
// and restart subprograms.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler.h"
#include "gcode.h"
#include "mk_text.h"
#include "program.h"

namespace {

// Position of the text after a label keyword ("o" or "sub") at the start of a normalised line.
const char* after_label_keyword(const char* line) {
  if (line[0] == 'o') return line + 1;
  if (std::strncmp(line, "sub", 3) == 0) return line + 3;
  return nullptr;
}

// The whole digit run is compared, so "o12" is not taken for label 1 and "o0012" still matches 12.
// Text behind the digits is ignored. Summing in 64 bits and leaving above INT32_MAX keeps a long
// run of digits from overflowing.
bool line_is_number_label(const char* line, int32_t number) {
  const char* p = after_label_keyword(line);
  if (!p || !gcode_is_digit(*p)) return false;
  int64_t value = 0;
  while (gcode_is_digit(*p)) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) return false;
    ++p;
  }
  return value == number && !gcode_is_digit(*p);
}

// The closing quote must follow directly after the compared characters, so looking for "ab" does
// not match a label "abc".
bool line_is_name_label(const char* line, const char* name) {
  const char* p = after_label_keyword(line);
  if (!p || *p != '"') return false;
  const size_t n = std::strlen(name);
  return std::strncmp(p + 1, name, n) == 0 && p[1 + n] == '"';
}

// Looks for a label in the current file: the cache, then forward from here, then from the start.
// found: positioned after the label line. line_zero: the cache says the label is a file.
int find_label(InterpreterState* st, int32_t number, const char* name, bool* found, bool* is_file) {
  *found = false;
  *is_file = false;
  FileStackEntry* e = st->current_file;
  if (name) {
    if (std::strlen(name) > kLineBuffer - 1) return GCODE_ERR_INVALID_LABEL;
    if (NamedParamEntry** link = named_param_table_find(&e->labels, name)) {
      const auto* label = static_cast<const NumberLabel*>((*link)->value);
      if (label->line == 0) {
        *is_file = true;
        return 0;
      }
      gcode_file_seek(st, label->position, label->line);
      *found = true;
      return 0;
    }
  } else {
    for (int32_t i = 0; i < e->number_label_count; ++i) {
      const NumberLabel& label = e->number_labels[i];
      if (label.number != number) continue;
      if (label.line == 0) {
        *is_file = true;
        return 0;
      }
      gcode_file_seek(st, label.position, label.line);
      *found = true;
      return 0;
    }
  }
  // Kept for two uses: the second pass stops here, and a search without success puts the file back
  // here, so that the caller's return position stays right.
  const uint32_t start = gcode_file_position(st);
  const uint32_t start_line = e->line_counter;
  char raw[kLineBuffer], norm[kLineBuffer];
  // The forward pass goes first, so with duplicate labels the next one behind the call wins over
  // an earlier one. Once cached, that label is also used by later calls from elsewhere in the
  // file.
  for (int pass = 0; pass < 2 && !*found; ++pass) {
    if (pass == 1) gcode_file_seek(st, 0, 0);
    while (gcode_scan_line(st, raw, norm)) {
      // The position is the end of the line just read. With a start of 120, a line ending at 120
      // is still tested and the one ending at 135 ends the search, as the first pass has covered
      // it.
      if (pass == 1 && gcode_file_position(st) > start) break;
      if (name ? line_is_name_label(norm, name) : line_is_number_label(norm, number)) {
        *found = true;
        break;
      }
    }
  }
  if (!*found) {
    gcode_file_seek(st, start, start_line);
    return 0;
  }
  // The position lies behind the label line, so a jump to it begins with the first line of the
  // body. If the label cannot be stored for lack of room, the next call simply scans again.
  NumberLabel label{number, gcode_file_position(st), e->line_counter};
  if (name) {
    label.number = 0;
    named_param_table_set(&e->labels, name, &label, sizeof(label));
  } else if (number != 0 && e->number_label_count < kNumberLabelCache) {
    e->number_labels[e->number_label_count++] = label;
  }
  return 0;
}

// Notes in the calling file that this label is a file, so that find_label answers from the cache
// instead of scanning the whole text at the next call. The entry must be the caller's, since the
// current file is already the opened subprogram.
void remember_file_label(FileStackEntry* e, int32_t number, const char* name) {
  if (!e || !e->file) return;
  NumberLabel label{number, 0, 0};
  if (name) {
    label.number = 0;
    named_param_table_set(&e->labels, name, &label, sizeof(label));
  } else if (number != 0 && e->number_label_count < kNumberLabelCache) {
    // Repeated calls of the same subprogram file come here each time; an entry already present
    // stays, so the cache does not fill with copies.
    for (int32_t i = 0; i < e->number_label_count; ++i)
      if (e->number_labels[i].number == number) return;
    e->number_labels[e->number_label_count++] = label;
  }
}

// A name taken from program text stays inside its folder: no absolute name, no ".." step.
bool name_stays_inside(const char* name) {
  // The colon test also refuses drive names such as "c:".
  if (!name[0] || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
  const char* p = name;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    // Only a whole step of two dots is refused: "a/../b" fails, while "a..b" is an ordinary name.
    // Both slash kinds separate steps.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end ? end + 1 : end;
  }
  return true;
}

// Tells whether the fourth character from the end is a dot: "probe.ngc" has an extension,
// "tool.nc" has not and later becomes "tool.nc.ngc". A named call with an extension also skips the
// label search.
bool has_extension(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 4 && name[n - 4] == '.';
}

int tool_change_done_hook(InterpreterState* st) {
  st->tool_change_running = 0;
  return 0;
}

int pallet_shuttle_done_hook(InterpreterState* st) {
  st->pallet_shuttle_running = 0;
  return 0;
}

int start_done_hook(InterpreterState* st) {
  st->start_running = 0;
  // From here on gcode_read_block counts the lines of the main file again.
  st->main_file_mark = 1;
  return 0;
}

// Runs when restart.ngc returns. It puts back the line and command counters and then, for a
// restart by command id, executes the interrupted block once more.
int restart_done_hook(InterpreterState* st) {
  CanonState* cs = st->canon;
  st->main_line = st->saved_main_line;
  st->restart_running = 0;
  st->main_file_mark = 1;
  cs->main_line = cs->saved_main_line;
  cs->command_index = cs->saved_command_index;
  cs->fixed_id = 0;
  cs->restart_hook_called = 0;
  canon_message_printf(cs, "DEBUG: Restarting procedure finished\n");
  // A restart by line began ahead of the restart line, which the program now reads and runs as any other.
  if (cs->restart_target_id == kCanonNoTarget) return 0;
  // A command id is reached inside a block: that block runs again, now with output on, with its own line.
  const GcodeBlock& saved = st->call_frames[st->call_level + 1].calling_block;
  if (saved.interpreter != st) return 0;
  canon_set_current_line(cs, st->file_stack[0].line_counter);
  st->block = saved;
  // The block runs afresh, so both counts go to 0 and the name pointers are set to the bounds of
  // this block's own text buffer; copying the structure does not adjust pointers.
  st->block.numbered_count = 0;
  st->block.named_count = 0;
  st->block.name_free = st->block.name_text;
  st->block.name_end = st->block.name_text + kLineBuffer;
  const int r = gcode_execute_block(&st->block, st);
  if (r == 0) gcode_write_system_parameters(st, &st->block);
  // A hook's result becomes that of gcode_return_subprogram, and gcode_read_block hands on
  // anything but 0 as its own code. Results 1 and 2 are therefore turned into 0.
  return r == 1 || r == 2 ? 0 : r;
}

}  // namespace

// A leading "/" picks the system folder when one is set; other names and all numbers use the user
// macro folder, or the system folder when that is empty. Folder and name are joined without a
// separator, so the folder text must end in one. Number 100 gives "M100.ngc", "G100.ngc" or
// "O100.ngc" by kind.
bool gcode_subprogram_path(const InterpreterState* st, int32_t number, const char* name, int kind, char* out,
                           size_t size) {
  const char* macros = st->user_macro_directory[0] ? st->user_macro_directory : st->system_directory;
  int n;
  if (name) {
    const char* folder = macros;
    const char* rest = name;
    if (name[0] == '/' && st->system_directory[0]) {
      folder = st->system_directory;
      rest = name + 1;
    }
    if (!folder[0] || !name_stays_inside(rest)) return false;
    n = std::snprintf(out, size, "%s%s%s", folder, rest, has_extension(rest) ? "" : ".ngc");
  } else {
    if (!macros[0]) return false;
    const char letter = kind == SUBPROGRAM_USER_M ? 'M' : kind == SUBPROGRAM_USER_G ? 'G' : 'O';
    n = std::snprintf(out, size, "%s%c%d.ngc", macros, letter, number);
  }
  // snprintf returns the length the full text needs, so a value of size or more means the path was
  // cut.
  return n > 0 && static_cast<size_t>(n) < size;
}

// Fills the frame one level up, finds the body as a label or a file, and raises call_level only
// when that worked, so a failed call leaves the level as it was.
int gcode_enter_subprogram(InterpreterState* st, int32_t number, int32_t repeat, const char* name, bool save_parameters,
                           int kind, ReturnHookFn hook) {
  const int32_t level = st->call_level + 1;
  if (level >= kCallLevels) return GCODE_ERR_MAXIMUM_NESTING_DEPTH_OF_SUBROUTINES_REACHED;
  CallFrame& f = st->call_frames[level];
  gcode_control_reset_level(st, level);
  // A repeat of 0 is a call that does nothing and succeeds; a negative one, further down, counts
  // as 1.
  if (repeat == 0) return 0;
  // Taken before a file is opened, because opening moves current_file to the subprogram.
  FileStackEntry* caller = st->current_file;
  const bool open = caller && caller->file;
  f.return_position = gcode_file_position(st);
  f.return_line = open ? caller->line_counter : 0;
  f.return_hook = hook;
  mk_copy_text(f.caller_file_name, sizeof(f.caller_file_name), open ? caller->name : "MDI");
  f.calling_block = st->block;
  f.positions.count = 0;
  f.repeat_count = repeat < 0 ? 1 : repeat;
  f.own_file = 0;
  f.caller_file = caller;
  f.parameters_saved = 0;
  bool found = false;
  bool to_file = kind == SUBPROGRAM_USER_M || kind == SUBPROGRAM_USER_G ||
                 (kind == SUBPROGRAM_NAMED && name && has_extension(name));
  if (!to_file && open) {
    bool is_file = false;
    if (int r = find_label(st, number, name, &found, &is_file)) return r;
  }
  if (!found) {
    char path[kLineBuffer * 2];
    if (!gcode_subprogram_path(st, number, name, kind, path, sizeof(path))) return GCODE_ERR_SUBROUTINE_NOT_FOUND;
    if (std::strlen(path) >= kLineBuffer) return GCODE_ERR_SUBROUTINE_NOT_FOUND;
    const int r = gcode_open_program_file(st, path);
    if (r == GCODE_ERR_MAXIMUM_NESTING_DEPTH_OF_SUBROUTINES_REACHED)
      return GCODE_ERR_MAXIMUM_NESTING_DEPTH_OF_SUBROUTINES_REACHED;
    if (r) return GCODE_ERR_SUBROUTINE_NOT_FOUND;
    if (open) remember_file_label(caller, number, name);
    f.own_file = 1;
  }
  st->call_level = level;
  // Behind the label line or the opening "%"; gcode_return_subprogram comes back here for each
  // further repeat.
  f.body_position = gcode_file_position(st);
  f.body_line = st->current_file ? st->current_file->line_counter : 0;
  if (save_parameters) {
    std::memcpy(f.saved_parameters, st->parameters + 1, sizeof(f.saved_parameters));
    f.parameters_saved = 1;
  }
  // The new level starts without local names, so "_args" names must be set after this call, not
  // before.
  named_param_table_clear(&f.local_names);
  return 0;
}

int gcode_return_subprogram(InterpreterState* st) {
  const int32_t level = st->call_level;
  if (level <= 0) return GCODE_ERR_SUBROUTINE_RET_BEFORE_CALL;
  CallFrame& f = st->call_frames[level];
  // With a count of 3 the first two returns go back to the body and the third leaves, so the body
  // runs three times. Parameters and local names carry over from pass to pass.
  if (--f.repeat_count > 0) {
    gcode_control_reset_level(st, level);
    gcode_file_seek(st, f.body_position, f.body_line);
    return 0;
  }
  if (f.own_file) {
    gcode_close_current_file(st);
    if (!st->mdi_mark && f.caller_file) {
      // The caller's place in the file stack follows from its address, so depth, current file and
      // line counter are all set back to the same entry.
      int32_t depth = static_cast<int32_t>(f.caller_file - st->file_stack);
      if (depth >= 0 && depth < kFileStackDepth) {
        st->file_depth = depth;
        st->current_file = f.caller_file;
        st->current_line_counter = &f.caller_file->line_counter;
      }
    }
    st->raw_line[0] = '\0';
  }
  FileStackEntry* e = st->current_file;
  if (e && e->file) gcode_file_seek(st, f.return_position, f.return_line);
  f.positions.count = 0;
  named_param_table_clear(&f.local_names);
  if (f.parameters_saved) std::memcpy(st->parameters + 1, f.saved_parameters, sizeof(f.saved_parameters));
  f.parameters_saved = 0;
  gcode_control_reset_level(st, level);
  st->call_level = level - 1;
  // The frame is released and the hook taken out of it before it runs, because a hook may execute
  // a block that calls a subprogram and so fills this very frame again.
  ReturnHookFn hook = f.return_hook;
  f.return_hook = nullptr;
  return hook ? hook(st) : 0;
}

int gcode_set_macro_arguments(const GcodeBlock* b, InterpreterState* st) {
  static const struct {
    int word;
    int number;
    char letter;
  } kArgs[] = {{WORD_A, 1, 'a'},  {WORD_B, 2, 'b'},  {WORD_C, 3, 'c'},  {WORD_I, 4, 'i'},  {WORD_J, 5, 'j'},
               {WORD_K, 6, 'k'},  {WORD_D, 7, 'd'},  {WORD_E, 8, 'e'},  {WORD_F, 9, 'f'},  {WORD_H, 11, 'h'},
               {WORD_M, 13, 'm'}, {WORD_Q, 17, 'q'}, {WORD_R, 18, 'r'}, {WORD_S, 19, 's'}, {WORD_T, 20, 't'},
               {WORD_U, 21, 'u'}, {WORD_V, 22, 'v'}, {WORD_W, 23, 'w'}, {WORD_X, 24, 'x'}, {WORD_Y, 25, 'y'},
               {WORD_Z, 26, 'z'}};
  // All 32 are cleared first, so a word missing from the block reads as unset and not as the
  // caller's value. An X word sets #24 and "_args.x"; numbers without a letter, such as #10, stay
  // unset.
  for (int n = 1; n <= 32; ++n) st->parameters[n] = kGcodeUnset;
  char name[8] = "_args.x";
  for (const auto& a : kArgs) {
    if (!b->word_given[a.word]) continue;
    st->parameters[a.number] = b->word_value[a.word];
    name[6] = a.letter;
    named_param_set(st, name, 0, b->word_value[a.word]);
  }
  return 0;
}

int gcode_set_argument_names_from_parameters(InterpreterState* st) {
  static const struct {
    int number;
    char letter;
  } kNames[] = {{1, 'a'},  {2, 'b'},  {3, 'c'},  {4, 'i'},  {5, 'j'},  {6, 'k'},  {7, 'd'},
                {8, 'e'},  {9, 'f'},  {11, 'h'}, {13, 'm'}, {17, 'q'}, {18, 'r'}, {19, 's'},
                {20, 't'}, {21, 'u'}, {22, 'v'}, {23, 'w'}, {24, 'x'}, {25, 'y'}, {26, 'z'}};
  char name[8] = "_args.x";
  for (const auto& a : kNames) {
    const double v = st->parameters[a.number];
    // NaN stands for no value; such a parameter creates no name.
    if (std::isnan(v)) continue;
    name[6] = a.letter;
    named_param_set(st, name, 0, v);
  }
  return 0;
}

// The parameters are saved, so the subprogram may overwrite #1 and up; the caller's values are
// back before the hook runs.
int gcode_call_system_subprogram(InterpreterState* st, const char* name, ReturnHookFn hook) {
  return gcode_enter_subprogram(st, 0, 1, name, true, SUBPROGRAM_NAMED, hook);
}

ReturnHookFn gcode_tool_change_hook() { return tool_change_done_hook; }
ReturnHookFn gcode_pallet_shuttle_hook() { return pallet_shuttle_done_hook; }

int interp_call_start_subprogram(InterpreterState* st, const char* name) {
  st->start_running = 1;
  const int r = gcode_call_system_subprogram(st, name, start_done_hook);
  if (r) {
    // without its start subprogram the program runs as it stands
    st->start_running = 0;
    // The hook will not run after a failed call, so its work is done here. The code is still
    // returned.
    st->main_file_mark = 1;
    gcode_message(st, "start subprogram %s not run (%d)", name, r);
  }
  return r;
}

void interp_restart_hook(void* interpreter, int32_t) {
  auto* st = static_cast<InterpreterState*>(interpreter);
  if (!st) return;
  // This callback returns nothing, so errors travel in restart_result, which driver_run_block
  // returns when the block itself gave 0.
  st->restart_result = 0;
  // A restart by line is only taken at the main level with no control block open; a restart by
  // command id passes without these checks.
  if (st->restart_line != 0) {
    if (st->call_level > 0) {
      st->restart_result = GCODE_ERR_CANNOT_RESTART_FROM_INSIDE_A_SUBROUTINE;
      return;
    }
    if (st->call_frames[0].control_count > 0) {
      st->restart_result = GCODE_ERR_CANNOT_RESTART_FROM_INSIDE_CONTROL_FLOW_STATEMENT;
      return;
    }
  }
  // The call comes before the changes below: it saves the caller's parameters and block, which are
  // then overwritten, and opens the level that receives the "_restart" names. When it fails,
  // output and counters are untouched.
  const int r = gcode_call_system_subprogram(st, "restart.ngc", restart_done_hook);
  if (r) {
    st->restart_result = r;
    return;
  }
  CanonState* cs = st->canon;
  // A command id is met inside a block, which runs again, whole, after restart.ngc: what is left of it now writes
  // nothing, so that none of it (the rest of a drilling cycle, say) goes ahead of restart.ngc's approach. Output goes
  // on with restart.ngc's first line.
  if (cs->restart_target_id != kCanonNoTarget) {
    cs->output_enabled = 0;
    st->restart_output_held = 1;
  }
  // Stops the main line count until restart_done_hook sets the mark and the saved line back.
  st->main_file_mark = 0;
  st->saved_main_line = st->main_line;
  st->restart_running = 1;
  double* p = st->parameters;
  for (int i = 0; i < 6; ++i) {
    // Offsets are taken off per axis: for i = 2, #3 comes from #5083 and #23 from #5093, each less
    // the third origin offset. A #5083 of 120 with an offset of 100 gives 20.
    p[1 + i] = p[5081 + i] - cs->origin_offsets[i];
    p[11 + i] = st->current_position[i];  // reached by the last block before the restart point
    p[21 + i] = p[5091 + i] - cs->origin_offsets[i];
  }
  static const char kArcNames[11] = {'x', 'y', 'z', 'a', 'b', 'c', 'i', 'j', 'k', 'r', 'p'};
  if (st->motion_mode == 20 || st->motion_mode == 30) {
    char name[16] = "_restart.arc.x";
    for (int i = 0; i < 11; ++i) {
      if (!st->restart_arc_given[i]) continue;
      // A negative P word is treated as not given, so restart.ngc finds no "_restart.arc.p".
      if (i == 10 && st->restart_arc_words[i] < 0) continue;
      name[13] = kArcNames[i];
      named_param_set(st, name, 0, st->restart_arc_words[i]);
    }
  }
  const CanonInputWait& w = cs->input_wait;
  // Set in either case, so restart.ngc can test it before reading the other three, which are
  // created only while a wait is pending.
  named_param_set(st, "_restart.m66.pending", 0, w.pending ? 1 : 0);
  if (w.pending) {
    named_param_set(st, "_restart.m66.input", 0, w.input);
    named_param_set(st, "_restart.m66.mode", 0, w.mode);
    named_param_set(st, "_restart.m66.timeout", 0, w.timeout);
  }
  // The interrupted block can be dropped here because the call has already copied it into the
  // frame.
  gcode_block_reset(&st->block, st);
  gcode_write_system_parameters(st, nullptr);
}
