/*
 * Carries out what symbol writes and job commands ask of the spindle, coolant, tools, outputs,
 * overrides and offsets. The handlers set up by registerWrites store values in the shared Machine
 * state or call the same spindle methods that a job can use. Steps that take time return an
 * Executor::Wait, and sample moves the spindle ramp on and releases its wait. sample also sets
 * nowMs_, so ramps and tool changes are timed from the last sample.
 */
#include "functions.h"

#include "board.h"

#include <algorithm>
#include <cmath>

namespace bemu {

namespace {

// The position in this table is also the index into overrides and overrideSeen, so the order must
// match index constants such as kSpindleOv.
const char* const kOverrideNames[kOverrides] = {"JogOverride",         "SpindleOverride",      "FastOverride",
                                                "FeedOverride",        "XFwOverride",          "XBwOverride",
                                                "PlasmaPowerOverride", "PlasmaVoltageOverride"};
const char* const kTrimNames[] = {"THCVoltageProgrammedOffset", "THCPiercingDelayOffset", "THCPiercingHeightOffset",
                                  "THCWorkingHeightOffset"};

}  // namespace

void MachineFunctions::registerWrites() {
  auto& c = b_.core;
  auto on = [&](const std::string& name, WriteHandler h) { b_.writes.on(c.need(name), std::move(h)); };
  // Handlers read the value from the symbol table, so it must be stored there before they run.
  auto value = [this](const SymbolWrite& w) { return b_.core.syms.getInt(w.id, w.first); };
  auto flagInto = [&](const char* name, bool Machine::*field) {
    on(name, [this, value, field](const SymbolWrite& w) { b_.core.m.*field = value(w) != 0; });
  };

  for (const char* name : {"INTFMON.SpindleCW", "INTFMON.SpindleCCW"}) {
    const bool cw = std::string(name) == "INTFMON.SpindleCW";
    on(name, [this, value, cw](const SymbolWrite& w) {
      auto& c = b_.core;
      Machine& m = c.m;
      const bool on = value(w) != 0;
      c.rec.add("spindle_write", {{"cw", cw}, {"on", on}, {"mono_ms", w.nowMs}, {"machine_ms", nowMs_}});
      // Only switching on is refused; an off write goes through whatever the guard or the ready
      // state.
      if (on && (m.spindleNotReady || m.safetyGuard)) {
        // The spindle does not start while it is not ready or the guard is open.
        c.syms.set(w.id, 0);
        c.rec.add("spindle", {{"refused", m.spindleNotReady ? "spindle not ready" : "safety guard"}});
        return;
      }
      if (on) {
        // Both directions on at once: the last one written holds, the other goes off.
        c.syms.set(c.need(cw ? "INTFMON.SpindleCCW" : "INTFMON.SpindleCW"), 0);
        spindleOn(cw, "operator");
      } else if (cw ? m.spindleCW : m.spindleCCW) {
        // An off write counts only for the direction that is turning: SpindleCCW = 0 leaves a
        // clockwise spindle running.
        spindleOff("operator");
      }
    });
  }
  flagInto("INTFMON.Mist", &Machine::mist);
  flagInto("INTFMON.Flood", &Machine::flood);
  flagInto("INTFMON.PlasmaTorch", &Machine::plasmaTorch);
  flagInto("INTFMON.THCDisable", &Machine::thcDisable);
  on("INTFMON.AuxOutput", [this](const SymbolWrite& w) {
    auto& c = b_.core;
    const int aux = c.ids.sysEditArrays[1];
    // One write can cover several elements. Elements count from 1, so AUX output 1 is bit 0 of
    // auxOutputs.
    for (int i = w.first; i < w.first + w.count; ++i) {
      uint32_t bit = 1u << (i - 1);
      const bool level = c.syms.getInt(w.id, i) != 0;
      if (level)
        c.m.auxOutputs |= bit;
      else
        c.m.auxOutputs &= ~bit;
      // The digital output that AUX parameter n names follows the AUX output n.
      int out = static_cast<int>(c.syms.getInt(aux, i));
      // setOutput ignores numbers outside the digital outputs, so an AUX parameter of 0 drives
      // none.
      b_.io.setOutput(out, level);
    }
  });
  on("INTFMON.JogNoSoftLimitsMask",
     [this, value](const SymbolWrite& w) { b_.core.m.jogNoSoftLimitMask = static_cast<int>(value(w)) & 0xFF; });
  on("INTFMON.RequestedDynamicOffsets", [this](const SymbolWrite& w) {
    auto& c = b_.core;
    // A dynamic offset is a small correction: the board limits it to +-10 mm; the axis positions include it.
    for (int i = w.first; i < w.first + w.count && i <= 3; ++i) {
      // Only the difference to the offset already in force moves the positions. With 2000 in
      // force, a write of 5000 shifts them by 3000, and a write of 50000 is cut to 10000 and
      // shifts them by 8000.
      int32_t v = static_cast<int32_t>(std::clamp<int64_t>(c.syms.getInt(w.id, i), -10000, 10000));
      c.m.joint[i - 1] += v - c.m.dynOffset[i - 1];
      c.m.tcp[i - 1] += v - c.m.dynOffset[i - 1];
      c.m.dynOffset[i - 1] = v;
    }
  });
  for (int a = 0; a < kAxes; ++a) {
    // Writing 0 clears the axis bit in zeroRequest; other values change nothing here.
    on(std::string("INTFMON.ReqZeroPrg") + kAxisLetters[a], [this, value, a](const SymbolWrite& w) {
      if (value(w) == 0) b_.core.m.zeroRequest &= ~(1 << a);
    });
    on(std::string("SYS_DATR.ActiveOriginOffset") + kAxisLetters[a],
       [this, value, a](const SymbolWrite& w) { b_.core.m.offset[a] = static_cast<int32_t>(value(w)); });
  }
  on("SYS_DATR.ActiveOriginOffsetID",
     [this, value](const SymbolWrite& w) { b_.core.m.originId = static_cast<int>(value(w)); });
  // Overrides and plasma trims come into force when their change counter changes.
  auto counted = [&](const char* name, int* seen, int* value) {
    std::string base = std::string("INTFMON.") + name;
    auto take = [this, name, value, base](int counter, const char* how) {
      auto& c = b_.core;
      *value = static_cast<int>(c.syms.getInt(c.need(base)));
      c.rec.add("override", {{"name", name}, {"value", *value}, {"counter", counter}, {"how", how}});
      overrideTaken();
    };
    on(base + "ChangeEvent", [this, seen, take](const SymbolWrite& w) {
      auto& c = b_.core;
      int counter = static_cast<int>(c.syms.getInt(w.id));
      // The test is for a difference, not an increase, so a counter that wraps or starts again is
      // taken too.
      if (counter == *seen) return;
      // The counter is not marked as seen here, so writing the same number again after the fault
      // has ended still takes the value.
      if (c.faults.active(FaultId::OverrideIgnoreCounter, w.nowMs)) return;  // the board misses the change
      *seen = counter;
      take(counter, "counter");
    });
    // A write of the value alone has no effect unless this fault is active; then it applies at
    // once under the last counter seen.
    on(base, [this, seen, take](const SymbolWrite& w) {
      if (b_.core.faults.active(FaultId::OverrideWithoutCounter, w.nowMs)) take(*seen, "without counter");
    });
  };
  Machine& m = c.m;
  for (int i = 0; i < kOverrides; ++i) counted(kOverrideNames[i], &m.overrideSeen[i], &m.overrides[i]);
  for (int i = 0; i < 4; ++i) counted(kTrimNames[i], &m.thcTrimSeen[i], &m.thcTrim[i]);
}

}  // namespace bemu

namespace bemu {

// Mode 1 gives HomeOffset, modes 0 and 4 give NaN and the others HomePosition. NaN is unequal to
// everything, itself included, so callers must test with std::isnan.
double MachineFunctions::postHomingPosition(int a) const {
  const std::string L(1, kAxisLetters[a]);
  int mode = b_.core.setting(L + "HomeMode");
  if (mode == 1) return b_.core.setting(L + "HomeOffset");
  if (mode == 0 || mode == 4) return std::nan("");
  return b_.core.setting(L + "HomePosition");
}

std::optional<Executor::Wait> MachineFunctions::homeInJob(int mask) {
  // Only the six lowest mask bits are passed on. If homing does not start, the caller gets no
  // wait.
  if (!b_.manual.startHoming(mask & 63, true)) return std::nullopt;
  return Executor::Wait{-1, [this](int64_t) { return !b_.manual.homing(); }, "homing"};
}

int32_t MachineFunctions::speedTarget() const {
  const Machine& m = b_.core.m;
  // The product is formed in 64 bits so that it cannot overflow, and the division drops fractions:
  // 1001 rpm at 50 gives 500.
  return static_cast<int32_t>(static_cast<int64_t>(m.speedProgrammed) * m.overrides[kSpindleOv] / 100);
}

void MachineFunctions::spindleSpeed(int32_t rpm, int32_t line) {
  Machine& m = b_.core.m;
  // S0 only stops the spindle's speed; beyond the machine's maximum the board refuses.
  if (rpm < 0 || rpm > b_.core.setting("SpindleMaxSpeed")) {
    b_.alarms.raiseAlarm(kAlarmSpindleSpeed, line, rpm);
    return;
  }
  m.speedProgrammed = rpm;
  // With the spindle off only the programmed speed is kept, and spindleOn works out the target
  // from it.
  if (m.spindleCW || m.spindleCCW) m.speedTarget = speedTarget();
}

std::optional<Executor::Wait> MachineFunctions::spindleOn(bool clockwise, const char* by) {
  Machine& m = b_.core.m;
  m.spindleCW = clockwise;
  m.spindleCCW = !clockwise;
  // The target must be set before spindleChange, which copies it to the actual speed when there is
  // nothing to wait for.
  m.speedTarget = speedTarget();
  b_.core.rec.add("spindle", {{"cw", m.spindleCW}, {"ccw", m.spindleCCW}, {"machine_ms", nowMs_}, {"by", by}});
  // Spin-up: SpindleStartTime in tenths of a second.
  return spindleChange(int64_t(b_.core.setting("SpindleStartTime")) * 100, "AtSpeed");
}

std::optional<Executor::Wait> MachineFunctions::spindleChange(int64_t rampMs, const char* key) {
  Machine& m = b_.core.m;
  // The ramp starts from the present actual speed, so a change in the middle of a ramp continues
  // from there without a jump.
  spindleFrom_ = m.speedActual;
  spindleStartMs_ = nowMs_;
  spindleDoneMs_ = nowMs_ + rampMs;
  // The pointer itself is kept, not a copy of the text, so key must outlive the wait, as the
  // string literals passed here do.
  spindleInput_ = b_.core.setting(std::string(key) + "InputNum") != 0 ? key : nullptr;
  // Either a ramp or a configured input makes the caller wait; with neither, the new speed holds
  // at once.
  m.waitingSpindle = spindleDoneMs_ > nowMs_ || spindleInput_;
  if (!m.waitingSpindle) {
    spindleDoneMs_ = -1;
    m.speedActual = m.speedTarget;
    return std::nullopt;
  }
  return Executor::Wait{-1, [this](int64_t) { return !b_.core.m.waitingSpindle; }, "spindle"};
}

std::optional<Executor::Wait> MachineFunctions::spindleOff(const char* by) {
  Machine& m = b_.core.m;
  // Read before the flags are cleared. If neither direction was on, for instance at a second off
  // during the run-down, the ramp and any wait end at once with speed 0.
  bool was = m.spindleCW || m.spindleCCW;
  m.spindleCW = m.spindleCCW = false;
  m.speedTarget = 0;
  b_.core.rec.add("spindle", {{"cw", false}, {"ccw", false}, {"machine_ms", nowMs_}, {"by", by}});
  if (!was) {
    spindleDoneMs_ = -1;
    spindleInput_ = nullptr;
    m.waitingSpindle = false;
    m.speedActual = 0;
    return std::nullopt;
  }
  return spindleChange(int64_t(b_.core.setting("SpindleStartTime")) * 100, "ZeroSpeed");
}

// Drops everything at once without a ramp. Clearing waitingSpindle also releases a job that waits
// for the spindle.
void MachineFunctions::spindleAndCoolantOff() {
  Machine& m = b_.core.m;
  m.spindleCW = m.spindleCCW = m.flood = m.mist = false;
  m.speedTarget = m.speedActual = 0;
  m.waitingSpindle = false;
  spindleDoneMs_ = -1;
  spindleInput_ = nullptr;
}

void MachineFunctions::takeTool(const CanonCommand& c) {
  Machine& m = b_.core.m;
  // slot, tool id, tool type, diameter; type 5: parameters 1-3; other types: Z offset, parameters 1-3
  m.slotId = c.arg(0);
  m.toolId = c.arg(1);
  m.activeToolType = c.arg(2);
  // Type 5 has no Z offset, so its parameters start at argument 4 instead of 5. They are divided
  // by 10 and rounded: 1235 becomes 124.
  size_t first = c.arg(2) == 5 ? 4 : 5;
  for (int i = 0; i < 3; ++i)
    m.toolParams[i] = static_cast<int32_t>(std::lround(c.arg(first + static_cast<size_t>(i)) / 10.0));
  // 1 stands for an empty spindle and 2 for one with a tool; changeTool sets 0 while the collet is
  // open.
  m.spindleStatus = m.toolId == 0 ? 1 : 2;
  b_.core.rec.add("tool", {{"tool", m.toolId}, {"slot", m.slotId}, {"type", m.activeToolType}});
}

void MachineFunctions::toolInSpindle(const CanonCommand& c) { takeTool(c); }

std::optional<Executor::Wait> MachineFunctions::changeTool(const CanonCommand& c) {
  Machine& m = b_.core.m;
  b_.core.setState(kChangeTool, "tool change");
  m.changeToolRequest = true;
  m.spindleStatus = 0;  // collet open
  // The end time comes from nowMs_ but is compared with the time given to the wait, so both must
  // use the same clock.
  const int64_t until = nowMs_ + m.toolChangeMs;
  return Executor::Wait{-1,
                        [this, c, until](int64_t now) {
                          if (now < until) return false;
                          takeTool(c);
                          b_.core.m.changeToolRequest = false;
                          b_.core.setState(kRun, "tool changed");
                          return true;
                        },
                        "tool change"};
}

void MachineFunctions::sample(int64_t machineMs) {
  nowMs_ = machineMs;
  Machine& m = b_.core.m;
  if (spindleDoneMs_ < 0 && !spindleInput_) return;
  // With an at-speed (zero-speed) input the wait ends when the input says so, whatever the ramp.
  const bool over = spindleInput_ ? b_.requests.mappedInputActive(spindleInput_) : nowMs_ >= spindleDoneMs_;
  // If the ramp ends before the input reports, the speed stays at the target while waitingSpindle
  // remains set.
  if (over || nowMs_ >= spindleDoneMs_) {
    m.speedActual = m.speedTarget;
    spindleDoneMs_ = -1;
  } else {
    // The actual speed ramps linearly over the spin-up or spin-down.
    double f = double(nowMs_ - spindleStartMs_) / double(std::max<int64_t>(1, spindleDoneMs_ - spindleStartMs_));
    // From 0 to 10000 over 3500 ms, the speed 1400 ms after the start is 4000.
    m.speedActual = static_cast<int32_t>(std::lround(spindleFrom_ + (m.speedTarget - spindleFrom_) * f));
  }
  if (over) {
    m.waitingSpindle = false;
    spindleInput_ = nullptr;
  }
}

bool MachineFunctions::stopActivity() { return b_.manual.stop(); }

void MachineFunctions::overrideTaken() {
  Machine& m = b_.core.m;
  // The spindle override applies to the speed target; feed and rapid reach the path each sample.
  if (m.spindleCW || m.spindleCCW) {
    m.speedTarget = speedTarget();
    // During a ramp only the target changes and sample leads the speed to it; otherwise the actual
    // speed follows at once.
    if (spindleDoneMs_ < 0 && !spindleInput_) m.speedActual = m.speedTarget;
  }
}

// Still true after the ramp has ended, as long as the input has not reported.
bool MachineFunctions::busy() const { return spindleDoneMs_ >= 0 || spindleInput_; }

}  // namespace bemu
