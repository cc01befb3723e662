// Sorting of the two lists for the pages: by the mode written last, on demand only (orders added later go to the
// end; a change of state or priority moves nothing until the mode is written again).
#include "vxWorkOrderManager.h"

#include "vxWorkOrdersLog.h"

#include <algorithm>

namespace {

// Text order: character by character by character code, the letters a to z taken as their capitals; a text that
// begins a longer one comes first.
int CompareText(const QString& L, const QString& R) {
  const auto upper = [](char16_t c) -> char16_t { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; };
  const qsizetype n = std::min(L.size(), R.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t l = upper(L[i].unicode()), r = upper(R[i].unicode());
    if (l != r) return l < r ? -1 : 1;
  }
  return L.size() < R.size() ? -1 : (L.size() > R.size() ? 1 : 0);
}

int CompareNumber(int L, int R) { return L < R ? -1 : (L > R ? 1 : 0); }

// One step of a comparison: a key and its direction.
enum class TKey : uint8_t { None, Code, JobOrderCode, State, Priority };
struct TStep {
  TKey Key;
  bool Descending;
};

int CompareBy(const TStep& Step, const TWorkOrderData& L, const TWorkOrderData& R) {
  const TWorkOrderData& a = Step.Descending ? R : L;
  const TWorkOrderData& b = Step.Descending ? L : R;
  switch (Step.Key) {
    case TKey::Code: return CompareText(a.OrderCode, b.OrderCode);
    case TKey::JobOrderCode: return CompareText(a.JobOrderCode, b.JobOrderCode);
    case TKey::State: return CompareNumber(a.OrderState, b.OrderState);
    case TKey::Priority: return CompareNumber(a.OrderPriority, b.OrderPriority);
    case TKey::None: break;
  }
  return 0;
}

// The key and its tie-breaks for each mode. The state tie stays ascending under the job order code descending while
// it follows the priority's direction; the last tie on the code is ascending everywhere. The customer, item and
// deadline modes have no keys: under them every pair compares equal and the lists keep their order.
constexpr TStep kNone{TKey::None, false};
constexpr TStep kSortSteps[WorkOrdersSortModeCount][3] = {
    {kNone, kNone, kNone},                                                 // wssm_None
    {{TKey::Code, false}, kNone, kNone},                                   // wssm_OrderCode_Asc
    {{TKey::Code, true}, kNone, kNone},                                    // wssm_OrderCode_Dsc
    {{TKey::JobOrderCode, false}, {TKey::State, false}, kNone},            // wssm_JobOrderCode_Asc
    {{TKey::JobOrderCode, true}, {TKey::State, false}, kNone},             // wssm_JobOrderCode_Dsc
    {kNone, kNone, kNone},                                                 // wssm_CustomerCode_Asc
    {kNone, kNone, kNone},                                                 // wssm_CustomerCode_Dsc
    {kNone, kNone, kNone},                                                 // wssm_ItemCode_Asc
    {kNone, kNone, kNone},                                                 // wssm_ItemCode_Dsc
    {{TKey::State, false}, {TKey::Code, false}, kNone},                    // wssm_OrderState_Asc
    {{TKey::State, true}, {TKey::Code, false}, kNone},                     // wssm_OrderState_Dsc
    {{TKey::Priority, false}, {TKey::State, false}, {TKey::Code, false}},  // wssm_OrderPriority_Asc
    {{TKey::Priority, true}, {TKey::State, true}, {TKey::Code, false}},    // wssm_OrderPriority_Dsc
    {kNone, kNone, kNone},                                                 // wssm_DeadlineDateTime_Asc
    {kNone, kNone, kNone},                                                 // wssm_DeadlineDateTime_Dsc
};

int CompareWorkOrders(TWorkOrdersSortMode Mode, const TWorkOrderData& L, const TWorkOrderData& R) {
  if (Mode >= WorkOrdersSortModeCount) return 0;
  for (const TStep& step : kSortSteps[Mode])
    if (const int c = CompareBy(step, L, R); c != 0) return c;
  return 0;
}

}  // namespace

void TWorkOrderManager::SetWorkOrdersSortMode(TWorkOrdersSortMode Value) {
  FWorkOrdersSortMode = Value;
  {
    TCriticalSectionLocker lock(FLock);
    SortWorkOrders();
  }
  NotifyWorkOrderChanges({woch_WorkOrders});
}

bool TWorkOrderManager::SortWorkOrders() {
  return SortWorkOrdersList(FWorkOrders) && SortWorkOrdersList(FWorkOrdersArchived);
}

bool TWorkOrderManager::SortWorkOrdersList(TWorkOrderList& List) const {
  if (List.size() < 2) return true;
  try {
    const TWorkOrdersSortMode mode = FWorkOrdersSortMode;
    // Stable: orders that compare equal keep their relative order, so a sort by one column keeps the previous one
    // among equals.
    std::stable_sort(List.begin(), List.end(),
                     [mode](const auto& L, const auto& R) { return CompareWorkOrders(mode, L->Data, R->Data) < 0; });
    return true;
  } catch (...) {
    LogCaughtException(lcWorkOrders, Q_FUNC_INFO);
  }
  return false;
}
