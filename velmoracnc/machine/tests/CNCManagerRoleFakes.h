// One fake per role of the CNC manager (vxCNCManagerRoles.h), for the windows and frames tested without a started
// manager. Each answers as an idle machine without a board unless the test sets its fields; the command roles record
// what they were asked in their call list ("ExecuteMDI:<text>", "SetOverrideValue:<type>:<value>", "ResetAlarms",
// ...) and answer Result. A test that needs other answers sets the fields or derives from the fake.
#pragma once

#include "ProjectManagerFakes.h"

#include <QString>

#include <cstdint>

#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxMessagesManager.h"
#include "vxProgramSettings.h"

namespace mmtest {

// The machine state: the board data of a monitor of its own, no board access object unless the test gives one, axes
// X, Y and Z enabled, machine control, nothing compiling.
class FakeMachineState : public IMachineStateLink {
 public:
  TConnectionState Connection = cncs_Disconnected;
  TKyronDataMonitor Monitor;
  TTargetKyronAccess* Access = nullptr;
  int32_t EnabledAxes = 0x07;
  TCNCAvailableFeatures Features;
  TUserControlMode ControlMode = ucmdMachine;
  uint32_t JobTime = 0;
  bool Compiling = false;
  double FixedMin = -1e6, FixedMax = 1e6;

  TConnectionState ConnectionState() override { return Connection; }
  TKyronDataMonitor* KyronDataMonitor() override { return &Monitor; }
  TTargetKyronAccess* TargetKyronAccess() override { return Access; }
  bool IsAxisEnabled(int32_t AxisIndex, int32_t CheckMask) override {
    return AxisIndex >= 0 && AxisIndex < 9 && (CheckMask & EnabledAxes & (1 << AxisIndex)) != 0;
  }
  int32_t GetAxesEnabledMask(int32_t CheckMask) override { return CheckMask & EnabledAxes; }
  TCNCAvailableFeatures AvailableFeatures() override { return Features; }
  TUserControlMode UserControlMode() const override { return ControlMode; }
  uint32_t ExecutionTime() const override { return JobTime; }
  bool InCompiling() const override { return Compiling; }
  double GetFixedMinForAxis(char) override { return FixedMin; }
  double GetFixedMaxForAxis(char) override { return FixedMax; }
};

// The machine's settings: program and board settings and texts of its own (their defaults), the libraries only when
// the test gives them, and the folders below Folder as the manager names them. The refreshes after a settings change
// are counted.
class FakeMachineSettings : public IMachineSettingsLink {
 public:
  TProgramSettings Program;
  TControllerSettings Board;
  TMessagesManager Messages;
  TNGCParameters* Parameters = nullptr;
  TNGCTools* Tools = nullptr;
  TNGCPositions* Positions = nullptr;
  TCNCLogManager* Log = nullptr;
  QString Name = QStringLiteral("VelmoraCNC");
  // The machine folder and the user data folder, each with a trailing "/".
  QString Folder;
  QString UserData;
  int32_t SimulationRefreshes = 0;
  int32_t Publications = 0;

  TProgramSettings* ProgramSettings() override { return &Program; }
  TControllerSettings* ControllerSettings() override { return &Board; }
  int32_t ControllerSettingsValueByName(const QString& Item) override { return Board.GetValueByName(Item); }
  TNGCParameters* NGCParameters() override { return Parameters; }
  TNGCTools* NGCTools() override { return Tools; }
  TNGCPositions* NGCPositions() const override { return Positions; }
  TMessagesManager* MessagesManager() const override { return const_cast<TMessagesManager*>(&Messages); }
  TCNCLogManager* CNCLogManager() override { return Log; }
  const QString& Machine() const override { return Name; }
  QString MachinePath() override { return Folder; }
  QString MachineCustomizePath() override { return Folder + QStringLiteral("customize/"); }
  QString MachineMacrosPath() override { return Folder + QStringLiteral("macros/"); }
  QString MachineMediaPath() override { return Folder + QStringLiteral("media/"); }
  QString MachineRunPath() override { return Folder + QStringLiteral("run/"); }
  QString MachineVmPath() override { return Folder + QStringLiteral("vm/"); }
  const QString& UserDataPath() const override { return UserData; }
  void RefreshSimulationOption() override { ++SimulationRefreshes; }
  void PublishProgramSettings() override { ++Publications; }
};

// Jog, overrides and machine functions: every command recorded and answered with Result.
class FakeMachineMotion : public IMachineMotionLink, public FakeCallLog {
 public:
  bool Result = true;

  bool SetOverrideValue(TCNCOverrideType OverrideType, int16_t Value) override {
    return Record(QStringLiteral("SetOverrideValue:%1:%2").arg(int(OverrideType)).arg(Value));
  }
  bool ChangeFunctionStateMode(uint8_t Function, uint8_t Mode) override {
    return Record(QStringLiteral("ChangeFunctionStateMode:%1:%2").arg(Function).arg(Mode));
  }
  bool ExecuteHoming(uint8_t AxesMask) override { return Record(QStringLiteral("ExecuteHoming:%1").arg(AxesMask)); }
  bool ProgramPositionSet(int32_t AxisID, double Value) override {
    return Record(QStringLiteral("ProgramPositionSet:%1:%2").arg(AxisID).arg(Value));
  }
  bool ProgramPositionZero(int32_t AxisID) override {
    return Record(QStringLiteral("ProgramPositionZero:%1").arg(AxisID));
  }
  bool ProgramPositionZeroAll() override { return Record(QStringLiteral("ProgramPositionZeroAll")); }
  bool SetAllPositions(int32_t Left, int32_t Top) override {
    return Record(QStringLiteral("SetAllPositions:%1:%2").arg(Left).arg(Top));
  }
  bool SetPosition(int32_t AxisID, int32_t Left, int32_t Top) override {
    return Record(QStringLiteral("SetPosition:%1:%2:%3").arg(AxisID).arg(Left).arg(Top));
  }

 private:
  bool Record(const QString& Call) {
    Calls.push_back(Call);
    return Result;
  }
};

// Job commands: MDI and macros allowed (MDIAllowed), every command recorded and answered with Result; a macro's call
// line is the one of a plain .ngc macro.
class FakeMachineJob : public IMachineJobLink, public FakeCallLog {
 public:
  bool Result = true;
  bool MDIAllowed = true;
  bool Aligned = true;
  TCNCJobContinueIsRequestEvent ContinueIsRequest;

  bool CanExecuteMDI() override { return MDIAllowed; }
  bool ExecuteMDI(const QString& GCode) override { return Record(QStringLiteral("ExecuteMDI:") + GCode); }
  bool CanExecuteMacro() override { return MDIAllowed; }
  bool ExecuteMacro(const QString& FileName) override { return Record(QStringLiteral("ExecuteMacro:") + FileName); }
  bool EvaluateStartMacroRequirements(const QString& Info, bool) override {
    return Record(QStringLiteral("EvaluateStartMacroRequirements:") + Info);
  }
  QString GetMacroG65CallCode(const QString& Name) override {
    return Name.isEmpty() ? QString() : QStringLiteral("G65 P\"%1.ngc\"").arg(Name);
  }
  bool DefineToolInSpindle(int16_t ToolID, bool EnableG43Compensation) override {
    return Record(QStringLiteral("DefineToolInSpindle:%1:%2").arg(ToolID).arg(int(EnableG43Compensation)));
  }
  bool ExecuteProgramAnalysis() override { return Record(QStringLiteral("ExecuteProgramAnalysis")); }
  bool ExecuteProgram() override { return Record(QStringLiteral("ExecuteProgram")); }
  bool ExecuteProgramFromLine(uint32_t Line) override {
    return Record(QStringLiteral("ExecuteProgramFromLine:%1").arg(Line));
  }
  bool ExecuteProgramResumeFromLine(uint32_t Line) override {
    return Record(QStringLiteral("ExecuteProgramResumeFromLine:%1").arg(Line));
  }
  bool ProgramIsAligned() override { return Aligned; }
  bool JobStart() override { return Record(QStringLiteral("JobStart")); }
  bool JobPause() override { return Record(QStringLiteral("JobPause")); }
  bool JobResume() override { return Record(QStringLiteral("JobResume")); }
  bool JobContinue() override { return Record(QStringLiteral("JobContinue")); }
  bool JobStop() override { return Record(QStringLiteral("JobStop")); }
  bool ResetExecutionTime() override { return Record(QStringLiteral("ResetExecutionTime")); }
  TCNCJobContinueIsRequestEvent& JobContinueIsRequestEvent() override { return ContinueIsRequest; }

 private:
  bool Record(const QString& Call) {
    Calls.push_back(Call);
    return Result;
  }
};

// The current program: the project manager, editor, recent files and work orders the test gives (none by default);
// loads and saves recorded and answered with Result.
class FakeMachineProgram : public IMachineProgramLink, public FakeCallLog {
 public:
  IProjectManagerLink* Project = nullptr;
  IGCodeEditor* Editor = nullptr;
  TMRUManager* RecentFiles = nullptr;
  IWorkOrderManagerLink* WorkOrders = nullptr;
  TToolPathMode Mode = tpmd_ModelTool;
  bool Result = true;

  IProjectManagerLink* ProjectManager() const override { return Project; }
  IGCodeEditor* ActiveGCodeEditor() const override { return Editor; }
  bool ProjectFileLoad(const QString& FileName) override {
    Calls.push_back(QStringLiteral("ProjectFileLoad:") + FileName);
    return Result;
  }
  bool ProjectFileSave(const QString& FileName) override {
    Calls.push_back(QStringLiteral("ProjectFileSave:") + FileName);
    return Result;
  }
  TMRUManager* MRUManager() const override { return RecentFiles; }
  IWorkOrderManagerLink* WorkOrderManager() const override { return WorkOrders; }
  TToolPathMode ToolPathMode() const override { return Mode; }
  void SetToolPathMode(TToolPathMode Value) override { Mode = Value; }
};

// The alarms: the alarms manager the test gives (none by default); the resets recorded and answered with Result.
class FakeMachineAlarms : public IMachineAlarmsLink, public FakeCallLog {
 public:
  TAlarmsWarningsManager* Alarms = nullptr;
  bool Result = true;

  TAlarmsWarningsManager* AlarmsWarningsManager() const override { return Alarms; }
  bool ResetAlarms() override { return Record(QStringLiteral("ResetAlarms")); }
  bool ResetAlarmsHistory() override { return Record(QStringLiteral("ResetAlarmsHistory")); }
  bool ResetWarnings() override { return Record(QStringLiteral("ResetWarnings")); }
  bool ResetWarningsHistory() override { return Record(QStringLiteral("ResetWarningsHistory")); }

 private:
  bool Record(const QString& Call) {
    Calls.push_back(Call);
    return Result;
  }
};

// The board connection: no connection manager unless the test gives one; the connect dialog's host answers as a
// disconnected machine on the loopback address without a board access object, and records the connects it is asked
// for.
class FakeMachineConnection : public IMachineConnectionLink, public FakeCallLog {
 public:
  class Host : public IBoardConnectionHost {
   public:
    explicit Host(FakeMachineConnection& Owner) : FOwner(Owner) {}
    TTargetKyronAccess* TargetKyronAccess() override { return nullptr; }
    IControllerSettingsLink* ControllerSettings() override { return nullptr; }
    QString UserDataPath() override { return QString(); }
    QString MachinePath() override { return QString(); }
    TConnectionState ConnectionState() override { return cncs_Disconnected; }
    TConnectionStateChangeEvents* ConnectionStateChangeEvents() override { return &FOwner.Events; }
    void AddToCNCLog(const QString& Text, TEventType) override { FOwner.Calls.push_back("AddToCNCLog:" + Text); }
    QString ResourceIP() override { return QStringLiteral("127.0.0.1"); }
    bool EnableOverwriteCNCBoardSettingsAtConnection() override { return false; }
    TJobState ServiceConnect(bool UseFastMode) override {
      FOwner.Calls.push_back(QStringLiteral("ServiceConnect:%1").arg(int(UseFastMode)));
      return FOwner.ConnectResult;
    }
    void UpdateSymbols() override {}

   private:
    FakeMachineConnection& FOwner;
  };

  TConnectionManager* Connections = nullptr;
  TConnectionStateChangeEvents Events{true};
  TJobState ConnectResult = jbstAbort;
  bool SystemInfoResult = true;
  Host BoardHost{*this};

  TConnectionManager* ConnectionManager() const override { return Connections; }
  IBoardConnectionHost& BoardConnectionHost() override { return BoardHost; }
  TConnectionStateChangeEvents& ConnectionStateChangeEvents() override { return Events; }
  bool UpdateCNCSystemInfo() override {
    Calls.push_back(QStringLiteral("UpdateCNCSystemInfo"));
    return SystemInfoResult;
  }
};

}  // namespace mmtest
