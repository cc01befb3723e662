// The board model: identity, run mode, symbol store, monitor blocks, settings exchange,
// program transfer and job, alarms, firmware and the answers to every request.
#pragma once

#include "bytes.h"
#include "canon.h"
#include "faults.h"
#include "options.h"
#include "record.h"
#include "settings.h"
#include "symbols.h"

#include <array>
#include <map>
#include <optional>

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

// Replies of the control channel: {"ok": true} with the extra fields, or {"ok": false, "error": text}.
inline json controlOk(json extra = json::object()) {
  extra["ok"] = true;
  return extra;
}
inline json controlError(const std::string& text) { return json{{"ok", false}, {"error", text}}; }

// What the transport does with an answer.
struct Reply {
  Bytes payload;
  bool silent = false;
  std::string command;  // for the record
  bool refused = false;
  // transport faults
  int delayMs = 0;
  int slowBytesMs = 0;
  bool badChecksum = false;
  std::optional<uint8_t> lengthByte;
  int missingBytes = 0;
  Bytes junkBefore, trailing;
  bool secondFrame = false;
  bool dropBefore = false, dropMidFrame = false;
  bool noContinuationWait = false;
  int chainBreakAfter = -1;
  // after the answer has gone out
  bool rebootAfter = false;
  int rebootMode = 2;
  std::vector<std::string> firedFaults;
};

struct AlarmEntry {
  int64_t epoch = 0, code = 0, info1 = 0, info2 = 0;
};

struct AlarmList {
  std::vector<AlarmEntry> current;
  std::array<AlarmEntry, 100> history{};
  int historyNum = 0, historyIdx = 0;
  int rollCurrent = 0, rollHistory = 0;
};

struct Machine {
  int state = kIdle;
  bool holdState = false;
  int32_t joint[6] = {}, tcp[3] = {}, offset[6] = {}, target[6] = {}, velocity[6] = {}, toolOffset[3] = {};
  int32_t targetTcp[3] = {}, dynOffset[3] = {}, homingCorrection[6] = {};
  int toolId = 0, slotId = 0, originId = 1, runInvalidation = 0, jobExec = 0;
  int homedMask = 0, homingRunning = 0, homingInput = 0, zeroRequest = 0;
  bool progEndedOk = false;
  int runtimeDataType = 0;
  int overrides[8] = {100, 100, 100, 100, 100, 100, 100, 100};  // jog spindle fast feed xfw xbw power voltage
  int overrideSeen[8] = {};
  int thcTrim[4] = {}, thcTrimSeen[4] = {};
  int32_t feedTarget = 0, gcodeLine = 0, gcodeId = 0;
  int bufferLevel = 0, programTransferred = 0, parsedCanons = 0;
  int activeJogMode = 0;
  bool spindleCW = false, spindleCCW = false, flood = false, mist = false, plasmaTorch = false, thcDisable = false;
  uint32_t auxOutputs = 0;
  bool jobCanContinue = false, waitingBlock = false;
  int jogNoSoftLimitMask = 0, rtcpMode = 0;
  int32_t speedTarget = 0, speedActual = 0;
  int32_t fileCrc = 0, customValueRef[3] = {};
  int32_t speedProgrammed = 0, feedReference = 0, feedProgrammed = 0;
  int activeToolType = 0;
  int32_t toolParams[3] = {};
  bool forceParamsAllowed = false, paramsAllowedValue = false;
  bool forceStartAllowed = false, startAllowedValue = false;
  std::map<int, std::pair<uint32_t, uint32_t>> raw;  // MonitorO index -> (mask, value)
};

class Board {
 public:
  Board(const Options& options, Record& record, Faults& faults);

  // A complete request frame. `part` = the frame had the length byte 0xFF.
  Reply handle(const Bytes& payload, bool part, int64_t nowMs);
  void onConnect(int64_t nowMs);
  void onDisconnect(int64_t nowMs);
  void tick(int64_t nowMs);
  int64_t nextDeadline(int64_t nowMs) const;  // -1: none
  // A reboot the board asks for on its own (programming, watchdog paths); consumed by the server.
  std::optional<int> takeRebootRequest();
  void beginReboot(int64_t nowMs);
  void completeReboot(int modeAfter, int64_t nowMs);
  int rebootDelayMs(int requested) const;  // -1: never back
  bool rebooting() const { return rebooting_; }

  // Control channel requests that concern the board model.
  json control(const json& req, int64_t nowMs, bool& handled);
  // Condition of a "wait" request; sets `error` for an expression it does not understand.
  bool condition(const std::string& expr, std::string& error);
  json status(int64_t nowMs);
  void faultsChanged(int64_t nowMs);

  const SymbolStore& symbols() const { return syms_; }
  int runMode() const;

 private:
  // requests
  Reply command(const std::string& cmd, const Bytes& data, int64_t now, Reply r);
  Reply symbolRequest(const Bytes& p, int64_t now, Reply r);
  Reply filePacket(const Bytes& p, bool part, int64_t now, Reply r);
  bool startFile(const Bytes& p, bool part, int64_t now, Reply& r);
  Reply mfCommand(const Bytes& data, int64_t now, Reply r);
  Reply refuse(Reply r, const std::string& text);
  bool preFaults(const RequestContext& ctx, Reply& r, int64_t now);
  void applyAnswerFaults(Reply& r, const RequestContext& ctx, int64_t now);
  Bytes identityAnswer(const std::string& cmd);
  std::array<uint32_t, 4> checksums() const;

  // symbols
  double readValue(int id, int index, int64_t now);
  void afterWrite(int id, int first, int count, int64_t now);
  bool writeAllowed(int id, std::string& why) const;
  void recordWrite(int id, int first, int count);
  void buildMonitor(int64_t now);
  // Values the board computes when they are read (monitor blocks, settings CRC, handshake state).
  void refreshComputed(int id, int64_t now);
  uint32_t monitorWord(int index) const;

  // machine
  void setState(int s, const std::string& why);
  bool paramsUpdateAllowed() const;
  bool startAllowed() const;
  int enabledAxesMask() const;
  void processImage(int first, int count, int64_t now);
  void startJob(int64_t now);
  void endJob(int code, const std::string& reason);
  void takeBlock(int64_t now);
  void syncTransferSymbols();
  void homeAxes(int mask);

  // settings
  void settingsCommand(int value, int64_t now);
  void settingsToSymbols(const BoardSettings& s);
  BoardSettings settingsFromSymbols() const;
  void applySettings(int64_t now);
  void settingsRelease(const std::string& why);
  void persist();
  void loadState();

  // alarms
  void raise(AlarmList& l, bool alarm, const AlarmEntry& e);
  void clearCurrent(AlarmList& l, bool alarm, int64_t code);
  void clearHistory(AlarmList& l, bool alarm);
  void syncAlarmSymbols(const AlarmList& l, bool alarm);
  int64_t clockEpoch(int64_t now) const;

  // firmware
  void finishFile(int64_t now, Reply& r);
  void applyImageIdentity(const Bytes& image, const char* magic);

  Identity effectiveIdentity(int64_t now) const;

  const Options& opt_;
  Record& rec_;
  Faults& faults_;
  SymbolStore syms_;
  BoardSettings live_;
  std::optional<std::pair<std::string, int32_t>> alterOnWrite_;
  Identity ident_, pendingIdent_;
  bool pendingIdentSet_ = false;
  bool appInstalled_ = true, appRunning_ = true;
  int modeOverride_ = -1;
  int64_t bootMs_ = 0;
  int64_t clockOffsetS_ = 0;
  bool connected_ = false;
  bool rebooting_ = false;
  std::optional<int> rebootRequest_;
  Machine m_;
  AlarmList alarms_, warnings_;
  uint64_t faultGen_ = 0;
  std::optional<std::array<uint32_t, 4>> staleChecksums_;

  // symbol ids used often
  int idMonitorO_, idMonitorI_, idCmd_, idCrc_, idSyncro_, idTotal_, idIn_, idOut_, idData_, idIsoCrc_;
  int idJobExec_, idLastStop_, idProgramName_;
  int firstSysEdit_ = -1;  // id of the first SYS_EDIT item; items follow in table order
  std::array<int, 6> idSysEditArrays_{};

  // process image
  std::vector<int32_t> image_ = std::vector<int32_t>(31, 0);
  bool imageSeen_ = false;
  int64_t keepAliveChangedMs_ = 0;
  bool watchdogTripped_ = false;

  // settings exchange
  enum class Xfer { Idle, ReadRequested, ReadOpen, WriteOpen, Applying, Done };
  Xfer xfer_ = Xfer::Idle;
  int cmdValue_ = 0;
  int64_t xferDueMs_ = -1, xferTrafficMs_ = 0;
  int xferAccesses_ = 0;
  bool xferWriteRefused_ = false;
  uint32_t xferCrcBefore_ = 0;

  // transfer and job
  struct Transfer {
    int syncro = 0;
    int64_t in = 0, out = 0, total = 0;
    std::vector<int64_t> totalHistory;
    int64_t isoCrc = 0;
    std::vector<std::vector<int32_t>> blocks;
    std::vector<int32_t> stream;
    size_t readPos = 0;
    CanonReader reader;
    bool endSeen = false, bad = false;
    size_t commands = 0;
  } tr_;
  enum class Job { None, Running, Paused, Finished, Aborted };
  Job job_ = Job::None;

  // firmware
  struct FileRx {
    bool active = false;
    std::string kind;  // os, pld, application, ethercat
    Bytes raw;
    int packets = 0;
  } file_;
  Bytes osImage_, pldImage_;
  bool osVerified_ = false, pldVerified_ = false;
  std::string programPending_;  // "os" or "pld" after MF 35xx
  int64_t programDueMs_ = -1;
  bool programAfterTc_ = false;
  uint32_t appCodeCrc_ = 0;
};

}  // namespace bemu
