// Handlers of the "cmd" requests that change the machine's tools library: add, insert, delete and clear. Every
// change that passed its checks is saved at once to the machine's tools library file. Values are taken in
// millimetres; ids, slots and types are checked whole (a type of 257 is refused, not read as 1).
#pragma once

#include "vxAPIRequestTables.h"

void DoCmdToolsLibAdd(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdToolsLibInsert(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdToolsLibDelete(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdToolsLibClear(TAPIRequestsManager& Engine, const TAPICall& Call);
