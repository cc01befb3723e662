// Item table of board settings version 13, derived from version 14.
#include "vxControllerSettingsData.h"

void ControllerSettingsEditV13(TControllerSettingsTableEditor& E) {
  E.Lacks({"ExtraData01", "ExtraData02"});
  E.Symbols({
      {"SpindleCoolingPumpOutNum", "ExtraData01"},
      {"SpindleCoolingPumpTime", "ExtraData02"},
  });
  E.Defaults({
      {"SpindleGearStage5LowerSpeed", 2500},
      {"PTorchHeightControlVelocityMin", 0},
      {"MBTCPSlaveUpdateTime", 100},
  });
}
