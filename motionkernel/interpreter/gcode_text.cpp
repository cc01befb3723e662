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
    const int g_codes[][2] = {
        {40, 0},    {90, 0},   {100, 0},  {280, 0},  {281, 0},  {300, 0},   {301, 0},   {520, 0},   {530, 0},
        {650, 0},   {920, 0},  {921, 0},  {922, 0},  {923, 0},  {0, 1},     {10, 1},    {20, 1},    {30, 1},
        {382, 1},   {383, 1},  {384, 1},  {385, 1},  {730, 1},  {800, 1},   {810, 1},   {820, 1},   {830, 1},
        {850, 1},   {860, 1},  {880, 1},  {890, 1},  {970, 1},  {170, 2},   {180, 2},   {190, 2},   {900, 3},
        {910, 3},   {901, 4},  {911, 4},  {930, 5},  {940, 5},  {200, 6},   {210, 6},   {400, 7},   {410, 7},
        {411, 7},   {420, 7},  {421, 7},  {430, 8},  {431, 8},  {432, 8},   {434, 8},   {437, 8},   {490, 8},
        {980, 10},  {990, 10}, {500, 11}, {510, 11}, {540, 12}, {550, 12},  {560, 12},  {570, 12},  {580, 12},
        {590, 12},  {591, 12}, {592, 12}, {593, 12}, {610, 13}, {611, 13},  {640, 13},  {680, 16},  {682, 16},
        {690, 16},  {150, 17}, {160, 17}, {660, 18}, {670, 18}, {1000, 20}, {1010, 20}, {1020, 20}, {1030, 20},
        {1040, 20}, {1050, 20}};
    for (const auto& e : g_codes) g[e[0]] = static_cast<int8_t>(e[1]);
    const int m_codes[][2] = {
        {0, 4},  {1, 4},   {2, 4},   {30, 4},   {47, 4},   {60, 4},  {102, 4}, {62, 5},  {63, 5},  {64, 5},  {65, 5},
        {66, 5}, {67, 5},  {68, 5},  {166, 5},  {167, 5},  {6, 6},   {61, 6},  {106, 6}, {107, 6}, {108, 6}, {3, 7},
        {4, 7},  {5, 7},   {19, 7},  {7, 8},    {8, 8},    {9, 8},   {17, 8},  {18, 8},  {48, 9},  {49, 9},  {50, 9},
        {51, 9}, {98, 10}, {99, 10}, {109, 11}, {120, 11}, {34, 13}, {35, 13}, {36, 13}, {37, 13}};
    for (const auto& e : m_codes) m[e[0]] = static_cast<int8_t>(e[1]);
    for (int c = 200; c < 300; ++c) m[c] = 12;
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

bool is_cycle(int32_t motion) { return motion == 730 || motion == 740 || (motion >= 801 && motion <= 899); }

}  // namespace

int gcode_g_group(int32_t code) {
  if (code >= 2000) return 19;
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
  for (char* in = line; *in; ++in) {
    const char c = *in;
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
      default: *out++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; break;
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
  for (int32_t& g : block->g_modes) g = -1;
  for (int32_t& m : block->m_modes) m = -1;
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
  if (w[WORD_D] &&
      !(g[7] == 410 || g[7] == 411 || g[7] == 420 || g[7] == 421 || g[0] == 100 || m[11] == 109 || m[11] == 120))
    return GCODE_ERR_D_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_E] && motion != 760) return GCODE_ERR_E_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_F] && b->word_value[WORD_F] < 0) return GCODE_ERR_NEGATIVE_F_WORD_USED;
  if (w[WORD_H] && !(g[8] == 430 || g[8] == 434 || g[8] == 437)) return GCODE_ERR_H_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  const bool arcish = motion_in({20, 30, 760, 870});
  if (w[WORD_I] && !(g[0] == 100 || g[7] == 410 || g[7] == 420 || g[8] == 430 || g[8] == 431 || arcish ||
                     g[11] == 510 || g[16] == 682))
    return GCODE_ERR_I_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_J] && !(g[0] == 100 || arcish || g[11] == 510 || g[16] == 682))
    return GCODE_ERR_J_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_K] && !(g[0] == 100 || arcish || g[7] == 420 || g[11] == 510 || g[16] == 682))
    return GCODE_ERR_K_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_L] && !(cycle || motion == 760 || g[0] == 100 || m[5] == 66 || m[10] == 98 || g[7] == 410 || g[7] == 411 ||
                     g[7] == 420 || g[7] == 421))
    return GCODE_ERR_L_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_P]) {
    const bool ijk = w[WORD_I] || w[WORD_J] || w[WORD_K];
    const bool uses = g[0] == 100 || g[0] == 40 || g[13] == 640 ||
                      motion_in({740, 760, 820, 840, 860, 880, 890, 20, 30}) || m[5] != -1 || m[11] != -1 ||
                      m[10] == 98 || m[9] == 50 || m[9] == 51;
    if (uses || g[11] == 510) {
      if (g[11] == 510 && ijk) return GCODE_ERR_I_J_K_AND_P_CANNOT_BE_USED_ALL_TOGETHER_WITH_G51;
    } else if (!(m[7] == 19 || (m[13] >= 34 && m[13] <= 37))) {
      return GCODE_ERR_P_WORD_WITH_NO_G_CODE_THAT_USES_IT;
    }
  }
  if (w[WORD_Q] && !(g[0] == 100 || g[13] == 640 || motion_in({730, 760, 830}) || m[10] != -1 || m[11] != -1 ||
                     m[5] == 66 || m[5] == 68 || m[6] == 61 || m[7] == 19))
    return GCODE_ERR_Q_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_R] && !(motion_in({20, 30, 730, 740, 760}) || (motion >= 810 && motion <= 890) || m[7] == 19 ||
                     g[16] == 680 || g[7] == 411 || g[7] == 421 || m[11] != -1))
    return GCODE_ERR_R_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (w[WORD_V] && g[0] != 100) return GCODE_ERR_V_WORD_WITH_NO_G_CODE_THAT_USES_IT;
  if (motion == 760) {
    if (!w[WORD_P]) return GCODE_ERR_P_PARAM_MISSING;
    if (!w[WORD_I]) return GCODE_ERR_I_WORD_MISSING;
    if (!w[WORD_J]) return GCODE_ERR_J_WORD_MISSING;
    if (!w[WORD_K]) return GCODE_ERR_K_WORD_MISSING;
  }
  return 0;
}
