// The line reader: one normalised program line into the GcodeBlock (words by letter, G and M
// codes by modal group, parameter assignments, comment, control-flow keyword), then the checks
// that decide whether and how the block may run.
#include <cmath>
#include <cstring>

#include "compiler.h"
#include "gcode.h"
#include "mk_text.h"

namespace {

using WordReader = int (*)(InterpreterState* st, const char* line, int* pos, GcodeBlock* b);

// A value word: second word of the letter, then the value read at top level.
inline int read_real(InterpreterState* st, const char* line, int* pos, GcodeBlock* b, int word, int duplicate) {
  ++*pos;
  // Tested before the value is parsed, and by word rather than by letter: in polar mode an X that
  // fills the polar radius collides with an @ on the same line.
  if (b->word_given[word]) return duplicate;
  double v;
  if (int r = gcode_read_value(st, GCODE_TOP_LEVEL, line, pos, &v)) return r;
  // Marked after a successful read, so a word whose value fails to parse does not count as given.
  b->word_given[word] = 1;
  if (word == WORD_POLAR_RADIUS)
    b->polar_radius = v;
  else if (word == WORD_POLAR_ANGLE)
    b->polar_angle = v;
  else
    b->word_value[word] = v;
  return 0;
}

// Turns the rest of the line into macro arguments. It works from this point on: in a G65 line an M
// after the G65 is read as an argument word, while an M before it was already stored as an M code
// and makes gcode_check_block refuse the line.
void mark_call(GcodeBlock* b) {
  b->argument_line = 1;
  b->call_line = 1;
  b->words_are_arguments = 1;
}

// Shared by the "endsub" and "return" keywords, which become M99. They therefore clash with any
// other code of the subprogram group on the line, and count towards the limit of four M codes.
int put_m99(GcodeBlock* b) {
  if (b->m_modes[M_GROUP_SUBPROGRAM] != -1) return GCODE_ERR_TWO_M_CODES_USED_FROM_SAME_MODAL_GROUP;
  b->m_modes[M_GROUP_SUBPROGRAM] = 99;
  ++b->m_count;
  return 0;
}

// Condition in square brackets at pos.
int read_condition(InterpreterState* st, const char* line, int* pos, double* value, int missing) {
  if (line[*pos] != '[') return missing;
  return gcode_eval_bracket(st, line, pos, value);
}

// A word whose value is only stored: its place in the block and the error of a second one on the line.
template <int Word, int Twice>
int read_plain(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  return read_real(st, l, p, b, Word, Twice);
}

int read_l(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (int r = read_real(st, l, p, b, WORD_L, GCODE_ERR_MULTIPLE_L_WORDS_ON_ONE_LINE)) return r;
  return b->word_value[WORD_L] < 0 ? GCODE_ERR_NEGATIVE_L_WORD_USED : 0;
}

int read_t(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (int r = read_real(st, l, p, b, WORD_T, GCODE_ERR_MULTIPLE_T_WORDS_ON_ONE_LINE)) return r;
  return b->word_value[WORD_T] < 0 ? GCODE_ERR_NEGATIVE_TOOL_ID_USED : 0;
}

int read_at(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  return read_real(st, l, p, b, WORD_POLAR_RADIUS, GCODE_ERR_MULTIPLE_AT_WORDS_ON_ONE_LINE);
}

int read_caret(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  return read_real(st, l, p, b, WORD_POLAR_ANGLE, GCODE_ERR_MULTIPLE_CARET_WORDS_ON_ONE_LINE);
}

// X, Y, Z: in polar mode (not on an argument line) the plane's axes fill the polar words.
int read_axis(InterpreterState* st, const char* l, int* p, GcodeBlock* b, int axis) {
  static const int kWord[3] = {WORD_X, WORD_Y, WORD_Z};
  // The errors for a second X, Y or Z are taken as consecutive numbers, 117, 118 and 119, so the
  // error values and the axis indexes have to stay in step.
  const int duplicate = 117 + axis;
  int polar_word = -1;
  // A polar code earlier on the same line has already changed b->polar_mode, so it affects the
  // words after it and not those before. In plane 1, X10 Y45 becomes radius 10 and angle 45, while
  // Z stays an ordinary word.
  if (b->polar_mode && !b->argument_line) {
    switch (b->plane) {
      case 1: polar_word = axis == 0 ? WORD_POLAR_RADIUS : axis == 1 ? WORD_POLAR_ANGLE : -1; break;
      case 2: polar_word = axis == 1 ? WORD_POLAR_RADIUS : axis == 2 ? WORD_POLAR_ANGLE : -1; break;
      case 3: polar_word = axis == 0 ? WORD_POLAR_RADIUS : axis == 2 ? WORD_POLAR_ANGLE : -1; break;
      default: break;
    }
  }
  return read_real(st, l, p, b, polar_word < 0 ? kWord[axis] : polar_word, duplicate);
}
int read_x(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_axis(st, l, p, b, 0); }
int read_y(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_axis(st, l, p, b, 1); }
int read_z(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_axis(st, l, p, b, 2); }

int read_b(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (gcode_starts_with(l, *p, "break")) {
    *p += 5;
    int32_t label;
    if (int r = gcode_parse_integer(st, l, p, &label)) return r;
    // The control kinds used by the readers and by check_control are 1 for end, 2 for while, 3 for
    // if-then with a label, 4 for break, 5 for else and 6 for elif.
    b->control.kind = 4;
    b->control.label = label;
    return 0;
  }
  return read_real(st, l, p, b, WORD_B, GCODE_ERR_MULTIPLE_B_WORDS_ON_ONE_LINE);
}

int read_c(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (gcode_starts_with(l, *p, "call")) {
    *p += 4;
    if (b->g_modes[G_GROUP_NON_MODAL] != -1) return GCODE_ERR_TWO_G_CODES_USED_FROM_SAME_MODAL_GROUP;
    // G codes are stored in tenths, so "call" is entered as G65 and every later check treats the
    // line as one written with G65.
    b->g_modes[G_GROUP_NON_MODAL] = 650;
    mark_call(b);
    return 0;
  }
  return read_real(st, l, p, b, WORD_C, GCODE_ERR_MULTIPLE_C_WORDS_ON_ONE_LINE);
}

int read_e(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  // The longer keyword has to be tested first: "end" also matches the start of "endsub" and would
  // then look for a label in "sub".
  if (gcode_starts_with(l, *p, "endsub")) {
    *p += 6;
    return put_m99(b);
  }
  if (gcode_starts_with(l, *p, "end")) {
    *p += 3;
    int32_t label;
    if (int r = gcode_parse_integer(st, l, p, &label)) return r;
    b->control.kind = 1;
    b->control.label = label;
    return 0;
  }
  if (gcode_starts_with(l, *p, "else")) {
    *p += 4;
    int32_t label;
    if (int r = gcode_parse_integer(st, l, p, &label)) return r;
    b->control.kind = 5;
    b->control.label = label;
    return 0;
  }
  if (gcode_starts_with(l, *p, "elif")) {
    *p += 4;
    double cond;
    if (int r = read_condition(st, l, p, &cond, GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_IF)) return r;
    // The fifth character may be looked at because "then" has just matched four, so at worst this
    // reads the terminator. Unlike an if, an elif has no form with a statement after "then"; a
    // label has to follow.
    if (!gcode_starts_with(l, *p, "then") || !gcode_is_digit(l[*p + 4])) return GCODE_ERR_THEN_MISSING_AFTER_ELIF;
    *p += 4;
    int32_t label;
    if (int r = gcode_parse_label_digits(l, p, &label)) return r;
    if (!gcode_rest_is_comment(l + *p)) return GCODE_ERR_G_CODE_AFTER_THEN_N;
    b->control.kind = 6;
    b->control.label = label;
    // The condition's value is stored as it is, true or false. Nothing is skipped here; the branch
    // is chosen when the control entry is carried out.
    b->control.condition = cond;
    return 0;
  }
  return read_real(st, l, p, b, WORD_E, GCODE_ERR_MULTIPLE_E_WORDS_ON_ONE_LINE);
}

// Line number of a goto: an integer, not negative, with at most a comment after it.
int read_goto_target(InterpreterState* st, const char* l, int* p, int32_t* line) {
  if (int r = gcode_parse_integer(st, l, p, line)) return r;
  if (*line < 0) return GCODE_ERR_NEGATIVE_LINE_FOR_GOTO;
  if (!gcode_rest_is_comment(l + *p)) return GCODE_ERR_G_CODE_AFTER_GOTO;
  return 0;
}

// Reads a G code as an integer in tenths, so that G38.2 becomes 382, and files it under its modal
// group. A few codes also change how the rest of the line is read, which makes the order of the
// words matter.
int read_g(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (gcode_starts_with(l, *p, "goto")) {
    *p += 4;
    int32_t target;
    if (int r = read_goto_target(st, l, p, &target)) return r;
    b->goto_line = target;
    return 0;
  }
  ++*p;
  double v;
  if (int r = gcode_read_value(st, GCODE_TOP_LEVEL, l, p, &v)) return r;
  if (v < 0) return GCODE_ERR_NEGATIVE_G_CODE_USED;
  const double scaled = v * 10;
  // Written as a negated comparison so that NaN fails as well. Past this point the conversion to
  // int32_t is in range.
  if (!(scaled < 2.0e9)) return GCODE_ERR_G_CODE_OUT_OF_RANGE;
  const double f = std::floor(scaled);
  int32_t code;
  // Multiplying a decimal by ten can land just beside the integer. A result like 590.99999 is
  // raised to 591 and 591.0000001 is cut to 591, while G38.25 gives 382.5 and is refused.
  if (scaled - f > 0.999)
    code = static_cast<int32_t>(f) + 1;
  else if (scaled - f > 0.001)
    return GCODE_ERR_G_CODE_OUT_OF_RANGE;
  else
    code = static_cast<int32_t>(f);
  // Codes from G200 up are user macros and get their own group. G106 up to G199.9 are refused just
  // below.
  if (code >= 2000) {
    if (b->g_modes[G_GROUP_USER] != -1) return GCODE_ERR_TWO_G_CODES_USED_FROM_SAME_MODAL_GROUP;
    b->g_modes[G_GROUP_USER] = code;
    mark_call(b);
    return 0;
  }
  if (code >= 1060) return GCODE_ERR_G_CODE_OUT_OF_RANGE;
  const int group = gcode_g_group(code);
  if (group < 0) return GCODE_ERR_UNKNOWN_G_CODE_USED;
  // Motion is the one group that tolerates a second code, and then one of the two has to be G80.
  // In "G80 G1" the G1 replaces the stored 800, in "G1 G80" the G1 stays, and "G1 G2" is an error.
  if (b->g_modes[group] != -1) {
    if (group != G_GROUP_MOTION) return GCODE_ERR_TWO_G_CODES_USED_FROM_SAME_MODAL_GROUP;
    if (code == 800) return 0;  // G80 after another motion code is ignored
    if (b->g_modes[G_GROUP_MOTION] != 800) return GCODE_ERR_TWO_G_CODES_USED_FROM_SAME_MODAL_GROUP;
  }
  switch (group) {
    case G_GROUP_NON_MODAL:
      if (code == 650) mark_call(b);
      break;
    case G_GROUP_POLAR: b->polar_mode = code == 160 ? 1 : 0; break;
    case G_GROUP_MODAL_MACRO:
      if (code == 660) mark_call(b);
      break;
    case G_GROUP_VENDOR:
      // A vendor code takes the following words as arguments but is not marked as a macro call,
      // which is why mark_call is not used.
      b->argument_line = 1;
      b->words_are_arguments = 1;
      break;
    default: break;
  }
  b->g_modes[group] = code;
  return 0;
}

int read_i(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (!gcode_starts_with(l, *p, "if")) return read_real(st, l, p, b, WORD_I, GCODE_ERR_MULTIPLE_I_WORDS_ON_ONE_LINE);
  *p += 2;
  double cond;
  if (int r = read_condition(st, l, p, &cond, GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_IF)) return r;
  // The condition counts by its whole part: 0.5 is false, -1.2 is true, and NaN is taken as true.
  // The form with a label stores the raw value instead and does not use this result.
  const bool truth = std::isnan(cond) || std::trunc(cond) != 0;
  if (gcode_starts_with(l, *p, "then")) {
    *p += 4;
    if (gcode_is_digit(l[*p])) {
      int32_t label;
      if (int r = gcode_parse_label_digits(l, p, &label)) return r;
      if (!gcode_rest_is_comment(l + *p)) return GCODE_ERR_G_CODE_AFTER_THEN_N;
      b->control.kind = 3;
      b->control.label = label;
      b->control.condition = cond;
      return 0;
    }
    // When the condition holds, the position is left just after "then" and the main loop reads the
    // rest as ordinary words of this block, as in "if[#1 gt 0]then#2=5".
    if (!truth) *p += static_cast<int>(std::strlen(l + *p));  // the rest of the line is skipped
    return 0;
  }
  if (gcode_starts_with(l, *p, "goto")) {
    *p += 4;
    int32_t target;
    // The target is parsed and checked even if the condition is false, so a malformed goto is
    // reported whatever the parameters hold at the time.
    if (int r = read_goto_target(st, l, p, &target)) return r;
    if (truth) b->goto_line = target;
    return 0;
  }
  if (gcode_starts_with(l, *p, "break")) {
    *p += 5;
    int32_t label;
    if (int r = gcode_parse_integer(st, l, p, &label)) return r;
    if (!gcode_rest_is_comment(l + *p)) return GCODE_ERR_G_CODE_AFTER_BREAK;
    // A break that is not taken leaves b->control alone, so check_control does not look for its
    // loop.
    if (truth) {
      b->control.kind = 4;
      b->control.label = label;
    }
    return 0;
  }
  return GCODE_ERR_INVALID_IF_STATEMENT_SYNTAX;
}

int read_m(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  // After a macro or vendor code the letter M is an argument with any value, so the integer test
  // and the modal groups below do not apply.
  if (b->argument_line) return read_real(st, l, p, b, WORD_M, GCODE_ERR_MULTIPLE_M_WORDS_ON_ONE_LINE);
  ++*p;
  double v;
  if (int r = gcode_read_value(st, GCODE_TOP_LEVEL, l, p, &v)) return r;
  // Accepts a computed value within 0.0001 of an integer: 3.00005 runs as M3, 3.5 is refused.
  // Numbers up to 299 get past the range test, and gcode_m_group then decides whether the code
  // exists.
  const double rounded = std::nearbyint(v);
  if (std::isnan(v) || std::fabs(v - rounded) > 0.0001) return GCODE_ERR_M_IS_NOT_AN_INTEGER;
  if (rounded < 0) return GCODE_ERR_NEGATIVE_M_CODE_USED;
  if (rounded > 299) return GCODE_ERR_M_CODE_GREATER_THAN_128;
  const int32_t code = static_cast<int32_t>(rounded);
  const int group = gcode_m_group(code);
  if (group < 0) return GCODE_ERR_UNKNOWN_M_CODE_USED;
  if (b->m_modes[group] != -1) return GCODE_ERR_TWO_M_CODES_USED_FROM_SAME_MODAL_GROUP;
  b->m_modes[group] = code;
  ++b->m_count;
  if (group == M_GROUP_USER) mark_call(b);
  return 0;
}

int read_o(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  ++*p;
  double v;
  if (int r = gcode_parse_value(st, GCODE_NESTED, l, p, &v)) return r;
  if (std::isnan(v)) return GCODE_ERR_NON_INTEGER_VALUE_FOR_INTEGER;
  // Rounds to the nearest label within 0.0001 on either side: 100.99995 becomes 101, 100.00005
  // becomes 100 and 12.5 is an error. The sign is tested after rounding, so -0.00005 still counts
  // as label 0.
  double f = std::floor(v);
  if (v - f > 0.9999)
    f += 1;
  else if (v - f > 0.0001)
    return GCODE_ERR_NON_INTEGER_VALUE_FOR_INTEGER;
  if (f < 0) return GCODE_ERR_INVALID_LABEL;
  b->word_given[WORD_O] = 1;
  b->word_value[WORD_O] = f;
  return 0;
}

int read_p(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  // Tested here as well as in read_real, because the quoted form below does not go through
  // read_real.
  if (b->word_given[WORD_P]) return GCODE_ERR_MULTIPLE_P_WORDS_ON_ONE_LINE;
  if (l[*p + 1] == '"') {
    int q = *p + 2;
    int n = 0;
    while (l[q] != '"') {
      // A missing closing quote ends in the same error as a text that is too long. The limit keeps
      // one place for the terminator.
      if (l[q] == '\0' || n >= kLineBuffer - 1) return GCODE_ERR_STRING_PARAMETER_TOO_LONG;
      b->p_text[n++] = l[q++];
    }
    b->p_text[n] = '\0';
    *p = q + 1;
    b->word_given[WORD_P] = 1;
    // The numeric value is set to 0 so that checks which look at the number find a valid one.
    // gcode_check_codes tells the two forms apart by p_text.
    b->word_value[WORD_P] = 0;
    return 0;
  }
  if (int r = read_real(st, l, p, b, WORD_P, GCODE_ERR_MULTIPLE_P_WORDS_ON_ONE_LINE)) return r;
  const double v = b->word_value[WORD_P];
  return (std::isnan(v) || v < 0) ? GCODE_ERR_NEGATIVE_P_WORD_USED : 0;
}

int read_r(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (gcode_starts_with(l, *p, "return")) {
    *p += 6;
    return put_m99(b);
  }
  return read_real(st, l, p, b, WORD_R, GCODE_ERR_MULTIPLE_R_WORDS_ON_ONE_LINE);
}

int read_w(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (!gcode_starts_with(l, *p, "while")) return read_real(st, l, p, b, WORD_W, GCODE_ERR_MULTIPLE_W_WORDS_ON_ONE_LINE);
  *p += 5;
  double cond;
  if (int r = read_condition(st, l, p, &cond, GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_WHILE)) return r;
  if (!gcode_starts_with(l, *p, "do")) return GCODE_ERR_DO_MISSING_AFTER_WHILE;
  *p += 2;
  int32_t label;
  if (int r = gcode_parse_label_digits(l, p, &label)) return r;
  b->control.kind = 2;
  b->control.label = label;
  // As with elif, the value is only stored. Text after the label is not refused here; the main
  // loop goes on reading it.
  b->control.condition = cond;
  return 0;
}

int read_comment(InterpreterState*, const char* l, int* p, GcodeBlock* b) {
  const char* start = l + *p + 1;
  const char* end = std::strchr(start, ')');
  // Without a closing parenthesis the comment runs to the end of the line. The stored text may be
  // cut to the buffer, but the position moves on by the full length, so no part of a long comment
  // is read as words. For "(abc)x1" three characters are copied and reading resumes at index 5,
  // the x.
  const size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
  const size_t copy = length < kLineBuffer - 1 ? length : kLineBuffer - 1;
  std::memcpy(b->comment, start, copy);
  b->comment[copy] = '\0';
  *p = static_cast<int>((start - l) + length + (end ? 1 : 0));
  return 0;
}

int read_semicolon(InterpreterState*, const char* l, int* p, GcodeBlock* b) {
  mk_copy_text(b->comment, sizeof(b->comment), l + *p + 1);
  *p += static_cast<int>(std::strlen(l + *p));
  return 0;
}

// Collects an assignment in the block instead of writing the parameter. A '<' or a letter after
// the '#' starts a name, and anything else is read as a parameter number. Read-only targets are
// refused before the value is evaluated.
int read_assignment(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  const char next = l[*p + 1];
  if (next == '<' || (next >= 'a' && next <= 'z')) {
    ++*p;
    char name[kLineBuffer];
    if (int r = gcode_parse_param_name(st, l, p, name, sizeof(name))) return r;
    // Names that start with an underscore skip this lookup. For the others, bit 0 of the flags of
    // an existing global entry marks it read-only; a name not found there is accepted.
    if (name[0] != '_') {
      if (NamedParamEntry** link = named_param_table_find(&st->global_names, name)) {
        const auto* v = static_cast<const GlobalNamedValue*>((*link)->value);
        if (v->flags & 1u) return GCODE_ERR_PARAMETER_READONLY;
      }
    }
    if (l[*p] != '=') return GCODE_ERR_EQUAL_SIGN_MISSING_IN_PARAMETER_SETTING;
    ++*p;
    double value;
    if (int r = gcode_parse_value(st, GCODE_NESTED, l, p, &value)) return r;
    const size_t length = std::strlen(name) + 1;
    // Names are packed one after another into a fixed area of the block, and each entry points
    // into it. The name "abc" takes 4 bytes with its terminator. Both limits are tested before
    // anything is written, so a failure leaves the earlier entries intact.
    if (b->named_count >= kBlockNamedAssignments || b->name_free + length > b->name_end) return GCODE_ERR_OUT_OF_MEMORY;
    std::memcpy(b->name_free, name, length);
    b->named[b->named_count].name = b->name_free;
    b->named[b->named_count].value = value;
    ++b->named_count;
    b->name_free += length;
    return 0;
  }
  ++*p;
  int32_t number;
  if (int r = gcode_parse_integer(st, l, p, &number)) return r;
  // The range is tested first, so gcode_parameter_read_only is asked about valid numbers only.
  if (number < 0 || number >= kNumberedParameters) return GCODE_ERR_PARAMETER_NUMBER_OUT_OF_RANGE;
  if (gcode_parameter_read_only(number)) return GCODE_ERR_PARAMETER_READONLY;
  if (l[*p] != '=') return GCODE_ERR_EQUAL_SIGN_MISSING_IN_PARAMETER_SETTING;
  ++*p;
  double value;
  if (int r = gcode_parse_value(st, GCODE_NESTED, l, p, &value)) return r;
  if (b->numbered_count >= kBlockNumberedAssignments) return GCODE_ERR_OUT_OF_MEMORY;
  b->numbered[b->numbered_count].number = number;
  b->numbered[b->numbered_count].value = value;
  ++b->numbered_count;
  return 0;
}

// Maps a character to its reader, built at compile time. The size 123 is the code of 'z' plus one.
// Characters without an entry stay null and are rejected by gcode_read_words. That includes
// capitals, so the line has to be in lower case by then, and 'n', which gcode_read_line accepts
// only at the start of a line.
struct ReaderTable {
  WordReader readers[123];
  // Indexed by the word's letter as an unsigned code: a plain char may be signed.
  constexpr void set(unsigned char letter, WordReader reader) { readers[letter] = reader; }
  constexpr ReaderTable() : readers() {
    set('#', read_assignment);
    set('(', read_comment);
    set(';', read_semicolon);
    set('@', read_at);
    set('^', read_caret);
    set('a', read_plain<WORD_A, GCODE_ERR_MULTIPLE_A_WORDS_ON_ONE_LINE>);
    set('b', read_b);
    set('c', read_c);
    set('d', read_plain<WORD_D, GCODE_ERR_MULTIPLE_D_WORDS_ON_ONE_LINE>);
    set('e', read_e);
    set('f', read_plain<WORD_F, GCODE_ERR_MULTIPLE_F_WORDS_ON_ONE_LINE>);
    set('g', read_g);
    set('h', read_plain<WORD_H, GCODE_ERR_MULTIPLE_H_WORDS_ON_ONE_LINE>);
    set('i', read_i);
    set('j', read_plain<WORD_J, GCODE_ERR_MULTIPLE_J_WORDS_ON_ONE_LINE>);
    set('k', read_plain<WORD_K, GCODE_ERR_MULTIPLE_K_WORDS_ON_ONE_LINE>);
    set('l', read_l);
    set('m', read_m);
    set('o', read_o);
    set('p', read_p);
    set('q', read_plain<WORD_Q, GCODE_ERR_MULTIPLE_Q_WORDS_ON_ONE_LINE>);
    set('r', read_r);
    set('s', read_plain<WORD_S, GCODE_ERR_MULTIPLE_S_WORDS_ON_ONE_LINE>);
    set('t', read_t);
    set('u', read_plain<WORD_U, GCODE_ERR_MULTIPLE_U_WORDS_ON_ONE_LINE>);
    set('v', read_plain<WORD_V, GCODE_ERR_MULTIPLE_V_WORDS_ON_ONE_LINE>);
    set('w', read_w);
    set('x', read_x);
    set('y', read_y);
    set('z', read_z);
  }
};

constexpr ReaderTable kReaders;

bool has_polar_word(const GcodeBlock* b) { return b->word_given[WORD_POLAR_RADIUS] || b->word_given[WORD_POLAR_ANGLE]; }

// Tells whether the line has a G code besides those of one or two named groups. Passing -1
// excludes no group, so the call then asks for any G code at all.
bool any_g_outside(const GcodeBlock* b, int group, int other = -1) {
  for (int g = 0; g < kGModalGroups; ++g)
    if (g != group && g != other && b->g_modes[g] != -1) return true;
  return false;
}

bool any_m_outside(const GcodeBlock* b, int group) {
  for (int m = 0; m < kMModalGroups; ++m)
    if (m != group && b->m_modes[m] != -1) return true;
  return false;
}

bool any_m(const GcodeBlock* b) { return any_m_outside(b, -1); }

bool is_integer(double v) { return !std::isnan(v) && std::fabs(v - std::nearbyint(v)) <= 0.0001; }

// Checks a control statement against the blocks open in the current call frame, without opening or
// closing any. The top of control_stack is the innermost block.
int check_control(GcodeBlock* b, InterpreterState* st) {
  const ControlEntry& c = b->control;
  if (c.kind == 0) return 0;
  if (st->mdi_mark) return GCODE_ERR_CONTROL_BLOCK_CANNOT_BE_USED_IN_MDI;
  if (c.label >= 100) return GCODE_ERR_CONTROL_BLOCK_WITH_ID_TOO_HIGH;
  // A call level outside the frame array falls back to frame 0, so the index below stays valid.
  const int32_t level = (st->call_level >= 0 && st->call_level < kCallLevels) ? st->call_level : 0;
  const CallFrame& f = st->call_frames[level];
  const ControlEntry* inner = f.control_count > 0 ? &f.control_stack[f.control_count - 1] : nullptr;
  switch (c.kind) {
    case 2:
    case 3:
      // A new while or if may not reuse the label of the block directly around it, since a
      // following end could not tell the two apart. Outer blocks are not compared.
      if (inner && inner->label == c.label) return GCODE_ERR_CONTROL_BLOCK_WITH_THE_SAME_ID_ALREADY_USED;
      return 0;
    case 4:
      // A break may leave several levels at once, so the search goes outward from the innermost
      // block. The first entry with this label has to be a while; finding an if there is an error.
      for (int32_t i = f.control_count - 1; i >= 0; --i)
        if (f.control_stack[i].label == c.label)
          return f.control_stack[i].kind == 2 ? 0 : GCODE_ERR_CONTROL_STATEMENT_END_FOUND_WITH_WRONG_ID;
      return GCODE_ERR_CONTROL_STATEMENT_END_FOUND_WITH_WRONG_ID;
    default:
      // End, else and elif have to name the innermost open block, which keeps the nesting proper.
      // With no block open there is nothing to compare and this check passes.
      if (inner && inner->label != c.label) return GCODE_ERR_CONTROL_STATEMENT_END_FOUND_WITH_WRONG_ID;
      return 0;
  }
}

}  // namespace

// Hands each word to the reader for its first character; the reader moves pos past what it
// consumed. The loop ends at the terminator or at the first error, which can leave the block
// partly filled.
int gcode_read_words(InterpreterState* st, const char* line, int pos) {
  GcodeBlock* b = &st->block;
  while (line[pos]) {
    const auto c = static_cast<unsigned char>(line[pos]);
    // The unsigned code is compared with 'z' before it is used as an index, so bytes above 127
    // cannot reach past the table.
    if (c > 'z' || !kReaders.readers[c]) return GCODE_ERR_BAD_CHARACTER_USED;
    if (int r = kReaders.readers[c](st, line, &pos, b)) return r;
  }
  return 0;
}

// Checks how the codes and words of one block combine and decides which motion it runs. It writes
// motion_to_run, motion and modal_words_off, and gcode_check_codes reads motion_to_run, so this
// has to come first. The first rule broken determines the error.
int gcode_check_block(GcodeBlock* b, InterpreterState* st) {
  const uint8_t* w = b->word_given;
  const int32_t* g = b->g_modes;
  const bool axis = gcode_has_axis_word(b);
  const bool polar = has_polar_word(b);
  // Label lines
  if (w[WORD_O] && (any_m(b) || any_g_outside(b, -1) || w[WORD_T] || w[WORD_F] || w[WORD_S] || w[WORD_H] || axis))
    return GCODE_ERR_SUB_DECLARATION_UNEXPECTED;
  // Argument lines
  if (g[G_GROUP_NON_MODAL] == 650) {
    if (any_m(b) || any_g_outside(b, G_GROUP_NON_MODAL)) return GCODE_ERR_G65_REQUIRES_ENTIRE_LINE_RESERVED;
    // Keeps the axis words, which are arguments here, from starting the modal motion further down.
    b->modal_words_off = 1;
  } else if (g[G_GROUP_MODAL_MACRO] == 660) {
    if (any_m(b) || any_g_outside(b, G_GROUP_MODAL_MACRO)) return GCODE_ERR_G66_REQUIRES_ENTIRE_LINE_RESERVED;
    b->modal_words_off = 1;
  } else if (g[G_GROUP_VENDOR] != -1) {
    if (any_m(b) || any_g_outside(b, G_GROUP_VENDOR))
      return GCODE_ERR_VENDOR_SPECIFIC_G_CODES_REQUIRE_ENTIRE_LINE_RESERVED;
    b->modal_words_off = 1;
  } else if (b->m_modes[M_GROUP_USER] != -1 || g[G_GROUP_USER] != -1) {
    if (any_m_outside(b, M_GROUP_USER) || any_g_outside(b, G_GROUP_USER))
      return GCODE_ERR_USER_MACRO_REQUIRES_ENTIRE_LINE_RESERVED;
    // If either setting allows arguments, all words are left to the macro. Otherwise the listed
    // words are refused; L and P are not in the list and stay usable.
    if (st->settings.user_m_code_arguments || st->settings.user_g_code_arguments) {
      b->modal_words_off = 1;
    } else {
      static const int kWords[] = {WORD_A, WORD_B, WORD_C, WORD_D, WORD_E, WORD_F, WORD_H,
                                   WORD_I, WORD_J, WORD_K, WORD_M, WORD_Q, WORD_R, WORD_S,
                                   WORD_T, WORD_U, WORD_V, WORD_W, WORD_X, WORD_Y, WORD_Z};
      for (int word : kWords)
        if (w[word]) return GCODE_ERR_USER_MACRO_REQUIRES_ENTIRE_LINE_RESERVED;
    }
  }
  // Polar words
  if (polar) {
    // Rows are indexed by plane number. Row 0 repeats plane 1 to keep the numbering direct.
    static const int kPlaneAxes[4][2] = {{0, 1}, {0, 1}, {1, 2}, {0, 2}};
    const int plane = (st->plane >= 1 && st->plane <= 3) ? st->plane : 1;
    // Both axes of the plane have to be enabled. The error is 209 plus the axis index, so those
    // three errors have to stay consecutive.
    for (int axis_index : kPlaneAxes[plane])
      if (!(st->axes_enabled & (1u << axis_index))) return 209 + axis_index;
    // Polar words already fix both axes of the plane, so a plain word for either would contradict
    // them. The third axis remains free, such as Z in plane 1.
    if (plane == 1 && (w[WORD_X] || w[WORD_Y]))
      return GCODE_ERR_CANNOT_SPECIFY_X_Y_WITH_POLAR_COORDINATES_WHILE_IN_X_Y_PLANE;
    if (plane == 2 && (w[WORD_Y] || w[WORD_Z]))
      return GCODE_ERR_CANNOT_SPECIFY_Y_Z_WITH_POLAR_COORDINATES_WHILE_IN_Y_Z_PLANE;
    if (plane == 3 && (w[WORD_X] || w[WORD_Z]))
      return GCODE_ERR_CANNOT_SPECIFY_X_Z_WITH_POLAR_COORDINATES_WHILE_IN_X_Z_PLANE;
  }
  // Motion of the block
  const int32_t motion = g[G_GROUP_MOTION] != -1 ? g[G_GROUP_MOTION] : (g[G_GROUP_NON_MODAL] == 90 ? 90 : -1);
  // These codes use the axis words themselves, so words on their lines must not be taken as a move
  // in the modal motion. needs_axes below picks out those that make no sense without an axis word.
  const bool axis_g0 = g[G_GROUP_NON_MODAL] == 90 || g[G_GROUP_NON_MODAL] == 100 || g[G_GROUP_NON_MODAL] == 280 ||
                       g[G_GROUP_NON_MODAL] == 300 || g[G_GROUP_NON_MODAL] == 520 || g[G_GROUP_NON_MODAL] == 650 ||
                       g[G_GROUP_NON_MODAL] == 920 || g[G_GROUP_VENDOR] == 1000;
  const bool needs_axes = g[G_GROUP_NON_MODAL] == 520 || g[G_GROUP_NON_MODAL] == 920 || g[G_GROUP_NON_MODAL] == 90;
  if (motion == -1) {
    if (axis_g0) {
      if (polar && g[G_GROUP_NON_MODAL] == 920) return GCODE_ERR_POLAR_COORDINATES_CAN_BE_USED_ONLY_FOR_MOTION;
      if (needs_axes && !axis) return GCODE_ERR_ALL_AXES_MISSING;
    } else if (axis || polar) {
      // Codes from other groups that also take the axis words for themselves. Without one of them,
      // axis or polar words run the motion still active from earlier lines: after a G1, a lone X10
      // sets motion_to_run to 10. With no active motion, or after G80, that is an error.
      const bool free = g[G_GROUP_TOOL_LENGTH] == 431 || g[G_GROUP_TOOL_LENGTH] == 437 || g[G_GROUP_ROTATION] == 680 ||
                        g[G_GROUP_ROTATION] == 682 || g[G_GROUP_SCALING] == 510 || b->modal_words_off;
      if (!free) {
        if (st->motion_mode == -1 || st->motion_mode == 800)
          return GCODE_ERR_CANNOT_USE_AXIS_VALUES_WITHOUT_A_G_CODE_THAT_USES_THEM;
        b->motion_to_run = st->motion_mode;
      }
    } else if ((w[WORD_I] || w[WORD_J] || w[WORD_K]) && (st->motion_mode == 20 || st->motion_mode == 30)) {
      // An arc can be given by its center alone, so I, J or K is enough to repeat a modal G2 or
      // G3.
      b->motion_to_run = st->motion_mode;
    }
  } else if (motion == 800) {
    if (axis && !axis_g0) return GCODE_ERR_CANNOT_USE_AXIS_VALUES_WITH_G80;
    if (polar && g[G_GROUP_NON_MODAL] == 920) return GCODE_ERR_POLAR_COORDINATES_CAN_BE_USED_ONLY_FOR_MOTION;
    if (needs_axes && !axis) return GCODE_ERR_ALL_AXES_MISSING;
    b->motion_to_run = 800;
  } else {
    if (polar && g[G_GROUP_NON_MODAL] == 920) return GCODE_ERR_POLAR_COORDINATES_CAN_BE_USED_ONLY_FOR_MOTION;
    if (g[G_GROUP_MOTION] != -1 && g[G_GROUP_NON_MODAL] == 90)
      return GCODE_ERR_CANNOT_USE_TWO_G_CODES_THAT_BOTH_USE_AXIS_VALUES;
    // G0 to G3 may stand alone to select the mode. Any other motion, G9 included, needs at least
    // one axis or polar word.
    if (!axis && !polar && !(motion == 0 || motion == 10 || motion == 20 || motion == 30))
      return GCODE_ERR_ALL_AXES_MISSING;
    b->motion_to_run = motion;
  }
  // Looks at codes written on this line and not at the modal motion, so a G51 or G68 is still
  // accepted while an earlier G1 is active.
  const bool g0_to_g3 = g[G_GROUP_MOTION] == 0 || g[G_GROUP_MOTION] == 10 || g[G_GROUP_MOTION] == 20 ||
                        g[G_GROUP_MOTION] == 30 || g[G_GROUP_NON_MODAL] == 90;
  if (g[G_GROUP_SCALING] == 510) {
    const bool ijk = w[WORD_I] || w[WORD_J] || w[WORD_K];
    if (!ijk && !w[WORD_P]) return GCODE_ERR_G51_WITH_NO_ARGUMENTS;
    if (ijk && w[WORD_P]) return GCODE_ERR_G51_WITH_BOTH_I_J_K_AND_P;
    if (g0_to_g3) return GCODE_ERR_G51_CANNOT_BE_IN_SAME_LINE_OF_A_MOVEMENT_G_CODE;
  }
  if (g[G_GROUP_ROTATION] == 680) {
    if (!w[WORD_R]) return GCODE_ERR_R_WORD_MISSING;
    if (g0_to_g3) return GCODE_ERR_G68_CANNOT_BE_IN_SAME_LINE_OF_A_MOVEMENT_G_CODE;
  }
  // Catches polar words on lines where another code claimed the words and no motion was chosen,
  // for instance with G51.
  if (polar && b->motion_to_run == -1) return GCODE_ERR_POLAR_COORDINATES_CAN_BE_USED_ONLY_FOR_MOTION;
  b->motion = b->motion_to_run;
  // Control-flow items
  return check_control(b, st);
}

// Checks the values each code needs, using the motion chosen by gcode_check_block. It changes
// neither the block nor the state, and returns the first error found.
int gcode_check_codes(GcodeBlock* b, InterpreterState* st) {
  const uint8_t* w = b->word_given;
  const double* v = b->word_value;
  const int32_t* g = b->g_modes;
  const int32_t* m = b->m_modes;
  const CompilerSettings& s = st->settings;
  const bool quoted_p = w[WORD_P] && b->p_text[0] != '\0';
  // P word: given (263), an integer (198), not negative (129), at most `high` (139).
  auto check_p = [&](int64_t low, int64_t high, bool negative_check) -> int {
    if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
    if (!is_integer(v[WORD_P])) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
    const double p = std::nearbyint(v[WORD_P]);
    if (negative_check && p < 0) return GCODE_ERR_NEGATIVE_P_WORD_USED;
    if (p < static_cast<double>(low) || p > static_cast<double>(high)) return GCODE_ERR_P_VALUE_OUT_OF_RANGE;
    return 0;
  };
  if (g[G_GROUP_NON_MODAL] == 40 && !w[WORD_P]) return GCODE_ERR_P_WORD_MISSING;
  if (g[G_GROUP_NON_MODAL] == 90 && (gcode_modal_macro_active(st) || g[G_GROUP_MODAL_MACRO] == 660))
    return GCODE_ERR_CANNOT_SPECIFY_MOTION_IN_THE_SAME_LEVEL_OF_G66;
  switch (g[G_GROUP_NON_MODAL]) {
    case -1:
    case 40:
    case 90:
    case 280:
    case 281:
    case 300:
    case 301:
    case 520:
    case 920:
    case 921:
    case 922:
    case 923: break;
    case 100: {
      if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
      if (!is_integer(v[WORD_P])) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
      if (!w[WORD_L]) return GCODE_ERR_L_PARAM_MISSING;
      if (!is_integer(v[WORD_L])) return GCODE_ERR_L_VALUE_NOT_AN_INTEGER;
      const int32_t l = gcode_rounded(v[WORD_L]);  // 0, no valid L, beyond 32 bits
      if (l != 1 && l != 2 && l != 10 && l != 20 && l != 100 && l != 101)
        return GCODE_ERR_G10_DOES_NOT_HAVE_A_VALID_L_VALUE;
      const double p = std::nearbyint(v[WORD_P]);
      // L2 and L20 take P from 0 to 9, L1 and L10 need at least 1, and for L100 and L101 the size
      // of P is not limited here.
      if ((l == 2 || l == 20) && (p < 0 || p > 9)) return GCODE_ERR_P_VALUE_OUT_OF_RANGE;
      if ((l == 1 || l == 10) && p < 1) return GCODE_ERR_P_VALUE_OUT_OF_RANGE;
      break;
    }
    case 530: {
      // Uses the motion that will run, so G53 may rely on a modal G0 or G1. For the distance mode
      // a code on the line goes first: G91 is refused, and a G90 makes the line valid even if
      // incremental mode was active.
      const int32_t mo = b->motion_to_run;
      if (!(mo == 0 || mo == 10 || (mo >= 382 && mo <= 385))) return GCODE_ERR_MUST_USE_G0_G1_OR_G38_WITH_G53;
      if (g[G_GROUP_DISTANCE] == 910 || (g[G_GROUP_DISTANCE] == -1 && st->distance_mode == 1))
        return GCODE_ERR_CANNOT_USE_G53_INCREMENTAL;
      break;
    }
    case 650:
      if (!w[WORD_P] && !quoted_p) return GCODE_ERR_P_PARAM_MISSING;
      if (w[WORD_P] && !quoted_p && !is_integer(v[WORD_P])) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
      break;
    default: return GCODE_ERR_BAD_G_CODE_MODAL_GROUP_0;
  }
  const int32_t motion = b->motion_to_run;
  if (motion != -1 && motion != 800) {
    for (int i = 0; i < 3; ++i) {
      // Relies on A, B and C being consecutive word numbers. An indexing axis moves with G0 and by
      // itself: "G0 B90" passes, while "G1 B90" and "G0 B90 X1" are errors.
      if (s.locking_indexer[i] == -1 || !w[WORD_A + i]) continue;
      if (motion != 0) return GCODE_ERR_INDEXING_AXIS_CAN_BE_MOVED_ONLY_WITH_G0;
      const bool other = w[WORD_X] || w[WORD_Y] || w[WORD_Z] || (i != 0 && w[WORD_A]) || (i != 1 && w[WORD_B]) ||
                         (i != 2 && w[WORD_C]);
      if (other) return GCODE_ERR_INDEXING_AXIS_CAN_BE_MOVED_ONLY_ALONE;
    }
    // a motion code written on the line; axis words alone run the modal macro's motion
    if (g[G_GROUP_MOTION] != -1 && (gcode_modal_macro_active(st) || g[G_GROUP_MODAL_MACRO] == 660))
      return GCODE_ERR_CANNOT_SPECIFY_MOTION_IN_THE_SAME_LEVEL_OF_G66;
  }
  if (g[G_GROUP_TOOL_LENGTH] == 431 || g[G_GROUP_TOOL_LENGTH] == 437)
    if (int r = gcode_check_axis_words_mask(b, st->grouped_axes)) return r;
  if ((g[G_GROUP_TOOL_LENGTH] == 430 || g[G_GROUP_TOOL_LENGTH] == 431 || g[G_GROUP_TOOL_LENGTH] == 432) &&
      st->rtcp_mode)
    return GCODE_ERR_DISABLE_TOOL_COMPENSATION_BEFORE_SWITCHING_MODE;
  if (g[G_GROUP_TOOL_LENGTH] == 434 || g[G_GROUP_TOOL_LENGTH] == 437) {
    if (!s.rtcp_allowed) return GCODE_ERR_RTCP_NOT_SUPPORTED;
    const int32_t active = st->active_g_codes[G_GROUP_TOOL_LENGTH];
    if (active == 430 || active == 431 || active == 432)
      return GCODE_ERR_DISABLE_TOOL_COMPENSATION_BEFORE_SWITCHING_MODE;
  }
  if (g[G_GROUP_MODAL_MACRO] == 660) {
    if (!w[WORD_P] || !is_integer(v[WORD_P])) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
    if (gcode_modal_macro_active(st)) return GCODE_ERR_NESTED_G66_NOT_ALLOWED;
  }
  if (g[G_GROUP_VENDOR] != -1) {
    const int32_t code = g[G_GROUP_VENDOR];
    if (code == 1000) {
      if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
      if (!is_integer(v[WORD_P])) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
      // Returns before the word table below, so G100 does not limit which other words may be
      // present.
      return 0;
    }
    if (code == 1010) {
      if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
      if (!is_integer(v[WORD_P])) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
      const double p = std::nearbyint(v[WORD_P]);
      // P is a bit mask of axes and may contain enabled ones only. With axes_enabled at 7, P5
      // selects bits 0 and 2 and passes, while P8 asks for bit 3 and is refused. The range is
      // tested first so that the conversion to unsigned is valid.
      if (p < 0 || p > 65535 || (static_cast<uint32_t>(p) & ~static_cast<uint32_t>(st->axes_enabled)))
        return GCODE_ERR_P_VALUE_OUT_OF_RANGE;
    }
    if (code == 1020 && w[WORD_P] && (!is_integer(v[WORD_P]) || v[WORD_P] < -0.0001))
      return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
    if (code == 1030 && !w[WORD_V]) return GCODE_ERR_V_PARAM_MISSING;
    if (code == 1040) {
      if (!w[WORD_A]) return GCODE_ERR_A_PARAM_MISSING;
      if (v[WORD_A] < 0) return GCODE_ERR_A_PARAM_OUT_OF_RANGE;
      if (!w[WORD_D]) return GCODE_ERR_D_PARAM_MISSING;
      if (v[WORD_D] < 0) return GCODE_ERR_D_PARAM_OUT_OF_RANGE;
      // The negated range test also refuses NaN, which a pair of "less than" and "greater than"
      // tests would let through.
      if (w[WORD_J] && !(v[WORD_J] >= 0 && v[WORD_J] <= 100)) return GCODE_ERR_J_PARAM_OUT_OF_RANGE;
    }
    if (code == 1050 && !w[WORD_A]) return GCODE_ERR_A_PARAM_MISSING;
    const bool k104_105 = code == 1040 || code == 1050;
    const bool k105 = code == 1050;
    // One row per word with its error and whether this code may use it. Rows are tried in order,
    // so with several misplaced words the first row decides the error. G105 accepts most of the
    // words, G104 just A, D and J.
    const struct {
      int word;
      int error;
      bool allowed;
    } kWords[] = {{WORD_A, GCODE_ERR_A_WORD_WITH_NO_G_CODE_THAT_USES_IT, k104_105},
                  {WORD_B, GCODE_ERR_B_WORD_WITH_NO_G_CODE_THAT_USES_IT, k105},
                  {WORD_C, GCODE_ERR_C_WORD_WITH_NO_G_CODE_THAT_USES_IT, k105},
                  {WORD_E, GCODE_ERR_E_WORD_WITH_NO_G_CODE_THAT_USES_IT, k105},
                  {WORD_F, GCODE_ERR_F_WORD_WITH_NO_G_CODE_THAT_USES_IT, k105},
                  {WORD_H, GCODE_ERR_H_WORD_WITH_NO_G_CODE_THAT_USES_IT, k105},
                  {WORD_I, GCODE_ERR_I_WORD_WITH_NO_G_CODE_THAT_USES_IT, k105},
                  {WORD_K, GCODE_ERR_K_WORD_WITH_NO_G_CODE_THAT_USES_IT, k105},
                  {WORD_U, GCODE_ERR_U_WORD_WITH_NO_G_CODE_THAT_USES_IT, k105},
                  {WORD_W, GCODE_ERR_W_WORD_WITH_NO_G_CODE_THAT_USES_IT, k105},
                  {WORD_D, GCODE_ERR_D_WORD_WITH_NO_G_CODE_THAT_USES_IT, k104_105},
                  {WORD_J, GCODE_ERR_J_WORD_WITH_NO_G_CODE_THAT_USES_IT, k104_105},
                  {WORD_V, GCODE_ERR_V_WORD_WITH_NO_G_CODE_THAT_USES_IT, code == 1030 || k105},
                  {WORD_L, GCODE_ERR_L_WORD_WITH_NO_G_CODE_THAT_USES_IT, false},
                  {WORD_P, GCODE_ERR_P_WORD_WITH_NO_G_CODE_THAT_USES_IT, code == 1010 || code == 1020},
                  {WORD_Q, GCODE_ERR_Q_WORD_WITH_NO_G_CODE_THAT_USES_IT, false},
                  {WORD_R, GCODE_ERR_R_WORD_WITH_NO_G_CODE_THAT_USES_IT, false},
                  {WORD_S, GCODE_ERR_S_WORD_WITH_NO_G_CODE_THAT_USES_IT, false},
                  {WORD_T, GCODE_ERR_T_WORD_WITH_NO_G_CODE_THAT_USES_IT, false},
                  {WORD_X, GCODE_ERR_X_WORD_WITH_NO_G_CODE_THAT_USES_IT, false},
                  {WORD_Y, GCODE_ERR_Y_WORD_WITH_NO_G_CODE_THAT_USES_IT, false},
                  {WORD_Z, GCODE_ERR_Z_WORD_WITH_NO_G_CODE_THAT_USES_IT, false}};
    for (const auto& e : kWords)
      if (w[e.word] && !e.allowed) return e.error;
  }
  if (motion == 20 || motion == 30) {
    if (int r = gcode_check_axis_words_mask(b, st->grouped_axes)) return r;
    static const int kPlaneAxes[4][2] = {{0, 1}, {0, 1}, {1, 2}, {0, 2}};
    if (st->plane < 1 || st->plane > 3) return GCODE_ERR_PLANE_NOT_XY_YZ_OR_XZ;
    // An arc moves both axes of its plane even if one is not written, so both have to be in
    // grouped_axes. Plane 3, for example, needs bits 0 and 2.
    for (int a : kPlaneAxes[st->plane])
      if (!(st->grouped_axes & (1u << a))) return GCODE_ERR_ARC_PLANE_REQUIRES_AN_AXIS_NOT_ENABLED;
  } else if ((motion != -1 && motion != 800) || g[G_GROUP_NON_MODAL] == 280 || g[G_GROUP_NON_MODAL] == 300) {
    if (int r = gcode_check_axis_words_mask(b, st->grouped_axes)) return r;
  }
  if (b->m_count > 4) return GCODE_ERR_TOO_MANY_M_CODES_ON_LINE;
  // Inputs and outputs are numbered from 1 up to the configured count. With a count of 0 every P
  // is refused.
  auto io_p = [&](uint32_t count) -> int {
    if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
    if (!is_integer(v[WORD_P])) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
    const double p = std::nearbyint(v[WORD_P]);
    if (p < 0) return GCODE_ERR_NEGATIVE_P_WORD_USED;
    if (p < 1 || p > static_cast<double>(count)) return GCODE_ERR_P_VALUE_OUT_OF_RANGE;
    return 0;
  };
  switch (m[M_GROUP_IO]) {
    case 62:
    case 63:
      if (int r = io_p(s.digital_outputs)) return r;
      break;
    case 66: {
      if (int r = io_p(s.digital_inputs)) return r;
      if (!w[WORD_L]) return GCODE_ERR_L_PARAM_MISSING;
      if (!is_integer(v[WORD_L])) return GCODE_ERR_L_VALUE_NOT_AN_INTEGER;
      const double l = std::nearbyint(v[WORD_L]);
      if (!((l >= 0 && l <= 4) || (l >= 10 && l <= 13))) return GCODE_ERR_L_VALUE_OUT_OF_RANGE_WITH_M66;
      break;
    }
    case 67:
      if (int r = io_p(s.analog_inputs)) return r;
      break;
    case 68:
      if (int r = io_p(s.analog_outputs)) return r;
      if (!w[WORD_Q]) return GCODE_ERR_Q_PARAM_MISSING;
      if (!(v[WORD_Q] >= -100 && v[WORD_Q] <= 100)) return GCODE_ERR_Q_PARAM_OUT_OF_RANGE;
      break;
    case 166:
    case 167:
      // The upper bound makes sure P fits an int32_t. The lower bound has no effect, as negative
      // values are refused before it is tested.
      if (int r = check_p(INT32_MIN, INT32_MAX, true)) return r;
      break;
    default: break;
  }
  if (m[M_GROUP_SPINDLE] == 19) {
    if (!w[WORD_R]) return GCODE_ERR_R_PARAM_MISSING;
    if (!(v[WORD_R] >= 0 && v[WORD_R] <= 360)) return GCODE_ERR_INVALID_R_NUMBER;
    if (w[WORD_P]) {
      if (!is_integer(v[WORD_P])) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
      const double p = std::nearbyint(v[WORD_P]);
      if (p < 0 || p > 2) return GCODE_ERR_INVALID_P_NUMBER;
    }
  }
  if (m[M_GROUP_AXES] == 34 || m[M_GROUP_AXES] == 35) {
    if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
    const double p = std::nearbyint(v[WORD_P]);
    // The tests run left to right, so the shift is reached with an axis index from 0 to 15 only. A
    // disabled axis gives the same error as a value that is not an integer.
    if (!is_integer(v[WORD_P]) || p < 0 || p > 15 || !(st->axes_enabled & (1u << static_cast<int>(p))))
      return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
  }
  if (m[M_GROUP_AXES] == 36 || m[M_GROUP_AXES] == 37) {
    if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
    if (!is_integer(v[WORD_P])) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
  }
  if (m[M_GROUP_SUBPROGRAM] == 98) {
    if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
    // A quoted P names the program by text, so the number tests do not apply to it.
    if (!quoted_p) {
      if (!is_integer(v[WORD_P])) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
      if (v[WORD_P] < 0) return GCODE_ERR_NEGATIVE_P_WORD_USED;
    }
    if (w[WORD_L]) {
      if (!is_integer(v[WORD_L])) return GCODE_ERR_L_VALUE_NOT_AN_INTEGER;
      if (v[WORD_L] < 0) return GCODE_ERR_NEGATIVE_L_WORD_USED;
    }
  }
  if (m[M_GROUP_USER_MESSAGES] == 109 || m[M_GROUP_USER_MESSAGES] == 120) {
    if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
    if (w[WORD_Q]) {
      if (!is_integer(v[WORD_Q])) return GCODE_ERR_Q_VALUE_NOT_AN_INTEGER;
      const double q = std::nearbyint(v[WORD_Q]);
      // Q -1 is accepted with M109 but not with M120. For both, 0 to 4 and everything from 100 up
      // is valid, and 5 to 99 is refused.
      const bool ok = (q == -1 && m[M_GROUP_USER_MESSAGES] == 109) || (q >= 0 && q <= 4) || q >= 100;
      if (!ok) return GCODE_ERR_INVALID_Q_NUMBER;
    }
  }
  return 0;
}

// Takes one program line to a checked block: copy, trim, normalise, reset the block, read the
// words, then run the checks. Each step relies on the one before, and the first error ends the
// work. A return of 0 or an error from the last check means that all words were read.
int gcode_read_line(InterpreterState* st, const char* text, size_t length) {
  if (!text) text = "";
  gcode_probe_takeover(st);
  if (st->mdi_mark && std::strlen(text) > 255) return GCODE_ERR_COMMAND_EXCEEDS_MAXIMUM_PERMITTED_LENGTH;
  // The block reader hands over the raw line itself: it is only cut to its buffer, not copied onto itself.
  constexpr size_t kMost = sizeof(st->raw_line) - 1;
  size_t n = text != st->raw_line ? mk_copy_text(st->raw_line, sizeof(st->raw_line), text)
             : length <= kMost    ? length
                                  : strnlen(text, kMost);
  st->raw_line[n] = '\0';
  // raw_line keeps the text as it was written, while trimming and normalising change the copy in
  // st->line.
  std::memcpy(st->line, st->raw_line, n + 1);
  while (n > 0 &&
         (st->line[n - 1] == ' ' || st->line[n - 1] == '\t' || st->line[n - 1] == '\r' || st->line[n - 1] == '\n'))
    st->line[--n] = '\0';
  if (int r = gcode_normalize_line(st->line)) return r;
  const char* line = st->line;
  // Returned before the block is reset, so an empty or deleted line leaves the previous block in
  // place. A line starting with '/' is skipped when block_delete is on; otherwise the slash is
  // passed over below and the rest is read normally.
  if (line[0] == '\0' || (line[0] == '/' && (line[1] == '\0' || st->block_delete))) return GCODE_NO_BLOCK;
  GcodeBlock* b = &st->block;
  gcode_block_reset(b, st);
  int pos = line[0] == '/' ? 1 : 0;
  if (line[pos] == 'n') {
    ++pos;
    int32_t number;
    if (int r = gcode_parse_label_digits(line, &pos, &number)) return r;
    b->line_number = number;
  }
  if (int r = gcode_read_words(st, line, pos)) return r;
  if (int r = gcode_check_block(b, st)) return r;
  if (int r = gcode_check_codes(b, st)) return r;
  return gcode_check_words(b);
}
