// Item table of board settings version 3, derived from version 4.
#include "vxControllerSettingsData.h"

// Turns the version 4 table into the version 3 table; the FeedOverrideMax value set here does not
// reach version 2, which drops the item.
void ControllerSettingsEditV3(TControllerSettingsTableEditor& E) {
  E.Lacks({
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
  // One flag each for A, B and C, dropped again by version 2.
  E.Adds({{{"{}IsARotaryTable", "ABC"}, 'F'}});
  E.Defaults({
      {"FeedOverrideMax", 100},
      {"OrientSpindleSpeed", 0},
  });
}
