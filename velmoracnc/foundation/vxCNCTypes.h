// Enumerations and small records that name the state of the controlled machine across the whole program.
//
// The remote API carries the numbers of these enumerations to its clients, so member order and numbering are fixed.
// Every enumeration is stored in one byte, numbered from 0.
#pragma once

#include "vxAPIDateTime.h"
#include "vxSysUtils.h"

#include <QString>
#include <array>
#include <cstdint>

// ---------------------------------------------------------------------------------------------------------------------
// Records shared with neighbouring units (declared here so that every layer can use them).

// Values exchanged between a running program and the operator.
struct TCNCRuntimeData {
  uint32_t UserMediaMessageElements = 0;  // how many of the values a user media or message request uses
  std::array<double, 20> Data{};          // D01..D20

  double& D(int N) { return Data[static_cast<size_t>(N - 1)]; }  // n = 1..20
  double D(int N) const { return Data[static_cast<size_t>(N - 1)]; }
  void Init();
  bool operator==(const TCNCRuntimeData& Other) const = default;
};

// ---------------------------------------------------------------------------------------------------------------------
// Enumerations.

enum TStateMachine : uint8_t {
  smDisconnected,
  smSimulator,
  smInit,
  smInitFieldBus,
  smAlarm,
  smIdle,
  smHoming,
  smJog,
  smRun,
  smPause,
  smLimit,
  smMeasureTool,
  smScan3D,
  smSafetyIdle,
  smChangeTool,
  smSafety,
  smWaitMainPower,
  smRetract
};

// The board is at work on a motion of its own: homing, jog, run or pause, tool measurement, scan, tool change or
// retract.
constexpr bool IsBoardAtWork(TStateMachine State) {
  switch (State) {
    case smHoming:
    case smJog:
    case smRun:
    case smPause:
    case smMeasureTool:
    case smScan3D:
    case smChangeTool:
    case smRetract: return true;
    default: return false;
  }
}

// State of a compile that takes runtime data (project manager types).
enum TCompileRuntimeState : uint8_t {
  crtsInit,
  crtsReady,
  crtsError,
  crtsFirstStep,
  crtsFirstStepRunning,
  crtsWaitingForData,
  crtsWaitingForDataRunning,
  crtsFinished
};

// One jog key: axis and direction (jog manager types; Bw backward, Fw forward).
enum TJogCommand : uint8_t {
  jgcmNone,
  jgcmXBw,
  jgcmXFw,
  jgcmYBw,
  jgcmYFw,
  jgcmZBw,
  jgcmZFw,
  jgcmABw,
  jgcmAFw,
  jgcmBBw,
  jgcmBFw,
  jgcmCBw,
  jgcmCFw
};

enum TCNCOverrideType : uint8_t {
  cnot_Jog,
  cnot_Spindle,
  cnot_Fast,
  cnot_Feed,
  cnot_XForward,
  cnot_XBackward,
  cnot_PlasmaPower,
  cnot_PlasmaVoltage
};

enum TCNCProgramStopReason : uint8_t { cnsr_None, cnsr_Aborted, cnsr_Finished };

enum TCNCRTCState : uint8_t { rtcs_Undefined, rtcs_Idle, rtcs_SetActive };

// Display units; every value inside the system is in millimetres.
enum TUnitsMode : uint8_t { unmdMM, unmdINCH };

// Kind of a displayed value, which decides whether a unit conversion applies.
enum TUnitsDataType : uint8_t { udtpSpace, udtpAngle, udtpSpeed, udtpDummy };

enum TCoordinatesMode : uint8_t { comdProgram, comdMachine };

enum TUserControlMode : uint8_t { ucmdDisabled, ucmdSafe, ucmdMachine };

enum TSpindlePhase : uint8_t {
  spphStopped,
  spphRunning,
  spphRunningWaitSettle,
  spphRunninWaitAtSpeed,
  spphStoppingWaitSettle,
  spphStoppingWaitZeroSpeed
};

// Operations that the user interface and the remote API may offer. The members are in alphabetical order of their
// names; the numbers are part of the remote API.
enum TCNCAvailableFeature : uint8_t {
  cncf_AvailableHoming,
  cncf_AvailableHomingA,
  cncf_AvailableHomingB,
  cncf_AvailableHomingC,
  cncf_AvailableHomingX,
  cncf_AvailableHomingY,
  cncf_AvailableHomingZ,  // 0-6
  cncf_AxesEnabled,
  cncf_AxesEnabledA,
  cncf_AxesEnabledB,
  cncf_AxesEnabledC,
  cncf_AxesEnabledX,
  cncf_AxesEnabledY,
  cncf_AxesEnabledZ,  // 7-13
  cncf_BoardFeatureDataExchange,
  cncf_BoardFeatureInternalTHC,
  cncf_BoardFeatureInternalTHC5Axis,
  cncf_BoardFeatureJerkControl,
  cncf_BoardFeatureLaserAcquiring,
  cncf_BoardFeatureOPCUA,
  cncf_BoardFeatureRTCP,  // 14-20
  cncf_CFSM_Aux,
  cncf_CFSM_Coolers,
  cncf_CFSM_JogMode,
  cncf_CFSM_Spindles,
  cncf_CFSM_THCDisabled,
  cncf_CFSM_Torch,  // 21-26
  cncf_CNCParameters,
  cncf_ConnectionClose,
  cncf_ConnectionOpen,
  cncf_DefineToolInSpindle,  // 27-30
  cncf_ExecuteHoming,
  cncf_ExecuteHomingA,
  cncf_ExecuteHomingB,
  cncf_ExecuteHomingC,
  cncf_ExecuteHomingX,
  cncf_ExecuteHomingY,
  cncf_ExecuteHomingZ,  // 31-37
  cncf_ExecuteJog,
  cncf_ExecuteJogA,
  cncf_ExecuteJogB,
  cncf_ExecuteJogC,
  cncf_ExecuteJogX,
  cncf_ExecuteJogY,
  cncf_ExecuteJogZ,  // 38-44
  cncf_ExecuteMacro,
  cncf_ExecuteMDI,
  cncf_GoToPosition,  // 45-47
  cncf_OverrideFastEnabled,
  cncf_OverrideFastLocked,
  cncf_OverrideFeedCustom1Enabled,
  cncf_OverrideFeedCustom1Locked,
  cncf_OverrideFeedCustom2Enabled,
  cncf_OverrideFeedCustom2Locked,
  cncf_OverrideFeedEnabled,
  cncf_OverrideFeedLocked,  // 48-55
  cncf_OverrideJogEnabled,
  cncf_OverrideJogLocked,
  cncf_OverridePlasmaPowerEnabled,
  cncf_OverridePlasmaPowerLocked,
  cncf_OverridePlasmaVoltageEnabled,
  cncf_OverridePlasmaVoltageLocked,
  cncf_OverrideSpindleEnabled,
  cncf_OverrideSpindleLocked,  // 56-63
  cncf_ProgramAnalysis,
  cncf_ProgramAnalysisAbort,
  cncf_ProgramContinue,
  cncf_ProgramModification,
  cncf_ProgramPause,
  cncf_ProgramResume,
  cncf_ProgramResumeFromLine,
  cncf_ProgramResumeFromPoint,
  cncf_ProgramStart,
  cncf_ProgramStartFromLine,
  cncf_ProgramStartFromPoint,
  cncf_ProgramStop,  // 64-75
  cncf_ResetAlarms,
  cncf_ResetAlarmsHistory,
  cncf_ResetWarnings,
  cncf_ResetWarningsHistory,  // 76-79
  cncf_ScanPlanarityWithLaser,
  cncf_ScanPlanarityWithProbe,
  cncf_ScanSurfaceWithLaser,
  cncf_ScanSurfaceWithProbe,
  cncf_SetKinematics,  // 80-84
  cncf_SetProgramPosition,
  cncf_SetProgramPositionA,
  cncf_SetProgramPositionB,
  cncf_SetProgramPositionC,
  cncf_SetProgramPositionX,
  cncf_SetProgramPositionY,
  cncf_SetProgramPositionZ,  // 85-91
  cncf_ShowUIDialog,
  cncf_SimulatorAvailable,
  cncf_SimulatorContinue,
  cncf_SimulatorEnabled,
  cncf_SimulatorPause,
  cncf_SimulatorStart,
  cncf_SimulatorStepBackward,
  cncf_SimulatorStepForward,
  cncf_SimulatorStop,
  cncf_ToolsLibWrite  // 92-101
};

constexpr int CNCAvailableFeatureCount = 102;

// Set of TCNCAvailableFeature stored in 13 bytes: member n is bit (n mod 8) of byte (n div 8).
class TCNCAvailableFeatures {
 public:
  static constexpr int ByteCount = 13;

  TCNCAvailableFeatures() = default;
  TCNCAvailableFeatures(std::initializer_list<TCNCAvailableFeature> Members);

  bool Contains(TCNCAvailableFeature F) const;
  void Include(TCNCAvailableFeature F);
  void Exclude(TCNCAvailableFeature F);
  void Set(TCNCAvailableFeature F, bool Value) { Value ? Include(F) : Exclude(F); }
  void Clear() { FBytes.fill(0); }
  bool IsEmpty() const;

  const std::array<uint8_t, ByteCount>& Bytes() const { return FBytes; }
  // Takes raw bytes; bits beyond the last member are cleared.
  void SetBytes(const std::array<uint8_t, ByteCount>& Bytes);

  bool operator==(const TCNCAvailableFeatures& Other) const = default;

 private:
  std::array<uint8_t, ByteCount> FBytes{};
};

// What a running program asks of the operator and which answers it accepts.
enum TOperatorRequestType : uint8_t {
  orqtNone,
  orqtUserMediaContinue,
  orqtUserMediaStop,
  orqtUserMediaStopContinue,
  orqtUserMediaValueOrStop,
  orqtUserMediaValuesOrStop,
  orqtUserMessageContinue,
  orqtUserMessageStop,
  orqtUserMessageStopContinue,
  orqtUserMessageValueOrStop,
  orqtUserMessageValuesOrStop
};

enum TOperatorResponseType : uint8_t { orptContinue, orptStop };

// Name of a request type as the log and the remote API show it ("UNKNOWN" for any other value).
QString OperatorRequestTypeToString(TOperatorRequestType T);
// "CONTINUE", "STOP" or "UNKNOWN".
QString OperatorResponseTypeToString(TOperatorResponseType T);

// ---------------------------------------------------------------------------------------------------------------------
// Records.

// One alarm or warning entry.
struct TAlarmWarningInfo {
  TAPIDateTime DateTime;
  int32_t Code = 0;
  int32_t Info1 = 0;
  int32_t Info2 = 0;
  QString Text;

  void Init();
  void Assign(const TAlarmWarningInfo& Source) { *this = Source; }
  // Equal times, codes and details, and texts equal character for character (case counts).
  bool IsEqualTo(const TAlarmWarningInfo& Data) const;
};

// One request of a running program to the operator.
struct TOperatorRequestInfo {
  QString RequestID;  // GUID text in braces
  TOperatorRequestType RequestType = orqtNone;
  QString RequestMedia;
  QString RequestMessage;
  TCNCRuntimeData RequestData;
  bool ExternalContinueRequested = false;

  // New identifier, no type, empty texts, cleared data.
  void Init();
  QString ToString() const;  // "ID=%s, Type=%s"
};

// The operator's answer.
struct TOperatorResponseInfo {
  QString ResponseID;  // GUID text in braces
  TOperatorResponseType ResponseType = orptStop;
  TCNCRuntimeData ResponseData;

  // New identifier, type stop, cleared data.
  void Init();
  QString ToString() const;  // "ID=%s, Type=%s"
};

// Handler type of the machine manager's OnJobContinueIsRequest event: (Sender, in/out Handled).
using TCNCJobContinueIsRequestEvent = TMethod<void(void* Sender, bool& Handled)>;
