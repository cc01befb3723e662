// Handler of "toolpath.data": the stored tool path of the last compilation as bytes, for clients that draw it
// themselves. It runs on the connection's thread and serves one copy of the store taken in one call, so the reply
// and its bytes always belong together; while a tool path is being generated the store holds none and the request
// fails. The "toolpath.id" of "cnc.info" tells a client when to fetch again.
#pragma once

#include "vxAPIRequestTables.h"

// The ways "mode" hands out the bytes.
enum TAPIToolPathDataMode : int32_t {
  tpdm_Base64 = 0,  // {"res":{"data":"<RFC 4648 base64, padded, no line breaks>"}} (also when "mode" is absent)
  tpdm_Raw = 1,     // {"res":{"data_size":n}}, then exactly n raw bytes after the reply line
};

void DoGetToolPathData(TAPIRequestsManager& Engine, const TAPICall& Call);
