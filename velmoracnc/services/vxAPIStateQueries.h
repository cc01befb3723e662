// Handlers of the "get" requests that report the live state of the machine: "cnc.info" (the overview that clients
// poll) and "axes.info" (positions, velocities, offsets and homing). Both fill a fixed reply whose members and their
// order are part of the wire format; positions and speeds are written in the operator's units.
#pragma once

#include "vxAPIReplyValues.h"
#include "vxAPIRequestTables.h"

class TCNCManager;

void DoGetCNCInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetAxesInfo(TAPIRequestsManager& Engine, const TAPICall& Call);

// The tool in the spindle by the board state: from the G-code parameters while disconnected, from the board while it
// reports a tool, all zero while it changes or measures one; the slot only where the board settings use slots.
TAPIToolInfo GetCurrentToolInfo(TCNCManager& Manager);
