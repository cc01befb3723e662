// Compiler settings by key, value-type code and value text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "compiler.h"
#include "mk_compiler.h"
#include "mk_library.h"

namespace {

// Sets compiler settings through the exported text interface and checks the stored values in both
// the interpreter and the canon layer. The compiler belongs to the library and outlives a test, so
// both settings structures are copied before each test and put back afterwards. Other interpreter
// state, such as the length units, is not part of those copies.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_compiler());
    st = library_compiler()->interpreter;
    saved = st->settings;
    saved_canon = st->canon->settings;
  }
  void TearDown() override {
    st->settings = saved;
    st->canon->settings = saved_canon;
  }
  // Returns the export's result: 0 when the value was taken, 1 when key, type or value was
  // refused.
  int set(const char* key, int type, const char* value) { return VelmoraCncCompilerSetParameter(key, type, value); }
  InterpreterState* st = nullptr;
  CompilerSettings saved{};
  CanonSettings saved_canon{};
};

// Reads the settings before changing any, so it holds only while every earlier user of the shared
// compiler restores what it changed.
TEST_F(Settings, LoadTimeDefaults) {
  const CompilerSettings& s = st->settings;
  EXPECT_EQ(s.g52_independent, 1);
  EXPECT_DOUBLE_EQ(s.arc_radius_tolerance, 0.005);
  // -1 means that no axis is assigned to this locking indexer.
  EXPECT_EQ(s.locking_indexer[1], -1);
  EXPECT_EQ(s.tool_change_enabled, 1);
  EXPECT_EQ(s.digital_inputs, 8u);
  EXPECT_EQ(s.analog_outputs, 2u);
  EXPECT_EQ(s.thc_commands, 1);
  // NaN marks a position that was not set. It compares unequal even to itself, hence isnan and not
  // an equality check.
  EXPECT_TRUE(std::isnan(s.post_homing_position[5]));
  EXPECT_EQ(s.ngy_key_enabled, 0);
  EXPECT_EQ(st->canon->settings.block_size, 49u);
  EXPECT_EQ(st->canon->settings.forced_last_cmd_id, 0xFFFFFFFFu);
}

// The rows run in order on the same settings, and accepted values stay in place for the checks
// after the loop. A refused row after an accepted one therefore also tests that refusal leaves the
// value alone: option stays 2 after "1" with type 6 and "3" with type 7.
TEST_F(Settings, KeysAndTypeCodesAcceptedAndRefused) {
  struct Case {
    const char* key;
    int type;
    const char* value;
    int result;
  } cases[] = {
      {"cutter_compensation:option", 7, "2", 0},
      {"cutter_compensation:option", 6, "1", 1},  // wrong type even for a good value
      {"cutter_compensation:option", 7, "3", 1},
      {"cutter_compensation:gouging_threshold", 11, "0.5", 0},
      {"cutter_compensation:gouging_threshold", 11, "-0.1", 1},
      {"g92_persistent", 1, "1", 0},
      {"g92_persistent", 7, "1", 1},
      {"infinite_loop_threshold", 7, "1000", 0},
      {"A_wrapped_rotary", 99, "whatever", 0},
      {"C_wrapped_rotary", 11, "1.5", 0},
      {"enable_tool_change", 1, "0", 0},
      {"enable_tool_change", 7, "0", 1},
      {"modal_macro_motion_type", 7, "1", 0},
      {"modal_macro_motion_type", 7, "2", 1},
      {"CNC.B.PostHomingPosition", 11, "12.5", 0},
      {"CNC.B.PostHomingPosition", 7, "12", 1},
      {"forced_first_cmd_id", 7, "0x2A3", 0},
      {"machine_type", 7, "1", 0},  // a key of the canon layer
      {"machine_type", 7, "2", 1},
      {"canon:block_size", 7, "94", 0},
      {"canon:block_size", 11, "94", 1},
      {"restart:default_movement_mode", 7, "3", 1},
      {"restart:max_distance", 11, "2.5", 0},
      {"unknown:key", 1, "1", 1},
      {nullptr, 1, "1", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(set(c.key, c.type, c.value), c.result) << (c.key ? c.key : "(null)") << " " << c.type;
  EXPECT_EQ(st->settings.cutter_comp_option, 2);
  EXPECT_DOUBLE_EQ(st->settings.gouging_threshold, 0.5);
  EXPECT_DOUBLE_EQ(st->settings.post_homing_position[4], 12.5);
  // The accepted text was "0x2A3", so an integer value may be given in hexadecimal.
  EXPECT_EQ(st->settings.forced_first_cmd_id, 0x2A3u);
  EXPECT_EQ(st->canon->settings.tool_change_enabled, 0) << "the tool-change key reaches the canon layer too";
  EXPECT_EQ(st->canon->settings.block_size, 94u);
  EXPECT_EQ(st->canon->settings.machine_type, 1);
}

TEST_F(Settings, ValueTextsFollowTheirTypeCode) {
  // The text reads as 16, but the setting is a flag and is stored as 1.
  EXPECT_EQ(set("g43_persistent", 1, "0x10"), 0);
  EXPECT_EQ(st->settings.g43_persistent, 1);
  EXPECT_EQ(set("IO:input_number", 7, "010"), 0);
  EXPECT_EQ(st->settings.digital_inputs, 8u) << "a leading zero reads as octal";
  EXPECT_EQ(set("IO:output_number", 7, "0x20"), 0);
  EXPECT_EQ(st->settings.digital_outputs, 32u);
  // The type code selects which member of the result is filled: 2 a signed byte, 5 an unsigned
  // 16-bit number, 10 a float. 65535 is the largest value that type 5 can hold.
  SettingValue v = setting_value_parse(2, "-3");
  EXPECT_EQ(v.i8, -3);
  v = setting_value_parse(5, "65535");
  EXPECT_EQ(v.u16, 65535);
  v = setting_value_parse(10, "1.5");
  EXPECT_FLOAT_EQ(v.f32, 1.5f);
  // An unknown type code gives a zero value, not the number in the text.
  v = setting_value_parse(42, "12");
  EXPECT_EQ(v.raw, 0u);
  // A null text is accepted by the parser and reads as zero.
  v = setting_value_parse(11, nullptr);
  EXPECT_EQ(v.f64, 0.0);
}

TEST_F(Settings, LockingIndexersAndRandomToolChanger) {
  EXPECT_EQ(set("B_locking_indexer", 1, "1"), 0);
  // The flag is turned into an axis index: 4 is B, as in post_homing_position, and switching it
  // off brings back -1.
  EXPECT_EQ(st->settings.locking_indexer[1], 4);
  EXPECT_EQ(set("B_locking_indexer", 1, "0"), 0);
  EXPECT_EQ(st->settings.locking_indexer[1], -1);
  EXPECT_EQ(set("enable_random_tool_changer", 1, "1"), 0);
  EXPECT_EQ(st->settings.random_tool_changer, 1);
  // Both layers keep their own copy of this setting, so one key has to update the two together.
  EXPECT_EQ(st->canon->settings.random_tool_changer, 1);
}

TEST_F(Settings, ExternalDataHandlingReachesBothSides) {
  EXPECT_EQ(set("enable_external_data_handling", 1, "1"), 0);
  EXPECT_EQ(st->settings.external_data_handling, 1);
  EXPECT_EQ(st->canon->settings.external_data_handling, 1);
  // The key is a flag and takes type 1 only; the same text with type 7 is refused.
  EXPECT_EQ(set("enable_external_data_handling", 7, "1"), 1);
}

TEST_F(Settings, ArcRadiusToleranceIsStoredInMillimetresWhateverTheUnits) {
  // If the value were taken as inches, 0.01 would be stored as 0.254.
  st->length_units = 1;  // a compile that ended in inches
  EXPECT_EQ(set("arc_radius_tol", 11, "0.01"), 0);
  EXPECT_DOUBLE_EQ(st->settings.arc_radius_tolerance, 0.01);
  st->length_units = 0;  // before the first initialisation
  EXPECT_EQ(set("arc_radius_tol", 11, "0.02"), 0);
  EXPECT_DOUBLE_EQ(st->settings.arc_radius_tolerance, 0.02);
  // TearDown restores the settings only, so the units have to be put back to millimetres here for
  // the tests that follow.
  st->length_units = 2;
}

TEST_F(Settings, ProgramKeyIsASettingWithTheBuiltInDefault) {
  uint8_t builtin[16];
  compiler_builtin_program_key(builtin);
  // This comparison has to come before the first set call, which replaces the default.
  EXPECT_EQ(std::memcmp(st->settings.program_key, builtin, 16), 0);
  // The key is given as 32 hexadecimal digits, two for each of the 16 bytes, in order: the first
  // pair goes to byte 0 and the last to byte 15.
  EXPECT_EQ(set("program_cipher_key", 12, "00112233445566778899aabbccddeeff"), 0);
  EXPECT_EQ(st->settings.program_key[0], 0x00);
  EXPECT_EQ(st->settings.program_key[15], 0xFF);
  // Three refusals follow: too few digits, characters that are not hexadecimal, and a valid text
  // under the wrong type code.
  EXPECT_EQ(set("program_cipher_key", 12, "0011"), 1);
  EXPECT_EQ(set("program_cipher_key", 12, "zz112233445566778899aabbccddeeff"), 1);
  EXPECT_EQ(set("program_cipher_key", 1, "00112233445566778899aabbccddeeff"), 1);
  EXPECT_EQ(st->settings.program_key[15], 0xFF) << "refused values change nothing";
}

}  // namespace
