/*
 * Builds the emulated board, passes events between its parts and drives the machine clock. tick()
 * serves the parts that work by the caller's time, while advanceMachine() steps the motion parts
 * in fixed samples of machine time. The parts share state through core and reach each other
 * through the Board they were built with. Writes come in through afterWrite(), which looks up the
 * handler for the symbol. A reboot is beginReboot() followed by completeReboot(), which puts the
 * machine state back to its start values.
 */
#include "board.h"

#include <algorithm>

namespace bemu {

// Members are built in the order the class declares them, so core and the write table exist before
// a part receives *this, while parts declared further down do not exist yet at that point.
Board::Board(const Options& options, Record& record, Faults& faults)
    : core(options, record, faults),
      alarms(*this),
      settings(*this),
      retentive(*this),
      job(*this),
      executor(*this),
      firmware(*this),
      link(*this),
      functions(*this),
      manual(*this),
      scan(*this),
      plasma(*this),
      limits(*this),
      lubrication(*this),
      requests(*this),
      io(*this),
      fieldBus(*this),
      udp(*this),
      protocol(*this) {
  if (!core.opt.settingsFile.empty()) {
    std::string err;
    if (!loadSettingsFile(core.opt.settingsFile, core.live, &err)) throw std::runtime_error(err);
  }
  if (!core.opt.stateDir.empty()) retentive.load();
  settings.toSymbols(core.live);
  core.bootMs = monoMs();
  core.m.state = core.appRunning ? kIdle : kInit;
  for (const char* ov : {"JogOverride", "SpindleOverride", "FastOverride", "FeedOverride", "XFwOverride", "XBwOverride",
                         "PlasmaPowerOverride", "PlasmaVoltageOverride"})
    core.syms.set(core.need(std::string("INTFMON.") + ov), 100);
  if (core.opt.homed) core.m.homedMask = core.enabledAxesMask();
  core.m.toolChangeMs = core.opt.toolChangeMs;
  core.syms.set(core.need("SYS_DATR.ActiveOriginOffsetID"), 1);

  alarms.registerWrites();
  settings.registerWrites();
  job.registerWrites();
  link.registerWrites();
  functions.registerWrites();
  manual.registerWrites();
  scan.registerWrites();
  requests.registerWrites();
  io.registerWrites();

  // Startup values go through the same machine command as a control request, so both obey the same
  // keys and ranges. A refused value ends construction with a runtime_error.
  if (!core.opt.machine.empty()) {
    json req = core.opt.machine;
    req["cmd"] = "machine";
    try {
      dispatchControl(controlCommands(), req, core.bootMs);
    } catch (const ControlError& e) {
      throw std::runtime_error(std::string("machine: ") + e.what());
    }
  }
  alarms.sync();
}

json Board::values(int id, int first, int count) const {
  const bool real = core.syms.def(id).type() == DType::Double || core.syms.def(id).type() == DType::Single;
  json values = json::array();
  for (int i = 0; i < count; ++i) {
    double v = core.syms.get(id, first + i);
    if (real)
      values.push_back(v);
    else
      values.push_back(static_cast<int64_t>(v));
  }
  return values;
}

void Board::recordWrite(int id, int first, int count) {
  const auto& d = core.syms.def(id);
  json e = {{"symbol", d.name}, {"values", values(id, first, count)}};
  if (d.isArray()) {
    e["index"] = first;
    e["count"] = count;
  }
  core.rec.add("write", e);
}

void Board::afterWrite(int id, int first, int count, int64_t now) {
  // A symbol without a registered handler needs no further action, so a failed lookup is not an
  // error.
  if (const WriteHandler* h = writes.find(id)) (*h)(SymbolWrite{id, first, count, now});
}

void Board::commandDone(const SymbolWrite& w, bool taken, const std::string& why) {
  // The value is read for the record before the symbol is cleared; in the other order the record
  // would show 0.
  core.rec.add("command", {{"symbol", core.syms.def(w.id).name},
                           {"value", core.syms.getInt(w.id, w.first)},
                           {"taken", taken},
                           {"why", why}});
  core.syms.set(w.id, 0, w.first);  // command symbols read back 0
}

void Board::refreshComputed(int id, int64_t now) {
  if (id == core.ids.monitorO) {
    buildMonitor(now);
  } else if (id == core.ids.crc) {
    uint32_t crc = core.live.crc();
    // The fault flips the lowest bit, so a CRC of 0x10 is shown as 0x11 and is sure to differ from
    // the computed one.
    if (core.faults.active(FaultId::CrcWrong, now)) crc ^= 1u;
    // The symbol takes the CRC as a signed 32-bit number: 0xFFFFFFFF is stored as -1.
    core.syms.set(core.ids.crc, static_cast<double>(static_cast<int32_t>(crc)));
  } else if (id == core.ids.command) {
    core.syms.set(core.ids.command, settings.commandValue());
  }
}

void Board::onAlarm(int64_t code) {
  // A limit switch stops the axes at once; other alarms let manual motion decelerate.
  const bool limit = limits.causeActive(code);
  if (limit)
    manual.halt("limit switch");
  else
    manual.stop();
  scan.halt();
  plasma.halt();
  if (job.active()) job.end(kJobExecAborted, "alarm " + std::to_string(code));
  // Even for a limit alarm the result can be kAlarm, because stateAtRest() also looks at the other
  // current alarms.
  core.setState(limit ? stateAtRest() : kAlarm, "alarm " + std::to_string(code));
}

bool Board::alarmCauseActive(int64_t code) const {
  return code == kAlarmEmergency ? requests.emergencyActive() : limits.causeActive(code);
}

int Board::stateAtRest() const {
  for (const auto& e : alarms.list(true).current)
    if (!limits.causeActive(e.code)) return kAlarm;
  return limits.active() ? kLimit : kIdle;
}

void Board::faultsChanged(int64_t now) {
  // Noting the generation first keeps tick() from calling this again until the list changes. The
  // variants are rebuilt from the whole list and replace the former set, so those of removed
  // faults disappear.
  faultGen_ = core.faults.generation();
  std::vector<TableVariant> variants;
  for (const auto& f : core.faults.list()) {
    if (f.value("name", "") == faultKind(FaultId::IoShort).name) {
      // Checked when armed: an I/O array and a length below its element count.
      variants.push_back({"count", f["array"].get<std::string>(), f["length"].get<int>()});
      continue;
    }
    if (f.value("name", "") != faultKind(FaultId::Table).name) continue;
    // Checked when armed: the variant and symbol are texts, a value an integer of 32 bits.
    TableVariant v;
    v.kind = f.contains("variant") && f["variant"].is_string() ? f["variant"].get<std::string>() : "";
    v.symbol = f.contains("symbol") && f["symbol"].is_string() ? f["symbol"].get<std::string>() : "";
    v.value = f.contains("value") && f["value"].is_number_integer() ? f["value"].get<int>() : 0;
    variants.push_back(v);
  }
  protocol.keepChecksums(core.faults.active(FaultId::StaleChecksums, now) != nullptr);
  core.m.spindleNotReady = core.faults.active(FaultId::SpindleNotReady, now) != nullptr;
  core.m.safetyGuard = core.faults.active(FaultId::SafetyGuard, now) != nullptr;
  alarms.applyFaults(now);
  core.syms.setVariants(variants);
}

void Board::tick(int64_t now) {
  if (faultGen_ != core.faults.generation()) faultsChanged(now);
  settings.tick(now);
  firmware.tick(now);
  link.tick(now);
  requests.tick(now);
  job.tick(now);
  fieldBus.tick(now);
}

bool Board::busy() const {
  return executor.busy() || functions.busy() || manual.busy() || scan.busy() || plasma.busy();
}

int64_t Board::advanceMachine(int64_t targetMs, int64_t maxSamples) {
  // At least 1 ms, since a step of 0 would divide by zero below and never move the clock.
  const int64_t dt = std::max(1, core.opt.sampleMs);
  int64_t ran = 0;
  while (machineMs_ + dt <= targetMs && (maxSamples < 0 || ran < maxSamples)) {
    if (!busy() && !recordSamples_) {
      // Nothing moves or waits: the clock jumps to the last sample time before the target.
      machineMs_ += (targetMs - machineMs_) / dt * dt;
      machineSample();
      break;
    }
    machineMs_ += dt;
    machineSample();
    ++ran;
  }
  return ran;
}

void Board::machineSample() {
  functions.sample(machineMs_);
  manual.sample(machineMs_);
  scan.sample(machineMs_);
  plasma.sample(machineMs_);
  executor.sample(machineMs_);
  // Checked after the motion parts have had their sample, and before recording, so a recorded
  // sample shows the state that the limit check left.
  limits.check();
  lubrication.sample(machineMs_);
  if (recordSamples_) {
    const Machine& m = core.m;
    core.rec.add("sample", {{"joint", {m.joint[0], m.joint[1], m.joint[2], m.joint[3], m.joint[4], m.joint[5]}},
                            {"tcp", {m.tcp[0], m.tcp[1], m.tcp[2]}},
                            {"state", m.state},
                            {"line", m.gcodeLine},
                            {"id", m.gcodeId},
                            {"feed", m.feedTarget}});
  }
}

int64_t Board::nextDeadline(int64_t now) const {
  int64_t d = -1;
  // Negative times mean no deadline and are passed over, otherwise the earliest wins: -1, 500 and
  // 300 give 300.
  auto take = [&](int64_t t) {
    if (t >= 0 && (d < 0 || t < d)) d = t;
  };
  take(settings.nextDeadline());
  take(firmware.nextDeadline());
  take(fieldBus.nextDeadline());
  take(udp.nextDeadline());
  take(link.nextDeadline());
  take(requests.nextDeadline());
  take(job.nextDeadline());
  // While a fault is armed the board asks to be woken within 20 ms, even if no part has a
  // deadline.
  if (core.faults.any()) take(now + 20);
  return d;
}

std::optional<int> Board::takeRebootRequest() {
  // Copied and then cleared, so one request is handed out once.
  auto r = core.rebootRequest;
  core.rebootRequest.reset();
  return r;
}

int Board::rebootDelayMs(int requested) const {
  int64_t now = monoMs();
  // Never takes precedence over slow when both faults are active.
  if (core.faults.active(FaultId::RebootNever, now)) return -1;
  if (auto f = core.faults.active(FaultId::RebootSlow, now)) return f->intParam("ms", 13000);
  return requested;
}

void Board::beginReboot(int64_t now) {
  core.rebooting = true;
  link.onReboot();
  firmware.onRebootStart();
  core.rec.add("reboot", {{"event", "going down"}});
  (void)now;
}

void Board::completeReboot(int modeAfter, int64_t now) {
  core.rebooting = false;
  core.bootMs = now;
  firmware.onRebootDone();
  // An identity set for the next reboot comes into force here, before retentive.save() runs below.
  if (core.pendingIdentSet) {
    core.ident = core.pendingIdent;
    core.pendingIdentSet = false;
  }
  // Mode 3 alone is not enough: without an installed application the board comes up in kInit and
  // the field bus does not start its boot.
  core.appRunning = modeAfter == 3 && core.appInstalled;
  core.modeOverride = -1;
  job.reset();
  settings.release("reboot");
  Machine& m = core.m;
  m.holdState = false;
  m.state = core.appRunning ? kIdle : kInit;
  m.homedMask = 0;
  m.jobExec = kJobExecNone;
  m.progEndedOk = false;
  m.jobCanContinue = false;
  m.runtimeDataType = 0;
  core.advanceRunInvalidation();
  alarms.clearAllCurrent();
  retentive.save();
  if (core.appRunning) fieldBus.beginBoot(now);
  core.rec.add("reboot", {{"event", "up"}, {"mode", core.runMode()}, {"application", core.appInstalled}});
}

}  // namespace bemu
