// Arcs, cutter compensation, canned cycles and axis offsets in whole programs compiled from files.
#include <gtest/gtest.h>

#include "motion_text.h"
#include "program_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Compiles whole programs and compares the resulting motion with worked-out text, or the error
// code and line with the block at fault. The helper reduces the command stream to moves and origin
// changes in stream order, so a test sees both where the tool goes and when its origin shifts.
class ProgramGeometry : public ProgramTest {
 protected:
  // Rapids, feeds and arcs of the compiled stream, and the origins sent.
  static Lines motion() {
    Lines out;
    for (const auto& c : commands()) {
      // The origin index is the top two bits of the first word; the unsigned cast keeps index 2
      // from shifting down as a negative number.
      if (c.code == CANON_CMD_STRAIGHT_TRAVERSE || c.code == CANON_CMD_STRAIGHT_FEED || c.code == CANON_CMD_ARC_FEED)
        out.push_back(motion_text(c));
      else if (c.code == CANON_CMD_SET_ORIGIN_OFFSETS)
        out.push_back("G " + std::to_string(static_cast<uint32_t>(c.args[0]) >> 30) + " " +
                      motion_number(c.args[1] / 10000.0));
    }
    return out;
  }
};

TEST_F(ProgramGeometry, ContourCyclesAndOffsets) {
  write("tools.tbl", "Slot\tToolId\tToolType\tDiameter\n\n1 1 0 2 0 0 0 0 0 0\n");
  ASSERT_EQ(VelmoraCncCompilerSetParameter("cutter_compensation:option", VELMORA_CNC_VALUE_UINT32, "2"), 0);
  ASSERT_EQ(compile("G21 G90 G17 F300\n"
                    "G0 X-10 Y5 Z0\n"
                    "G41 D1\n"
                    "G1 X0 Y5\n"
                    "G2 X5 Y0 I0 J-5\n"
                    "G1 X10 Y0\n"
                    "G40\n"
                    "G0 X20 Y20\n"
                    "G92 X0 Y0\n"
                    "G91 G99 G81 X5 Z-3 R-1 L2\n"
                    "G90 G80\n"
                    "G92.1\n"
                    "G0 X0 Y0\n"
                    "M2\n"),
            0)
      << error_code();
  const Lines m = motion();
  // Diameter 2 gives an offset of 1 to the left: the entry ends at Y6, and the arc of radius 6
  // meets the line Y1 at X = sqrt(36 - 1) = 5.9161. In the cycle R is 0 - 1 = -1 and the bottom -1
  // - 3 = -4, drilled at X5 and X10.
  const Lines expected = {"R -10 5 0", "F 0 6 0",   "A 5.9161 1 0 0 -1 0",
                          "F 10 1 0",  "R 20 20 0", "G 2 20",
                          "R 5 0 0",   "R 5 0 -1",  "F 5 0 -4",
                          "R 5 0 -1",  "R 10 0 -1", "F 10 0 -4",
                          "R 10 0 -1", "G 0 0",     "R 0 0 -1",
                          "G 0 0"};  // M2 restates the origin
  // A shorter list would put the start of the tail below before begin().
  ASSERT_GE(m.size(), expected.size());
  // before these: what the initial state sends
  EXPECT_EQ(Lines(m.end() - static_cast<long>(expected.size()), m.end()), expected);
}

TEST_F(ProgramGeometry, FileEndUnderCompensationMakesTheWaitingEntryMove) {
  write("tools.tbl", "Slot\tToolId\tToolType\tDiameter\n\n1 1 0 2 0 0 0 0 0 0\n");
  ASSERT_EQ(VelmoraCncCompilerSetParameter("cutter_compensation:option", VELMORA_CNC_VALUE_UINT32, "1"), 0);
  // The file ends at its closing percent line while the entry move waits for its first corner.
  ASSERT_EQ(compile("%\nG21 G90 G17 F300\nG0 X0 Y0 Z0\nG41 D1\nG1 X10 Y0\n%\n"), 0) << error_code();
  const Lines m = motion();
  ASSERT_FALSE(m.empty());
  // The end stays at Y0, without the tool radius of 1.
  EXPECT_EQ(m.back(), "F 10 0 0") << "the programmed move is made, not lost";
  EXPECT_EQ(commands().back().code, CANON_CMD_PROGRAM_END);
}

TEST_F(ProgramGeometry, ErrorsNameTheirLine) {
  // The centre is X4, so the radius is 4 at the start but 6 at the end.
  EXPECT_EQ(compile("G0 X0 Y0\nF100\nG2 X10 Y0 I4\nM2\n"), 1);
  int32_t code = 0, line = 0;
  VelmoraCncCompilerGetErrorInfo(&code, &line);
  EXPECT_EQ(code, GCODE_ERR_RADIUS_TO_END_OF_ARC_DIFFERS_FROM_RADIUS_TO_START);
  EXPECT_EQ(line, 3);
  // The Z10 of the earlier rapid does not stand in for the cycle's missing Z.
  EXPECT_EQ(compile("G0 X0 Y0 Z10\nF100\nG81 X1 Y1 R1\nM2\n"), 1);
  VelmoraCncCompilerGetErrorInfo(&code, &line);
  EXPECT_EQ(code, GCODE_ERR_Z_VALUE_UNSPECIFIED_IN_XY_PLANE_CANNED_CYCLE);
  EXPECT_EQ(line, 3);
}

}  // namespace
