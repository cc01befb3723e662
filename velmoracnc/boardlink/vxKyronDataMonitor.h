// The board interface monitor: the board's running state, published as four status
// blocks of 49 long words ("INTFMON.MonitorO"), decoded field by field into typed
// properties; and the program's own 31-word process image ("INTFMON.MonitorI") that goes
// the other way, sent as the span of changed words after each completed refresh cycle.
//
// Blocks are taken from the refresh cache of the machine manager's access facade; the
// getters read only the instance's own copies and never talk to the board. A block's
// data count only while its state is svstOk or svstOkSame (and it holds 49 words).
//
// While the simulation playback runs, the properties a moving machine would change
// answer from the current simulation sample; while disconnected, the positions come from
// the settings and parameters of the machine manager (IKyronMachineHost).
//
// Threads: the block copies carry no lock; each instance is updated and read on the
// thread that owns it. The process image has its own re-entrant lock, FMonitorILock,
// which comes before the board lock in the lock order.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <QString>

#include "vxCNCTypes.h"
#include "vxKyronDataMonitorTypes.h"
#include "vxKyronSymbolsTypes.h"
#include "vxSysUtils.h"
#include "vxTargetKyronTypes.h"

class TTargetKyronAccess;

// Words of one status block and of the process image.
constexpr int32_t kMonitorBlockWords = 49;
constexpr int32_t kMonitorIWords = 31;
// Longest wait of UpdateBlockA..D for fresh data.
constexpr int64_t kMonitorUpdateWaitLimitMs = 5000;

class TKyronDataMonitor {
 public:
  enum TBlock : uint8_t { mbA = 0, mbB = 1, mbC = 2, mbD = 3 };

  TKyronDataMonitor();
  ~TKyronDataMonitor();
  TKyronDataMonitor(const TKyronDataMonitor&) = delete;
  TKyronDataMonitor& operator=(const TKyronDataMonitor&) = delete;

  // Symbol reference of a block, e.g. "INTFMON.MonitorO[50, 49]".
  static const char* BlockSymbol(TBlock Block);

  // ---- Block handling --------------------------------------------------------------------
  bool EnabledBlockA() const { return FBlocks[mbA].Enabled; }
  bool EnabledBlockB() const { return FBlocks[mbB].Enabled; }
  bool EnabledBlockC() const { return FBlocks[mbC].Enabled; }
  bool EnabledBlockD() const { return FBlocks[mbD].Enabled; }
  // Adds the block to (or removes it from) the facade's background refresh list.
  void SetEnabledBlockA(bool Value) { SetEnabledBlock(mbA, Value); }
  void SetEnabledBlockB(bool Value) { SetEnabledBlock(mbB, Value); }
  void SetEnabledBlockC(bool Value) { SetEnabledBlock(mbC, Value); }
  void SetEnabledBlockD(bool Value) { SetEnabledBlock(mbD, Value); }
  // Takes the block from the refresh cache; with WaitForUpdateTimes 1..100, waits until the
  // facade has completed that many further refresh cycles (at most 5000 ms).
  TSymbolValueState UpdateBlockA(uint32_t WaitForUpdateTimes = 0) { return UpdateBlock(mbA, WaitForUpdateTimes); }
  TSymbolValueState UpdateBlockB(uint32_t WaitForUpdateTimes = 0) { return UpdateBlock(mbB, WaitForUpdateTimes); }
  TSymbolValueState UpdateBlockC(uint32_t WaitForUpdateTimes = 0) { return UpdateBlock(mbC, WaitForUpdateTimes); }
  TSymbolValueState UpdateBlockD(uint32_t WaitForUpdateTimes = 0) { return UpdateBlock(mbD, WaitForUpdateTimes); }
  TSymbolValueState ValueStateBlockA() const { return FBlocks[mbA].State; }
  TSymbolValueState ValueStateBlockB() const { return FBlocks[mbB].State; }
  TSymbolValueState ValueStateBlockD() const { return FBlocks[mbD].State; }
  // Machine connected and the block valid.
  bool HasValueBlockA() const { return HasValueBlock(mbA); }
  bool HasValueBlockD() const { return HasValueBlock(mbD); }

  void SetEnabledBlock(TBlock Block, bool Value);
  TSymbolValueState UpdateBlock(TBlock Block, uint32_t WaitForUpdateTimes = 0);
  bool HasValueBlock(TBlock Block) const;

  // ---- Block A: motion and status ---------------------------------------------------------
  int32_t TCPPosition(int32_t Index) const;
  int32_t JointPosition(int32_t Index) const;
  int8_t OriginID() const;
  int8_t RunInvalidationChangeEvent() const;
  int8_t JobExecutionState() const;
  bool AllAxesHomed() const;
  bool ParametersUpdateAllowed() const;
  bool StartAllowed() const;
  int8_t JogStatus() const;
  bool SpindleOverrideIsEnabled() const;
  bool FastOverrideIsEnabled() const;
  bool FeedOverrideIsEnabled() const;
  bool ProgramExecutionEndedSuccesfully() const;
  int32_t RuntimeDataType() const;
  int32_t Offset(int32_t Index) const;
  int32_t Target(int32_t Index) const;
  int32_t Velocity(int32_t Index) const;
  int32_t ToolOffsetX() const;
  int32_t ToolOffsetY() const;
  int32_t ToolOffsetZ() const;
  int16_t ToolIDInUse() const;
  int16_t SlotIDInUse() const;
  int16_t FastOverride() const;
  int16_t FeedOverride() const;
  int16_t JogOverride() const;
  int16_t SpindleOverride() const;
  int16_t XBwOverride() const;
  int16_t XFwOverride() const;
  int32_t FeedTarget() const;
  // Board state plus 2; the simulator state shadows an idle board, a busy board stops a
  // running playback (on the main thread).
  TStateMachine StateMachine() const;
  int8_t FieldBusProgress() const;
  int8_t FieldBusMessage() const;
  int8_t MacroInputIsRequest() const;
  bool EnableJogInterpolatedDistanceMode() const;
  bool HasFieldBus() const;
  int32_t CurrentDynamicOffsetX() const;
  int32_t CurrentDynamicOffsetY() const;
  int32_t CurrentDynamicOffsetZ() const;
  int32_t GCodeLine() const;
  int32_t GCodeCanonCmdId() const;
  int8_t BufferLevel() const;
  int8_t ProgramTransferred() const;
  int16_t ParsedCanonsAtSecond() const;
  bool HomingInputStatus(int32_t Index) const;
  int8_t HomingInputStatusMask() const;
  int8_t HomingRunning() const;
  int8_t HomingDone() const;
  int8_t ZeroIsRequest() const;
  int8_t ActiveJogMode() const;
  bool PlasmaTorch() const;
  bool THCIsControllingZAxis() const;
  bool SpindleCW() const;
  bool SpindleCCW() const;
  bool Flood() const;
  bool Mist() const;
  uint32_t AuxOutputs() const;
  // Output n counted from 1, up to the board settings' number of AUX outputs.
  bool AuxOutput(int32_t Index) const;
  int8_t SyncroState() const;
  bool JobCanContinue() const;
  bool JobContinueIsRequest() const;
  bool IsWaitingForATransferBlock() const;
  bool ChangeToolIsRequest() const;
  bool IsWaitingForSpindle() const;
  bool SpindleNotReady() const;
  bool THCControlDisabledState() const;
  bool ProbeInputStatus() const;
  bool UserMediaIsRequest() const;
  bool UserMessageIsRequest() const;
  bool JobStartIsRequest() const;
  int8_t CurrentKinematicsRTCPMode() const;
  int8_t JogNoSoftLimitMask() const;
  int32_t SpeedTarget() const;
  int32_t SpeedActual() const;
  int16_t SpindleMotorTorque() const;
  int16_t SpindleMotorLoad() const;
  TSpindlePhase SpindlePhase() const;
  // 1 not turning (or no data), 2 clockwise, 3 counter-clockwise.
  uint8_t GetSpindleDirection() const;
  bool IsCompensationActive() const;

  // ---- Block B: program, settings and accessories -----------------------------------------
  int32_t FileCRC() const;
  int32_t TargetTCP(int32_t Index) const;
  int32_t CustomValueRef(int32_t Index) const;
  int32_t RTCPToolID() const;
  int32_t SpeedProgrammed() const;
  int32_t FeedReference() const;
  int32_t FeedProgrammed() const;
  int8_t CustomStates() const;
  int16_t OverrideMpgInput1() const;
  int16_t OverrideMpgInput2() const;
  int16_t OverrideMpgInput3() const;
  int16_t OverrideMpgInput4() const;
  int16_t Scan3DLaserOutUmF() const;
  int16_t Scan3DLaserOutbit() const;
  int32_t Scan3DLaserHMeasure() const;
  int32_t JogControllerHandwheelEncoder() const;
  int32_t JogControllerInputsImage() const;
  bool ResumeIsRequest() const;
  bool SafetyGuardActive() const;
  int16_t SpindleVoltage() const;
  int8_t SpindleStatus() const;
  int8_t SpindleShaft() const;
  int32_t ActiveToolType() const;
  int32_t ActiveToolParameter1() const;
  int32_t ActiveToolParameter2() const;
  int32_t ActiveToolParameter3() const;
  int32_t Scan3DLaserZPosition() const;
  int32_t HomingCorrection(int32_t Index) const;
  int32_t MinSwLimitA() const;
  int32_t MaxSwLimitA() const;
  int32_t MinSwLimitB() const;
  int32_t MaxSwLimitB() const;
  int32_t MinSwLimitC() const;
  int32_t MaxSwLimitC() const;
  int32_t CustomerID() const;
  int32_t FeatureInfo1() const;
  int32_t FeatureInfo2() const;
  int8_t SwLimitState() const;
  int32_t MinSwLimitX() const;
  int32_t MaxSwLimitX() const;
  int32_t MinSwLimitY() const;
  int32_t MaxSwLimitY() const;
  int32_t MinSwLimitZ() const;
  int32_t MaxSwLimitZ() const;

  // ---- Block C: plasma, lubrication, alarms and warnings ----------------------------------
  int16_t PlasmaPowerOverride() const;
  int16_t PlasmaVoltageOverride() const;
  int16_t THCVoltageActual() const;
  int16_t THCVoltageReference() const;
  int8_t THCControlMode() const;
  int16_t THCPhaseOperation() const;
  int32_t THCVoltageProgrammed() const;
  int32_t THCPiercingDelay() const;
  int32_t THCPiercingHeight() const;
  int32_t THCWorkingHeight() const;
  int16_t THCVoltageProgrammedOffset() const;
  int16_t THCPiercingDelayOffset() const;
  int16_t THCPiercingHeightOffset() const;
  int16_t THCWorkingHeightOffset() const;
  int32_t THCPiercingCounter() const;
  int8_t THCControlDisabledStateReason() const;
  bool PlasmaTorchUpInputState() const;
  bool PlasmaTorchDownInputState() const;
  bool PlasmaTorchArcOkInputState() const;
  bool PlasmaTorchAntiCollInputState() const;
  int16_t LubeAxisTimeToNextCycle() const;
  int16_t LubeAxisCyclesMade() const;
  int16_t LubeSpindleTimeToNextCycle() const;
  int16_t LubeSpindleCyclesMade() const;
  int32_t CurrentAlarmEpoch() const;
  int32_t CurrentAlarmCode() const;
  int32_t CurrentAlarmInfo1() const;
  int32_t CurrentAlarmInfo2() const;
  int32_t CurrentWarningEpoch() const;
  int32_t CurrentWarningCode() const;
  int32_t CurrentWarningInfo1() const;
  int32_t CurrentWarningInfo2() const;
  // 0..127; -128 while block C is not valid.
  int8_t RollingCodeAlarms() const;
  int8_t RollingCodeAlarmsHistory() const;
  int8_t RollingCodeWarnings() const;
  int8_t RollingCodeWarningsHistory() const;
  bool ThereAreAlarmsInBuffer() const;
  bool ThereAreWarningsInBuffer() const;
  bool ThereAreAlarmsHistoryInBuffer() const;
  bool ThereAreWarningsHistoryInBuffer() const;

  // ---- Block D: board identity and versions -----------------------------------------------
  int32_t CncSerialNumber() const;
  int32_t CncPartNumber() const;
  int32_t CncCustomizationNumber() const;
  QString CncHardwareVersion() const;
  QString CncFirmwareOSChecksum() const;
  QString CncFirmwareOSName() const;
  int8_t CncFirmwareOSMinorRelease() const;
  int8_t CncFirmwareOSMajorRelease() const;
  int8_t CncFirmwareOSVersion() const;
  int8_t CncPldMajorRelease() const;
  int8_t CncPldVersion() const;
  int16_t CncApplicationRelease() const;
  int16_t CncApplicationVersion() const;
  int16_t CncApplicationInterfaceLevel() const;

  // ---- Process image (any thread; each under FMonitorILock) -------------------------------
  int32_t KeepAlive() const;
  void SetKeepAlive(int32_t Value);
  // Axis 0..8; other indexes read False and write nothing.
  bool JogMovementBw(int32_t Index) const;
  void SetJogMovementBw(int32_t Index, bool Value);
  bool JogMovementFw(int32_t Index) const;
  void SetJogMovementFw(int32_t Index, bool Value);
  TJogSpaceStopMode JogSpaceStopMode() const;
  void SetJogSpaceStopMode(TJogSpaceStopMode Value);
  int8_t JogMode() const;
  void SetJogMode(int8_t Value);
  int32_t JogDistance() const;
  void SetJogDistance(int32_t Value);
  int32_t JogPulseDistance() const;
  void SetJogPulseDistance(int32_t Value);
  int32_t JogInterpolatedVelocity() const;
  void SetJogInterpolatedVelocity(int32_t Value);
  int16_t CompilerErrorCode() const;
  void SetCompilerErrorCode(int32_t Value);
  int8_t CompilingInternalPhase() const;
  void SetCompilingInternalPhase(int32_t Value);
  int8_t CompilingMode() const;
  void SetCompilingMode(int32_t Value);
  int16_t CompilationID() const;
  void SetCompilationID(int32_t Value);
  int32_t CompilerErrorLineNumber() const;
  void SetCompilerErrorLineNumber(int32_t Value);
  int32_t CompiledFileLastWriteDate() const;
  void SetCompiledFileLastWriteDate(int32_t Value);
  int32_t CompiledFileLastWriteTime() const;
  void SetCompiledFileLastWriteTime(int32_t Value);
  // Write only: replaces the whole word with one bit per offered command.
  void SetControlSoftwareAvailableFeatures(const TCNCAvailableFeatures& Value);
  int32_t JogInterpolatedDistanceMode() const;
  void SetJogInterpolatedDistanceMode(int32_t Value);
  int32_t JogInterpolatedDistanceX() const;
  void SetJogInterpolatedDistanceX(int32_t Value);
  int32_t JogInterpolatedDistanceY() const;
  void SetJogInterpolatedDistanceY(int32_t Value);
  int32_t JogInterpolatedDistanceZ() const;
  void SetJogInterpolatedDistanceZ(int32_t Value);
  int32_t JogInterpolatedDistanceA() const;
  void SetJogInterpolatedDistanceA(int32_t Value);
  int32_t JogInterpolatedDistanceB() const;
  void SetJogInterpolatedDistanceB(int32_t Value);
  int32_t JogInterpolatedDistanceC() const;
  void SetJogInterpolatedDistanceC(int32_t Value);
  // Index 1..3; every write also counts the change counter (word 17) up.
  int32_t CustomValue(int32_t Index) const;
  void SetCustomValue(int32_t Index, int32_t Value);
  bool HB714ConnectedAndValidData() const;
  void SetHB714ConnectedAndValidData(bool Value);
  TPendixInputData HB714Data() const;
  void SetHB714Data(const TPendixInputData& Value);
  bool TimeCommand() const;
  void SetTimeCommand(bool Value);
  int32_t TimeMKTime() const;
  void SetTimeMKTime(int32_t Value);

  int32_t ProgramDuration() const;
  void SetProgramDuration(int32_t Value);
  QString ProgramName() const;
  void SetProgramName(const QString& Value);

  void MonitorILock() { FMonitorILock.Enter(); }
  void MonitorIUnLock() { FMonitorILock.Leave(); }
  // The next send rewrites the duration, the name and all 31 words.
  void ResetProcessMemoryState();
  // Sends the pending changes through the facade; true when the image was written in this
  // call, false when nothing needed writing or a write failed.
  bool EvaluateProcessMemory(TTargetKyronAccess* TargetKyronAccess);

  // The bytes sent for a program name: trimmed, a single space when empty, at most 255
  // characters, a terminating 0 when shorter, one byte (low 8 bits) per character.
  static Kyrel_BYTE_DynArray ProgramNameBytes(const QString& Name);

 private:
  friend class TKyronDataMonitorTestAccess;

  struct TBlockData {
    bool Enabled = false;
    Kyrel_LONG_DynArray Value;
    TSymbolValueState State = svstNotEvaluatedYet;
  };

  bool IsValid(TBlock Block) const;
  // Word of a valid block, else 0.
  int32_t Word(TBlock Block, int32_t Index) const;
  // Count bits from bit Low of a word of a valid block, else 0.
  uint32_t Bits(TBlock Block, int32_t Index, int Low, int Count) const;
  bool Bit(TBlock Block, int32_t Index, int Number) const { return Bits(Block, Index, Number, 1) != 0; }
  // Rule M: board busy or idle (not disconnected, not simulating) and the block valid.
  bool MachineConnected(TBlock Block) const;
  static bool AxisEnabled(int32_t Index);
  static bool ValidAxis(int32_t Index) { return Index >= 0 && Index <= 5; }
  int32_t AxisWord(TBlock Block, int32_t FirstWord, int32_t Index) const;
  // Position of an axis while disconnected: the configured one of an enabled axis, in thousandths, else 0.
  static int32_t ConfiguredPosition(int32_t Index);
  // 0 while disconnected, the simulator's value while it plays a program, else the word of the block.
  int32_t StateWord(int32_t TCNCSimulatorAxesInfo::*Simulated, TBlock Block, int32_t Index) const;

  int32_t ImageWord(int32_t Index) const;
  void SetImageWord(int32_t Index, int32_t Value);
  uint32_t ImageBits(int32_t Index, int Low, int Count) const;
  void SetImageBits(int32_t Index, int Low, int Count, uint32_t Value);

  TBlockData FBlocks[4];

  mutable TSmartCriticalSection FMonitorILock;
  Kyrel_LONG_DynArray FMonitorIProcMemI;
  Kyrel_LONG_DynArray FMonitorIProcMemO;
  std::atomic<TProcessMemoryState> FMonitorIProcMemState{pmstUndefined};
  int32_t FProgramDuration = 0;
  std::atomic<bool> FProgramDurationChanged{false};
  QString FProgramName;
  std::atomic<bool> FProgramNameChanged{false};
};
