// The board monitor's texts worked out from the settings and the board: feature labels of the inputs and outputs,
// the order code and the features of the Info page.
#include "vxControllerMonitorFeatures.h"
#include "vxControllerMonitorInfo.h"
#include "vxControllerSettings.h"

#include <gtest/gtest.h>

namespace {

// Checks label texts worked out without a board. The fixture's settings object is filled by item
// name, and each lookup builds the complete feature lists anew from it, so a changed setting shows
// in the very next expectation. Settings pile up within a test: a clash of two functions on one
// input is staged by earlier calls, so their order matters. The order code and feature texts need
// no settings, as they are worked out from plain words and a CPU number.
class MonitorLabels : public ::testing::Test {
 protected:
  void Set(const char* Name, int32_t Value) {
    // A misspelt item name fails here with its name, instead of quietly leaving the label at its
    // default.
    ASSERT_GE(Settings.GetIndex(QString(Name)), 0) << Name;
    Settings.SetValueByName(QString(Name), Value);
  }
  // Inputs count from 1 and the list from 0, so input 33 is element 32.
  QString Input(int N, int32_t CPU) { return BuildControllerMonitorFeatures(Settings, CPU).DigitalInputs.at(N - 1); }
  QString Output(int N) { return BuildControllerMonitorFeatures(Settings, 0).DigitalOutputs.at(N - 1); }

  TControllerSettings Settings;
};

TEST_F(MonitorLabels, HandwheelAndHomingInputsFollowTheBoardType) {
  Set("JogControllerType", 1);
  Set("XAxisType", 1);
  Set("StartInputNum", 33);
  Set("StartInputLogic", 1);
  // The same handwheel line sits on input 33 for CPU 85 and on 23 for CPU 82. Start is assigned to
  // 33 too, so the fixed label has to win there.
  EXPECT_EQ(Input(33, 85), "Handwheel: HSX=N/O");
  EXPECT_EQ(Input(23, 82), "Handwheel: HSX=N/O");
  EXPECT_EQ(Input(33, 0), "Start=N/C") << "CPU 0 has no fixed inputs: the settings label shows";
  Set("XAxisType", 0);
  EXPECT_EQ(Input(33, 85), "Start=N/C") << "X disabled: a later group claims the input";
  EXPECT_EQ(Input(37, 85), "Handwheel: HMO=N/O") << "the multipliers need no axis";

  // homing: CPU 82 X..A on 13..16, CPU 85 X..C on 3..8; home modes 0, 1, 4, 5 claim nothing
  Set("XAxisType", 1);
  Set("HomeXIsLim", 1);
  Set("HomeXInputLogic", 1);
  // On CPU 82 this shares input 13 with X homing, so its label reappears whenever homing claims
  // nothing.
  Set("SpindleCWInputNum", 13);
  for (int mode : {0, 1, 4, 5}) {
    Set("XHomeMode", mode);
    EXPECT_EQ(Input(13, 82), "Spindle CW=N/O") << mode;
  }
  Set("XHomeMode", 2);
  EXPECT_EQ(Input(13, 82), "Homing: HMX with Limit ON=N/C") << "the homing label wins";
  EXPECT_EQ(Input(3, 85), "Homing: HMX with Limit ON=N/C");
  EXPECT_EQ(Input(13, 0), "Spindle CW=N/O");
  // C is the sixth axis, input 3 + 5 = 8 on CPU 85; CPU 82 homes on 13 to 16, which leaves its
  // input 8 empty.
  Set("CAxisType", 1);
  Set("CHomeMode", 3);
  EXPECT_EQ(Input(8, 85), "Homing: HMC with Limit OFF=N/O");
  EXPECT_EQ(Input(8, 82), "");
}

TEST_F(MonitorLabels, SettingsAssignedFunctionsFirstMatchWins) {
  Set("EStop1InputNum", 20);
  Set("EStop1InputLogic", 0);
  Set("PauseInputNum", 20);
  EXPECT_EQ(Input(20, 0), "E Stop 1=N/O");
  Set("XHomingIndexInputNum", 21);
  EXPECT_EQ(Input(21, 0), "Homing: Index Input X=") << "no logic item: an empty type";
  Set("JogYFwInputNum", 22);
  EXPECT_EQ(Input(22, 0), "Joystick Y Forward=N/O");
  Set("CustomWrn03InputNum", 24);
  EXPECT_EQ(Input(24, 0), "Custom Warning 03=N/O");
  Set("PTorchArcOkInputNum", 25);
  EXPECT_EQ(Input(25, 0), "") << "torch inputs only with the torch on";
  Set("PTorchEnabled", 1);
  EXPECT_EQ(Input(25, 0), "Plasma Torch Arc Ok=N/O");

  Set("M8OutNum", 9);
  Settings.SetAUXParameters(1, 9);
  EXPECT_EQ(Output(9), "M8 (Flood ON)") << "M8 before AUX 2";
  // Number 0 releases the output, and the AUX label behind it shows; index 1 reads as AUX2.
  Set("M8OutNum", 0);
  EXPECT_EQ(Output(9), "AUX2");
  Set("Gantry2DigitalOutNum", 10);
  EXPECT_EQ(Output(10), "Homing: Digital Output Gantry 2");
  const auto lists = BuildControllerMonitorFeatures(Settings, 85);
  EXPECT_EQ(lists.DigitalInputs.size(), 128);
  EXPECT_EQ(lists.DigitalOutputs.size(), 128);
  EXPECT_EQ(lists.AnalogInputs, QStringList(16, QString()));
}

TEST(MonitorInfo, OrderCodeAndFeaturesFromTheFeatureWords) {
  // One hex digit per field: eight from the first word, then the top two of the second, so
  // 0xF0FFFFFF adds F and 0 and its other digits are ignored.
  EXPECT_EQ(ControllerOrderCodeText(0x64123700u, 0x12000000u), "6 / 4 / 1 / 2 / 3 / 7 / 0 / 0 / 1 / 2");
  EXPECT_EQ(ControllerOrderCodeText(0xABCDEF01u, 0xF0FFFFFFu), "A / B / C / D / E / F / 0 / 1 / F / 0");
  const QString four = ControllerFeaturesText(0x44000000u, 85);
  EXPECT_TRUE(four.startsWith("<B> · Number of Axes:<BR><IND x=\"12\"><FONT color=\"#0080FF\">4 Axes</FONT></B><BR>"))
      << four.toStdString();
  EXPECT_TRUE(four.contains("STEP/DIR at 1 MHz for Axis"));
  // Bits 20-23 hold 1 in all three calls; the board type alone decides what it means.
  EXPECT_TRUE(ControllerFeaturesText(0x00100000u, 82).contains("Base Expansion"));
  EXPECT_TRUE(ControllerFeaturesText(0x00100000u, 85).contains("CN21-CN22-CN24"));
  EXPECT_TRUE(ControllerFeaturesText(0x00100000u, 78).contains(">Unknown</FONT>"));
  EXPECT_TRUE(ControllerFeaturesText(0x0E000000u, 85).contains(">EtherCAT</FONT>"));
  // group B (bits 8-11): nibble 3 is unknown on every board; 7 lists three functions where the board has three
  for (int cpu : {0, 78, 82, 83, 85})
    EXPECT_TRUE(ControllerFeaturesText(0x00000300u, cpu).endsWith(">Unknown</FONT></B><BR>")) << cpu;
  EXPECT_TRUE(
      ControllerFeaturesText(0x00000700u, 83)
          .endsWith("Laser Acquisition<BR><IND x=\"12\">Internal THC<BR><IND x=\"12\">Head-Head AB</FONT></B><BR>"));
  EXPECT_TRUE(ControllerFeaturesText(0x00000400u, 82).endsWith(">Unknown</FONT></B><BR>"));
  EXPECT_TRUE(ControllerFeaturesText(0x00000200u, 82).endsWith(">Internal THC</FONT></B><BR>"));
}

}  // namespace
