#include "vxAPIServiceCommands.h"

#include "vxAPIHandlerSupport.h"
#include "vxCNCLogManager.h"
#include "vxCNCManager.h"
#include "vxModuleInfo.h"
#include "vxServiceDataModule.h"
#include "vxServicesLog.h"

namespace {

// The longest text a client may add to the CNC log: a line to read there, not a store for data.
constexpr qsizetype kMaxLogTextLength = 8192;

}  // namespace

void DoCmdLogAdd(TAPIRequestsManager& Engine, const TAPICall& Call) {
  QString text;
  if (!Call.Request.GetText({"text"}, text)) return;
  if (text.size() > kMaxLogTextLength) {
    qCInfo(lcAPIEngine) << "log text of" << text.size() << "characters refused: more than" << kMaxLogTextLength;
    return;
  }
  if (TCNCLogManager* log = APIManager(Engine).CNCLogManager()) log->Add(EscapeLogText(text), etInfo);
  APIAnswer(Engine, true);
}

void DoCmdShowUIDialog(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TServiceDataModule* module = ServiceDataModule();
  if (!module || !CmdLine().RunAsApiServer.Given) return;
  int32_t id = 0;
  Call.Request.GetInt32({"uid_id"}, id);
  const std::optional<TServiceDialog> shown = ServiceDialogOfUIDID(id);
  if (!shown || !module->ShowUIAvailable(*shown)) return;
  // The dialog opens after the answer; the module does nothing when another dialog is up by then.
  const TServiceDialog dialog = *shown;
  QueueOnMainThread([dialog]() {
    if (TServiceDataModule* m = ServiceDataModule()) m->ShowUI(dialog);
  });
  APIAnswer(Engine, true);
}
