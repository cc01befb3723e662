// Item table of board settings version 2, derived from version 3.
#include "vxControllerSettingsData.h"

// Turns the version 3 table into the version 2 table by dropping some items, adding others and
// setting starting values; version 1 is derived from the result and so inherits what it does not
// edit itself.
void ControllerSettingsEditV2(TControllerSettingsTableEditor& E) {
  E.Lacks({
      "FeedOverrideMax",
      "FeedOverrideMin",
      "SpindelOverrideMax",
      "SpindelOverrideMin",
      {"{}HomeMode", "XYZABC"},
      {"{}IsARotaryTable", "ABC"},
      "M62P1OutNum",
      "M62P2OutNum",
      "M62P3OutNum",
      "M62P4OutNum",
      "PCIsConnectedOutNum",
      "AccelerationOutNum",
      {"{}AxisTChangePos", "ABC"},
      {"{}TChangeSequence", "XYZABC"},
      "OptionalStopInputNum",
      "OptionalStopInputLogic",
  });
  // The OptionaStop names differ by one letter from the OptionalStop names dropped above, and
  // version 1 drops them under this same spelling, so both places must keep it.
  E.Adds({
      {"XHomeSequence", 'B', 2},
      {"YHomeSequence", 'B', 2},
      {"ZHomeSequence", 'B', 1},
      {{"{}HomeSequence", "ABC"}, 'B'},
      {{"{}DisableRotation", "ABC"}, 'F'},
      {"M90OutNum", 'B'},
      {"M92OutNum", 'B'},
      {"M94OutNum", 'B'},
      {"M96OutNum", 'B'},
      {"OptionaStopInputNum", 'B'},
      {"OptionaStopInputLogic", 'F'},
  });
  E.Defaults({
      {"SmoothType", 1},
      {{"{}MaxLimit", "XYZ"}, 999000},
      {{"{}Pulse", "ABC"}, 1},
      {{"{}Measure", "ABC"}, 1},
      {{"{}MaxVelocity", "ABC"}, 1},
      {{"{}Acceleration", "ABC"}, 10},
      {{"{}MinLimit", "ABC"}, -99999999},
      {{"{}MaxLimit", "ABC"}, 99999999},
      {{"{}HomeVelocity", "ABC"}, 1},
      {"ProbeLogic", 0},
  });
}
