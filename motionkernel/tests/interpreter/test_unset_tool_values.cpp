// Tool values that the tool file leaves unset ("nan", as the tools library writes an empty field) or gives as
// infinities: refused, naming the tool and the field, where they would shape the path; elsewhere they describe
// the tool to the board as 0 and do not stop the compile.
#include <gtest/gtest.h>

#include "program_fixture.h"

namespace {

class UnsetToolValues : public ProgramTest {
 protected:
  std::string messages() const { return read("messages.txt"); }
  static std::vector<StreamCommand> of_code(uint32_t code) {
    std::vector<StreamCommand> out;
    for (const auto& c : commands())
      if (c.code == code) out.push_back(c);
    return out;
  }
};

TEST_F(UnsetToolValues, AreRefusedWhereTheyWouldShapeThePath) {
  struct Case {
    const char* tool;  // the line of tool 1 in slot 1: slot id type diameter X Y Z p1 p2 p3
    const char* block;
    int32_t code;
    const char* cause;
  };
  const Case cases[] = {
      {"1 1 0 nan 0 0 0 0 0 0", "G41 D1", GCODE_ERR_TOOL_DIAMETER_NOT_SET, "Tool 1 in slot 1: the diameter is not set"},
      {"1 1 0 -nan 0 0 0 0 0 0", "G42 D1 I0.5", GCODE_ERR_TOOL_DIAMETER_NOT_SET,
       "Tool 1 in slot 1: the diameter is not set"},
      {"1 1 0 inf 0 0 0 0 0 0", "G41 D1", GCODE_ERR_TOOL_DIAMETER_NOT_SET,
       "Tool 1 in slot 1: the diameter is not a finite number"},
      {"1 1 0 6 nan 0 0 0 0 0", "G43 H1", GCODE_ERR_TOOL_OFFSET_NOT_SET, "Tool 1 in slot 1: the X offset is not set"},
      {"1 1 0 6 0 nan 0 0 0 0", "G43 H1", GCODE_ERR_TOOL_OFFSET_NOT_SET, "Tool 1 in slot 1: the Y offset is not set"},
      {"1 1 0 6 0 0 nan 0 0 0", "G43 H1", GCODE_ERR_TOOL_OFFSET_NOT_SET, "Tool 1 in slot 1: the Z offset is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " / " + c.block);
    write("tools.tbl", std::string("Slot\tToolId\n\n") + c.tool + "\n");
    EXPECT_EQ(compile(std::string("G21 G90 G17 F300\nG0 X-10 Y5 Z0\n") + c.block + "\nG1 X0 Y5\nM2\n"), 1);
    int32_t code = 0, line = 0;
    VelmoraCncCompilerGetErrorInfo(&code, &line);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(line, 3);
    // The cause comes first, then the error record of the compile.
    const std::string text = messages();
    const size_t cause = text.find(c.cause), record = text.find("3," + std::to_string(c.code) + "\n");
    EXPECT_NE(cause, std::string::npos) << text;
    EXPECT_LT(cause, record) << text;
    EXPECT_TRUE(of_code(CANON_CMD_STRAIGHT_FEED).empty()) << "no move of the refused block's path is made";
  }
}

TEST_F(UnsetToolValues, StandUntilUsedAndReachTheBoardAsZero) {
  // Tool 2 is in the spindle and in slot 2 with every value unset; tool 3 (slot 3) is a saw (type 5), whose
  // parameters take the place of the Z offset in the tool words; tool 4 has all offsets but no diameter.
  write("tools.tbl",
        "Slot\tToolId\n\n"
        "0 2 1 nan nan nan nan nan nan nan\n"
        "2 2 1 nan nan nan nan nan nan nan\n"
        "3 3 5 nan 0 0 12 nan 1.5 nan\n"
        "4 4 1 nan 0 0 40 7 8 9\n");
  ASSERT_EQ(compile("G21 G90\nG0 X1\nT3 M6\nT4 M6\nG43 H4\nG0 X2\nM2\n"), 0) << error_code();
  const auto current = of_code(CANON_CMD_SET_CURRENT_TOOL);
  ASSERT_EQ(current.size(), 1u) << "the spindle tool is announced before the program";
  EXPECT_EQ(current[0].args, (std::vector<int32_t>{2, 2, 1, 0, 0, 0, 0, 0, 0}));
  const auto changes = of_code(CANON_CMD_CHANGE_TOOL);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].args, (std::vector<int32_t>{3, 3, 5, 0, 0, 15000, 0, 0, 0}));
  EXPECT_EQ(changes[1].args, (std::vector<int32_t>{4, 4, 1, 0, 400000, 70000, 80000, 90000, 0}));
  bool applied = false;
  for (const auto& c : of_code(CANON_CMD_USE_TOOL_LENGTH_OFFSET))
    applied |= c.args == std::vector<int32_t>{0, 0, 400000};
  EXPECT_TRUE(applied) << "G43 H4 takes the offsets that are set";
  EXPECT_TRUE(std::isnan(param(5410))) << "the loaded tool's diameter stays unset for the program to read";
  EXPECT_NE(read("tools.tbl.new").find("\n2\t\t2\t\t1\t\tnan\t\t"), std::string::npos) << "and in the written table";
}

}  // namespace
