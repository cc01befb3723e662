// Item table of board settings version 8, derived from version 9.
#include "vxControllerSettingsData.h"

// Turns the version 9 table into the version 8 table by dropping items and adding four spares.
void ControllerSettingsEditV8(TControllerSettingsTableEditor& E) {
  E.Lacks({
      "JogNonHomedLinearSpeed",
      "JogNonHomedRotarySpeed",
      "SpindleActRpmAnalogInputNum",
      "SpindleActCurrentAnalogInputNum",
      "SpindleActTorqueAnalogInputNum",
      "JogModeDefault",
      "JogInterpolatedVelocity",
      "IdleStateOutNum",
      "HomingStateOutNum",
      "ReadyToStartBlinkingPeriod",
      "EmergencyInputActiveOutNum",
      "ProbeTriggeredOutNum",
      "EnableHB714",
      "ResumeStopInputNum",
      "ResumeStopInputLogic",
      "ReadyToResumeStopOutNum",
  });
  // Version 9 puts EnableHB714 and three more items on these symbols; with those items dropped
  // above, the symbols return as plain 32-bit items.
  E.Adds({
      {"ExtraData01", 'L'},
      {"ExtraData02", 'L'},
      {"ExtraData03", 'L'},
      {"ExtraData04", 'L'},
  });
  E.Defaults({{"CorneringAccelerationOverride", 10}});
}
