// Handlers of the "get" requests that tell a client what it may command and what the machine asks of its operator:
// "enabled.commands" (which commands the API would accept now, from one copy of the available features, on the
// calling thread) and "operator.request" (the request a running program waits for, main thread).
#pragma once

#include "vxAPIRequestTables.h"

void DoGetEnabledCommands(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetOperatorRequest(TAPIRequestsManager& Engine, const TAPICall& Call);
