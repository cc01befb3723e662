// Item table of board settings version 13, derived from version 14.
#include "vxControllerSettingsData.h"

void ControllerSettingsEditV13(TControllerSettingsTableEditor& e) {
  e.Lacks({"ExtraData01", "ExtraData02"});
  e.Symbols({
      {"SpindleCoolingPumpOutNum", "ExtraData01"},
      {"SpindleCoolingPumpTime", "ExtraData02"},
  });
  e.Defaults({
      {"SpindleGearStage5LowerSpeed", 2500},
      {"PTorchHeightControlVelocityMin", 0},
      {"MBTCPSlaveUpdateTime", 100},
  });
}
