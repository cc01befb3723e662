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
  // Base64 has only characters that JSON writes as they are.
  const QByteArray text = bytes.toBase64();
  APIAnswerData(Engine, TAPIJSONObject().Add("data", QLatin1Char('"') + QLatin1String(text) + QLatin1Char('"')).Text());
}
