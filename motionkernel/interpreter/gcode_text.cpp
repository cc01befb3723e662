// Code tables, the line normaliser, user message texts, the block reset and the word checks.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gcode.h"
#include "mk_text.h"

namespace {

struct GroupTable {
  int8_t g[1060];
  int8_t m[300];
  constexpr GroupTable() : g(), m() {
    for (auto& v : g) v = -1;
    for (auto& v : m) v = -1;
    struct GroupCodes {
      int group;
      std::initializer_list<int> codes;
    };
    const GroupCodes g_codes[] = {
        {G_GROUP_NON_MODAL, {40, 90, 100, 280, 281, 300, 301, 520, 530, 650, 920, 921, 922, 923}},
        {G_GROUP_MOTION, {0, 10, 20, 30, 382, 383, 384, 385, 730, 800, 810, 820, 830, 850, 860, 880, 890, 970}},
        {G_GROUP_PLANE, {170, 180, 190}},
        {G_GROUP_DISTANCE, {900, 910}},
        {G_GROUP_IJK_DISTANCE, {901, 911}},
        {G_GROUP_FEED_MODE, {930, 940}},
        {G_GROUP_UNITS, {200, 210}},
        {G_GROUP_CUTTER_COMP, {400, 410, 411, 420, 421}},
        {G_GROUP_TOOL_LENGTH, {430, 431, 432, 434, 437, 490}},
        {G_GROUP_RETRACT, {980, 990}},
        {G_GROUP_SCALING, {500, 510}},
        {G_GROUP_COORDINATE_SYSTEM, {540, 550, 560, 570, 580, 590, 591, 592, 593}},
        {G_GROUP_PATH_CONTROL, {610, 611, 640}},
        {G_GROUP_ROTATION, {680, 682, 690}},
        {G_GROUP_POLAR, {150, 160}},
        {G_GROUP_MODAL_MACRO, {660, 670}},
        {G_GROUP_VENDOR, {1000, 1010, 1020, 1030, 1040, 1050}},
    };
    for (const auto& e : g_codes)
      for (int code : e.codes) g[code] = static_cast<int8_t>(e.group);
    const GroupCodes m_codes[] = {
        {M_GROUP_STOPPING, {0, 1, 2, 30, 47, 60, 102}},
        {M_GROUP_IO, {62, 63, 64, 65, 66, 67, 68, 166, 167}},
        {M_GROUP_TOOL_CHANGE, {6, 61, 106, 107, 108}},
        {M_GROUP_SPINDLE, {3, 4, 5, 19}},
        {M_GROUP_COOLANT, {7, 8, 9, 17, 18}},
        {M_GROUP_OVERRIDES, {48, 49, 50, 51}},
        {M_GROUP_SUBPROGRAM, {98, 99}},
        {M_GROUP_USER_MESSAGES, {109, 120}},
        {M_GROUP_AXES, {34, 35, 36, 37}},
    };
    for (const auto& e : m_codes)
      for (int code : e.codes) m[code] = static_cast<int8_t>(e.group);
    for (int c = 200; c < 300; ++c) m[c] = M_GROUP_USER;
  }
};

constexpr GroupTable kGroups;

// The tables never name a group beyond the block's arrays.
constexpr bool groups_in_range() {
  for (auto v : kGroups.g)
    if (v > 20) return false;
  for (auto v : kGroups.m)
    if (v > 13) return false;
  return true;
}
static_assert(groups_in_range(), "G groups 0..20, M groups 0..13");

constexpr int32_t kReadOnly[][2] = {{0, 0},       {5001, 5006}, {5081, 5086}, {5091, 5096}, {5100, 5117}, {5130, 5135},
                                    {5138, 5138}, {5140, 5141}, {5148, 5155}, {5400, 5406}, {5410, 5414}, {5420, 5426},
                                    {5700, 5706}, {5711, 5716}, {5720, 5722}, {5730, 5759}, {5800, 5804}, {6000, 7999}};

// Formats a value of a user message: "%d" for values within 0.0001 of an integer that fits 32 bits,
// else "%.4lf"; texts longer than 29 characters become "####".
void format_value(double v, char* out, size_t size) {
  if (std::fabs(v) < 0.0001) v = 0;
  char text[64];
  const double r = std::nearbyint(v);
  if (!std::isnan(v) && std::fabs(v - r) < 0.0001 && r >= -2147483648.0 && r <= 2147483647.0)
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(r));
  else
    std::snprintf(text, sizeof(text), "%.4lf", v);
  if (std::strlen(text) > 29) std::snprintf(text, sizeof(text), "####");
  mk_copy_text(out, size, text);
}

// What a character outside comments and strings becomes: itself, its lower case, or 0 where it needs a look of its
// own (blanks dropped, newline, semicolon, quote, parenthesis).
struct PlainCharTable {
  char out[256];
  constexpr PlainCharTable() : out() {
    for (int c = 1; c < 256; ++c) out[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (unsigned char c : {'\n', '\t', '\r', ' ', ';', '"', '('}) out[c] = 0;
  }
};

constexpr PlainCharTable kPlainChars;

bool is_cycle(int32_t motion) { return motion == 730 || motion == 740 || (motion >= 801 && motion <= 899); }

}  // namespace

int gcode_g_group(int32_t code) {
  if (code >= 2000) return G_GROUP_USER;
  if (code < 0 || code >= 1060) return -1;
  return kGroups.g[code];
}

int gcode_m_group(int32_t code) {
  if (code < 0 || code >= 300) return -1;
  return kGroups.m[code];
}

bool gcode_parameter_read_only(int32_t number) {
  for (const auto& r : kReadOnly)
    if (number >= r[0] && number <= r[1]) return true;
  return false;
}

int gcode_normalize_line(char* line) {
  enum { PLAIN, COMMENT, QUOTED } state = PLAIN;
  char* out = line;
  for (char* in = line;; ++in) {
    if (state == PLAIN) {               // a run of plain characters in one tight loop; it stops at the terminator too
      const ptrdiff_t back = out - in;  // the characters dropped so far: the run moves back by as many
      for (char plain; (plain = kPlainChars.out[static_cast<unsigned char>(*in)]) != 0; ++in) in[back] = plain;
      out = in + back;
    }
    const char c = *in;
    if (c == '\0') break;
    if (state == COMMENT) {
      if (c == '(') return GCODE_ERR_NESTED_COMMENT_FOUND;
      *out++ = c;
      if (c == ')') state = PLAIN;
      continue;
    }
    if (c == ';') {  // the rest of the line is kept as it stands
      const size_t rest = std::strlen(in);
      std::memmove(out, in, rest + 1);
      return 0;
    }
    if (state == QUOTED) {
      *out++ = c;
      if (c == '"') state = PLAIN;
      continue;
    }
    switch (c) {
      case '\n':
        if (in[1] != '\0') return GCODE_ERR_NULL_MISSING_AFTER_NEWLINE;
        break;
      case '\t':
      case '\r':
      case ' ': break;
      case '"':
        *out++ = c;
        state = QUOTED;
        break;
      case '(':
        *out++ = c;
        state = COMMENT;
        break;
      default: break;
    }
  }
  if (state == COMMENT) return GCODE_ERR_UNCLOSED_COMMENT_FOUND;
  if (state == QUOTED) return GCODE_ERR_UNCLOSED_STRING_FOUND;
  *out = '\0';
  return 0;
}

int gcode_rest_is_comment(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0') return 1;
  if (std::strstr(p, "(MSG:")) return 0;
  if (*p == ';') return 1;
  if (*p != '(') return 0;
  const char* close = std::strchr(p, ')');
  if (!close) return 0;
  for (++close; *close; ++close)
    if (*close != ' ' && *close != '\t') return 0;
  return 1;
}

int gcode_expand_message(InterpreterState* st, const char* source, const double* params, char* dest, size_t capacity) {
  if (!dest || capacity == 0) return 0;
  size_t used = 0;
  auto put = [&](const char* s) {
    while (*s && used + 1 < capacity) dest[used++] = *s++;
    return used + 1 < capacity;
  };
  const char* p = source ? source : "";
  while (*p) {
    if (used + 1 >= capacity) break;
    if (*p != '#') {
      dest[used++] = *p++;
      continue;
    }
    ++p;
    if (*p == '\0') return GCODE_ERR_PARAMETER_NOT_TERMINATED;
    char value_text[64];
    if (*p >= '0' && *p <= '9') {
      char digits[257];
      int n = 0;
      while (*p >= '0' && *p <= '9') {
        if (n < 256) digits[n++] = *p;
        ++p;
      }
      digits[n] = '\0';
      const char* significant = digits;
      while (*significant == '0' && significant[1]) ++significant;
      const long number = std::strlen(significant) > 5 ? 8000 : std::strtol(significant, nullptr, 10);
      if (number <= 7999)
        format_value(params[number], value_text, sizeof(value_text));
      else
        mk_copy_text(value_text, sizeof(value_text), "####");
      if (!put(value_text)) break;
      continue;
    }
    if (*p == '<') {
      char raw[kLineBuffer + 2];
      size_t n = 0;
      raw[n++] = '<';
      int depth = 0;
      const char* q = p + 1;
      bool closed = false;
      for (; *q; ++q) {
        char c = *q;
        if (c == '[')
          ++depth;
        else if (c == ']')
          --depth;
        else if (c == '>' && depth <= 0) {
          closed = true;
          break;
        }
        if (c == ' ' || c == '\t') continue;
        if (n >= 256) break;  // more than 255 name characters
        raw[n++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      }
      if (!closed) return GCODE_ERR_NAMED_PARAMETER_NOT_TERMINATED;
      raw[n++] = '>';
      raw[n] = '\0';
      p = q + 1;
      char name[kLineBuffer + 1];
      int pos = 0;
      int r = gcode_parse_param_name(st, raw, &pos, name, sizeof(name));
      if (r) return r;
      double v;
      if (named_param_get(st, name, &v))
        format_value(v, value_text, sizeof(value_text));
      else
        mk_copy_text(value_text, sizeof(value_text), "####");
      if (!put(value_text)) break;
      continue;
    }
    dest[used++] = '#';  // a lone number sign; the next character is read as usual
  }
  dest[used] = '\0';
  return 0;
}

int gcode_block_reset(GcodeBlock* block, InterpreterState* st) {
  block->interpreter = st;
  std::memset(block->word_given, 0, sizeof(block->word_given));
  block->comment[0] = '\0';
  block->p_text[0] = '\0';
  std::memset(block->g_modes, 0xFF, sizeof(block->g_modes));  // every group -1: no code given
  std::memset(block->m_modes, 0xFF, sizeof(block->m_modes));
  block->m_count = 0;
  block->word_value[WORD_I] = block->word_value[WORD_J] = block->word_value[WORD_K] = 0;
  block->line_number = -1;
  block->motion_to_run = -1;
  block->motion = -1;
  block->control = ControlEntry{};
  block->goto_line = -1;
  block->polar_mode = st->polar_code == 160 ? 1 : 0;
  block->polar_radius = block->polar_angle = 0;
  block->plane = st->plane;
  block->modal_words_off = 0;
  block->machine_coordinates = 0;
  block->argument_line = 0;
  block->call_line = 0;
  block->words_are_arguments = 0;
  block->numbered_count = 0;
  block->named_count = 0;
  block->name_free = block->name_text;
  block->name_end = block->name_text + kLineBuffer;
  block->canon = st->canon;
  return 0;
}

int gcode_check_words(const GcodeBlock* b) {
  if (b->words_are_arguments || b->argument_line) return 0;
  const uint8_t* w = b->word_given;
  const int32_t* g = b->g_modes;
  const int32_t* m = b->m_modes;
  const int32_t motion = b->motion_to_run;
  const bool cycle = is_cycle(motion);
  auto motion_in = [motion](std::initializer_list<int32_t> list) {
    for (int32_t c : list)
      if (motion == c) return true;
    return false;
  };
  if (w[WORD_A] && cycle) return GCODE_ERR_CANNOT_PUT_AN_A_IN_CANNED_CYCLE;
  if (w[WORD_B] && cycle) return GCODE_ERR_CANNOT_PUT_A_B_IN_CANNED_CYCLE;
  if (w[WORD_C] && cycle) return GCODE_ERR_CANNOT_PUT_A_C_IN_CANNED_CYCLE;
  if (w[WORD_D] && !(g[G_GROUP_CUTTER_COMP] == 410 || g[G_GROUP_CUTTER_COMP] == 411 || g[G_GROUP_CUTTER_COMP] == 420 ||
                     g[G_GROUP_CUTTER_COMP] == 421 || g[G_GROUP_NON_MODAL] == 100 || m[M_GROUP_USER_MESSAGES] == 109 ||
                     m[M_GROUP_USER_MESSAGES] == 120))
    return GCODE_ERR_D_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_E] && motion != 760) return GCODE_ERR_E_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_F] && b->word_value[WORD_F] < 0) return GCODE_ERR_NEGATIVE_F_WORD_USED;
  if (w[WORD_H] && !(g[G_GROUP_TOOL_LENGTH] == 430 || g[G_GROUP_TOOL_LENGTH] == 434 || g[G_GROUP_TOOL_LENGTH] == 437))
    return GCODE_ERR_H_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  const bool arcish = motion_in({20, 30, 760, 870});
  if (w[WORD_I] && !(g[G_GROUP_NON_MODAL] == 100 || g[G_GROUP_CUTTER_COMP] == 410 || g[G_GROUP_CUTTER_COMP] == 420 ||
                     g[G_GROUP_TOOL_LENGTH] == 430 || g[G_GROUP_TOOL_LENGTH] == 431 || arcish ||
                     g[G_GROUP_SCALING] == 510 || g[G_GROUP_ROTATION] == 682))
    return GCODE_ERR_I_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_J] && !(g[G_GROUP_NON_MODAL] == 100 || arcish || g[G_GROUP_SCALING] == 510 || g[G_GROUP_ROTATION] == 682))
    return GCODE_ERR_J_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_K] && !(g[G_GROUP_NON_MODAL] == 100 || arcish || g[G_GROUP_CUTTER_COMP] == 420 ||
                     g[G_GROUP_SCALING] == 510 || g[G_GROUP_ROTATION] == 682))
    return GCODE_ERR_K_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_L] && !(cycle || motion == 760 || g[G_GROUP_NON_MODAL] == 100 || m[M_GROUP_IO] == 66 ||
                     m[M_GROUP_SUBPROGRAM] == 98 || g[G_GROUP_CUTTER_COMP] == 410 || g[G_GROUP_CUTTER_COMP] == 411 ||
                     g[G_GROUP_CUTTER_COMP] == 420 || g[G_GROUP_CUTTER_COMP] == 421))
    return GCODE_ERR_L_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_P]) {
    const bool ijk = w[WORD_I] || w[WORD_J] || w[WORD_K];
    const bool uses = g[G_GROUP_NON_MODAL] == 100 || g[G_GROUP_NON_MODAL] == 40 || g[G_GROUP_PATH_CONTROL] == 640 ||
                      motion_in({740, 760, 820, 840, 860, 880, 890, 20, 30}) || m[M_GROUP_IO] != -1 ||
                      m[M_GROUP_USER_MESSAGES] != -1 || m[M_GROUP_SUBPROGRAM] == 98 || m[M_GROUP_OVERRIDES] == 50 ||
                      m[M_GROUP_OVERRIDES] == 51;
    if (uses || g[G_GROUP_SCALING] == 510) {
      if (g[G_GROUP_SCALING] == 510 && ijk) return GCODE_ERR_I_J_K_AND_P_CANNOT_BE_USED_ALL_TOGETHER_WITH_G51;
    } else if (!(m[M_GROUP_SPINDLE] == 19 || (m[M_GROUP_AXES] >= 34 && m[M_GROUP_AXES] <= 37))) {
      return GCODE_ERR_P_WORD_WITH_NO_G_CODE_THAT_USES_IT;
    }
  }
  if (w[WORD_Q] && !(g[G_GROUP_NON_MODAL] == 100 || g[G_GROUP_PATH_CONTROL] == 640 || motion_in({730, 760, 830}) ||
                     m[M_GROUP_SUBPROGRAM] != -1 || m[M_GROUP_USER_MESSAGES] != -1 || m[M_GROUP_IO] == 66 ||
                     m[M_GROUP_IO] == 68 || m[M_GROUP_TOOL_CHANGE] == 61 || m[M_GROUP_SPINDLE] == 19))
    return GCODE_ERR_Q_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_R] && !(motion_in({20, 30, 730, 740, 760}) || (motion >= 810 && motion <= 890) ||
                     m[M_GROUP_SPINDLE] == 19 || g[G_GROUP_ROTATION] == 680 || g[G_GROUP_CUTTER_COMP] == 411 ||
                     g[G_GROUP_CUTTER_COMP] == 421 || m[M_GROUP_USER_MESSAGES] != -1))
    return GCODE_ERR_R_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_V] && g[G_GROUP_NON_MODAL] != 100) return GCODE_ERR_V_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (motion == 760) {
    if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
    if (!w[WORD_I]) return GCODE_ERR_I_WORD_MISSING;
    if (!w[WORD_J]) return GCODE_ERR_J_WORD_MISSING;
    if (!w[WORD_K]) return GCODE_ERR_K_WORD_MISSING;
  }
  return 0;
}
