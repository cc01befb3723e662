// What follows a dialog of the libraries or the work coordinates that ended with OK, shared by the headless service
// module and the main window: the machine's table is written to the project's file and the compiled program is made
// stale.
#pragma once

#include "vxServiceDataModuleTypes.h"

class TCNCManager;

// Runs the follow-up on the CNC manager's project; nothing without a project. A file that cannot be written is
// logged (the table stays in memory and the next save tries again).
void RunDialogFollowUp(TCNCManager& Manager, TServiceDialogFollowUp Action);
