// The jog manager against the board emulator's record of the process image: the axis bits of a command, the step
// distances of each step mode (axis or interpolated jog, inch mode on the rotary axes), the pulse distance, and a
// disconnected machine that clears every jog value.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <array>
#include <vector>

#include "ConnectedMachine.h"
#include "vxJogManager.h"
#include "vxProgramSettings.h"

using namespace mmtest;

namespace {

// What the board sees of a jog command.
struct JogImage {
  int Axis = -1;  // the one axis bit set, -1 for none
  bool Forward = false;
  int64_t Distance = 0;
  int64_t Pulse = 0;
  int64_t InterpolatedMode = 0;
  int64_t Interpolated = 0;  // each of the six interpolated distances
  bool operator==(const JogImage&) const = default;
};

void PrintTo(const JogImage& j, std::ostream* os) {
  *os << "{axis " << j.Axis << (j.Forward ? " fw" : " bw") << ", distance " << j.Distance << ", pulse " << j.Pulse
      << ", interpolated " << j.InterpolatedMode << "/" << j.Interpolated << "}";
}

class Jog : public IdleConnectedMachine {
 protected:
  void WhenIdle() override { Sync(); }
  TJogManager& J() { return *M().JogManager(); }
  TProgramSettings& S() { return *M().ProgramSettings(); }
  // The image as the board recorded it last, once the board thread has sent the monitor's present image.
  JogImage Board() {
    JogImage j;
    EXPECT_TRUE(PumpUntil([&]() {
      const QJsonArray r = Control({{"cmd", "records"}, {"kind", "process_image"}}).value("records").toArray();
      if (r.isEmpty()) return false;
      const QJsonObject last = r.last().toObject();
      j = JogImage{};
      const QJsonArray bw = last.value("jog_bw").toArray(), fw = last.value("jog_fw").toArray();
      for (int a = 0; a < 9; ++a) {
        if (bw.at(a).toInt() != 0) j.Axis = a;
        if (fw.at(a).toInt() != 0) {
          j.Axis = a;
          j.Forward = true;
        }
      }
      j.Distance = last.value("jog_distance").toInteger();
      j.Pulse = last.value("jog_pulse_distance").toInteger();
      j.InterpolatedMode = last.value("jog_interpolated_distance_mode").toInteger();
      j.Interpolated = last.value("jog_interpolated_distance").toArray().at(5).toInteger();
      return j == Local();
    })) << "the board never saw the monitor's image";
    return j;
  }
  // The monitor's own image.
  JogImage Local() {
    JogImage j;
    for (int a = 0; a < 9; ++a) {
      if (Monitor().JogMovementBw(a)) j.Axis = a;
      if (Monitor().JogMovementFw(a)) {
        j.Axis = a;
        j.Forward = true;
      }
    }
    j.Distance = Monitor().JogDistance();
    j.Pulse = Monitor().JogPulseDistance();
    j.InterpolatedMode = Monitor().JogInterpolatedDistanceMode();
    j.Interpolated = Monitor().JogInterpolatedDistanceC();
    return j;
  }
  void ActiveJogMode(uint32_t Mode) {
    ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbA, 43, 3u << 24, Mode << 24));
    Sync();
  }
};

TEST_F(Jog, CommandsAndStepDistances) {
  struct Case {
    const char* Name;
    TJogSpaceMode Space;
    int32_t Custom;
    TJogCommand Command;
    TUnitsMode Units;
    uint32_t ActiveMode;
    int32_t ModeDefault;
    bool PulseEnabled;
    double PulseDistance;
    JogImage Expected;
  };
  const Case cases[] = {
      {"continuous X forward", jsmdDisabled, 0, jgcmXFw, unmdMM, 0, 0, false, 0.1, {0, true, 0, 0, 0, 0}},
      {"continuous Z backward", jsmdDisabled, 0, jgcmZBw, unmdINCH, 0, 0, false, 0.1, {2, false, 0, 0, 0, 0}},
      {"step A on X", jsmdStepA, 0, jgcmXBw, unmdMM, 0, 0, false, 0, {0, false, 1000, 0, 0, 0}},
      {"step A on A in inch", jsmdStepA, 0, jgcmAFw, unmdINCH, 0, 0, false, 0, {3, true, 39, 0, 0, 0}},
      {"step A on X in inch", jsmdStepA, 0, jgcmXFw, unmdINCH, 0, 0, false, 0, {0, true, 1000, 0, 0, 0}},
      {"step D on B in inch", jsmdStepD, 0, jgcmBBw, unmdINCH, 0, 0, false, 0, {4, false, 1, 0, 0, 0}},
      {"step C on C", jsmdStepC, 0, jgcmCFw, unmdMM, 0, 0, false, 0, {5, true, 10, 0, 0, 0}},
      {"custom 250", jsmdCustom, 250, jgcmYFw, unmdMM, 0, 0, false, 0, {1, true, 250, 0, 0, 0}},
      {"custom 0", jsmdCustom, 0, jgcmYFw, unmdMM, 0, 0, false, 0, {1, true, 1, 0, 0, 0}},
      {"custom negative", jsmdCustom, -5, jgcmYBw, unmdMM, 0, 0, false, 0, {1, false, 1, 0, 0, 0}},
      {"pulse 0.05", jsmdDisabled, 0, jgcmXFw, unmdMM, 0, 0, true, 0.05, {0, true, 0, 50, 0, 0}},
      {"pulse 1.001", jsmdDisabled, 0, jgcmYBw, unmdMM, 0, 0, true, 1.001, {1, false, 0, 1001, 0, 0}},
      {"pulse on A in inch", jsmdDisabled, 0, jgcmAFw, unmdINCH, 0, 0, true, 1.0, {3, true, 0, 39, 0, 0}},
      // A jog mode of the board other than 0 and 1: the bit without a step distance.
      {"board jog mode 2", jsmdStepA, 0, jgcmXFw, unmdMM, 2, 0, false, 0, {0, true, 0, 0, 0, 0}},
      {"interpolated step B", jsmdStepB, 0, jgcmZFw, unmdMM, 1, 0, false, 0, {2, true, 0, 0, 1, 100}},
      {"interpolated by default", jsmdStepA, 0, jgcmXFw, unmdMM, 0, 1, false, 0, {0, true, 0, 0, 1, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    J().SetCommand(jgcmNone);
    ActiveJogMode(c.ActiveMode);
    SetSetting("JogModeDefault", c.ModeDefault);
    S().UnitsMode = c.Units;
    S().JogPulseDistance = c.PulseDistance;
    S().AutoDisableJogSpaceMode = false;
    J().SetJogPulseDistanceEnabled(c.PulseEnabled);
    J().SetJogSpaceMode(c.Space);
    J().SetJogSpaceCustom(c.Custom);
    J().SetCommand(c.Command);
    EXPECT_EQ(Local(), c.Expected);
    EXPECT_EQ(Board(), c.Expected);
    EXPECT_EQ(J().JogCommands().Bits(), 1u << c.Command);
  }
  // Released: no bit, no distance and no pulse remain (the interpolated distances stay until the next command
  // rewrites them; without a bit they move nothing).
  J().SetCommand(jgcmNone);
  const JogImage released = Board();
  EXPECT_EQ(released.Axis, -1);
  EXPECT_EQ(released.Distance, 0);
  EXPECT_EQ(released.Pulse, 0);
  EXPECT_TRUE(J().JogCommands().IsEmpty());
}

TEST_F(Jog, AStepAppliesOnceWhenAutoDisabledAndTheStopModeTravels) {
  S().AutoDisableJogSpaceMode = true;
  S().JogSpaceStopMode = jssmFullSpaceAtRelease;
  J().SetJogSpaceMode(jsmdStepB);
  J().SetCommand(jgcmXFw);
  EXPECT_EQ(Monitor().JogDistance(), 100);
  EXPECT_EQ(J().JogSpaceMode(), jsmdDisabled);
  EXPECT_EQ(Monitor().JogSpaceStopMode(), jssmFullSpaceAtRelease);
  // The next command is continuous.
  J().SetCommand(jgcmXBw);
  EXPECT_EQ(Monitor().JogDistance(), 0);
  EXPECT_TRUE(Monitor().JogMovementBw(0));
  EXPECT_FALSE(Monitor().JogMovementFw(0));
  S().JogSpaceStopMode = jssmStopSpaceAtRelease;
  J().SetCommand(jgcmNone);
  EXPECT_EQ(Monitor().JogSpaceStopMode(), jssmStopSpaceAtRelease);
  EXPECT_EQ(Board(), JogImage{});
}

TEST_F(Jog, WithoutTheBoardEveryJogValueIsCleared) {
  J().SetJogSpaceMode(jsmdStepA);
  J().SetCommand(jgcmYFw);
  ASSERT_EQ(Monitor().JogDistance(), 1000);
  J().ClearCommand();
  TCNCManagerTestAccess::RaiseConnectionState(M(), cncs_Disconnected);
  // A leftover value from before the loss of the link.
  Monitor().SetJogDistance(500);
  Monitor().SetJogMovementFw(1, true);
  J().SetCommand(jgcmXFw);
  EXPECT_EQ(Local(), JogImage{});
  EXPECT_TRUE(J().JogCommands().IsEmpty());
  TCNCManagerTestAccess::RaiseConnectionState(M(), cncs_Connected);
}

}  // namespace
