// Small routines of the interpreter: tolerant integers, keywords, rotations, program lines,
// axis words, tool data in program units and the list of remembered program locations.
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "compiler.h"
#include "mk_text.h"

bool gcode_value_to_int(double x, int32_t* out) {
  if (std::isnan(x)) return false;
  const double f = std::floor(x);
  if (!(f >= -2147483648.0 && f <= 2147483646.0)) return false;  // not representable
  *out = static_cast<int32_t>(f);
  if (x - f > 0.9999) {
    *out = static_cast<int32_t>(f) + 1;
    return true;
  }
  return x - f <= 0.0001;
}

bool gcode_value_to_index(double x, uint64_t* out) {
  if (std::isnan(x) || x < 0) return false;
  const double f = std::floor(x);
  if (!(f < 18446744073709549568.0)) {
    *out = 0;
    return false;
  }
  if (x - f > 0.9999) {
    *out = static_cast<uint64_t>(f) + 1;
    return true;
  }
  if (x - f <= 0.0001) {
    *out = static_cast<uint64_t>(f);
    return true;
  }
  *out = 0;
  return false;
}

bool double_to_exact_int(double x, int32_t* out) {
  if (!(x >= -2147483648.5 && x <= 2147483647.5)) return false;
  const double r = std::nearbyint(x);
  if (std::fabs(x - r) > 0.0001) return false;
  *out = static_cast<int32_t>(r);
  return true;
}

bool double_to_exact_uint(double x, uint64_t* out) {
  *out = 0;
  if (std::isnan(x) || x < 0 || !(x < 18446744073709549568.0)) return false;
  const double r = std::nearbyint(x);
  if (std::fabs(x - r) > 0.0001) return false;
  *out = static_cast<uint64_t>(r);
  return true;
}

int gcode_match_keyword(const char* text, const char* keyword, bool skip_slash) {
  if (!text || !keyword || !*keyword) return 0;
  size_t k = 0;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (skip_slash && k == 0 && c == '/') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != keyword[k]) return 0;
    if (keyword[++k] == '\0') return 1;
  }
  return 0;
}

bool line_starts_with_word(const char* line, const char* word, bool skip_slash) {
  return gcode_match_keyword(line, word, skip_slash) == 1;
}

Quaternion euler_to_quaternion(double a, double b, double c) {
  const double sa = std::sin(a / 2), ca = std::cos(a / 2);
  const double sb = std::sin(b / 2), cb = std::cos(b / 2);
  const double sc = std::sin(c / 2), cc = std::cos(c / 2);
  return {ca * cb * cc + sa * sb * sc, sa * cb * cc - ca * sb * sc, ca * sb * cc + sa * cb * sc,
          ca * cb * sc - sa * sb * cc};
}

void quaternion_rotate(const Quaternion& q, const double v[3], double out[3]) {
  const double u[3] = {q.x, q.y, q.z};
  const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  const double uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double s = q.w * q.w - uu;
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = s * v[i] + 2 * uv * u[i] + 2 * q.w * cross[i];
  std::memcpy(out, r, sizeof(r));
}

FILE* open_file_buffered(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  FILE* f = std::fopen(path, mode);
  if (!f) return nullptr;
  struct stat info {};
  if (fstat(fileno(f), &info) != 0 || info.st_size <= 0) {
    std::fclose(f);
    return nullptr;
  }
  size_t size = static_cast<size_t>(info.st_size);
  if (size < 2) size = 2;
  if (size > 536870912) size = 536870912;
  if (std::setvbuf(f, nullptr, _IOFBF, size) != 0) {
    std::fclose(f);
    f = std::fopen(path, mode);
  }
  return f;
}

namespace {

// fgets stops counting at nothing: a NUL inside the line would end the C string early and cut the rest of the line
// silently. The buffer is filled with a non-NUL byte first, so the terminator fgets writes after the bytes it read is
// the last NUL in it, whatever the line holds: its place is the line's true length. A line that ends with its line
// end (the usual case) ends at the first newline, since fgets stops there.
char* read_plain_line(FILE* f, char* buf, size_t* length) {
  std::memset(buf, 0xFF, kLineBuffer);
  if (!fgets_unlocked(buf, kLineBuffer, f)) {
    buf[0] = '\0';
    if (length) *length = 0;
    return nullptr;
  }
  const auto* newline = static_cast<const char*>(std::memchr(buf, '\n', kLineBuffer - 1));
  const auto* end = newline ? newline + 1 : static_cast<const char*>(memrchr(buf, '\0', kLineBuffer));
  const size_t n = static_cast<size_t>(end - buf);
  if (length) *length = n;
  return buf;
}

// Bytes a program line may hold: printable ones and above, tab, carriage return, newline, form feed; not DEL.
struct TextByteTable {
  bool ok[256];
  constexpr TextByteTable() : ok() {
    for (int c = 0; c < 256; ++c) ok[c] = (c >= 0x20 || c == '\t' || c == '\r' || c == '\n' || c == '\f') && c != 0x7F;
  }
};

constexpr TextByteTable kTextBytes;

inline bool is_text_byte(unsigned char c) { return kTextBytes.ok[c]; }

}  // namespace

// Eight bytes at a time: a word without a byte below 0x20 and without 0x7F is text as a whole; only a word that has
// one (the line's own newline, a tab) is looked at byte by byte.
bool gcode_line_is_text(const char* line, size_t length) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t w;
    std::memcpy(&w, line + i, 8);
    const uint64_t del = w ^ (0x7F * kOnes);
    const bool suspect = ((((w - 0x20 * kOnes) & ~w) | ((del - kOnes) & ~del)) & kHigh) != 0;
    if (!suspect) continue;
    for (size_t j = i; j < i + 8; ++j)
      if (!is_text_byte(static_cast<unsigned char>(line[j]))) return false;
  }
  for (; i < length; ++i)
    if (!is_text_byte(static_cast<unsigned char>(line[i]))) return false;
  return true;
}

char* gcode_read_program_line(InterpreterState* st, char* buf, size_t* length_out) {
  if (length_out) *length_out = 0;
  FileStackEntry* e = st->current_file;
  if (!e || !e->file || !buf) return nullptr;
  if (!e->enciphered) return read_plain_line(e->file, buf, length_out);
  uint8_t head[16];
  // The compile thread alone reads a program file: no stream lock per record.
  if (fread_unlocked(head, 1, 16, e->file) != 16) return nullptr;
  if (!aes128_decrypt_block(&e->key_schedule, head, head)) return nullptr;
  const int32_t length =
      static_cast<int32_t>(static_cast<uint32_t>(head[12]) | (static_cast<uint32_t>(head[13]) << 8) |
                           (static_cast<uint32_t>(head[14]) << 16) | (static_cast<uint32_t>(head[15]) << 24));
  if (head[0] != 1 || length < 0 || length > 255) return nullptr;
  if (length == 0) {
    buf[0] = '\n';
    buf[1] = '\0';
    if (length_out) *length_out = 1;
    return buf;
  }
  const size_t rounded = (static_cast<size_t>(length) + 15) & ~size_t{15};
  uint8_t data[256];
  if (fread_unlocked(data, 1, rounded, e->file) != rounded) return nullptr;
  if (!aes128_decrypt_blocks(&e->key_schedule, data, rounded)) return nullptr;
  std::memcpy(buf, data, static_cast<size_t>(length));
  buf[length] = '\0';
  if (length_out) *length_out = static_cast<size_t>(length);
  return buf;
}

int gcode_skip_line_rest(InterpreterState* st) {
  FileStackEntry* e = st->current_file;
  if (!e || !e->file || e->enciphered) return 0;
  int c;
  while ((c = std::fgetc(e->file)) != EOF && c != '\n') {}
  return 0;
}

void gcode_pop_file_level(InterpreterState* st) {
  if (st->file_depth > 0) --st->file_depth;
  if (st->file_depth < 0) st->file_depth = 0;
  st->current_file = &st->file_stack[st->file_depth];
  st->current_line_counter = &st->current_file->line_counter;
}

int gcode_check_axis_words_mask(const GcodeBlock* block, uint16_t mask) {
  const uint8_t* w = block->word_given;
  const unsigned given = (w[WORD_X] ? 1u : 0u) | (w[WORD_Y] ? 2u : 0u) | (w[WORD_Z] ? 4u : 0u) | (w[WORD_A] ? 8u : 0u) |
                         (w[WORD_B] ? 16u : 0u) | (w[WORD_C] ? 32u : 0u);
  const unsigned missing = given & ~static_cast<unsigned>(mask);
  if (!missing) return 0;
  // the first axis in X .. C order that is given but not enabled
  return GCODE_ERR_X_AXIS_UNAVAILABLE_OR_DISABLED_FOR_INTERPOLATION + __builtin_ctz(missing);
}

int gcode_check_axis_words(const GcodeBlock* block) {
  const InterpreterState* st = block->interpreter;
  return gcode_check_axis_words_mask(block, st ? st->axes_enabled : 0x3F);
}

void gcode_tool_to_program_units(InterpreterState* st, const ToolTableEntry* entry) {
  const double k = st->length_units == 1 ? 1.0 / 25.4 : 1.0;
  CurrentTool& t = st->current_tool;
  t.tool_id = entry->tool_id;
  for (int i = 0; i < 3; ++i) t.offset[i] = entry->offset[i] * k;
  for (int i = 3; i < 6; ++i) t.offset[i] = entry->offset[i];
  t.diameter = entry->diameter * k;
  t.tool_type = entry->tool_type;
  for (int i = 0; i < 3; ++i) t.param[i] = entry->tool_type == 5 ? entry->param[i] * k : entry->param[i];
}

int gcode_check_tool_value(InterpreterState* st, const ToolTableEntry& tool, const char* field, double value,
                           int error) {
  if (std::isfinite(value)) return 0;
  const long slot = &tool - st->tool_table;
  compiler_message_printf(st->compiler, "Tool %d in slot %ld: the %s is %s\n", tool.tool_id, slot, field,
                          std::isnan(value) ? "not set" : "not a finite number");
  return error;
}

int32_t g_remembered_capacity = kRememberedPositions;

bool oword_location_add(LocationList* list, int32_t kind, uint32_t key, uint32_t position, uint32_t line) {
  if (key == 0 || list->count >= std::min(g_remembered_capacity, kRememberedPositions)) return false;
  RememberedPosition& r = list->entries[list->count++];
  r.kind = kind;
  r.key = key;
  r.file_position = position;
  r.line = line;
  r.text[0] = '\0';
  r.chain_known = 0;
  return true;
}

bool oword_location_add_named(LocationList* list, int32_t kind, uint32_t key, uint32_t position, uint32_t line,
                              const char* name) {
  if (key == 0) return false;
  // A block has several ELIFs under one key: every entry is looked at, so that a position met again on a later
  // pass (an ELIF that ends a branch) is not stored twice and does not fill the table.
  for (int32_t i = 0; i < list->count; ++i) {
    const RememberedPosition& r = list->entries[i];
    if (r.kind == kind && r.key == key && r.line == line) return true;
  }
  if (!oword_location_add(list, kind, key, position, line)) return false;
  RememberedPosition& added = list->entries[list->count - 1];
  mk_copy_text(added.text, sizeof(added.text), name);
  return true;
}
