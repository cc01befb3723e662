// Cutter radius compensation: switching on, entry, corners of straight moves and arcs under the
// three options, the deferred queue of option 2, gouging, and switching off.
#include <cmath>
#include <string>

#include "interp_fixture.h"
#include "motion_text.h"

namespace {

using Lines = std::vector<std::string>;

class CutterComp : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    st->tool_table[1].diameter = 2;  // radius 1
    st->tool_table[3].diameter = 10;
    st->tool_table[5].diameter = 0.8;
    st->tool_table[5].tool_type = 8;  // lathe tool
    start(0);
  }
  void start(int32_t option) {
    begin_compile();
    st->settings.cutter_comp_option = option;
    run_ok({"G0 X0 Y0 Z0", "F100"});
  }
  Lines move(const char* line) {
    EXPECT_EQ(run(line), 0) << line;
    return motion_texts(last());
  }
};

TEST_F(CutterComp, SwitchingOn) {
  struct Case {
    const char* setup;
    const char* line;
    int32_t side;
    double radius;
    int32_t orientation;
  } cases[] = {
      {"G17", "G41 D3", 2, 5, 0},     {"G17", "G41 D3 I-0.5", 2, 4.5, 0}, {"G17", "G42 D3", 1, 5, 0},
      {"G17", "G42 D3 I-6", 2, 1, 0}, {"G17", "G41.1 D4 L3", 2, 2, 3},    {"G17", "G42.1 D4", 1, 2, 0},
      {"G18", "G41 D5", 2, 0.4, 0},   {"G20", "G41 D3", 2, 5 / 25.4, 0},
  };
  for (const auto& c : cases) {
    start(0);
    run_ok({c.setup});
    ASSERT_EQ(run(c.line), 0) << c.line;
    EXPECT_TRUE(last_codes().empty()) << "nothing is emitted when compensation is switched on";
    EXPECT_EQ(st->comp_side, c.side) << c.line;
    EXPECT_NEAR(st->comp_radius, c.radius, 1e-12) << c.line;
    EXPECT_EQ(st->comp_orientation, c.orientation) << c.line;
    EXPECT_NEAR(cs->nose_radius, c.radius, 1e-12) << c.line;
    EXPECT_EQ(cs->tool_orientation, c.orientation);
    EXPECT_TRUE(traced(c.side == 1 ? "interpreter: cutter radius compensation on right"
                                   : "interpreter: cutter radius compensation on left"));
  }
  start(0);
  run_ok({"G41 D3", "G40", "G42"});
  EXPECT_EQ(st->comp_radius, 5) << "without D the last slot is used again";

  struct Refusal {
    const char* setup;
    const char* line;
    int error;
  } refusals[] = {
      {"G17", "G41.1", 239},  {"G17", "G41 D2.5", 240}, {"G17", "G41 D11", 166},
      {"G17", "G41 D5", 241}, {"G41 D1", "G42 D1", 54},
  };
  for (const auto& c : refusals) {
    start(0);
    run_ok({c.setup});
    EXPECT_EQ(run(c.line), c.error) << c.line;
  }
}

TEST_F(CutterComp, StraightCornersImmediate) {
  // left: right turns are outside corners (an arc around the programmed corner), left turns inside
  run_ok({"G41 D1", "G1 X10 Y0", "G1 X20 Y0"});
  EXPECT_EQ(st->current_position[0], 20);
  EXPECT_EQ(st->current_position[1], 1);
  EXPECT_EQ(move("G1 X20 Y-10"), Lines({"A 21 0 20 0 -1 0", "F 21 -10 0"}));
  EXPECT_EQ(move("G1 X20 Y-20"), Lines({"F 21 -20 0"})) << "straight on: no corner";
  EXPECT_EQ(run("G1 X30 Y-20"), GCODE_ERR_CONCAVE_CORNER_WITH_CUTTER_RADIUS_COMP) << "inside corner";
  EXPECT_TRUE(last_codes().empty());
  EXPECT_EQ(move("G1 Z5"), Lines({"F 21 -20 5"})) << "along the tool axis the compensated place is kept";
  EXPECT_EQ(move("G0 X10 Y-20"), Lines({"R 10 -21 5"})) << "a rapid takes no corner arc";
  EXPECT_EQ(move("G9 X10 Y-10"), Lines({"A 9 -20 10 -20 -1 5", "M 0", "F 9 -10 5", "M 3"}));
  run_ok({"G40"});
  EXPECT_TRUE(last_codes().empty());
  EXPECT_EQ(move("G0 X0 Y0"), Lines({"R 0 0 5"}));

  // right: the mirror image
  start(0);
  run_ok({"G42 D1", "G1 X10 Y0", "G1 X20 Y0"});
  EXPECT_EQ(move("G1 X20 Y10"), Lines({"A 21 0 20 0 1 0", "F 21 10 0"}));

  // the YZ plane: a compensated rapid ends at the compensated Y and Z
  start(0);
  run_ok({"G19", "G41 D1", "G1 Y10 Z0"});
  EXPECT_EQ(move("G0 Y20 Z0"), Lines({"R 0 20 1"}));
  EXPECT_EQ(st->current_position[2], 1);
}

TEST_F(CutterComp, InverseTimeCorner) {
  run_ok({"G41 D1", "G1 X10 Y0", "G1 X20 Y0", "G93"});
  // corner arc of a quarter turn (pi/2) plus 10 of line, times F1
  EXPECT_EQ(move("G1 X20 Y-10 F1"), Lines({"V 11.571", "A 21 0 20 0 -1 0", "F 21 -10 0"}));
  EXPECT_EQ(move("G1 X20 Y-15 F2"), Lines({"V 10", "F 21 -15 0"}));
}

TEST_F(CutterComp, EasyLeadInWaitsForTheFirstCorner) {
  start(1);
  run_ok({"G41 D1"});
  EXPECT_EQ(move("G1 X10 Y0"), Lines({})) << "the entry move waits";
  EXPECT_EQ(move("G1 X10 Y-10"), Lines({"F 11 0 0", "F 11 -10 0"}));
  // incremental words after the entry count from its programmed end
  start(1);
  run_ok({"G41 D1", "G91 G1 X10"});
  EXPECT_EQ(move("G1 Y-10"), Lines({"F 11 0 0", "F 11 -10 0"}));
  // switched off before any corner: the entry move is made as programmed, not lost
  start(1);
  run_ok({"G41 D1", "G1 X10 Y0"});
  EXPECT_EQ(move("G40"), Lines({"F 10 0 0"}));
  EXPECT_EQ(move("G1 X20"), Lines({"F 20 0 0"}));
  // and so at a stop
  start(1);
  run_ok({"G41 D1", "G1 X10 Y0"});
  EXPECT_EQ(move("M0"), Lines({"F 10 0 0", "STOP"}));
}

TEST_F(CutterComp, QueuedCornersAndGouging) {
  // inside corner: the queued line is shortened to where the two offset paths meet
  start(2);
  run_ok({"G41 D1"});
  EXPECT_EQ(move("G1 X10 Y0"), Lines({}));
  EXPECT_EQ(move("G1 X10 Y10"), Lines({"F 9 1 0"}));
  EXPECT_EQ(move("G40"), Lines({"F 9 10 0"}));
  // outside corner: the queued line ends where it is, the corner arc follows
  start(2);
  run_ok({"G41 D1", "G1 X10 Y0"});
  EXPECT_EQ(move("G1 X10 Y-10"), Lines({"F 10 1 0", "A 11 0 10 0 -1 0"}));
  EXPECT_EQ(run("G9 X0 Y-10"), GCODE_ERR_CODE_NOT_G0_OR_G1) << "no exact-stop move around an outside corner";
  EXPECT_EQ(move("G40"), Lines({"F 11 -10 0"}));
  // a segment shorter than the radius before an inside corner would be cut backwards
  start(2);
  run_ok({"G41 D1", "G1 X10 Y0", "G1 X20 Y0", "G1 X20.5 Y0"});
  EXPECT_EQ(run("G1 X20.5 Y5"), GCODE_ERR_CUTTER_GOUGING_WITH_CUTTER_RADIUS_COMP);
  EXPECT_FALSE(gcode_queue_holds(st));
  // the queue holds 100 entries at most (moves along the tool axis wait with the others)
  start(2);
  run_ok({"G41 D1", "G1 X10 Y0"});
  int error = 0;
  for (int i = 1; i <= 100 && !error; ++i) error = run(("G1 Z-" + std::to_string(i * 0.01)).c_str());
  EXPECT_EQ(error, GCODE_ERR_CUTTER_COMPENSATION_QUEUE_MAX_SIZE_REACHED);
  EXPECT_EQ(st->queue->count, kCanonQueueCapacity);
}

TEST_F(CutterComp, FirstMoveIsAnArc) {
  // left of a clockwise arc the tool runs outside: radius 5 + 1, starting where it stands
  run_ok({"G0 X0 Y6", "G41 D1"});
  EXPECT_EQ(move("G2 X5 Y0 I0 J-6"), Lines({"A 6 0 0 0 -1 0"}));
  EXPECT_EQ(st->program_point[0], 5);
  EXPECT_EQ(st->comp_first_move, 0);
  start(0);
  run_ok({"G0 X0 Y6", "G41 D1"});
  EXPECT_EQ(move("G2 X5 Y0 R5"), Lines({"A 6 0 0 0 -1 0"}));

  struct Case {
    const char* at;
    const char* side;
    const char* line;
    int error;
  } cases[] = {
      {"G0 X0 Y0.5", "G41 D1", "G2 X0.5 Y0 I0 J-0.5", 70},  // end closer than the radius
      {"G0 X0 Y5", "G41 D1", "G2 X5 Y0 I0 J-5", 152},       // start off the compensated circle
      {"G0 X0 Y4", "G42 D1", "G2 X5 Y0 R0.8", 167},         // inside, arc smaller than the tool
  };
  for (const auto& c : cases) {
    start(0);
    run_ok({c.at, c.side});
    EXPECT_EQ(run(c.line), c.error) << c.line;
    EXPECT_TRUE(last_codes().empty());
  }
  // option 2 queues the entry arc
  start(2);
  run_ok({"G0 X0 Y6", "G41 D1"});
  EXPECT_EQ(move("G2 X5 Y0 I0 J-6"), Lines({}));
  EXPECT_EQ(move("G40"), Lines({"A 6 0 0 0 -1 0"}));
}

TEST_F(CutterComp, ArcsAfterLines) {
  // tangent: no corner
  run_ok({"G0 X-20 Y6", "G41 D1", "G1 X-10 Y5", "G1 X0 Y5"});
  EXPECT_EQ(move("G2 X5 Y0 I0 J-5"), Lines({"A 6 0 0 0 -1 0"}));
  EXPECT_EQ(run("G1 X10 Y0"), GCODE_ERR_CONCAVE_CORNER_WITH_CUTTER_RADIUS_COMP) << "inside corner after the arc";
  // outside corner: corner arc around the programmed corner, then the arc at radius 6
  start(0);
  run_ok({"G0 X-20 Y6", "G41 D1", "G1 X-10 Y5", "G1 X0 Y5"});
  EXPECT_EQ(move("G2 X-5 Y0 I-5 J0"), Lines({"A 1 5 0 5 -1 0", "A -5 -1 -5 5 -1 0"}));
  // inside a clockwise arc on the right, the end radius must exceed the tool radius
  start(0);
  run_ok({"G0 X-20 Y4", "G42 D1", "G1 X-10 Y5", "G1 X0 Y5"});
  EXPECT_EQ(run("G2 X0.8 Y4.2 I0 J-0.8"), GCODE_ERR_TOOL_RADIUS_NOT_LESS_THAN_ARC_RADIUS_WITH_COMP);
}

TEST_F(CutterComp, QueuedArcsMeetTheirNeighbours) {
  // a line after a queued arc at an inside corner: the arc ends where the offset line meets it
  start(2);
  run_ok({"G0 X-10 Y5", "G41 D1", "G1 X0 Y5"});
  EXPECT_EQ(move("G2 X5 Y0 I0 J-5"), Lines({"F 0 6 0"}));
  EXPECT_EQ(move("G1 X10 Y0"), Lines({"A 5.9161 1 0 0 -1 0"}));
  EXPECT_EQ(move("G40"), Lines({"F 10 1 0"}));
  // an arc after a queued line at an inside corner: the line ends on the compensated arc
  start(2);
  run_ok({"G0 X-10 Y5", "G41 D1", "G1 X0 Y5"});
  EXPECT_EQ(move("G3 X-5 Y10 I-5 J0"), Lines({"F -1.127 6 0"}));
  EXPECT_EQ(move("G40"), Lines({"A -5 9 -5 5 1 0"}));
  // an arc after a queued line at an outside corner
  start(2);
  run_ok({"G0 X-10 Y5", "G41 D1", "G1 X0 Y5"});
  EXPECT_EQ(move("G2 X-5 Y0 I-5 J0"), Lines({"F 0 6 0", "A 1 5 0 5 -1 0"}));
  EXPECT_EQ(move("G40"), Lines({"A -5 -1 -5 5 -1 0"}));
}

}  // namespace
