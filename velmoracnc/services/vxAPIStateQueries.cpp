/*
 * Builds the two replies that describe the machine at this moment, one for its general state and
 * one for its axes. Values are read from the board monitor, the controller settings, the G-code
 * parameters and the project manager, converted by the engine to the units of the reply, and
 * joined into nested JSON objects in a fixed order. The tool data takes a separate path: the board
 * state first selects the source, then slot and description are settled the same way for every
 * source. Overrides are driven by a table whose rows must line up with the list of reply names.
 * Nothing is cached between requests, so each reply is put together from fresh reads.
 */
#include "vxAPIStateQueries.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxAPIReplyKeys.h"
#include "vxAlarmsWarningsManager.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxProgramSettings.h"
#include "vxTimeUtils.h"

#include <array>
#include <cmath>
#include <functional>

namespace {

namespace CNCKey = APIReplyKey::CNCInfo;
namespace AxesKey = APIReplyKey::AxesInfo;

// The tool length compensation mode while it is cancelled (G49).
constexpr int32_t kToolLengthCancelled = 49;

// Where the data of the current tool is taken from: the numbered G-code parameters, the board's
// live values, or nowhere.
enum TToolSource : uint8_t { tsrc_Parameters, tsrc_Board, tsrc_None };

// Sorts the board states by whether the board's tool values can be reported. A state that isn't
// listed falls to the default and reports no tool, so a new state in which the tool is known has
// to be added to the list.
TToolSource ToolSourceOf(TStateMachine State) {
  switch (State) {
    case smDisconnected: return tsrc_Parameters;
    case smSimulator:
    case smAlarm:
    case smIdle:
    case smJog:
    case smRun:
    case smPause:
    case smLimit:
    case smSafetyIdle:
    case smSafety:
    case smRetract: return tsrc_Board;
    default: return tsrc_None;  // homing, tool change or measurement, scan, start-up: no tool to report
  }
}

// An array of the six axes.
QString AxisArray(const std::function<QString(int Axis)>& Value) {
  // The callback receives axis numbers from 1 and must return finished JSON text, since the items
  // are joined with commas as they are, without quoting or escaping.
  QStringList items;
  for (int axis = 1; axis <= kAPIAxisCount; ++axis) items << Value(axis);
  return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// One override, in the order of its member names (APIReplyKey::CNCInfo::Override::Names).
struct TOverrideInfo {
  // A pointer to the monitor's getter, so that one loop can read every override through the same
  // code.
  int16_t (TKyronDataMonitor::*Value)() const;
  // Names of the board settings that hold the limits; they are looked up anew for each reply.
  const char* Min;
  const char* Max;
  // Features whose presence in the manager's feature set becomes the enabled and locked flags of
  // the reply.
  TCNCAvailableFeature Enabled;
  TCNCAvailableFeature Locked;
};

// The row order matters: row i is written under Names[i], so moving a row without its name would
// report one override's value and limits under another's name.
constexpr std::array<TOverrideInfo, 8> kOverrides = {{
    {&TKyronDataMonitor::JogOverride, "JogOverrideMin", "JogOverrideMax", cncf_OverrideJogEnabled,
     cncf_OverrideJogLocked},
    {&TKyronDataMonitor::SpindleOverride, "SpindleOverrideMin", "SpindleOverrideMax", cncf_OverrideSpindleEnabled,
     cncf_OverrideSpindleLocked},
    {&TKyronDataMonitor::FastOverride, "FastOverrideMin", "FastOverrideMax", cncf_OverrideFastEnabled,
     cncf_OverrideFastLocked},
    {&TKyronDataMonitor::FeedOverride, "FeedOverrideMin", "FeedOverrideMax", cncf_OverrideFeedEnabled,
     cncf_OverrideFeedLocked},
    {&TKyronDataMonitor::XFwOverride, "XFwOverrideMin", "XFwOverrideMax", cncf_OverrideFeedCustom1Enabled,
     cncf_OverrideFeedCustom1Locked},
    {&TKyronDataMonitor::XBwOverride, "XBwOverrideMin", "XBwOverrideMax", cncf_OverrideFeedCustom2Enabled,
     cncf_OverrideFeedCustom2Locked},
    {&TKyronDataMonitor::PlasmaPowerOverride, "PlasmaPowerOverrideMin", "PlasmaPowerOverrideMax",
     cncf_OverridePlasmaPowerEnabled, cncf_OverridePlasmaPowerLocked},
    {&TKyronDataMonitor::PlasmaVoltageOverride, "PlasmaVoltageOverrideMin", "PlasmaVoltageOverrideMax",
     cncf_OverridePlasmaVoltageEnabled, cncf_OverridePlasmaVoltageLocked},
}};
// Catches a row or name added on one side only. It compares the counts, not the order, which has
// to be kept by hand.
static_assert(kOverrides.size() == CNCKey::Override::Names.size());

// The active alarm or warning; "info1" and "info2" without the dot that the lists' items have.
QString AlarmObject(const TAPIRequestsManager& Engine, const TAlarmWarningInfo& Info) {
  // Also used for an info that was only default-constructed, so the reply keeps the same members
  // when there is no alarm or warning to show.
  return TAPIJSONObject()
      .Add(CNCKey::Event::DateTime, APIInt(Info.DateTime.AsInt64))
      .Add(CNCKey::Event::Code, APIInt(Info.Code))
      .Add(CNCKey::Event::Info1, APIInt(Info.Info1))
      .Add(CNCKey::Event::Info2, APIInt(Info.Info2))
      .Add(CNCKey::Event::Text, APIQuoted(Engine, Info.Text))
      .Text();
}

}  // namespace

// Works in two stages. The switch fills the raw tool values from the source chosen by the board
// state; the code after it then applies the slot rule and looks up the description, whichever
// source was used. Fields that a branch doesn't set keep their initial values.
TAPIToolInfo GetCurrentToolInfo(TCNCManager& Manager) {
  TAPIToolInfo info;
  TKyronDataMonitor* monitor = Manager.KyronDataMonitor();
  const TNGCParameters& parameters = *Manager.NGCParameters();
  // A missing monitor counts as disconnected, which leads to the parameters branch. The board
  // branch can therefore use the pointer without a check of its own; this mapping has to stay if
  // the states are regrouped.
  switch (ToolSourceOf(monitor ? monitor->StateMachine() : smDisconnected)) {
    case tsrc_Parameters: {
      // Parameters are stored as floating-point numbers, while IDs and types are integers. The
      // fraction is cut off towards zero, so 3.9 gives 3.
      info.ToolID = static_cast<int32_t>(std::trunc(parameters.GetValue(nspCurrentTool)));
      info.SlotID = static_cast<int32_t>(std::trunc(parameters.GetValue(nspCurrentSlot)));
      info.ToolType = static_cast<int32_t>(std::trunc(parameters.GetValue(nspToolType)));
      info.ToolDiameter = parameters.GetValue(nspToolDiameter);
      // With compensation cancelled the stored offsets don't apply, so the three fields are left
      // at their initial values. In any other mode X, Y and Z are read from three consecutive
      // parameters starting at nspToolOffsetX.
      if (parameters.GetValue(nspToolLengthCompensation) != kToolLengthCancelled) {
        info.ToolOffsetX = parameters.GetValue(nspToolOffsetX);
        info.ToolOffsetY = parameters.GetValue(nspToolOffsetX + 1);
        info.ToolOffsetZ = parameters.GetValue(nspToolOffsetX + 2);
      }
      // The three tool parameters are also consecutive, and they are read whatever the
      // compensation mode is.
      info.ToolParam1 = parameters.GetValue(nspToolParameter1);
      info.ToolParam2 = parameters.GetValue(nspToolParameter1 + 1);
      info.ToolParam3 = parameters.GetValue(nspToolParameter1 + 2);
      break;
    }
    case tsrc_Board:
      info.SlotID = monitor->SlotIDInUse();
      info.ToolID = monitor->ToolIDInUse();
      info.ToolType = monitor->ActiveToolType();
      // The diameter is taken from the G-code parameters here too, unlike the other values of this
      // branch.
      info.ToolDiameter = parameters.GetValue(nspToolDiameter);
      // The board reports thousandths as integers. Dividing by 1000.0 rather than 1000 keeps the
      // fraction: 12345 becomes 12.345, in the same scale as the parameters branch.
      info.ToolOffsetX = monitor->ToolOffsetX() / 1000.0;
      info.ToolOffsetY = monitor->ToolOffsetY() / 1000.0;
      info.ToolOffsetZ = monitor->ToolOffsetZ() / 1000.0;
      info.ToolParam1 = monitor->ActiveToolParameter1() / 1000.0;
      info.ToolParam2 = monitor->ActiveToolParameter2() / 1000.0;
      info.ToolParam3 = monitor->ActiveToolParameter3() / 1000.0;
      break;
    case tsrc_None: break;
  }
  const TControllerSettings& settings = *Manager.ControllerSettings();
  // Both settings must be nonzero: a tool change type has to be chosen and slot IDs have to be
  // enabled.
  info.SlotIDEnabled = settings.GetValueByName(QStringLiteral("ToolChangeType")) != 0 &&
                       settings.GetValueByName(QStringLiteral("EnableSlotID")) != 0;
  // Done after the switch so that a slot number from either source is cleared on a machine without
  // slots.
  if (!info.SlotIDEnabled) info.SlotID = 0;
  // Only IDs from 1 are looked up in the tool table. A negative index means that the table has no
  // such tool; the ID is still reported, but the description stays as initialised.
  if (info.ToolID >= 1) {
    const TNGCTools& tools = *Manager.NGCTools();
    const int32_t index = tools.GetToolIndex(info.ToolID);
    if (index >= 0) info.ToolDescription = tools.GetDescription(index);
  }
  return info;
}

// Gathers everything that can be missing or is used more than once first, then writes the reply in
// one chained expression. The order of the Add calls is the order of the members on the wire, so
// new members can't be inserted or sorted freely.
void DoGetCNCInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  TKyronDataMonitor& m = *manager.KyronDataMonitor();
  const TControllerSettings& settings = *manager.ControllerSettings();
  // One copy of the feature set serves the whole reply, so the enabled and locked flags of all
  // overrides come from the same moment.
  const TCNCAvailableFeatures features = manager.AvailableFeatures();
  const TStateMachine state = m.StateMachine();
  // Decides whether the operator message is shown: outside run, pause and retract the member is
  // still written, but with an empty text.
  const bool running = state == smRun || state == smPause || state == smRetract;
  const TOperatorRequestInfo request = manager.OperatorRequestInfo();
  const TAPIToolInfo tool = GetCurrentToolInfo(manager);

  TAPIJSONObject overrides;
  // Each row yields five members: the value under the plain name, then the same name with the
  // suffixes for minimum, maximum, enabled and locked.
  for (size_t i = 0; i < kOverrides.size(); ++i) {
    const TOverrideInfo& o = kOverrides[i];
    const QLatin1StringView name(CNCKey::Override::Names[i]);
    // The inner parentheses are needed: the getter must first be bound to the monitor through the
    // member pointer before it can be called.
    overrides.Add(name, APIInt(APISigned16((m.*o.Value)())))
        .Add(name + QLatin1String(CNCKey::Override::MinSuffix), APIInt(settings.GetValueByName(QLatin1String(o.Min))))
        .Add(name + QLatin1String(CNCKey::Override::MaxSuffix), APIInt(settings.GetValueByName(QLatin1String(o.Max))))
        .Add(name + QLatin1String(CNCKey::Override::EnabledSuffix), BooleanToJSONText(features.Contains(o.Enabled)))
        .Add(name + QLatin1String(CNCKey::Override::LockedSuffix), BooleanToJSONText(features.Contains(o.Locked)));
  }
  // Both start out default-constructed and are replaced only if there is an alarms manager, so its
  // absence doesn't stop the reply.
  TAlarmWarningInfo alarm;
  TAlarmWarningInfo warning;
  if (const TAlarmsWarningsManager* alarms = manager.AlarmsWarningsManager()) {
    alarm = alarms->ActiveAlarmInfo();
    warning = alarms->ActiveWarningInfo();
  }
  // Unlike the alarms manager, the project manager is required. The check has to come before its
  // first use just below, and it ends the request before any part of the reply is written.
  IProjectManagerLink* project = manager.ProjectManager();
  if (!project) RaiseAbortWithReason(lcAPIEngine, QStringLiteral("API request refused: no project manager"));
  // Read once and used twice, as formatted text in the general part and as plain milliseconds in
  // the simulator part, so the two agree.
  const int64_t plannedTimeMs = project->ToolPathInfo().WorkPlannedTime;

  // Some members follow rules of their own. The mask 0x3F has its six low bits set, one for each
  // axis. The settings CRC is written as a constant 0. The pending operator request ID is empty
  // unless a request type is set. The feed speeds are converted as those of axis 1, a linear axis.
  // Tool lengths are already in the scale of the G-code parameters, so they go through the length
  // conversion rather than the micron one.
  const QString reply =
      TAPIJSONObject()
          .Add(CNCKey::UnitsMode, APIInt(manager.ProgramSettings()->UnitsMode))
          .Add(CNCKey::AxesMask, APIInt(manager.GetAxesEnabledMask(0x3F)))
          .Add(CNCKey::StateMachine, APIInt(state))
          .Add(CNCKey::ConnectionState, APIInt(manager.ConnectionState()))
          .Add(CNCKey::ControllerSettingsCRC, APIInt(0))
          .Add(CNCKey::GCodeLine, APIInt(m.GCodeLine()))
          .Add(CNCKey::PlannedTime, APIQuoted(Engine, FormatElapsedMs(plannedTimeMs, false)))
          .Add(CNCKey::WorkedTime, APIQuoted(Engine, FormatElapsedMs(manager.ExecutionTime(), false)))
          .Add(CNCKey::HUDUserMessage, APIQuoted(Engine, running ? manager.HUDUserMessage() : QString()))
          .Add(CNCKey::ToolPathID, APIQuoted(Engine, project->ToolPathStoreID()))
          .Add(CNCKey::OperatorRequestIDPending,
               APIQuoted(Engine, request.RequestType != orqtNone ? request.RequestID : QString()))
          .Add(CNCKey::CurrentAlarm, AlarmObject(Engine, alarm))
          .Add(CNCKey::CurrentWarning, AlarmObject(Engine, warning))
          .Add(CNCKey::AuxOutputs, APIInt(m.AuxOutputs()))
          .Add(CNCKey::Coolant::Name, TAPIJSONObject()
                                          .Add(CNCKey::Coolant::Mist, BooleanToJSONText(m.Mist()))
                                          .Add(CNCKey::Coolant::Flood, BooleanToJSONText(m.Flood()))
                                          .Text())
          .Add(CNCKey::Lube::Name,
               TAPIJSONObject()
                   .Add(CNCKey::Lube::AxisCyclesMade, APIInt(APISigned16(m.LubeAxisCyclesMade())))
                   .Add(CNCKey::Lube::AxisTimeToNextCycle, APIInt(APISigned16(m.LubeAxisTimeToNextCycle())))
                   .Add(CNCKey::Lube::SpindleCyclesMade, APIInt(APISigned16(m.LubeSpindleCyclesMade())))
                   .Add(CNCKey::Lube::SpindleTimeToNextCycle, APIInt(APISigned16(m.LubeSpindleTimeToNextCycle())))
                   .Text())
          .Add(CNCKey::Feed::Name,
               TAPIJSONObject()
                   .Add(CNCKey::Feed::Programmed, Engine.AxisSpeedToUnitsText(1, m.FeedProgrammed()))
                   .Add(CNCKey::Feed::Target, Engine.AxisSpeedToUnitsText(1, m.FeedTarget()))
                   .Add(CNCKey::Feed::Reference, Engine.AxisSpeedToUnitsText(1, m.FeedReference()))
                   .Text())
          .Add(CNCKey::Spindle::Name, TAPIJSONObject()
                                          .Add(CNCKey::Spindle::Programmed, APIInt(m.SpeedProgrammed()))
                                          .Add(CNCKey::Spindle::Target, APIInt(m.SpeedTarget()))
                                          .Add(CNCKey::Spindle::Actual, APIInt(m.SpeedActual()))
                                          .Add(CNCKey::Spindle::Load, APIInt(APISigned16(m.SpindleMotorLoad())))
                                          .Add(CNCKey::Spindle::Torque, APIInt(APISigned16(m.SpindleMotorTorque())))
                                          .Add(CNCKey::Spindle::Phase, APIInt(m.SpindlePhase()))
                                          .Add(CNCKey::Spindle::Direction, APIInt(m.GetSpindleDirection()))
                                          .Add(CNCKey::Spindle::NotReady, BooleanToJSONText(m.SpindleNotReady()))
                                          .Add(CNCKey::Spindle::Shaft, APIInt(APISigned8(m.SpindleShaft())))
                                          .Add(CNCKey::Spindle::Status, APIInt(APISigned8(m.SpindleStatus())))
                                          .Add(CNCKey::Spindle::Voltage, APIInt(APISigned16(m.SpindleVoltage())))
                                          .Text())
          .Add(CNCKey::Override::Name, overrides.Text())
          .Add(CNCKey::Tool::Name, TAPIJSONObject()
                                       .Add(CNCKey::Tool::ID, APIInt(tool.ToolID))
                                       .Add(CNCKey::Tool::Slot, APIInt(tool.SlotID))
                                       .Add(CNCKey::Tool::SlotEnabled, BooleanToJSONText(tool.SlotIDEnabled))
                                       .Add(CNCKey::Tool::Type, APIInt(tool.ToolType))
                                       .Add(CNCKey::Tool::Diameter, Engine.LengthToUnitsText(tool.ToolDiameter))
                                       .Add(CNCKey::Tool::OffsetX, Engine.LengthToUnitsText(tool.ToolOffsetX))
                                       .Add(CNCKey::Tool::OffsetY, Engine.LengthToUnitsText(tool.ToolOffsetY))
                                       .Add(CNCKey::Tool::OffsetZ, Engine.LengthToUnitsText(tool.ToolOffsetZ))
                                       .Add(CNCKey::Tool::Param1, Engine.LengthToUnitsText(tool.ToolParam1))
                                       .Add(CNCKey::Tool::Param2, Engine.LengthToUnitsText(tool.ToolParam2))
                                       .Add(CNCKey::Tool::Param3, Engine.LengthToUnitsText(tool.ToolParam3))
                                       .Add(CNCKey::Tool::Description, APIQuoted(Engine, tool.ToolDescription))
                                       .Text())
          .Add(CNCKey::Simulator::Name,
               TAPIJSONObject()
                   .Add(CNCKey::Simulator::PlannedTimeMs, APIInt(plannedTimeMs))
                   .Add(CNCKey::Simulator::CurrentTimeMs, APIInt(project->SimulatorCurrentTime()))
                   .Add(CNCKey::Simulator::SpeedTrack, APIInt(project->SimulatorSpeedTrack()))
                   .Text())
          .Text();
  APIAnswerData(Engine, reply);
}

// Reports positions as arrays of six values, one per axis. The monitor is read by index from 0 and
// the conversions by axis number from 1; the helper below bridges the two for positions and
// offsets, while the velocity and homing correction callbacks do it themselves.
void DoGetAxesInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  TKyronDataMonitor& m = *manager.KyronDataMonitor();
  // The differences are taken on the board's integers, before any conversion.
  const auto microns = [&Engine](const std::function<int64_t(int Index)>& Value) {
    // Axis 1 reads index 0 and axis 6 reads index 5. The callback returns 64 bits, so a difference
    // of two 32-bit values reaches the conversion whole.
    return AxisArray([&](int Axis) { return Engine.AxisMicronsToUnitsText(Axis, Value(Axis - 1)); });
  };
  // The dynamic offset exists for X, Y and Z only, so this array has three items instead of six
  // and is joined by hand.
  QStringList dynamic;
  dynamic << Engine.AxisMicronsToUnitsText(1, m.CurrentDynamicOffsetX())
          << Engine.AxisMicronsToUnitsText(2, m.CurrentDynamicOffsetY())
          << Engine.AxisMicronsToUnitsText(3, m.CurrentDynamicOffsetZ());
  // A program position is the machine position minus the active offset: 150000 with an offset of
  // 50000 gives 100000 microns. One operand is widened before the subtraction, because 2000000000
  // minus -2000000000 doesn't fit in 32 bits. The homing masks are cast to uint8_t so that a set
  // top bit is written as part of a number from 0 to 255 and not as a minus sign.
  const QString reply =
      TAPIJSONObject()
          .Add(AxesKey::JointPosition, microns([&m](int i) { return m.JointPosition(i); }))
          .Add(AxesKey::MachinePosition, microns([&m](int i) { return m.TCPPosition(i); }))
          .Add(AxesKey::ProgramPosition, microns([&m](int i) { return int64_t(m.TCPPosition(i)) - m.Offset(i); }))
          .Add(AxesKey::MachineTargetPosition, microns([&m](int i) { return m.TargetTCP(i); }))
          .Add(AxesKey::ProgramTargetPosition, microns([&m](int i) { return int64_t(m.TargetTCP(i)) - m.Offset(i); }))
          .Add(AxesKey::ActualVelocity,
               AxisArray([&](int Axis) { return Engine.AxisSpeedToUnitsText(Axis, m.Velocity(Axis - 1)); }))
          .Add(AxesKey::WorkingWCS, APIInt(m.OriginID()))
          .Add(AxesKey::WorkingOffset, microns([&m](int i) { return m.Offset(i); }))
          .Add(AxesKey::DynamicOffset, QLatin1Char('[') + dynamic.join(QLatin1Char(',')) + QLatin1Char(']'))
          .Add(AxesKey::HomingDone, BooleanToJSONText(m.AllAxesHomed()))
          .Add(AxesKey::HomingDoneMask, APIInt(static_cast<uint8_t>(m.HomingDone())))
          .Add(AxesKey::HomingRunningMask, APIInt(static_cast<uint8_t>(m.HomingRunning())))
          .Add(AxesKey::HomingSensorsMask, APIInt(static_cast<uint8_t>(m.HomingInputStatusMask())))
          .Add(AxesKey::HomingCorrectionSpace, AxisArray([&](int Axis) {
                 // Homing corrections are in tenths of a micron, so they need their own
                 // conversion; the micron helper would make them ten times too large.
                 return Engine.AxisTenthMicronsToUnitsText(Axis, m.HomingCorrection(Axis - 1));
               }))
          .Text();
  APIAnswerData(Engine, reply);
}
