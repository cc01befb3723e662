// Item table of board settings version 12: the same items as version 13 (the two differ in their arrays only).
#include "vxControllerSettingsData.h"

void ControllerSettingsEditV12(TControllerSettingsTableEditor&) {}
