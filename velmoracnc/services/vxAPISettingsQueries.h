// Handlers of the "get" requests that report the machine's configuration and coordinates: "machine.settings" (the
// board's axis and kinematics settings), "cnc.parameters" (a range of numbered G-code parameters with their
// descriptions), "coordinate.systems.info" (the active work coordinate system and all nine systems) and
// "scanning.laser.info" (the laser scanner head). They run on the main thread and only read.
#pragma once

#include "vxAPIRequestTables.h"

void DoGetMachineSettings(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetCNCParameters(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetCoordinateSystemsInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetScanningLaserInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
