#include "vxAPIToolsCommands.h"

#include "vxAPIHandlerSupport.h"
#include "vxCNCManager.h"
#include "vxNGCTools.h"
#include "vxNGCValueLimits.h"
#include "vxServicesLog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A "type" may also be written as the member's name.
constexpr std::array<std::string_view, NGCToolTypeCount> kToolTypeNames = {
    "ngctty_Generic", "ngctty_FlatEndMill", "ngctty_BallNoseEndMill", "ngctty_Drill", "ngctty_Probe",    "ngctty_Saw",
    "ngctty_Plasma",  "ngctty_DragKnife",   "ngctty_Lathe",           "ngctty_Laser", "ngctty_Waterjet",
};

// The free parameters a request may set, in the order they are written.
constexpr std::array<int, 20> kToolParams = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};

// The fields of a tool as the request gives them; absent fields keep the value they start with (a
// cleared record for a new tool, the tool's own values for a change).
struct TToolFields {
  int64_t ID = 0;
  int64_t Slot = 0;
  int64_t Type = ngctty_Generic;
  double Diameter = 0, OffsetX = 0, OffsetY = 0, OffsetZ = 0;
  std::array<double, kToolParams.size()> Params{};
  QString Description;
};

TToolFields FieldsOf(const TNGCToolInfo& Tool) {
  TToolFields f;
  f.ID = Tool.ToolID;
  f.Slot = Tool.SlotID;
  f.Type = Tool.ToolType;
  f.Diameter = Tool.Diameter;
  f.OffsetX = Tool.OffsetX;
  f.OffsetY = Tool.OffsetY;
  f.OffsetZ = Tool.OffsetZ;
  for (size_t i = 0; i < kToolParams.size(); ++i) f.Params[i] = Tool.GetToolParam(kToolParams[i]);
  f.Description = Tool.Description;
  return f;
}

// The fields of the request over f; nullopt when a field is given but unreadable ("id" 0.5, "1" or null would
// otherwise keep the value f starts with, and add tool 0).
std::optional<TToolFields> ReadToolFields(const TAPIRequest& Request, TToolFields f = {}) {
  bool readable = true;
  const auto integer = [&](const char* Name, int64_t& Value) {
    if (Request.Member({Name}) && !Request.GetInt64({Name}, Value)) readable = false;
  };
  const auto real = [&](const std::string& Name, double& Value) {
    if (Request.Member({Name}) && !Request.GetDouble({Name}, Value)) readable = false;
  };
  integer("id", f.ID);
  integer("slot", f.Slot);
  if (const nlohmann::json* type = Request.Member({"type"}); type && type->is_string()) {
    const std::string& name = type->get_ref<const std::string&>();
    f.Type = -1;  // a name that is no member is refused like a number out of range
    for (size_t i = 0; i < kToolTypeNames.size(); ++i)
      if (kToolTypeNames[i] == name) f.Type = static_cast<int64_t>(i);
  } else {
    integer("type", f.Type);
  }
  real("diameter", f.Diameter);
  real("offset.x", f.OffsetX);
  real("offset.y", f.OffsetY);
  real("offset.z", f.OffsetZ);
  for (size_t i = 0; i < kToolParams.size(); ++i) real("param." + std::to_string(kToolParams[i]), f.Params[i]);
  if (Request.Member({"description"}) && !Request.GetText({"description"}, f.Description)) readable = false;
  if (!readable) return std::nullopt;
  return f;
}

// Decided on the machine's present state, not on the features of the last refresh: right after start-up or a state
// change that snapshot can still be empty or old, and the request would be refused without a reason.
bool ToolsLibWritable(TCNCManager& Manager) {
  if (Manager.GetAndUpdateAvailableFeatures().Contains(cncf_ToolsLibWrite)) return true;
  qCWarning(lcAPIEngine) << "tools library refused: the board allows no parameter update in its present state";
  return false;
}

// The sizes, offsets and parameters of a tool, in one list.
std::array<double, 4 + kToolParams.size()> Lengths(const TToolFields& F) {
  std::array<double, 4 + kToolParams.size()> all{F.Diameter, F.OffsetX, F.OffsetY, F.OffsetZ};
  std::copy(F.Params.begin(), F.Params.end(), all.begin() + 4);
  return all;
}

// Whether every size, offset and parameter of the tool is a length the compiler can hand to the board. A value a
// changed tool holds already and keeps (from a library file of an earlier version) is no reason to refuse the change
// of another field.
bool LengthsHoldable(const TToolFields& F, const std::optional<TToolFields>& Held) {
  const auto values = Lengths(F);
  const auto held = Held ? Lengths(*Held) : decltype(values){};
  for (size_t i = 0; i < values.size(); ++i)
    if (!FitsNGCToolValue(values[i]) && !(Held && values[i] == held[i])) return false;
  return true;
}

// The id, slot and type rules: numbers within 0..MaxTools that no other tool holds (0 may repeat), a known type;
// and sizes the machine can hold. Self is the index of the tool being changed (its own numbers do not count), -1 for
// a new tool. The reason of a refusal is logged here.
bool FieldsAllowed(const TNGCTools& Tools, const TToolFields& F, int32_t Self = -1) {
  const auto inRange = [](int64_t v) { return v >= 0 && v <= TNGCTools::MaxTools; };
  const auto heldByOther = [&](int64_t Value, int32_t (TNGCTools::*Of)(int32_t) const) {
    if (Value <= 0) return false;
    for (int32_t i = 0; i < Tools.Count(); ++i)
      if (i != Self && (Tools.*Of)(i) == Value) return true;
    return false;
  };
  const char* reason = nullptr;
  if (!inRange(F.ID))
    reason = "tool id out of range";
  else if (heldByOther(F.ID, &TNGCTools::GetToolID))
    reason = "tool id held by another tool";
  else if (!inRange(F.Slot))
    reason = "slot out of range";
  else if (heldByOther(F.Slot, &TNGCTools::GetSlotID))
    reason = "slot held by another tool";
  else if (F.Type < 0 || F.Type >= NGCToolTypeCount)
    reason = "unknown tool type";
  else if (!LengthsHoldable(F, Self >= 0 ? std::optional(FieldsOf(Tools.GetToolInfo(Self))) : std::nullopt))
    reason = "a size, offset or parameter beyond what the machine can hold";
  if (!reason) return true;
  qCWarning(lcAPIEngine) << "tool refused:" << reason << "(id" << F.ID << "slot" << F.Slot << "type" << F.Type << ")";
  return false;
}

void WriteFields(TNGCTools& Tools, int32_t Index, const TToolFields& F) {
  // The id first: an id of 0 clears the slot, which is then set.
  Tools.SetToolID(Index, static_cast<int32_t>(F.ID));
  Tools.SetSlotID(Index, static_cast<int32_t>(F.Slot));
  Tools.SetToolType(Index, static_cast<TNGCToolType>(F.Type));
  Tools.SetDiameter(Index, F.Diameter);
  Tools.SetOffsetX(Index, F.OffsetX);
  Tools.SetOffsetY(Index, F.OffsetY);
  Tools.SetOffsetZ(Index, F.OffsetZ);
  for (size_t i = 0; i < kToolParams.size(); ++i) Tools.SetToolParam(Index, kToolParams[i], F.Params[i]);
  Tools.SetDescription(Index, F.Description);
}

// The library in memory holds the change whether or not its file could be written; the next save writes it.
void SaveTools(TCNCManager& Manager) {
  if (IProgramFileLink* project = Manager.ProjectManager())
    Manager.NGCTools()->SaveToFile(project->GCodeToolsFileName());
}

void AddOrInsert(TAPIRequestsManager& Engine, const TAPICall& Call, bool Insert) {
  TCNCManager& manager = APIManager(Engine);
  if (!ToolsLibWritable(manager)) return;
  int32_t index = -1;
  if (Insert && !Call.Request.GetInt32({"index"}, index)) return;
  const std::optional<TToolFields> read = ReadToolFields(Call.Request);
  if (!read) return;
  const TToolFields& fields = *read;
  TNGCTools& tools = *manager.NGCTools();
  if (!FieldsAllowed(tools, fields) || !ToolsLibWritable(manager)) return;
  const int32_t at = Insert ? tools.Insert(index) : tools.Add();
  if (at < 0) return;  // the library is full
  WriteFields(tools, at, fields);
  SaveTools(manager);
  APIAnswer(Engine, true);
}

}  // namespace

void DoCmdToolsLibAdd(TAPIRequestsManager& Engine, const TAPICall& Call) { AddOrInsert(Engine, Call, false); }

void DoCmdToolsLibInsert(TAPIRequestsManager& Engine, const TAPICall& Call) { AddOrInsert(Engine, Call, true); }

void DoCmdToolsLibDelete(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  if (!ToolsLibWritable(manager)) return;
  int32_t index = -1;
  TNGCTools& tools = *manager.NGCTools();
  if (!Call.Request.GetInt32({"index"}, index) || index < 0 || index >= tools.Count()) return;
  if (!ToolsLibWritable(manager)) return;
  tools.Delete(index);
  SaveTools(manager);
  APIAnswer(Engine, true);
}

void DoCmdToolsLibClear(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  if (!ToolsLibWritable(manager)) return;
  manager.NGCTools()->Clear();
  SaveTools(manager);
  APIAnswer(Engine, true);
}

void DoSetToolsLibInfo(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  if (!ToolsLibWritable(manager)) return;
  TNGCTools& tools = *manager.NGCTools();
  int32_t index = -1;
  if (!Call.Request.GetInt32({"index"}, index) || index < 0 || index >= tools.Count()) {
    qCWarning(lcAPIEngine) << "tool change refused: no tool at the index given (" << tools.Count() << "tools)";
    return;
  }
  const std::optional<TToolFields> read = ReadToolFields(Call.Request, FieldsOf(tools.GetToolInfo(index)));
  if (!read) {
    qCWarning(lcAPIEngine) << "tool change refused: a field given is not a number of its kind";
    return;
  }
  const TToolFields& fields = *read;
  if (!FieldsAllowed(tools, fields, index) || !ToolsLibWritable(manager)) return;
  WriteFields(tools, index, fields);
  SaveTools(manager);
  APIAnswer(Engine, true);
}
