#include "vxAPIToolPathQueries.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxCNCManager.h"
#include "vxServicesLog.h"

void DoGetToolPathData(TAPIRequestsManager& Engine, const TAPICall& Call) {
  ICompileStateLink* project = APIManager(Engine).ProjectManager();
  if (!project) return;
  int32_t mode = tpdm_Base64;
  Call.Request.GetInt32({"mode"}, mode);
  if (mode != tpdm_Base64 && mode != tpdm_Raw) {
    qCWarning(lcAPIEngine) << "toolpath.data refused: unknown mode" << mode;
    return;
  }
  QByteArray bytes = project->ToolPathStoreData();
  if (bytes.isEmpty()) {
    qCWarning(lcAPIEngine) << "toolpath.data refused: no complete tool path is stored";
    return;
  }
  if (mode == tpdm_Raw) {
    const qsizetype size = bytes.size();
    Engine.SetResultRawData(std::move(bytes));
    APIAnswerData(Engine, TAPIJSONObject().Add("data_size", APIInt(size)).Text());
    return;
  }
  // Base64 has only characters that JSON writes as they are. The reply of a large path is tens of megabytes: it is
  // put together in one piece rather than member by member.
  const QByteArray text = bytes.toBase64();
  bytes.clear();
  Engine.SetProcResult(QLatin1String(R"({"res":{"data":")") + QLatin1String(text) + QLatin1String(R"("}})"));
}
