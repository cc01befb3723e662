// The canonical command stream: output start with its preamble, ids, argument encodings,
// the emitters' state and the stream file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "canon_test_support.h"

namespace {

// Adds nothing to CanonTest; it only gives these tests their own suite name.
class CanonStream : public CanonTest {};

TEST_F(CanonStream, EmptyProgramStartsWithInitCanonAndThePreamble) {
  // This call opens the output and writes the preamble. Nothing else is emitted before the program
  // end, so the list below is the whole stream.
  canon_configure_restart(cs, 0, 0);
  canon_program_end(cs);
  auto cmds = buffer_commands();
  ASSERT_FALSE(cmds.empty());
  auto w = buffer_words();
  EXPECT_EQ(w[0], 0x00000001u);
  EXPECT_EQ(w[1], 1u);  // id
  EXPECT_EQ(w[2], 1u);
  EXPECT_EQ(w[3], 9u);  // stream version
  // The order matters as much as the contents, and the argument checks further down pick commands
  // by their place in this list.
  const std::vector<uint32_t> expected = {INIT_CANON,
                                          CANON_CMD_SET_GROUPED_AXES,
                                          CANON_CMD_SET_MOTION_CONTROL_MODE,
                                          CANON_CMD_SET_MOTION_DYNAMICS,
                                          CANON_CMD_SET_LENGTH_UNITS,
                                          CANON_CMD_SELECT_PLANE,
                                          CANON_CMD_SET_FEED_OVERRIDE_MODE,
                                          CANON_CMD_SET_SPEED_OVERRIDE_MODE,
                                          CANON_CMD_SET_ORIGIN_OFFSETS,
                                          CANON_CMD_SET_TRAVERSE_RATE,
                                          CANON_CMD_SET_FEED_REFERENCE,
                                          CANON_CMD_SET_FEED_RATE,
                                          CANON_CMD_STOP_SPINDLE_TURNING,
                                          CANON_CMD_MIST_OFF,
                                          CANON_CMD_FLOOD_OFF,
                                          CANON_CMD_PROGRAM_END};
  EXPECT_EQ(codes_of(cmds), expected);
  for (size_t i = 0; i + 1 < cmds.size(); ++i) {
    EXPECT_EQ(cmds[i].line, 0u);
    EXPECT_EQ(cmds[i].id, i + 1) << "preamble ids count up from INIT_CANON";
  }
  EXPECT_EQ(cmds[4].args, std::vector<int32_t>{2});   // millimetres
  EXPECT_EQ(cmds[5].args, std::vector<int32_t>{1});   // plane XY
  EXPECT_EQ(cmds[10].args, std::vector<int32_t>{2});  // feed reference
  EXPECT_EQ(cs->first_id, 1u);
  EXPECT_TRUE(traced("[0, 1]: INIT_CANON:\n"));
  EXPECT_TRUE(traced("DEBUG: External data handling disabled\n"));
}

TEST_F(CanonStream, PreambleRestatesTheModalStateAndCapsIdsAt31) {
  bind_tools(10);
  tools[4].tool_id = 12;
  tools[4].diameter = 6;
  // The same tool is in slot 4 and in the spindle slot 0. The command must name slot 4, its place
  // in the table, which is checked below.
  tools[0] = tools[4];
  cs->spindle_tool_id = 12;
  cs->spindle_speed = 1200;
  cs->spindle_state = 2;
  cs->thc = 1;
  cs->probe = 0;
  cs->mist = 1;
  cs->flood = 1;
  cs->pallet = 1;
  // Outputs alternate between off and on, so 20 known outputs must give ten commands of each kind.
  for (int i = 0; i < 20; ++i) cs->outputs[i] = static_cast<int8_t>(i % 2);
  double offsets[6] = {1, 2, 3, 0, 0, 0};
  std::memcpy(cs->rtcp.offsets, offsets, sizeof(offsets));
  cs->rtcp.mode = 1;
  canon_configure_restart(cs, 0, 0);
  auto cmds = buffer_commands();
  auto codes = codes_of(cmds);
  // Gives the position of the first command with this code, or the length of the list when there
  // is none. That is why the tool command is checked with ASSERT_LT before its position is used as
  // an index.
  auto at = [&](uint32_t code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
  ASSERT_LT(at(CANON_CMD_SET_CURRENT_TOOL), static_cast<long>(codes.size()));
  EXPECT_EQ(cmds[at(CANON_CMD_SET_CURRENT_TOOL)].args[0], 4);      // slot of tool 12
  EXPECT_EQ(cmds[at(CANON_CMD_SET_CURRENT_TOOL)].args[3], 60000);  // diameter 6 mm
  EXPECT_EQ(cmds[at(CANON_CMD_SET_SPINDLE_SPEED)].args[0], 1200);
  EXPECT_LT(at(CANON_CMD_PALLET_SHUTTLE), at(CANON_CMD_START_SPINDLE_CLOCKWISE));
  EXPECT_LT(at(CANON_CMD_THC_ON), at(CANON_CMD_TURN_PROBE_OFF));
  EXPECT_LT(at(CANON_CMD_MIST_ON), at(CANON_CMD_FLOOD_ON));
  EXPECT_EQ(std::count(codes.begin(), codes.end(), CANON_CMD_TURN_OFF_OUT), 10);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), CANON_CMD_TURN_ON_OUT), 10);
  // The tool offsets come just before the mode, as the last two commands, so they are already
  // known when the mode is switched on.
  EXPECT_EQ(codes.back(), CANON_CMD_RTCP_MODE);
  EXPECT_EQ(cmds.back().args, std::vector<int32_t>{1});
  EXPECT_EQ(codes[codes.size() - 2], CANON_CMD_USE_TOOL_LENGTH_OFFSET);
  EXPECT_EQ(cmds[codes.size() - 2].args, (std::vector<int32_t>{10000, 20000, 30000}));
  for (size_t i = 0; i < cmds.size(); ++i) EXPECT_EQ(cmds[i].id, std::min<uint32_t>(i + 1, 31)) << i;
  EXPECT_TRUE(errors.empty());
}

TEST_F(CanonStream, IdsFollowTheMainLineAndCapTheIndex) {
  canon_configure_restart(cs, 0, 0);
  canon_begin_main_line(cs, 7);
  // 33 commands are two more than a line has indexes for, so the cap is reached and then used
  // twice.
  for (int i = 0; i < 33; ++i) canon_dwell(cs, 0.5);
  auto cmds = buffer_commands();
  // The buffer also holds the preamble, so the dwells are picked out by code.
  std::vector<StreamCommand> dwell;
  for (auto& c : cmds)
    if (c.code == CANON_CMD_DWELL) dwell.push_back(c);
  ASSERT_EQ(dwell.size(), 33u);
  EXPECT_EQ(dwell[0].id, 7u * 32 + 1);
  EXPECT_EQ(dwell[0].line, 7u);
  // Dwell times are sent in milliseconds.
  EXPECT_EQ(dwell[0].args[0], 500);
  EXPECT_EQ(dwell[30].id, 7u * 32 + 31);
  EXPECT_EQ(dwell[31].id, dwell[30].id);
  EXPECT_EQ(dwell[32].id, dwell[30].id);
}

TEST_F(CanonStream, LengthsRoundHalfAwayFromZeroAndOverflowIsAnError) {
  canon_configure_restart(cs, 0, 0);
  // Units 1 is inch and 2 is millimetre. 0.00005 mm is half a step, 0.5, and rounds to 1, its
  // negative to -1, and 0.4 of a step rounds to 0. 300000 mm would be 3000000000, above the 32-bit
  // limit of 2147483647.
  struct Case {
    int32_t units;
    double value;
    int32_t word;
    bool overflow;
  } cases[] = {{2, 1.0, 10000, false}, {1, 1.0, 254000, false}, {2, 0.00005, 1, false},     {2, -0.00005, -1, false},
               {2, 0.00004, 0, false}, {2, 300000.0, 0, true},  {2, std::nan(""), 0, true}, {1, -0.5, -127000, false}};
  for (const auto& c : cases) {
    // The unit is set directly, because only the scaling of the next move is tested. Errors and
    // buffer are emptied for each case so that an earlier overflow cannot count again.
    cs->length_units = c.units;
    errors.clear();
    canon_buffer_reset();
    canon_straight_feed(cs, c.value, 0, 0, 0, 0, 0);
    auto cmds = buffer_commands();
    ASSERT_EQ(cmds.size(), 1u);
    // A value that does not fit is written as 0 and reported. Leaving it out would shift every
    // word that follows for whoever reads the stream.
    ASSERT_EQ(cmds[0].args.size(), 6u) << "the command stays complete";
    EXPECT_EQ(cmds[0].args[0], c.word) << c.value;
    EXPECT_EQ(!errors.empty() && errors[0] == CANON_ERROR_VALUE_OVERFLOW, c.overflow) << c.value;
  }
}

TEST_F(CanonStream, PlainValuesOutOfRangeAreReportedLikeEveryOtherArgument) {
  canon_configure_restart(cs, 0, 0);
  canon_buffer_reset();
  // Each call has one value that does not fit, at a different scale: 3e9 is too large as it is,
  // 1e9 in tenths and 1e7 in thousandths both become 1e10. That word turns into 0, the others
  // stay, and every call reports one error.
  canon_set_motion_dynamics(cs, 3e9, 1, 100);
  canon_set_analog_output(cs, 1, 1e9);
  canon_set_cnc_parameter(cs, 5, 1e7);
  auto cmds = buffer_commands();
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0].args, (std::vector<int32_t>{0, 1, 100}));
  EXPECT_EQ(cmds[1].args, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(cmds[2].args, (std::vector<int32_t>{5, 0}));
  EXPECT_EQ(errors, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(CanonStream, FeedRateIsWrittenOnlyWhenItChangesButAlwaysUsesAnIndex) {
  canon_configure_restart(cs, 0, 0);
  canon_begin_main_line(cs, 1);
  canon_buffer_reset();
  canon_set_feed_rate(cs, 100);
  // The repeated rate writes nothing but still takes index 2, so the dwell gets index 3 and id 35.
  // Ids therefore do not depend on whether the rate happened to change.
  canon_set_feed_rate(cs, 100);
  canon_dwell(cs, 1);
  canon_set_length_units(cs, 1);
  canon_set_feed_rate(cs, 10);
  auto cmds = buffer_commands();
  ASSERT_EQ(codes_of(cmds), (std::vector<uint32_t>{6, 15, 2, 6}));
  EXPECT_EQ(cmds[0].args[0], 100000);
  EXPECT_EQ(cmds[1].id, 32u + 3);
  // The rate is in thousandths of a millimetre per minute: 10 inch per minute is 254 mm, or
  // 254000.
  EXPECT_EQ(cmds[3].args[0], 254000);  // 254 mm/min
}

TEST_F(CanonStream, UnitSwitchRescalesOffsetsPositionAndTolerances) {
  canon_configure_restart(cs, 0, 0);
  // Setting the origin to 25.4 mm puts the unmoved machine at -25.4 mm, which becomes -1 inch
  // after the switch.
  canon_set_origin_offsets(cs, 1, 25.4, 0, 0, 0, 0, 0);
  canon_set_motion_control_mode(cs, 3, 0.254, 2.54);
  canon_set_length_units(cs, 1);
  EXPECT_DOUBLE_EQ(cs->origin_offsets[0], 1.0);
  EXPECT_DOUBLE_EQ(cs->current_position[0], -1.0);
  // The second tolerance goes from 2.54 mm to 0.1 inch. A tolerance left unscaled would be 25.4
  // times too large.
  EXPECT_DOUBLE_EQ(cs->tolerances[1], 0.1);
  EXPECT_DOUBLE_EQ(cs->length_factor, 25.4);
  // Going back multiplies by the same factor, so the stored values must return to what they were.
  canon_set_length_units(cs, 2);
  EXPECT_DOUBLE_EQ(cs->origin_offsets[0], 25.4);
  EXPECT_DOUBLE_EQ(cs->length_factor, 1.0);
}

TEST_F(CanonStream, VariableLengthCommands) {
  canon_configure_restart(cs, 0, 0);
  bind_tools(5);
  tools[2].tool_id = 7;
  tools[2].tool_type = 3;
  tools[2].diameter = 4;
  canon_buffer_reset();
  // Each of these two calls sends a pair, the tool offset and then the mode. Off needs one mode
  // word, while the tool form adds the data of the tool and has 13.
  canon_rtcp_off(cs);
  canon_rtcp_tool(cs, 7);
  double values[kPlcArguments];
  // NaN marks a PLC argument that was not given. With all of them NaN the command carries a count
  // of 0 and no values.
  for (double& v : values) v = std::nan("");
  canon_call_plc_function(cs, 3, values);
  // The count comes before the values, and the values are in thousandths: 2, then 1500 and -2000.
  values[0] = 1.5;
  values[1] = -2;
  canon_call_plc_function(cs, 4, values);
  auto cmds = buffer_commands();
  ASSERT_EQ(codes_of(cmds), (std::vector<uint32_t>{27, 62, 27, 62, 61, 61}));
  EXPECT_EQ(cmds[1].args.size(), 1u);
  ASSERT_EQ(cmds[3].args.size(), 13u);
  EXPECT_EQ(cmds[3].args[0], 2);
  EXPECT_EQ(cmds[3].args[1], 7);
  EXPECT_EQ(cmds[3].args[5], 40000);
  EXPECT_EQ(cmds[3].args[6], 3);
  EXPECT_EQ(cmds[4].args, (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(cmds[5].args, (std::vector<int32_t>{4, 2, 1500, -2000}));
  EXPECT_TRUE(traced("CANON_CMD_CALL_PLC_FUNCTION function 4 args_num 2 [(1500)(-2000)]\n"));
  EXPECT_TRUE(traced("CANON_CMD_RTCP_MODE: disabled\n"));
}

TEST_F(CanonStream, PlcCallWithMoreThan32ValuesFailsInsteadOfDroppingThem) {
  canon_configure_restart(cs, 0, 0);
  canon_buffer_reset();
  double values[kPlcArguments];
  // No value is NaN, so all of them count as given, which is more than the command can hold.
  for (int i = 0; i < kPlcArguments; ++i) values[i] = i;
  canon_call_plc_function(cs, 9, values);
  // The call is dropped as a whole. Sending the first 32 values would start the function with
  // incomplete input.
  EXPECT_TRUE(buffer_words().empty());
  EXPECT_EQ(errors, std::vector<int32_t>{CANON_ERROR_PLC_ARGUMENTS});
}

TEST_F(CanonStream, UnknownRtcpToolAndOutputIndexAreErrorsThatChangeNothing) {
  canon_configure_restart(cs, 0, 0);
  bind_tools(5);
  // Mode 1 is set first, so that a failed switch to tool mode would show as a changed value.
  canon_rtcp_normal(cs, nullptr);
  canon_buffer_reset();
  const uint32_t index = cs->command_index;
  canon_rtcp_tool(cs, 99);
  canon_turn_on_out(cs, 128);
  canon_turn_on_out(cs, -1);
  EXPECT_EQ(errors, (std::vector<int32_t>{7, 2, 2}));
  EXPECT_EQ(cs->rtcp.mode, 1);
  // A refused call takes no index either, so the ids of later commands do not move.
  EXPECT_EQ(cs->command_index, index);
  EXPECT_TRUE(buffer_words().empty());
}

TEST_F(CanonStream, ToolTableEntryPocketRange) {
  canon_configure_restart(cs, 0, 0);
  bind_tools(5);
  const double offsets[6] = {1, 2, 3, 0, 0, 0};
  const double params[3] = {7, 8, 9};
  // The 42 is there to show that the 8 passed as the second parameter is not written; only the
  // first one is.
  tools[4].param[1] = 42;
  canon_set_tool_table_entry(cs, 4, 11, 2, offsets, 5, params);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(tools[4].tool_id, 11);
  EXPECT_DOUBLE_EQ(tools[4].param[0], 7);
  EXPECT_DOUBLE_EQ(tools[4].param[1], 42) << "parameters 2 and 3 keep their values";
  // Five tools are bound, so slots run from 0 to 4 and pocket 5 is the first one refused.
  canon_set_tool_table_entry(cs, 5, 12, 2, offsets, 5, params);
  EXPECT_EQ(errors, std::vector<int32_t>{7});
  EXPECT_TRUE(traced("SET_TOOL_TABLE_ENTRY: pocket 4 id 11\n"));
}

TEST_F(CanonStream, ToolChangeLengthsAreMillimetresAlsoInInchPrograms) {
  canon_configure_restart(cs, 0, 0);
  bind_tools(5);
  // The table is in millimetres. Its diameter 12.7 must give 127000 and its length 50.8 must give
  // 508000 after the switch to inches, so the inch factor must not be applied to them.
  tools[3] = ToolTableEntry{5, {0, 0, 50.8, 0, 0, 0}, 12.7, 1, {1, 2, 3}};
  canon_set_length_units(cs, 1);
  canon_buffer_reset();
  canon_change_tool(cs, 3, 5);
  canon_set_current_tool(cs, 3, 5);
  auto cmds = buffer_commands();
  ASSERT_EQ(codes_of(cmds), (std::vector<uint32_t>{28, 55}));
  // Pocket, tool number and type are plain numbers; diameter, length and the three parameters
  // follow as scaled values. Both commands share this layout.
  const std::vector<int32_t> expected = {3, 5, 1, 127000, 508000, 10000, 20000, 30000, 0};
  EXPECT_EQ(cmds[0].args, expected);
  EXPECT_EQ(cmds[1].args, expected);
  // Changing the tool also copies the entry into the spindle slot.
  EXPECT_EQ(tools[0].tool_id, 5);
}

TEST_F(CanonStream, RandomToolChangerSwapsPockets) {
  bind_tools(5);
  cs->settings.random_tool_changer = 1;
  tools[0].tool_id = 1;
  tools[2].tool_id = 2;
  // With a random changer the old tool goes into the pocket the new one came from, so slots 0 and
  // 2 trade entries and no tool is lost from the table.
  canon_load_tool_into_spindle(cs, 2, 2);
  EXPECT_EQ(tools[0].tool_id, 2);
  EXPECT_EQ(tools[2].tool_id, 1);
  cs->settings.random_tool_changer = 0;
  // Without one, loading pocket 0 empties the spindle, and type -1 marks the entry as having no
  // tool.
  canon_load_tool_into_spindle(cs, 0, 0);
  EXPECT_EQ(tools[0].tool_id, 0);
  EXPECT_EQ(tools[0].tool_type, -1);
}

TEST_F(CanonStream, KinematicsParametersNeverPrecedeInitCanon) {
  // While a restart is pending the stream has not begun. A command written now would come before
  // INIT_CANON, which has to be the first one, so the call must write nothing.
  cs->restart_pending = 1;  // output held back
  const double k[13] = {10, 1, 2, 3, 4, 5, 6, 1.5, 2, 3, 4, 5, 6};
  canon_set_kinematics_parameters(cs, k);
  EXPECT_TRUE(buffer_words().empty());
  cs->restart_pending = 0;
  canon_configure_restart(cs, 0, 0);
  canon_set_kinematics_parameters(cs, k);
  auto cmds = buffer_commands();
  EXPECT_EQ(cmds.front().code, INIT_CANON);
  ASSERT_EQ(cmds.back().code, CANON_CMD_SET_KINEMATICS_PARAMETERS);
  // The first value goes out as a plain number, while the 1.5 at index 7 is scaled to 15000.
  EXPECT_EQ(cmds.back().args[0], 10);
  EXPECT_EQ(cmds.back().args[7], 15000);
}

TEST_F(CanonStream, LatheToolTipShift) {
  cs->settings.machine_type = 1;
  cs->plane = 3;
  // Machine type and plane are set before the preamble, so the stream starts as a lathe in the XZ
  // plane.
  canon_configure_restart(cs, 0, 0);
  struct Case {
    int32_t orientation;
    double dx, dz;
  } cases[] = {{2, -0.4, -0.4}, {5, 0, 0.4}, {3, 0.4, -0.4}, {9, 0, 0}};
  for (const auto& c : cases) {
    // The tip radius is 0.4 and the orientation says on which side the tip lies. Orientation 2
    // shifts both axes by -0.4: Z 10 becomes 9.6 or 96000, and X 20 becomes 19.6 or 196000.
    canon_set_lathe_tool(cs, 0.4, c.orientation);
    canon_buffer_reset();
    // plane XZ: first coordinate Z, second X
    canon_arc_feed(cs, 10, 20, 1, 2, 1, 0, 0, 0, 0);
    // The same end point in the order of a straight move, X first and Z third, so the checks use
    // other argument places than for the arc.
    canon_straight_feed(cs, 20, 0, 10, 0, 0, 0);
    auto cmds = buffer_commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].args[0], std::lround((10 + c.dz) * 10000)) << c.orientation;
    EXPECT_EQ(cmds[0].args[1], std::lround((20 + c.dx) * 10000)) << c.orientation;
    // The centre moves by the same amount as the end point, so the shift does not change the
    // radius of the arc.
    EXPECT_EQ(cmds[0].args[2], std::lround((1 + c.dz) * 10000)) << c.orientation;
    EXPECT_EQ(cmds[0].args[3], std::lround((2 + c.dx) * 10000)) << c.orientation;
    // straight moves shift Z with the same orientation sets as arcs
    EXPECT_EQ(cmds[1].args[0], std::lround((20 + c.dx) * 10000)) << c.orientation;
    EXPECT_EQ(cmds[1].args[2], std::lround((10 + c.dz) * 10000)) << c.orientation;
  }
}

TEST_F(CanonStream, UserTextsAreStoredAndNumbered) {
  canon_configure_restart(cs, 0, 0);
  canon_buffer_reset();
  // Messages and media paths are counted separately, each from 1. The path in between therefore
  // does not keep the second message from getting number 2.
  canon_user_message(cs, "hello", 1, 0);
  canon_user_media_path(cs, "/media/a.png", 2, 0);
  canon_user_message(cs, "again", 1, 0);
  EXPECT_STREQ(canon_user_message(1), "hello");
  EXPECT_STREQ(canon_user_message(2), "again");
  EXPECT_EQ(canon_user_message(0), nullptr);
  // Numbers outside those given out, 0 below and 3 above, return a null pointer, so a caller has
  // to check before using the text.
  EXPECT_EQ(canon_user_message(3), nullptr);
  EXPECT_STREQ(canon_user_media_path(1), "/media/a.png");
  auto cmds = buffer_commands();
  ASSERT_EQ(cmds.size(), 3u);
  // The text itself is not in the stream: the command carries its number, then its type, then the
  // last argument.
  EXPECT_EQ(cmds[2].args, (std::vector<int32_t>{2, 1, 0}));
  EXPECT_TRUE(traced("CANON_CMD_USER_MESSAGE_INSTRUCTION:  hello ID:1 type:1\n"));
}

TEST_F(CanonStream, BufferThatCannotGrowFailsTheCompileInsteadOfDroppingWords) {
  // The buffer may not grow past 16 words, and the preamble needs more, so the limit is reached
  // during the restart call.
  canon_buffer_reset_with(8, 16);
  canon_configure_restart(cs, 0, 0);
  EXPECT_EQ(canon_buffer()->count, 16u);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), CANON_ERROR_BUFFER_FULL);
  // The error is also kept in the state, so it can still be found after the call that caused it.
  EXPECT_EQ(cs->error_code, CANON_ERROR_BUFFER_FULL);
}

TEST_F(CanonStream, StreamFileHoldsTheWordsLittleEndian) {
  canon_configure_restart(cs, 0, 0);
  canon_straight_feed(cs, -1, 0, 0, 0, 0, 0);
  auto words = buffer_words();
  auto path = std::filesystem::temp_directory_path() / "mk_stream_test.bin";
  ASSERT_EQ(canon_buffer_write_file(path.c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), words.size() * 4);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  // The feed is the last command and ends in six words of four bytes, so its X starts 24 bytes
  // before the end. -10000 is 0xFFFFD8F0, stored lowest byte first as F0 D8 FF FF.
  const size_t last = bytes.size() - 24;  // X of the feed: -10000
  EXPECT_EQ(bytes[last], 0xF0);
  EXPECT_EQ(bytes[last + 1], 0xD8);
  EXPECT_EQ(bytes[last + 3], 0xFF);
  std::filesystem::remove(path);
  // A file that cannot be opened is reported by the result 1, not by an exception.
  EXPECT_EQ(canon_buffer_write_file("/nonexistent-dir/x.bin"), 1);
}

}  // namespace
