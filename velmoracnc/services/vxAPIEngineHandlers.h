// Handlers of the requests that touch only the engine of their own connection.
#pragma once

#include "vxAPIRequestTables.h"

// "server.settings": "unicode.escaped.sequence" (Boolean, required) switches the \u escape of characters above 127
// for this connection's answers; {"res":true}, or {"res":false} with the setting unchanged when the member is absent
// or not a Boolean.
void DoSetServerSettings(TAPIRequestsManager& Engine, const TAPICall& Call);
