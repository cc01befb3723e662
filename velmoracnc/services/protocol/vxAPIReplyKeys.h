// The member names of the remote API's replies that both the server and the desktop client (benchdesk) handle: the
// server writes its replies with them and the client looks them up, so that a renamed member changes on both sides
// at once. One namespace per reply; a nested object has its own namespace, whose Name is the object's member name.
// Header only, without Qt: the client shares none of the server's libraries.
#pragma once

#include <array>

namespace APIReplyKey {

// The member of the replies that are one array ("analog.inputs", "digital.outputs", ...).
inline constexpr char Value[] = "value";

namespace AxesInfo {
inline constexpr char JointPosition[] = "joint.position";
inline constexpr char MachinePosition[] = "machine.position";
inline constexpr char ProgramPosition[] = "program.position";
inline constexpr char MachineTargetPosition[] = "machine.target.position";
inline constexpr char ProgramTargetPosition[] = "program.target.position";
inline constexpr char ActualVelocity[] = "actual.velocity";
inline constexpr char WorkingWCS[] = "working.wcs";
inline constexpr char WorkingOffset[] = "working.offset";
inline constexpr char DynamicOffset[] = "dynamic.offset";
inline constexpr char HomingDone[] = "homing.done";
inline constexpr char HomingDoneMask[] = "homing.done.mask";
inline constexpr char HomingRunningMask[] = "homing.running.mask";
inline constexpr char HomingSensorsMask[] = "homing.sensors.mask";
inline constexpr char HomingCorrectionSpace[] = "homing.correction.space";
}  // namespace AxesInfo

namespace CNCInfo {
inline constexpr char UnitsMode[] = "units.mode";
inline constexpr char AxesMask[] = "axes.mask";
inline constexpr char StateMachine[] = "state.machine";
inline constexpr char ConnectionState[] = "connection.state";
inline constexpr char ControllerSettingsCRC[] = "controller.settings.crc";
inline constexpr char GCodeLine[] = "gcode.line";
inline constexpr char PlannedTime[] = "planned.time";
inline constexpr char WorkedTime[] = "worked.time";
inline constexpr char HUDUserMessage[] = "hud.user.message";
inline constexpr char ToolPathID[] = "toolpath.id";
inline constexpr char OperatorRequestIDPending[] = "operator.request.id.pending";
inline constexpr char CurrentAlarm[] = "current.alarm";
inline constexpr char CurrentWarning[] = "current.warning";
inline constexpr char AuxOutputs[] = "aux.outputs";

// The members of "current.alarm" and "current.warning" ("info1" and "info2" without the dot of the lists' items).
namespace Event {
inline constexpr char DateTime[] = "datetime";
inline constexpr char Code[] = "code";
inline constexpr char Info1[] = "info1";
inline constexpr char Info2[] = "info2";
inline constexpr char Text[] = "text";
}  // namespace Event

namespace Coolant {
inline constexpr char Name[] = "coolant";
inline constexpr char Mist[] = "mist";
inline constexpr char Flood[] = "flood";
}  // namespace Coolant

namespace Lube {
inline constexpr char Name[] = "lube";
inline constexpr char AxisCyclesMade[] = "axis.cycles.made";
inline constexpr char AxisTimeToNextCycle[] = "axis.time.to.next.cycle";
inline constexpr char SpindleCyclesMade[] = "spindle.cycles.made";
inline constexpr char SpindleTimeToNextCycle[] = "spindle.time.to.next.cycle";
}  // namespace Lube

namespace Feed {
inline constexpr char Name[] = "feed";
inline constexpr char Programmed[] = "programmed";
inline constexpr char Target[] = "target";
inline constexpr char Reference[] = "reference";
}  // namespace Feed

namespace Spindle {
inline constexpr char Name[] = "spindle";
inline constexpr char Programmed[] = "programmed";
inline constexpr char Target[] = "target";
inline constexpr char Actual[] = "actual";
inline constexpr char Load[] = "load";
inline constexpr char Torque[] = "torque";
inline constexpr char Phase[] = "phase";
inline constexpr char Direction[] = "direction";
inline constexpr char NotReady[] = "not.ready";
inline constexpr char Shaft[] = "shaft";
inline constexpr char Status[] = "status";
inline constexpr char Voltage[] = "voltage";
}  // namespace Spindle

// One member per override (its name, which the "override" request takes too) and four more named after it:
// "<name>.min", "<name>.max", "<name>.enabled", "<name>.locked".
namespace Override {
inline constexpr char Name[] = "override";
inline constexpr std::array<const char*, 8> Names = {
    "jog", "spindle", "fast", "feed", "feed.custom.1", "feed.custom.2", "plasma.power", "plasma.voltage"};
inline constexpr char MinSuffix[] = ".min";
inline constexpr char MaxSuffix[] = ".max";
inline constexpr char EnabledSuffix[] = ".enabled";
inline constexpr char LockedSuffix[] = ".locked";
}  // namespace Override

namespace Tool {
inline constexpr char Name[] = "tool";
inline constexpr char ID[] = "id";
inline constexpr char Slot[] = "slot";
inline constexpr char SlotEnabled[] = "slot.enabled";
inline constexpr char Type[] = "type";
inline constexpr char Diameter[] = "diameter";
inline constexpr char OffsetX[] = "offset.x";
inline constexpr char OffsetY[] = "offset.y";
inline constexpr char OffsetZ[] = "offset.z";
inline constexpr char Param1[] = "param.1";
inline constexpr char Param2[] = "param.2";
inline constexpr char Param3[] = "param.3";
inline constexpr char Description[] = "description";
}  // namespace Tool

namespace Simulator {
inline constexpr char Name[] = "simulator";
inline constexpr char PlannedTimeMs[] = "planned.time.ms";
inline constexpr char CurrentTimeMs[] = "current.time.ms";
inline constexpr char SpeedTrack[] = "speed.track";
}  // namespace Simulator
}  // namespace CNCInfo

namespace CompileInfo {
inline constexpr char Code[] = "code";
inline constexpr char CodeLine[] = "code.line";
inline constexpr char FileLine[] = "file.line";
inline constexpr char FileName[] = "file.name";
inline constexpr char Message[] = "message";
inline constexpr char State[] = "state";
}  // namespace CompileInfo

// The members of "enabled.commands", named after the commands they enable.
namespace EnabledCommands {
inline constexpr char CSFMAux[] = "cnc.csfm.aux";
inline constexpr char CSFMCoolerFlood[] = "cnc.csfm.cooler.flood";
inline constexpr char CSFMCoolerMist[] = "cnc.csfm.cooler.mist";
inline constexpr char CSFMJogMode[] = "cnc.csfm.jog.mode";
inline constexpr char CSFMSpindleCW[] = "cnc.csfm.spindle.cw";
inline constexpr char CSFMSpindleCCW[] = "cnc.csfm.spindle.ccw";
inline constexpr char CSFMTHCDisabled[] = "cnc.csfm.thc.disabled";
inline constexpr char CSFMTorch[] = "cnc.csfm.torch";
inline constexpr char ConnectionClose[] = "cnc.connection.close";
inline constexpr char ConnectionOpen[] = "cnc.connection.open";
inline constexpr char Continue[] = "cnc.continue";
inline constexpr char Homing[] = "cnc.homing";
inline constexpr char JogCommand[] = "cnc.jog.command";
inline constexpr char MDICommand[] = "cnc.mdi.command";
inline constexpr char Parameters[] = "cnc.parameters";
inline constexpr char Pause[] = "cnc.pause";
inline constexpr char Resume[] = "cnc.resume";
inline constexpr char ResumeFromLine[] = "cnc.resume.from.line";
inline constexpr char ResumeFromPoint[] = "cnc.resume.from.point";
inline constexpr char Start[] = "cnc.start";
inline constexpr char StartFromLine[] = "cnc.start.from.line";
inline constexpr char StartFromPoint[] = "cnc.start.from.point";
inline constexpr char Stop[] = "cnc.stop";
inline constexpr char ProgramAnalysis[] = "program.analysis";
inline constexpr char ProgramAnalysisAbort[] = "program.analysis.abort";
inline constexpr char ProgramGCodeAddText[] = "program.gcode.add.text";
inline constexpr char ProgramGCodeClear[] = "program.gcode.clear";
inline constexpr char ProgramGCodeSetText[] = "program.gcode.set.text";
inline constexpr char ProgramLoad[] = "program.load";
inline constexpr char ProgramNew[] = "program.new";
inline constexpr char ProgramSave[] = "program.save";
inline constexpr char ProgramSaveAs[] = "program.save.as";
inline constexpr char ResetAlarms[] = "reset.alarms";
inline constexpr char ResetAlarmsHistory[] = "reset.alarms.history";
inline constexpr char ResetWarnings[] = "reset.warnings";
inline constexpr char ResetWarningsHistory[] = "reset.warnings.history";
inline constexpr char SetProgramPosition[] = "set.program.position";
inline constexpr char SetKinematics[] = "set.kinematics";
inline constexpr char ShowUIDialog[] = "show.ui.dialog";
inline constexpr char SimulatorContinue[] = "simulator.continue";
inline constexpr char SimulatorPause[] = "simulator.pause";
inline constexpr char SimulatorStart[] = "simulator.start";
inline constexpr char SimulatorStepBackward[] = "simulator.step.backward";
inline constexpr char SimulatorStepForward[] = "simulator.step.forward";
inline constexpr char SimulatorStop[] = "simulator.stop";
inline constexpr char ToolsLibWrite[] = "tools.lib.write";
}  // namespace EnabledCommands

namespace MachiningInfo {
namespace ToolPath {
inline constexpr char Name[] = "tool.path";
inline constexpr char InFast[] = "in.fast";
inline constexpr char InFeed[] = "in.feed";
inline constexpr char TotalPath[] = "total.path";
inline constexpr char PlannedTime[] = "planned.time";
inline constexpr char UsedTool[] = "used.tool";
}  // namespace ToolPath

// One element of "used.tool".
namespace UsedTool {
inline constexpr char ID[] = "id";
inline constexpr char InFast[] = "in.fast";
inline constexpr char InFeed[] = "in.feed";
}  // namespace UsedTool

// Four objects of extents: of the tool centre (X, Y, Z) and of the joints (all six axes), in rapid and in feed moves.
inline constexpr char TCPExtentsInFast[] = "tcp.extents.in.fast";
inline constexpr char TCPExtentsInFeed[] = "tcp.extents.in.feed";
inline constexpr char JointsInFast[] = "joints.in.fast";
inline constexpr char JointsInFeed[] = "joints.in.feed";
// Their members: a prefix followed by the axis letter in lower case ("min.x", "length.c").
inline constexpr std::array<const char*, 3> ExtentPrefixes = {"min.", "max.", "length."};
}  // namespace MachiningInfo

namespace SystemInfo {
inline constexpr char MachineName[] = "machine.name";
inline constexpr char ControlSoftwareVersion[] = "control.software.version";
inline constexpr char CoreVersion[] = "core.version";
inline constexpr char APIServerVersion[] = "api.server.version";
inline constexpr char FirmwareVersion[] = "firmware.version";
inline constexpr char FirmwareVersionTag[] = "firmware.version.tag";
inline constexpr char FirmwareInterfaceLevel[] = "firmware.interface.level";
inline constexpr char OrderCode[] = "order.code";
inline constexpr char CustomerID[] = "customer.id";
inline constexpr char SerialNumber[] = "serial.number";
inline constexpr char PartNumber[] = "part.number";
inline constexpr char CustomizationNumber[] = "customization.number";
inline constexpr char HardwareVersion[] = "hardware.version";
inline constexpr char OperativeSystem[] = "operative.system";
inline constexpr char OperativeSystemCRC[] = "operative.system.crc";
inline constexpr char PLDVersion[] = "pld.version";
}  // namespace SystemInfo

}  // namespace APIReplyKey
