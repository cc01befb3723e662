// Handlers of the "get" requests that read the board's inputs and outputs and list its alarms and warnings. All run
// on the calling connection thread: the I/O arrays are read from the board directly under the board lock (3 attempts;
// not connected or three failed reads answer false), the lists are copies the alarms manager hands out under its
// lock and are formatted outside it.
#pragma once

#include "vxAPIRequestTables.h"

void DoGetAnalogInputs(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetAnalogOutputs(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetDigitalInputs(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetDigitalOutputs(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetAlarmsCurrentList(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetAlarmsHistoryList(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetWarningsCurrentList(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetWarningsHistoryList(TAPIRequestsManager& Engine, const TAPICall& Call);
