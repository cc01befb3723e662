// Canon-to-block conversion: what each command becomes (pending block, device block, state or
// nothing), the conversion errors and the handling of device refusals.
#include <cstring>
#include <vector>

#include "run_fixture.h"

namespace {

// Calls the conversion directly on a committed handle, without stepping the run, so a test can
// look at the pending block, the planner's newest block and the conversion state right after one
// command.
struct ConvertFixture : RunFixture {
  void SetUp() override {
    commit();
    canon_load_reset(ih(), 1);
  }
  InterpolatorDevice* dev() { return interp_device(ih()); }
  BlockPlanner& bp() { return dev()->planner; }
  ConversionState& conv() { return run()->conv; }
  int convert(int code, std::vector<int32_t> args, int line = 7) {
    CanonCmdView v{code, line, 99, static_cast<int32_t>(args.size()), args.data()};
    return canon_convert_command(ih(), &v);
  }
  // Frees the single pending place, where type 0 means empty, and switches the pump on again,
  // since converting a pending block switches it off.
  void clear_pending() {
    std::memset(&conv().pending, 0, sizeof(PendingBlock));
    ih()->ctx.pump_enabled = 1;
  }
  // Copies argument_count words and no more, so the comparison also checks how many arguments the
  // conversion passes on.
  std::vector<int32_t> pending_args() {
    const PendingBlock& p = conv().pending;
    return std::vector<int32_t>(p.arguments, p.arguments + p.argument_count);
  }
};

}  // namespace

// Each row gives a command with its arguments and the block type and arguments it must become.
// Lengths arrive in 0.0001 mm and leave in um, so 10000 becomes 1000; short argument lists are
// mostly filled up with zeros to three.
TEST_F(ConvertFixture, CommandsThatBecomePendingBlocks) {
  struct Case {
    int code;
    std::vector<int32_t> args;
    int type;
    std::vector<int32_t> expected;
  };
  const std::vector<int32_t> tool = {3, 12, 1, 60000, 50000, 1, 2, 3, 0};
  const std::vector<int32_t> kin = {30, 3, 3, -1, 0, 1, -1, 10, 20, 30, 40, 50, 60};
  // The order of the rows matters. Command 3 sets the origin to 1000, -2000, 3000, and command 24
  // later adds it: X 1000 + 1000 = 2000, Y 2000 - 2000 = 0, Z 3000 + 3000 = 6000.
  const std::vector<Case> cases = {
      {1, {1, 9}, 41, {1, 9, 0}},
      {3, {54, 10000, -20000, 30000, 0, 0, 0}, 43, {54, 1000, -2000, 3000, 0, 0, 0}},
      {17, {}, 15, {0, 0, 0}},
      {18, {}, 16, {0, 0, 0}},
      {20, {}, 17, {0, 0, 0}},
      {19, {1000}, 14, {1000, 0, 0}},
      {19, {0}, 14, {0, 0, 0}},  // S0 stops the spindle
      // the origin offsets of the case above apply; A is not configured
      {24, {1, 10000, 20000, 30000, 40000, 0, 0}, 13, {2000, 0, 6000, 0, 0, 0}},
      {25, {1, 2, 3}, 70, {1, 2, 3}},
      {27, {10000, 20000, -30000}, 52, {1000, 2000, -3000}},
      {28, tool, 19, tool},
      {55, tool, 55, tool},
      {29, {4, 5}, 18, {4, 5, 0}},
      {32, {5}, 68, {5}},
      {33, {1}, 33, {1, 0, 0}},
      {34, {0}, 34, {0, 0, 0}},
      {35, {}, 21, {0, 0, 0}},
      {36, {}, 20, {0, 0, 0}},
      {37, {}, 23, {0, 0, 0}},
      {38, {}, 22, {0, 0, 0}},
      {39, {}, 28, {0, 0, 0}},
      {43, {}, 26, {0, 0, 0}},
      {48, {1, 2, 3}, 27, {1, 2, 3}},
      {49, {5}, 24, {5, 0, 0}},
      {50, {6}, 25, {6, 0, 0}},
      {53, {}, 53, {0, 0, 0}},
      {54, {}, 54, {0, 0, 0}},
      {57, {4}, 57, {0, 0, 0}},
      {58, {4}, 58, {0, 0, 0}},
      {59, {1, 2, 3}, 59, {1, 2, 3}},
      {60, {4, 5, 6}, 60, {4, 5, 6}},
      {61, {5, 2, 70, 80}, 61, {5, 2, 0}},
      {62, {1}, 62, {1}},
      {62,
       {2, 7, 10000, 20000, 30000, 40000, 5, 0, 0, 0, 0, 0, 0},
       62,
       {2, 7, 1000, 2000, 3000, 4000, 5, 0, 0, 0, 0, 0, 0}},
      {63, {1}, 63, {1, 0, 0}},
      {65, {1, 2}, 65, {1, 2, 0}},
      {66, {3}, 66, {3, 0, 0}},
      {67, {510, 1500}, 67, {510, 1500}},
      {68, {3}, 69, {3, 0, 0}},
      {71, kin, 71, kin},
  };
  for (const Case& c : cases) {
    // Without this the block of the previous row would still hold the place, and the new one would
    // be dropped or refused.
    clear_pending();
    ASSERT_EQ(convert(c.code, c.args), 0) << "code " << c.code;
    EXPECT_EQ(conv().pending.type, c.type) << "code " << c.code;
    EXPECT_EQ(pending_args(), c.expected) << "code " << c.code;
    EXPECT_EQ(conv().pending.line, 7);
    EXPECT_EQ(ih()->ctx.pump_enabled, 0) << "the pump waits for the report";
  }
  // The offset from command 3 is still in force after the remaining rows, and clear_pending does
  // not touch it.
  EXPECT_EQ(conv().origin_offsets[1], -2000.0);
  // A second pending block is dropped, or refused where it would lose data.
  clear_pending();
  ASSERT_EQ(convert(36, {}), 0);
  // The return value is 0 although the block is dropped; the type still being 20 and not 22 shows
  // that the first block was kept.
  ASSERT_EQ(convert(38, {}), 0);
  EXPECT_EQ(conv().pending.type, 20);
  EXPECT_EQ(convert(27, {0, 0, 0}), VELMORA_CNC_INTERP_BAD_COMMAND);
  // The record starts with the error code, the canon command and its program line; the remaining
  // words are 0 because no device refusal is involved.
  EXPECT_EQ(error_record(), (std::vector<int>{-11, 27, 7, 0, 0, 0, 0, 0, 0, 0}));
  // Commands that produce nothing.
  clear_pending();
  interp_clear_error(ih());
  for (int code : {0, 13, 14, 41, 44, 72}) EXPECT_EQ(convert(code, {}), 0);
  // With 4 as its first argument command 61 leaves nothing behind, while the row above with 5
  // became a pending block.
  EXPECT_EQ(convert(61, {4, 0}), 0);
  EXPECT_EQ(convert(46, {55}), 0);
  EXPECT_EQ(conv().current_line, 55);
  EXPECT_EQ(conv().pending.type, 0);
  // An empty planner at the end shows that the commands of this test went to the pending place or
  // the state and queued no device block.
  EXPECT_EQ(bp().oldest, nullptr);
}

TEST_F(ConvertFixture, CommandsThatBecomeDeviceBlocks) {
  // The lambda reads the pointer anew at each use, because a conversion can append a block and
  // move newest on.
  auto newest = [&] { return bp().newest; };
  // The word counts 0.001 mm/min, so 500 is 0.5 mm/min. The stored feed rate is raised to 1, while
  // the queued block carries the unrounded 500.0.
  ASSERT_EQ(convert(6, {500}), 0);
  EXPECT_EQ(conv().feed_rate, 1);  // at least 1 mm/min
  EXPECT_EQ(newest()->kind, kBlkData);
  EXPECT_EQ(newest()->carried_type, 45u);
  EXPECT_EQ(newest()->values[0], 500.0);
  ASSERT_EQ(convert(6, {1500000}), 0);
  EXPECT_EQ(conv().feed_rate, 1500);
  // The traverse rate has no such lower bound: 0.5 mm/min is stored as 0.
  ASSERT_EQ(convert(4, {500}), 0);
  EXPECT_EQ(conv().traverse_rate, 0);
  EXPECT_EQ(newest()->carried_type, 44u);
  ASSERT_EQ(convert(2, {2}), 0);
  EXPECT_EQ(newest()->carried_type, 42u);
  ASSERT_EQ(convert(56, {3, 4}), 0);
  EXPECT_EQ(newest()->carried_type, 56u);
  EXPECT_EQ(newest()->values[1], 4.0);
  ASSERT_EQ(convert(7, {2}), 0);
  EXPECT_EQ(newest()->carried_type, 46u);

  // 1505 divided by 10 arrives as 150.0 and not 150.5, so the fraction is cut off.
  ASSERT_EQ(convert(15, {1505}), 0);
  EXPECT_EQ(newest()->kind, kBlkDwell);
  EXPECT_EQ(dev()->params[0], 150.0);
  // The two tolerances change places on the way: the third argument, 500, becomes values[1] as 50,
  // and the second, 1000, becomes values[2] as 100.
  ASSERT_EQ(convert(8, {3, 1000, 500}), 0);
  EXPECT_EQ(newest()->kind, kBlkMode);
  EXPECT_EQ(newest()->values[0], 3.0);
  EXPECT_EQ(newest()->values[1], 50.0);   // second tolerance
  EXPECT_EQ(newest()->values[2], 100.0);  // path tolerance
  ASSERT_EQ(convert(31, {1000, 2000, 50}), 0);
  EXPECT_EQ(newest()->kind, kBlkDynamics);
  ASSERT_EQ(convert(69, {2}), 0);
  EXPECT_EQ(newest()->kind, kBlkOutputSet);
  EXPECT_EQ(newest()->output_number, 2);
  ASSERT_EQ(convert(70, {2}), 0);
  EXPECT_EQ(newest()->kind, kBlkOutputClear);

  ASSERT_EQ(convert(8, {0, 0, 0}), 0);                    // exact stop: no segment smoothing
  ASSERT_EQ(convert(3, {54, 100000, 0, 0, 0, 0, 0}), 0);  // X origin 10 mm
  clear_pending();
  // X is 50000 / 10 = 5000 um plus the origin of 10000, so 15000; Y has no origin offset and stays
  // at 2000.
  ASSERT_EQ(convert(23, {50000, 20000, 0, 0, 0, 0}, 9), 0);
  EXPECT_EQ(newest()->kind, kBlkLine);
  EXPECT_EQ(newest()->end_position[0], 15000.0);
  EXPECT_EQ(newest()->end_position[1], 2000.0);
  EXPECT_EQ(newest()->source_line, 9u);
  ASSERT_EQ(convert(5, {0, 0, 0, 0, 0, 0}), 0);
  EXPECT_EQ(newest()->kind, kBlkTraverse);
  EXPECT_EQ(newest()->end_position[0], 10000.0);

  ASSERT_EQ(convert(9, {3}), 0);  // XZ plane: the rotation is negated, the centre is (second, first)
  EXPECT_EQ(newest()->kind, kBlkPlane);
  // The arguments scale to 1000, 2000, 3000 and 4000. In this plane the first of each pair belongs
  // to Z and the second to X, so the X origin of 10000 is added to the 4000 and the 2000. The
  // return value is left unchecked, as the test reads the words handed to the device.
  convert(22, {10000, 20000, 30000, 40000, 1, 0, 0, 0, 0});
  EXPECT_EQ(dev()->params[0], 4000.0 + 10000.0);
  EXPECT_EQ(dev()->params[1], 3000.0);
  EXPECT_EQ(dev()->params[2], -1.0);
  EXPECT_EQ(dev()->targets[0], 2000.0 + 10000.0);
  EXPECT_EQ(dev()->targets[2], 1000.0);

  // The handle and the device each hold an error state of their own, so both are cleared before
  // the program end is converted.
  ih()->ctx.error_code = 0;
  idev_command(dev(), IOP_CLEAR_ERROR, 0);
  ASSERT_EQ(convert(45, {}), 0);
  EXPECT_EQ(newest()->kind, kBlkEnd);
  EXPECT_EQ(ih()->program_end_seen, 1);
  EXPECT_EQ(ih()->end_queued, 1);
}

// The rows lie just outside what other tests accept: stream version 10 instead of 9, planes 0 and
// 4, a spindle speed of 30000 above the configured 24000 and a negative one, 101 where 50 is
// accepted, and a command code of 80.
TEST_F(ConvertFixture, ConversionErrors) {
  struct Case {
    int code;
    std::vector<int32_t> args;
  };
  const std::vector<Case> cases = {
      {1, {1, 10}}, {1, {2, 9}}, {7, {1}}, {9, {4}}, {9, {0}}, {19, {30000}}, {19, {-5}}, {31, {1, 1, 101}}, {80, {}},
  };
  for (const Case& c : cases) {
    // Clearing first makes sure that the record compared below was written by this row.
    interp_clear_error(ih());
    EXPECT_EQ(convert(c.code, c.args, 12), VELMORA_CNC_INTERP_BAD_COMMAND) << c.code;
    EXPECT_EQ(error_record(), (std::vector<int>{-11, c.code, 12, 0, 0, 0, 0, 0, 0, 0}));
  }
}

TEST_F(ConvertFixture, DeviceRefusals) {
  // Beyond the X limit: the device word travels with the error.
  EXPECT_EQ(convert(23, {6000000, 0, 0, 0, 0, 0}, 4), VELMORA_CNC_INTERP_BAD_COMMAND);
  // 6000000 is 600000 um, beyond the limit of 500000 set in commit. Unlike a plain conversion
  // error, the record now has device words after the line number.
  EXPECT_EQ(error_record(), (std::vector<int>{-11, 23, 4, 1, 1, 29, 0, 0, 0, 0}));
  idev_command(dev(), IOP_CLEAR_ERROR, 0);
  interp_clear_error(ih());
  // A move too short to plan is reported in its place without motion.
  ASSERT_EQ(convert(23, {0, 0, 0, 0, 0, 0}, 5), 0);
  ASSERT_NE(bp().newest, nullptr);
  EXPECT_EQ(bp().newest->kind, kBlkData);
  EXPECT_EQ(bp().newest->carried_type, 40u);
  // The data block carries 6, the block type of a straight feed, so the skipped move can still be
  // reported under its own type.
  EXPECT_EQ(bp().newest->values[0], 6.0);
  EXPECT_EQ(idev_status(dev(), IOP_ERROR_BIT), 0);
  // An ignored refusal (kind 3, argument 0) leaves no error word behind, so that parameter writes
  // after it still take effect.
  convert_queue_block(ih(), 4, nullptr, nullptr, nullptr, 0, 0, 5, 4);
  ASSERT_EQ(idev_status(dev(), IOP_ERROR_BIT), 1);
  // Command 0 produces no block, yet converting it clears the device error left by the refused
  // block.
  EXPECT_EQ(convert(0, {}), 0);
  EXPECT_EQ(idev_status(dev(), IOP_ERROR_BIT), 0);
  // The bank, number and value are put in place first, and the write command then takes them over;
  // bank 0, number 4 is the minimum cornering speed.
  idev_command(dev(), IOP_PARAM_BANK, 0);
  idev_command(dev(), IOP_PARAM_NUMBER, 4);
  idev_write(dev(), IOP_PARAM_VALUE, 25.0);
  idev_command(dev(), IOP_WRITE_PARAMETER, 0);
  EXPECT_EQ(bp().params.cornering_min_speed, 25.0);
}

TEST_F(ConvertFixture, ForcedMotionModeQueuesItsModeBlock) {
  // The forced mode has to be set before command 1, because converting that command queues the
  // mode block in the planner and also makes the usual pending block of type 41.
  ih()->ForceMotionMode = 2;
  ASSERT_EQ(convert(1, {1, 9}), 0);
  ASSERT_NE(bp().newest, nullptr);
  EXPECT_EQ(bp().newest->kind, kBlkMode);
  EXPECT_EQ(bp().newest->values[0], 2.0);
  EXPECT_EQ(conv().pending.type, 41);
  // The same command gave mode 3 with tolerances 50 and 100 in the unforced test; here the mode
  // stays 2 and the tolerance is 0.
  ASSERT_EQ(convert(8, {3, 1000, 500}), 0);
  EXPECT_EQ(bp().newest->values[0], 2.0) << "the forced mode wins";
  EXPECT_EQ(bp().newest->values[1], 0.0);
  ASSERT_EQ(convert(31, {1000, 2000, 50}), 0);
  EXPECT_EQ(bp().accel_max, kPlanDblMax) << "forced runs keep unlimited dynamics";
}
