#pragma once
// The G-code interpreter proper: line normaliser, line reader and expressions, block checks,
// block execution with its modal conversions, and the deferred canon queue.
//
// Codes: G codes are ten times their number (G38.2 is 382), M codes their number, -1 none.
// Every routine returns 0 or an interpreter error code unless said otherwise.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "interp_state.h"

// ---- small number helpers ---------------------------------------------------------------------
// Nearest integer of v; `overflow` when it does not fit 32 bits (or v is not a number).
inline int32_t gcode_rounded(double v, int32_t overflow = 0) {
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return overflow;
  return static_cast<int32_t>(r);
}
// true, with the integer in *out, when v lies within 0.0001 of an integer that fits 32 bits.
inline bool gcode_integer_within(double v, int32_t* out) {
  const double r = std::nearbyint(v);
  if (std::isnan(v) || std::fabs(v - r) > 0.0001 || !(r >= -2147483648.0 && r <= 2147483647.0)) return false;
  *out = static_cast<int32_t>(r);
  return true;
}

// Value of a parameter that holds nothing.
inline constexpr double kGcodeUnset = std::numeric_limits<double>::quiet_NaN();
// Axis words in axis order: X, Y, Z, A, B, C.
inline constexpr int kAxisWords[6] = {WORD_X, WORD_Y, WORD_Z, WORD_A, WORD_B, WORD_C};

// ---- small text and block helpers ---------------------------------------------------------------
inline bool gcode_is_digit(char c) { return c >= '0' && c <= '9'; }
// true when `word` stands at line[pos].
inline bool gcode_starts_with(const char* line, int pos, const char* word) {
  for (const char* at = line + pos; *word; ++at, ++word)
    if (*at != *word) return false;  // also where the line ends first
  return true;
}
// true when the block names any axis X .. C.
inline bool gcode_has_axis_word(const GcodeBlock* b) {
  const uint8_t* w = b->word_given;
  return w[WORD_X] || w[WORD_Y] || w[WORD_Z] || w[WORD_A] || w[WORD_B] || w[WORD_C];
}

// ---- code tables -----------------------------------------------------------------------------
// Modal group of a G code (0 .. 1059, times ten) or -1; codes from 2000 up are group 19.
int gcode_g_group(int32_t code);
// Modal group of an M code (0 .. 299) or -1.
int gcode_m_group(int32_t code);
// true for the numbered parameters a program may not assign.
bool gcode_parameter_read_only(int32_t number);

// ---- normaliser, message texts, block reset, word checks ---------------------------------------
int gcode_normalize_line(char* line);
// 1 when the text holds only blanks, a ";" comment, or one parenthesised comment (no "(MSG:").
int gcode_rest_is_comment(const char* text);
// User message text with parameter references filled in; capacity includes the terminator.
int gcode_expand_message(InterpreterState* st, const char* source, const double* params, char* dest, size_t capacity);
int gcode_block_reset(GcodeBlock* block, InterpreterState* st);
int gcode_check_words(const GcodeBlock* b);

// ---- expressions ----------------------------------------------------------------------------
enum GcodeValueMode : int { GCODE_TOP_LEVEL = 0, GCODE_NESTED = 1 };
int gcode_parse_value(InterpreterState* st, int mode, const char* line, int* pos, double* value);
// The value of a decimal digit, above 9 for any other character.
inline unsigned gcode_digit_value(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }
// Decimal number with an optional sign; no exponent. A text without any digit is not a number.
inline int gcode_read_decimal(const char* line, int* pos, double* value) {
  const char* s = line + *pos;
  double sign = 1;
  if (*s == '+')
    ++s;
  else if (*s == '-') {
    sign = -1;
    ++s;
  }
  const char* const start = s;
  double v = 0;
  for (unsigned d; (d = gcode_digit_value(*s)) <= 9; ++s) v = v * 10 + static_cast<int>(d);
  bool digits = s != start;
  if (*s == '.') {
    ++s;
    double weight = 0.1;
    for (unsigned d; (d = gcode_digit_value(*s)) <= 9; ++s, digits = true) {
      v += static_cast<int>(d) * weight;
      weight *= 0.1;
    }
  }
  if (!digits) return GCODE_ERR_BAD_NUMBER_FORMAT;  // also a lone sign or a lone point
  *value = v * sign;
  *pos = static_cast<int>(s - line);
  return 0;
}
// true when the value at line[pos] is a number written out (digits, a point, or a sign before
// either): gcode_parse_value reads it with gcode_read_decimal alone, at any level.
inline bool gcode_plain_number_at(const char* line, int pos) {
  char c = line[pos];
  if (c == '+' || c == '-') {
    c = line[pos + 1];
    if (c == '\0') return true;
  }
  return gcode_is_digit(c) || c == '.';
}
// gcode_parse_value with the written-out number read in line.
inline int gcode_read_value(InterpreterState* st, int mode, const char* line, int* pos, double* value) {
  return gcode_plain_number_at(line, *pos) ? gcode_read_decimal(line, pos, value)
                                           : gcode_parse_value(st, mode, line, pos, value);
}
int gcode_eval_bracket(InterpreterState* st, const char* line, int* pos, double* value);
int gcode_parse_integer(InterpreterState* st, const char* line, int* pos, int32_t* value);
int gcode_parse_label_digits(const char* line, int* pos, int32_t* value);
int gcode_parse_operator(const char* line, int* pos, int* op);
int gcode_operator_rank(int op);
// "#" reference at pos: its value; with exists set, 1 or 0 and no error for a missing name.
int gcode_parse_param_ref(InterpreterState* st, const char* line, int* pos, double* value, bool exists);
// Name between "<" (or the character standing for it) and ">" into buf of size bytes, with its
// bracketed indexes evaluated and written as integers.
int gcode_parse_param_name(InterpreterState* st, const char* line, int* pos, char* buf, size_t size);

// ---- line reader and block checks -----------------------------------------------------------
// Reads the words of a normalised line into the block, from pos to the end of the line.
int gcode_read_words(InterpreterState* st, const char* line, int pos);
// One line of a program or MDI text into st->block: normalised, start-of-line rules, words,
// then every block check. 0 a block is ready, 2 nothing to run, else an error code. The block
// reader hands over st->raw_line itself with its length (no NUL inside), found here otherwise.
int gcode_read_line(InterpreterState* st, const char* text, size_t length = SIZE_MAX);
int gcode_check_block(GcodeBlock* b, InterpreterState* st);
// The checks of G and M codes that follow the block checks (codes, words and I/O ranges).
int gcode_check_codes(GcodeBlock* b, InterpreterState* st);

// ---- block execution -----------------------------------------------------------------------
int gcode_run_block(InterpreterState* st);
int gcode_execute_block(GcodeBlock* b, InterpreterState* st);
// #5001 .. #5156 after a block; block null: written without one (the take-over of canon values).
void gcode_write_system_parameters(InterpreterState* st, const GcodeBlock* block);
void gcode_restart_check(InterpreterState* st);
// Tool-table pocket of a tool number (1 .. count-1), 0 for tool 0, -1 when not found.
int32_t gcode_find_pocket(const InterpreterState* st, int32_t tool_id);
int gcode_refresh_tool_parameters(InterpreterState* st);
// 0 when a tool-table value the interpreter is about to use is a number; else the message output names the tool,
// its slot and the field ("diameter", "X offset", ...) and the given error code is returned.
int gcode_check_tool_value(InterpreterState* st, const ToolTableEntry& tool, const char* field, double value,
                           int error);

// ---- deferred canon queue ------------------------------------------------------------------
bool gcode_queue_holds(const InterpreterState* st);
// Appends an entry (kind and arguments already set) or performs it at once when the queue is empty.
int gcode_queue_append(InterpreterState* st, const CanonQueueEntry& entry);
int gcode_queue_feed_rate(InterpreterState* st, double rate);
int gcode_queue_traverse_rate(InterpreterState* st, double rate);
int gcode_queue_feed_mode(InterpreterState* st, int32_t mode);
int gcode_queue_mist(InterpreterState* st, bool on);
int gcode_queue_flood(InterpreterState* st, bool on);
CanonQueueEntry* gcode_queue_last_move(InterpreterState* st);
int gcode_queue_correct_end(InterpreterState* st, int32_t plane, int32_t units, double p1, double p2);
void gcode_queue_flush(InterpreterState* st);
// Finishes a queue of compensated moves at the current position of the active plane and flushes it.
int gcode_queue_finish(InterpreterState* st);

// ---- modal conversions ---------------------------------------------------------------------
int gcode_convert_feed_mode(int32_t code, InterpreterState* st);
int gcode_convert_plane(int32_t code, InterpreterState* st);
int gcode_convert_length_units(int32_t code, InterpreterState* st, bool convert_values);
int gcode_convert_distance_mode(int32_t code, InterpreterState* st);
int gcode_convert_ijk_distance_mode(int32_t code, InterpreterState* st);
int gcode_convert_retract_mode(int32_t code, InterpreterState* st);
int gcode_convert_coordinate_system(int32_t code, InterpreterState* st);
int gcode_convert_path_control(int32_t code, GcodeBlock* b, InterpreterState* st);
int gcode_convert_origin_setting(GcodeBlock* b, InterpreterState* st);
int gcode_convert_tool_table_setting(GcodeBlock* b, InterpreterState* st);
int gcode_convert_g10(GcodeBlock* b, InterpreterState* st);
int gcode_convert_home_store(int32_t code, InterpreterState* st);
int gcode_convert_scaling(int32_t code, GcodeBlock* b, InterpreterState* st);
int gcode_convert_rotation(int32_t code, GcodeBlock* b, InterpreterState* st);
int gcode_set_length_offset(int32_t code, GcodeBlock* b, InterpreterState* st);
int gcode_convert_cutter_comp(int32_t code, GcodeBlock* b, InterpreterState* st);

// ---- motion, end points and transforms -----------------------------------------------------
int gcode_convert_motion(int32_t code, GcodeBlock* b, InterpreterState* st);
int gcode_convert_home(int32_t code, GcodeBlock* b, InterpreterState* st);
int gcode_index_rotary_axis(int32_t axis, double target, InterpreterState* st);
// After a probing move: the canon layer's position and probe record become the interpreter's
// (#5700 result, #5701.. trip in program coordinates, #5711.. in machine coordinates).
void gcode_probe_takeover(InterpreterState* st);
// Turns v by the G68 rotation angles about X, Y then Z, or back (Z, Y, X, negated); no centre.
void gcode_apply_rotation(const InterpreterState* st, double v[3], bool back);
void gcode_to_output(const InterpreterState* st, double* x, double* y, double* z);
void gcode_to_programmed(const InterpreterState* st, double* x, double* y, double* z);
int gcode_find_end_point(GcodeBlock* b, InterpreterState* st, double out[6]);
int gcode_polar_point(bool incremental, int32_t plane, bool radius_given, bool angle_given, double radius, double angle,
                      double* x, double* y, double* z);
int gcode_rotary_rollover(int32_t mode, double modulo, double word, double target, double current, double* out);
int gcode_machine_to_programmed(InterpreterState* st, const double machine[6], double out[6]);
// Current position expressed in coordinate system 1..9 (tool_form: the G10 L1/L10 form).
void gcode_position_in_system(InterpreterState* st, int32_t system, double out[6], bool tool_form);
double gcode_move_length(const double end[6], const double start[6]);
double gcode_arc_sweep(double s1, double s2, double c1, double c2, double e1, double e2, int32_t turns);
double gcode_arc_length(double s1, double s2, double c1, double c2, double e1, double e2, int32_t turns,
                        double z_change);
int gcode_inverse_time_feed_line(const double end[6], GcodeBlock* b, InterpreterState* st);
int gcode_cycle_feed(InterpreterState* st, int32_t plane, double first, double second, double third);
int gcode_cycle_traverse(InterpreterState* st, int32_t plane, double first, double second, double third);
// Program units per millimetre: 1/25.4 in inch units, else 1.
double gcode_unit_factor(const InterpreterState* st);

// ---- machine functions ---------------------------------------------------------------------
int gcode_convert_stop(int32_t code, GcodeBlock* b, InterpreterState* st);
int gcode_convert_vendor_code(int32_t code, GcodeBlock* b, InterpreterState* st);
int gcode_change_tool(InterpreterState* st);
// Sends SET_ORIGIN_OFFSETS with the active index word and the summed offsets.
void gcode_emit_origin_offsets(InterpreterState* st);
// Interpreter message: "DEBUG: <text>" on the canon trace.
void gcode_message(InterpreterState* st, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- conversions built around this layer -----------------------------------------------------
// Arcs (gcode_arc.cpp), cutter compensation (gcode_cutter_comp.cpp), canned cycles
// (gcode_cycles.cpp), axis offsets (gcode_axis_offsets.cpp), control flow and subprogram calls.
int gcode_convert_arc(int32_t motion, GcodeBlock* b, InterpreterState* st);
int gcode_convert_cycle(int32_t motion, GcodeBlock* b, InterpreterState* st);  // plane drivers
int gcode_convert_axis_offsets(int32_t code, GcodeBlock* b, InterpreterState* st);
int gcode_convert_cutter_comp_on(int32_t side, GcodeBlock* b, InterpreterState* st);
// Compensated straight move (entry move done); end point already computed.
int gcode_convert_straight_comp(int32_t code, GcodeBlock* b, InterpreterState* st, const double end[6]);
// The exit move of compensation when it is switched off with moves queued.
int gcode_cutter_comp_exit(InterpreterState* st);
int gcode_control_item(GcodeBlock* b, InterpreterState* st);
int gcode_goto(GcodeBlock* b, InterpreterState* st);
// User M code (group 12) or user G code (group 19) subprogram call with the block's words.
int gcode_call_user_code(GcodeBlock* b, InterpreterState* st);
// M98, M99, G65 and the subprograms that follow a block (tool change, pallet shuttle).
int gcode_call_subprogram(int32_t code, GcodeBlock* b, InterpreterState* st);
int gcode_convert_modal_macro(int32_t code, GcodeBlock* b, InterpreterState* st);
// Motion under an active G66 at the current call level.
int gcode_modal_macro_motion(GcodeBlock* b, InterpreterState* st);
bool gcode_modal_macro_active(const InterpreterState* st);
// Subprograms run after the block: tool change after M6, pallet shuttle after M30/M60.
int gcode_after_block_subprograms(GcodeBlock* b, InterpreterState* st);
