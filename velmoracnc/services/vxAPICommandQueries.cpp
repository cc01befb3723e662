/*
 * Answers two read requests by building JSON objects and handing their text to APIAnswerData. The
 * first reply is driven by a constant table: each row names a member, the features it depends on
 * and the kind of value to make from them, so a new member of a known kind needs only a new row.
 * The second reply is put together by hand from the operator request that the machine manager
 * reports. The first needs only the host's feature set and also answers without a host, while the
 * second goes through the machine manager.
 */
#include "vxAPICommandQueries.h"

#include "vxAPIEngineHost.h"
#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxAPIReplyKeys.h"
#include "vxCNCManager.h"

#include <array>

namespace {

// How one member of "enabled.commands" is made from the feature set.
enum TEnabledCommandKind : uint8_t {
  eck_Feature,   // a Boolean: the feature is in the set
  eck_AxesMask,  // an integer: bit 0 X .. bit 5 C, one feature per axis
  eck_AuxMask,   // an integer: 31 when the feature is in the set (the auxiliary outputs a client may switch), else 0
};

// A row of the table. Name goes into the reply as it stands, and Kind decides how many entries of
// Features may be read.
struct TEnabledCommand {
  const char* Name;
  TEnabledCommandKind Kind;
  // Entries not given are value-initialised, not marked as empty, so reading past the first for
  // another kind would test a feature that the row never named.
  std::array<TCNCAvailableFeature, 6> Features;  // the first only, except for an axes mask (X, Y, Z, A, B, C)
};

// Being constexpr, the two helpers let the whole table be built at compile time.
constexpr TEnabledCommand Feature(const char* Name, TCNCAvailableFeature F) { return {Name, eck_Feature, {F}}; }
// The order of the arguments fixes the bits of the mask: swapping two axes here would report one
// axis under the other's bit.
constexpr TEnabledCommand Mask(const char* Name, TCNCAvailableFeature X, TCNCAvailableFeature Y, TCNCAvailableFeature Z,
                               TCNCAvailableFeature A, TCNCAvailableFeature B, TCNCAvailableFeature C) {
  return {Name, eck_AxesMask, {X, Y, Z, A, B, C}};
}

namespace EnabledKey = APIReplyKey::EnabledCommands;

// The members in wire order.
constexpr TEnabledCommand kEnabledCommands[] = {
    {EnabledKey::CSFMAux, eck_AuxMask, {cncf_CFSM_Aux}},
    Feature(EnabledKey::CSFMCoolerFlood, cncf_CFSM_Coolers),
    Feature(EnabledKey::CSFMCoolerMist, cncf_CFSM_Coolers),
    Feature(EnabledKey::CSFMJogMode, cncf_CFSM_JogMode),
    Feature(EnabledKey::CSFMSpindleCW, cncf_CFSM_Spindles),
    Feature(EnabledKey::CSFMSpindleCCW, cncf_CFSM_Spindles),
    Feature(EnabledKey::CSFMTHCDisabled, cncf_CFSM_THCDisabled),
    Feature(EnabledKey::CSFMTorch, cncf_CFSM_Torch),
    Feature(EnabledKey::ConnectionClose, cncf_ConnectionClose),
    Feature(EnabledKey::ConnectionOpen, cncf_ConnectionOpen),
    Feature(EnabledKey::Continue, cncf_ProgramContinue),
    Mask(EnabledKey::Homing, cncf_ExecuteHomingX, cncf_ExecuteHomingY, cncf_ExecuteHomingZ, cncf_ExecuteHomingA,
         cncf_ExecuteHomingB, cncf_ExecuteHomingC),
    Mask(EnabledKey::JogCommand, cncf_ExecuteJogX, cncf_ExecuteJogY, cncf_ExecuteJogZ, cncf_ExecuteJogA,
         cncf_ExecuteJogB, cncf_ExecuteJogC),
    Feature(EnabledKey::MDICommand, cncf_ExecuteMDI),
    Feature(EnabledKey::Parameters, cncf_CNCParameters),
    Feature(EnabledKey::Pause, cncf_ProgramPause),
    Feature(EnabledKey::Resume, cncf_ProgramResume),
    Feature(EnabledKey::ResumeFromLine, cncf_ProgramResumeFromLine),
    Feature(EnabledKey::ResumeFromPoint, cncf_ProgramResumeFromPoint),
    Feature(EnabledKey::Start, cncf_ProgramStart),
    Feature(EnabledKey::StartFromLine, cncf_ProgramStartFromLine),
    Feature(EnabledKey::StartFromPoint, cncf_ProgramStartFromPoint),
    Feature(EnabledKey::Stop, cncf_ProgramStop),
    Feature(EnabledKey::ProgramAnalysis, cncf_ProgramAnalysis),
    Feature(EnabledKey::ProgramAnalysisAbort, cncf_ProgramAnalysisAbort),
    Feature(EnabledKey::ProgramGCodeAddText, cncf_ProgramModification),
    Feature(EnabledKey::ProgramGCodeClear, cncf_ProgramModification),
    Feature(EnabledKey::ProgramGCodeSetText, cncf_ProgramModification),
    Feature(EnabledKey::ProgramLoad, cncf_ProgramModification),
    Feature(EnabledKey::ProgramNew, cncf_ProgramModification),
    Feature(EnabledKey::ProgramSave, cncf_ProgramModification),
    Feature(EnabledKey::ProgramSaveAs, cncf_ProgramModification),
    Feature(EnabledKey::ResetAlarms, cncf_ResetAlarms),
    Feature(EnabledKey::ResetAlarmsHistory, cncf_ResetAlarmsHistory),
    Feature(EnabledKey::ResetWarnings, cncf_ResetWarnings),
    Feature(EnabledKey::ResetWarningsHistory, cncf_ResetWarningsHistory),
    Mask(EnabledKey::SetProgramPosition, cncf_SetProgramPositionX, cncf_SetProgramPositionY, cncf_SetProgramPositionZ,
         cncf_SetProgramPositionA, cncf_SetProgramPositionB, cncf_SetProgramPositionC),
    Feature(EnabledKey::SetKinematics, cncf_SetKinematics),
    Feature(EnabledKey::ShowUIDialog, cncf_ShowUIDialog),
    Feature(EnabledKey::SimulatorContinue, cncf_SimulatorContinue),
    Feature(EnabledKey::SimulatorPause, cncf_SimulatorPause),
    Feature(EnabledKey::SimulatorStart, cncf_SimulatorStart),
    Feature(EnabledKey::SimulatorStepBackward, cncf_SimulatorStepBackward),
    Feature(EnabledKey::SimulatorStepForward, cncf_SimulatorStepForward),
    Feature(EnabledKey::SimulatorStop, cncf_SimulatorStop),
    Feature(EnabledKey::ToolsLibWrite, cncf_ToolsLibWrite),
};

// Auxiliary outputs 1 .. 5 (the mask a client may switch when the auxiliary outputs are available).
constexpr int kEnabledAuxOutputsMask = 31;

// Turns one row into JSON text, looking only at the feature set passed in, so that all rows can be
// judged against the same copy.
QString EnabledCommandValue(const TEnabledCommand& Command, const TCNCAvailableFeatures& Features) {
  switch (Command.Kind) {
    case eck_Feature: return BooleanToJSONText(Features.Contains(Command.Features[0]));
    // All or nothing: the five outputs share one feature, so the value is 1 + 2 + 4 + 8 + 16 = 31
    // or 0, with nothing in between.
    case eck_AuxMask: return APIInt(Features.Contains(Command.Features[0]) ? kEnabledAuxOutputsMask : 0);
    case eck_AxesMask: {
      int mask = 0;
      // The index in Features is also the bit number. With only X and Z available the mask is 1 |
      // 4 = 5; with all six axes it is 63, and with none 0.
      for (size_t axis = 0; axis < Command.Features.size(); ++axis)
        if (Features.Contains(Command.Features[axis])) mask |= 1 << axis;
      return APIInt(mask);
    }
  }
  // Reached only if Kind holds none of the enumerators; each case above returns.
  return QString();
}

}  // namespace

// Without a host a default-constructed set stands in, so the reply keeps the same members and a
// client need not handle a shorter one.
void DoGetEnabledCommands(TAPIRequestsManager& Engine, const TAPICall&) {
  // One copy, taken under the machine manager's lock: the whole reply describes one moment.
  const TCNCAvailableFeatures features =
      Engine.Host() ? Engine.Host()->APIAvailableFeatures() : TCNCAvailableFeatures();
  TAPIJSONObject reply;
  // Table order becomes reply order. Members that name the same feature change together: loading,
  // saving and clearing a program all follow cncf_ProgramModification.
  for (const TEnabledCommand& command : kEnabledCommands)
    reply.Add(command.Name, EnabledCommandValue(command, features));
  APIAnswerData(Engine, reply.Text());
}

// The request is fetched once into a local, so all members of the reply come from the same call.
void DoGetOperatorRequest(TAPIRequestsManager& Engine, const TAPICall&) {
  const TOperatorRequestInfo request = APIManager(Engine).OperatorRequestInfo();
  TAPIJSONObject data;
  data.Add("elements", APIInt(request.RequestData.UserMediaMessageElements));
  // D counts from 1, not 0: the first name is paired with D(1), the second with D(2).
  int n = 1;
  // The order of kOperatorValueNames alone ties a name to its value, so reordering the names would
  // move values to other members. A value that is not finite is sent as null.
  for (const char* name : kOperatorValueNames) data.Add(name, FloatToJSONText(request.RequestData.D(n++)));
  // Texts are quoted first, while numbers, Booleans and the finished data object go in as ready
  // JSON. Quoting data.Text() would turn the nested object into a string.
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add("id", APIQuoted(Engine, request.RequestID))
                            .Add("type", APIInt(request.RequestType))
                            .Add("media", APIQuoted(Engine, request.RequestMedia))
                            .Add("message", APIQuoted(Engine, request.RequestMessage))
                            .Add("data", data.Text())
                            .Add("external.continue.requested", BooleanToJSONText(request.ExternalContinueRequested))
                            .Text());
}
