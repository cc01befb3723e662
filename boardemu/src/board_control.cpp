// Control-channel requests that script the board model.
#include "board.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace bemu {

namespace {

bool intArray(const json& v, size_t n, std::vector<int64_t>& out) {
  if (!v.is_array() || v.size() > n) return false;
  out.clear();
  for (const auto& x : v) {
    if (!x.is_number()) return false;
    out.push_back(x.is_number_integer() ? x.get<int64_t>() : static_cast<int64_t>(std::llround(x.get<double>())));
  }
  return true;
}

}  // namespace

void Board::faultsChanged(int64_t now) {
  faultGen_ = faults_.generation();
  std::vector<TableVariant> variants;
  for (const auto& f : faults_.list()) {
    if (f.value("name", "") != "table") continue;
    TableVariant v;
    v.kind = f.value("variant", "");
    v.symbol = f.value("symbol", "");
    v.value = f.value("value", 0);
    variants.push_back(v);
  }
  bool stale = faults_.active("stale_checksums", now) != nullptr;
  if (stale && !staleChecksums_) staleChecksums_ = checksums();
  if (!stale) staleChecksums_.reset();
  syms_.setVariants(variants);
}

json Board::status(int64_t now) {
  static const char* jobNames[] = {"none", "running", "paused", "finished", "aborted"};
  static const char* xferNames[] = {"idle", "read requested", "read", "write", "applying", "taken over"};
  buildMonitor(now);
  Identity id = effectiveIdentity(now);
  return json{
      {"mode", runMode()},
      {"application_running", appRunning_},
      {"application_installed", appInstalled_},
      {"rebooting", rebooting_},
      {"state", stateName(m_.state)},
      {"state_byte", m_.state},
      {"homed_mask", m_.homedMask},
      {"start_allowed", startAllowed()},
      {"parameters_update_allowed", paramsUpdateAllowed()},
      {"run_invalidation", m_.runInvalidation},
      {"job",
       {{"state", jobNames[static_cast<int>(job_)]},
        {"execution_state", m_.jobExec},
        {"line", m_.gcodeLine},
        {"id", m_.gcodeId}}},
      {"transfer",
       {{"syncro", tr_.syncro},
        {"in", tr_.in},
        {"out", tr_.out},
        {"total_blocks", tr_.total},
        {"blocks", tr_.blocks.size()},
        {"iso_crc", tr_.isoCrc},
        {"end_seen", tr_.endSeen}}},
      {"settings", {{"command", cmdValue_}, {"phase", xferNames[static_cast<int>(xfer_)]}, {"crc", live_.crc()}}},
      {"alarms", alarms_.current.size()},
      {"warnings", warnings_.current.size()},
      {"identity", id.toJson()},
      {"uptime_ms", now - bootMs_}};
}

bool Board::condition(const std::string& expr, std::string& error) {
  auto eq = expr.find('=');
  if (eq == std::string::npos) {
    error = "condition needs '='";
    return false;
  }
  std::string key = expr.substr(0, eq), val = expr.substr(eq + 1);
  int64_t now = monoMs();
  if (key == "state") {
    int s = stateFromName(val);
    if (s < 0) {
      char* e = nullptr;
      s = static_cast<int>(std::strtol(val.c_str(), &e, 10));
      if (*e || val.empty()) {
        error = "unknown state " + val;
        return false;
      }
    }
    return m_.state == s;
  }
  if (key == "mode") return std::to_string(runMode()) == val;
  if (key == "connected") return (connected_ ? "true" : "false") == val;
  if (key == "rebooting") return (rebooting_ ? "true" : "false") == val;
  if (key == "transfer") {
    static const std::map<std::string, int> names = {
        {"idle", 0}, {"requested", 1}, {"accepted", 2}, {"running", 3}, {"done", 4}};
    auto f = names.find(val);
    if (f == names.end()) {
      error = "transfer is idle, requested, running or done";
      return false;
    }
    return tr_.syncro == f->second;
  }
  if (key == "job") {
    static const char* jobNames[] = {"none", "running", "paused", "finished", "aborted"};
    return val == jobNames[static_cast<int>(job_)];
  }
  if (key == "settings") {
    static const char* names[] = {"idle", "read_requested", "read", "write", "applying", "done"};
    return val == names[static_cast<int>(xfer_)];
  }
  if (key.rfind("symbol:", 0) == 0) {
    std::string ref = key.substr(7);
    int index = 1;
    if (auto b = ref.find('['); b != std::string::npos) {
      index = std::atoi(ref.c_str() + b + 1);
      ref = ref.substr(0, b);
    }
    int id = syms_.find(ref);
    if (id < 0) {
      error = "unknown symbol " + ref;
      return false;
    }
    buildMonitor(now);
    char* e = nullptr;
    double want = std::strtod(val.c_str(), &e);
    if (*e || val.empty()) {
      error = "bad value " + val;
      return false;
    }
    return syms_.get(id, index) == want;
  }
  error = "unknown condition " + key;
  return false;
}

json Board::control(const json& req, int64_t now, bool& handled) {
  handled = true;
  const std::string cmd = req.value("cmd", "");

  if (cmd == "get") {
    if (!req.contains("symbol") || !req["symbol"].is_string()) return controlError("get needs a symbol");
    int id = syms_.find(req["symbol"].get<std::string>());
    if (id < 0 || syms_.def(id).isTimer()) return controlError("unknown symbol");
    const auto& d = syms_.def(id);
    buildMonitor(now);
    int index = req.value("index", 1);
    int count = req.value("count", d.isArray() ? (req.contains("index") ? 1 : d.count) : 1);
    if (index < 1 || count < 0 || index + count - 1 > d.capacity) return controlError("index out of range");
    json values = json::array();
    for (int i = 0; i < count; ++i) {
      double v = syms_.get(id, index + i);
      if (d.type() == DType::Double || d.type() == DType::Single)
        values.push_back(v);
      else
        values.push_back(static_cast<int64_t>(v));
    }
    json out = controlOk({{"type", typeName(d.type())}, {"values", values}});
    if (!d.isArray()) out["value"] = values[0];
    return out;
  }

  if (cmd == "set") {
    if (!req.contains("symbol") || !req["symbol"].is_string()) return controlError("set needs a symbol");
    int id = syms_.find(req["symbol"].get<std::string>());
    if (id < 0 || syms_.def(id).isTimer()) return controlError("unknown symbol");
    const auto& d = syms_.def(id);
    if (id == idMonitorO_) return controlError("INTFMON.MonitorO is computed; use machine or monitor");
    json values = req.contains("values") ? req["values"] : json::array({req.value("value", json())});
    if (!values.is_array() || values.empty()) return controlError("set needs value or values");
    int index = req.value("index", 1);
    if (index < 1 || index + static_cast<int>(values.size()) - 1 > d.capacity)
      return controlError("index out of range");
    for (const auto& v : values)
      if (!v.is_number() && !v.is_boolean()) return controlError("values must be numbers");
    for (size_t i = 0; i < values.size(); ++i) {
      double v = values[i].is_boolean() ? (values[i].get<bool>() ? 1.0 : 0.0) : values[i].get<double>();
      syms_.set(id, v, index + static_cast<int>(i));
    }
    // Values that the board model keeps apart follow the symbol.
    if (id >= firstSysEdit_ && id < firstSysEdit_ + static_cast<int>(live_.items().size()) + 6 &&
        (xfer_ == Xfer::Idle || xfer_ == Xfer::ReadRequested || xfer_ == Xfer::ReadOpen)) {
      live_ = settingsFromSymbols();
      persist();
    } else if (id == idSyncro_) {
      tr_.syncro = static_cast<int>(syms_.getInt(id));
    } else if (id == idIn_) {
      tr_.in = syms_.getInt(id);
    } else if (id == idOut_) {
      tr_.out = syms_.getInt(id);
    } else if (id == idTotal_) {
      tr_.total = syms_.getInt(id);
    } else if (id == idCmd_) {
      cmdValue_ = static_cast<int>(syms_.getInt(id));
    } else if (d.name.rfind("INTFMON.ReqZeroPrg", 0) == 0 && d.name.size() == 19) {
      const char* axes = "XYZABC";
      const char* p = std::strchr(axes, d.name.back());
      if (p) {
        int bit = 1 << (p - axes);
        if (syms_.getInt(id) != 0)
          m_.zeroRequest |= bit;
        else
          m_.zeroRequest &= ~bit;
      }
    }
    rec_.add("control_set", {{"symbol", d.name}, {"index", index}, {"values", values}});
    return controlOk();
  }

  if (cmd == "state") {
    if (req.contains("hold") && !req.contains("state") && !req.contains("value")) {
      m_.holdState = req["hold"].get<bool>();
      return controlOk({{"state", stateName(m_.state)}});
    }
    int s = -1;
    if (req.contains("state") && req["state"].is_string())
      s = stateFromName(req["state"].get<std::string>());
    else if (req.contains("value") && req["value"].is_number_integer())
      s = req["value"].get<int>();
    if (s < 0 || s > 255) return controlError("state must be a state name or a byte value");
    m_.holdState = false;
    setState(s, "control");
    m_.holdState = req.value("hold", false);
    return controlOk({{"state", stateName(m_.state)}});
  }

  if (cmd == "mode") {
    if (!req.contains("value") || !req["value"].is_number_integer()) return controlError("mode needs a value");
    int v = req["value"].get<int>();
    if (v < 0 || v > 255) return controlError("mode is a byte");
    modeOverride_ = v == 3 && appRunning_ ? -1 : v;
    rec_.add("mode", {{"mode", v}, {"why", "control"}});
    return controlOk({{"mode", runMode()}});
  }

  if (cmd == "machine") {
    std::vector<int64_t> a;
    for (auto& [k, v] : req.items()) {
      if (k == "cmd") continue;
      auto arr = [&](int32_t* dst, size_t n) {
        if (!intArray(v, n, a)) return false;
        for (size_t i = 0; i < a.size(); ++i) dst[i] = static_cast<int32_t>(a[i]);
        return true;
      };
      auto num = [&](auto& dst) {
        if (!v.is_number() && !v.is_boolean()) return false;
        dst = static_cast<std::remove_reference_t<decltype(dst)>>(v.is_boolean() ? v.get<bool>() : v.get<double>());
        return true;
      };
      bool good;
      if (k == "joint")
        good = arr(m_.joint, 6);
      else if (k == "tcp")
        good = arr(m_.tcp, 3);
      else if (k == "offset")
        good = arr(m_.offset, 6);
      else if (k == "target")
        good = arr(m_.target, 6);
      else if (k == "target_tcp")
        good = arr(m_.targetTcp, 3);
      else if (k == "velocity")
        good = arr(m_.velocity, 6);
      else if (k == "tool_offset")
        good = arr(m_.toolOffset, 3);
      else if (k == "dynamic_offset")
        good = arr(m_.dynOffset, 3);
      else if (k == "homing_correction")
        good = arr(m_.homingCorrection, 6);
      else if (k == "tool_id")
        good = num(m_.toolId);
      else if (k == "slot_id")
        good = num(m_.slotId);
      else if (k == "origin_id")
        good = num(m_.originId);
      else if (k == "feed_target")
        good = num(m_.feedTarget);
      else if (k == "gcode_line")
        good = num(m_.gcodeLine);
      else if (k == "gcode_id")
        good = num(m_.gcodeId);
      else if (k == "speed_target")
        good = num(m_.speedTarget);
      else if (k == "speed_actual")
        good = num(m_.speedActual);
      else if (k == "speed_programmed")
        good = num(m_.speedProgrammed);
      else if (k == "feed_programmed")
        good = num(m_.feedProgrammed);
      else if (k == "feed_reference")
        good = num(m_.feedReference);
      else if (k == "tool_type")
        good = num(m_.activeToolType);
      else if (k == "homed_mask")
        good = num(m_.homedMask);
      else if (k == "homing_input")
        good = num(m_.homingInput);
      else if (k == "zero_request")
        good = num(m_.zeroRequest);
      else if (k == "file_crc")
        good = num(m_.fileCrc);
      else if (k == "homed") {
        good = v.is_boolean();
        if (good) m_.homedMask = v.get<bool>() ? enabledAxesMask() : 0;
      } else if (k == "start_allowed" || k == "parameters_update_allowed") {
        bool force = !v.is_null();
        good = v.is_null() || v.is_boolean();
        if (good && k == "start_allowed") {
          m_.forceStartAllowed = force;
          m_.startAllowedValue = force && v.get<bool>();
        } else if (good) {
          m_.forceParamsAllowed = force;
          m_.paramsAllowedValue = force && v.get<bool>();
        }
      } else {
        return controlError("unknown machine value " + k);
      }
      if (!good) return controlError("bad value for " + k);
    }
    rec_.add("machine", req);
    return controlOk();
  }

  if (cmd == "monitor") {
    if (req.value("op", "") == "clear") {
      m_.raw.clear();
      return controlOk();
    }
    if (!req.contains("index") || !req["index"].is_number_integer())
      return controlError("monitor needs an index 1..196");
    int index = req["index"].get<int>();
    if (index < 1 || index > 196) return controlError("monitor index is 1..196");
    if (req.value("op", "") == "release") {
      m_.raw.erase(index);
      return controlOk();
    }
    if (!req.contains("value") || !req["value"].is_number_integer()) return controlError("monitor needs a value");
    uint32_t mask = static_cast<uint32_t>(req.value("mask", int64_t(0xFFFFFFFF)));
    m_.raw[index] = {mask, static_cast<uint32_t>(req["value"].get<int64_t>())};
    return controlOk();
  }

  if (cmd == "alarm" || cmd == "warning") {
    bool alarm = cmd == "alarm";
    AlarmList& l = alarm ? alarms_ : warnings_;
    std::string op = req.value("op", "raise");
    if (op == "raise") {
      if (!req.contains("code") || !req["code"].is_number_integer()) return controlError(cmd + " needs a code");
      AlarmEntry e{req.value("epoch", clockEpoch(now)), req["code"].get<int64_t>(), req.value("info1", int64_t(0)),
                   req.value("info2", int64_t(0))};
      raise(l, alarm, e);
    } else if (op == "clear") {
      clearCurrent(l, alarm, req.value("code", int64_t(-1)));
    } else if (op == "clear_history") {
      clearHistory(l, alarm);
    } else {
      return controlError("op is raise, clear or clear_history");
    }
    return controlOk({{"current", l.current.size()}, {"history", l.historyNum}});
  }

  if (cmd == "identity") {
    bool now_ = req.value("now", false);
    Identity next = now_ ? ident_ : (pendingIdentSet_ ? pendingIdent_ : ident_);
    std::string e;
    if (!next.apply(req, &e)) return controlError(e);
    if (now_) {
      ident_ = next;
      persist();
    } else {
      pendingIdent_ = next;
      pendingIdentSet_ = true;
    }
    return controlOk({{"identity", ident_.toJson()}, {"pending", pendingIdentSet_ ? pendingIdent_.toJson() : json()}});
  }

  if (cmd == "settings") {
    std::string op = req.value("op", "get");
    if (op == "crc") return controlOk({{"crc", live_.crc()}});
    if (op == "defaults") {
      if (xfer_ != Xfer::Idle) return controlError("a settings exchange is open");
      live_.loadDefaults();
      settingsToSymbols(live_);
      persist();
      return controlOk({{"crc", live_.crc()}});
    }
    if (op == "alter_on_write") {
      if (!req.contains("name") || live_.indexOf(req.value("name", "")) < 0)
        return controlError("unknown settings item");
      alterOnWrite_ = std::make_pair(req["name"].get<std::string>(), req.value("value", 0));
      return controlOk();
    }
    static const char* arrays[] = {
        "AdvancedParameters",       "AUXParameters",           "PLCParameters", "RTCPParameters",
        "ScanLaserLinearizationPs", "ScanLaserLinearizationMs"};
    if (op == "get") {
      if (req.contains("name")) {
        int i = live_.indexOf(req.value("name", ""));
        if (i < 0) return controlError("unknown settings item");
        return controlOk({{"value", live_.values[i]}, {"size", std::string(1, live_.items()[i].size)}});
      }
      if (req.contains("array")) {
        std::string a = req.value("array", "");
        if (a == "AdvancedParameters") return controlOk({{"values", live_.advanced}});
        if (a == "AUXParameters") return controlOk({{"values", live_.aux}});
        if (a == "PLCParameters") return controlOk({{"values", live_.plc}});
        if (a == "RTCPParameters") return controlOk({{"values", live_.rtcp}});
        if (a == "ScanLaserLinearizationPs") return controlOk({{"values", live_.ps}});
        if (a == "ScanLaserLinearizationMs") return controlOk({{"values", live_.ms}});
        return controlError("unknown settings array");
      }
      json items = json::object();
      for (size_t i = 0; i < live_.values.size(); ++i) items[live_.items()[i].name] = live_.values[i];
      return controlOk({{"items", items}, {"crc", live_.crc()}});
    }
    if (op == "set") {
      if (xfer_ == Xfer::WriteOpen || xfer_ == Xfer::Applying) return controlError("a settings write is open");
      if (req.contains("name")) {
        int i = live_.indexOf(req.value("name", ""));
        if (i < 0) return controlError("unknown settings item");
        if (!req.contains("value") || !req["value"].is_number()) return controlError("settings set needs a value");
        live_.values[i] = storeWithSize(live_.items()[i].size, req["value"].get<int64_t>());
      } else if (req.contains("array")) {
        std::string a = req.value("array", "");
        int k = -1;
        for (int i = 0; i < 6; ++i)
          if (a == arrays[i]) k = i;
        if (k < 0) return controlError("unknown settings array");
        if (!req.contains("values") || !req["values"].is_array()) return controlError("settings set needs values");
        int index = req.value("index", 1);
        const auto& d = syms_.def(idSysEditArrays_[k]);
        if (index < 1 || index + static_cast<int>(req["values"].size()) - 1 > d.count)
          return controlError("index out of range");
        for (size_t i = 0; i < req["values"].size(); ++i) {
          if (!req["values"][i].is_number()) return controlError("values must be numbers");
          syms_.set(idSysEditArrays_[k], req["values"][i].get<double>(), index + static_cast<int>(i));
        }
        BoardSettings s = settingsFromSymbols();
        s.values = live_.values;
        live_ = s;
      } else {
        return controlError("settings set needs a name or an array");
      }
      settingsToSymbols(live_);
      persist();
      return controlOk({{"crc", live_.crc()}});
    }
    return controlError("settings op is get, set, crc, defaults or alter_on_write");
  }

  if (cmd == "transfer") {
    json blocks = json::array();
    for (size_t i = 0; i < tr_.blocks.size(); ++i) blocks.push_back({{"block", i + 1}, {"words", tr_.blocks[i]}});
    return controlOk({{"syncro", tr_.syncro},
                      {"total_blocks", tr_.total},
                      {"total_blocks_history", tr_.totalHistory},
                      {"iso_crc", tr_.isoCrc},
                      {"in", tr_.in},
                      {"out", tr_.out},
                      {"end_seen", tr_.endSeen},
                      {"blocks", blocks},
                      {"stream", tr_.stream}});
  }

  if (cmd == "table") return controlOk({{"text", syms_.tableText()}});

  handled = false;
  return json();
}

}  // namespace bemu
