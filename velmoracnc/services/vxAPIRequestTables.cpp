/*
 * Ties the request names of the remote API to their handlers and finds a row by group and name.
 * The tables are built once, on first use, and are then shared read-only, so threads can search
 * them without a lock. A lookup goes from the group to its list of rows and scans that list for an
 * exact name. The group is a necessary part of the key, since names such as "cnc.parameters" and
 * "work.order.data" stand in both the "get" and the "set" list. A separate lookup turns the name
 * of an override into its type.
 */
#include "vxAPIRequestTables.h"

#include "vxAPICommandQueries.h"
#include "vxAPIEngineHandlers.h"
#include "vxAPIIOQueries.h"
#include "vxAPIMachineCommands.h"
#include "vxAPIMachineModelRequests.h"
#include "vxAPIProgramCommands.h"
#include "vxAPIProgramQueries.h"
#include "vxAPIReplyKeys.h"
#include "vxAPIServiceCommands.h"
#include "vxAPISetRequests.h"
#include "vxAPISettingsQueries.h"
#include "vxAPISimulatorRequests.h"
#include "vxAPIStateQueries.h"
#include "vxAPISystemQueries.h"
#include "vxAPIToolsCommands.h"
#include "vxAPIToolPathQueries.h"
#include "vxAPIToolsQueries.h"
#include "vxAPIWorkOrderQueries.h"
#include "vxAPIWorkOrderRequests.h"

#include <array>
#include <utility>

namespace {

using enum TAPIArgumentKind;
// Main and Calling only keep the rows short. The choice matters for safety: a handler marked
// Calling runs beside the main thread, so it must not touch data that only the main thread may
// use.
constexpr TAPIRunsOn Main = TAPIRunsOn::MainThread;
constexpr TAPIRunsOn Calling = TAPIRunsOn::CallingThread;
// Its Kind is None, so the dispatcher reads nothing and cannot refuse the request for a missing
// argument; checking the members is then up to the handler.
constexpr TAPIArgument NoArgument{};

// Min and Max keep their defaults, the limits of int32_t, so every integer that can be read as 32
// bits passes the range test.
constexpr TAPIArgument RequiredInteger(std::string_view name) { return {Integer, name, true}; }
// Both bounds belong to the allowed range. A missing member and one out of range are answered
// differently: null for the first, false for the second.
constexpr TAPIArgument RequiredIntegerIn(std::string_view name, int32_t min, int32_t max) {
  return {Integer, name, true, min, max};
}
// A missing member arrives as 0, so Call.Integer alone does not tell "line" left out from "line"
// given as 0. A handler that needs the difference has to look in Call.Request.
constexpr TAPIArgument OptionalInteger(std::string_view name) { return {Integer, name, false}; }
constexpr TAPIArgument RequiredText(std::string_view name) { return {Text, name, true}; }
// A missing text arrives empty, which looks the same in Call.Text as an empty text sent by the
// client.
constexpr TAPIArgument OptionalText(std::string_view name) { return {Text, name, false}; }

// The defaults describe a main-thread request without argument, feature test or handler. A row
// left without a handler can still be found, but is answered with null. The name is kept as a view
// and not copied, so it must outlive the table; string literals do, a temporary string would not.
TAPIRequestRow Row(std::string_view name, TAPIArgument argument = NoArgument, TAPIRunsOn runsOn = Main,
                   std::optional<TCNCAvailableFeature> feature = std::nullopt, TAPIHandler handler = nullptr) {
  // The values follow the member order of TAPIRequestRow. Reordering the fields there means
  // changing this line as well.
  return {name, argument, runsOn, feature, std::move(handler)};
}

// Builds the three lists by value. To add a request, add a row to the list of its group; the
// position has no effect on the lookup as long as the name is unique within that list, since the
// first match wins. Before choosing Calling, check that the handler reads only what the header
// allows on that thread. A feature is named where the request must be refused while that feature
// is not available, as for "cnc.continue" or "wcs.info".
TAPIRequestTables MakeTables() {
  TAPIRequestTables t;
  // Every "cmd" handler runs on the main thread.
  t.Cmd = {
      Row("cnc.change.function.state.mode", NoArgument, Main, std::nullopt, DoCmdCNCChangeFunctionStateMode),
      Row("cnc.connection.close", NoArgument, Main, std::nullopt, DoCmdCNCConnectionClose),
      Row("cnc.connection.open", NoArgument, Main, std::nullopt, DoCmdCNCConnectionOpen),
      Row("cnc.continue", NoArgument, Main, cncf_ProgramContinue, DoCmdCNCContinue),
      // The mask is checked whole on the calling thread, before the hand-over.
      Row("cnc.homing", RequiredIntegerIn("axes.mask", APIHomingMaskFirst, APIHomingMaskLast), Main, std::nullopt,
          DoCmdCNCHoming),
      Row("cnc.jog.command", OptionalInteger("command"), Main, std::nullopt, DoCmdCNCJogCommand),
      Row("cnc.mdi.command", RequiredText("command"), Main, std::nullopt, DoCmdCNCMDICommand),
      Row("cnc.pause", NoArgument, Main, std::nullopt, DoCmdCNCPause),
      Row("cnc.resume", OptionalInteger("line"), Main, std::nullopt, DoCmdCNCResume),
      Row("cnc.resume.from.line", RequiredInteger("line"), Main, std::nullopt, DoCmdCNCResumeFromLine),
      Row("cnc.resume.from.point", RequiredInteger("point"), Main, std::nullopt, DoCmdCNCResumeFromPoint),
      Row("cnc.start", NoArgument, Main, std::nullopt, DoCmdCNCStart),
      Row("cnc.start.from.line", RequiredInteger("line"), Main, std::nullopt, DoCmdCNCStartFromLine),
      Row("cnc.start.from.point", RequiredInteger("point"), Main, std::nullopt, DoCmdCNCStartFromPoint),
      Row("cnc.stop", NoArgument, Main, std::nullopt, DoCmdCNCStop),
      Row("log.add", NoArgument, Main, std::nullopt, DoCmdLogAdd),
      Row("program.analysis", OptionalText("mode"), Main, std::nullopt, DoCmdProgramAnalysis),
      Row("program.analysis.abort", NoArgument, Main, std::nullopt, DoCmdProgramAnalysisAbort),
      Row("program.gcode.add.text", RequiredText("text"), Main, std::nullopt, DoCmdProgramGCodeAddText),
      Row("program.gcode.clear", NoArgument, Main, std::nullopt, DoCmdProgramGCodeClear),
      Row("program.gcode.set.text", RequiredText("text"), Main, std::nullopt, DoCmdProgramGCodeSetText),
      Row("program.load", RequiredText("name"), Main, std::nullopt, DoCmdProgramLoad),
      Row("program.new", NoArgument, Main, std::nullopt, DoCmdProgramNew),
      Row("program.save", NoArgument, Main, std::nullopt, DoCmdProgramSave),
      Row("program.save.as", NoArgument, Main, std::nullopt, DoCmdProgramSaveAs),
      Row("reset.alarms", NoArgument, Main, std::nullopt, DoCmdResetAlarms),
      Row("reset.alarms.history", NoArgument, Main, std::nullopt, DoCmdResetAlarmsHistory),
      Row("reset.warnings", NoArgument, Main, std::nullopt, DoCmdResetWarnings),
      Row("reset.warnings.history", NoArgument, Main, std::nullopt, DoCmdResetWarningsHistory),
      // The feature is in the set only while the program runs headless and no dialog is up.
      Row("show.ui.dialog", NoArgument, Main, cncf_ShowUIDialog, DoCmdShowUIDialog),
      Row("simulator.continue", NoArgument, Main, std::nullopt, APISimulatorCommand(smop_Continue)),
      Row("simulator.pause", NoArgument, Main, std::nullopt, APISimulatorCommand(smop_Pause)),
      Row("simulator.place.and.pause.to.line", NoArgument, Main, std::nullopt, DoCmdSimulatorPlaceAndPauseToLine),
      Row("simulator.start", NoArgument, Main, std::nullopt, APISimulatorCommand(smop_Start)),
      Row("simulator.step.backward", NoArgument, Main, std::nullopt, APISimulatorCommand(smop_StepBackward)),
      Row("simulator.step.forward", NoArgument, Main, std::nullopt, APISimulatorCommand(smop_StepForward)),
      Row("simulator.stop", NoArgument, Main, std::nullopt, APISimulatorCommand(smop_Stop)),
      Row("tools.lib.add", NoArgument, Main, std::nullopt, DoCmdToolsLibAdd),
      Row("tools.lib.clear", NoArgument, Main, std::nullopt, DoCmdToolsLibClear),
      Row("tools.lib.delete", NoArgument, Main, std::nullopt, DoCmdToolsLibDelete),
      Row("tools.lib.insert", NoArgument, Main, std::nullopt, DoCmdToolsLibInsert),
      Row("work.order.add", NoArgument, Main, std::nullopt, DoCmdWorkOrderAdd),
      Row("work.order.delete", RequiredText("order.code"), Main, std::nullopt, DoCmdWorkOrderDelete),
  };
  // Calling-thread rows read locked copies, direct board reads, the tool-path store's bytes or a folder listing.
  t.Get = {
      Row("alarms.current.list", NoArgument, Calling, std::nullopt, DoGetAlarmsCurrentList),
      Row("alarms.history.list", NoArgument, Calling, std::nullopt, DoGetAlarmsHistoryList),
      Row("analog.inputs", NoArgument, Calling, std::nullopt, DoGetAnalogInputs),
      Row("analog.outputs", NoArgument, Calling, std::nullopt, DoGetAnalogOutputs),
      Row("axes.info", NoArgument, Main, std::nullopt, DoGetAxesInfo),
      Row("cnc.info", NoArgument, Main, std::nullopt, DoGetCNCInfo),
      Row("cnc.parameters", NoArgument, Main, std::nullopt, DoGetCNCParameters),
      Row("compile.info", NoArgument, Main, std::nullopt, DoGetCompileInfo),
      Row("coordinate.systems.info", NoArgument, Main, std::nullopt, DoGetCoordinateSystemsInfo),
      Row("digital.inputs", NoArgument, Calling, std::nullopt, DoGetDigitalInputs),
      Row("digital.outputs", NoArgument, Calling, std::nullopt, DoGetDigitalOutputs),
      Row("enabled.commands", NoArgument, Calling, std::nullopt, DoGetEnabledCommands),
      Row("localization.info", NoArgument, Calling, std::nullopt, DoGetLocalizationInfo),
      Row("machine.settings", NoArgument, Main, std::nullopt, DoGetMachineSettings),
      Row("machining.info", NoArgument, Main, std::nullopt, DoGetMachiningInfo),
      Row("operator.request", NoArgument, Main, std::nullopt, DoGetOperatorRequest),
      // Asks on the calling thread whether an editor is active, then reads it on the main thread.
      Row("program.info", NoArgument, Calling, std::nullopt, DoGetProgramInfo),
      Row("programmed.points", NoArgument, Calling, std::nullopt, DoGetProgrammedPoints),
      Row("scanning.laser.info", NoArgument, Main, std::nullopt, DoGetScanningLaserInfo),
      Row("system.info", NoArgument, Main, std::nullopt, DoGetSystemInfo),
      Row("toolpath.data", NoArgument, Calling, std::nullopt, DoGetToolPathData),
      Row("tools.lib.count", NoArgument, Main, std::nullopt, DoGetToolsLibCount),
      Row("tools.lib.info", NoArgument, Main, std::nullopt, DoGetToolsLibInfo),
      Row("tools.lib.infos", NoArgument, Main, std::nullopt, DoGetToolsLibInfos),
      Row("tools.lib.tool.index.from.id", NoArgument, Main, std::nullopt, DoGetToolsLibToolIndexFromID),
      Row("vm.geometry.info", NoArgument, Main, std::nullopt, DoGetVMGeometryInfo),
      Row("warnings.current.list", NoArgument, Calling, std::nullopt, DoGetWarningsCurrentList),
      Row("warnings.history.list", NoArgument, Calling, std::nullopt, DoGetWarningsHistoryList),
      Row("work.info", NoArgument, Main, std::nullopt, DoGetWorkInfo),
      Row("work.order.code.list", NoArgument, Main, std::nullopt, DoGetWorkOrderCodeList),
      Row("work.order.data", NoArgument, Main, std::nullopt, DoGetWorkOrderData),
      Row("work.order.file.list", NoArgument, Calling, std::nullopt, DoGetWorkOrderFileList),
  };
  // Every "set" handler reads its own members.
  t.Set = {
      Row("cnc.parameters", NoArgument, Main, std::nullopt, DoSetCNCParameters),
      Row("kinematics", NoArgument, Main, cncf_SetKinematics, DoSetKinematics),
      Row("localization", NoArgument, Main, std::nullopt, DoSetLocalization),
      Row("operator.response", NoArgument, Main, std::nullopt, DoSetOperatorResponse),
      Row("override", NoArgument, Main, std::nullopt, DoSetOverride),
      Row("program.position", NoArgument, Main, std::nullopt, DoSetProgramPosition),
      Row("server.settings", NoArgument, Calling, std::nullopt, DoSetServerSettings),
      Row("simulator.current.time.ms", NoArgument, Main, std::nullopt, DoSetSimulatorCurrentTimeMS),
      Row("simulator.speed.track", NoArgument, Main, std::nullopt, DoSetSimulatorSpeedTrack),
      Row("tools.lib.info", NoArgument, Main, std::nullopt, DoSetToolsLibInfo),
      Row("vm.geometry.info", NoArgument, Main, std::nullopt, DoSetVMGeometryInfo),
      Row("wcs.info", NoArgument, Main, cncf_CNCParameters, DoSetWCSInfo),
      Row("work.order.data", NoArgument, Main, std::nullopt, DoSetWorkOrderData),
  };
  return t;
}

// The override of each name, in the order of the names that "cnc.info" reports the overrides under.
constexpr std::array<TCNCOverrideType, 8> OverrideTypes = {
    cnot_Jog, cnot_Spindle, cnot_Fast, cnot_Feed, cnot_XForward, cnot_XBackward, cnot_PlasmaPower, cnot_PlasmaVoltage};
// Compares the number of entries only. The order must be kept by hand: swapping two names, or two
// types, still compiles but would make a request change the wrong override.
static_assert(OverrideTypes.size() == APIReplyKey::CNCInfo::Override::Names.size());

}  // namespace

// Returns a reference, so the empty list for None has to be static; a local one would be gone when
// the caller reads it.
const std::vector<TAPIRequestRow>& TAPIRequestTables::Rows(TAPIGroup Group) const {
  static const std::vector<TAPIRequestRow> none;
  // There is no default case, so compilers that check enum switches can warn when a new group is
  // added and not handled here.
  switch (Group) {
    case TAPIGroup::Cmd: return Cmd;
    case TAPIGroup::Get: return Get;
    case TAPIGroup::Set: return Set;
    case TAPIGroup::None: break;
  }
  return none;
}

// Scans from the front and compares whole names, so "cnc.start" does not match
// "cnc.start.from.line". The result points into the group's vector: it stays valid while the
// tables live, but adding or removing rows in that list can invalidate it.
const TAPIRequestRow* TAPIRequestTables::Find(TAPIGroup Group, std::string_view Name) const {
  for (const TAPIRequestRow& row : Rows(Group))
    if (row.Name == Name) return &row;
  return nullptr;
}

// For tables that are still being changed, for example to put another handler into a row. The
// shared default tables are const and cannot be reached this way.
TAPIRequestRow* TAPIRequestTables::Find(TAPIGroup Group, std::string_view Name) {
  // as_const picks the const overload; without it this method would call itself without end.
  // Casting const away is allowed because the row belongs to this non-const object. The const
  // empty list of Rows has no rows, so no pointer into it can come back.
  return const_cast<TAPIRequestRow*>(std::as_const(*this).Find(Group, Name));
}

std::shared_ptr<const TAPIRequestTables> DefaultAPIRequestTables() {
  // The language guarantees that a static local is initialised once, even when several threads
  // arrive together; the others wait until the tables are complete. Later calls only copy the
  // shared pointer, so all callers see the same rows, and a caller that holds its copy keeps them
  // alive.
  static const auto tables = std::make_shared<const TAPIRequestTables>(MakeTables());
  return tables;
}

// Finds the position of the name in the reply keys and returns the type at the same position in
// OverrideTypes. With the names in the order the header lists them, "fast" is at index 2 and gives
// cnot_Fast, while "feed.custom.1" is at index 4 and gives cnot_XForward.
std::optional<TCNCOverrideType> APIOverrideTypeByName(std::string_view Name) {
  const auto& names = APIReplyKey::CNCInfo::Override::Names;
  // The index is bounded by the names alone; the static_assert above keeps it within OverrideTypes
  // too.
  for (size_t i = 0; i < names.size(); ++i)
    if (std::string_view(names[i]) == Name) return OverrideTypes[i];
  // An unknown or differently cased name yields no value, so the caller must test the result
  // before using it.
  return std::nullopt;
}
