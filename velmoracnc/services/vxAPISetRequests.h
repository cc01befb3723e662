// Handlers of the "set" requests that change values of the running system: numbered G-code parameters, the RTCP
// kinematics parameters, units and language, the answer to an operator request, and work coordinate systems. Each
// reads its own members; every failed check answers false and changes nothing, except where a handler says so.
#pragma once

#include "vxAPIRequestTables.h"

void DoSetCNCParameters(TAPIRequestsManager& Engine, const TAPICall& Call);
// Adopted only when the board took the new values (while connected); false otherwise.
void DoSetKinematics(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoSetLocalization(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoSetOperatorResponse(TAPIRequestsManager& Engine, const TAPICall& Call);
// "value" is a whole 16-bit integer (65616 is refused, not read as 80).
void DoSetOverride(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoSetProgramPosition(TAPIRequestsManager& Engine, const TAPICall& Call);
// While connected the board receives the active system's number and offsets; a failed board write answers false and
// leaves the parameters file unsaved.
void DoSetWCSInfo(TAPIRequestsManager& Engine, const TAPICall& Call);

// A length in millimetres as whole thousandths, truncated toward zero after a nudge of 1e-9 mm in the value's
// direction, so that a typed 1.001 gives 1001 and not 1000.
int32_t MillimetresToThousandths(double Value);
