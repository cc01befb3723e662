// A PLC function call keeps the position of each argument: unset words before a set one are
// written as 0 instead of ending the argument list.
#include <gtest/gtest.h>

#include "interp_fixture.h"

namespace {

class PlcCall : public InterpTest {};

TEST_F(PlcCall, ValuesBehindUnsetWordsKeepTheirPosition) {
  ASSERT_EQ(run("G100 P3 X1"), 0);
  auto cmds = last();
  ASSERT_EQ(codes_of(cmds), std::vector<uint32_t>{CANON_CMD_CALL_PLC_FUNCTION});
  std::vector<int32_t> expected(2 + 17, 0);
  expected[0] = 3;
  expected[1] = 17;
  expected[2 + 16] = 1000;  // X is the seventeenth argument
  EXPECT_EQ(cmds[0].args, expected);

  ASSERT_EQ(run("G100 P5 A2 C-1.5"), 0);
  EXPECT_EQ(last()[0].args, (std::vector<int32_t>{5, 3, 2000, 0, -1500}));
  ASSERT_EQ(run("G100 P6"), 0);
  EXPECT_EQ(last()[0].args, (std::vector<int32_t>{6, 0}));
  EXPECT_EQ(st->canon_error, 0);
}

TEST_F(PlcCall, AThirtyThirdValueIsStillRefused) {
  double values[kPlcArguments];
  for (double& v : values) v = std::nan("");
  values[32] = 1;
  canon_call_plc_function(cs, 7, values);
  EXPECT_TRUE(last().empty());
  EXPECT_EQ(st->canon_error, CANON_ERROR_PLC_ARGUMENTS);
}

}  // namespace
