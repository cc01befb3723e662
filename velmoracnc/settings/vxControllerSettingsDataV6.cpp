// Item table of board settings version 6, derived from version 7.
#include "vxControllerSettingsData.h"

// Turns the version 7 table into the version 6 table: six items that version 7 keeps under the
// symbols ExtraData01 to ExtraData06 go, and the spares return under their own names.
void ControllerSettingsEditV6(TControllerSettingsTableEditor& E) {
  E.Lacks({
      "PlasmaTorchOutNum",
      "AxesHomingDoneOutNum",
      "AxesHomingInputNum",
      "AxesHomingInputLogic",
      "ResumeJobInputNum",
      "ResumeJobInputLogic",
  });
  E.Adds({
      {"ExtraData01", 'L'},
      {"ExtraData02", 'L'},
      {"ExtraData03", 'L'},
      {"ExtraData04", 'L'},
      {"ExtraData05", 'L'},
      {"ExtraData06", 'L'},
  });
  E.Defaults({{"ToolChangeType", 0}});
}
