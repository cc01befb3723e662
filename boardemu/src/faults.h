// Fault switches armed through the control channel or the configuration file.
#pragma once

#include <nlohmann/json.hpp>

#include <set>
#include <span>
#include <string>
#include <vector>

namespace bemu {

using json = nlohmann::json;
class ControlArgs;

// What a request touches, for matching faults.
struct RequestContext {
  RequestContext() = default;
  explicit RequestContext(std::string cmd, std::string sym = {}) : command(std::move(cmd)), symbol(std::move(sym)) {}
  std::string command;  // "TC", "IS", ..., "R", "W", "MF", "FILE", "CONT"
  std::string symbol;   // R and W
  int first = 0, count = 0;
  int packet = 0;  // FILE: packet number from 1
};

// Every fault the emulator can inject; the control channel names them as the table in faults.cpp does.
enum class FaultId {
  // frame and link
  Silence,
  Late,
  SlowBytes,
  BadChecksum,
  LengthByte,
  JunkBefore,
  Trailing,
  WrongEcho,
  Refuse,
  NoContinuationWait,
  ChainBreak,
  Drop,
  RefuseConnect,
  AcceptSilent,
  // status and identity
  IaLength,
  IsLength,
  IlLength,
  IgLength,
  Mode,
  BoardType,
  ProjectId,
  InterfaceLevel,
  HardwareId,
  StaleChecksums,
  Table,
  BlockError,
  StateByte,
  // symbol access and handshakes
  FailReads,
  FailWrites,
  SettingsNeverZero,
  SettingsNeverReady,
  SettingsDelay,
  SettingsAlter,
  SettingsStopMidwrite,
  SettingsStopReadback,
  CrcWrong,
  CrcUnreadable,
  JobEndNoAck,
  KeepaliveTrip,
  TransferNeverRequest,
  TransferStall,
  TransferBadIndex,
  TransferState,
  TransferKeepOutputIndex,
  JobEndInRun,
  LastStopUnreadable,
  RuntimeWrongId,
  RuntimeReadFail,
  RuntimeStateNeverReady,
  RuntimeNeverClear,
  RuntimeUnexpected,
  RequestFlagNeverDrop,
  RequestFlagDelay,
  RequestBad,
  FlagAtConnect,
  FlagShort,
  MacroValue,
  OverrideIgnoreCounter,
  OverrideWithoutCounter,
  ClockIgnore,
  HomingFail,
  SpindleNotReady,
  SafetyGuard,
  AlarmFlood,
  RollingCodeOnly,
  Slow,
  // firmware
  Bootloader,
  PortKindUser,
  PacketRefuse,
  PacketAckLate,
  Md5Wrong,
  ProgramRefuse,
  RebootNever,
  RebootSlow,
  RunRefuse,
  NoApp,
  // I/O
  IoShort,
  IoWriteFail,
  // EtherCAT and UDP configuration protocol
  EthercatReadFail,
  UdpVersion,
  UdpTruncate,
  UdpEndInside,
  UdpJunk,
  UdpBoards,
  UdpSpread,
  UdpSilent,
  // scanning
  ScanError,
  ScanBuffer,
  ScanBlockZero,
  ScanBlockRepeat,
  ScanPoints,
  ScanNeverStart,
  ScanLeave,
};

struct Fault;

// One row of the fault table: the name the control channel uses, its own parameters and one line
// of help (both listed by the control channel's "help"), the range of a parameter that only this
// fault has, and what arming it checks or completes beyond the common keys (null: nothing).
struct FaultKind {
  FaultId id;
  const char* name;
  const char* parameters;
  const char* help;
  struct Range {
    const char* key;
    int64_t lo, hi;
  } range;
  void (*prepare)(Fault& fault, const ControlArgs& request);
};

// The fault table, in the order of FaultId.
std::span<const FaultKind> faultKinds();
const FaultKind& faultKind(FaultId id);
const FaultKind* findFaultKind(const std::string& name);
// One help line a fault: "name {parameters}: help".
json faultHelp();

struct Fault {
  FaultId id = FaultId::Silence;
  std::string name;
  json params = json::object();
  std::set<std::string> commands;
  std::string symbol;
  int first = 0, count = 0;  // index range [first, first + count - 1]; 0 = any
  int remaining = -1;        // occurrences left; -1 until cleared
  int skip = 0;              // matching requests to let pass first ("at": k-th)
  int every = 0;             // fire on every n-th matching request
  int64_t notBefore = 0;     // armed after a delay (monotonic ms)
  int seen = 0, fired = 0;

  int intParam(const char* key, int dflt) const;
  std::string strParam(const char* key, const std::string& dflt) const;
  bool boolParam(const char* key, bool dflt) const;
  json toJson() const;
};

class Faults {
 public:
  // Arms a fault from its control request; refuses unknown names and parameters out of range.
  bool arm(const json& request, int64_t nowMs, std::string* error);
  void arm(const ControlArgs& request, int64_t nowMs);  // throws ControlError
  void clear(const std::string& name = {});
  void clear(FaultId id);
  json list() const;

  // An armed fault of this kind that matches the request; counts one occurrence when it fires.
  const Fault* take(FaultId id, const RequestContext& ctx, int64_t nowMs);
  // An armed state fault (matching nothing in particular); does not count an occurrence.
  const Fault* active(FaultId id, int64_t nowMs) const;
  bool any() const { return !faults_.empty(); }
  uint64_t generation() const { return generation_; }

 private:
  std::vector<Fault> faults_;
  uint64_t generation_ = 0;
};

}  // namespace bemu
