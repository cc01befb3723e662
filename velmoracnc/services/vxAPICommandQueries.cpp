#include "vxAPICommandQueries.h"

#include "vxAPIEngineHost.h"
#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxCNCManager.h"

#include <array>

namespace {

// How one member of "enabled.commands" is made from the feature set.
enum TEnabledCommandKind : uint8_t {
  eck_Feature,   // a Boolean: the feature is in the set
  eck_AxesMask,  // an integer: bit 0 X .. bit 5 C, one feature per axis
  eck_AuxMask,   // an integer: 31 when the feature is in the set (the auxiliary outputs a client may switch), else 0
};

struct TEnabledCommand {
  const char* Name;
  TEnabledCommandKind Kind;
  std::array<TCNCAvailableFeature, 6> Features;  // the first only, except for an axes mask (X, Y, Z, A, B, C)
};

constexpr TEnabledCommand Feature(const char* Name, TCNCAvailableFeature F) { return {Name, eck_Feature, {F}}; }
constexpr TEnabledCommand Mask(const char* Name, TCNCAvailableFeature X, TCNCAvailableFeature Y, TCNCAvailableFeature Z,
                               TCNCAvailableFeature A, TCNCAvailableFeature B, TCNCAvailableFeature C) {
  return {Name, eck_AxesMask, {X, Y, Z, A, B, C}};
}

// The members in wire order.
constexpr TEnabledCommand kEnabledCommands[] = {
    {"cnc.csfm.aux", eck_AuxMask, {cncf_CFSM_Aux}},
    Feature("cnc.csfm.cooler.flood", cncf_CFSM_Coolers),
    Feature("cnc.csfm.cooler.mist", cncf_CFSM_Coolers),
    Feature("cnc.csfm.jog.mode", cncf_CFSM_JogMode),
    Feature("cnc.csfm.spindle.cw", cncf_CFSM_Spindles),
    Feature("cnc.csfm.spindle.ccw", cncf_CFSM_Spindles),
    Feature("cnc.csfm.thc.disabled", cncf_CFSM_THCDisabled),
    Feature("cnc.csfm.torch", cncf_CFSM_Torch),
    Feature("cnc.connection.close", cncf_ConnectionClose),
    Feature("cnc.connection.open", cncf_ConnectionOpen),
    Feature("cnc.continue", cncf_ProgramContinue),
    Mask("cnc.homing", cncf_ExecuteHomingX, cncf_ExecuteHomingY, cncf_ExecuteHomingZ, cncf_ExecuteHomingA,
         cncf_ExecuteHomingB, cncf_ExecuteHomingC),
    Mask("cnc.jog.command", cncf_ExecuteJogX, cncf_ExecuteJogY, cncf_ExecuteJogZ, cncf_ExecuteJogA, cncf_ExecuteJogB,
         cncf_ExecuteJogC),
    Feature("cnc.mdi.command", cncf_ExecuteMDI),
    Feature("cnc.parameters", cncf_CNCParameters),
    Feature("cnc.pause", cncf_ProgramPause),
    Feature("cnc.resume", cncf_ProgramResume),
    Feature("cnc.resume.from.line", cncf_ProgramResumeFromLine),
    Feature("cnc.resume.from.point", cncf_ProgramResumeFromPoint),
    Feature("cnc.start", cncf_ProgramStart),
    Feature("cnc.start.from.line", cncf_ProgramStartFromLine),
    Feature("cnc.start.from.point", cncf_ProgramStartFromPoint),
    Feature("cnc.stop", cncf_ProgramStop),
    Feature("program.analysis", cncf_ProgramAnalysis),
    Feature("program.analysis.abort", cncf_ProgramAnalysisAbort),
    Feature("program.gcode.add.text", cncf_ProgramModification),
    Feature("program.gcode.clear", cncf_ProgramModification),
    Feature("program.gcode.set.text", cncf_ProgramModification),
    Feature("program.load", cncf_ProgramModification),
    Feature("program.new", cncf_ProgramModification),
    Feature("program.save", cncf_ProgramModification),
    Feature("program.save.as", cncf_ProgramModification),
    Feature("reset.alarms", cncf_ResetAlarms),
    Feature("reset.alarms.history", cncf_ResetAlarmsHistory),
    Feature("reset.warnings", cncf_ResetWarnings),
    Feature("reset.warnings.history", cncf_ResetWarningsHistory),
    Mask("set.program.position", cncf_SetProgramPositionX, cncf_SetProgramPositionY, cncf_SetProgramPositionZ,
         cncf_SetProgramPositionA, cncf_SetProgramPositionB, cncf_SetProgramPositionC),
    Feature("set.kinematics", cncf_SetKinematics),
    Feature("show.ui.dialog", cncf_ShowUIDialog),
    Feature("simulator.continue", cncf_SimulatorContinue),
    Feature("simulator.pause", cncf_SimulatorPause),
    Feature("simulator.start", cncf_SimulatorStart),
    Feature("simulator.step.backward", cncf_SimulatorStepBackward),
    Feature("simulator.step.forward", cncf_SimulatorStepForward),
    Feature("simulator.stop", cncf_SimulatorStop),
    Feature("tools.lib.write", cncf_ToolsLibWrite),
};

// Auxiliary outputs 1 .. 5 (the mask a client may switch when the auxiliary outputs are available).
constexpr int kEnabledAuxOutputsMask = 31;

QString EnabledCommandValue(const TEnabledCommand& Command, const TCNCAvailableFeatures& Features) {
  switch (Command.Kind) {
    case eck_Feature: return BooleanToJSONText(Features.Contains(Command.Features[0]));
    case eck_AuxMask: return APIInt(Features.Contains(Command.Features[0]) ? kEnabledAuxOutputsMask : 0);
    case eck_AxesMask: {
      int mask = 0;
      for (size_t axis = 0; axis < Command.Features.size(); ++axis)
        if (Features.Contains(Command.Features[axis])) mask |= 1 << axis;
      return APIInt(mask);
    }
  }
  return QString();
}

}  // namespace

void DoGetEnabledCommands(TAPIRequestsManager& Engine, const TAPICall&) {
  // One copy, taken under the machine manager's lock: the whole reply describes one moment.
  const TCNCAvailableFeatures features =
      Engine.Host() ? Engine.Host()->APIAvailableFeatures() : TCNCAvailableFeatures();
  TAPIJSONObject reply;
  for (const TEnabledCommand& command : kEnabledCommands)
    reply.Add(command.Name, EnabledCommandValue(command, features));
  APIAnswerData(Engine, reply.Text());
}

void DoGetOperatorRequest(TAPIRequestsManager& Engine, const TAPICall&) {
  const TOperatorRequestInfo request = APIManager(Engine).OperatorRequestInfo();
  TAPIJSONObject data;
  data.Add("elements", APIInt(request.RequestData.UserMediaMessageElements));
  int n = 1;
  for (const char* name : kOperatorValueNames) data.Add(name, FloatToJSONText(request.RequestData.D(n++)));
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add("id", APIQuoted(Engine, request.RequestID))
                            .Add("type", APIInt(request.RequestType))
                            .Add("media", APIQuoted(Engine, request.RequestMedia))
                            .Add("message", APIQuoted(Engine, request.RequestMessage))
                            .Add("data", data.Text())
                            .Add("external.continue.requested", BooleanToJSONText(request.ExternalContinueRequested))
                            .Text());
}
