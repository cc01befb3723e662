// Handlers of the "get" requests that read the machine's tools library: the number of tools, one tool by its list
// index, every tool, and the list index of a tool number. They run on the main thread, where the library is edited,
// so each reply shows one state of the library. Lengths are written in the operator's units; the free parameters
// 51 to 60 are not lengths and are written as stored.
#pragma once

#include "vxAPIRequestTables.h"

void DoGetToolsLibCount(TAPIRequestsManager& Engine, const TAPICall& Call);
// "index" (required, 0 .. count - 1).
void DoGetToolsLibInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
// "slot.enabled" (the board settings use changer slots) and every tool in list order; "slot" is the stored slot.
void DoGetToolsLibInfos(TAPIRequestsManager& Engine, const TAPICall& Call);
// "id" (required): the first list index holding that tool number, -1 when none does.
void DoGetToolsLibToolIndexFromID(TAPIRequestsManager& Engine, const TAPICall& Call);
