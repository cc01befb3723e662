// G52 and the G92 family: position, offsets, parameters and the origin sent to the canon layer.
// The machine never moves, so current position plus the origin sent must stay where it was.
#include "interp_fixture.h"

namespace {

class AxisOffsets : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    run_ok({"G0 X10 Y20 Z30 A40"});
  }
  // The origin word and offsets (program units) of the last SET_ORIGIN_OFFSETS of the last line.
  bool last_origin(uint32_t* word, double offsets[6]) const {
    for (const auto& c : last())
      if (c.code == CANON_CMD_SET_ORIGIN_OFFSETS) {
        *word = static_cast<uint32_t>(c.args[0]);
        for (int i = 0; i < 6; ++i) offsets[i] = c.args[1 + i] / 10000.0;
        return true;
      }
    return false;
  }
  // Runs a line that must send the origin, and checks that the machine has not moved.
  uint32_t run_shift(const char* line) {
    EXPECT_EQ(run(line), 0) << line;
    uint32_t word = 0;
    double o[6];
    EXPECT_TRUE(last_origin(&word, o)) << line;
    for (const auto& c : last()) EXPECT_EQ(c.code, static_cast<uint32_t>(CANON_CMD_SET_ORIGIN_OFFSETS)) << line;
    const double machine[6] = {10, 20, 30, 40, 0, 0};
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(st->current_position[i] + o[i], machine[i], 1e-9) << line << " axis " << i;
      EXPECT_NEAR(st->origin_offsets[i] + st->axis_offsets[i] + st->local_offsets[i], o[i], 1e-9) << line;
    }
    return word;
  }
  static constexpr uint32_t kG92Bit = 0x80000000u;
  static constexpr uint32_t kG52Bit = 0x40000000u;
};

TEST_F(AxisOffsets, G92SetsThePositionWithoutMoving) {
  EXPECT_EQ(run_shift("G92 X0 A0"), kG92Bit | 1);
  EXPECT_EQ(st->current_position[0], 0);
  EXPECT_EQ(st->current_position[1], 20) << "axes not named keep their position";
  EXPECT_EQ(st->axis_offsets[0], 10);
  EXPECT_EQ(param(5210), 1);
  EXPECT_EQ(param(5211), 10);
  EXPECT_EQ(param(5214), 40);
  // a second G92 builds on the first
  run_shift("G92 X-5");
  EXPECT_EQ(st->axis_offsets[0], 15);
  run_ok({"G0 X0"});
  EXPECT_EQ(last().back().args[0], 0) << "the canon layer adds the origin itself";
}

TEST_F(AxisOffsets, CancelAndRestore) {
  struct Case {
    const char* cancel;
    double restored_x;  // G92 X offset after G92.3
  } cases[] = {{"G92.2", 4}, {"G92.1", 0}};
  for (const auto& c : cases) {
    begin_compile();
    run_ok({"G0 X10 Y20 Z30 A40"});
    run_shift("G92 X6");
    EXPECT_EQ(run_shift(c.cancel), 1u) << c.cancel;
    EXPECT_EQ(st->current_position[0], 10) << c.cancel;
    EXPECT_EQ(st->axis_offsets_on, 0);
    EXPECT_EQ(param(5210), 0) << c.cancel;
    EXPECT_EQ(param(5211), c.restored_x) << c.cancel;
    EXPECT_EQ(run_shift("G92.3"), kG92Bit | 1);
    EXPECT_EQ(st->axis_offsets[0], c.restored_x) << c.cancel;
    EXPECT_EQ(param(5210), 1);
  }
}

TEST_F(AxisOffsets, SharedG52KeepsItsOffsetsForG92Restore) {
  st->settings.g52_independent = 0;
  run_shift("G52 X4");
  EXPECT_EQ(st->axis_offsets[0], 4);
  EXPECT_EQ(st->current_position[0], 6);
  EXPECT_EQ(st->axis_offsets_on, 1);
  EXPECT_EQ(param(5210), 1);
  EXPECT_EQ(param(5211), 4) << "the shared offsets are stored where G92.3 reads them";
  run_shift("G92.2");
  EXPECT_EQ(st->current_position[0], 10);
  run_shift("G92.3");
  EXPECT_EQ(st->current_position[0], 6);
}

TEST_F(AxisOffsets, IndependentG52) {
  st->settings.g52_independent = 1;
  EXPECT_EQ(run_shift("G52 X3 Y-2"), kG52Bit | 1);
  EXPECT_EQ(st->local_offsets[0], 3);
  EXPECT_EQ(st->current_position[1], 22);
  EXPECT_EQ(param(5201), 3);
  EXPECT_EQ(param(5202), -2);
  EXPECT_EQ(st->axis_offsets_on, 0);

  // G92 folds the G52 offset of each named axis into its G92 offset
  EXPECT_EQ(run_shift("G92 X0"), kG92Bit | kG52Bit | 1);
  EXPECT_EQ(st->local_offsets[0], 0);
  EXPECT_EQ(st->axis_offsets[0], 10);
  EXPECT_EQ(st->local_offsets[1], -2);
  EXPECT_EQ(param(5201), 0);

  EXPECT_EQ(run_shift("G52 X0 Y0 Z0 A0 B0 C0"), kG92Bit | 1) << "all zero: G52 offsets no longer in force";
  EXPECT_EQ(st->local_offsets_on, 0);
}

TEST_F(AxisOffsets, CancelsClearTheLocalOffsetsToo) {
  // G52 offsets folded into the position by G92.1 / G92.2 must not count again later.
  st->settings.g52_independent = 1;
  for (const char* cancel : {"G92.1", "G92.2"}) {
    begin_compile();
    run_ok({"G0 X10 Y20 Z30 A40"});
    run_shift("G52 X3");
    EXPECT_EQ(run_shift(cancel), 1u) << cancel;
    EXPECT_EQ(st->local_offsets[0], 0);
    EXPECT_EQ(st->local_offsets_on, 0);
    EXPECT_EQ(param(5201), 0);
    run_shift("G92 X1");
    EXPECT_EQ(st->axis_offsets[0], 9) << cancel;
    run_shift("G92.3");
  }
  // G92.3 with G52 offsets in force keeps the machine where it is
  begin_compile();
  run_ok({"G0 X10 Y20 Z30 A40"});
  run_shift("G52 X3");
  EXPECT_EQ(run_shift("G92.3"), kG92Bit | kG52Bit | 1);
  EXPECT_EQ(st->current_position[0], 7);
}

TEST_F(AxisOffsets, RefusedWithCompensationOn) {
  st->comp_side = 2;
  st->comp_radius = 1;
  for (const char* line : {"G92 X0", "G52 X1", "G92.1", "G92.2", "G92.3"}) {
    EXPECT_EQ(run(line), GCODE_ERR_CANNOT_CHANGE_AXIS_OFFSETS_WHILE_CUTTER_RADIUS_COMP_IS_ENABLED) << line;
    EXPECT_TRUE(last_codes().empty());
  }
  EXPECT_EQ(st->current_position[0], 10);
  EXPECT_EQ(st->axis_offsets_on, 0);
  st->comp_side = 0;
  EXPECT_EQ(gcode_convert_axis_offsets(930, &st->block, st), GCODE_ERR_CODE_NOT_IN_G92_SERIES);
}

}  // namespace
