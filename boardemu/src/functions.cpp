#include "functions.h"

#include "board.h"

#include <algorithm>

namespace bemu {

namespace {

const char* const kOverrideNames[kOverrides] = {"JogOverride",         "SpindleOverride",      "FastOverride",
                                                "FeedOverride",        "XFwOverride",          "XBwOverride",
                                                "PlasmaPowerOverride", "PlasmaVoltageOverride"};
const char* const kTrimNames[] = {"THCVoltageProgrammedOffset", "THCPiercingDelayOffset", "THCPiercingHeightOffset",
                                  "THCWorkingHeightOffset"};

}  // namespace

void MachineFunctions::registerWrites() {
  auto& c = b_.core;
  auto on = [&](const std::string& name, WriteHandler h) { b_.writes.on(c.need(name), std::move(h)); };
  auto value = [this](const SymbolWrite& w) { return b_.core.syms.getInt(w.id, w.first); };
  auto flagInto = [&](const char* name, bool Machine::*field) {
    on(name, [this, value, field](const SymbolWrite& w) { b_.core.m.*field = value(w) != 0; });
  };

  on("INTFMON.StartHoming", [this, value](const SymbolWrite& w) {
    int mask = static_cast<int>(value(w)) & 63;
    int s = b_.core.m.state;
    bool taken = (s == kIdle || s == kLimit) && mask != 0;
    if (taken) homeAxes(mask);
    b_.commandDone(w, taken, taken ? "axes homed" : "not in idle or limit");
  });
  on("INTFMON.GoToCommand", [this, value](const SymbolWrite& w) {
    auto& c = b_.core;
    int mask = static_cast<int>(value(w)) & 63;
    int target = c.need("INTFMON.GoToPositions");
    bool taken = c.m.state == kIdle && mask != 0;
    if (taken)
      for (int a = 0; a < kAxes; ++a)
        if (mask & (1 << a)) c.m.joint[a] = static_cast<int32_t>(c.syms.getInt(target, a + 1));
    for (int a = 0; a < 3; ++a) c.m.tcp[a] = c.m.joint[a] - c.m.toolOffset[a];
    b_.commandDone(w, taken, taken ? "positions reached" : "not in idle");
  });
  on("INTFMON.StartScan3D", [this, value](const SymbolWrite& w) {
    if (value(w) != 0) b_.commandDone(w, false, "scanning is not available on this board");
  });
  for (const char* name : {"INTFMON.SpindleCW", "INTFMON.SpindleCCW"}) {
    const bool cw = std::string(name) == "INTFMON.SpindleCW";
    on(name, [this, value, cw](const SymbolWrite& w) {
      auto& c = b_.core;
      bool on = value(w) != 0;
      (cw ? c.m.spindleCW : c.m.spindleCCW) = on;
      if (on) {
        (cw ? c.m.spindleCCW : c.m.spindleCW) = false;
        c.syms.set(c.need(cw ? "INTFMON.SpindleCCW" : "INTFMON.SpindleCW"), 0);
      }
      c.rec.add("spindle", {{"cw", c.m.spindleCW}, {"ccw", c.m.spindleCCW}, {"mono_ms", w.nowMs}});
    });
  }
  flagInto("INTFMON.Mist", &Machine::mist);
  flagInto("INTFMON.Flood", &Machine::flood);
  flagInto("INTFMON.PlasmaTorch", &Machine::plasmaTorch);
  flagInto("INTFMON.THCDisable", &Machine::thcDisable);
  on("INTFMON.AuxOutput", [this](const SymbolWrite& w) {
    auto& c = b_.core;
    for (int i = w.first; i < w.first + w.count; ++i) {
      uint32_t bit = 1u << (i - 1);
      if (c.syms.getInt(w.id, i) != 0)
        c.m.auxOutputs |= bit;
      else
        c.m.auxOutputs &= ~bit;
    }
  });
  on("INTFMON.JogNoSoftLimitsMask",
     [this, value](const SymbolWrite& w) { b_.core.m.jogNoSoftLimitMask = static_cast<int>(value(w)) & 0xFF; });
  on("INTFMON.RequestedDynamicOffsets", [this](const SymbolWrite& w) {
    auto& c = b_.core;
    // A dynamic offset is a small correction: the board limits it to +-10 mm.
    for (int i = w.first; i < w.first + w.count && i <= 3; ++i)
      c.m.dynOffset[i - 1] = static_cast<int32_t>(std::clamp<int64_t>(c.syms.getInt(w.id, i), -10000, 10000));
  });
  for (int a = 0; a < kAxes; ++a) {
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
    on(base + "ChangeEvent", [this, name, seen, value, base](const SymbolWrite& w) {
      auto& c = b_.core;
      int counter = static_cast<int>(c.syms.getInt(w.id));
      if (counter == *seen) return;
      *seen = counter;
      *value = static_cast<int>(c.syms.getInt(c.need(base)));
      c.rec.add("override", {{"name", name}, {"value", *value}, {"counter", counter}});
    });
  };
  Machine& m = c.m;
  for (int i = 0; i < kOverrides; ++i) counted(kOverrideNames[i], &m.overrideSeen[i], &m.overrides[i]);
  for (int i = 0; i < 4; ++i) counted(kTrimNames[i], &m.thcTrimSeen[i], &m.thcTrim[i]);
}

void MachineFunctions::homeAxes(int mask) {
  auto& c = b_.core;
  int done = 0;
  for (int a = 0; a < kAxes; ++a) {
    if (!(mask & (1 << a)) || !(c.enabledAxesMask() & (1 << a))) continue;
    std::string L(1, kAxisLetters[a]);
    int mode = c.setting(L + "HomeMode");
    if (mode == 0) continue;
    int32_t pos = c.m.joint[a];
    if (mode == 1)
      pos = c.setting(L + "HomeOffset");
    else if (mode != 4)
      pos = c.setting(L + "HomePosition");
    c.m.joint[a] = pos;
    if (a < 3) c.m.tcp[a] = pos - c.m.toolOffset[a];
    done |= 1 << a;
  }
  c.m.homedMask |= done;
  if (done) c.advanceRunInvalidation();
  c.rec.add("homing", {{"mask", mask}, {"homed", done}, {"all_homed", c.startAllowed()}});
}

}  // namespace bemu
