#include "faults.h"

#include "control.h"
#include "symbols.h"

#include <algorithm>

namespace bemu {

int Fault::intParam(const char* key, int dflt) const {
  auto f = params.find(key);
  if (f == params.end() || !f->is_number()) return dflt;
  // Parameters are checked when the fault is armed; the conversion stays safe all the same.
  double v = f->get<double>();
  if (!(v >= INT32_MIN && v <= INT32_MAX)) return dflt;
  return static_cast<int>(v);
}

std::string Fault::strParam(const char* key, const std::string& dflt) const {
  auto f = params.find(key);
  if (f == params.end() || !f->is_string()) return dflt;
  return f->get<std::string>();
}

bool Fault::boolParam(const char* key, bool dflt) const {
  auto f = params.find(key);
  return f != params.end() && f->is_boolean() ? f->get<bool>() : dflt;
}

json Fault::toJson() const {
  json j = params;
  j["name"] = name;
  if (!commands.empty()) j["commands"] = std::vector<std::string>(commands.begin(), commands.end());
  if (!symbol.empty()) j["symbol"] = symbol;
  if (first) j["index"] = {first, count};
  j["remaining"] = remaining;
  j["fired"] = fired;
  return j;
}

const std::set<std::string>& Faults::known() {
  static const std::set<std::string> names = {
      // frame and link
      "silence", "late", "slow_bytes", "bad_checksum", "length_byte", "junk_before", "trailing", "wrong_echo", "refuse",
      "no_continuation_wait", "chain_break", "drop", "refuse_connect", "accept_silent",
      // status and identity
      "ia_length", "is_length", "il_length", "ig_length", "mode", "board_type", "project_id", "interface_level",
      "hardware_id", "stale_checksums", "table", "block_error", "state_byte",
      // symbol access and handshakes
      "fail_reads", "fail_writes", "settings_never_zero", "settings_never_ready", "settings_delay", "settings_alter",
      "settings_stop_midwrite", "settings_stop_readback", "crc_wrong", "crc_unreadable", "job_end_no_ack",
      "keepalive_trip", "transfer_never_request", "transfer_stall", "transfer_bad_index", "transfer_state",
      "transfer_keep_output_index", "job_end_in_run", "last_stop_unreadable", "runtime_wrong_id", "runtime_read_fail",
      "runtime_state_never_ready", "runtime_never_clear", "runtime_unexpected", "request_flag_never_drop",
      "request_flag_delay", "request_bad", "flag_at_connect", "flag_short", "macro_value", "override_ignore_counter",
      "override_without_counter", "clock_ignore", "homing_fail", "spindle_not_ready", "safety_guard", "alarm_flood",
      "rolling_code_only", "slow",
      // firmware
      "bootloader", "port_kind_user", "packet_refuse", "packet_ack_late", "md5_wrong", "program_refuse", "reboot_never",
      "reboot_slow", "run_refuse", "no_app",
      // I/O
      "io_short", "io_write_fail"};
  return names;
}

namespace {

// Ranges of fault parameters; a parameter not listed must be an integer of 32 bits, a text or
// a boolean. A fault name of "*" applies to every fault.
struct ParamRange {
  const char* fault;
  const char* key;
  int64_t lo, hi;
};
const ParamRange kParamRanges[] = {
    {"*", "ms", 0, 600000},           {"*", "bytes", 0, 4096},
    {"*", "after", 0, 1000000},       {"*", "digit", 0, 31},
    {"*", "packet", 1, 1000000},      {"*", "missing", 0, 400},
    {"length_byte", "value", 0, 255}, {"state_byte", "value", 0, 255},
    {"mode", "value", 0, 255},        {"board_type", "value", 0, 255},
    {"macro_value", "value", 0, 15},  {"alarm_flood", "n", 0, 32},
    {"hardware_id", "value", 0, 255}, {"interface_level", "value", 0, 65535},
};

const char* const kTableVariants[] = {"missing",           "count",      "type",       "bad_code",
                                      "flag_without_mask", "bad_header", "empty_item", "duplicate"};

bool isTypeCode(int64_t c) {
  return (c >= 6 && c <= 11) || (c >= 13 && c <= 17) || (c >= 18 && c <= 23) || (c >= 25 && c <= 29) ||
         (c >= 36 && c <= 39) || c == 81;
}

void checkParam(const std::string& fault, const std::string& key, const json& v) {
  if (v.is_string() || v.is_boolean()) return;
  if (!v.is_number()) throw ControlError(key + " must be a number, a text or a boolean");
  int64_t lo = INT32_MIN, hi = INT32_MAX;
  for (const auto& r : kParamRanges)
    if ((fault == r.fault || std::string(r.fault) == "*") && key == r.key) {
      lo = r.lo;
      hi = r.hi;
    }
  ControlArgs::toInteger(v, lo, hi, key);
}

void checkTableVariant(const ControlArgs& a) {
  const std::string kind = a.text("variant");
  bool known = false;
  for (const char* k : kTableVariants) known = known || kind == k;
  if (!known)
    throw ControlError(
        "table variant is missing, count, type, bad_code, flag_without_mask, bad_header, "
        "empty_item or duplicate");
  if (kind == "type" && !isTypeCode(a.integer("value", INT32_MIN, INT32_MAX)))
    throw ControlError("value must be a type code of the table");
  if (kind == "count" || kind == "bad_code") a.integer("value", 0, 65535, 0);
}

// io_short: an I/O array published with fewer elements than the board has (one fewer unless
// `length` says), so that the HMI meets an array of another length.
void checkIoShort(Fault& f) {
  const IoArray* io = findIoArray(f.strParam("array", ""));
  if (!io) throw ControlError("array must name an I/O array, for example I_O.DigitalInputsState");
  const json length = f.params.value("length", json(io->count - 1));
  f.params["length"] = ControlArgs::toInteger(length, 0, io->count - 1, "length");
}

}  // namespace

bool Faults::arm(const json& request, int64_t nowMs, std::string* error) {
  try {
    arm(ControlArgs(request, "fault"), nowMs);
    return true;
  } catch (const ControlError& e) {
    if (error) *error = e.what();
    return false;
  }
}

void Faults::arm(const ControlArgs& a, int64_t nowMs) {
  Fault f;
  if (!a.has("name") || !a.raw().at("name").is_string()) throw ControlError("fault needs a name");
  f.name = a.text("name");
  if (!known().count(f.name)) throw ControlError("unknown fault " + f.name);
  for (auto& [k, v] : a.raw().items()) {
    if (k == "cmd" || k == "name" || k == "op") continue;
    if (k == "commands") {
      if (!v.is_array()) throw ControlError("commands must be a list");
      for (const auto& c : v) {
        if (!c.is_string()) throw ControlError("commands must be texts");
        f.commands.insert(c.get<std::string>());
      }
    } else if (k == "symbol") {
      f.symbol = a.text("symbol");
    } else if (k == "index") {
      if (!v.is_array() || v.size() != 2) throw ControlError("index must be [first, count]");
      f.first = static_cast<int>(ControlArgs::toInteger(v[0], 1, 65535, "index first"));
      f.count = static_cast<int>(ControlArgs::toInteger(v[1], 1, 65535, "index count"));
    } else if (k == "count") {
      f.remaining = a.integer32("count", -1, 1000000000);
    } else if (k == "at") {
      f.skip = a.integer32("at", 1, 1000000000) - 1;
    } else if (k == "every") {
      f.every = a.integer32("every", 1, 1000000000);
    } else if (k == "after_ms") {
      f.notBefore = nowMs + a.integer("after_ms", 0, 86400000);
    } else {
      checkParam(f.name, k, v);
      f.params[k] = v;
    }
  }
  if (f.name == "table") checkTableVariant(a);
  if (f.name == "block_error") {
    f.symbol = "INTFMON.MonitorO";
    std::string b = f.strParam("block", "A");
    if (b.size() != 1 || b[0] < 'A' || b[0] > 'D') throw ControlError("block is A, B, C or D");
    f.first = 1 + 49 * (b[0] - 'A');
    f.count = 49;
  }
  if (f.name == "crc_unreadable") f.symbol = "SYS_DATA.CrcData";
  if (f.name == "io_short") checkIoShort(f);
  // io_write_fail: the next n forcing writes are refused (until cleared without n).
  if (f.name == "io_write_fail" && f.params.contains("n"))
    f.remaining = static_cast<int>(ControlArgs::toInteger(f.params["n"], 1, 1000000000, "n"));
  if ((f.name == "fail_reads" || f.name == "fail_writes") && f.symbol.empty())
    throw ControlError(f.name + " needs a symbol");
  faults_.push_back(std::move(f));
  ++generation_;
}

void Faults::clear(const std::string& name) {
  if (name.empty())
    faults_.clear();
  else
    faults_.erase(std::remove_if(faults_.begin(), faults_.end(), [&](const Fault& f) { return f.name == name; }),
                  faults_.end());
  ++generation_;
}

json Faults::list() const {
  json a = json::array();
  for (const auto& f : faults_) a.push_back(f.toJson());
  return a;
}

const Fault* Faults::take(const std::string& name, const RequestContext& ctx, int64_t nowMs) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    Fault& f = *it;
    if (f.name != name || f.remaining == 0 || nowMs < f.notBefore) continue;
    if (!f.commands.empty() && !f.commands.count(ctx.command)) continue;
    if (!f.symbol.empty() && f.symbol != ctx.symbol) continue;
    if (f.first) {
      int lo = ctx.first ? ctx.first : 1, hi = lo + std::max(ctx.count, 1) - 1;
      if (hi < f.first || lo > f.first + f.count - 1) continue;
    }
    if (auto p = f.params.find("packet");
        p != f.params.end() && p->is_number_integer() && ctx.command == "FILE" && p->get<int>() != ctx.packet)
      continue;
    ++f.seen;
    if (f.seen <= f.skip) continue;
    if (f.every > 0 && (f.seen - f.skip) % f.every != 0) continue;
    ++f.fired;
    if (f.remaining > 0) --f.remaining;
    return &f;
  }
  return nullptr;
}

const Fault* Faults::active(const std::string& name, int64_t nowMs) const {
  for (const auto& f : faults_)
    if (f.name == name && f.remaining != 0 && nowMs >= f.notBefore) return &f;
  return nullptr;
}

}  // namespace bemu
