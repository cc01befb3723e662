/*
 * Holds a simulated EtherCAT configuration and shows it to the rest of the board in two ways. A
 * control request fills the member fields, and publish() then copies them into the EC_MAIN and
 * EC_FUN symbols; since tick() does not refresh those symbols, a change to the fields shows only
 * after another publish(). Separately, beginBoot() starts a timed pass through the kInitFieldBus
 * state, which tick() advances and ends in kIdle. Its progress and message stay in members that
 * callers read through the getters.
 */
#include "fieldbus.h"

#include "board.h"

#include <algorithm>
#include <string>

namespace bemu {

namespace {

// FieldBusMessage codes while the bus starts: scanning the slaves, configuring them, going operational.
constexpr int kBootMessageScan = 1, kBootMessageConfigure = 2, kBootMessageOperational = 3;
// Progress moves in steps of this size, 10 percent each with a kBootMs of 1000, and nextDeadline()
// wakes the caller at the same spacing.
constexpr int64_t kBootStepMs = 100;

constexpr int kStateOperational = 8, kStateSafeOperational = 4;
// Read in bit pairs from the low end, 0x5A is 10 10 01 01: the upper bit is set for ports 0 and 1.
// 0x56 is 10 01 01 01, so just port 0 is connected.
constexpr int kPortsZeroAndOne = 0x5A, kPortZeroOnly = 0x56;

// A slave as the scenarios show it: the i-th (from 0) of a line of slaves of one maker.
FieldBusSlave lineSlave(int i, int64_t status, int ports) {
  FieldBusSlave s;
  s.status = status;
  s.vendor = 0x539;
  s.product = 0x1001 + i;
  s.serial = 70001 + i;
  s.physical = 0x1001 + i;  // the addresses a master gives in order of position
  s.ports = ports;
  return s;
}

// The two counts are independent of the list that slaves() builds: "more_active" reports 5 active
// slaves while the table holds 3 entries and zeros after them.
struct Scenario {
  const char* name;
  const char* help;
  int netState, active, expected;
  std::vector<FieldBusSlave> (*slaves)();
};

// The last slave has nothing behind it, so it shows port 0 alone as connected.
std::vector<FieldBusSlave> threeOperational() {
  return {lineSlave(0, kStateOperational, kPortsZeroAndOne), lineSlave(1, kStateOperational, kPortsZeroAndOne),
          lineSlave(2, kStateOperational, kPortZeroOnly)};
}
std::vector<FieldBusSlave> oneInError() {
  auto s = threeOperational();
  // 18 << 16 is 0x120000; with state 4 in the low byte the status becomes 0x120004.
  s[1].status = int64_t{18} << 16 | kStateSafeOperational;  // error code 18 in safe operational
  return s;
}

const Scenario kScenarios[] = {
    {"operational", "3 slaves operational (ports 0x5A, 0x5A, 0x56)", kStateOperational, 3, 3, threeOperational},
    {"slave_error", "3 slaves, the second with error code 18 in state 4", kStateOperational, 3, 3, oneInError},
    {"more_active", "5 active slaves where 3 are expected", kStateOperational, 5, 3, threeOperational},
    {"none_expected", "2 active slaves where none are expected", 2, 2, 0, threeOperational},
    {"net_state_18", "net state 0x18 with 3 slaves operational", 0x18, 3, 3, threeOperational},
};

std::string scenarioNames() {
  std::string names;
  for (const auto& s : kScenarios) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

}  // namespace

// Writes all kMaxSlaves entries of each array, not just those in use, so entries of an earlier,
// longer list return to zero. Table position i goes to symbol index i + 1.
void FieldBus::publish() {
  SymbolStore& s = b_.core.syms;
  s.set(b_.core.need("EC_MAIN.NetState"), netState_);
  s.set(b_.core.need("EC_MAIN.LostFramesCnt"), static_cast<double>(lostFrames_));
  s.set(b_.core.need("EC_MAIN.ActiveSlavesNum"), active_);
  s.set(b_.core.need("EC_MAIN.ExpectedSlavesNum"), expected_);
  const struct {
    const char* symbol;
    int64_t (*value)(const FieldBusSlave&);
  } arrays[] = {
      {"EC_FUN.aSlaveStatus", [](const FieldBusSlave& v) { return v.status; }},
      {"EC_FUN.aSlaveVendorId", [](const FieldBusSlave& v) { return v.vendor; }},
      {"EC_FUN.aSlaveProductCode", [](const FieldBusSlave& v) { return v.product; }},
      {"EC_FUN.aSlaveSerialNumber", [](const FieldBusSlave& v) { return v.serial; }},
      {"EC_FUN.aSlavePhyAdd", [](const FieldBusSlave& v) { return v.physical; }},
      {"EC_FUN.aSlavePortsStatus", [](const FieldBusSlave& v) { return int64_t{v.ports}; }},
  };
  for (const auto& a : arrays) {
    const int id = b_.core.need(a.symbol);
    for (int i = 0; i < kMaxSlaves; ++i) {
      const size_t k = static_cast<size_t>(i);
      // Long entries hold the word's bits as the board sends them (a status of 0xFFFF0008 reads negative).
      const int64_t v = k < slaves_.size() ? a.value(slaves_[k]) : 0;
      // The request accepts a word in signed or unsigned form; through the 32-bit casts 4294901768
      // and -65528 both end up stored as -65528.
      s.set(id, static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v))), i + 1);
    }
  }
  // The port bytes are unsigned on the board.
  const int ports = b_.core.need("EC_FUN.aSlavePortsStatus");
  for (int i = 0; i < kMaxSlaves; ++i) {
    const size_t k = static_cast<size_t>(i);
    s.set(ports, k < slaves_.size() ? slaves_[k].ports & 0xFF : 0, i + 1);
  }
}

// Does nothing without a configuration. The state has to be kInitFieldBus by the next tick(),
// which otherwise drops the boot. The time passed in must come from the clock that nextDeadline()
// reads with monoMs().
void FieldBus::beginBoot(int64_t now) {
  if (!configured_) return;
  bootStartMs_ = now;
  progress_ = 0;
  message_ = kBootMessageScan;
  b_.core.setState(kInitFieldBus, "field bus starts");
}

void FieldBus::tick(int64_t now) {
  if (bootStartMs_ < 0) return;
  const int64_t elapsed = now - bootStartMs_;
  // Tested before the elapsed time, so a board that has left this state meanwhile is not pushed to
  // kIdle when the boot time runs out.
  if (b_.core.m.state != kInitFieldBus) {
    bootStartMs_ = -1;  // left by an alarm or a forced state
    return;
  }
  if (elapsed >= kBootMs) {
    bootStartMs_ = -1;
    progress_ = 100;
    message_ = kBootMessageOperational;
    b_.core.setState(kIdle, "field bus operational");
    return;
  }
  // The integer division rounds down to a whole step: 370 ms gives 3 * 100 * 100 / 1000 = 30. The
  // highest value here is 90, because 100 is set with the change to kIdle; the message changes at
  // 50, half way through.
  progress_ = static_cast<int>(elapsed / kBootStepMs * kBootStepMs * 100 / kBootMs);
  message_ = progress_ < 50 ? kBootMessageScan : kBootMessageConfigure;
}

// Returns -1 when no boot runs, else the start of the next progress step: 370 ms into the boot
// this is the start time plus 400. The cap at kBootMs makes the end of the boot the last deadline,
// even when the call comes late.
int64_t FieldBus::nextDeadline() const {
  if (bootStartMs_ < 0) return -1;
  return bootStartMs_ + std::min(kBootMs, ((monoMs() - bootStartMs_) / kBootStepMs + 1) * kBootStepMs);
}

// The handler keeps this pointer, so the FieldBus must outlive the table. Keys apply from broad to
// narrow: scenario first, then the slave list, then the single values, each overriding what came
// before.
void FieldBus::addControlCommands(std::vector<ControlCommand>& table) {
  table.push_back(
      {"ethercat",
       [this](const ControlArgs& a, int64_t now) {
         a.only({"cmd", "op", "scenario", "net_state", "lost_frames", "active", "expected", "slaves", "boot"});
         if (a.has("op")) {
           if (a.text("op") != "clear") throw ControlError("op is clear");
           configured_ = false;
           netState_ = active_ = expected_ = 0;
           lostFrames_ = 0;
           slaves_.clear();
           bootStartMs_ = -1;
           publish();
           b_.core.rec.add("ethercat", {{"configured", false}});
           return controlOk({{"configured", false}});
         }
         if (a.has("scenario")) {
           const std::string name = a.text("scenario");
           const auto it = std::find_if(std::begin(kScenarios), std::end(kScenarios),
                                        [&](const Scenario& s) { return name == s.name; });
           // Thrown before any field changes, so an unknown name leaves the present configuration
           // alone.
           if (it == std::end(kScenarios)) throw ControlError("scenario is one of " + scenarioNames());
           netState_ = it->netState;
           active_ = it->active;
           expected_ = it->expected;
           slaves_ = it->slaves();
           lostFrames_ = 0;
         }
         if (a.has("slaves")) {
           const json& list = a.raw().at("slaves");
           if (!list.is_array() || list.size() > static_cast<size_t>(kMaxSlaves))
             throw ControlError("slaves must be a list of at most 64 objects");
           // Collected apart and moved over once the last entry has parsed, so slaves_ never holds
           // half a list.
           std::vector<FieldBusSlave> slaves;
           for (const json& item : list) {
             ControlArgs s(item, "slave");
             s.only({"status", "vendor", "product", "serial", "physical", "ports"});
             FieldBusSlave v;
             v.status = s.integer("status", INT32_MIN, UINT32_MAX, 0);
             v.vendor = s.integer("vendor", INT32_MIN, UINT32_MAX, 0);
             v.product = s.integer("product", INT32_MIN, UINT32_MAX, 0);
             v.serial = s.integer("serial", INT32_MIN, UINT32_MAX, 0);
             v.physical = s.integer("physical", INT32_MIN, UINT32_MAX, 0);
             v.ports = s.integer32("ports", 0, 255, 0);
             slaves.push_back(v);
           }
           slaves_ = std::move(slaves);
           // Both counts follow the list unless the request also names them: 3 slaves with
           // "expected" 5 give 3 active and 5 expected.
           active_ = expected_ = static_cast<int>(slaves_.size());
         }
         // The current value serves as the default, so a key left out keeps what the scenario, the
         // list or an earlier request set.
         netState_ = a.integer32("net_state", 0, 255, netState_);
         lostFrames_ = a.integer("lost_frames", INT32_MIN, INT32_MAX, lostFrames_);
         active_ = a.integer32("active", 0, kMaxSlaves, active_);
         expected_ = a.integer32("expected", 0, kMaxSlaves, expected_);
         // Must be set before beginBoot() below, which returns at once without a configuration.
         configured_ = true;
         publish();
         b_.core.rec.add("ethercat", {{"configured", true},
                                      {"net_state", netState_},
                                      {"active", active_},
                                      {"expected", expected_},
                                      {"slaves", slaves_.size()}});
         if (a.flag("boot", false)) beginBoot(now);
         return controlOk({{"configured", true}, {"active", active_}, {"expected", expected_}});
       },
       "{scenario? (operational, slave_error, more_active, none_expected, net_state_18), net_state?, "
       "lost_frames?, active?, expected?, slaves?: [{status, vendor, product, serial, physical, ports}], boot?} | "
       "{op: clear}: the EtherCAT tables; boot passes through smInitFieldBus now"});
}

}  // namespace bemu
