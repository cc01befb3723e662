// The board: a small core of shared state and the parts that serve one concern each (link and
// symbols, settings exchange, transfer and job, firmware, alarms and requests, machine
// functions). Board wires them together and is what the engine talks to.
#pragma once

#include "alarms.h"
#include "connection.h"
#include "control.h"
#include "core.h"
#include "executor.h"
#include "fieldbus.h"
#include "firmware.h"
#include "functions.h"
#include "io_image.h"
#include "job.h"
#include "limit_switches.h"
#include "lubrication.h"
#include "manual.h"
#include "plasma.h"
#include "protocol.h"
#include "reply.h"
#include "requests.h"
#include "retentive.h"
#include "scan.h"
#include "settings_exchange.h"
#include "udp_discovery.h"
#include "writes.h"

#include <optional>
#include <vector>

namespace bemu {

class Board {
 public:
  Board(const Options& options, Record& record, Faults& faults);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // --- what the engine calls
  Reply handle(const Bytes& payload, bool part, int64_t now) { return protocol.handle(payload, part, now); }
  void onConnect(int64_t now) { link.onConnect(now); }
  void onDisconnect(int64_t now) { link.onDisconnect(now); }
  void tick(int64_t now);
  int64_t nextDeadline(int64_t now) const;  // -1: none
  // A reboot the board asks for on its own (programming); consumed by the engine.
  std::optional<int> takeRebootRequest();
  void beginReboot(int64_t now);
  void completeReboot(int modeAfter, int64_t now);
  int rebootDelayMs(int requested) const;  // -1: never back
  bool rebooting() const { return core.rebooting; }
  // Control requests that concern the board model.
  std::vector<ControlCommand> controlCommands();
  // Condition of a "wait" request; throws ControlError for an expression it does not understand.
  bool condition(const std::string& expr);
  json status(int64_t now);
  void faultsChanged(int64_t now);
  const SymbolStore& symbols() const { return core.syms; }
  int runMode() const { return core.runMode(); }

  // --- machine time: one sample every sample time
  int64_t machineMs() const { return machineMs_; }
  // Runs the samples up to a machine time, at most `maxSamples` of them (-1: all); returns how many
  // ran. Samples with nothing to do are skipped at once.
  int64_t advanceMachine(int64_t targetMs, int64_t maxSamples = -1);
  bool busy() const;
  void recordSamples(bool on) { recordSamples_ = on; }

  // --- shared by the parts
  BoardCore core;
  WriteTable writes;
  AlarmBuffers alarms;
  SettingsExchange settings;
  Retentive retentive;
  JobControl job;
  Executor executor;
  Firmware firmware;
  Connection link;
  MachineFunctions functions;
  ManualMotion manual;
  ScanEngine scan;
  PlasmaModel plasma;
  LimitSwitches limits;
  Lubrication lubrication;
  Requests requests;
  IoImage io;
  FieldBus fieldBus;
  UdpDiscovery udp;
  Protocol protocol;

  // Values of a symbol as JSON numbers (integers for the integer types).
  json values(int id, int first, int count) const;
  // An accepted write of the HMI: recorded, then handed to the part that serves the symbol.
  void recordWrite(int id, int first, int count);
  void afterWrite(int id, int first, int count, int64_t now);
  // A command symbol was handled: recorded as taken or refused, and it reads back 0.
  void commandDone(const SymbolWrite& w, bool taken, const std::string& why);
  // Values the board computes when they are read (monitor blocks, settings CRC, handshake state).
  void refreshComputed(int id, int64_t now);
  void buildMonitor(int64_t now);
  bool paramsUpdateAllowed() const { return core.paramsUpdateAllowed(job.active()); }
  // An alarm was raised: the machine stops and a running job is aborted.
  void onAlarm(int64_t code);
  // The cause of a current alarm is still there (an active emergency input or limit switch).
  bool alarmCauseActive(int64_t code) const;
  // The state of a machine at rest: smAlarm while an alarm is pending (other than that of an
  // active limit), else smLimit while a limit is active, else smIdle.
  int stateAtRest() const;

 private:
  void machineSample();
  json controlJob(const ControlArgs& a, int64_t now);
  uint64_t faultGen_ = 0;
  int64_t machineMs_ = 0;
  bool recordSamples_ = false;
};

}  // namespace bemu
