// The machine model that the monitor blocks report: state byte, positions, offsets, overrides,
// outputs and the flags of the handshakes.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>

namespace bemu {

// Board state byte of monitor word 36 (machine state - 2).
enum StateByte {
  kInit = 0,
  kInitFieldBus,
  kAlarm,
  kIdle,
  kHoming,
  kJog,
  kRun,
  kPause,
  kLimit,
  kMeasureTool,
  kScan,
  kSafetyIdle,
  kChangeTool,
  kSafety,
  kWaitMainPower,
  kRetract
};
const char* stateName(int byte);
int stateFromName(const std::string& name);

constexpr int kAxes = 6;
constexpr const char* kAxisLetters = "XYZABC";

// Override slots in the order of their symbols.
enum OverrideSlot { kJogOv = 0, kSpindleOv, kFastOv, kFeedOv, kXFwOv, kXBwOv, kPlasmaPowerOv, kPlasmaVoltageOv };
constexpr int kOverrides = 8;
// A hard travel end that is never reached.
constexpr int32_t kNoTravelEnd = std::numeric_limits<int32_t>::min() + 1;

struct Machine {
  int state = kIdle;
  bool holdState = false;
  int32_t joint[kAxes] = {}, tcp[3] = {}, offset[kAxes] = {}, target[kAxes] = {}, velocity[kAxes] = {};
  int32_t toolOffset[3] = {}, targetTcp[3] = {}, dynOffset[3] = {}, homingCorrection[kAxes] = {};
  int toolId = 0, slotId = 0, originId = 1, runInvalidation = 0, jobExec = 0;
  int homedMask = 0, homingRunning = 0, homingInput = 0, zeroRequest = 0;
  bool progEndedOk = false;
  int runtimeDataType = 0;
  int overrides[kOverrides] = {100, 100, 100, 100, 100, 100, 100, 100};
  int overrideSeen[kOverrides] = {};
  int thcTrim[4] = {}, thcTrimSeen[4] = {};
  int32_t feedTarget = 0, gcodeLine = 0, gcodeId = 0;
  int bufferLevel = 0, programTransferred = 0, parsedCanons = 0;
  int activeJogMode = 0;
  bool spindleCW = false, spindleCCW = false, flood = false, mist = false, plasmaTorch = false, thcDisable = false;
  uint32_t auxOutputs = 0;
  bool jobCanContinue = false, waitingBlock = false;
  bool waitingSpindle = false, spindleNotReady = false, changeToolRequest = false, probeInput = false;
  bool userMediaRequest = false, userMessageRequest = false, jobStartRequest = false, jobContinueRequest = false;
  bool resumeRequest = false, safetyGuard = false;
  int macroInputRequest = 0;
  int spindleStatus = 0;    // 0 collet open, 1 closed without holder, 2 holder locked
  int toolChangeMs = 1000;  // machine time a tool change keeps the board in smChangeTool
  int jogNoSoftLimitMask = 0, rtcpMode = 0, rtcpToolId = 0;
  int32_t speedTarget = 0, speedActual = 0;
  int32_t fileCrc = 0, customValueRef[3] = {};
  int32_t speedProgrammed = 0, feedReference = 0, feedProgrammed = 0;
  int activeToolType = 0;
  int32_t toolParams[3] = {};
  bool forceParamsAllowed = false, paramsAllowedValue = false;
  bool forceStartAllowed = false, startAllowedValue = false;
  // Hard travel of each axis (joint, thousandths): beyond it the axis stands on its limit switch.
  int32_t hardMin[kAxes] = {kNoTravelEnd, kNoTravelEnd, kNoTravelEnd, kNoTravelEnd, kNoTravelEnd, kNoTravelEnd};
  int32_t hardMax[kAxes] = {-kNoTravelEnd, -kNoTravelEnd, -kNoTravelEnd, -kNoTravelEnd, -kNoTravelEnd, -kNoTravelEnd};
  std::map<int, std::pair<uint32_t, uint32_t>> raw;  // MonitorO index -> (mask, value) scripted words
};

}  // namespace bemu
