// Item table of board settings version 7, derived from version 8.
#include "vxControllerSettingsData.h"

// Turns the version 8 table into the version 7 table: it drops and adds items, makes input and
// output numbers single bytes, then widens a few and places them on spare board symbols. The order
// matters, as the byte rule matches names by their ending and would undo the wider sizes if it ran
// after them.
void ControllerSettingsEditV7(TControllerSettingsTableEditor& E) {
  // ExtraData01 to ExtraData06 leave as items of their own because the Symbols call below hands
  // those board symbols to named items; keeping them would give two items one symbol.
  E.Lacks({
      "NotHomedAllowedCommands",
      "ParametersUpdateAllowedStates",
      {"{}HomeSequence", "XYZABCUVW"},
      {"{}HomingPushingPosition", "XYZABCUVW"},
      {"{}HomingPushingOutNum", "XYZABCUVW"},
      {"{}HomingIndexInputNum", "XYZABCUVW"},
      "Gantry1Mode",
      "Gantry1MasterAxis",
      "Gantry1HomingMode",
      "Gantry1DigitalOutNum",
      "Gantry1MaxHomingDisalignament",
      "Gantry1HomingSwitchCompensation",
      "Gantry1MaxDisalignament",
      "Gantry2Mode",
      "Gantry2MasterAxis",
      "Gantry2HomingMode",
      "Gantry2DigitalOutNum",
      "Gantry2MaxHomingDisalignament",
      "Gantry2HomingSwitchCompensation",
      "Gantry2MaxDisalignament",
      "XFwOverrideControlMode",
      "XFwOverrideMin",
      "XFwOverrideMax",
      "XFwAnalogLowerThreshold",
      "XFwAnalogUpperThreshold",
      "XBwOverrideControlMode",
      "XBwOverrideMin",
      "XBwOverrideMax",
      "XBwAnalogLowerThreshold",
      "XBwAnalogUpperThreshold",
      "PauseStateOutNum",
      "WaitMainPowerStateOutNum",
      "MainPowerInputNum",
      "MainPowerInputLogic",
      "ExtraData01",
      "ExtraData02",
      "ExtraData03",
      "ExtraData04",
      "ExtraData05",
      "ExtraData06",
  });
  E.Adds({
      {{"{}AxisEnabled", "XYZA"}, 'F', 1},
      {{"{}AxisEnabled", "BCUVW"}, 'F'},
      {"AccelerationOutNum", 'B'},
  });
  // Input and output numbers were single bytes on this interface level.
  for (TControllerSettingsInfo& info : E.Rows()) {
    // Only the ending counts: SpindleEnableInputNum becomes a byte, while SpindleEnableInputLogic
    // keeps its size.
    if (info.Name.endsWith(QLatin1String("InputNum")) || info.Name.endsWith(QLatin1String("OutNum")))
      info.Size = QLatin1Char('B');
  }
  // The four input and output numbers here were just set to B and go back to L, since each fills a
  // 32-bit spare: ResumeJobInputNum is read from SYS_EDIT.ExtraData05 as int32_t.
  E.Sizes({
      {"PlasmaTorchOutNum", 'L'},
      {"AxesHomingDoneOutNum", 'L'},
      {"AxesHomingInputNum", 'L'},
      {"ResumeJobInputNum", 'L'},
      {"HandWheelVelocity", 'B'},
      {"AxesHomingInputLogic", 'L'},
      {"ResumeJobInputLogic", 'L'},
  });
  E.Symbols({
      {"PlasmaTorchOutNum", "ExtraData01"},
      {"AxesHomingDoneOutNum", "ExtraData02"},
      {"AxesHomingInputNum", "ExtraData03"},
      {"AxesHomingInputLogic", "ExtraData04"},
      {"ResumeJobInputNum", "ExtraData05"},
      {"ResumeJobInputLogic", "ExtraData06"},
  });
  E.Defaults({
      {"KinematicsModel", 1},
      {{"{}AxisType", "XYZ"}, 0},
      {{"{}AxisType", "ABC"}, 1},
      {"UAxisType", 4},
      {"VAxisType", 5},
      {"WAxisType", 6},
      {"XHomeMode", 2},
      {"YHomeMode", 2},
      {"ZHomeMode", 1},
      {"ProbeAnalogMeasureAtLower", 0},
      {"ProbeAnalogMeasureAtUpper", 0},
      {"ProbeAnalogMeasureCenter", 0},
  });
}
