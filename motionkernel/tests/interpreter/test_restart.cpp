// Restart of a program from a command id or a line: output held back, the preamble and the
// approach written at the restart point, the checks of tool and position.
#include <cmath>
#include <cstring>
#include <string>

#include "canon_test_support.h"

namespace {

// Drives the canon layer with a two-line program and checks what reaches the command buffer when
// output starts in the middle. A test sets machine position and settings, calls
// canon_configure_restart, then feeds the program; commands before the target only update state,
// and the target triggers preamble, approach and the command itself. That order matters, because
// the configured target decides what is held back and the machine position is compared when the
// restart point is reached. Results are read back from the buffer, the trace and the error list.
class Restart : public CanonTest {
 protected:
  // Lines 20 and 21 of a program; the third command of line 21 has id 0x2A3.
  void run_program(bool check_line = false) {
    canon_begin_main_line(cs, 20);
    // A restart by line is recognised only through this call, which has to follow the start of its
    // line and precede the line's first command.
    if (check_line) canon_check_restart_line(cs, 20);
    canon_set_feed_rate(cs, 300);
    canon_straight_feed(cs, 5, 5, 5, 0, 0, 0);
    canon_turn_on_out(cs, 3);
    canon_begin_main_line(cs, 21);
    if (check_line) canon_check_restart_line(cs, 21);
    canon_dwell(cs, 2);
    canon_set_spindle_speed(cs, 1000);
    canon_straight_feed(cs, 10, 0, 0, 0, 0, 0);
    canon_set_flood(cs, true);
  }
  void at_target() {
    const double p[6] = {5, 5, 5, 0, 0, 0};
    std::memcpy(cs->machine_position, p, sizeof(p));
  }
};

TEST_F(Restart, ByCommandIdWritesThePreambleWithTheTargetId) {
  at_target();
  canon_configure_restart(cs, 0, 0x2A3);
  EXPECT_TRUE(traced("DEBUG: Configured to restart from Canon code 675\n"));
  run_program();
  auto cmds = buffer_commands();
  ASSERT_GE(cmds.size(), 5u);
  EXPECT_EQ(cmds[0].code, INIT_CANON);
  EXPECT_EQ(cmds[0].offset, 0u) << "nothing is written before the restart point";
  // Flood is the last command of the program and the first one after the restart point, so the
  // expected sequence is counted backwards from it.
  size_t flood = cmds.size() - 1;
  ASSERT_EQ(cmds[flood].code, CANON_CMD_FLOOD_ON);
  EXPECT_EQ(cmds[flood].id, 0x2A4u) << "the next command gets its normal id";
  EXPECT_EQ(cmds[flood].line, 21u);
  // Everything up to and including the trigger carries the target id, INIT_CANON included,
  // although the preamble consists of many commands.
  for (size_t i = 0; i < flood; ++i) EXPECT_EQ(cmds[i].id, 0x2A3u) << "command " << i << " code " << cmds[i].code;
  // approach (mode 0): feed at the first-movement speed to the point where the program stands
  const auto& trigger = cmds[flood - 1];
  EXPECT_EQ(trigger.code, CANON_CMD_STRAIGHT_FEED);
  // Coordinates are written times 10000 and feed rates times 1000: X 10 becomes 100000 here, while
  // the programmed feed of 300 becomes 300000 below. The approach feed of 100000 is therefore 100,
  // and the programmed rate has to be restated before the trigger move.
  EXPECT_EQ(trigger.args[0], 100000);
  EXPECT_EQ(cmds[flood - 2].code, CANON_CMD_SET_FEED_RATE);
  EXPECT_EQ(cmds[flood - 2].args[0], 300000);
  EXPECT_EQ(cmds[flood - 3].code, CANON_CMD_STRAIGHT_FEED);
  EXPECT_EQ(cmds[flood - 3].args[1], 50000);
  EXPECT_EQ(cmds[flood - 4].code, CANON_CMD_SET_FEED_RATE);
  EXPECT_EQ(cmds[flood - 4].args[0], 100000);
  // the state of the skipped lines is restated
  bool speed = false, output = false;
  // The preamble is searched rather than indexed, so its length and order may change without
  // breaking this check. Both values were set before the target and would be lost if held-back
  // commands did not update the state.
  for (const auto& c : cmds) {
    speed |= c.code == CANON_CMD_SET_SPINDLE_SPEED && c.args[0] == 1000;
    output |= c.code == CANON_CMD_TURN_ON_OUT && c.args[0] == 3;
  }
  EXPECT_TRUE(speed);
  EXPECT_TRUE(output);
  EXPECT_EQ(cs->first_id, 0x2A3u);
  // Y 5 is the end of the approach, not the Y 0 at which the trigger move ends.
  EXPECT_DOUBLE_EQ(cs->last_target[1], 5.0);
  EXPECT_TRUE(traced("DEBUG: Restarting from Canon code 675\n"));
  EXPECT_TRUE(traced("DEBUG: Restarting procedure finished\n"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(Restart, ByLineStartsWhenTheLineIsRead) {
  at_target();
  canon_configure_restart(cs, 21, 0);
  // With only a line given there is no target id yet; it stays at the no-target value until the
  // line itself is read.
  EXPECT_EQ(cs->restart_target_id, kCanonNoTarget);
  EXPECT_TRUE(traced("DEBUG: Configured to restart from line 21\n"));
  run_program(true);
  auto cmds = buffer_commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds[0].code, INIT_CANON);
  EXPECT_EQ(cmds[0].offset, 0u);
  EXPECT_TRUE(traced("DEBUG: Restarting from line 21\n"));
  // the commands of line 21 follow with their own ids
  std::vector<StreamCommand> line21;
  for (const auto& c : cmds)
    if (c.line == 21) line21.push_back(c);
  ASSERT_EQ(line21.size(), 4u);
  EXPECT_EQ(line21[0].code, CANON_CMD_DWELL);
  EXPECT_EQ(line21[0].id, 21u * 32 + 1);
  EXPECT_EQ(line21[3].id, 21u * 32 + 4);
}

// Brackets the allowed distance in both units. In millimetres 0.9 passes and 1.5 fails; in inches
// 0.03 (0.762 mm) passes and 0.05 (1.27 mm) fails, so the limit has to be converted for an inch
// program.
TEST_F(Restart, PositionTooFarIsAnError) {
  struct Case {
    int32_t units;
    double dy;
    bool error;
  } cases[] = {{2, 1.5, true}, {2, 0.9, false}, {1, 0.05, true}, {1, 0.03, false}};
  for (const auto& c : cases) {
    canon_state_reset(cs);
    canon_buffer_reset();
    // Clearing the list makes errors[0] below belong to this case and not to the previous one.
    errors.clear();
    cs->length_units = c.units;
    at_target();
    cs->machine_position[1] += c.dy;
    canon_configure_restart(cs, 0, 0x2A3);
    run_program();
    EXPECT_EQ(!errors.empty() && errors[0] == CANON_ERROR_RESTART_DISTANCE, c.error) << c.units << " " << c.dy;
    bool trigger_written = false;
    // After the error neither the approach to X 5 nor the trigger move to X 10 may appear, so a
    // feed move with nonzero X is enough to detect output.
    for (const auto& c2 : buffer_commands()) trigger_written |= c2.code == CANON_CMD_STRAIGHT_FEED && c2.args[0] != 0;
    EXPECT_EQ(trigger_written, !c.error);
  }
}

// The job stopped 2.5 mm into the feed move to (10, 0, 0) that begins at (5, 5, 5).
TEST_F(Restart, AStopInTheMiddleOfAMoveContinuesFromTheStopPoint) {
  // A quarter of the way along the move: X is 5 + 0.25 * 5 = 6.25, Y and Z are 5 - 0.25 * 5 =
  // 3.75.
  const double stop[6] = {6.25, 3.75, 3.75, 0, 0, 0};
  const double begin[6] = {5, 5, 5, 0, 0, 0};
  struct Case {
    const char* what;
    const double* machine;
    uint32_t line, id;
    bool error;
    const double* approach;
  } cases[] = {
      {"resume where the machine stopped", stop, 0, 0x2A3, false, stop},
      {"resume with the machine back at the move's start", begin, 0, 0x2A3, false, begin},
      {"a restart by line begins the line wherever the job stopped", stop, 21, 0, true, nullptr},
  };
  for (const auto& c : cases) {
    canon_state_reset(cs);
    canon_buffer_reset();
    errors.clear();
    // The offset separates the two coordinate systems. Machine and stop positions have 100 added
    // in X, yet the approach is written in program coordinates, so 106.25 on the machine must come
    // out as 62500.
    cs->origin_offsets[0] = 100;  // the stop position is a machine position
    double machine[6];
    std::memcpy(machine, c.machine, sizeof(machine));
    machine[0] += 100;
    std::memcpy(cs->machine_position, machine, sizeof(machine));
    std::memcpy(cs->stop_position, stop, sizeof(stop));
    cs->stop_position[0] += 100;
    canon_configure_restart(cs, c.line, c.id);
    // The line check is made only for the case that restarts by line. That case expects the
    // machine at (5, 5, 5), about 2.17 mm from the stop point, and fails.
    run_program(c.line != 0);
    EXPECT_EQ(!errors.empty() && errors[0] == CANON_ERROR_RESTART_DISTANCE, c.error) << c.what;
    if (!c.approach) continue;
    const auto cmds = buffer_commands();
    ASSERT_GE(cmds.size(), 5u) << c.what;
    // Counted from the end: approach, programmed feed rate, trigger, flood.
    const auto& approach = cmds[cmds.size() - 4];
    const auto& trigger = cmds[cmds.size() - 2];
    ASSERT_EQ(approach.code, CANON_CMD_STRAIGHT_FEED) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(approach.args[i], std::lround(c.approach[i] * 10000)) << c.what << " " << i;
    ASSERT_EQ(trigger.code, CANON_CMD_STRAIGHT_FEED) << c.what;
    EXPECT_EQ(trigger.args[0], 100000) << c.what << ": the interrupted move keeps its end";
    // Unlike the written arguments, last_target is kept in machine coordinates and so includes the
    // offset.
    EXPECT_DOUBLE_EQ(cs->last_target[0], c.approach[0] + 100) << c.what;
  }
}

TEST_F(Restart, ApproachModes) {
  struct Case {
    uint32_t mode;
    uint32_t code;
  } cases[] = {{1, CANON_CMD_STRAIGHT_TRAVERSE},
               {2, CANON_CMD_RESTART_TARGET_POSITION},
               {3, CANON_CMD_TURN_ON_OUT}};  // no approach: the preamble ends the stream there
  for (const auto& c : cases) {
    canon_state_reset(cs);
    canon_buffer_reset();
    cs->settings.restart_movement_mode = c.mode;
    at_target();
    canon_configure_restart(cs, 0, 0x2A3);
    run_program();
    auto cmds = buffer_commands();
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[cmds.size() - 3].code, c.code) << c.mode;  // before the trigger and FLOOD_ON
  }
  // Tests that count commands back from the end rely on mode 0, where a feed rate stands between
  // approach and trigger.
  cs->settings.restart_movement_mode = 0;
}

// On a lathe in plane XZ every move keeps its tip-shifted end as the current position: the approach of each mode goes
// to that point as it stands, and is not shifted a second time.
TEST_F(Restart, LatheApproachGoesWhereTheShiftedMoveLeftTheTool) {
  struct Case {
    int32_t orientation;
    double dx, dz;
  } shifts[] = {{1, -0.4, 0.4}, {2, -0.4, -0.4}, {3, 0.4, -0.4}, {6, -0.4, 0}, {8, 0.4, 0}, {5, 0, 0.4}, {9, 0, 0}};
  const uint32_t approaches[] = {CANON_CMD_STRAIGHT_FEED, CANON_CMD_STRAIGHT_TRAVERSE,
                                 CANON_CMD_RESTART_TARGET_POSITION};
  for (uint32_t mode = 0; mode < 3; ++mode) {
    for (const auto& c : shifts) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", orientation " + std::to_string(c.orientation));
      canon_state_reset(cs);
      canon_buffer_reset();
      errors.clear();
      cs->settings.machine_type = 1;
      cs->settings.restart_movement_mode = mode;
      canon_set_lathe_tool(cs, 0.4, c.orientation);
      cs->plane = 3;
      // For orientation 1 this gives X 4.6 and Z 5.4, written as 46000 and 54000. A second shift
      // would give X 4.2, or 42000.
      const double p[6] = {5 + c.dx, 5, 5 + c.dz, 0, 0, 0};  // where the move of line 20 leaves the tool
      std::memcpy(cs->machine_position, p, sizeof(p));
      canon_configure_restart(cs, 0, 21 * 32 + 1);
      canon_begin_main_line(cs, 20);
      canon_straight_feed(cs, 5, 5, 5, 0, 0, 0);
      canon_begin_main_line(cs, 21);
      canon_dwell(cs, 2);
      EXPECT_TRUE(errors.empty()) << "the machine stands where the stream left it";
      const auto cmds = buffer_commands();
      const StreamCommand* approach = nullptr;
      for (const auto& cmd : cmds)
        if (cmd.code == approaches[mode]) approach = &cmd;
      ASSERT_NE(approach, nullptr);
      EXPECT_EQ(approach->args[0], std::lround(p[0] * 10000));
      EXPECT_EQ(approach->args[1], 50000);
      EXPECT_EQ(approach->args[2], std::lround(p[2] * 10000));
      EXPECT_DOUBLE_EQ(cs->current_position[0], p[0]);
      EXPECT_DOUBLE_EQ(cs->current_position[2], p[2]);
    }
  }
  cs->settings.restart_movement_mode = 0;
}

TEST_F(Restart, SpindleToolDifferentFromInitAbandonsThePreamble) {
  bind_tools(10);
  tools[0].tool_id = 3;
  cs->spindle_tool_id = 4;
  // With neither line nor id the output starts at once, so the preamble is written, and the tool
  // check made, inside this call without running a program.
  canon_configure_restart(cs, 0, 0);
  EXPECT_EQ(errors, std::vector<int32_t>{CANON_ERROR_SPINDLE_TOOL});
  EXPECT_EQ(codes_of(buffer_commands()).back(), CANON_CMD_SET_MOTION_DYNAMICS);
}

TEST_F(Restart, ForcedToolMeasurementChangesTheToolAgain) {
  bind_tools(10);
  tools[6].tool_id = 4;
  // Entry 0 and spindle_tool_id agree on tool 4, so the spindle check passes and the change to
  // pocket 6 can only come from the forced measurement.
  tools[0] = tools[6];
  cs->spindle_tool_id = 4;
  cs->settings.force_tool_measurement = 1;
  at_target();
  canon_configure_restart(cs, 0, 0x2A3);
  run_program();
  bool change = false;
  for (const auto& c : buffer_commands()) change |= c.code == CANON_CMD_CHANGE_TOOL && c.args[0] == 6 && c.args[1] == 4;
  EXPECT_TRUE(change);
}

TEST_F(Restart, MissingAnswerBeforeTheRestartPointIsAnError) {
  cs->settings.external_data_handling = 1;
  at_target();
  canon_configure_restart(cs, 0, 0x2A3);
  canon_begin_main_line(cs, 20);
  // The message has id 641, below the target 675, so it is held back. Nobody can be asked at that
  // point, and with no stored answer the call must report the error.
  canon_user_message(cs, "question", 3, 0);
  EXPECT_EQ(errors, std::vector<int32_t>{CANON_ERROR_RUNTIME_DATA_MISSING});
}

}  // namespace
