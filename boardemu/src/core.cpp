/*
 * Holds the state that the parts of the board share and answers the rules they ask about it. The
 * constructor builds the symbol table, resolves the ids used later and applies the mode option.
 * After that the queries derive their answers on each call from the live settings, the machine
 * model and the active faults, without caching, so a changed setting counts at once. State changes
 * made through setState also leave an entry in the record.
 */
#include "core.h"

#include <ctime>
#include <stdexcept>

namespace bemu {

namespace {
// The position is the state number, so the order is fixed: stateName(3) gives "idle",
// stateFromName("idle") gives 3, and 16 is already "unknown".
const char* const kStateNames[] = {
    "init",        "init_field_bus", "alarm",           "idle",         "homing", "jog",
    "run",         "pause",          "limit",           "measure_tool", "scan",   "safety_idle",
    "change_tool", "safety",         "wait_main_power", "retract"};
constexpr int kStateCount = sizeof(kStateNames) / sizeof(kStateNames[0]);
}  // namespace

const char* stateName(int byte) { return byte >= 0 && byte < kStateCount ? kStateNames[byte] : "unknown"; }

int stateFromName(const std::string& name) {
  for (int i = 0; i < kStateCount; ++i)
    if (name == kStateNames[i]) return i;
  return -1;
}

BoardCore::BoardCore(const Options& options, Record& record, Faults& faults)
    : opt(options), rec(record), faults(faults) {
  // Has to run before the lookups below, since need() searches the table it fills.
  buildBoardSymbols(syms, live.items());
  static const std::pair<int SymbolIds::*, const char*> scalars[] = {{&SymbolIds::monitorO, "INTFMON.MonitorO"},
                                                                     {&SymbolIds::monitorI, "INTFMON.MonitorI"},
                                                                     {&SymbolIds::command, "SYS_DATA.Command"},
                                                                     {&SymbolIds::crc, "SYS_DATA.CrcData"},
                                                                     {&SymbolIds::syncro, "IMED.SyncroState"},
                                                                     {&SymbolIds::total, "IMED.TotalBlocks"},
                                                                     {&SymbolIds::in, "IMED.InputBlockIndex"},
                                                                     {&SymbolIds::out, "IMED.OutputBlockIndex"},
                                                                     {&SymbolIds::data, "IMED.DataBlock"},
                                                                     {&SymbolIds::isoCrc, "INTFMON.ISOFileCRC"},
                                                                     {&SymbolIds::jobExec, "INTFMON.JobExecutionState"},
                                                                     {&SymbolIds::lastStop, "INTFMON.LastStopPosition"},
                                                                     {&SymbolIds::programName, "INTFMON.ProgramName"}};
  // A name the table lacks throws here, so construction fails instead of leaving an id at -1.
  for (auto [member, name] : scalars) ids.*member = need(name);
  ids.firstSysEdit = need("SYS_EDIT." + live.items().front().name);
  const char* arrays[] = {"AdvancedParameters",       "AUXParameters",           "PLCParameters", "RTCPParameters",
                          "ScanLaserLinearizationPs", "ScanLaserLinearizationMs"};
  for (int i = 0; i < 6; ++i) ids.sysEditArrays[i] = need(std::string("SYS_EDIT.") + arrays[i]);
  ident = opt.identity;
  // Mode 2 only stops the application and leaves modeOverride at -1, so runMode() can still change
  // to 3 once appRunning is set. Mode 3 is the default state; other values become a fixed
  // override.
  if (opt.mode == 2)
    appRunning = false;
  else if (opt.mode != 3)
    modeOverride = opt.mode;
}

int BoardCore::need(const std::string& name) const {
  int id = syms.find(name);
  if (id < 0) throw std::logic_error("symbol missing: " + name);
  return id;
}

// An override wins over appRunning, whatever the application does.
int BoardCore::runMode() const {
  if (modeOverride >= 0) return modeOverride;
  return appRunning ? 3 : 2;
}

// Faults alter a copy. ident itself stays as it is, so the real values show again once a fault is
// no longer active.
Identity BoardCore::effectiveIdentity(int64_t now) const {
  Identity id = ident;
  if (auto f = faults.active(FaultId::BoardType, now)) id.cpuId = f->intParam("value", id.cpuId);
  if (auto f = faults.active(FaultId::HardwareId, now)) id.hardwareId = f->intParam("value", id.hardwareId);
  if (auto f = faults.active(FaultId::InterfaceLevel, now)) id.interfaceLevel = f->intParam("value", id.interfaceLevel);
  if (auto f = faults.active(FaultId::ProjectId, now)) id.projectId = f->strParam("value", "");
  return id;
}

int64_t BoardCore::clockEpoch() const { return static_cast<int64_t>(std::time(nullptr)) + clockOffsetS; }

// A misspelt name gives 0 without an error, and 0 is a meaningful value for several settings, such
// as kNotHomedAll.
int32_t BoardCore::setting(std::string_view name) const {
  int i = live.indexOf(name);
  return i < 0 ? 0 : live.values[static_cast<size_t>(i)];
}

// Relies on the SYS_EDIT ids being contiguous. With the first id 20 and 100 items, the ids 20 to
// 125 belong to it: 100 items and the six arrays.
bool BoardCore::isSysEdit(int id) const {
  return ids.firstSysEdit >= 0 && id >= ids.firstSysEdit &&
         id < ids.firstSysEdit + static_cast<int>(live.items().size()) + 6;
}

// Bit a stands for the axis with letter kAxisLetters[a]; homedMask is compared using the same bit
// order.
int BoardCore::enabledAxesMask() const {
  int mask = 0;
  for (int a = 0; a < kAxes; ++a)
    if (setting(std::string(1, kAxisLetters[a]) + "AxisType") != 0) mask |= 1 << a;
  return mask;
}

// With axes 0 to 2 enabled (0b0111) and home mode 0 on axis 1, bit 1 is cleared and 0b0101
// remains.
int BoardCore::homingAxesMask() const {
  int mask = enabledAxesMask();
  for (int a = 0; a < kAxes; ++a)
    if (setting(std::string(1, kAxisLetters[a]) + "HomeMode") == 0) mask &= ~(1 << a);
  return mask;
}

bool BoardCore::allHomed() const {
  // An axis with home mode 0 never homes and does not hold the machine back.
  const int homing = homingAxesMask();
  // Bits of other axes are masked out. With no axis to home this compares 0 with 0 and is true.
  return (m.homedMask & homing) == homing;
}

bool BoardCore::startAllowed() const { return startAllowed(allHomed()); }

bool BoardCore::startAllowed(bool homed) const {
  if (m.forceStartAllowed) return m.startAllowedValue;
  // NotHomedAllowedCommands 0 "All" lets the machine run before it is homed.
  return homed || setting("NotHomedAllowedCommands") == kNotHomedAll;
}

bool BoardCore::jogOffered() const { return jogOffered(allHomed()); }

bool BoardCore::jogOffered(bool homed) const { return homed || setting("NotHomedAllowedCommands") != kNotHomedNone; }

// The forced answer comes before the job test, so it holds even while a job is active. The
// stricter setting drops idle, limit and safety_idle from the permitted states.
bool BoardCore::paramsUpdateAllowed(bool jobActive) const {
  if (m.forceParamsAllowed) return m.paramsAllowedValue;
  if (jobActive) return false;
  int s = m.state;
  // Setting ParametersUpdateAllowedStates: 1 "only when axes are disabled", else "only when axes are stopped".
  if (setting("ParametersUpdateAllowedStates") == 1)
    return s == kInit || s == kAlarm || s == kSafety || s == kWaitMainPower;
  return s == kInit || s == kAlarm || s == kIdle || s == kLimit || s == kSafetyIdle || s == kSafety ||
         s == kWaitMainPower;
}

// While holdState is set, requests are dropped, not queued. The record entry is made before the
// assignment because "from" reads the old state.
void BoardCore::setState(int s, const std::string& why) {
  if (m.holdState || s == m.state) return;
  rec.add("state", {{"from", stateName(m.state)}, {"to", stateName(s)}, {"why", why}});
  m.state = s;
}

}  // namespace bemu
