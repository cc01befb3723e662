#include "vxAPIServiceCommands.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIDateTime.h"
#include "vxCNCLogManager.h"
#include "vxCNCManager.h"
#include "vxFileUtils.h"
#include "vxServiceDataModule.h"
#include "vxTimeUtils.h"
#include "vxWorkOrderManager.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace {

// The order's folder is named after its code: one plain name inside the work-orders folder.
bool IsPlainFolderName(const QString& Code) {
  if (Code.isEmpty() || Code == QLatin1String(".") || Code == QLatin1String("..")) return false;
  if (Code.contains(QLatin1Char('/')) || Code.contains(QLatin1Char('\\')) || Code.contains(QLatin1Char(':')))
    return false;
  return vxFileUtils::IsValidFileName(Code, false) && Code.trimmed() == Code;
}

TWorkOrderManager* WorkOrders(TCNCManager& Manager) {
  IWorkOrderManagerLink* link = Manager.WorkOrderManager();
  return link ? link->Manager() : nullptr;
}

bool ReadUInt32(const nlohmann::json& Object, const char* Name, uint32_t& Value) {
  const auto it = Object.find(Name);
  int64_t v = 0;
  if (it == Object.end() || !TAPIRequest::ReadInt64(*it, v) || v < 0 || v > std::numeric_limits<uint32_t>::max())
    return false;
  Value = static_cast<uint32_t>(v);
  return true;
}

// The "data" fields present, in their order; false when a field was given and refused (wrong value, or the
// manager did not take it).
bool WriteOrderData(TWorkOrderManager& Orders, const QString& Code, const TAPIRequest& Request) {
  bool allTaken = true;
  const auto take = [&allTaken](bool Taken) { allTaken = allTaken && Taken; };
  bool flag = false;
  int64_t number = 0;
  QString text;
  if (Request.GetBoolean({"data", "order.locked"}, flag)) take(Orders.SetValueOrderLocked(Code, flag));
  if (Request.GetInt64({"data", "order.priority"}, number))
    take(number >= 0 && number < WorkOrderPriorityCount &&
         Orders.SetValueOrderPriority(Code, static_cast<TWorkOrderPriority>(number)));
  if (Request.GetText({"data", "job.order.code"}, text)) take(Orders.SetValueJobOrderCode(Code, text));
  if (Request.GetText({"data", "customer.code"}, text)) take(Orders.SetValueCustomerCode(Code, text));
  if (Request.GetText({"data", "item.code"}, text)) take(Orders.SetValueItemCode(Code, text));
  if (Request.GetText({"data", "material.code"}, text)) take(Orders.SetValueMaterialCode(Code, text));
  if (Request.GetText({"data", "order.notes"}, text)) take(Orders.SetValueOrderNotes(Code, text));
  if (Request.GetBoolean({"data", "use.deadline.datetime"}, flag)) take(Orders.SetValueUseDeadlineDateTime(Code, flag));
  if (Request.GetInt64({"data", "deadline.datetime"}, number)) take(Orders.SetValueDeadlineDateTime(Code, number));
  // The eight program files come as one array of exactly eight objects; any other array is left out as a whole.
  const nlohmann::json* files = Request.Member({"data", "files"});
  if (files && files->is_array() && files->size() == 8) {
    for (int32_t i = 0; i < 8; ++i) {
      const nlohmann::json& file = (*files)[static_cast<size_t>(i)];
      if (!file.is_object()) continue;
      uint32_t pieces = 0;
      if (const auto name = file.find("file.name"); name != file.end() && TAPIRequest::ReadText(*name, text))
        take(Orders.SetValueFileName(Code, i, text));
      if (ReadUInt32(file, "pieces.per.file", pieces)) take(Orders.SetValueFilePiecesPerFile(Code, i, pieces));
      if (ReadUInt32(file, "requested.pieces", pieces)) take(Orders.SetValueFileRequestedPieces(Code, i, pieces));
    }
  }
  return allTaken;
}

}  // namespace

void DoCmdLogAdd(TAPIRequestsManager& Engine, const TAPICall& Call) {
  QString text;
  if (!Call.Request.GetText({"text"}, text)) return;
  if (TCNCLogManager* log = APIManager(Engine).CNCLogManager()) log->Add(EscapeLogText(text), etInfo);
  APIAnswer(Engine, true);
}

void DoCmdWorkOrderAdd(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TWorkOrderManager* orders = WorkOrders(APIManager(Engine));
  QString code;
  if (!orders || !Call.Request.GetText({"order.code"}, code) || !IsPlainFolderName(code)) return;
  if (!orders->Add(code)) return;
  bool allTaken = true;
  orders->BeginUpdate();
  {
    TCriticalSectionLocker lock(orders->WorkOrdersLock());
    TAPIDateTime now;
    now.SetFromDateTime(DateTimeNow(), true);
    allTaken = orders->SetValueReceptionDateTime(code, now.AsInt64);
    allTaken = WriteOrderData(*orders, code, Call.Request) && allTaken;
  }
  orders->EndUpdate();
  APIAnswer(Engine, allTaken);
}

void DoCmdWorkOrderDelete(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TWorkOrderManager* orders = WorkOrders(APIManager(Engine));
  APIAnswer(Engine, orders && orders->Delete(Call.Text));
}

void DoCmdShowUIDialog(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TServiceDataModule* module = ServiceDataModule();
  if (!module || !CmdLine().RunAsApiServer.Given) return;
  int32_t id = 0;
  Call.Request.GetInt32({"uid_id"}, id);
  const TServiceDialogInfo* info = ServiceDialogInfo(id);
  if (!info || !module->ShowUIAvailable(info->Dialog)) return;
  // The dialog opens after the answer; the module does nothing when another dialog is up by then.
  const TServiceDialog dialog = info->Dialog;
  QueueOnMainThread([dialog]() {
    if (TServiceDataModule* m = ServiceDataModule()) m->ShowUI(dialog);
  });
  APIAnswer(Engine, true);
}
