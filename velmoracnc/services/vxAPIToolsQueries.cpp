/*
 * Writes the tools library as JSON for four read requests. Both the single-tool and the whole-list
 * handler build a tool through ToolObject, so its members are the same in either reply. A handler
 * whose argument is absent or out of range returns without giving an answer.
 */
#include "vxAPIToolsQueries.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxNGCTools.h"

namespace {

// The members of one tool, in wire order, without the braces.
void AddToolMembers(const TAPIRequestsManager& Engine, TAPIJSONObject& Object, int32_t Index, const TNGCToolInfo& T) {
  Object.Add("index", APIInt(Index))
      .Add("id", APIInt(T.ToolID))
      .Add("slot", APIInt(T.SlotID))
      .Add("type", APIInt(T.ToolType))
      .Add("diameter", Engine.LengthToUnitsText(T.Diameter))
      .Add("offset.x", Engine.LengthToUnitsText(T.OffsetX))
      .Add("offset.y", Engine.LengthToUnitsText(T.OffsetY))
      .Add("offset.z", Engine.LengthToUnitsText(T.OffsetZ));
  // Lengths pass through the unit conversion, the values of the next loop do not. Moving a
  // parameter from one range to the other would change the number clients read in inch mode.
  for (int number = NGCToolLengthParamFirst; number <= NGCToolLengthParamLast; ++number)
    Object.Add(QStringLiteral("param.%1").arg(number), Engine.LengthToUnitsText(T.GetToolParam(number)));
  for (int number = NGCToolValueParamFirst; number <= NGCToolValueParamLast; ++number)
    Object.Add(QStringLiteral("param.%1").arg(number), FloatToJSONText(T.GetToolParam(number)));
  Object.Add("description", APIQuoted(Engine, T.Description));
}

QString ToolObject(const TAPIRequestsManager& Engine, int32_t Index, const TNGCToolInfo& Tool) {
  TAPIJSONObject object;
  AddToolMembers(Engine, object, Index, Tool);
  return object.Text();
}

}  // namespace

void DoGetToolsLibCount(TAPIRequestsManager& Engine, const TAPICall&) {
  APIAnswerData(Engine, TAPIJSONObject().Add("count", APIInt(APIManager(Engine).NGCTools()->Count())).Text());
}

void DoGetToolsLibInfo(TAPIRequestsManager& Engine, const TAPICall& Call) {
  const TNGCTools& tools = *APIManager(Engine).NGCTools();
  int32_t index = -1;
  // Checked before the tool is read: with 3 tools, 0 to 2 pass and 3 is refused.
  if (!Call.Request.GetInt32({"index"}, index) || index < 0 || index >= tools.Count()) return;
  APIAnswerData(Engine, ToolObject(Engine, index, tools.GetToolInfo(index)));
}

void DoGetToolsLibInfos(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  const TControllerSettings& settings = *manager.ControllerSettings();
  // Both settings must be nonzero. The flag only informs the client: each tool carries its slot
  // number either way.
  const bool slotEnabled = settings.GetValueByName(QStringLiteral("ToolChangeType")) != 0 &&
                           settings.GetValueByName(QStringLiteral("EnableSlotID")) != 0;
  // The loop's count and its tools come from this one copy, which is freed on return.
  const std::unique_ptr<TNGCTools> tools = manager.NGCTools()->Clone();
  TAPIJSONArray list;
  for (int32_t i = 0; i < tools->Count(); ++i) list.Add(ToolObject(Engine, i, tools->GetToolInfo(i)));
  APIAnswerData(Engine,
                TAPIJSONObject().Add("slot.enabled", BooleanToJSONText(slotEnabled)).Add("tools", list.Text()).Text());
}

void DoGetToolsLibToolIndexFromID(TAPIRequestsManager& Engine, const TAPICall& Call) {
  int32_t id = 0;
  // Only an absent or unreadable id ends without an answer; a number that no tool holds is
  // answered with index -1.
  if (!Call.Request.GetInt32({"id"}, id)) return;
  APIAnswerData(Engine, TAPIJSONObject().Add("index", APIInt(APIManager(Engine).NGCTools()->GetToolIndex(id))).Text());
}
