// Control requests of the board model: the table of those the board serves, its status and
// the conditions of the wait request.
#include "board.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace bemu {

namespace {

// Kept as 64-bit values so that range checks happen before a number is narrowed to 32 bits.
constexpr int64_t kInt32Min = INT32_MIN, kInt32Max = INT32_MAX;

// Machine values a test may script; scalars take 32-bit integers.
struct MachineArray {
  // The key is both the JSON name in the request and the name the lookup compares.
  const char* key;
  // Returns the first element of the array in the given Machine. The pointer carries no length, so
  // count has to match the real array.
  int32_t* (*field)(Machine&);
  // Passed to a.integers() as the limit on the list, which keeps the copy loop of the machine
  // command inside the array.
  size_t count;
};
struct MachineScalar {
  const char* key;
  // The range is checked before set runs, and set only narrows the number. A new entry therefore
  // needs bounds that fit the type of its field.
  int64_t lo, hi;
  void (*set)(Machine&, int64_t);
};

// The machine command searches this table by key, so an entry here is all that a further array
// needs. The lambdas capture nothing, which lets them be stored as plain function pointers.
const MachineArray kMachineArrays[] = {
    {"joint", [](Machine& m) { return m.joint; }, kAxes},
    {"tcp", [](Machine& m) { return m.tcp; }, 3},
    {"offset", [](Machine& m) { return m.offset; }, kAxes},
    {"target", [](Machine& m) { return m.target; }, kAxes},
    {"target_tcp", [](Machine& m) { return m.targetTcp; }, 3},
    {"velocity", [](Machine& m) { return m.velocity; }, kAxes},
    {"tool_offset", [](Machine& m) { return m.toolOffset; }, 3},
    {"dynamic_offset", [](Machine& m) { return m.dynOffset; }, 3},
    {"homing_correction", [](Machine& m) { return m.homingCorrection; }, kAxes},
    {"hard_travel_min", [](Machine& m) { return m.hardMin; }, kAxes},
    {"hard_travel_max", [](Machine& m) { return m.hardMax; }, kAxes},
};

// The masks end at 63, six bits. file_crc accepts the signed and the unsigned spelling of a 32-bit
// value, so -1 and 0xFFFFFFFF store the same number.
const MachineScalar kMachineScalars[] = {
    {"tool_id", 0, 0x7FFF, [](Machine& m, int64_t v) { m.toolId = static_cast<int>(v); }},
    {"slot_id", 0, 0x7FFF, [](Machine& m, int64_t v) { m.slotId = static_cast<int>(v); }},
    {"origin_id", 0, 15, [](Machine& m, int64_t v) { m.originId = static_cast<int>(v); }},
    {"feed_target", kInt32Min, kInt32Max, [](Machine& m, int64_t v) { m.feedTarget = static_cast<int32_t>(v); }},
    {"gcode_line", kInt32Min, kInt32Max, [](Machine& m, int64_t v) { m.gcodeLine = static_cast<int32_t>(v); }},
    {"gcode_id", kInt32Min, kInt32Max, [](Machine& m, int64_t v) { m.gcodeId = static_cast<int32_t>(v); }},
    {"speed_target", kInt32Min, kInt32Max, [](Machine& m, int64_t v) { m.speedTarget = static_cast<int32_t>(v); }},
    {"speed_actual", kInt32Min, kInt32Max, [](Machine& m, int64_t v) { m.speedActual = static_cast<int32_t>(v); }},
    {"speed_programmed", kInt32Min, kInt32Max,
     [](Machine& m, int64_t v) { m.speedProgrammed = static_cast<int32_t>(v); }},
    {"feed_programmed", kInt32Min, kInt32Max,
     [](Machine& m, int64_t v) { m.feedProgrammed = static_cast<int32_t>(v); }},
    {"feed_reference", kInt32Min, kInt32Max, [](Machine& m, int64_t v) { m.feedReference = static_cast<int32_t>(v); }},
    {"tool_type", kInt32Min, kInt32Max, [](Machine& m, int64_t v) { m.activeToolType = static_cast<int>(v); }},
    {"homed_mask", 0, 63, [](Machine& m, int64_t v) { m.homedMask = static_cast<int>(v); }},
    {"homing_input", 0, 63, [](Machine& m, int64_t v) { m.homingInput = static_cast<int>(v); }},
    {"zero_request", 0, 63, [](Machine& m, int64_t v) { m.zeroRequest = static_cast<int>(v); }},
    // 0 collet open, 1 closed without a tool-holder, 2 holder locked
    {"spindle_status", 0, 2, [](Machine& m, int64_t v) { m.spindleStatus = static_cast<int>(v); }},
    {"tool_change_ms", 0, 600000, [](Machine& m, int64_t v) { m.toolChangeMs = static_cast<int>(v); }},
    {"file_crc", kInt32Min, 0xFFFFFFFFll,
     [](Machine& m, int64_t v) { m.fileCrc = static_cast<int32_t>(static_cast<uint32_t>(v)); }},
};

}  // namespace

// Builds a fresh table on each call: a name, a handler and a help text per command. The handlers
// capture this, so a table must not be used after its Board is gone. The constructor also
// dispatches through it, once the parts are built and have registered their writes.
std::vector<ControlCommand> Board::controlCommands() {
  std::vector<ControlCommand> t;
  t.push_back({"get",
               [this](const ControlArgs& a, int64_t now) {
                 int id = core.syms.find(a.text("symbol"));
                 // Timers are refused with the same message as a missing symbol, here and in set.
                 if (id < 0 || core.syms.def(id).isTimer()) throw ControlError("unknown symbol");
                 const auto& d = core.syms.def(id);
                 // Monitor values are computed, so they are brought up to date before the symbol
                 // is read.
                 buildMonitor(now);
                 int index = a.integer32("index", 1, d.capacity, 1);
                 // Without a count, an array is read whole, but an array with an explicit index
                 // gives one element, as does a scalar.
                 int count = a.integer32("count", 0, d.capacity, d.isArray() ? (a.has("index") ? 1 : d.count) : 1);
                 // The last element touched is index + count - 1: with a capacity of 10, index 8
                 // and count 3 end at 10 and pass, while count 4 would end at 11. The sum is
                 // formed in 64 bits.
                 if (static_cast<int64_t>(index) + count - 1 > d.capacity) throw ControlError("index out of range");
                 json values = this->values(id, index, count);
                 json out = controlOk({{"type", typeName(d.type())}, {"values", values}});
                 // A count of 0 is allowed and gives an empty list, so there may be no first value
                 // to repeat here.
                 if (!d.isArray() && !values.empty()) out["value"] = values[0];
                 return out;
               },
               "{symbol, index?, count?}: value(s) of a board symbol as the board holds them"});
  t.push_back({"set",
               [this](const ControlArgs& a, int64_t now) {
                 int id = core.syms.find(a.text("symbol"));
                 if (id < 0 || core.syms.def(id).isTimer()) throw ControlError("unknown symbol");
                 const auto& d = core.syms.def(id);
                 if (id == core.ids.monitorO)
                   throw ControlError("INTFMON.MonitorO is computed; use machine or monitor");
                 std::vector<double> values;
                 // If a request carries both forms, values wins and value is ignored.
                 if (a.has("values"))
                   values = a.numbers("values", -1e300, 1e300, static_cast<size_t>(d.capacity));
                 else if (a.has("value"))
                   values = {a.number("value", -1e300, 1e300)};
                 else
                   throw ControlError("set needs value or values");
                 int index = a.integer32("index", 1, d.capacity, 1);
                 if (static_cast<int64_t>(index) + static_cast<int64_t>(values.size()) - 1 > d.capacity)
                   throw ControlError("index out of range");
                 // This stores straight into the symbols and does not pass through afterWrite(),
                 // so no write handler runs. The branches below do the follow-up that a set from
                 // the board's side needs.
                 for (size_t i = 0; i < values.size(); ++i) core.syms.set(id, values[i], index + static_cast<int>(i));
                 // Values that the board model keeps apart follow the symbol.
                 if (core.isSysEdit(id)) {
                   // The live settings are kept apart from the edit symbols, so they have to be
                   // taken over after the write.
                   settings.takeSymbolsAsLive();
                 } else if (id == core.ids.command) {
                   // Read back from the store rather than taken from the request, so the settings
                   // part gets the integer that the symbol now holds.
                   settings.setCommandValue(static_cast<int>(core.syms.getInt(id)));
                 } else if (id == core.ids.syncro || id == core.ids.in || id == core.ids.out || id == core.ids.total) {
                   job.adoptSymbol(id);
                 } else if (d.name.rfind("INTFMON.ReqZeroPrg", 0) == 0 && d.name.size() == 19) {
                   // A length of 19 is the 18 characters of the prefix plus one axis letter, so
                   // longer names with the same start are left alone. A last character outside the
                   // axis letters changes nothing.
                   if (const char* p = std::strchr(kAxisLetters, d.name.back())) {
                     // The position of the letter is the bit number: the third axis letter gives 1
                     // << 2, which is 4.
                     int bit = 1 << (p - kAxisLetters);
                     if (core.syms.getInt(id) != 0)
                       core.m.zeroRequest |= bit;
                     else
                       core.m.zeroRequest &= ~bit;
                   }
                 }
                 if (d.name.rfind("I_O.", 0) == 0) {
                   // The I/O part adopts the new array first, and only then are the requests told
                   // that inputs changed.
                   io.adoptStateArray(id);
                   requests.inputsChanged(now);
                 }
                 core.rec.add("control_set", {{"symbol", d.name}, {"index", index}, {"values", values}});
                 return controlOk();
               },
               "{symbol, index?, values | value}: write a board symbol from the board's side"});
  t.push_back({"state",
               [this](const ControlArgs& a, int64_t) {
                 // A request with hold alone switches the hold and leaves the state as it is. As
                 // soon as a state or value is present, the full path below applies.
                 if (a.has("hold") && !a.has("state") && !a.has("value")) {
                   core.m.holdState = a.flag("hold");
                   return controlOk({{"state", stateName(core.m.state)}});
                 }
                 int s = -1;
                 if (a.has("state"))
                   s = stateFromName(a.text("state"));
                 else if (a.has("value"))
                   s = a.integer32("value", 0, 255);
                 // Catches both a request without state or value and a name that stateFromName()
                 // does not know.
                 if (s < 0) throw ControlError("state must be a state name or a byte value");
                 bool hold = a.flag("hold", false);
                 // The hold is lifted before the change so that an earlier one cannot keep the old
                 // state. Since hold defaults to false, a new state without it also ends an
                 // earlier hold.
                 core.m.holdState = false;
                 core.setState(s, "control");
                 core.m.holdState = hold;
                 return controlOk({{"state", stateName(core.m.state)}});
               },
               "{state | value, hold?}: force the machine state; hold keeps it until released"});
  t.push_back({"mode",
               [this](const ControlArgs& a, int64_t) {
                 int v = a.integer32("value", 0, 255);
                 // -1 means no override. Asking for mode 3 while the application runs drops the
                 // override instead of pinning it, so the reported mode follows the board again. A
                 // reboot clears it too.
                 core.modeOverride = v == 3 && core.appRunning ? -1 : v;
                 core.rec.add("mode", {{"mode", v}, {"why", "control"}});
                 return controlOk({{"mode", core.runMode()}});
               },
               "{value}: the run mode that IS reports"});
  t.push_back({"machine",
               [this](const ControlArgs& a, int64_t) {
                 // Keys are applied one at a time, so if a later key is refused, the ones before
                 // it stay in force, and neither the record nor the limit check below is reached.
                 for (auto& item : a.raw().items()) {
                   // Named copies rather than a structured binding: clang 14 (the fuzzing build) cannot capture one.
                   const std::string& k = item.key();
                   const auto& v = item.value();
                   // The command name travels in the same object as the values; the constructor
                   // adds it as well.
                   if (k == "cmd") continue;
                   try {
                     if (k == "homed") {
                       // True marks the enabled axes as homed, not all axes; false clears the
                       // whole mask.
                       core.m.homedMask = a.flag("homed") ? core.enabledAxesMask() : 0;
                     } else if (k == "start_allowed" || k == "parameters_update_allowed") {
                       // null releases the forced value
                       bool force = !v.is_null();
                       // The && keeps a null from being read as a flag. A null therefore gives
                       // force false and value false, while an explicit false gives force true and
                       // value false.
                       bool value = force && a.flag(k.c_str());
                       (k == "start_allowed" ? core.m.forceStartAllowed : core.m.forceParamsAllowed) = force;
                       (k == "start_allowed" ? core.m.startAllowedValue : core.m.paramsAllowedValue) = value;
                     } else if (const auto* arr = [&]() -> const MachineArray* {
                                  // Looks the key up inside the condition, so the entry found is
                                  // at hand in the branch. A null result passes the key on to the
                                  // scalar table.
                                  for (const auto& x : kMachineArrays)
                                    if (k == x.key) return &x;
                                  return nullptr;
                                }()) {
                       auto values = a.integers(arr->key, kInt32Min, kInt32Max, arr->count);
                       int32_t* dst = arr->field(core.m);
                       // Only as many elements as the request lists are written; the rest of the
                       // array keeps its values.
                       for (size_t i = 0; i < values.size(); ++i) dst[i] = static_cast<int32_t>(values[i]);
                     } else if (const auto* sc = [&]() -> const MachineScalar* {
                                  for (const auto& x : kMachineScalars)
                                    if (k == x.key) return &x;
                                  return nullptr;
                                }()) {
                       // The range comes from the table entry, so a value outside it throws before
                       // the setter touches the machine.
                       sc->set(core.m, a.integer(sc->key, sc->lo, sc->hi));
                     } else {
                       throw ControlError("unknown machine value " + k);
                     }
                   } catch (const ControlError& e) {
                     std::string what = e.what();
                     // An unknown key already names itself in its message, so that error passes
                     // unchanged. Others get the key put in front, as in "bad value for joint:
                     // ...".
                     if (what.rfind("unknown", 0) == 0) throw;
                     throw ControlError("bad value for " + k + ": " + what);
                   }
                 }
                 core.rec.add("machine", a.raw());
                 limits.check();  // scripted positions or travel ends may stand on a limit now
                 return controlOk();
               },
               "{joint, tcp, offset, ..., hard_travel_min/max, tool_change_ms, spindle_status, homed, start_allowed}: "
               "script machine values"});
  t.push_back({"monitor",
               [this](const ControlArgs& a, int64_t) {
                 const std::string op = a.text("op", "set");
                 // Handled before the index is read, because clear concerns all words and needs
                 // none.
                 if (op == "clear") {
                   core.m.raw.clear();
                   return controlOk();
                 }
                 int index = a.integer32("index", 1, 196);
                 if (op == "release") {
                   core.m.raw.erase(index);
                   return controlOk();
                 }
                 // Without a mask all 32 bits are scripted. Signed and unsigned spellings are both
                 // accepted, so -1 and 0xFFFFFFFF are the same mask.
                 uint32_t mask = static_cast<uint32_t>(a.integer("mask", kInt32Min, 0xFFFFFFFFll, 0xFFFFFFFFll));
                 uint32_t value = static_cast<uint32_t>(a.integer("value", kInt32Min, 0xFFFFFFFFll));
                 // A new entry replaces the earlier one for that word; masks are not merged.
                 // Scripting mask 1 and then mask 2 leaves only mask 2.
                 core.m.raw[index] = {mask, value};
                 return controlOk();
               },
               "{index, value, mask? | op: release, clear}: script bits of a monitor word"});
  // Alarms and warnings share one handler; the flag picks alarms when true and warnings when
  // false.
  t.push_back({"alarm", [this](const ControlArgs& a, int64_t) { return alarms.control(a, true); },
               "{op: raise | clear | clear_history, code, info1, info2, epoch}: current alarms and history"});
  t.push_back({"warning", [this](const ControlArgs& a, int64_t) { return alarms.control(a, false); },
               "{op, code, info1, info2, epoch}: current warnings and history"});
  t.push_back({"identity",
               [this](const ControlArgs& a, int64_t) {
                 bool now = a.flag("now", false);
                 // Without now, the copy starts from an identity that is already pending, so
                 // several requests before one reboot add up. With now, it starts from the current
                 // one and leaves the pending one waiting.
                 Identity next = now ? core.ident : (core.pendingIdentSet ? core.pendingIdent : core.ident);
                 std::string e;
                 // The changes go into a copy, so a refused value leaves both the current and the
                 // pending identity as they were.
                 if (!next.apply(a.raw(), &e)) throw ControlError(e);
                 if (now) {
                   core.ident = next;
                   // Saved at once, as no reboot follows to do it; a pending identity is saved by
                   // completeReboot().
                   retentive.save();
                 } else {
                   core.pendingIdent = next;
                   core.pendingIdentSet = true;
                 }
                 return controlOk({{"identity", core.ident.toJson()},
                                   {"pending", core.pendingIdentSet ? core.pendingIdent.toJson() : json()}});
               },
               "{key: value..., now?}: identity values, in force at the next reboot unless now"});
  t.push_back({"settings", [this](const ControlArgs& a, int64_t) { return settings.control(a); },
               "{op: get | set | crc | defaults | alter_on_write, name | array, value(s), index}: board settings"});
  t.push_back({"transfer", [this](const ControlArgs& a, int64_t) { return job.control(a); },
               "{}: the received transfer: blocks, stream, total block history"});
  t.push_back({"table",
               [this](const ControlArgs&, int64_t) {
                 return controlOk({{"text", core.syms.tableText()}});
               },
               "{}: the symbol table text answered to UA"});
  t.push_back({"job", [this](const ControlArgs& a, int64_t now) { return controlJob(a, now); },
               "{op: run, words | commands | file}: run a program by hand, as if transferred; {op: status}"});
  t.push_back({"probe", [this](const ControlArgs& a, int64_t) { return requests.controlProbe(a); },
               "{model: {surface_z (mm), never}}: where the probe trips"});
  t.push_back(
      {"scan", [this](const ControlArgs& a, int64_t) { return scan.control(a); },
       "{model?: {kind: plane, z} | {kind: sphere_cap, center: [x, y], radius, top, base?} | {kind: table, "
       "origin: [x, y], step: [dx, dy], heights: [[...], ...]} (mm)}: the scanned surface; the scan's counters"});
  t.push_back({"plasma", [this](const ControlArgs& a, int64_t) { return plasma.control(a); },
               "{model?: {voltage, piercing_delay, piercing_height, working_height, noise, arc_ok_delay_ms, arc_ok, "
               "anti_collision, torch_up, torch_down; shown directly: reference, actual, phase, reason, mode, thc, "
               "torch}, op?: release}: the plasma torch and its THC"});
  t.push_back({"request", [this](const ControlArgs& a, int64_t now) { return requests.controlRequest(a, now); },
               "{flag: job_start | job_continue | resume | change_tool | macro, value?, hold_ms?}: a board request"});
  t.push_back({"input", [this](const ControlArgs& a, int64_t now) { return requests.controlInput(a, now); },
               "{digital | analog | mpg | jog_controller: n, value} or {encoder: count}: a physical input level, a "
               "hand-wheel count"});
  t.push_back({"zero_request", [this](const ControlArgs& a, int64_t) { return requests.controlZeroRequest(a); },
               "{axis}: a board-side zero request"});
  t.push_back({"user_request", [this](const ControlArgs& a, int64_t) { return requests.controlUserRequest(a); },
               "{kind: message | media, id, window_type, args}: raise an operator request without a program"});
  // These parts append their own commands to the same table.
  fieldBus.addControlCommands(t);
  udp.addControlCommands(t);
  return t;
}

// Turns one of three sources into a list of 32-bit words and hands it to the job part. If several
// are given, words comes before commands and commands before file. An error in any source throws
// before runLocal(), so no part of a bad program starts.
json Board::controlJob(const ControlArgs& a, int64_t now) {
  const std::string op = a.text("op", "status");
  if (op == "status") return controlOk({{"executor", executor.status()}, {"job", JobControl::jobName(job.job())}});
  if (op != "run") throw ControlError("job op is run or status");
  std::vector<int32_t> words;
  if (a.has("words")) {
    // Words may be written signed or unsigned: 0xFFFFFFFF and -1 give the same word.
    for (int64_t w : a.integers("words", INT32_MIN, 0xFFFFFFFFll, RequestLimits::kMaxElements))
      words.push_back(static_cast<int32_t>(static_cast<uint32_t>(w)));
  } else if (a.has("commands")) {
    // [[name, values...], ...] in millimetres, degrees, mm/min and seconds; line n for the n-th command.
    const json& list = a.raw().at("commands");
    if (!list.is_array() || list.empty()) throw ControlError("commands must be a list of [name, values...]");
    CanonWriter w(words);
    w.command(kCmdInitCanon, 0, 0, {1, 9});
    uint32_t line = 0;
    for (const auto& cmd : list) {
      if (!cmd.is_array() || cmd.empty() || !cmd[0].is_string()) throw ControlError("a command is [name, values...]");
      std::vector<double> values;
      // Starts at 1 because element 0 is the command name.
      for (size_t i = 1; i < cmd.size(); ++i) values.push_back(ControlArgs::toNumber(cmd[i], -1e9, 1e9, "value"));
      std::vector<int32_t> args;
      std::string error;
      if (!encodeCanonText(cmd[0].get<std::string>(), values, args, &error)) throw ControlError(error);
      ++line;
      w.command(canonCodeByName(cmd[0].get<std::string>())->code, line, line * 32 + 1, args);
    }
  } else if (a.has("file")) {
    // A stream file as the compiler writes it: 32-bit words, least significant byte first.
    const std::string path = a.text("file");
    // At most 256 MiB are read: a device or a growing file cannot make the board read for ever.
    constexpr size_t kMaxFile = 256u << 20;
    std::ifstream f(path, std::ios::binary);
    if (!f) throw ControlError("cannot read " + path);
    std::vector<char> bytes;
    char chunk[65536];
    // The last read usually comes up short and reports failure although it delivered bytes, so
    // gcount() decides whether there is a tail to keep.
    while (f.read(chunk, sizeof chunk) || f.gcount() > 0) {
      bytes.insert(bytes.end(), chunk, chunk + f.gcount());
      // Checked after each chunk, so the buffer passes the limit by no more than one chunk of 64
      // KiB.
      if (bytes.size() > kMaxFile) throw ControlError(path + " is larger than 256 MiB");
    }
    words.reserve(bytes.size() / 4);
    // A remainder of one to three bytes is dropped: a file of 10 bytes gives two words.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + i);
      // Put together byte by byte, so the result does not depend on the byte order of the host: 01
      // 02 00 00 gives 513.
      words.push_back(
          static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24));
    }
  } else {
    throw ControlError("job run needs words, commands or a file");
  }
  job.runLocal(std::move(words), now);
  return controlOk({{"executor", executor.status()}});
}

json Board::status(int64_t now) {
  // Status refreshes the monitor block as well, which is why it is not const.
  buildMonitor(now);
  Identity id = core.effectiveIdentity(now);
  const Machine& m = core.m;
  json transfer = job.status();
  return json{{"mode", core.runMode()},
              {"application_running", core.appRunning},
              {"application_installed", core.appInstalled},
              {"rebooting", core.rebooting},
              {"state", stateName(m.state)},
              {"state_byte", m.state},
              {"homed_mask", m.homedMask},
              {"start_allowed", core.startAllowed()},
              {"parameters_update_allowed", paramsUpdateAllowed()},
              {"run_invalidation", m.runInvalidation},
              {"job",
               {{"state", JobControl::jobName(job.job())},
                {"execution_state", m.jobExec},
                {"line", m.gcodeLine},
                {"id", m.gcodeId}}},
              {"transfer", transfer},
              {"settings",
               {{"command", settings.commandValue()},
                {"phase", SettingsExchange::phaseName(settings.phase())},
                {"crc", core.live.crc()}}},
              {"executor", executor.status()},
              {"read_failures", protocol.readFailures()},
              {"machine_ms", machineMs_},
              {"alarms", alarms.list(true).current.size()},
              {"warnings", alarms.list(false).current.size()},
              {"identity", id.toJson()},
              {"uptime_ms", now - core.bootMs}};
}

// Splits at the first '=' and compares the left side with the board as it is now; it does not wait
// itself. An example is symbol:NAME[3]=5, which asks whether element 3 equals 5.
bool Board::condition(const std::string& expr) {
  auto eq = expr.find('=');
  if (eq == std::string::npos) throw ControlError("condition needs '='");
  const std::string key = expr.substr(0, eq), val = expr.substr(eq + 1);
  auto number = [](const std::string& text, double& out) {
    char* e = nullptr;
    out = std::strtod(text.c_str(), &e);
    // The whole text has to be a finite number: an empty text, 12abc, inf and nan are refused.
    return !text.empty() && *e == 0 && std::isfinite(out);
  };
  if (key == "state") {
    int s = stateFromName(val);
    double v = 0;
    if (s < 0) {
      // Names are tried first, then a whole number from 0 to 255, so states without a name can be
      // awaited too.
      if (!number(val, v) || v < 0 || v > 255 || v != std::trunc(v)) throw ControlError("unknown state " + val);
      s = static_cast<int>(v);
    }
    return core.m.state == s;
  }
  // Compared as text, so 3 matches mode 3 but 03 does not.
  if (key == "mode") return std::to_string(core.runMode()) == val;
  if (key == "connected") return (core.connected ? "true" : "false") == val;
  if (key == "rebooting") return (core.rebooting ? "true" : "false") == val;
  if (key == "transfer") {
    int s = JobControl::syncroFromName(val);
    // A misspelt transfer name throws, whereas the job and settings conditions below simply stay
    // false for a name they do not have.
    if (s < 0) throw ControlError("transfer is idle, requested, running or done");
    return job.syncro() == s;
  }
  if (key == "job") return val == JobControl::jobName(job.job());
  if (key == "settings") {
    // Indexed by the numeric value of the phase, so the order here must follow the phase
    // enumeration, and a new phase needs a name here.
    static const char* names[] = {"idle", "read_requested", "read", "write", "applying", "done"};
    return val == names[static_cast<int>(settings.phase())];
  }
  if (key.rfind("symbol:", 0) == 0) {
    std::string ref = key.substr(7);
    int index = 1;
    // Without brackets the first element is compared, since indices start at 1.
    if (auto b = ref.find('['); b != std::string::npos) {
      double v = 0;
      auto close = ref.find(']', b);
      if (close == std::string::npos || !number(ref.substr(b + 1, close - b - 1), v) || v < 1 || v > 65535)
        throw ControlError("bad index in " + ref);
      // A fraction is cut off, so [2.7] means element 2.
      index = static_cast<int>(v);
      ref = ref.substr(0, b);
    }
    int id = core.syms.find(ref);
    if (id < 0) throw ControlError("unknown symbol " + ref);
    // No time is passed in, so the clock is read here; without the refresh a monitor symbol could
    // show old values.
    buildMonitor(monoMs());
    double want = 0;
    if (!number(val, want)) throw ControlError("bad value " + val);
    // The comparison is exact: 2 matches a stored 2.0 but not 2.0001.
    return core.syms.get(id, index) == want;
  }
  throw ControlError("unknown condition " + key);
}

}  // namespace bemu
