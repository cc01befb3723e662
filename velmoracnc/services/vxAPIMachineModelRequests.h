// Handlers of "vm.geometry.info", which reads ("get") and edits ("set") the placement and look of named parts of the
// virtual machine model of the 3D view that the project manager is attached to. Both run on the main thread, the only
// thread that changes the model; without a 3D view (headless) or without a loaded model they answer false.
//
// Positions are millimetres whatever the units mode; the scale and the edges angle are stored in single precision and
// written widened to double (a scale of 0.1 reads 0.100000001490116).
#pragma once

#include "vxAPIRequestTables.h"

// "name": a non-empty array of part names; one object per name, a name no part has giving the cleared record.
void DoGetVMGeometryInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
// "data": a non-empty array of part objects, applied in order inside one update batch: an element without "name" is
// skipped, an unknown name fails the request with the parts before it left changed, and a part whose values all stay
// as they are is not touched (the model is not marked modified).
void DoSetVMGeometryInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
