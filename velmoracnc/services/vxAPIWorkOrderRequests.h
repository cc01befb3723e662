// Handlers of the requests that change work orders: "cmd" requests that add and delete an order, and the "set"
// request that writes the fields of an existing order. The order's fields are written through the work-order
// manager's setters, inside one change batch and under the manager's lock, so that the user interface refreshes
// once and other threads see either none or all of the fields.
#pragma once

#include "vxAPIRequestTables.h"

// A draft order whose code is one plain folder name, with the fields of "data"; false, with the accepted fields kept,
// when the work-order manager refused one of the fields given.
void DoCmdWorkOrderAdd(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoCmdWorkOrderDelete(TAPIRequestsManager& Engine, const TAPICall& Call);
// The fields of "data" for the order "order.code" (active or archived), the state first, each through its setter;
// values are taken as they come (no units conversion). A missing or unknown code answers false with nothing written.
// A field that the manager refuses (a state change its life cycle does not allow, any field of an archived order, a
// value outside its enumeration or a yes/no integer other than 0 and 1) keeps its value and makes the answer false;
// the fields it accepted stay written.
void DoSetWorkOrderData(TAPIRequestsManager& Engine, const TAPICall& Call);
