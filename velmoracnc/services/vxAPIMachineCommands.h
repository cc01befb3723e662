// Handlers of the "cmd" requests that drive the machine: connection, homing, jog, MDI, job start, pause, continue,
// resume and stop, and the machine functions. Each checks what it must on the calling thread (where the table says
// so) and otherwise runs on the main thread; integers are checked whole against their range, never cut to a byte.
#pragma once

#include "vxAPIRequestTables.h"

class TCNCManager;

void DoCmdCNCConnectionOpen(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCConnectionClose(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCContinue(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdCNCStop(TAPIRequestsManager& Engine, const TAPICall& Call);

// Ends the active jog (main thread): what a connection that started a jog leaves behind when it is lost.
void APIStopJog(TCNCManager& Manager);
