// What every handler of the remote API that drives the machine needs: the machine manager of its engine's host, the
// API command flag held around a start, resume or MDI command, and the names of an operator request's values.
#pragma once

#include "vxAPIEngineHost.h"
#include "vxAPIRequestsManager.h"
#include "vxAPITypes.h"
#include "vxAPICommandRunning.h"
#include "vxExceptionUtils.h"
#include "vxServicesLog.h"

class TCNCManager;

// The machine manager; a host without one refuses the request (the silent abort answers false).
inline TCNCManager& APIManager(const TAPIRequestsManager& Engine) {
  TCNCManager* manager = Engine.Host() ? Engine.Host()->APICNCManager() : nullptr;
  if (!manager) RaiseAbortWithReason(lcAPIEngine, QStringLiteral("API request refused: no machine manager"));
  return *manager;
}

// A refusal the client sees only as false: "API <Request> refused: <Reason>" goes to the CNC log, where the operator
// looks, and to the program's log.
void APILogRefusal(TCNCManager& Manager, const QString& Request, const QString& Reason);

// The handler's answer: {"res":true} when Done, else the preset {"res":false} stays.
inline void APIAnswer(TAPIRequestsManager& Engine, bool Done) {
  if (Done) Engine.SetProcResult(APIReplyTrue);
}

// The values of an operator request that the API carries, in the request and in its answer: D01 .. D10 (D11 .. D20
// are not).
inline constexpr const char* kOperatorValueNames[] = {"d01", "d02", "d03", "d04", "d05",
                                                      "d06", "d07", "d08", "d09", "d10"};
