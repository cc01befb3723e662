// Handlers of the remaining "cmd" requests: a line for the CNC log and a dialog of the headless service module opened
// on the server's screen.
#pragma once

#include "vxAPIRequestTables.h"

// The client's text goes into the one-line-per-record CNC log with its control characters written visibly, so that
// a client cannot forge records.
void DoCmdLogAdd(TAPIRequestsManager& Engine, const TAPICall& Call);
// Headless only: queues the dialog "uid_id" (1..12) of the service module; false when this build has no such window.
void DoCmdShowUIDialog(TAPIRequestsManager& Engine, const TAPICall& Call);
