// The way into the board discovery window, shared by every opener (the main window's Change Board IP action, the
// program settings' Change IP button, the headless module's tray action and dialog request): a board that runs a job,
// a jog or a homing is never disconnected for an address change; an open connection is closed only after the
// operator agrees.
#pragma once

#include "vxCNCTypes.h"

#include <array>

class TCNCManager;

// The board states in which the board is at work: a job (run, pause, retract, tool change, tool measure, scan), a
// jog or a homing. The program is neither ended from the tray nor disconnected for an address change in them.
constexpr std::array<TStateMachine, 8> kBoardAtWorkStates = {smHoming,      smJog,    smRun,        smPause,
                                                             smMeasureTool, smScan3D, smChangeTool, smRetract};
bool BoardAtWork(TStateMachine State);

enum TBoardAddressChangeStart {
  bacs_Ready,    // no connection (any more): the window may open
  bacs_Refused,  // the board is at work: the operator was told, the connection stays
  bacs_Aborted,  // the operator kept the open connection
};

// Refuses while the board is at work (with a message box), asks before closing an open connection, and closes it.
TBoardAddressChangeStart PrepareBoardAddressChange(TCNCManager& Manager);
