// Handlers of the requests that drive the simulator's playback of the compiled program: the six playback commands,
// placing the playback on a program line, and the "set" requests for its position and speed.
#pragma once

#include "vxAPIRequestTables.h"
#include "vxCNCManagerServices.h"

// The handler of one playback command: it answers true whether or not the playback's state let the operation act
// (the client reads the state with the queries).
TAPIHandler APISimulatorCommand(TSimulatorOperation Operation);
// "line" is required; false when that line produced no samples.
void DoCmdSimulatorPlaceAndPauseToLine(TAPIRequestsManager& Engine, const TAPICall& Call);
// "value" in ms, a whole integer within 0 .. 2^32-1 (never wrapped).
void DoSetSimulatorCurrentTimeMS(TAPIRequestsManager& Engine, const TAPICall& Call);
// "value" within -100 .. 100.
void DoSetSimulatorSpeedTrack(TAPIRequestsManager& Engine, const TAPICall& Call);
