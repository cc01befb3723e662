#include "vxAPIIOQueries.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxAPIReplyKeys.h"
#include "vxAlarmsWarningsManager.h"
#include "vxCNCManager.h"
#include "vxTargetKyronAccess.h"

#include <cmath>

namespace {

// Attempts of one range read before the request fails.
constexpr int32_t kIOReadAttempts = 3;
constexpr int32_t kAnalogElements = 16;
constexpr int32_t kDigitalElements = 128;
// The board keeps analog values in tenths of a percent; clients get percent with two decimals.
constexpr double kAnalogScale = 10.0;

// The board access of a connected machine; refused (false) otherwise. Both are safe from any thread: the connection
// state is read under its lock and the access object lives as long as the machine manager.
TTargetKyronAccess& ConnectedBoard(TAPIRequestsManager& Engine) {
  TCNCManager& manager = APIManager(Engine);
  TTargetKyronAccess* access = manager.TargetKyronAccess();
  if (manager.ConnectionState() != cncs_Connected || !access)
    RaiseAbortWithReason(lcAPIEngine, QStringLiteral("API request refused: the board is not connected"));
  return *access;
}

void AnswerValues(TAPIRequestsManager& Engine, const TAPIJSONArray& Values) {
  APIAnswerData(Engine, TAPIJSONObject().Add(APIReplyKey::Value, Values.Text()).Text());
}

void AnswerAnalog(TAPIRequestsManager& Engine, const char* Symbol) {
  Kyrel_DOUBLE_DynArray values;
  if (!ConnectedBoard(Engine).ReadValues(values, {Symbol, 1, kAnalogElements}, kIOReadAttempts)) return;
  TAPIJSONArray list;
  for (double value : values) {
    const double percent = value / kAnalogScale;
    // A value that is no number would make the reply invalid JSON.
    list.Add(std::isfinite(percent) ? QString::asprintf("%.2f", percent) : QStringLiteral("null"));
  }
  AnswerValues(Engine, list);
}

void AnswerDigital(TAPIRequestsManager& Engine, const char* Symbol) {
  Kyrel_BYTE_DynArray values;
  if (!ConnectedBoard(Engine).ReadValues(values, {Symbol, 1, kDigitalElements}, kIOReadAttempts)) return;
  TAPIJSONArray list;
  for (int8_t value : values) list.Add(APIInt(static_cast<uint8_t>(value)));
  AnswerValues(Engine, list);
}

using TAlarmsList = TAlarmWarningInfos (TAlarmsWarningsManager::*)() const;

void AnswerList(TAPIRequestsManager& Engine, TAlarmsList List) {
  TAlarmsWarningsManager* alarms = APIManager(Engine).AlarmsWarningsManager();
  if (!alarms) RaiseAbortWithReason(lcAPIEngine, QStringLiteral("API request refused: no alarms manager"));
  // The copy is taken under the alarms manager's lock; the texts are formatted outside it.
  const TAlarmWarningInfos infos = (alarms->*List)();
  TAPIJSONArray list;
  for (const TAlarmWarningInfo& info : infos)
    list.Add(TAPIJSONObject()
                 .Add("code", APIInt(info.Code))
                 .Add("info.1", APIInt(info.Info1))
                 .Add("info.2", APIInt(info.Info2))
                 .Add("text", APIQuoted(Engine, info.Text))
                 .Add("datetime", APIInt(info.DateTime.AsInt64))
                 .Text());
  APIAnswerData(Engine, TAPIJSONObject().Add("list", list.Text()).Text());
}

}  // namespace

void DoGetAnalogInputs(TAPIRequestsManager& Engine, const TAPICall&) { AnswerAnalog(Engine, "I_O.AnalogInputsValue"); }
void DoGetAnalogOutputs(TAPIRequestsManager& Engine, const TAPICall&) {
  AnswerAnalog(Engine, "I_O.AnalogOutputsValue");
}
void DoGetDigitalInputs(TAPIRequestsManager& Engine, const TAPICall&) {
  AnswerDigital(Engine, "I_O.DigitalInputsState");
}
void DoGetDigitalOutputs(TAPIRequestsManager& Engine, const TAPICall&) {
  AnswerDigital(Engine, "I_O.DigitalOutputsState");
}

void DoGetAlarmsCurrentList(TAPIRequestsManager& Engine, const TAPICall&) {
  AnswerList(Engine, &TAlarmsWarningsManager::AlarmCurrentInfoArray);
}
void DoGetAlarmsHistoryList(TAPIRequestsManager& Engine, const TAPICall&) {
  AnswerList(Engine, &TAlarmsWarningsManager::AlarmHistoryInfoArray);
}
void DoGetWarningsCurrentList(TAPIRequestsManager& Engine, const TAPICall&) {
  AnswerList(Engine, &TAlarmsWarningsManager::WarningCurrentInfoArray);
}
void DoGetWarningsHistoryList(TAPIRequestsManager& Engine, const TAPICall&) {
  AnswerList(Engine, &TAlarmsWarningsManager::WarningHistoryInfoArray);
}
