#include "vxAPIStateQueries.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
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

// The tool length compensation mode while it is cancelled (G49).
constexpr int32_t kToolLengthCancelled = 49;

enum TToolSource : uint8_t { tsrc_Parameters, tsrc_Board, tsrc_None };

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
  QStringList items;
  for (int axis = 1; axis <= kAPIAxisCount; ++axis) items << Value(axis);
  return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

struct TOverrideInfo {
  const char* Name;
  int16_t (TKyronDataMonitor::*Value)() const;
  const char* Min;
  const char* Max;
  TCNCAvailableFeature Enabled;
  TCNCAvailableFeature Locked;
};

constexpr std::array<TOverrideInfo, 8> kOverrides = {{
    {"jog", &TKyronDataMonitor::JogOverride, "JogOverrideMin", "JogOverrideMax", cncf_OverrideJogEnabled,
     cncf_OverrideJogLocked},
    {"spindle", &TKyronDataMonitor::SpindleOverride, "SpindleOverrideMin", "SpindleOverrideMax",
     cncf_OverrideSpindleEnabled, cncf_OverrideSpindleLocked},
    {"fast", &TKyronDataMonitor::FastOverride, "FastOverrideMin", "FastOverrideMax", cncf_OverrideFastEnabled,
     cncf_OverrideFastLocked},
    {"feed", &TKyronDataMonitor::FeedOverride, "FeedOverrideMin", "FeedOverrideMax", cncf_OverrideFeedEnabled,
     cncf_OverrideFeedLocked},
    {"feed.custom.1", &TKyronDataMonitor::XFwOverride, "XFwOverrideMin", "XFwOverrideMax",
     cncf_OverrideFeedCustom1Enabled, cncf_OverrideFeedCustom1Locked},
    {"feed.custom.2", &TKyronDataMonitor::XBwOverride, "XBwOverrideMin", "XBwOverrideMax",
     cncf_OverrideFeedCustom2Enabled, cncf_OverrideFeedCustom2Locked},
    {"plasma.power", &TKyronDataMonitor::PlasmaPowerOverride, "PlasmaPowerOverrideMin", "PlasmaPowerOverrideMax",
     cncf_OverridePlasmaPowerEnabled, cncf_OverridePlasmaPowerLocked},
    {"plasma.voltage", &TKyronDataMonitor::PlasmaVoltageOverride, "PlasmaVoltageOverrideMin",
     "PlasmaVoltageOverrideMax", cncf_OverridePlasmaVoltageEnabled, cncf_OverridePlasmaVoltageLocked},
}};

// The active alarm or warning; "info1" and "info2" without the dot that the lists' items have.
QString AlarmObject(const TAPIRequestsManager& Engine, const TAlarmWarningInfo& Info) {
  return TAPIJSONObject()
      .Add("datetime", APIInt(Info.DateTime.AsInt64))
      .Add("code", APIInt(Info.Code))
      .Add("info1", APIInt(Info.Info1))
      .Add("info2", APIInt(Info.Info2))
      .Add("text", APIQuoted(Engine, Info.Text))
      .Text();
}

}  // namespace

TAPIToolInfo GetCurrentToolInfo(TCNCManager& Manager) {
  TAPIToolInfo info;
  TKyronDataMonitor* monitor = Manager.KyronDataMonitor();
  const TNGCParameters& parameters = *Manager.NGCParameters();
  switch (ToolSourceOf(monitor ? monitor->StateMachine() : smDisconnected)) {
    case tsrc_Parameters: {
      info.ToolID = static_cast<int32_t>(std::trunc(parameters.GetValue(nspCurrentTool)));
      info.SlotID = static_cast<int32_t>(std::trunc(parameters.GetValue(nspCurrentSlot)));
      info.ToolType = static_cast<int32_t>(std::trunc(parameters.GetValue(nspToolType)));
      info.ToolDiameter = parameters.GetValue(nspToolDiameter);
      if (parameters.GetValue(nspToolLengthCompensation) != kToolLengthCancelled) {
        info.ToolOffsetX = parameters.GetValue(nspToolOffsetX);
        info.ToolOffsetY = parameters.GetValue(nspToolOffsetX + 1);
        info.ToolOffsetZ = parameters.GetValue(nspToolOffsetX + 2);
      }
      info.ToolParam1 = parameters.GetValue(nspToolParameter1);
      info.ToolParam2 = parameters.GetValue(nspToolParameter1 + 1);
      info.ToolParam3 = parameters.GetValue(nspToolParameter1 + 2);
      break;
    }
    case tsrc_Board:
      info.SlotID = monitor->SlotIDInUse();
      info.ToolID = monitor->ToolIDInUse();
      info.ToolType = monitor->ActiveToolType();
      info.ToolDiameter = parameters.GetValue(nspToolDiameter);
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
  info.SlotIDEnabled = settings.GetValueByName(QStringLiteral("ToolChangeType")) != 0 &&
                       settings.GetValueByName(QStringLiteral("EnableSlotID")) != 0;
  if (!info.SlotIDEnabled) info.SlotID = 0;
  if (info.ToolID >= 1) {
    const TNGCTools& tools = *Manager.NGCTools();
    const int32_t index = tools.GetToolIndex(info.ToolID);
    if (index >= 0) info.ToolDescription = tools.GetDescription(index);
  }
  return info;
}

void DoGetCNCInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  TKyronDataMonitor& m = *manager.KyronDataMonitor();
  const TControllerSettings& settings = *manager.ControllerSettings();
  const TCNCAvailableFeatures features = manager.AvailableFeatures();
  const TStateMachine state = m.StateMachine();
  const bool running = state == smRun || state == smPause || state == smRetract;
  const TOperatorRequestInfo request = manager.OperatorRequestInfo();
  const TAPIToolInfo tool = GetCurrentToolInfo(manager);

  TAPIJSONObject overrides;
  for (const TOverrideInfo& o : kOverrides) {
    const QByteArray name(o.Name);
    overrides.Add(o.Name, APIInt(APISigned16((m.*o.Value)())))
        .Add(QByteArray(name + ".min").constData(), APIInt(settings.GetValueByName(QLatin1String(o.Min))))
        .Add(QByteArray(name + ".max").constData(), APIInt(settings.GetValueByName(QLatin1String(o.Max))))
        .Add(QByteArray(name + ".enabled").constData(), BooleanToJSONText(features.Contains(o.Enabled)))
        .Add(QByteArray(name + ".locked").constData(), BooleanToJSONText(features.Contains(o.Locked)));
  }
  TAlarmWarningInfo alarm;
  TAlarmWarningInfo warning;
  if (const TAlarmsWarningsManager* alarms = manager.AlarmsWarningsManager()) {
    alarm = alarms->ActiveAlarmInfo();
    warning = alarms->ActiveWarningInfo();
  }
  IProjectManagerLink* project = manager.ProjectManager();
  if (!project) RaiseAbortWithReason(lcAPIEngine, QStringLiteral("API request refused: no project manager"));
  const int64_t plannedTimeMs = project->ToolPathInfo().WorkPlannedTime;

  const QString reply =
      TAPIJSONObject()
          .Add("units.mode", APIInt(manager.ProgramSettings()->UnitsMode))
          .Add("axes.mask", APIInt(manager.GetAxesEnabledMask(0x3F)))
          .Add("state.machine", APIInt(state))
          .Add("connection.state", APIInt(manager.ConnectionState()))
          .Add("controller.settings.crc", APIInt(0))
          .Add("gcode.line", APIInt(m.GCodeLine()))
          .Add("planned.time", APIQuoted(Engine, FormatElapsedMs(plannedTimeMs, false)))
          .Add("worked.time", APIQuoted(Engine, FormatElapsedMs(manager.ExecutionTime(), false)))
          .Add("hud.user.message", APIQuoted(Engine, running ? manager.HUDUserMessage() : QString()))
          .Add("toolpath.id", APIQuoted(Engine, project->ToolPathStoreID()))
          .Add("operator.request.id.pending",
               APIQuoted(Engine, request.RequestType != orqtNone ? request.RequestID : QString()))
          .Add("current.alarm", AlarmObject(Engine, alarm))
          .Add("current.warning", AlarmObject(Engine, warning))
          .Add("aux.outputs", APIInt(m.AuxOutputs()))
          .Add("coolant", TAPIJSONObject()
                              .Add("mist", BooleanToJSONText(m.Mist()))
                              .Add("flood", BooleanToJSONText(m.Flood()))
                              .Text())
          .Add("lube", TAPIJSONObject()
                           .Add("axis.cycles.made", APIInt(APISigned16(m.LubeAxisCyclesMade())))
                           .Add("axis.time.to.next.cycle", APIInt(APISigned16(m.LubeAxisTimeToNextCycle())))
                           .Add("spindle.cycles.made", APIInt(APISigned16(m.LubeSpindleCyclesMade())))
                           .Add("spindle.time.to.next.cycle", APIInt(APISigned16(m.LubeSpindleTimeToNextCycle())))
                           .Text())
          .Add("feed", TAPIJSONObject()
                           .Add("programmed", Engine.AxisSpeedToUnitsText(1, m.FeedProgrammed()))
                           .Add("target", Engine.AxisSpeedToUnitsText(1, m.FeedTarget()))
                           .Add("reference", Engine.AxisSpeedToUnitsText(1, m.FeedReference()))
                           .Text())
          .Add("spindle", TAPIJSONObject()
                              .Add("programmed", APIInt(m.SpeedProgrammed()))
                              .Add("target", APIInt(m.SpeedTarget()))
                              .Add("actual", APIInt(m.SpeedActual()))
                              .Add("load", APIInt(APISigned16(m.SpindleMotorLoad())))
                              .Add("torque", APIInt(APISigned16(m.SpindleMotorTorque())))
                              .Add("phase", APIInt(m.SpindlePhase()))
                              .Add("direction", APIInt(m.GetSpindleDirection()))
                              .Add("not.ready", BooleanToJSONText(m.SpindleNotReady()))
                              .Add("shaft", APIInt(APISigned8(m.SpindleShaft())))
                              .Add("status", APIInt(APISigned8(m.SpindleStatus())))
                              .Add("voltage", APIInt(APISigned16(m.SpindleVoltage())))
                              .Text())
          .Add("override", overrides.Text())
          .Add("tool", TAPIJSONObject()
                           .Add("id", APIInt(tool.ToolID))
                           .Add("slot", APIInt(tool.SlotID))
                           .Add("slot.enabled", BooleanToJSONText(tool.SlotIDEnabled))
                           .Add("type", APIInt(tool.ToolType))
                           .Add("diameter", Engine.LengthToUnitsText(tool.ToolDiameter))
                           .Add("offset.x", Engine.LengthToUnitsText(tool.ToolOffsetX))
                           .Add("offset.y", Engine.LengthToUnitsText(tool.ToolOffsetY))
                           .Add("offset.z", Engine.LengthToUnitsText(tool.ToolOffsetZ))
                           .Add("param.1", Engine.LengthToUnitsText(tool.ToolParam1))
                           .Add("param.2", Engine.LengthToUnitsText(tool.ToolParam2))
                           .Add("param.3", Engine.LengthToUnitsText(tool.ToolParam3))
                           .Add("description", APIQuoted(Engine, tool.ToolDescription))
                           .Text())
          .Add("simulator", TAPIJSONObject()
                                .Add("planned.time.ms", APIInt(plannedTimeMs))
                                .Add("current.time.ms", APIInt(project->SimulatorCurrentTime()))
                                .Add("speed.track", APIInt(project->SimulatorSpeedTrack()))
                                .Text())
          .Text();
  APIAnswerData(Engine, reply);
}

void DoGetAxesInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  TKyronDataMonitor& m = *manager.KyronDataMonitor();
  // The differences are taken on the board's integers, before any conversion.
  const auto microns = [&Engine](const std::function<int64_t(int Index)>& Value) {
    return AxisArray([&](int Axis) { return Engine.AxisMicronsToUnitsText(Axis, Value(Axis - 1)); });
  };
  QStringList dynamic;
  dynamic << Engine.AxisMicronsToUnitsText(1, m.CurrentDynamicOffsetX())
          << Engine.AxisMicronsToUnitsText(2, m.CurrentDynamicOffsetY())
          << Engine.AxisMicronsToUnitsText(3, m.CurrentDynamicOffsetZ());
  const QString reply =
      TAPIJSONObject()
          .Add("joint.position", microns([&m](int i) { return m.JointPosition(i); }))
          .Add("machine.position", microns([&m](int i) { return m.TCPPosition(i); }))
          .Add("program.position", microns([&m](int i) { return int64_t(m.TCPPosition(i)) - m.Offset(i); }))
          .Add("machine.target.position", microns([&m](int i) { return m.TargetTCP(i); }))
          .Add("program.target.position", microns([&m](int i) { return int64_t(m.TargetTCP(i)) - m.Offset(i); }))
          .Add("actual.velocity",
               AxisArray([&](int Axis) { return Engine.AxisSpeedToUnitsText(Axis, m.Velocity(Axis - 1)); }))
          .Add("working.wcs", APIInt(m.OriginID()))
          .Add("working.offset", microns([&m](int i) { return m.Offset(i); }))
          .Add("dynamic.offset", QLatin1Char('[') + dynamic.join(QLatin1Char(',')) + QLatin1Char(']'))
          .Add("homing.done", BooleanToJSONText(m.AllAxesHomed()))
          .Add("homing.done.mask", APIInt(static_cast<uint8_t>(m.HomingDone())))
          .Add("homing.running.mask", APIInt(static_cast<uint8_t>(m.HomingRunning())))
          .Add("homing.sensors.mask", APIInt(static_cast<uint8_t>(m.HomingInputStatusMask())))
          .Add("homing.correction.space", AxisArray([&](int Axis) {
                 return Engine.AxisTenthMicronsToUnitsText(Axis, m.HomingCorrection(Axis - 1));
               }))
          .Text();
  APIAnswerData(Engine, reply);
}
