// Item table of board settings version 6, derived from version 7.
#include "vxControllerSettingsData.h"

void ControllerSettingsEditV6(TControllerSettingsTableEditor& e) {
  e.Lacks({
      "PlasmaTorchOutNum",
      "AxesHomingDoneOutNum",
      "AxesHomingInputNum",
      "AxesHomingInputLogic",
      "ResumeJobInputNum",
      "ResumeJobInputLogic",
  });
  e.Adds({
      {"ExtraData01", 'L'},
      {"ExtraData02", 'L'},
      {"ExtraData03", 'L'},
      {"ExtraData04", 'L'},
      {"ExtraData05", 'L'},
      {"ExtraData06", 'L'},
  });
  e.Defaults({{"ToolChangeType", 0}});
}
