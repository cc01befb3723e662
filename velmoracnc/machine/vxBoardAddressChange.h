// The way into the board discovery window, shared by every opener (the main window's Change Board IP action, the
// program settings' Change IP button, the headless module's tray action and dialog request): a board that runs a job,
// a jog or a homing is never disconnected for an address change; an open connection is closed only after the
// operator agrees.
#pragma once

class IMachineConnectionLink;
class IMachineStateLink;

enum TBoardAddressChangeStart {
  bacs_Ready,  // no connection (any more): the window may open
  // the board is at work (IsBoardAtWork: a job, with its pauses, tool changes and measures, a jog or a homing): the
  // operator was told, the connection stays
  bacs_Refused,
  bacs_Aborted,  // the operator kept the open connection
};

// Refuses while the board is at work (with a message box), asks before closing an open connection, and closes it.
TBoardAddressChangeStart PrepareBoardAddressChange(IMachineStateLink& MachineState,
                                                   IMachineConnectionLink& MachineConnection);
