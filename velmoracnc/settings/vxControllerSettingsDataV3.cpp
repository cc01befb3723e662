// Item table of board settings version 3, derived from version 4.
#include "vxControllerSettingsData.h"

void ControllerSettingsEditV3(TControllerSettingsTableEditor& e) {
  e.Lacks({
      {"{}RotaryMode", "ABC"},
      "TCEnableApproachMovement",
      "TCApproachPosition",
      "TCApproachVelocity",
      "TCEnableDoubleSampling",
      "TCDoubleSamplingVelocity",
      "CartSensorOutNum",
      "CartSensorInputNum",
      "CartSensorInputLogic",
      "MTCMode",
      "ATCMode",
  });
  e.Adds({{{"{}IsARotaryTable", "ABC"}, 'F'}});
  e.Defaults({
      {"FeedOverrideMax", 100},
      {"OrientSpindleSpeed", 0},
  });
}
