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
int read_real(InterpreterState* st, const char* line, int* pos, GcodeBlock* b, int word, int duplicate) {
  ++*pos;
  if (b->word_given[word]) return duplicate;
  double v;
  if (int r = gcode_parse_value(st, GCODE_TOP_LEVEL, line, pos, &v)) return r;
  b->word_given[word] = 1;
  if (word == WORD_POLAR_RADIUS)
    b->polar_radius = v;
  else if (word == WORD_POLAR_ANGLE)
    b->polar_angle = v;
  else
    b->word_value[word] = v;
  return 0;
}

void mark_call(GcodeBlock* b) {
  b->argument_line = 1;
  b->call_line = 1;
  b->words_are_arguments = 1;
}

int put_m99(GcodeBlock* b) {
  if (b->m_modes[10] != -1) return 169;
  b->m_modes[10] = 99;
  ++b->m_count;
  return 0;
}

// Condition in square brackets at pos.
int read_condition(InterpreterState* st, const char* line, int* pos, double* value, int missing) {
  if (line[*pos] != '[') return missing;
  return gcode_eval_bracket(st, line, pos, value);
}

int read_a(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_real(st, l, p, b, WORD_A, 102); }
int read_d(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_real(st, l, p, b, WORD_D, 105); }
int read_f(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_real(st, l, p, b, WORD_F, 106); }
int read_h(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_real(st, l, p, b, WORD_H, 107); }
int read_j(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_real(st, l, p, b, WORD_J, 109); }
int read_k(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_real(st, l, p, b, WORD_K, 110); }
int read_q(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_real(st, l, p, b, WORD_Q, 113); }
int read_s(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_real(st, l, p, b, WORD_S, 115); }
int read_u(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_real(st, l, p, b, WORD_U, 267); }
int read_v(InterpreterState* st, const char* l, int* p, GcodeBlock* b) { return read_real(st, l, p, b, WORD_V, 268); }

int read_l(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (int r = read_real(st, l, p, b, WORD_L, 111)) return r;
  return b->word_value[WORD_L] < 0 ? 126 : 0;
}

int read_t(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (int r = read_real(st, l, p, b, WORD_T, 116)) return r;
  return b->word_value[WORD_T] < 0 ? 131 : 0;
}

int read_at(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  return read_real(st, l, p, b, WORD_POLAR_RADIUS, 231);
}

int read_caret(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  return read_real(st, l, p, b, WORD_POLAR_ANGLE, 232);
}

// X, Y, Z: in polar mode (not on an argument line) the plane's axes fill the polar words.
int read_axis(InterpreterState* st, const char* l, int* p, GcodeBlock* b, int axis) {
  static const int kWord[3] = {WORD_X, WORD_Y, WORD_Z};
  const int duplicate = 117 + axis;
  int polar_word = -1;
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
    b->control.kind = 4;
    b->control.label = label;
    return 0;
  }
  return read_real(st, l, p, b, WORD_B, 103);
}

int read_c(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (gcode_starts_with(l, *p, "call")) {
    *p += 4;
    if (b->g_modes[0] != -1) return 168;
    b->g_modes[0] = 650;
    mark_call(b);
    return 0;
  }
  return read_real(st, l, p, b, WORD_C, 104);
}

int read_e(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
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
    if (int r = read_condition(st, l, p, &cond, 273)) return r;
    if (!gcode_starts_with(l, *p, "then") || !gcode_is_digit(l[*p + 4])) return 225;
    *p += 4;
    int32_t label;
    if (int r = gcode_parse_label_digits(l, p, &label)) return r;
    if (!gcode_rest_is_comment(l + *p)) return 208;
    b->control.kind = 6;
    b->control.label = label;
    b->control.condition = cond;
    return 0;
  }
  return read_real(st, l, p, b, WORD_E, 271);
}

// Line number of a goto: an integer, not negative, with at most a comment after it.
int read_goto_target(InterpreterState* st, const char* l, int* p, int32_t* line) {
  if (int r = gcode_parse_integer(st, l, p, line)) return r;
  if (*line < 0) return 275;
  if (!gcode_rest_is_comment(l + *p)) return 274;
  return 0;
}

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
  if (int r = gcode_parse_value(st, GCODE_TOP_LEVEL, l, p, &v)) return r;
  if (v < 0) return 124;
  const double scaled = v * 10;
  if (!(scaled < 2.0e9)) return 84;
  const double f = std::floor(scaled);
  int32_t code;
  if (scaled - f > 0.999)
    code = static_cast<int32_t>(f) + 1;
  else if (scaled - f > 0.001)
    return 84;
  else
    code = static_cast<int32_t>(f);
  if (code >= 2000) {
    if (b->g_modes[19] != -1) return 168;
    b->g_modes[19] = code;
    mark_call(b);
    return 0;
  }
  if (code >= 1060) return 84;
  const int group = gcode_g_group(code);
  if (group < 0) return 173;
  if (b->g_modes[group] != -1) {
    if (group != 1) return 168;
    if (code == 800) return 0;  // G80 after another motion code is ignored
    if (b->g_modes[1] != 800) return 168;
  }
  switch (group) {
    case 0:
      if (code == 650) mark_call(b);
      break;
    case 17: b->polar_mode = code == 160 ? 1 : 0; break;
    case 18:
      if (code == 660) mark_call(b);
      break;
    case 20:
      b->argument_line = 1;
      b->words_are_arguments = 1;
      break;
    default: break;
  }
  b->g_modes[group] = code;
  return 0;
}

int read_i(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (!gcode_starts_with(l, *p, "if")) return read_real(st, l, p, b, WORD_I, 108);
  *p += 2;
  double cond;
  if (int r = read_condition(st, l, p, &cond, 273)) return r;
  const bool truth = std::isnan(cond) || std::trunc(cond) != 0;
  if (gcode_starts_with(l, *p, "then")) {
    *p += 4;
    if (gcode_is_digit(l[*p])) {
      int32_t label;
      if (int r = gcode_parse_label_digits(l, p, &label)) return r;
      if (!gcode_rest_is_comment(l + *p)) return 208;
      b->control.kind = 3;
      b->control.label = label;
      b->control.condition = cond;
      return 0;
    }
    if (!truth) *p += static_cast<int>(std::strlen(l + *p));  // the rest of the line is skipped
    return 0;
  }
  if (gcode_starts_with(l, *p, "goto")) {
    *p += 4;
    int32_t target;
    if (int r = read_goto_target(st, l, p, &target)) return r;
    if (truth) b->goto_line = target;
    return 0;
  }
  if (gcode_starts_with(l, *p, "break")) {
    *p += 5;
    int32_t label;
    if (int r = gcode_parse_integer(st, l, p, &label)) return r;
    if (!gcode_rest_is_comment(l + *p)) return 260;
    if (truth) {
      b->control.kind = 4;
      b->control.label = label;
    }
    return 0;
  }
  return 314;
}

int read_m(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (b->argument_line) return read_real(st, l, p, b, WORD_M, 266);
  ++*p;
  double v;
  if (int r = gcode_parse_value(st, GCODE_TOP_LEVEL, l, p, &v)) return r;
  const double rounded = std::nearbyint(v);
  if (std::isnan(v) || std::fabs(v - rounded) > 0.0001) return 270;
  if (rounded < 0) return 127;
  if (rounded > 299) return 100;
  const int32_t code = static_cast<int32_t>(rounded);
  const int group = gcode_m_group(code);
  if (group < 0) return 174;
  if (b->m_modes[group] != -1) return 169;
  b->m_modes[group] = code;
  ++b->m_count;
  if (group == 12) mark_call(b);
  return 0;
}

int read_o(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  ++*p;
  double v;
  if (int r = gcode_parse_value(st, GCODE_NESTED, l, p, &v)) return r;
  if (std::isnan(v)) return 135;
  double f = std::floor(v);
  if (v - f > 0.9999)
    f += 1;
  else if (v - f > 0.0001)
    return 135;
  if (f < 0) return 204;
  b->word_given[WORD_O] = 1;
  b->word_value[WORD_O] = f;
  return 0;
}

int read_p(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (b->word_given[WORD_P]) return 112;
  if (l[*p + 1] == '"') {
    int q = *p + 2;
    int n = 0;
    while (l[q] != '"') {
      if (l[q] == '\0' || n >= kLineBuffer - 1) return 261;
      b->p_text[n++] = l[q++];
    }
    b->p_text[n] = '\0';
    *p = q + 1;
    b->word_given[WORD_P] = 1;
    b->word_value[WORD_P] = 0;
    return 0;
  }
  if (int r = read_real(st, l, p, b, WORD_P, 112)) return r;
  const double v = b->word_value[WORD_P];
  return (std::isnan(v) || v < 0) ? 129 : 0;
}

int read_r(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (gcode_starts_with(l, *p, "return")) {
    *p += 6;
    return put_m99(b);
  }
  return read_real(st, l, p, b, WORD_R, 114);
}

int read_w(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  if (!gcode_starts_with(l, *p, "while")) return read_real(st, l, p, b, WORD_W, 269);
  *p += 5;
  double cond;
  if (int r = read_condition(st, l, p, &cond, 249)) return r;
  if (!gcode_starts_with(l, *p, "do")) return 250;
  *p += 2;
  int32_t label;
  if (int r = gcode_parse_label_digits(l, p, &label)) return r;
  b->control.kind = 2;
  b->control.label = label;
  b->control.condition = cond;
  return 0;
}

int read_comment(InterpreterState*, const char* l, int* p, GcodeBlock* b) {
  const char* start = l + *p + 1;
  const char* end = std::strchr(start, ')');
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

int read_assignment(InterpreterState* st, const char* l, int* p, GcodeBlock* b) {
  const char next = l[*p + 1];
  if (next == '<' || (next >= 'a' && next <= 'z')) {
    ++*p;
    char name[kLineBuffer];
    if (int r = gcode_parse_param_name(st, l, p, name, sizeof(name))) return r;
    if (name[0] != '_') {
      if (NamedParamEntry** link = named_param_table_find(&st->global_names, name)) {
        const auto* v = static_cast<const GlobalNamedValue*>((*link)->value);
        if (v->flags & 1u) return 258;
      }
    }
    if (l[*p] != '=') return 77;
    ++*p;
    double value;
    if (int r = gcode_parse_value(st, GCODE_NESTED, l, p, &value)) return r;
    const size_t length = std::strlen(name) + 1;
    if (b->named_count >= kBlockNamedAssignments || b->name_free + length > b->name_end) return 339;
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
  if (number < 0 || number >= kNumberedParameters) return 142;
  if (gcode_parameter_read_only(number)) return 258;
  if (l[*p] != '=') return 77;
  ++*p;
  double value;
  if (int r = gcode_parse_value(st, GCODE_NESTED, l, p, &value)) return r;
  if (b->numbered_count >= kBlockNumberedAssignments) return 339;
  b->numbered[b->numbered_count].number = number;
  b->numbered[b->numbered_count].value = value;
  ++b->numbered_count;
  return 0;
}

struct ReaderTable {
  WordReader readers[123];
  constexpr ReaderTable() : readers() {
    readers['#'] = read_assignment;
    readers['('] = read_comment;
    readers[';'] = read_semicolon;
    readers['@'] = read_at;
    readers['^'] = read_caret;
    readers['a'] = read_a;
    readers['b'] = read_b;
    readers['c'] = read_c;
    readers['d'] = read_d;
    readers['e'] = read_e;
    readers['f'] = read_f;
    readers['g'] = read_g;
    readers['h'] = read_h;
    readers['i'] = read_i;
    readers['j'] = read_j;
    readers['k'] = read_k;
    readers['l'] = read_l;
    readers['m'] = read_m;
    readers['o'] = read_o;
    readers['p'] = read_p;
    readers['q'] = read_q;
    readers['r'] = read_r;
    readers['s'] = read_s;
    readers['t'] = read_t;
    readers['u'] = read_u;
    readers['v'] = read_v;
    readers['w'] = read_w;
    readers['x'] = read_x;
    readers['y'] = read_y;
    readers['z'] = read_z;
  }
};

constexpr ReaderTable kReaders;

bool has_polar_word(const GcodeBlock* b) { return b->word_given[WORD_POLAR_RADIUS] || b->word_given[WORD_POLAR_ANGLE]; }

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

int check_control(GcodeBlock* b, InterpreterState* st) {
  const ControlEntry& c = b->control;
  if (c.kind == 0) return 0;
  if (st->mdi_mark) return 259;
  if (c.label >= 100) return 251;
  const int32_t level = (st->call_level >= 0 && st->call_level < kCallLevels) ? st->call_level : 0;
  const CallFrame& f = st->call_frames[level];
  const ControlEntry* inner = f.control_count > 0 ? &f.control_stack[f.control_count - 1] : nullptr;
  switch (c.kind) {
    case 2:
    case 3:
      if (inner && inner->label == c.label) return 252;
      return 0;
    case 4:
      for (int32_t i = f.control_count - 1; i >= 0; --i)
        if (f.control_stack[i].label == c.label) return f.control_stack[i].kind == 2 ? 0 : 255;
      return 255;
    default:
      if (inner && inner->label != c.label) return 255;
      return 0;
  }
}

}  // namespace

int gcode_read_words(InterpreterState* st, const char* line, int pos) {
  GcodeBlock* b = &st->block;
  while (line[pos]) {
    const auto c = static_cast<unsigned char>(line[pos]);
    if (c > 'z' || !kReaders.readers[c]) return 12;
    if (int r = kReaders.readers[c](st, line, &pos, b)) return r;
  }
  return 0;
}

int gcode_check_block(GcodeBlock* b, InterpreterState* st) {
  const uint8_t* w = b->word_given;
  const int32_t* g = b->g_modes;
  const bool axis = gcode_has_axis_word(b);
  const bool polar = has_polar_word(b);
  // 1. label lines
  if (w[WORD_O] && (any_m(b) || any_g_outside(b, -1) || w[WORD_T] || w[WORD_F] || w[WORD_S] || w[WORD_H] || axis))
    return 205;
  // 2. argument lines
  if (g[0] == 650) {
    if (any_m(b) || any_g_outside(b, 0)) return 310;
    b->modal_words_off = 1;
  } else if (g[18] == 660) {
    if (any_m(b) || any_g_outside(b, 18)) return 334;
    b->modal_words_off = 1;
  } else if (g[20] != -1) {
    if (any_m(b) || any_g_outside(b, 20)) return 311;
    b->modal_words_off = 1;
  } else if (b->m_modes[12] != -1 || g[19] != -1) {
    if (any_m_outside(b, 12) || any_g_outside(b, 19)) return 312;
    if (st->settings.user_m_code_arguments || st->settings.user_g_code_arguments) {
      b->modal_words_off = 1;
    } else {
      static const int kWords[] = {WORD_A, WORD_B, WORD_C, WORD_D, WORD_E, WORD_F, WORD_H,
                                   WORD_I, WORD_J, WORD_K, WORD_M, WORD_Q, WORD_R, WORD_S,
                                   WORD_T, WORD_U, WORD_V, WORD_W, WORD_X, WORD_Y, WORD_Z};
      for (int word : kWords)
        if (w[word]) return 312;
    }
  }
  // 3. polar words
  if (polar) {
    static const int kPlaneAxes[4][2] = {{0, 1}, {0, 1}, {1, 2}, {0, 2}};
    const int plane = (st->plane >= 1 && st->plane <= 3) ? st->plane : 1;
    for (int axis_index : kPlaneAxes[plane])
      if (!(st->axes_enabled & (1u << axis_index))) return 209 + axis_index;
    if (plane == 1 && (w[WORD_X] || w[WORD_Y])) return 322;
    if (plane == 2 && (w[WORD_Y] || w[WORD_Z])) return 324;
    if (plane == 3 && (w[WORD_X] || w[WORD_Z])) return 323;
  }
  // 4. motion of the block
  const int32_t motion = g[1] != -1 ? g[1] : (g[0] == 90 ? 90 : -1);
  const bool axis_g0 = g[0] == 90 || g[0] == 100 || g[0] == 280 || g[0] == 300 || g[0] == 520 || g[0] == 650 ||
                       g[0] == 920 || g[20] == 1000;
  const bool needs_axes = g[0] == 520 || g[0] == 920 || g[0] == 90;
  if (motion == -1) {
    if (axis_g0) {
      if (polar && g[0] == 920) return 230;
      if (needs_axes && !axis) return 5;
    } else if (axis || polar) {
      const bool free =
          g[8] == 431 || g[8] == 437 || g[16] == 680 || g[16] == 682 || g[11] == 510 || b->modal_words_off;
      if (!free) {
        if (st->motion_mode == -1 || st->motion_mode == 800) return 57;
        b->motion_to_run = st->motion_mode;
      }
    } else if ((w[WORD_I] || w[WORD_J] || w[WORD_K]) && (st->motion_mode == 20 || st->motion_mode == 30)) {
      b->motion_to_run = st->motion_mode;
    }
  } else if (motion == 800) {
    if (axis && !axis_g0) return 56;
    if (polar && g[0] == 920) return 230;
    if (needs_axes && !axis) return 5;
    b->motion_to_run = 800;
  } else {
    if (polar && g[0] == 920) return 230;
    if (g[1] != -1 && g[0] == 90) return 63;
    if (!axis && !polar && !(motion == 0 || motion == 10 || motion == 20 || motion == 30)) return 5;
    b->motion_to_run = motion;
  }
  const bool g0_to_g3 = g[1] == 0 || g[1] == 10 || g[1] == 20 || g[1] == 30 || g[0] == 90;
  if (g[11] == 510) {
    const bool ijk = w[WORD_I] || w[WORD_J] || w[WORD_K];
    if (!ijk && !w[WORD_P]) return 318;
    if (ijk && w[WORD_P]) return 319;
    if (g0_to_g3) return 316;
  }
  if (g[16] == 680) {
    if (!w[WORD_R]) return 234;
    if (g0_to_g3) return 317;
  }
  if (polar && b->motion_to_run == -1) return 230;
  b->motion = b->motion_to_run;
  // 5. control-flow items
  return check_control(b, st);
}

int gcode_check_codes(GcodeBlock* b, InterpreterState* st) {
  const uint8_t* w = b->word_given;
  const double* v = b->word_value;
  const int32_t* g = b->g_modes;
  const int32_t* m = b->m_modes;
  const CompilerSettings& s = st->settings;
  const bool quoted_p = w[WORD_P] && b->p_text[0] != '\0';
  // P word: given (263), an integer (198), not negative (129), at most `high` (139).
  auto check_p = [&](int64_t low, int64_t high, bool negative_check) -> int {
    if (!w[WORD_P]) return 263;
    if (!is_integer(v[WORD_P])) return 198;
    const double p = std::nearbyint(v[WORD_P]);
    if (negative_check && p < 0) return 129;
    if (p < static_cast<double>(low) || p > static_cast<double>(high)) return 139;
    return 0;
  };
  if (g[0] == 40 && !w[WORD_P]) return 72;
  if (g[0] == 90 && (gcode_modal_macro_active(st) || g[18] == 660)) return 58;
  switch (g[0]) {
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
      if (!w[WORD_P]) return 263;
      if (!is_integer(v[WORD_P])) return 198;
      if (!w[WORD_L]) return 264;
      if (!is_integer(v[WORD_L])) return 199;
      const int32_t l = static_cast<int32_t>(std::nearbyint(v[WORD_L]));
      if (l != 1 && l != 2 && l != 10 && l != 20 && l != 100 && l != 101) return 99;
      const double p = std::nearbyint(v[WORD_P]);
      if ((l == 2 || l == 20) && (p < 0 || p > 9)) return 139;
      if ((l == 1 || l == 10) && p < 1) return 139;
      break;
    }
    case 530: {
      const int32_t mo = b->motion_to_run;
      if (!(mo == 0 || mo == 10 || (mo >= 382 && mo <= 385))) return 120;
      if (g[3] == 910 || (g[3] == -1 && st->distance_mode == 1)) return 61;
      break;
    }
    case 650:
      if (!w[WORD_P] && !quoted_p) return 263;
      if (w[WORD_P] && !quoted_p && !is_integer(v[WORD_P])) return 198;
      break;
    default: return 15;
  }
  const int32_t motion = b->motion_to_run;
  if (motion != -1 && motion != 800) {
    for (int i = 0; i < 3; ++i) {
      if (s.locking_indexer[i] == -1 || !w[WORD_A + i]) continue;
      if (motion != 0) return 286;
      const bool other = w[WORD_X] || w[WORD_Y] || w[WORD_Z] || (i != 0 && w[WORD_A]) || (i != 1 && w[WORD_B]) ||
                         (i != 2 && w[WORD_C]);
      if (other) return 287;
    }
    // a motion code written on the line; axis words alone run the modal macro's motion
    if (g[1] != -1 && (gcode_modal_macro_active(st) || g[18] == 660)) return 58;
  }
  if (g[8] == 431 || g[8] == 437)
    if (int r = gcode_check_axis_words_mask(b, st->grouped_axes)) return r;
  if ((g[8] == 430 || g[8] == 431 || g[8] == 432) && st->rtcp_mode) return 375;
  if (g[8] == 434 || g[8] == 437) {
    if (!s.rtcp_allowed) return 373;
    const int32_t active = st->active_g_codes[8];
    if (active == 430 || active == 431 || active == 432) return 375;
  }
  if (g[18] == 660) {
    if (!w[WORD_P] || !is_integer(v[WORD_P])) return 198;
    if (gcode_modal_macro_active(st)) return 294;
  }
  if (g[20] != -1) {
    const int32_t code = g[20];
    if (code == 1000) {
      if (!w[WORD_P]) return 263;
      if (!is_integer(v[WORD_P])) return 198;
      return 0;
    }
    if (code == 1010) {
      if (!w[WORD_P]) return 263;
      if (!is_integer(v[WORD_P])) return 198;
      const double p = std::nearbyint(v[WORD_P]);
      if (p < 0 || p > 65535 || (static_cast<uint32_t>(p) & ~static_cast<uint32_t>(st->axes_enabled))) return 139;
    }
    if (code == 1020 && w[WORD_P] && (!is_integer(v[WORD_P]) || v[WORD_P] < -0.0001)) return 198;
    if (code == 1030 && !w[WORD_V]) return 353;
    if (code == 1040) {
      if (!w[WORD_A]) return 340;
      if (v[WORD_A] < 0) return 358;
      if (!w[WORD_D]) return 341;
      if (v[WORD_D] < 0) return 359;
      if (w[WORD_J] && !(v[WORD_J] >= 0 && v[WORD_J] <= 100)) return 357;
    }
    if (code == 1050 && !w[WORD_A]) return 340;
    const bool k104_105 = code == 1040 || code == 1050;
    const bool k105 = code == 1050;
    const struct {
      int word;
      int error;
      bool allowed;
    } kWords[] = {{WORD_A, 363, k104_105},
                  {WORD_B, 364, k105},
                  {WORD_C, 365, k105},
                  {WORD_E, 278, k105},
                  {WORD_F, 366, k105},
                  {WORD_H, 85, k105},
                  {WORD_I, 88, k105},
                  {WORD_K, 94, k105},
                  {WORD_U, 369, k105},
                  {WORD_W, 160, k105},
                  {WORD_D, 71, k104_105},
                  {WORD_J, 91, k104_105},
                  {WORD_V, 159, code == 1030 || k105},
                  {WORD_L, 95, false},
                  {WORD_P, 140, code == 1010 || code == 1020},
                  {WORD_Q, 144, false},
                  {WORD_R, 151, false},
                  {WORD_S, 367, false},
                  {WORD_T, 368, false},
                  {WORD_X, 360, false},
                  {WORD_Y, 361, false},
                  {WORD_Z, 362, false}};
    for (const auto& e : kWords)
      if (w[e.word] && !e.allowed) return e.error;
  }
  if (motion == 20 || motion == 30) {
    if (int r = gcode_check_axis_words_mask(b, st->grouped_axes)) return r;
    static const int kPlaneAxes[4][2] = {{0, 1}, {0, 1}, {1, 2}, {0, 2}};
    if (st->plane < 1 || st->plane > 3) return 34;
    for (int a : kPlaneAxes[st->plane])
      if (!(st->grouped_axes & (1u << a))) return 372;
  } else if ((motion != -1 && motion != 800) || g[0] == 280 || g[0] == 300) {
    if (int r = gcode_check_axis_words_mask(b, st->grouped_axes)) return r;
  }
  if (b->m_count > 4) return 163;
  auto io_p = [&](uint32_t count) -> int {
    if (!w[WORD_P]) return 263;
    if (!is_integer(v[WORD_P])) return 198;
    const double p = std::nearbyint(v[WORD_P]);
    if (p < 0) return 129;
    if (p < 1 || p > static_cast<double>(count)) return 139;
    return 0;
  };
  switch (m[5]) {
    case 62:
    case 63:
      if (int r = io_p(s.digital_outputs)) return r;
      break;
    case 66: {
      if (int r = io_p(s.digital_inputs)) return r;
      if (!w[WORD_L]) return 264;
      if (!is_integer(v[WORD_L])) return 199;
      const double l = std::nearbyint(v[WORD_L]);
      if (!((l >= 0 && l <= 4) || (l >= 10 && l <= 13))) return 200;
      break;
    }
    case 67:
      if (int r = io_p(s.analog_inputs)) return r;
      break;
    case 68:
      if (int r = io_p(s.analog_outputs)) return r;
      if (!w[WORD_Q]) return 331;
      if (!(v[WORD_Q] >= -100 && v[WORD_Q] <= 100)) return 344;
      break;
    case 166:
    case 167:
      if (int r = check_p(INT32_MIN, INT32_MAX, true)) return r;
      break;
    default: break;
  }
  if (m[7] == 19) {
    if (!w[WORD_R]) return 374;
    if (!(v[WORD_R] >= 0 && v[WORD_R] <= 360)) return 352;
    if (w[WORD_P]) {
      if (!is_integer(v[WORD_P])) return 198;
      const double p = std::nearbyint(v[WORD_P]);
      if (p < 0 || p > 2) return 301;
    }
  }
  if (m[13] == 34 || m[13] == 35) {
    if (!w[WORD_P]) return 263;
    const double p = std::nearbyint(v[WORD_P]);
    if (!is_integer(v[WORD_P]) || p < 0 || p > 15 || !(st->axes_enabled & (1u << static_cast<int>(p)))) return 198;
  }
  if (m[13] == 36 || m[13] == 37) {
    if (!w[WORD_P]) return 263;
    if (!is_integer(v[WORD_P])) return 198;
  }
  if (m[10] == 98) {
    if (!w[WORD_P]) return 263;
    if (!quoted_p) {
      if (!is_integer(v[WORD_P])) return 198;
      if (v[WORD_P] < 0) return 129;
    }
    if (w[WORD_L]) {
      if (!is_integer(v[WORD_L])) return 199;
      if (v[WORD_L] < 0) return 126;
    }
  }
  if (m[11] == 109 || m[11] == 120) {
    if (!w[WORD_P]) return 263;
    if (w[WORD_Q]) {
      if (!is_integer(v[WORD_Q])) return 201;
      const double q = std::nearbyint(v[WORD_Q]);
      const bool ok = (q == -1 && m[11] == 109) || (q >= 0 && q <= 4) || q >= 100;
      if (!ok) return 321;
    }
  }
  return 0;
}

int gcode_read_line(InterpreterState* st, const char* text) {
  if (!text) text = "";
  gcode_probe_takeover(st);
  if (st->mdi_mark && std::strlen(text) > 255) return 66;
  mk_copy_text(st->raw_line, sizeof(st->raw_line), text);
  std::memcpy(st->line, st->raw_line, sizeof(st->line));
  size_t n = std::strlen(st->line);
  while (n > 0 &&
         (st->line[n - 1] == ' ' || st->line[n - 1] == '\t' || st->line[n - 1] == '\r' || st->line[n - 1] == '\n'))
    st->line[--n] = '\0';
  if (int r = gcode_normalize_line(st->line)) return r;
  const char* line = st->line;
  if (line[0] == '\0' || (line[0] == '/' && (line[1] == '\0' || st->block_delete))) return 2;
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
