// The four records every refresh of the desktop client reads, whatever page is shown.
#pragma once

#include "vxAPIClientRecords.h"

class TAPITCPEngineClient;

struct TAPIInfoContext {
  TAPICNCInfo CNCInfo;
  TAPIAxesInfo AxesInfo;
  TAPICompileInfo CompileInfo;
  TAPIEnabledCommands EnabledCommands;

  void Init() { *this = {}; }
  // Fills the four records in this order: "cnc.info", "axes.info", "compile.info", "enabled.commands". A failed query
  // leaves its record initial; an engine error escaping them re-initialises all four.
  void Update(TAPITCPEngineClient& Engine);
};
