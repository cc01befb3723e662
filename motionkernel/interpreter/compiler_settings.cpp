// Compiler settings: value texts converted by their type code, the interpreter's own keys,
// and the hand-over of every other key to the canon layer.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "compiler.h"

// Turns configuration text into typed values and routes each one by its key.
// compiler_settings_defaults fills the baseline; compiler_apply_setting then parses a value with
// setting_value_parse, checks its type code and range, and stores it in st->settings, sometimes
// also in the motion queue or the canon layer. Numbers are read in base 0, so "0x10" gives 16 and
// "010" gives 8, and narrow types keep only the low bits: "300" as PVT_UINT8 becomes 44. Text that
// is not a number gives 0. The returned value borrows the caller's text pointer, so that text must
// outlive it. The key helpers each fill a 16-byte program key.
SettingValue setting_value_parse(int32_t type, const char* text) {
  SettingValue v{};
  v.type = type;
  v.raw = 0;
  v.text = text ? text : "";
  const char* t = v.text;
  switch (type) {
    case PVT_FLAG: v.u8 = std::strtol(t, nullptr, 0) != 0 ? 1 : 0; break;
    case PVT_INT8: v.i8 = static_cast<int8_t>(std::strtol(t, nullptr, 0)); break;
    case PVT_UINT8: v.u8 = static_cast<uint8_t>(std::strtoul(t, nullptr, 0)); break;
    case PVT_INT16: v.i16 = static_cast<int16_t>(std::strtol(t, nullptr, 0)); break;
    case PVT_UINT16: v.u16 = static_cast<uint16_t>(std::strtoul(t, nullptr, 0)); break;
    case PVT_INT32: v.i32 = static_cast<int32_t>(std::strtol(t, nullptr, 0)); break;
    case PVT_UINT32: v.u32 = static_cast<uint32_t>(std::strtoul(t, nullptr, 0)); break;
    case PVT_FLOAT: v.f32 = std::strtof(t, nullptr); break;
    case PVT_DOUBLE: v.f64 = std::strtod(t, nullptr); break;
    default: break;
  }
  return v;
}

// Fills exactly 16 bytes; the caller supplies the buffer.
void compiler_builtin_program_key(uint8_t key[16]) {
  // Two constant halves combined at run time, so the key never stands in the binary as such.
  static const uint8_t kPartA[16] = {0x3c, 0x91, 0x5e, 0x07, 0xa2, 0x68, 0xd4, 0x1f,
                                     0x7b, 0xc6, 0x29, 0x85, 0xe0, 0x4d, 0xb3, 0x56};
  // The order of these bytes matters: they are picked in steps of 7, not in the order they are
  // listed.
  static const uint8_t kPartB[16] = {0x59, 0xf4, 0x2a, 0x63, 0xc7, 0x0e, 0xb1, 0x7a,
                                     0x1e, 0xa3, 0x4c, 0xe0, 0x85, 0x28, 0xd6, 0x33};
  // Since 7 and 16 share no factor, i * 7 modulo 16 reaches every index of kPartB exactly once: i
  // = 1 takes byte 7, i = 2 byte 14, i = 3 byte 5 (21 - 16). A step that shares a factor with 16
  // would use some bytes twice and skip others.
  for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(kPartA[i] ^ kPartB[(i * 7) % 16]);
}

// Accepts exactly 32 hexadecimal digits in either case, with no prefix, spaces or separators. On
// failure it returns false and leaves key untouched.
bool compiler_parse_key(const char* text, uint8_t key[16]) {
  // The length is settled before the loop, so text[i] stays inside the string for all 32 steps.
  if (!text || std::strlen(text) != 32) return false;
  // Digits are collected here first, so that a bad digit late in the text cannot leave the caller
  // with a half-written key.
  uint8_t out[16];
  for (int i = 0; i < 32; ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // The first digit of a pair is the high half. For "3c", i = 0 stores 0x30 and i = 1 ORs in 12,
    // giving 0x3c. The even step must assign, not OR, because out starts uninitialised.
    if (i % 2 == 0)
      out[i / 2] = static_cast<uint8_t>(d << 4);
    else
      out[i / 2] = static_cast<uint8_t>(out[i / 2] | d);
  }
  std::memcpy(key, out, 16);
  return true;
}

// Baseline to be set before keys are applied, since a later call overwrites whatever
// compiler_apply_setting stored in these fields. program_key is not among them and keeps its
// content.
void compiler_settings_defaults(CompilerSettings* s) {
  s->g52_independent = 1;
  s->g92_persistent = 0;
  s->g43_persistent = 0;
  s->rtcp_allowed = 0;
  s->origin_offset_persistent = 0;
  s->arc_radius_tolerance = 0.005;
  s->cutter_comp_option = 0;
  // Zero does not mean zero passes: gcode_loop_bound then falls back to g_loop_safety_bound, and
  // the loop guard also stops a loop whose last pass read no parameter.
  s->infinite_loop_threshold = 0;
  // -1 stands for no locking indexer on that axis; an enabled one holds its axis index, 3 to 5.
  s->locking_indexer[0] = s->locking_indexer[1] = s->locking_indexer[2] = -1;
  s->tool_change_enabled = 1;
  s->user_tool_change_subprogram = 0;
  s->user_pallet_shuttle_subprogram = 0;
  s->start_subprogram = 0;
  s->restart_subprogram = 0;
  s->random_tool_changer = 0;
  s->user_m_code_arguments = 1;
  s->user_g_code_arguments = 1;
  s->gouging_threshold = 0;
  s->digital_inputs = 8;
  s->analog_inputs = 3;
  s->digital_outputs = 4;
  s->analog_outputs = 2;
  s->external_data_handling = 0;
  s->modal_macro_motion_type = 0;
  s->thc_commands = 1;
  // NaN marks a position that was never configured, which 0 could not do because 0 is a valid
  // position. Test it with std::isnan, as NaN compares unequal even to itself.
  for (double& p : s->post_homing_position) p = std::nan("");
  s->forced_first_cmd_id = 0;
}

namespace {

// Exact, case-sensitive match. Neither pointer may be null; compiler_apply_setting rejects a null
// key before its first use.
bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

// Returns 0 when the setting is accepted and 1 for a null state or key, a wrong type code or a
// value out of range. Keys handed to the canon layer return its result instead, and -1 means that
// no key matched and there is no canon layer to ask. A null value is parsed like empty text, so
// numeric types then read 0.
int compiler_apply_setting(InterpreterState* st, const char* key, int32_t type, const char* value) {
  if (!st || !key) return 1;
  CompilerSettings& s = st->settings;
  const SettingValue v = setting_value_parse(type, value);
  // The type is checked before the field is written, so a mismatch keeps the old value. The stored
  // flag is always 0 or 1, as the parser reduces every non-zero number to 1.
  auto flag = [&](uint8_t& field) {
    if (type != PVT_FLAG) return 1;
    field = v.u8;
    return 0;
  };
  // The same contract as flag, but for PVT_UINT32 fields; every 32-bit value is accepted, so keys
  // with a narrower range test it themselves.
  auto number = [&](uint32_t& field) {
    if (type != PVT_UINT32) return 1;
    field = v.u32;
    return 0;
  };

  // Options 0, 1 and 2 are accepted. The range test on the unsigned value comes first, so the cast
  // to int32_t cannot turn negative.
  if (is(key, "cutter_compensation:option")) {
    if (type != PVT_UINT32 || v.u32 > 2) return 1;
    s.cutter_comp_option = static_cast<int32_t>(v.u32);
    return 0;
  }
  if (is(key, "arc_radius_tol")) {
    // The tolerance is a length in millimetres whatever units a program uses.
    if (type != PVT_DOUBLE) return 1;
    s.arc_radius_tolerance = v.f64;
    return 0;
  }
  if (is(key, "cutter_compensation:gouging_threshold")) {
    // Written as !(x >= 0) rather than x < 0 so that NaN, which strtod reads from the text "nan",
    // is refused along with negative values.
    if (type != PVT_DOUBLE || !(v.f64 >= 0)) return 1;
    s.gouging_threshold = v.f64;
    // The queue holds its own copy of the threshold, so both must change together; with no queue
    // attached only the setting is stored.
    if (st->queue) st->queue->gouging_threshold = v.f64;
    return 0;
  }
  if (is(key, "g43_persistent")) return flag(s.g43_persistent);
  if (is(key, "g92_persistent")) return flag(s.g92_persistent);
  if (is(key, "origin_offset_persistent")) return flag(s.origin_offset_persistent);
  if (is(key, "g52_independent")) return flag(s.g52_independent);
  // A non-zero value replaces the built-in bound on loop passes and switches off the early stop
  // for loops that read no parameters; 0 brings both back.
  if (is(key, "infinite_loop_threshold")) return number(s.infinite_loop_threshold);
  static const char* const kIndexers[3] = {"A_locking_indexer", "B_locking_indexer", "C_locking_indexer"};
  for (int i = 0; i < 3; ++i) {
    if (is(key, kIndexers[i])) {
      if (type != PVT_FLAG) return 1;
      // Axes count X, Y, Z, A, B, C from 0, so the rotary ones start at 3: "B_locking_indexer" has
      // i = 1 and stores 4 when on, -1 when off.
      s.locking_indexer[i] = v.u8 ? 3 + i : -1;
      return 0;
    }
  }
  // Accepted with any type or value and stored nowhere. Returning here keeps these keys from
  // reaching the canon layer at the end of the function.
  if (is(key, "A_wrapped_rotary") || is(key, "B_wrapped_rotary") || is(key, "C_wrapped_rotary")) return 0;
  if (is(key, "enable_tool_change")) {
    if (type != PVT_FLAG) return 1;
    s.tool_change_enabled = v.u8;
    // The interpreter's copy is already written when the canon layer is asked, so a non-zero
    // result from there does not mean that tool_change_enabled kept its old value.
    return st->canon ? canon_apply_setting(st->canon, key, v) : 0;
  }
  if (is(key, "enable_user_tool_change_subprogram")) return flag(s.user_tool_change_subprogram);
  if (is(key, "enable_user_pallet_shuttle_subprogram")) return flag(s.user_pallet_shuttle_subprogram);
  if (is(key, "enable_start_subprogram")) return flag(s.start_subprogram);
  if (is(key, "enable_restart_subprogram")) return flag(s.restart_subprogram);
  if (is(key, "enable_user_m_codes_arguments")) return flag(s.user_m_code_arguments);
  if (is(key, "enable_user_g_codes_arguments")) return flag(s.user_g_code_arguments);
  if (is(key, "enable_random_tool_changer")) {
    if (type != PVT_FLAG) return 1;
    s.random_tool_changer = v.u8;
    // Written straight into the canon settings instead of through canon_apply_setting, so the
    // result is 0 with or without a canon layer.
    if (st->canon) st->canon->settings.random_tool_changer = v.u8;
    return 0;
  }
  if (is(key, "IO:input_number")) return number(s.digital_inputs);
  if (is(key, "IO:output_number")) return number(s.digital_outputs);
  if (is(key, "IO:analog_input_number")) return number(s.analog_inputs);
  if (is(key, "IO:analog_output_number")) return number(s.analog_outputs);
  if (is(key, "feature:enable_rtcp")) return flag(s.rtcp_allowed);
  if (is(key, "enable_external_data_handling")) {
    if (type != PVT_FLAG) return 1;
    s.external_data_handling = v.u8;
    // As with enable_tool_change, both layers need this flag, and the canon layer's answer becomes
    // the result.
    return st->canon ? canon_apply_setting(st->canon, key, v) : 0;
  }
  if (is(key, "modal_macro_motion_type")) {
    // Only 0 and 1 are valid here, yet the type must be PVT_UINT32: a PVT_FLAG value is refused.
    if (type != PVT_UINT32 || v.u32 > 1) return 1;
    s.modal_macro_motion_type = v.u32;
    return 0;
  }
  if (is(key, "enable_thc_commands")) return flag(s.thc_commands);
  // The order of the letters fixes the index in post_homing_position: X is 0, C is 5. Reordering
  // them would store positions under the wrong axis.
  static const char kAxes[6] = {'X', 'Y', 'Z', 'A', 'B', 'C'};
  for (int i = 0; i < 6; ++i) {
    char name[128];
    // For i = 0 this builds "CNC.X.PostHomingPosition". Each name has 24 characters, well within
    // the buffer.
    std::snprintf(name, sizeof(name), "CNC.%c.PostHomingPosition", kAxes[i]);
    if (is(key, name)) {
      if (type != PVT_DOUBLE) return 1;
      s.post_homing_position[i] = v.f64;
      return 0;
    }
  }
  if (is(key, "forced_first_cmd_id")) return number(s.forced_first_cmd_id);
  if (is(key, "program_cipher_key")) {
    // Key of enciphered programs: 32 hexadecimal digits. Never echoed anywhere.
    uint8_t parsed[16];
    // Works on the raw value instead of v, so a null pointer is refused by compiler_parse_key.
    // Since parsed is filled only on success, a malformed key leaves the previous program_key in
    // force.
    if (type != PVT_TEXT || !compiler_parse_key(value, parsed)) return 1;
    std::memcpy(s.program_key, parsed, 16);
    return 0;
  }
  // Reached only by keys that matched nothing above. -1 keeps "nobody knows this key" apart from
  // 1, "known but refused".
  return st->canon ? canon_apply_setting(st->canon, key, v) : -1;
}
