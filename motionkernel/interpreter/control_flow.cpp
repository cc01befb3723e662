// Control flow of a call level: WHILE/END with BREAK, IF/ELIF/ELSE/END and GOTO, done by moving
// the position of the current program file and scanning it forward, helped by the level's table
// of remembered positions.
#include <cmath>
#include <cstring>

#include "compiler.h"
#include "gcode.h"
#include "program.h"

uint64_t g_loop_safety_bound = kLoopSafetyBound;

namespace {

enum RememberKind : int32_t { KIND_GOTO = 1, KIND_WHILE = 2, KIND_END = 3, KIND_ELSE = 4, KIND_ELIF = 5 };
enum StackKind : int32_t { STACK_WHILE = 2, STACK_IF_THEN = 3, STACK_IF_ELSE = 5, STACK_IF_ELIF = 6 };

CallFrame& frame(InterpreterState* st) {
  const int32_t level = st->call_level >= 0 && st->call_level < kCallLevels ? st->call_level : 0;
  return st->call_frames[level];
}

uint32_t key_of(const ControlEntry& e) { return (static_cast<uint32_t>(e.label) << 24) | (e.opening_line & 0xFFFFFFu); }

RememberedPosition* remembered(LocationList& list, int32_t kind, uint32_t key) {
  for (int32_t i = 0; i < list.count; ++i)
    if (list.entries[i].kind == kind && list.entries[i].key == key) return &list.entries[i];
  return nullptr;
}

// The remembered ELIF of a block that comes next after `after` in the file, or none.
const RememberedPosition* next_remembered_elif(const LocationList& list, uint32_t key, uint32_t after) {
  const RememberedPosition* next = nullptr;
  for (int32_t i = 0; i < list.count; ++i) {
    const RememberedPosition& r = list.entries[i];
    if (r.kind == KIND_ELIF && r.key == key && r.line > after && (!next || r.line < next->line)) next = &r;
  }
  return next;
}

uint32_t current_line(InterpreterState* st) { return st->current_file ? st->current_file->line_counter : 0; }

// A normalised scan line without its block-delete slash and line number.
const char* statement_of(const char* line, bool block_delete) {
  if (block_delete && line[0] == '/') ++line;
  if (line[0] == 'n' && gcode_is_digit(line[1])) {
    ++line;
    while (gcode_is_digit(*line)) ++line;
  }
  return line;
}

// Label after an "end" or "else" keyword: 0 the label and only a comment follow, 253 otherwise.
int keyword_label(const char* text, int32_t* label, bool* only_comment) {
  int pos = 0;
  if (gcode_parse_label_digits(text, &pos, label) != 0) return GCODE_ERR_INVALID_CONTROL_END;
  *only_comment = gcode_rest_is_comment(text + pos) != 0;
  return 0;
}

// "elif[condition]then<label>": the label (checked without evaluating the condition) and the
// position of the bracket. 273 no bracket, 225 no label, 208 more than a comment after it.
int elif_shape(const char* text, int32_t* label, int* bracket) {
  int pos = 4;
  if (text[pos] != '[') return GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_IF;
  *bracket = pos;
  int depth = 0;
  for (; text[pos]; ++pos) {
    if (text[pos] == '[')
      ++depth;
    else if (text[pos] == ']' && --depth == 0)
      break;
  }
  if (!text[pos]) return GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_IF;
  ++pos;
  if (std::strncmp(text + pos, "then", 4) != 0 || !gcode_is_digit(text[pos + 4]))
    return GCODE_ERR_THEN_MISSING_AFTER_ELIF;
  pos += 4;
  if (gcode_parse_label_digits(text, &pos, label) != 0) return GCODE_ERR_THEN_MISSING_AFTER_ELIF;
  if (!gcode_rest_is_comment(text + pos)) return GCODE_ERR_G_CODE_AFTER_THEN_N;
  return 0;
}

int eval_elif(InterpreterState* st, const char* text, bool* truth) {
  int32_t label;
  int bracket;
  if (int r = elif_shape(text, &label, &bracket)) return r;
  double value;
  if (int r = gcode_eval_bracket(st, text, &bracket, &value)) return r;
  *truth = value > 0;
  return 0;
}

// With the guard off, a pass of a loop that read no parameter value since the loop's previous pass took a path
// that the program text alone decides: every later pass takes it again, so the loop never ends. It fails at once
// instead of after the safety bound's millions of passes, each adding to the stream. Any read keeps the bound.
bool endless_without_reads(const InterpreterState* st, uint64_t passes, uint64_t reads_at_last_pass) {
  return st->settings.infinite_loop_threshold == 0 && passes > 0 && reads_at_last_pass == st->parameter_reads;
}

// Loop guard: every true evaluation of a WHILE condition counts.
int count_iteration(InterpreterState* st, ControlEntry& e) {
  if (e.iterations > gcode_loop_bound(st) || endless_without_reads(st, e.iterations, e.reads)) {
    e = ControlEntry{};
    return GCODE_ERR_CONTROL_STATEMENT_INFINITE_LOOP;
  }
  ++e.iterations;
  e.reads = st->parameter_reads;
  return 0;
}

// Loop guard of GOTO: a jump back to a line is one more pass of the loop that starts there. The level keeps
// a few targets; a new one replaces the least used, so the target of a runaway loop, which keeps rising,
// is never the one dropped.
int count_backward_jump(InterpreterState* st, CallFrame& f, int32_t target) {
  GotoLoop* slot = nullptr;
  GotoLoop* fewest = &f.goto_loops[0];
  for (GotoLoop& g : f.goto_loops) {
    if (g.jumps != 0 && g.target == target) {
      slot = &g;
      break;
    }
    if (g.jumps < fewest->jumps) fewest = &g;
  }
  if (!slot) {
    slot = fewest;
    *slot = GotoLoop{target, 0, 0};
  }
  if (endless_without_reads(st, slot->jumps, slot->reads) || ++slot->jumps > gcode_loop_bound(st)) {
    *slot = GotoLoop{};
    return GCODE_ERR_CONTROL_STATEMENT_INFINITE_LOOP;
  }
  slot->reads = st->parameter_reads;
  return 0;
}

void pop(CallFrame& f) {
  if (f.control_count > 0) f.control_stack[--f.control_count] = ControlEntry{};
}

// Positions the file after the END of a block. 0 found, 254 end of file, 253 bad END line.
int find_block_end(InterpreterState* st, const ControlEntry& e) {
  CallFrame& f = frame(st);
  const uint32_t key = key_of(e);
  if (const RememberedPosition* r = remembered(f.positions, KIND_END, key)) {
    gcode_file_seek(st, r->file_position, r->line);
    return 0;
  }
  char raw[kLineBuffer], norm[kLineBuffer];
  while (gcode_scan_line(st, raw, norm)) {
    const char* s = statement_of(norm, st->block_delete);
    if (std::strncmp(s, "end", 3) != 0 || std::strncmp(s, "endsub", 6) == 0) continue;
    int32_t label;
    bool only_comment;
    if (keyword_label(s + 3, &label, &only_comment) != 0) continue;
    if (label != e.label) continue;
    if (!only_comment) return GCODE_ERR_INVALID_CONTROL_END;
    oword_location_add(&f.positions, KIND_END, key, gcode_file_position(st), current_line(st));
    return 0;
  }
  return GCODE_ERR_CONTROL_STATEMENT_END_NOT_FOUND;
}

// Finds the WHILE line of a block again: its text and the position after it. 138 when missing. Not
// remembered (the table was full), it is read again: the WHILE of that label on the block's opening line,
// from the start of the level's body, so that loops which reuse a label are told apart.
int find_while_line(InterpreterState* st, const ControlEntry& e, char text[kLineBuffer], uint32_t* position,
                    uint32_t* line) {
  CallFrame& f = frame(st);
  if (const RememberedPosition* r = remembered(f.positions, KIND_WHILE, key_of(e))) {
    std::memcpy(text, r->text, kLineBuffer);
    *position = r->file_position;
    *line = r->line;
    return 0;
  }
  if (st->call_level > 0)
    gcode_file_seek(st, f.body_position, f.body_line);
  else
    gcode_file_seek(st, 0, 0);
  char raw[kLineBuffer];
  while (gcode_scan_line(st, raw, text)) {
    if (current_line(st) != e.opening_line) continue;
    const char* s = statement_of(text, st->block_delete);
    if (std::strncmp(s, "while", 5) != 0) continue;
    const char* d = std::strstr(s, "]do");
    int32_t label;
    int pos = 0;
    if (!d || gcode_parse_label_digits(d + 3, &pos, &label) != 0 || label != e.label) continue;
    std::memmove(text, s, std::strlen(s) + 1);
    *position = gcode_file_position(st);
    *line = current_line(st);
    return 0;
  }
  return GCODE_ERR_BUG_CODE_CONTROL_STATEMENT;
}

int gcode_eval_while_line(InterpreterState* st, const char* line, int32_t* label, bool* truth) {
  const char* text = statement_of(line, true);
  int pos = 5;  // past "while"
  if (text[pos] != '[') return GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_WHILE;
  double value;
  if (int r = gcode_eval_bracket(st, text, &pos, &value)) return r;
  if (std::strncmp(text + pos, "do", 2) != 0) return GCODE_ERR_DO_MISSING_AFTER_WHILE;
  pos += 2;
  if (int r = gcode_parse_label_digits(text, &pos, label)) return r;
  *truth = value > 0;
  return 0;
}

// The entry a block opens on top of the control stack: taken from the block the first time; a
// loop pass that meets the opening line again keeps the entry and its count.
ControlEntry& opened_entry(CallFrame& f, const GcodeBlock* b, InterpreterState* st, int32_t kind) {
  ControlEntry& e = f.control_stack[f.control_count];
  if (e.kind == 0) {
    e = b->control;
    e.kind = kind;
    e.opening_line = current_line(st);
    e.iterations = 0;
  }
  return e;
}

int run_while(GcodeBlock* b, InterpreterState* st) {
  CallFrame& f = frame(st);
  if (f.control_count >= kControlStackSize - 1) return GCODE_ERR_MAXIMUM_NESTING_DEPTH_OF_SUBROUTINES_REACHED;
  ControlEntry& e = opened_entry(f, b, st, STACK_WHILE);
  // The END finds the WHILE line here, or reads it again when the table is full.
  oword_location_add_named(&f.positions, KIND_WHILE, key_of(e), gcode_file_position(st), current_line(st), st->line);
  const double c = b->control.condition;
  if (c != 0 && !std::isnan(c)) {
    if (int r = count_iteration(st, e)) return r;
    ++f.control_count;
    return 0;
  }
  const ControlEntry closed = e;
  e = ControlEntry{};
  return find_block_end(st, closed);
}

int run_end(InterpreterState* st) {
  CallFrame& f = frame(st);
  if (f.control_count == 0) return GCODE_ERR_INVALID_CONTROL_END;
  ControlEntry& top = f.control_stack[f.control_count - 1];
  if (top.kind != STACK_WHILE) {
    pop(f);
    return 0;
  }
  const uint32_t end_position = gcode_file_position(st);
  const uint32_t end_line = current_line(st);
  char text[kLineBuffer];
  uint32_t position, line;
  if (int r = find_while_line(st, top, text, &position, &line)) {
    gcode_file_seek(st, end_position, end_line);
    return r;
  }
  int32_t label;
  bool truth;
  if (int r = gcode_eval_while_line(st, text, &label, &truth)) return r;
  if (truth) {
    if (int r = count_iteration(st, top)) {
      --f.control_count;
      return r;
    }
    gcode_file_seek(st, position, line);
    return 0;
  }
  pop(f);
  gcode_file_seek(st, end_position, end_line);
  return 0;
}

int run_if(GcodeBlock* b, InterpreterState* st) {
  CallFrame& f = frame(st);
  if (f.control_count >= kControlStackSize - 1) return GCODE_ERR_MAXIMUM_NESTING_DEPTH_OF_SUBROUTINES_REACHED;
  ControlEntry& e = opened_entry(f, b, st, STACK_IF_THEN);
  const double c = b->control.condition;
  if (c != 0 && !std::isnan(c)) {
    ++f.control_count;
    return 0;
  }
  // A false IF. Remembered ELIFs of the block always run from its first one without a gap (each was
  // remembered on the way to the next), so they are tried in file order first.
  const uint32_t key = key_of(e);
  const RememberedPosition* last_elif = nullptr;
  while (const RememberedPosition* r =
             next_remembered_elif(f.positions, key, last_elif ? last_elif->line : current_line(st))) {
    last_elif = r;
    bool truth = false;
    if (int err = eval_elif(st, statement_of(r->text, true), &truth)) return err;
    if (!truth) continue;
    e.kind = STACK_IF_ELIF;
    ++f.control_count;
    gcode_file_seek(st, r->file_position, r->line);
    return 0;
  }
  if (const RememberedPosition* r = remembered(f.positions, KIND_ELSE, key)) {
    e.kind = STACK_IF_ELSE;
    ++f.control_count;
    gcode_file_seek(st, r->file_position, r->line);
    return 0;
  }
  // The END alone is not enough: a branch that ran earlier remembers the END without the ELIFs and the ELSE
  // after it. Only an END met by reading the whole chain says that no branch is left.
  if (const RememberedPosition* r = remembered(f.positions, KIND_END, key); r && r->chain_known) {
    e = ControlEntry{};
    gcode_file_seek(st, r->file_position, r->line);
    return 0;
  }
  if (last_elif) gcode_file_seek(st, last_elif->file_position, last_elif->line);
  bool chain_known = true;  // every ELIF read on the way is remembered
  char raw[kLineBuffer], norm[kLineBuffer];
  while (gcode_scan_line(st, raw, norm)) {
    const char* s = statement_of(norm, st->block_delete);
    if (std::strncmp(s, "elif", 4) == 0) {
      int32_t label;
      int bracket;
      if (int r = elif_shape(s, &label, &bracket)) return r;
      if (label != e.label) continue;
      if (!oword_location_add_named(&f.positions, KIND_ELIF, key, gcode_file_position(st), current_line(st), s))
        chain_known = false;
      bool truth = false;
      if (int r = eval_elif(st, s, &truth)) return r;
      if (!truth) continue;
      e.kind = STACK_IF_ELIF;
      ++f.control_count;
      return 0;
    }
    const bool is_else = std::strncmp(s, "else", 4) == 0;
    const bool is_end = !is_else && std::strncmp(s, "end", 3) == 0 && std::strncmp(s, "endsub", 6) != 0;
    if (!is_else && !is_end) continue;
    int32_t label;
    bool only_comment;
    if (keyword_label(s + (is_else ? 4 : 3), &label, &only_comment) != 0) return GCODE_ERR_INVALID_CONTROL_END;
    if (label != e.label) continue;
    if (!only_comment) return GCODE_ERR_INVALID_CONTROL_END;
    if (is_else) {
      oword_location_add(&f.positions, KIND_ELSE, key, gcode_file_position(st), current_line(st));
      e.kind = STACK_IF_ELSE;
      ++f.control_count;
      return 0;
    }
    RememberedPosition* end = remembered(f.positions, KIND_END, key);
    if (!end && oword_location_add(&f.positions, KIND_END, key, gcode_file_position(st), current_line(st)))
      end = &f.positions.entries[f.positions.count - 1];
    if (end) end->chain_known = chain_known;
    e = ControlEntry{};
    return 0;
  }
  return GCODE_ERR_CONTROL_STATEMENT_END_NOT_FOUND;
}

// ELSE or ELIF reached at the end of a running branch: the block is left past its END.
int run_branch_end(GcodeBlock* b, InterpreterState* st) {
  CallFrame& f = frame(st);
  if (f.control_count == 0) return GCODE_ERR_INVALID_CONTROL_STATEMENT;
  const ControlEntry top = f.control_stack[f.control_count - 1];
  if (top.kind != STACK_IF_THEN && top.kind != STACK_IF_ELIF) return GCODE_ERR_BUG_CODE_CONTROL_STATEMENT;
  pop(f);
  const uint32_t key = key_of(top);
  if (b->control.kind == 5) {
    if (!remembered(f.positions, KIND_ELSE, key))
      oword_location_add(&f.positions, KIND_ELSE, key, gcode_file_position(st), current_line(st));
  } else {
    oword_location_add_named(&f.positions, KIND_ELIF, key, gcode_file_position(st), current_line(st), st->line);
  }
  return find_block_end(st, top);
}

int run_break(GcodeBlock* b, InterpreterState* st) {
  CallFrame& f = frame(st);
  while (f.control_count > 0) {
    const ControlEntry top = f.control_stack[f.control_count - 1];
    pop(f);
    if (top.label == b->control.label) return find_block_end(st, top);
  }
  return GCODE_ERR_CONTROL_STATEMENT_END_FOUND_WITH_WRONG_ID;
}

bool line_has_number(const char* raw, int32_t n, bool block_delete) {
  const char* p = raw;
  while (*p == ' ' || *p == '\t') ++p;
  if (block_delete && *p == '/') {
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
  }
  if (*p != 'n' && *p != 'N') return false;
  ++p;
  while (*p == ' ' || *p == '\t') ++p;
  if (!gcode_is_digit(*p)) return false;
  int64_t v = 0;
  while (gcode_is_digit(*p)) {
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return false;
    ++p;
  }
  return v == n;
}

// Scans forward for the line numbered n; positioned at its start when found.
bool scan_for_line(InterpreterState* st, int32_t n) {
  char raw[kLineBuffer], norm[kLineBuffer];
  for (;;) {
    const uint32_t position = gcode_file_position(st);
    const uint32_t line = current_line(st);
    if (!gcode_scan_line(st, raw, norm)) return false;
    if (gcode_match_keyword(raw, "endsub", st->block_delete)) return false;
    if (line_has_number(raw, n, st->block_delete)) {
      gcode_file_seek(st, position, line);
      return true;
    }
  }
}

}  // namespace

uint64_t gcode_loop_bound(const InterpreterState* st) {
  const uint64_t threshold = st->settings.infinite_loop_threshold;
  return threshold ? threshold : g_loop_safety_bound;
}

void gcode_control_reset_level(InterpreterState* st, int32_t level) {
  if (level < 0 || level >= kCallLevels) return;
  CallFrame& f = st->call_frames[level];
  for (GotoLoop& g : f.goto_loops) g = GotoLoop{};
  for (int32_t i = 0; i < f.control_count && i < kControlStackSize; ++i) f.control_stack[i] = ControlEntry{};
  f.control_stack[f.control_count < kControlStackSize ? f.control_count : kControlStackSize - 1] = ControlEntry{};
  f.control_count = 0;
}

int gcode_control_item(GcodeBlock* b, InterpreterState* st) {
  if (!st->current_file || !st->current_file->file) return GCODE_ERR_CONTROL_BLOCK_CANNOT_BE_USED_IN_MDI;
  switch (b->control.kind) {
    case 1: return run_end(st);
    case 2: return run_while(b, st);
    case 3: return run_if(b, st);
    case 4: return run_break(b, st);
    case 5:
    case 6: return run_branch_end(b, st);
    default: return GCODE_ERR_BUG_CODE_CONTROL_STATEMENT;
  }
}

int gcode_goto(GcodeBlock* b, InterpreterState* st) {
  FileStackEntry* file = st->current_file;
  if (!file || !file->file) return GCODE_ERR_CANNOT_EXECUTE_GOTO_WITHOUT_AN_OPENED_FILE;
  const int32_t n = b->goto_line;
  CallFrame& f = frame(st);
  const uint32_t start = gcode_file_position(st);
  const uint32_t start_line = current_line(st);
  if (const RememberedPosition* r = remembered(f.positions, KIND_GOTO, static_cast<uint32_t>(n))) {
    if (n != 0) {
      gcode_file_seek(st, r->file_position, r->line);
      return r->file_position < start ? count_backward_jump(st, f, n) : 0;
    }
  }
  bool found = scan_for_line(st, n);
  if (!found) {
    if (st->call_level > 0)
      gcode_file_seek(st, f.body_position, f.body_line);
    else
      gcode_file_seek(st, 0, 0);
    found = scan_for_line(st, n);
  }
  if (!found) {
    gcode_file_seek(st, start, start_line);
    return GCODE_ERR_GOTO_DESTINATION_LABEL_NOT_FOUND;
  }
  if (n != 0)
    oword_location_add(&f.positions, KIND_GOTO, static_cast<uint32_t>(n), gcode_file_position(st), current_line(st));
  return gcode_file_position(st) < start ? count_backward_jump(st, f, n) : 0;
}
