// Canned cycles: the commands of each cycle, repeats, retract levels, planes, and the refusals.
#include <string>
#include <utility>

#include "interp_fixture.h"
#include "motion_text.h"

namespace {

using Lines = std::vector<std::string>;

class Cycles : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    start();
  }
  void start() { run_ok({"G98 G0 X0 Y0 Z10", "F100"}); }
  Lines out() const { return motion_texts(last()); }
  // Runs a line that must succeed and returns its commands.
  Lines cycle(const char* line) {
    EXPECT_EQ(run(line), 0) << line;
    return out();
  }
  // Cycles the line reader does not take as G codes, driven through the cycle conversion itself:
  // the line supplies the words, `motion` the cycle.
  int direct(int32_t motion, const char* line, std::initializer_list<std::pair<int, double>> extra = {}) {
    ++st->main_line;
    canon_begin_main_line(cs, st->main_line);
    mark = words().size();
    if (int r = gcode_read_line(st, line)) return r;
    for (const auto& [word, value] : extra) {
      st->block.word_given[word] = 1;
      st->block.word_value[word] = value;
    }
    const int r = gcode_convert_cycle(motion, &st->block, st);
    if (r == 0) st->motion_mode = motion;
    return r;
  }
};

TEST_F(Cycles, DrillRetractLevelsAndRepeats) {
  // G98: back to the level where the run of cycle blocks began
  EXPECT_EQ(cycle("G81 X1 Y2 Z-3 R1"), Lines({"M 2", "R 1 2 10", "R 1 2 1", "F 1 2 -3", "R 1 2 10", "M 3"}));
  EXPECT_EQ(st->current_position[2], 10);
  // a second block without Z drills to the depth of the first
  EXPECT_EQ(cycle("X4"), Lines({"M 2", "R 4 2 10", "R 4 2 1", "F 4 2 -3", "R 4 2 10", "M 3"}));
  // G99: back to R only
  EXPECT_EQ(cycle("G99 X5"), Lines({"M 2", "R 5 2 10", "R 5 2 1", "F 5 2 -3", "R 5 2 1", "M 3"}));
  EXPECT_EQ(st->current_position[2], 1);
  // G98 later in the run still returns to the level of the run's first block
  EXPECT_EQ(cycle("G98 X6"), Lines({"M 2", "R 6 2 10", "R 6 2 1", "F 6 2 -3", "R 6 2 10", "M 3"}));

  // L3 in incremental mode: three holes 10 apart, each approached at the clearance level
  begin_compile();
  start();
  EXPECT_EQ(cycle("G91 G99 G81 X10 Z-3 R-9 L3"),
            Lines({"M 2", "R 10 0 10", "R 10 0 1", "F 10 0 -2", "R 10 0 1", "R 20 0 1", "F 20 0 -2", "R 20 0 1",
                   "R 30 0 1", "F 30 0 -2", "R 30 0 1", "M 3"}));
  EXPECT_EQ(st->cycle_l, 3);
  // L2 in absolute mode drills the same hole twice
  begin_compile();
  start();
  EXPECT_EQ(cycle("G81 X1 Z-1 R2 L2"), Lines({"M 2", "R 1 0 10", "R 1 0 2", "F 1 0 -1", "R 1 0 10", "R 1 0 10",
                                              "R 1 0 2", "F 1 0 -1", "R 1 0 10", "M 3"}));
}

TEST_F(Cycles, ToolBelowTheRLevelAndExactPathAlreadyOn) {
  run_ok({"G0 Z0"});
  cs->motion_control_mode = 2;  // already exact path: neither switched nor restored
  EXPECT_EQ(cycle("G81 X1 Z-1 R2"), Lines({"R 0 0 2", "R 1 0 2", "F 1 0 -1", "R 1 0 2"}));
}

TEST_F(Cycles, PeckDrilling) {
  // G83 Q2 R1 to -5: feeds to -1 and -3, back to R after each peck, down to the last depth + 0.254
  EXPECT_EQ(cycle("G99 G83 X0 Y0 Z-5 R1 Q2"),
            Lines({"M 2", "R 0 0 10", "R 0 0 1", "F 0 0 -1", "R 0 0 1", "R 0 0 -0.746", "F 0 0 -3", "R 0 0 1",
                   "R 0 0 -2.746", "F 0 0 -5", "R 0 0 1", "M 3"}));
  EXPECT_EQ(st->cycle_q, 2);
  // G73 only backs off by the clearance between pecks; inch units keep 0.01
  begin_compile();
  run_ok({"G20 G0 X0 Y0 Z1", "F10"});
  auto l = cycle("G99 G73 Z-0.25 R0.1 Q0.1");
  EXPECT_EQ(l, Lines({"M 2", "R 0 0 25.4", "R 0 0 2.54", "F 0 0 0", "R 0 0 0.254", "F 0 0 -2.54", "R 0 0 -2.286",
                      "F 0 0 -5.08", "R 0 0 -4.826", "F 0 0 -6.35", "R 0 0 2.54", "M 3"}));
}

TEST_F(Cycles, DwellBoreAndManualRetract) {
  run_ok({"M3 S1000"});
  EXPECT_EQ(cycle("G99 G82 X1 Z-2 R1 P0.5"),
            Lines({"M 2", "R 1 0 10", "R 1 0 1", "F 1 0 -2", "W 0.5", "R 1 0 1", "M 3"}));
  EXPECT_EQ(cycle("G85 X2 Z-2 R1"), Lines({"M 2", "R 2 0 1", "F 2 0 -2", "F 2 0 1", "R 2 0 1", "M 3"}));
  EXPECT_EQ(cycle("G86 X3 Z-2 R1 P1"), Lines({"M 2", "R 3 0 1", "F 3 0 -2", "W 1", "S0", "R 3 0 1", "S+", "M 3"}));
  EXPECT_EQ(cycle("G88 X4 Z-2 R1 P2"), Lines({"M 2", "R 4 0 1", "F 4 0 -2", "W 2", "S0", "STOP", "S+", "M 3"}));
  EXPECT_EQ(cycle("G89 X5 Z-2 R1 P3"), Lines({"M 2", "R 5 0 1", "F 5 0 -2", "W 3", "F 5 0 1", "M 3"}));
  EXPECT_EQ(st->cycle_p, 3);
  run_ok({"M4", "G86 X6 Z-2 R1 P1"});
  EXPECT_EQ(cycle("X7"), Lines({"M 2", "R 7 0 1", "F 7 0 -2", "W 1", "S0", "R 7 0 1", "S-", "M 3"}))
      << "P of the cycle's first block is remembered; the spindle restarts counterclockwise";
}

TEST_F(Cycles, BackBoring) {
  run_ok({"M3 S1000"});
  ASSERT_EQ(direct(870, "G81 X1 Y1 Z-4 R1", {{WORD_I, 0.5}, {WORD_J, 0}, {WORD_K, -2}}), 0);
  EXPECT_EQ(out(), Lines({"M 2", "R 1 1 10", "R 1 1 1", "R 1.5 1 1", "S0", "O 1", "R 1.5 1 -4", "R 1 1 -4", "S+",
                          "F 1 1 -2", "F 1 1 -4", "S0", "O 1", "R 1.5 1 -4", "R 1.5 1 10", "R 1 1 10", "S+", "M 3"}));
  // a later block of the same cycle keeps I, J, K
  ASSERT_EQ(direct(870, "X2"), 0);
  EXPECT_EQ(out()[3], "R 2.5 1 1");
  st->motion_mode = 810;
  EXPECT_EQ(direct(870, "X2 Z-1 R1", {{WORD_I, 1}, {WORD_J, 1}}), GCODE_ERR_K_WORD_MISSING);
  EXPECT_EQ(direct(870, "X2 Z-1 R1", {{WORD_J, 1}, {WORD_K, 1}}), GCODE_ERR_I_WORD_MISSING);
  EXPECT_EQ(direct(870, "X2 Z-1 R1", {{WORD_I, 1}, {WORD_K, 1}}), GCODE_ERR_J_WORD_MISSING);
}

TEST_F(Cycles, TappingRestoresTheOverrideModes) {
  run_ok({"M3 S500", "M50 P2"});
  ASSERT_EQ(direct(840, "G82 X1 Z-3 R1 P0.2"), 0);
  EXPECT_EQ(out(), Lines({"M 2", "R 1 0 10", "R 1 0 1", "FO 0", "SO 0", "F 1 0 -3", "S0", "S-", "W 0.2", "F 1 0 10",
                          "S0", "S+", "FO 2", "SO 1", "M 3"}));
  EXPECT_EQ(st->feed_override_mode, 2);
  // left-hand tapping with the spindle counterclockwise; overrides that were off stay off
  run_ok({"M4", "M49"});
  ASSERT_EQ(direct(740, "G82 X2 Z-3 R1 P0"), 0);
  EXPECT_EQ(out(), Lines({"M 2", "R 2 0 10", "R 2 0 1", "FO 0", "SO 0", "F 2 0 -3", "S0", "S+", "W 0", "F 2 0 10", "S0",
                          "S-", "M 3"}));

  struct Case {
    const char* spindle;
    int32_t motion;
    int error;
  } cases[] = {{"M4", 840, 157}, {"M3", 740, 293}, {"M5", 840, 158}, {"M19 R0", 740, 158}};
  for (const auto& c : cases) {
    run_ok({c.spindle});
    EXPECT_EQ(direct(c.motion, "G82 X1 Z-3 R1 P0"), c.error) << c.spindle << " " << c.motion;
    EXPECT_TRUE(last_codes().empty()) << "refused before anything is written";
  }
}

TEST_F(Cycles, PAndQComeFromTheirOwnLineOrTheCycle) {
  // A dwell or peck written for another code on an earlier line must not reach the cycle.
  run_ok({"M3 S1000", "G99 G82 X1 Z-2 R1 P0.5", "G4 P3"});
  EXPECT_EQ(cycle("X2"), Lines({"M 2", "R 2 0 1", "F 2 0 -2", "W 0.5", "R 2 0 1", "M 3"}));
  run_ok({"G99 G83 X0 Z-5 R1 Q4", "M19 R0 Q0.5", "M3"});
  EXPECT_EQ(cycle("X3"),
            Lines({"M 2", "R 3 0 1", "F 3 0 -3", "R 3 0 1", "R 3 0 -2.746", "F 3 0 -5", "R 3 0 1", "M 3"}));
  // tapping without P uses the cycle's dwell, not the G4 value of the line before
  run_ok({"G4 P7"});
  ASSERT_EQ(direct(840, "X4 Z-2 R1"), 0);
  EXPECT_EQ(out()[7], "W 0.5");
}

TEST_F(Cycles, OtherPlanesAndPolarHoles) {
  // G19: cycle axis X, hole in Y and Z
  run_ok({"G0 X10 Y0 Z0", "G19"});
  EXPECT_EQ(cycle("G81 Y1 Z2 X-3 R1"), Lines({"M 2", "R 10 1 2", "R 1 1 2", "F -3 1 2", "R 10 1 2", "M 3"}));
  // G18: cycle axis Y, hole in Z and X
  run_ok({"G80", "G0 X0 Y10 Z0", "G18"});
  EXPECT_EQ(cycle("G81 Z1 X2 Y-3 R1"), Lines({"M 2", "R 2 10 1", "R 2 1 1", "F 2 -3 1", "R 2 10 1", "M 3"}));
  // G16 in absolute mode: radius 10 at 90 degrees
  run_ok({"G80", "G17 G0 X0 Y0 Z10", "G16"});
  auto l = cycle("G81 X10 Y90 Z-1 R1");
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[1], "R 0 10 10");
  // incremental polar: the angle grows by 90 degrees per repeat
  run_ok({"G91"});
  l = cycle("G81 Y90 Z-1 R-9 L2");
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[1], "R -10 0 10");
  EXPECT_EQ(l[5], "R 0 -10 10");
}

TEST_F(Cycles, RepeatsEndWhenTheStreamIsFull) {
  ASSERT_EQ(canon_buffer_reset_with(1024, 4096), 0);
  canon_configure_restart(cs, 0, 0);
  EXPECT_EQ(run("G91 G81 X1 Z-1 R-1 L2000000000"), 0);
  EXPECT_EQ(cs->error_code, CANON_ERROR_BUFFER_FULL);
  EXPECT_LE(words().size(), 4096u);
}

TEST_F(Cycles, Refusals) {
  struct Case {
    const char* setup;
    const char* line;
    int error;
  } cases[] = {
      {"G17", "G81 X1 R1", 195},      {"G19", "G81 Y1 R1", 191},     {"G18", "G81 X1 R1", 194},
      {"G17", "G81 Z2 R1", 150},      {"G19", "G81 X2 R1", 148},     {"G18", "G81 Y2 R1", 149},
      {"G17", "G82 Z-1 R1", 72},      {"G17", "G86 Z-1 R1 P1", 158}, {"G17", "G73 Z-1 R1", 143},
      {"G17", "G83 Z-1 R1 Q-1", 128}, {"G17", "G73 Z-1 R1 Q0", 128}, {"G17", "G83 Z-1 R1 Q0.000000001", 128},
      {"G17", "G81 Z-1", 146},        {"G17", "G81 Z-1 R1 L0", 42},  {"G17", "G81 Z-1 R1 L1.5", 199},
      {"G17", "G81 Z-1 R1 L-2", 126}, {"G93", "G81 Z-1 R1 F1", 283}, {"G94 F0", "G81 Z-1 R1", 282},
  };
  for (const auto& c : cases) {
    begin_compile();
    start();
    run_ok({c.setup});
    EXPECT_EQ(run(c.line), c.error) << c.setup << " " << c.line;
    EXPECT_TRUE(last_codes().empty()) << c.line;
  }
  begin_compile();
  start();
  st->comp_side = 1;
  EXPECT_EQ(run("G81 Z-1 R1"), GCODE_ERR_CANNOT_USE_CANNED_CYCLES_WITH_CUTTER_COMPENSATION_ON);
  st->comp_side = 0;
  st->distance_mode = 7;
  EXPECT_EQ(run("G81 Z-1 R1"), GCODE_ERR_DISTANCE_MODE_NOT_G90_OR_G91);
  st->distance_mode = 0;
  st->motion_mode = 800;
  EXPECT_EQ(gcode_convert_cycle(800, &st->block, st), GCODE_ERR_FUNCTION_SHOULD_NOT_HAVE_BEEN_CALLED);
}

}  // namespace
