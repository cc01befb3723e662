// Handlers of the "get" requests about the system itself: "system.info" (the identity of the board and of the
// software, from one copy of the machine manager's record, main thread) and "localization.info" (the units mode,
// the language in use and the available translations, from the locale record's published copy, on the calling
// thread).
#pragma once

#include "vxAPIRequestTables.h"

void DoGetSystemInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
void DoGetLocalizationInfo(TAPIRequestsManager& Engine, const TAPICall& Call);
