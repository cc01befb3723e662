#include "vxAPIWorkOrderRequests.h"

#include "vxAPIDateTime.h"
#include "vxAPIHandlerSupport.h"
#include "vxCNCManager.h"
#include "vxFileUtils.h"
#include "vxServicesLog.h"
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

// One change batch of the work-order manager with its lock held, both released on every path (the lock first, so
// that the merged change notice of the batch's end runs outside it).
class TWorkOrderWriteScope {
 public:
  explicit TWorkOrderWriteScope(TWorkOrderManager& Orders) : FOrders(Orders) {
    FOrders.BeginUpdate();
    FOrders.WorkOrdersLock().Enter();
  }
  ~TWorkOrderWriteScope() {
    FOrders.WorkOrdersLock().Leave();
    FOrders.EndUpdate();
  }
  TWorkOrderWriteScope(const TWorkOrderWriteScope&) = delete;
  TWorkOrderWriteScope& operator=(const TWorkOrderWriteScope&) = delete;

 private:
  TWorkOrderManager& FOrders;
};

// "work.order.add" gives the yes/no fields as JSON Booleans, "work.order.data" as the integers 0 and 1.
enum class TOrderFlagForm { Boolean, ZeroOrOne };

// What a request holds for one field.
enum class TOrderMember {
  Absent,   // missing, or of another type: the field is left out
  Invalid,  // of the right type but outside the field's values: the field is refused
  Given,
};

TOrderMember ReadFlag(const TAPIRequest& Request, TAPIMemberPath Path, TOrderFlagForm Form, bool& Value) {
  if (Form == TOrderFlagForm::Boolean)
    return Request.GetBoolean(Path, Value) ? TOrderMember::Given : TOrderMember::Absent;
  int64_t number = 0;
  if (!Request.GetInt64(Path, number)) return TOrderMember::Absent;
  if (number != 0 && number != 1) return TOrderMember::Invalid;
  Value = number == 1;
  return TOrderMember::Given;
}

// An enumeration's number, checked whole (257 is not read as its low byte 1).
template <typename TEnum>
TOrderMember ReadEnumeration(const TAPIRequest& Request, TAPIMemberPath Path, int Count, TEnum& Value) {
  int64_t number = 0;
  if (!Request.GetInt64(Path, number)) return TOrderMember::Absent;
  if (number < 0 || number >= Count) return TOrderMember::Invalid;
  Value = static_cast<TEnum>(number);
  return TOrderMember::Given;
}

bool ReadUInt32(const nlohmann::json& Object, const char* Name, uint32_t& Value) {
  const auto it = Object.find(Name);
  int64_t v = 0;
  if (it == Object.end() || !TAPIRequest::ReadInt64(*it, v) || v < 0 || v > std::numeric_limits<uint32_t>::max())
    return false;
  Value = static_cast<uint32_t>(v);
  return true;
}

// Collects whether every field given was taken.
class TOrderWrites {
 public:
  void Take(bool Taken) { FAllTaken = FAllTaken && Taken; }
  // Writes a read member through its setter; an invalid one counts as refused.
  template <typename TSetter>
  void Apply(TOrderMember Member, TSetter Setter) {
    if (Member == TOrderMember::Given) Take(Setter());
    if (Member == TOrderMember::Invalid) Take(false);
  }
  bool AllTaken() const { return FAllTaken; }

 private:
  bool FAllTaken = true;
};

// The "data" fields present after the state, in their order.
void WriteOrderData(TWorkOrderManager& Orders, const QString& Code, const TAPIRequest& Request, TOrderFlagForm Form,
                    TOrderWrites& Writes) {
  bool flag = false;
  TWorkOrderPriority priority = wopr_Normal;
  int64_t number = 0;
  QString text;
  Writes.Apply(ReadFlag(Request, {"data", "order.locked"}, Form, flag),
               [&] { return Orders.SetValueOrderLocked(Code, flag); });
  Writes.Apply(ReadEnumeration(Request, {"data", "order.priority"}, WorkOrderPriorityCount, priority),
               [&] { return Orders.SetValueOrderPriority(Code, priority); });
  if (Request.GetText({"data", "job.order.code"}, text)) Writes.Take(Orders.SetValueJobOrderCode(Code, text));
  if (Request.GetText({"data", "customer.code"}, text)) Writes.Take(Orders.SetValueCustomerCode(Code, text));
  if (Request.GetText({"data", "item.code"}, text)) Writes.Take(Orders.SetValueItemCode(Code, text));
  if (Request.GetText({"data", "material.code"}, text)) Writes.Take(Orders.SetValueMaterialCode(Code, text));
  if (Request.GetText({"data", "order.notes"}, text)) Writes.Take(Orders.SetValueOrderNotes(Code, text));
  Writes.Apply(ReadFlag(Request, {"data", "use.deadline.datetime"}, Form, flag),
               [&] { return Orders.SetValueUseDeadlineDateTime(Code, flag); });
  if (Request.GetInt64({"data", "deadline.datetime"}, number))
    Writes.Take(Orders.SetValueDeadlineDateTime(Code, number));
  // The eight program files come as one array of exactly eight objects; any other array is left out as a whole.
  const nlohmann::json* files = Request.Member({"data", "files"});
  if (files && files->is_array() && files->size() == static_cast<size_t>(WorkOrderFileSlots)) {
    for (int32_t i = 0; i < WorkOrderFileSlots; ++i) {
      const nlohmann::json& file = (*files)[static_cast<size_t>(i)];
      if (!file.is_object()) continue;
      uint32_t pieces = 0;
      if (const auto name = file.find("file.name"); name != file.end() && TAPIRequest::ReadText(*name, text))
        Writes.Take(Orders.SetValueFileName(Code, i, text));
      if (ReadUInt32(file, "pieces.per.file", pieces)) Writes.Take(Orders.SetValueFilePiecesPerFile(Code, i, pieces));
      if (ReadUInt32(file, "requested.pieces", pieces))
        Writes.Take(Orders.SetValueFileRequestedPieces(Code, i, pieces));
    }
  }
}

// A value of the request that no order can hold refuses the whole addition before anything is created: once the
// order exists, the answer is true.
bool AdditionAllowed(const TAPIRequest& Request) {
  TWorkOrderPriority priority = wopr_Normal;
  if (ReadEnumeration(Request, {"data", "order.priority"}, WorkOrderPriorityCount, priority) == TOrderMember::Invalid) {
    qCInfo(lcAPIEngine) << "work order refused: its priority names no priority";
    return false;
  }
  return true;
}

}  // namespace

void DoCmdWorkOrderAdd(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TWorkOrderManager* orders = WorkOrders(APIManager(Engine));
  QString code;
  if (!orders || !Call.Request.GetText({"order.code"}, code) || !IsPlainFolderName(code)) return;
  if (!AdditionAllowed(Call.Request) || !orders->Add(code)) return;
  TOrderWrites writes;
  {
    TWorkOrderWriteScope scope(*orders);
    TAPIDateTime now;
    now.SetFromDateTime(DateTimeNow(), true);
    writes.Take(orders->SetValueReceptionDateTime(code, now.AsInt64));
    WriteOrderData(*orders, code, Call.Request, TOrderFlagForm::Boolean, writes);
  }
  // The order exists now: a field its manager did not take (a file slot without pieces, say) keeps its value.
  if (!writes.AllTaken()) qCInfo(lcAPIEngine) << "work order" << code << "added without every field given";
  APIAnswer(Engine, true);
}

void DoCmdWorkOrderDelete(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TWorkOrderManager* orders = WorkOrders(APIManager(Engine));
  APIAnswer(Engine, orders && orders->Delete(Call.Text));
}

void DoSetWorkOrderData(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TWorkOrderManager* orders = WorkOrders(APIManager(Engine));
  QString code;
  if (!orders || !Call.Request.GetText({"order.code"}, code)) return;
  TOrderWrites writes;
  {
    TWorkOrderWriteScope scope(*orders);
    // Checked under the lock, before any write: an unknown code changes nothing.
    if (!orders->ExistOrderCode(code)) return;
    TWorkOrderState state = wost_Draft;
    writes.Apply(ReadEnumeration(Call.Request, {"data", "order.state"}, WorkOrderStateCount, state),
                 [&] { return orders->SetValueOrderState(code, state); });
    WriteOrderData(*orders, code, Call.Request, TOrderFlagForm::ZeroOrOne, writes);
  }
  APIAnswer(Engine, writes.AllTaken());
}
