// Arcs without compensation: centre and radius format in each plane, turns, frames, refusals.
#include <cmath>
#include <string>

#include "interp_fixture.h"
#include "motion_text.h"

namespace {

using Lines = std::vector<std::string>;

class Arcs : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    run_ok({"G0 X0 Y0 Z0", "F100"});
  }
  Lines arc(const char* line) {
    EXPECT_EQ(run(line), 0) << line;
    return motion_texts(last());
  }
};

TEST_F(Arcs, CentreAndRadiusFormatInEachPlane) {
  struct Case {
    const char* setup;
    const char* line;
    const char* expected;  // end first, end second, centre first, centre second, turn, axis end
  } cases[] = {
      {"G17", "G2 X10 Y0 I5 Z-1", "A 10 0 5 0 -1 -1"},
      {"G17", "G3 X10 Y0 I5", "A 10 0 5 0 1 0"},
      {"G17", "G2 X0 Y10 J5", "A 0 10 0 5 -1 0"},  // I left out in offset mode: 0
      {"G19", "G3 Y10 Z0 J5 X2", "A 10 0 5 0 1 2"},
      {"G18", "G2 Z10 X0 K5 Y3", "A 10 0 5 0 -1 3"},
      {"G17", "G2 X10 Y0 R5", "A 10 0 5 0 -1 0"},
      {"G17", "G2 X5 Y5 R5", "A 5 5 5 0 -1 0"},
      {"G17", "G2 X5 Y5 R-5", "A 5 5 0 5 -1 0"},  // negative R: the long way round
      {"G17", "G3 X5 Y5 R5", "A 5 5 0 5 1 0"},
      {"G19", "G2 Y10 R5", "A 10 0 5 0 -1 0"},
      {"G18", "G3 X10 R5", "A 0 10 0 5 1 0"},
      {"G17", "G2 I5", "A 0 0 5 0 -1 0"},  // full circle
      {"G17", "G2 I5 P2", "A 0 0 5 0 -2 0"},
      {"G17", "G3 I5 P2.99995", "A 0 0 5 0 3 0"},
      {"G17 G90.1", "G2 X10 Y0 I5 J0", "A 10 0 5 0 -1 0"},  // absolute centre
  };
  for (const auto& c : cases) {
    begin_compile();
    run_ok({"G0 X0 Y0 Z0", "F100", c.setup});
    EXPECT_EQ(arc(c.line), Lines({c.expected})) << c.setup << " " << c.line;
    EXPECT_EQ(st->motion_mode, c.line[1] == '2' ? 20 : 30);
  }
  // the end point becomes the current position
  begin_compile();
  run_ok({"G0 X0 Y0 Z0", "F100", "G19", "G3 Y10 Z0 J5 X2"});
  EXPECT_EQ(st->current_position[0], 2);
  EXPECT_EQ(st->current_position[1], 10);
}

TEST_F(Arcs, RadiusToleranceAndDiameterEnds) {
  // the end exactly on the diameter, or off it by a rounding error, is a half circle
  EXPECT_EQ(arc("G2 X10 Y0 R5.000000000004"), Lines({"A 10 0 5 0 -1 0"}));
  run_ok({"G0 X0 Y0"});
  EXPECT_EQ(run("G2 X10 Y0 R4.99999999"), GCODE_ERR_ARC_RADIUS_TOO_SMALL_TO_REACH_END_POINT) << "R too small";
  EXPECT_EQ(run("G2 X10 Y0 R4"), GCODE_ERR_ARC_RADIUS_TOO_SMALL_TO_REACH_END_POINT);
  EXPECT_EQ(run("G2 X0 Y0 R4"), GCODE_ERR_CURRENT_POINT_SAME_AS_END_POINT_OF_ARC) << "end point equals start point";
  // centre format: radius to the end may differ from the start by the tolerance (0.005 mm)
  run_ok({"G0 X0 Y0"});
  EXPECT_EQ(arc("G2 X10.004 Y0 I5"), Lines({"A 10.004 0 5 0 -1 0"}));
  run_ok({"G0 X0 Y0"});
  EXPECT_EQ(run("G2 X10.02 Y0 I5"), GCODE_ERR_RADIUS_TO_END_OF_ARC_DIFFERS_FROM_RADIUS_TO_START);
  // the tolerance is a length in millimetres also in an inch program
  run_ok({"G20", "G0 X0 Y0"});
  EXPECT_EQ(run("G2 X1.0002 Y0 I0.5"), GCODE_ERR_RADIUS_TO_END_OF_ARC_DIFFERS_FROM_RADIUS_TO_START)
      << "0.0002 inch exceeds 0.005 mm";
  run_ok({"G21", "G0 X0 Y0"});
  EXPECT_EQ(arc("G2 X1.0002 Y0 I0.5"), Lines({"A 1.0002 0 0.5 0 -1 0"}));
  st->settings.arc_radius_tolerance = 0.1;
  run_ok({"G0 X0 Y0"});
  EXPECT_EQ(arc("G2 X10.05 Y0 I5"), Lines({"A 10.05 0 5 0 -1 0"}));
}

TEST_F(Arcs, Refusals) {
  struct Case {
    const char* setup;
    const char* line;
    int error;
  } cases[] = {
      {"G17", "G2 X1 R1 I1", 101},    {"G17", "G2 X1 Y1", 147},     {"G93", "G2 X1 I1", 78},
      {"G94", "G2 X1 I1", 43},        {"G17", "G2 X1 I1 K1", 92},   {"G19", "G2 Y1 I1 J1", 86},
      {"G18", "G2 X1 J1 K1", 89},     {"G90.1", "G2 X1 Y0 J0", 87}, {"G90.1", "G2 X1 Y0 I1", 90},
      {"G18 G90.1", "G2 X1 I1", 93},  {"G17", "G2 Z1 R1", 189},     {"G19", "G2 X1 R1", 193},
      {"G18", "G2 Y1 R1", 190},       {"G17", "G2 X1 I0 J0", 197},  {"G17", "G2 X10 I4", 152},
      {"G17", "G2 X10 I5 P2.5", 198}, {"G17", "G2 X10 I5 P0", 198},
  };
  for (const auto& c : cases) {
    begin_compile();
    run_ok({"G0 X0 Y0 Z0", "F100", c.setup});
    EXPECT_EQ(run(c.line), c.error) << c.setup << " " << c.line;
    EXPECT_TRUE(last_codes().empty()) << c.line;
    EXPECT_EQ(st->current_position[0], 0) << c.line;
  }
  st->plane = 5;
  EXPECT_EQ(gcode_convert_arc(20, &st->block, st), GCODE_ERR_PLANE_NOT_XY_YZ_OR_XZ);
}

TEST_F(Arcs, InverseTimeFeed) {
  run_ok({"G93"});
  EXPECT_EQ(arc("G2 X10 Y0 I5 F2"), Lines({"V 31.416", "A 10 0 5 0 -1 0"}));
  EXPECT_NEAR(st->feed_rate, 10 * M_PI, 1e-9);
  // a helix: the length counts the climb
  EXPECT_EQ(arc("G3 X0 Y0 I-5 Z10 F1"), Lines({"V 18.621", "A 0 0 5 0 1 10"}));
}

TEST_F(Arcs, ScaledMirroredAndRotatedFrames) {
  // mirrored in X: the clockwise arc is run counterclockwise
  run_ok({"G51 X0 Y0 I-1 J1"});
  EXPECT_EQ(arc("G2 X10 Y0 I5"), Lines({"A -10 0 -5 0 1 0"}));
  run_ok({"G50", "G0 X0 Y0"});
  // scaled by 2: R grows with the first axis
  run_ok({"G51 X0 Y0 P2"});
  EXPECT_EQ(arc("G2 X5 Y0 R2.5"), Lines({"A 10 0 5 0 -1 0"}));
  run_ok({"G50", "G0 X0 Y0"});
  // rotated by 90 degrees in the plane of the arc
  run_ok({"G68 X0 Y0 R90"});
  EXPECT_EQ(arc("G2 X10 Y0 I5"), Lines({"A 0 10 0 5 -1 0"}));
  EXPECT_EQ(arc("G2 X0 Y0 I-5"), Lines({"A 0 0 0 5 -1 0"}));
}

TEST_F(Arcs, RestartRecordsTheWords) {
  st->restart_record_arcs = 1;
  run_ok({"G2 X10 Y0 I5 P1"});
  EXPECT_EQ(st->restart_arc_words[0], 10);
  EXPECT_TRUE(std::isnan(st->restart_arc_words[2])) << "Z absent";
  EXPECT_EQ(st->restart_arc_words[6], 5);
  EXPECT_EQ(st->restart_arc_given[6], 1);
  EXPECT_EQ(st->restart_arc_given[9], 0) << "R absent";
  EXPECT_EQ(st->restart_arc_words[10], 1);
  run_ok({"G3 X0 Y0 R5"});
  EXPECT_EQ(st->restart_arc_words[9], 5);
  EXPECT_EQ(st->restart_arc_words[10], -1) << "P absent";
}

}  // namespace
