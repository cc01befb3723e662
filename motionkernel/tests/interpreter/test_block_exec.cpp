// Block execution: lines run through the modal groups, checked by the canonical commands and
// system parameters they leave, in millimetres and inches.
#include <string>

#include "interp_fixture.h"

namespace {

using Exec = InterpTest;

// The table mixes words that become an index, count or code (P, L, H, D, T, N) with values that
// are scaled (X, F, S, Q). Integer conversion in C++ is undefined when the value does not fit, so
// each range check has to come before the cast. A new word that turns into an integer needs a row
// here.
TEST_F(Exec, WordValuesBeyondEveryIntegerAreRefusedOrKept) {
  // Each value is far outside the integer the word becomes. The line is refused with a clear error or runs;
  // the conversion is checked first (the sanitizer build stops on an unchecked one).
  const struct {
    const char* line;
    int32_t code;  // expected code; -1: any result but a crash
  } cases[] = {
      {"G10 L9223372036854775807 P1", GCODE_ERR_G10_DOES_NOT_HAVE_A_VALID_L_VALUE},
      {"G10 L-9223372036854775807 P1", GCODE_ERR_NEGATIVE_L_WORD_USED},
      {"G10 L2 P9223372036854775807 X0", GCODE_ERR_P_VALUE_OUT_OF_RANGE},
      {"G10 L1 P1e300 Z1", -1},
      {"G10 L20 P-1e300 X0", -1},
      {"G10 L100 P1e300 R1", -1},
      {"G10 L101 P1e300 R1", -1},
      {"G10 L1 P1 V1e300", -1},
      {"G10 L10 P1 Q1e300", -1},
      {"G4 P1e300", -1},
      {"G4 P-1e300", -1},
      {"M98 P1e300", -1},
      {"M98 P1 L1e300", -1},
      {"M98 P1 L-1e300", -1},
      {"G65 P1e300", -1},
      {"M66 P1e300 L1", -1},
      {"M66 P1 L1e300", -1},
      {"M62 P1e300", -1},
      {"M67 P1e300", -1},
      {"M68 P1 Q1e300", -1},
      {"M61 Q1e300", -1},
      {"T1e300", -1},
      {"T-1e300", -1},
      {"G43 H1e300", -1},
      {"G41 D1e300", -1},
      {"S1e300 M3", -1},
      {"G1 X1 F1e300", -1},
      {"G0 X1e300", -1},
      {"G2 X1 Y1 R1 P1e300 F100", -1},
      {"G2 X0 Y0 I1 P9e18 F100", -1},
      {"G81 X0 Y0 R1 Z-1 L1e300 F100", -1},
      {"G83 X0 Y0 R1 Z-1 Q1e-300 F100", -1},
      {"G101 P1e300", -1},
      {"G100 P1e300", -1},
      {"G51 P1e300", -1},
      {"G68 R1e300", -1},
      {"M109 P\"x\" Q1e300", -1},
      {"N99999999999 G0 X1", -1},
      {"#1=[1e300 & 1]", -1},
      {"#1=[[1e308 * 10] | 1]", -1},
      {"#<a[1e300]>=1", -1},
      {"#1=[1e300] G0 X[#1]", -1},
      {"G0 @1e300 ^1e300", -1},
      {"G93 G1 X1 F1e-300", -1},
      {"G4 P[1e308 * 10]", -1},
  };
  for (const auto& c : cases) {
    // Every case starts a fresh compile, so a modal state or error left by one extreme line cannot
    // decide the result of the next.
    begin_compile();
    const int r = run(c.line);
    // A negative code marks rows where the exact outcome does not matter. Such a line may return 0
    // or an error above GCODE_END_OF_PROGRAM, but a line that reports the end of the program
    // fails.
    if (c.code >= 0)
      EXPECT_EQ(r, c.code) << c.line;
    else
      EXPECT_TRUE(r == 0 || r > GCODE_END_OF_PROGRAM) << c.line << " gave " << r;
  }
}

// Canonical lengths are in ten-thousandths of a millimetre whatever the program units are, while
// the system parameters follow the program units. The same moves are therefore checked on both
// sides of a unit switch.
TEST_F(Exec, StraightMovesInMillimetresAndInches) {
  run_ok({"G21 G0 X10 Y-20.5"});
  auto cmds = last();
  ASSERT_EQ(codes_of(cmds).back(), static_cast<uint32_t>(CANON_CMD_STRAIGHT_TRAVERSE));
  // X10 gives 10 * 10000 = 100000 and Y-20.5 gives -205000. The six words are X Y Z A B C, and
  // axes not named repeat their current position, here 0.
  EXPECT_EQ(cmds.back().args, std::vector<int32_t>({100000, -205000, 0, 0, 0, 0}));
  EXPECT_EQ(param(5001), 10);
  EXPECT_EQ(param(5101), 0);

  // The refused line leaves the feed rate at zero, so the next line has to bring its own F. That
  // line also shows the order needed: the rate is sent before the move that uses it.
  EXPECT_EQ(run("G1 X5"), GCODE_ERR_CANNOT_DO_G1_WITH_ZERO_FEED_RATE) << "zero feed rate";
  run_ok({"G1 X5 F100"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_FEED_RATE, CANON_CMD_STRAIGHT_FEED}));
  EXPECT_EQ(param(5130), 100);
  EXPECT_EQ(param(5101), 1);

  // The switch rescales what is already stored: X 5 mm reads 5 / 25.4 = 0.19685 inch, and F100
  // reads 3.937 inch per minute. The machine itself does not move, so only the units command is
  // sent.
  run_ok({"G20"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_LENGTH_UNITS}));
  EXPECT_NEAR(param(5001), 5 / 25.4, 1e-12) << "stored lengths follow the units";
  EXPECT_NEAR(param(5130), 100 / 25.4, 1e-12);
  run_ok({"G0 X1 Y2"});
  // 1 inch is 25.4 mm, so X is 254000, and Y2 is 508000.
  EXPECT_EQ(last().back().args, std::vector<int32_t>({254000, 508000, 0, 0, 0, 0}));
  // In incremental mode X1 adds to the current 1 inch, giving 2 inches or 508000.
  run_ok({"G91 G0 X1"});
  EXPECT_EQ(last().back().args[0], 508000);
  EXPECT_TRUE(traced("interpreter: distance mode changed to incremental"));

  // In inverse time mode F belongs to one move only, so the rate left from before does not satisfy
  // G1 X3. Going back with G94 clears the rate, and a G1 without F is refused once more.
  run_ok({"G90 G21", "G93"});
  EXPECT_EQ(run("G1 X3"), GCODE_ERR_F_WORD_MISSING_WITH_INVERSE_TIME_G1_MOVE);
  run_ok({"G1 X3 F2"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_FEED_RATE, CANON_CMD_STRAIGHT_FEED}));
  run_ok({"G94"});
  EXPECT_EQ(param(5130), 0) << "G94 clears the feed rate";
  EXPECT_EQ(run("G1 X10"), GCODE_ERR_CANNOT_DO_G1_WITH_ZERO_FEED_RATE);
}

TEST_F(Exec, ExactStopPolarAndMachineCoordinates) {
  // The third line names no motion code, so X4 runs as the G1 still in force. G9 holds for one
  // line: the control mode is set before the feed and put back after it.
  run_ok({"G0 X1", "G1 F50 X2", "G9 X4"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_MOTION_CONTROL_MODE, CANON_CMD_STRAIGHT_FEED,
                                                 CANON_CMD_SET_MOTION_CONTROL_MODE}));
  // Motion codes are stored times ten, so 10 stands for G1.
  EXPECT_EQ(st->motion_mode, 10) << "G9 keeps the motion mode";
  // With G16, X is the radius and Y the angle in degrees: 10 * cos 30 = 8.660254 and 10 * sin 30 =
  // 5.
  run_ok({"G0 X0 Y0", "G16 G0 X10 Y30", "G15"});
  EXPECT_NEAR(param(5001), 8.660254, 1e-6);
  EXPECT_NEAR(param(5002), 5, 1e-9);
  // Writing the parameter does not change the origin in force, and selecting the active system
  // again does nothing. Going to G55 and back makes G54 load its new origin.
  st->parameters[5221] = 100;  // G54 X origin
  run_ok({"G55", "G54"});
  EXPECT_NEAR(st->origin_offsets[0], 100, 1e-12);
  // G53 takes X0 as a machine coordinate. Read in G54, whose origin is at 100, that point is 0 -
  // 100 = -100.
  run_ok({"G53 G0 X0"});
  EXPECT_NEAR(param(5001), -100, 1e-12);
}

TEST_F(Exec, CommentLineWritesOnlyATraceLine) {
  run_ok({"   ( just a note )"});
  EXPECT_TRUE(last_codes().empty());
  EXPECT_TRUE(traced("COMMENT: just a note "));
}

TEST_F(Exec, CoordinateSystemsAndG10) {
  // Machine X stays at 25 for the rest of this test, because no later line moves. Each expected
  // position is 25 less the X origin then in force.
  run_ok({"G0 X25"});
  st->parameters[5241] = 10;  // G55 X
  run_ok({"G55"});
  auto c = last();
  ASSERT_EQ(codes_of(c), std::vector<uint32_t>({CANON_CMD_SET_ORIGIN_OFFSETS}));
  // The first argument is the number of the coordinate system, counted from G54 = 1, so G55 is 2.
  // The X origin follows as 10 * 10000.
  EXPECT_EQ(c[0].args[0], 2);
  EXPECT_EQ(c[0].args[1], 100000);
  EXPECT_NEAR(param(5001), 15, 1e-12) << "the same machine position in G55";
  EXPECT_EQ(param(5220), 2);
  EXPECT_EQ(param(5112), 55);

  // Selecting the system already in force must not send the origin again; only a trace line tells
  // that the code was seen.
  run_ok({"G55"});
  EXPECT_TRUE(last_codes().empty());
  EXPECT_TRUE(traced("interpreter: continuing to use same coordinate system"));

  // Each system has its own block of 20 parameters: X is #5221 for G54, #5241 for G55 and #5261
  // for G56. P3 is not the active system, so the value is stored and no origin goes out.
  run_ok({"G10 L2 P3 X7"});
  EXPECT_EQ(param(5261), 7);
  EXPECT_TRUE(last_codes().empty());
  EXPECT_TRUE(traced("interpreter: setting coordinate system origin"));

  // P0 means the active system, G55 here. Its origin is in force, so the change moves the reported
  // position and has to be sent at once.
  run_ok({"G10 L2 P0 X12"});
  EXPECT_EQ(param(5241), 12);
  EXPECT_NEAR(param(5001), 13, 1e-12) << "machine X 25 less the new origin";
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_ORIGIN_OFFSETS}));

  // L20 gives the position wanted rather than the origin. The origin is worked out from it:
  // machine 25 less wanted 0 gives 25.
  run_ok({"G10 L20 P0 X0"});
  EXPECT_NEAR(param(5001), 0, 1e-12);
  EXPECT_NEAR(param(5241), 25, 1e-12);

  // G59.3 is the last of the nine systems, so both the parameter and the command carry 9.
  run_ok({"G59.3"});
  EXPECT_EQ(param(5220), 9);
  EXPECT_EQ(last()[0].args[0], 9);
}

TEST_F(Exec, G10ToolTableAndParameterForms) {
  set_tool(1, 7, 10);
  set_tool(2, 5, 20);
  // P is the tool number, not the slot: tool 7 is found in slot 1. The table holds millimetres, so
  // in inch mode Z2 is stored as 50.8 and D0.5 as 12.7.
  run_ok({"G20", "G10 L1 P7 Z2 D0.5"});
  EXPECT_NEAR(st->tool_table[1].offset[2], 50.8, 1e-9);
  EXPECT_NEAR(st->tool_table[1].diameter, 12.7, 1e-9);
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_TOOL_TABLE_ENTRY}));
  EXPECT_EQ(run("G10 L1 P5"), GCODE_ERR_G10_L1_WITHOUT_OFFSETS_HAS_NO_EFFECT);
  EXPECT_EQ(run("G10 L1 P5.5 Z1"), GCODE_ERR_P_VALUE_NOT_AN_INTEGER);
  // Tool 9 is not in the table yet, so P9 alone finds nothing. With V the line names the pocket to
  // fill: 10 is refused and 9 is taken, after which the Q and K checks below have a tool 9 to work
  // on.
  EXPECT_EQ(run("G10 L1 P9 Z1"), GCODE_ERR_REQUESTED_TOOL_NOT_FOUND);
  EXPECT_EQ(run("G10 L1 P9 V10 Z1"), GCODE_ERR_V_VALUE_INVALID_POCKET) << "pockets end at count - 1";
  run_ok({"G10 L1 P9 V9 Z1"});
  EXPECT_EQ(st->tool_table[9].tool_id, 9);
  EXPECT_EQ(run("G10 L1 P9 Q9"), GCODE_ERR_INVALID_TOOL_TYPE);
  EXPECT_EQ(run("G10 L1 P9 Q8 K10"), GCODE_ERR_INVALID_TOOL_ORIENTATION);

  // L100 stores V in the parameter that P names directly, but only in a permitted range: 5801
  // passes and 5805 does not.
  run_ok({"G10 L100 P5801 V3"});
  EXPECT_EQ(param(5801), 3);
  EXPECT_EQ(run("G10 L100 P5805 V1"), GCODE_ERR_P_VALUE_OUT_OF_RANGE);
  EXPECT_EQ(run("G10 L101 P1001 V1"), GCODE_ERR_P_VALUE_OUT_OF_RANGE);
  // L101 sends the value in thousandths, 1.5 as 1500, and keeps a copy in #7000 + P, here #7012.
  run_ok({"G10 L101 P12 V1.5"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_CNC_PARAMETER}));
  EXPECT_EQ(last()[0].args, std::vector<int32_t>({12, 1500}));
  EXPECT_EQ(param(7012), 1.5);
  // P1000 is still sent, but its copy would fall on #8000, outside the block. The old value of
  // #7999 may be NaN, which never equals itself, so that case is compared with isnan.
  const double before = param(7999);
  run_ok({"G10 L101 P1000 V2"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_CNC_PARAMETER}));
  EXPECT_TRUE(std::isnan(before) ? std::isnan(param(7999)) : param(7999) == before) << "nothing written past #7999";
}

TEST_F(Exec, HomeReturnsThroughTheStoredPositions) {
  // G28 reads its target from #5161 onwards and G30 from #5181 onwards. Different signs and sizes
  // make a mix-up of the two visible.
  for (int i = 0; i < 3; ++i) st->parameters[5161 + i] = 10.0 * (i + 1);
  for (int i = 0; i < 3; ++i) st->parameters[5181 + i] = -1.0 * (i + 1);
  run_ok({"G0 X1 Y1 Z1", "G28"});
  auto c = last();
  // There are always two traverses here, first to the intermediate point and then to the stored
  // one. Without axis words the intermediate point is the current position, X1 Y1 Z1.
  ASSERT_EQ(codes_of(c), std::vector<uint32_t>({CANON_CMD_STRAIGHT_TRAVERSE, CANON_CMD_STRAIGHT_TRAVERSE}));
  EXPECT_EQ(c[0].args[0], 10000);
  EXPECT_EQ(c[1].args, std::vector<int32_t>({100000, 200000, 300000, 0, 0, 0}));
  // With Z5 given, the first move goes to Z5 and only Z then travels on to its stored -3. X and Y
  // stay at 1 in both moves.
  run_ok({"G0 X1 Y1 Z1", "G30 Z5"});
  c = last();
  EXPECT_EQ(c[0].args, std::vector<int32_t>({10000, 10000, 50000, 0, 0, 0}));
  EXPECT_EQ(c[1].args, std::vector<int32_t>({10000, 10000, -30000, 0, 0, 0}));
  run_ok({"G0 X4 Y5 Z6", "G28.1"});
  EXPECT_EQ(param(5161), 4);
  EXPECT_EQ(param(5163), 6);
  // A unit switch must not move the home point: X 4 mm stored above is still 40000 in the command,
  // although the program now counts in inches.
  run_ok({"G20", "G0 X1", "G28"});
  EXPECT_EQ(last().back().args[0], 40000) << "stored positions are kept in program units";
}

TEST_F(Exec, SpindleCoolantOverrideAndToolCodes) {
  // The speed is sent before the start command, so the spindle does not start with an old speed.
  run_ok({"M3 S1200"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_SPINDLE_SPEED, CANON_CMD_START_SPINDLE_CLOCKWISE}));
  EXPECT_EQ(param(5151), 3);
  EXPECT_EQ(run("S-1"), GCODE_ERR_NEGATIVE_SPINDLE_SPEED_USED);
  // R and Q go out in thousandths, 90 as 90000 and 2 as 2000, while P is passed unchanged.
  run_ok({"M19 R90 P1 Q2"});
  EXPECT_EQ(last()[0].args, std::vector<int32_t>({90000, 1, 2000}));
  EXPECT_EQ(param(5151), 19);
  run_ok({"M7", "M8"});
  EXPECT_EQ(param(5153), 7);
  EXPECT_EQ(param(5154), 8);
  // One M9 ends both kinds of coolant, mist first, so two commands are expected.
  run_ok({"M9"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_MIST_OFF, CANON_CMD_FLOOD_OFF}));
  run_ok({"M49"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_FEED_OVERRIDE_MODE, CANON_CMD_SET_SPEED_OVERRIDE_MODE}));
  EXPECT_EQ(param(5136), 0);
  EXPECT_EQ(param(5156), 49);
  run_ok({"M50 P2"});
  EXPECT_EQ(param(5156), 50);
  EXPECT_EQ(run("M50 P4"), GCODE_ERR_INVALID_P_NUMBER);
  EXPECT_EQ(run("M51 P1.5"), GCODE_ERR_P_VALUE_NOT_AN_INTEGER);
  run_ok({"M107"});
  EXPECT_EQ(param(5139), 1);

  // Slot 3 and tool number 33 differ on purpose: the T word takes a tool number, and the command
  // carries the slot and then the number.
  set_tool(3, 33, 40);
  EXPECT_EQ(run("T44"), GCODE_ERR_REQUESTED_TOOL_NOT_FOUND);
  // T only selects the tool; #5132 and #5133 hold its number and slot. M6 then loads it, and only
  // after that do #5134 and the tool length in #5403 describe it.
  run_ok({"T33"});
  EXPECT_EQ(last()[0].args, std::vector<int32_t>({3, 33}));
  EXPECT_EQ(param(5132), 33);
  EXPECT_EQ(param(5133), 3);
  run_ok({"M6"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_CHANGE_TOOL}));
  EXPECT_EQ(param(5134), 33);
  EXPECT_EQ(param(5403), 40);
  EXPECT_EQ(run("M61 Q-1"), GCODE_ERR_M61_ACCEPT_NON_NEGATIVE_Q);
  EXPECT_EQ(run("M61 Q12"), GCODE_ERR_REQUESTED_TOOL_NOT_FOUND);
  // Q0 means no tool in the spindle, so it is accepted without a table lookup that would fail as
  // for Q12.
  run_ok({"M61 Q0"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_CURRENT_TOOL}));
  EXPECT_EQ(param(5135), 0);
}

TEST_F(Exec, InputsOutputsAndAxisGroups) {
  // Runtime requests are made only with external data handling on, so it is set before the M66
  // lines.
  cs->settings.external_data_handling = 1;
  cs->settings.block_size = 16;
  run_ok({"M62 P1", "M65 P2"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_TURN_OUTPUT_OFF_MOVING}));
  run_ok({"M66 P1 L2 Q0"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_WAIT_INPUT}));
  EXPECT_FALSE(cs->request.pending) << "no runtime data for a wait without timeout";
  EXPECT_EQ(param(5720), 0);
  // With a timeout the compile cannot know whether the input came or the time ran out, so it asks
  // the host for the result. Q0 above has no such doubt and asks nothing.
  run_ok({"M66 P1 L3 Q5"});
  EXPECT_TRUE(cs->request.pending);
  EXPECT_EQ(cs->request.code, static_cast<uint32_t>(CANON_CMD_WAIT_INPUT));
  EXPECT_EQ(param(5740), 1);
  // Analog values are sent in tenths: -12.5 becomes -125.
  run_ok({"M68 P2 Q-12.5"});
  EXPECT_EQ(last()[0].args, std::vector<int32_t>({2, -125}));
  // The group is a bit mask with X in bit 0. Taking out axis 2 turns 0x3F into 0x3B, and a feed
  // that names Z is refused from then on.
  run_ok({"M35 P2"});
  EXPECT_EQ(param(5120), 0x3B);
  EXPECT_EQ(run("G1 F10 Z1"), GCODE_ERR_Z_AXIS_UNAVAILABLE_OR_DISABLED_FOR_INTERPOLATION) << "Z left the group";
  // The axis leaves the group before it is clamped. #5121 is also a mask, and axis 1 gives 1 << 1
  // = 2.
  run_ok({"M37 P1"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_GROUPED_AXES, CANON_CMD_CLAMP_AXIS}));
  EXPECT_EQ(param(5121), 2);
  run_ok({"M109 P\"Depth #<_d>\" Q1"});
  // Q-1 turns the message into an error that stops the compile, and the text is kept for the
  // operator.
  EXPECT_EQ(run("M109 P\"Stop\" Q-1"), GCODE_ERR_GENERIC_USER_ERROR_WITH_M109_Q_1);
  EXPECT_STREQ(st->user_error_message, "Stop");
}

// Shares one short probe program between the tests, so a second compile repeats exactly the lines
// of the first.
class Probing : public InterpTest {
 protected:
  // The probe is on the third line, and the request id is built from that line number. An added or
  // removed line changes the id expected in the request test. ASSERT_EQ leaves only this helper,
  // not the test that calls it.
  void compile_probe() {
    run_ok({"G21 G0 X0 Y0 Z0", "G1 F100"});
    ASSERT_EQ(run("G38.2 Z-10"), 0);
  }
};

TEST_F(Probing, RuntimeDataOffEmitsTheProbe) {
  compile_probe();
  auto c = last();
  ASSERT_EQ(codes_of(c), std::vector<uint32_t>({CANON_CMD_STRAIGHT_PROBE}));
  // The first word describes the kind of probe; the six axis targets follow, with Z-10 as -100000.
  EXPECT_EQ(c[0].args, std::vector<int32_t>({2, 0, 0, -100000, 0, 0, 0}));
  run_ok({"G1 X1"});
  EXPECT_NEAR(param(5703), -10, 1e-9) << "the probe record is taken over when the next line is read";
  // Without runtime data nobody reports whether the probe tripped, so the result is NaN and not a
  // success or failure.
  EXPECT_TRUE(std::isnan(param(5700)));
  // The compile assumes the probe ends 0.254 mm before its target: -10 + 0.254 = -9.746.
  EXPECT_NEAR(param(5003), -9.746, 1e-9) << "the position stops short of the target";
  EXPECT_EQ(run("G38.2 A1"), GCODE_ERR_X_Y_AND_Z_WORDS_ALL_MISSING_WITH_G38_2);
  EXPECT_EQ(run("G38.3 X1 A1"), GCODE_ERR_CANNOT_MOVE_ROTARY_AXES_DURING_PROBING);
  run_ok({"G93"});
  EXPECT_EQ(run("G38.2 X5"), GCODE_ERR_CANNOT_PROBE_IN_INVERSE_TIME_FEED_MODE);
}

TEST_F(Probing, RuntimeDataOnRequestsThenUsesTheAnswer) {
  cs->settings.external_data_handling = 1;
  cs->settings.block_size = 16;
  compile_probe();
  ASSERT_TRUE(cs->request.pending);
  EXPECT_EQ(cs->request.code, static_cast<uint32_t>(CANON_CMD_STRAIGHT_PROBE));
  const uint32_t id = cs->request.id;
  // An id is the line number times 32 plus the index of the command in the line: 3 * 32 + 1 = 97.
  EXPECT_EQ(id, 3u * 32 + 1);
  EXPECT_EQ(st->runtime_data_wait, 1);
  EXPECT_EQ(run("G38.2 Z-10.001"), 0);

  // The host answers: result 1, tripped at Z -4, the move ended at Z -4.5.
  double answer[kRuntimeDataValues] = {};
  // Value 0 is the result, value 3 the Z where the probe tripped and value 12 the Z where the move
  // stopped. The two Z values differ so that the checks below can tell them apart.
  answer[0] = 1;
  answer[3] = -4;
  answer[12] = -4.5;
  // The answer is filed under both id and command code, so it is found again only if the second
  // compile makes the same request.
  ASSERT_EQ(canon_add_runtime_data(cs, id, CANON_CMD_STRAIGHT_PROBE, answer), 0);
  // The second pass compiles the same program with the answer at hand. The wait flag is cleared
  // first, and the probe then needs no new request.
  begin_compile();
  st->runtime_data_wait = 0;
  compile_probe();
  EXPECT_FALSE(cs->request.pending);
  auto c = last();
  ASSERT_FALSE(c.empty());
  // The probe has already run, so its place is taken by a plain feed to where the machine really
  // stopped, -4.5 or -45000.
  EXPECT_EQ(c[0].code, static_cast<uint32_t>(CANON_CMD_STRAIGHT_FEED));
  EXPECT_EQ(c[0].args[2], -45000);
  EXPECT_EQ(words().size() % 16, 0u) << "aligned to the next program block";
  run_ok({"G0 Z0"});
  // The following line copies the answer into the parameters. They report the trip point -4, not
  // the stopping point -4.5.
  EXPECT_EQ(param(5700), 1);
  EXPECT_NEAR(param(5703), -4, 1e-12);
  EXPECT_NEAR(param(5713), -4, 1e-12);
  begin_compile();
  cs->settings.external_data_handling = 1;
  run_ok({"G1 F10 Z0"});
  // The start is at Z0, so the probe would travel only 0.005 mm, which is too short.
  EXPECT_EQ(run("G38.2 Z-0.005"), GCODE_ERR_START_POINT_TOO_CLOSE_TO_PROBE_POINT);
}

TEST_F(Exec, ProgramEndResets) {
  // Changing #5221 alone has no effect yet. The new origin comes into force when M2 goes back to
  // G54, which the position check at the end relies on.
  st->parameters[5221] = 3;
  run_ok({"G55 G91 M7 M48", "M8", "M49"});
  run_ok({"M3 S100", "G0 X1"});
  ASSERT_EQ(run("M2"), 1);
  auto codes = last_codes();
  std::vector<uint32_t> want = {CANON_CMD_SET_ORIGIN_OFFSETS,
                                CANON_CMD_SET_FEED_OVERRIDE_MODE,
                                CANON_CMD_SET_SPEED_OVERRIDE_MODE,
                                CANON_CMD_STOP_SPINDLE_TURNING,
                                CANON_CMD_MIST_OFF,
                                CANON_CMD_FLOOD_OFF,
                                CANON_CMD_PROGRAM_END};
  // Only the end of the list is compared, since M2 may send other commands before its reset
  // sequence.
  std::vector<uint32_t> tail(codes.end() - static_cast<long>(want.size()), codes.end());
  EXPECT_EQ(tail, want);
  EXPECT_EQ(st->distance_mode, 0);
  EXPECT_EQ(param(5220), 1);
  EXPECT_EQ(param(5153), 9);
  EXPECT_EQ(param(5151), 5);
  EXPECT_EQ(param(5150), 2);
  // The machine stands at X1, and the G54 origin is 3, so #5001 reads 1 - 3 = -2.
  EXPECT_NEAR(param(5001) + 3, 1, 1e-12) << "the machine position at the end, read in G54";

  // M30 differs from M2 in the pallet shuttle, which has to come directly before the program end.
  begin_compile();
  ASSERT_EQ(run("M30"), 1);
  codes = last_codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[codes.size() - 2], static_cast<uint32_t>(CANON_CMD_PALLET_SHUTTLE));
  EXPECT_EQ(codes.back(), static_cast<uint32_t>(CANON_CMD_PROGRAM_END));

  begin_compile();
  run_ok({"M1"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_OPTIONAL_PROGRAM_STOP}));
  // Incremental mode and the spindle are switched on first so that a reset would show: M102 sends
  // its one command, without a spindle stop.
  run_ok({"G91 M3 S5"});
  ASSERT_EQ(run("M102"), 1);
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_PROGRAM_END_NO_RESET}));
  EXPECT_EQ(st->distance_mode, 1) << "M102 resets nothing";
}

TEST_F(Exec, CompensationGuards) {
  // Compensation is switched on in the state itself, so the test needs no tool and no lead-in move
  // and looks only at the refusals.
  st->comp_side = 1;
  st->comp_radius = 1;
  EXPECT_EQ(run("G20"), GCODE_ERR_CANNOT_CHANGE_UNITS_WITH_CUTTER_RADIUS_COMP);
  EXPECT_TRUE(last_codes().empty());
  // F10 is on the line so that a zero feed rate cannot be the reason for the refusal.
  EXPECT_EQ(run("G53 G1 F10 X1"), GCODE_ERR_CANNOT_USE_G53_WITH_CUTTER_RADIUS_COMP);
  EXPECT_EQ(run("G43 H0"), GCODE_ERR_CANNOT_CHANGE_TOOL_OFFSET_WITH_CUTTER_COMPENSATION_ON);
  EXPECT_EQ(run("G28"), GCODE_ERR_CANNOT_USE_G28_OR_G30_WITH_CUTTER_RADIUS_COMP);
  EXPECT_EQ(run("G38.2 X1 F10"), GCODE_ERR_CANNOT_PROBE_WITH_CUTTER_RADIUS_COMP_ON);
}

TEST_F(Exec, ToolLengthOffsets) {
  // Slot 0 is the spindle. Tool 5 sits in slot 1 and tool 8 in the spindle, so H5 and H0 must give
  // different lengths.
  set_tool(1, 5, 100);
  set_tool(0, 8, 30);
  run_ok({"G20", "G0 Z1", "G43 H5"});
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_USE_TOOL_LENGTH_OFFSET, CANON_CMD_RTCP_MODE}));
  EXPECT_NEAR(param(5422), 100 / 25.4, 1e-12);
  // The offset is taken from the position: 1 - 100 / 25.4 = -2.937 inch, with the machine standing
  // still.
  EXPECT_NEAR(param(5003), 1 - 100 / 25.4, 1e-12);
  EXPECT_EQ(param(5426), 5);
  EXPECT_EQ(param(5108), 43);
  run_ok({"G43.1 Z12"});
  EXPECT_EQ(param(5422), 12);
  EXPECT_EQ(param(5427), -1);
  run_ok({"G21 G43 H0"});
  EXPECT_NEAR(param(5422), 30, 1e-12) << "H0 takes the tool in the spindle";
  EXPECT_EQ(run("G43 H-1"), GCODE_ERR_NEGATIVE_H_WORD_TOOL_LENGTH_OFFSET_INDEX_USED);
  EXPECT_EQ(run("G43 H2.5"), GCODE_ERR_H_VALUE_NOT_AN_INTEGER);
  EXPECT_EQ(run("G43 H9"), GCODE_ERR_REQUESTED_TOOL_NOT_FOUND);
  run_ok({"G49"});
  EXPECT_EQ(param(5422), 0);
  // G43.4 is refused first by the setting. Once that is allowed, the missing kinematics functions
  // stop it with a different error.
  EXPECT_EQ(run("G43.4 H5"), GCODE_ERR_RTCP_NOT_SUPPORTED);
  st->settings.rtcp_allowed = 1;
  st->settings.forward_kinematics = nullptr;
  st->settings.inverse_kinematics = nullptr;
  EXPECT_EQ(run("G43.4 H5"), GCODE_ERR_KINEMATICS_TRANSFORMATION_ERROR);
}

TEST_F(Exec, ScalingAndRotationParameters) {
  run_ok({"G51 P2"});
  EXPECT_EQ(param(5501), 2);
  EXPECT_EQ(param(5503), 2);
  run_ok({"G50", "G51 I2 J3"});
  EXPECT_EQ(param(5501), 2);
  EXPECT_EQ(param(5502), 3);
  EXPECT_EQ(param(5503), 1);
  EXPECT_TRUE(cs->scaling_active);
  // Without a given centre the rotation turns about the current position, X1 Y2. Below, A and B
  // name the centre instead.
  run_ok({"G50", "G0 X1 Y2", "G68 R30"});
  EXPECT_EQ(param(5511), 30);
  EXPECT_EQ(param(5514), 1);
  EXPECT_EQ(param(5515), 2);
  EXPECT_EQ(param(5510), 17);
  run_ok({"G68 A5 B5 R30"});
  EXPECT_EQ(param(5514), 5);
  // The rotation was set up in G17, so an arc in the G18 plane cannot be rotated and is refused.
  EXPECT_EQ(run("G18 G2 X1 Z1 I1"), GCODE_ERR_DIFFERENT_PLANE_USED_FOR_G68_AND_G2_OR_G3);
  run_ok({"G17 G69"});
  for (int n = 5511; n <= 5516; ++n) EXPECT_EQ(param(n), 0) << n;
  EXPECT_FALSE(cs->rotation_active);
}

TEST_F(Exec, VendorCodes) {
  // P is an axis mask: 5 is bits 0 and 2, and it becomes the new group in #5120.
  run_ok({"G101 P5"});
  EXPECT_EQ(last()[0].args, std::vector<int32_t>({5}));
  EXPECT_EQ(param(5120), 5);
  EXPECT_EQ(run("G102 P1.5"), GCODE_ERR_P_VALUE_NOT_AN_INTEGER);
  // The homing position is a setting in millimetres, so 254 reads as 10 inches after G20. Without
  // P, G102 sends 255.
  st->settings.post_homing_position[0] = 254;
  run_ok({"G20", "G102"});
  EXPECT_EQ(last()[0].args, std::vector<int32_t>({255}));
  EXPECT_NEAR(param(5001), 10, 1e-12);
  // These lengths go out as whole millimetres: A1 is 25.4, rounded to 25, and D2 is 50.8, rounded
  // to 51.
  run_ok({"G104 A1 D2"});
  EXPECT_EQ(last()[0].args, std::vector<int32_t>({25, 51, 100}));
  run_ok({"G105 A1"});
  EXPECT_EQ(param(5820), 1);
  EXPECT_EQ(param(5832), 0);
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_SET_KINEMATICS_PARAMETERS}));
  EXPECT_EQ(run("G104 A1"), GCODE_ERR_D_PARAM_MISSING);
  EXPECT_EQ(run("G103 X1 V5"), GCODE_ERR_X_WORD_WITH_NO_G_CODE_THAT_USES_IT);
}

}  // namespace
