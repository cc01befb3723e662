/*
 * Applies a settings request to the engine that received it.
 */
#include "vxAPIEngineHandlers.h"

#include "vxAPIRequestsManager.h"
#include "vxAPITypes.h"

void DoSetServerSettings(TAPIRequestsManager& Engine, const TAPICall& Call) {
  bool escaped = false;
  // Returning here leaves both setting and result untouched.
  if (!Call.Request.GetBoolean({"unicode.escaped.sequence"}, escaped)) return;
  Engine.SetUnicodeEscapedSequenceEnabled(escaped);
  Engine.SetProcResult(APIReplyTrue);
}
