// The CNC manager as the windows see it, one role per kind of use: the board and the machine state they show, the
// settings and folders of the machine, jog, overrides and the machine functions, the job commands, the current program, the alarms
// and the board connection. TCNCManager plays every role; a window or frame takes the roles it uses, so that it
// compiles against this header alone and its tests can hand it the fakes of the machine test support. A consumer that
// needs more widens a role rather than reaching for the whole manager.
//
// Threads: as TCNCManager's own members (main thread unless a comment says otherwise).
#pragma once

#include <QString>

#include <cstdint>

#include "vxBoardConnectionHost.h"
#include "vxCNCTypes.h"
#include "vxProgramSettingsTypes.h"
#include "vxTargetKyronTypes.h"

class IGCodeEditor;
class IProjectManagerLink;
class IWorkOrderManagerLink;
class TAlarmsWarningsManager;
class TCNCLogManager;
class TConnectionManager;
class TControllerSettings;
class TKyronDataMonitor;
class TMessagesManager;
class TMRUManager;
class TNGCParameters;
class TNGCPositions;
class TNGCTools;
class TProgramSettings;
class TTargetKyronAccess;

// Files of the machine folder.
inline constexpr const char* kCNCLogFileName = "velmoracnc1.log";
inline constexpr const char* kMessagesFileName = "velmoracnc1.ini";
inline constexpr const char* kControllerSettingsFileName = "settings.xml";

// The board and what the machine is doing now: the connection state, the board's data and the one board access object
// for reading and writing its symbols, the enabled axes and the allowed operations.
class IMachineStateLink {
 public:
  virtual ~IMachineStateLink() = default;
  // The board connection state (under its lock; any thread).
  virtual TConnectionState ConnectionState() = 0;
  // The board data monitor; nullptr before the managers are built.
  virtual TKyronDataMonitor* KyronDataMonitor() = 0;
  // The board access object (its lock held for every direct read or write); nullptr before the managers are built.
  virtual TTargetKyronAccess* TargetKyronAccess() = 0;
  // Bit AxisIndex of CheckMask is set and the axis type board setting of the axis is not 0.
  virtual bool IsAxisEnabled(int32_t AxisIndex, int32_t CheckMask) = 0;
  // Mask of the enabled axes among the bits of CheckMask (bit 0..8 = X .. W).
  virtual int32_t GetAxesEnabledMask(int32_t CheckMask) = 0;
  // The operations allowed now, as last computed by the update timer (any thread).
  virtual TCNCAvailableFeatures AvailableFeatures() = 0;
  virtual TUserControlMode UserControlMode() const = 0;
  // Milliseconds of the running or last job.
  virtual uint32_t ExecutionTime() const = 0;
  // The project manager is compiling.
  virtual bool InCompiling() const = 0;
  // Travel limits of axis 'X'..'Z', 'A'..'C' in the unit of the board settings' limits, widened by one axis quantum.
  virtual double GetFixedMinForAxis(char Axis) = 0;
  virtual double GetFixedMaxForAxis(char Axis) = 0;
};

// The machine's settings, libraries, texts, log and folders (each folder ends with a path delimiter).
class IMachineSettingsLink {
 public:
  virtual ~IMachineSettingsLink() = default;
  virtual TProgramSettings* ProgramSettings() = 0;
  virtual TControllerSettings* ControllerSettings() = 0;
  // A board setting's value by name (0 for an unknown name).
  virtual int32_t ControllerSettingsValueByName(const QString& Name) = 0;
  virtual TNGCParameters* NGCParameters() = 0;
  virtual TNGCTools* NGCTools() = 0;
  virtual TNGCPositions* NGCPositions() const = 0;
  virtual TMessagesManager* MessagesManager() const = 0;
  virtual TCNCLogManager* CNCLogManager() = 0;
  // The machine's name.
  virtual const QString& Machine() const = 0;
  virtual QString MachinePath() = 0;
  virtual QString MachineCustomizePath() = 0;
  virtual QString MachineMacrosPath() = 0;
  virtual QString MachineMediaPath() = 0;
  virtual QString MachineRunPath() = 0;
  virtual QString MachineVmPath() = 0;
  virtual const QString& UserDataPath() const = 0;
  // After every change of the program settings: hands the simulation option to the project's simulator, and publishes
  // the settings that connection threads read.
  virtual void RefreshSimulationOption() = 0;
  virtual void PublishProgramSettings() = 0;
};

// Jog, overrides, machine functions, homing and the program positions (main thread; false when refused or failed).
class IMachineMotionLink {
 public:
  virtual ~IMachineMotionLink() = default;
  // Within the override's board range, while it is enabled and not locked; false when a board write failed.
  virtual bool SetOverrideValue(TCNCOverrideType OverrideType, int16_t Value) = 0;
  // Function 0/1 spindle clockwise/counter-clockwise, 10/11 mist/flood, 20 torch, 21 torch-height control disabled,
  // 30 jog mode, 40..71 auxiliary output 1..32. Mode 0 off, 1 on, 2 toggle; for the jog mode 3 axis jog, 4
  // interpolated jog, 5 toggle.
  virtual bool ChangeFunctionStateMode(uint8_t Function, uint8_t Mode) = 0;
  // Bit 0..5 = X..C; only in the idle and limit states.
  virtual bool ExecuteHoming(uint8_t AxesMask) = 0;
  // The positions object's setters, the parameters library saved after each.
  virtual bool ProgramPositionSet(int32_t AxisID, double Value) = 0;
  virtual bool ProgramPositionZero(int32_t AxisID) = 0;
  virtual bool ProgramPositionZeroAll() = 0;
  virtual bool SetAllPositions(int32_t Left, int32_t Top) = 0;
  virtual bool SetPosition(int32_t AxisID, int32_t Left, int32_t Top) = 0;
};

// Starting and driving jobs: MDI, macros, the program from its start, a line or a resume point, and the job's own
// commands (main thread; false when refused or failed, never raise).
class IMachineJobLink {
 public:
  virtual ~IMachineJobLink() = default;
  virtual bool CanExecuteMDI() = 0;
  virtual bool ExecuteMDI(const QString& GCode) = 0;
  virtual bool CanExecuteMacro() = 0;
  // FileName is a plain file name inside the machine's macros folder.
  virtual bool ExecuteMacro(const QString& FileName) = 0;
  // Asks before a macro runs: refused without homing (a box unless Silent), and confirmed by the operator when the
  // program settings ask for it.
  virtual bool EvaluateStartMacroRequirements(const QString& Info, bool Silent) = 0;
  // The G-code line that calls the macro Name of the macros folder; empty when there is none.
  virtual QString GetMacroG65CallCode(const QString& Name) = 0;
  // Runs the MDI text that makes ToolID (0: none) the tool in the spindle, with its length compensation when asked.
  virtual bool DefineToolInSpindle(int16_t ToolID, bool EnableG43Compensation) = 0;
  // Analysis compile of the active editor's text.
  virtual bool ExecuteProgramAnalysis() = 0;
  // Compile for the run and start it on the board.
  virtual bool ExecuteProgram() = 0;
  virtual bool ExecuteProgramFromLine(uint32_t Line) = 0;
  virtual bool ExecuteProgramResumeFromLine(uint32_t Line) = 0;
  // The compiled program is the one on the board and fits the working area.
  virtual bool ProgramIsAligned() = 0;
  virtual bool JobStart() = 0;
  virtual bool JobPause() = 0;
  virtual bool JobResume() = 0;
  virtual bool JobContinue() = 0;
  virtual bool JobStop() = 0;
  // Starts a new measure of the job time.
  virtual bool ResetExecutionTime() = 0;
  // The handler asked whether a paused job may continue (a window that answers it keeps and restores the one before).
  virtual TCNCJobContinueIsRequestEvent& JobContinueIsRequestEvent() = 0;
};

// The current program: its project manager and editor, loading and saving it, the recent files, the work orders and
// the tool-path display mode.
class IMachineProgramLink {
 public:
  virtual ~IMachineProgramLink() = default;
  // The project manager; nullptr before the managers are built.
  virtual IProjectManagerLink* ProjectManager() const = 0;
  // The program's editor; nullptr while none is attached.
  virtual IGCodeEditor* ActiveGCodeEditor() const = 0;
  virtual bool ProjectFileLoad(const QString& FileName) = 0;
  virtual bool ProjectFileSave(const QString& FileName) = 0;
  virtual TMRUManager* MRUManager() const = 0;
  virtual IWorkOrderManagerLink* WorkOrderManager() const = 0;
  virtual TToolPathMode ToolPathMode() const = 0;
  virtual void SetToolPathMode(TToolPathMode Value) = 0;
};

// The alarms and warnings of the board and their resets.
class IMachineAlarmsLink {
 public:
  virtual ~IMachineAlarmsLink() = default;
  virtual TAlarmsWarningsManager* AlarmsWarningsManager() const = 0;
  virtual bool ResetAlarms() = 0;
  virtual bool ResetAlarmsHistory() = 0;
  virtual bool ResetWarnings() = 0;
  virtual bool ResetWarningsHistory() = 0;
};

// Connecting the board: the connection manager and the host of the connect and firmware dialogs, the connection-state
// events and the board's system information.
class IMachineConnectionLink {
 public:
  virtual ~IMachineConnectionLink() = default;
  virtual TConnectionManager* ConnectionManager() const = 0;
  virtual IBoardConnectionHost& BoardConnectionHost() = 0;
  virtual TConnectionStateChangeEvents& ConnectionStateChangeEvents() = 0;
  // Reads the board's system information again; false when the board did not answer.
  virtual bool UpdateCNCSystemInfo() = 0;
};
