// The input and output image: physical levels apart from the HMI's forcing, the effective values in
// the state arrays, mapped inputs acting on them, and the jog controller's inputs in block B.
#include "emu_fixture.h"

using namespace bemutest;

namespace {

class Io : public JobTest {
 public:
  void SetUp() override {
    start([](bemu::Options& o) { o.timeStep = true; });
  }
  void input(const char* kind, int n, double value) {
    ASSERT_TRUE(call({{"cmd", "input"}, {kind, n}, {"value", value}})["ok"].get<bool>()) << kind << n;
  }
  double element(const char* array, int n) { return board.readArray(array, n, 1).value_or(std::vector<double>{-1})[0]; }
  // Block B words 16 and 17.
  int32_t encoder() { return static_cast<int32_t>(monitorWord(50 + 16)); }
  uint32_t jogImage() { return monitorWord(50 + 17) & 0x7FF; }
};

// Forcing writes from the HMI: the state arrays report the forced level while the physical input
// stays as it was, and "not forced" brings the physical level back.
TEST_F(Io, ForcingOverridesThePhysicalLevelsInTheStateArrays) {
  struct Case {
    const char* forcing;
    const char* state;
    int n;
    double physical;
    double code;
    double shown;
  } cases[] = {
      {"I_O.DigitalInputsForcedState", "I_O.DigitalInputsState", 5, 0, 2, 1},
      {"I_O.DigitalInputsForcedState", "I_O.DigitalInputsState", 6, 1, 1, 0},
      {"I_O.DigitalOutputsForcedState", "I_O.DigitalOutputsState", 12, 0, 2, 1},
      {"I_O.DigitalOutputsForcedState", "I_O.DigitalOutputsState", 13, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.forcing) + " " + std::to_string(c.n));
    if (std::string(c.state) == "I_O.DigitalInputsState")
      input("digital", c.n, c.physical);
    else
      ASSERT_TRUE(call({{"cmd", "set"}, {"symbol", c.state}, {"index", c.n}, {"value", c.physical}})["ok"].get<bool>());
    ASSERT_TRUE(board.writeArray(c.forcing, c.n, {c.code}));
    EXPECT_EQ(element(c.state, c.n), c.shown);
    EXPECT_EQ(element(c.forcing, c.n), c.code);
    ASSERT_TRUE(board.writeArray(c.forcing, c.n, {0}));
    EXPECT_EQ(element(c.state, c.n), c.physical) << "the physical level is back";
  }
  // analog: the forced value while forced, the physical value after
  input("analog", 3, 537);
  ASSERT_TRUE(board.writeArray("I_O.AnalogInputsForcedValue", 3, {555}));
  EXPECT_EQ(element("I_O.AnalogInputsValue", 3), 537) << "a forced value alone forces nothing";
  ASSERT_TRUE(board.writeArray("I_O.AnalogInputsForced", 3, {1}));
  EXPECT_EQ(element("I_O.AnalogInputsValue", 3), 555);
  input("analog", 3, 100);
  EXPECT_EQ(element("I_O.AnalogInputsValue", 3), 555) << "a physical change under forcing does not show";
  ASSERT_TRUE(board.writeArray("I_O.AnalogInputsForced", 3, {0}));
  EXPECT_EQ(element("I_O.AnalogInputsValue", 3), 100);
}

// A board output set by the program is overridden by forcing and comes back when released.
TEST_F(Io, AForcedOutputReportsItsForcedLevelOverTheBoardsOwn) {
  // AUX output 1 drives the digital output its parameter names
  ASSERT_TRUE(call({{"cmd", "settings"}, {"op", "set"}, {"array", "AUXParameters"}, {"index", 1}, {"values", {17}}})
                  .value("ok", false));
  ASSERT_TRUE(board.writeArray("INTFMON.AuxOutput", 1, {1}));
  EXPECT_EQ(element("I_O.DigitalOutputsState", 17), 1);
  ASSERT_TRUE(board.writeArray("I_O.DigitalOutputsForcedState", 17, {1}));
  EXPECT_EQ(element("I_O.DigitalOutputsState", 17), 0);
  ASSERT_TRUE(board.writeArray("INTFMON.AuxOutput", 1, {1}));
  EXPECT_EQ(element("I_O.DigitalOutputsState", 17), 0) << "the board's own level stays under the forcing";
  ASSERT_TRUE(board.writeArray("I_O.DigitalOutputsForcedState", 17, {0}));
  EXPECT_EQ(element("I_O.DigitalOutputsState", 17), 1);
}

// An input mapped to the start request acts on its forced level, with the physical input low.
TEST_F(Io, MappedInputsActOnTheEffectiveLevel) {
  setting("StartInputNum", 9);
  setting("StartInputLogic", 0);
  ASSERT_TRUE(board.writeArray("I_O.DigitalInputsForcedState", 9, {2}));
  EXPECT_TRUE(monitorWord(46) & (1u << 19)) << "JobStartIsRequest raised by the forced input";
  EXPECT_EQ(element("I_O.DigitalInputsState", 9), 1);
}

// The jog controller's inputs: on CPU 85 bit k sits on input 32 + k; on CPU 82 bits 8 and 11 have no
// input of their own. The hand-wheel count shows in word 16.
TEST_F(Io, JogControllerInputsAndHandwheelInBlockB) {
  input("jog_controller", 1, 1);
  input("jog_controller", 11, 1);
  EXPECT_EQ(jogImage(), 1u | 1u << 10);
  EXPECT_EQ(element("I_O.DigitalInputsState", 33), 1) << "HSX on input 33";
  EXPECT_EQ(element("I_O.DigitalInputsState", 43), 1) << "HSC on input 43";
  // a forced input carries its forced level into the image
  ASSERT_TRUE(board.writeArray("I_O.DigitalInputsForcedState", 33, {1}));
  EXPECT_EQ(jogImage(), 1u << 10);
  ASSERT_TRUE(board.writeArray("I_O.DigitalInputsForcedState", 34, {2}));
  EXPECT_EQ(jogImage(), 1u << 1 | 1u << 10);
  ASSERT_TRUE(call({{"cmd", "input"}, {"encoder", -1234}})["ok"].get<bool>());
  EXPECT_EQ(encoder(), -1234);
  EXPECT_FALSE(call({{"cmd", "input"}, {"jog_controller", 12}, {"value", 1}})["ok"].get<bool>()) << "bits 1..11";

  call({{"cmd", "identity"}, {"cpu_id", 0x52}, {"now", true}});
  board.writeArray("I_O.DigitalInputsForcedState", 33, {0});
  board.writeArray("I_O.DigitalInputsForcedState", 34, {0});
  input("jog_controller", 2, 1);
  EXPECT_EQ(element("I_O.DigitalInputsState", 24), 1) << "HSY on input 24";
  input("jog_controller", 8, 1);
  EXPECT_EQ(jogImage(), 1u << 1 | 1u << 7) << "HSB has no input on CPU 82 and shows all the same";
}

}  // namespace
