#include "settings_exchange.h"

#include "board.h"

namespace bemu {

namespace {

// The six parameter arrays in the order of the exchange, with the live set's vectors.
const char* const kArrayNames[] = {
    "AdvancedParameters",       "AUXParameters",           "PLCParameters", "RTCPParameters",
    "ScanLaserLinearizationPs", "ScanLaserLinearizationMs"};

template <class S, class D, class I>
void forEachArray(S& s, D onDoubles, I onInts) {
  onDoubles(0, s.advanced);
  onInts(1, s.aux);
  onDoubles(2, s.plc);
  onDoubles(3, s.rtcp);
  onInts(4, s.ps);
  onInts(5, s.ms);
}

}  // namespace

const char* SettingsExchange::phaseName(Phase p) {
  static const char* names[] = {"idle", "read requested", "read", "write", "applying", "taken over"};
  return names[static_cast<int>(p)];
}

void SettingsExchange::registerWrites() {
  b_.writes.on(b_.core.ids.command,
               [this](const SymbolWrite& w) { command(static_cast<int>(b_.core.syms.getInt(w.id)), w.nowMs); });
}

void SettingsExchange::toSymbols(const BoardSettings& s) {
  auto& c = b_.core;
  for (size_t i = 0; i < s.values.size(); ++i) c.syms.set(c.ids.firstSysEdit + static_cast<int>(i), s.values[i]);
  auto put = [&](int a, const auto& v) {
    for (size_t i = 0; i < v.size(); ++i) c.syms.set(c.ids.sysEditArrays[a], v[i], static_cast<int>(i) + 1);
  };
  forEachArray(s, put, put);
}

BoardSettings SettingsExchange::fromSymbols() const {
  const auto& c = b_.core;
  BoardSettings s(&c.live.items());
  for (size_t i = 0; i < s.values.size(); ++i)
    s.values[i] = static_cast<int32_t>(c.syms.getInt(c.ids.firstSysEdit + static_cast<int>(i)));
  auto getDoubles = [&](int a, std::vector<double>& v) {
    for (size_t i = 0; i < v.size(); ++i) v[i] = c.syms.get(c.ids.sysEditArrays[a], static_cast<int>(i) + 1);
  };
  auto getInts = [&](int a, std::vector<int32_t>& v) {
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<int32_t>(c.syms.getInt(c.ids.sysEditArrays[a], static_cast<int>(i) + 1));
  };
  forEachArray(s, getDoubles, getInts);
  return s;
}

bool SettingsExchange::itemAccess(bool isWrite, int64_t now) {
  if (phase_ == Phase::Idle) return false;
  const FaultId stop = isWrite ? FaultId::SettingsStopMidwrite : FaultId::SettingsStopReadback;
  bool inPhase = isWrite ? phase_ == Phase::WriteOpen : phase_ == Phase::ReadOpen;
  if (auto f = b_.core.faults.active(stop, now); f && inPhase && accesses_ >= f->intParam("after", 10)) return true;
  ++accesses_;
  trafficMs_ = now;
  return false;
}

void SettingsExchange::command(int v, int64_t now) {
  auto& c = b_.core;
  json e = {{"value", v}, {"phase_before", static_cast<int>(phase_)}};
  auto delay = [&]() -> int64_t {
    if (c.faults.active(FaultId::SettingsNeverReady, now)) return -1;
    if (auto f = c.faults.active(FaultId::SettingsDelay, now)) return now + f->intParam("ms", 3100);
    return now;
  };
  if (v == 4 && phase_ == Phase::Idle && command_ == 0) {
    command_ = 4;
    phase_ = Phase::ReadRequested;
    accesses_ = 0;
    trafficMs_ = now;
    dueMs_ = delay();
    toSymbols(c.live);
    e["event"] = "read requested";
  } else if (v == 1 && phase_ == Phase::Idle && command_ == 0) {
    command_ = 1;
    phase_ = Phase::WriteOpen;
    accesses_ = 0;
    trafficMs_ = now;
    crcBefore_ = c.live.crc();
    writeRefused_ = !b_.paramsUpdateAllowed();
    toSymbols(c.live);
    e["event"] = writeRefused_ ? "write opened, updates not allowed" : "write opened";
  } else if (v == 5 && phase_ == Phase::WriteOpen) {
    command_ = 5;
    phase_ = Phase::Applying;
    trafficMs_ = now;
    dueMs_ = delay();
    e["event"] = "write closed";
  } else if (v == 0) {
    release("released");
    e["event"] = "released";
  } else {
    e["event"] = "ignored";
  }
  c.rec.add("settings", e);
  c.syms.set(c.ids.command, command_);
}

void SettingsExchange::release(const std::string& why) {
  if (phase_ == Phase::WriteOpen || phase_ == Phase::Applying) {
    toSymbols(b_.core.live);
    b_.core.rec.add("settings", {{"event", "write discarded"}, {"why", why}});
  }
  phase_ = Phase::Idle;
  command_ = 0;
  dueMs_ = -1;
  writeRefused_ = false;
}

void SettingsExchange::apply(int64_t now) {
  auto& c = b_.core;
  BoardSettings staged = fromSymbols();
  json changes = json::array();
  auto alter = [&](const std::string& name, int32_t value) {
    int i = staged.indexOf(name);
    if (i < 0) return;
    staged.values[i] = storeWithSize(staged.items()[i].size, value);
    changes.push_back({{"item", name}, {"value", staged.values[i]}, {"by", "board"}});
  };
  if (auto f = c.faults.active(FaultId::SettingsAlter, now))
    alter(f->strParam("item", "HomeVelocityDivider"), f->intParam("value", 11));
  if (alterOnWrite_) {
    alter(alterOnWrite_->first, alterOnWrite_->second);
    alterOnWrite_.reset();
  }
  json written = json::array();
  for (size_t i = 0; i < staged.values.size(); ++i)
    if (staged.values[i] != c.live.values[i])
      written.push_back({{"item", staged.items()[i].name}, {"from", c.live.values[i]}, {"to", staged.values[i]}});
  bool arraysChanged = !(staged.advanced == c.live.advanced && staged.plc == c.live.plc && staged.rtcp == c.live.rtcp &&
                         staged.aux == c.live.aux && staged.ps == c.live.ps && staged.ms == c.live.ms);
  c.live = staged;
  toSymbols(c.live);
  c.advanceRunInvalidation();
  phase_ = Phase::Done;
  command_ = 2;
  c.rec.add("settings", {{"event", "taken over"},
                         {"exchange", "write"},
                         {"crc_before", crcBefore_},
                         {"crc_after", c.live.crc()},
                         {"items_changed", written},
                         {"arrays_changed", arraysChanged},
                         {"board_changes", changes}});
  b_.retentive.save();
}

void SettingsExchange::tick(int64_t now) {
  if (phase_ == Phase::ReadRequested && dueMs_ >= 0 && now >= dueMs_) {
    phase_ = Phase::ReadOpen;
    command_ = 2;
    b_.core.rec.add("settings", {{"event", "ready"}, {"exchange", "read"}, {"crc", b_.core.live.crc()}});
  }
  if (phase_ == Phase::Applying && dueMs_ >= 0 && now >= dueMs_) apply(now);
  // An exchange the HMI left open would make its next transfer wait in vain for 0.
  if (phase_ != Phase::Idle && now - trafficMs_ > 10000) release("no settings traffic for 10 s");
}

int64_t SettingsExchange::nextDeadline() const {
  int64_t d = -1;
  if ((phase_ == Phase::ReadRequested || phase_ == Phase::Applying) && dueMs_ >= 0) d = dueMs_;
  if (phase_ != Phase::Idle && (d < 0 || trafficMs_ + 10001 < d)) d = trafficMs_ + 10001;
  return d;
}

void SettingsExchange::takeSymbolsAsLive() {
  if (phase_ != Phase::Idle && phase_ != Phase::ReadRequested && phase_ != Phase::ReadOpen) return;
  b_.core.live = fromSymbols();
  b_.retentive.save();
}

json SettingsExchange::control(const ControlArgs& a) {
  auto& c = b_.core;
  const std::string op = a.text("op", "get");
  auto item = [&]() {
    int i = c.live.indexOf(a.text("name"));
    if (i < 0) throw ControlError("unknown settings item");
    return i;
  };
  auto array = [&]() {
    std::string name = a.text("array");
    for (int k = 0; k < 6; ++k)
      if (name == kArrayNames[k]) return k;
    throw ControlError("unknown settings array");
  };
  if (op == "crc") return controlOk({{"crc", c.live.crc()}});
  if (op == "defaults") {
    if (phase_ != Phase::Idle) throw ControlError("a settings exchange is open");
    c.live.loadDefaults();
    toSymbols(c.live);
    b_.retentive.save();
    return controlOk({{"crc", c.live.crc()}});
  }
  if (op == "alter_on_write") {
    int i = item();
    alterOnWrite_ =
        std::make_pair(c.live.items()[i].name, static_cast<int32_t>(a.integer("value", INT32_MIN, INT32_MAX, 0)));
    return controlOk();
  }
  if (op == "get") {
    if (a.has("name")) {
      int i = item();
      return controlOk({{"value", c.live.values[i]}, {"size", std::string(1, c.live.items()[i].size)}});
    }
    if (a.has("array")) {
      json values;
      int k = array();
      auto pick = [&](int n, const auto& v) {
        if (n == k) values = v;
      };
      forEachArray(c.live, pick, pick);
      return controlOk({{"values", values}});
    }
    json items = json::object();
    for (size_t i = 0; i < c.live.values.size(); ++i) items[c.live.items()[i].name] = c.live.values[i];
    return controlOk({{"items", items}, {"crc", c.live.crc()}});
  }
  if (op == "set") {
    if (phase_ == Phase::WriteOpen || phase_ == Phase::Applying) throw ControlError("a settings write is open");
    if (a.has("name")) {
      int i = item();
      c.live.values[i] = storeWithSize(c.live.items()[i].size, a.integer("value", INT32_MIN, INT32_MAX));
    } else if (a.has("array")) {
      int k = array();
      const auto& d = c.syms.def(c.ids.sysEditArrays[k]);
      int index = a.integer32("index", 1, d.count, 1);
      std::vector<double> values = a.numbers("values", -1e300, 1e300, static_cast<size_t>(d.count));
      if (index + static_cast<int64_t>(values.size()) - 1 > d.count) throw ControlError("index out of range");
      for (size_t i = 0; i < values.size(); ++i)
        c.syms.set(c.ids.sysEditArrays[k], values[i], index + static_cast<int>(i));
      BoardSettings s = fromSymbols();
      s.values = c.live.values;
      c.live = s;
    } else {
      throw ControlError("settings set needs a name or an array");
    }
    toSymbols(c.live);
    b_.retentive.save();
    return controlOk({{"crc", c.live.crc()}});
  }
  throw ControlError("settings op is get, set, crc, defaults or alter_on_write");
}

}  // namespace bemu
