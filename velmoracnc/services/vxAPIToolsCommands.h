// Handlers of the requests that change the machine's tools library: the "cmd" requests add, insert, delete and clear,
// and the "set" request that changes one tool. Every change that passed its checks is saved at once to the machine's
// tools library file. Values are taken in millimetres whatever the units mode, although the tool queries answer in
// inches in inch mode: the wire format stays as clients know it, and a client that reads a tool in inches converts
// it back before it writes it. Ids, slots and types are checked whole (a type of 257 is refused, not read as 1).
#pragma once

#include "vxAPIRequestTables.h"

void DoCmdToolsLibAdd(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdToolsLibInsert(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdToolsLibDelete(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdToolsLibClear(TAPIRequestsManager& Engine, const TAPICall& Call);
// "index" (required) names the tool; each member given ("id", "slot", "type", "diameter", "offset.x/y/z",
// "param.1" .. "param.10", "param.51" .. "param.60", "description") replaces that field, the others keep theirs. An id
// or slot above 0 that another tool holds, or a value out of range, refuses the request with nothing changed.
void DoSetToolsLibInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
