// What follows a window that ended with OK, shared by the headless service module and the main window: after the
// libraries or the work coordinates the machine's table is written to the project's file and the compiled program is
// made stale; after board settings that changed, the simulation option is refreshed.
#pragma once

#include "vxServiceDataModuleTypes.h"

class TCNCManager;

// The follow-up is due for a window that ended with Result: after OK, and for the board settings only when the window
// changed them.
bool DialogFollowUpDue(TServiceDialogFollowUp Action, TServiceDialogResult Result);
// Runs the follow-up when it is due, on the CNC manager's project (the libraries and the work coordinates need one). A
// file that cannot be written is logged (the table stays in memory and the next save tries again).
void RunDialogFollowUp(TCNCManager& Manager, TServiceDialogFollowUp Action, TServiceDialogResult Result);
