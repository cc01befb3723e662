/*
 * Fills one snapshot from four queries run one after another over the same engine; an engine error
 * drops them all, so no mixed snapshot remains.
 */
#include "vxAPIInfoContext.h"

#include "vxAPITCPEngineClient.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInfoContext, "benchdesk.refresh")

void TAPIInfoContext::Update(TAPITCPEngineClient& Engine) {
  try {
    CNCInfo = Engine.GetCNCInfo();
    AxesInfo = Engine.GetAxesInfo();
    CompileInfo = Engine.GetCompileInfo();
    EnabledCommands = Engine.GetEnabledCommands();
  } catch (const TAPIEngineError& e) {
    qCWarning(lcInfoContext) << "refresh queries failed:" << e.what();
    Init();
  }
}
