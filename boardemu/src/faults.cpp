#include "faults.h"

#include <algorithm>

namespace bemu {

int Fault::intParam(const char* key, int dflt) const {
  auto f = params.find(key);
  if (f == params.end() || !f->is_number()) return dflt;
  return f->get<int>();
}

std::string Fault::strParam(const char* key, const std::string& dflt) const {
  auto f = params.find(key);
  if (f == params.end() || !f->is_string()) return dflt;
  return f->get<std::string>();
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
      "keepalive_trip",
      // firmware
      "bootloader", "port_kind_user", "packet_refuse", "packet_ack_late", "md5_wrong", "program_refuse", "reboot_never",
      "reboot_slow", "run_refuse", "no_app"};
  return names;
}

bool Faults::arm(const json& spec, int64_t nowMs, std::string* error) {
  auto fail = [&](const std::string& e) {
    if (error) *error = e;
    return false;
  };
  if (!spec.is_object() || !spec.contains("name") || !spec["name"].is_string()) return fail("fault needs a name");
  Fault f;
  f.name = spec["name"].get<std::string>();
  if (!known().count(f.name)) return fail("unknown fault " + f.name);
  for (auto& [k, v] : spec.items()) {
    if (k == "cmd" || k == "name" || k == "op") continue;
    if (k == "commands") {
      if (!v.is_array()) return fail("commands must be a list");
      for (const auto& c : v) {
        if (!c.is_string()) return fail("commands must be texts");
        f.commands.insert(c.get<std::string>());
      }
    } else if (k == "symbol") {
      if (!v.is_string()) return fail("symbol must be a text");
      f.symbol = v.get<std::string>();
    } else if (k == "index") {
      if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer())
        return fail("index must be [first, count]");
      f.first = v[0].get<int>();
      f.count = v[1].get<int>();
    } else if (k == "count") {
      if (!v.is_number_integer()) return fail("count must be an integer");
      f.remaining = v.get<int>();
    } else if (k == "at") {
      if (!v.is_number_integer() || v.get<int>() < 1) return fail("at must be 1 or more");
      f.skip = v.get<int>() - 1;
    } else if (k == "every") {
      if (!v.is_number_integer() || v.get<int>() < 1) return fail("every must be 1 or more");
      f.every = v.get<int>();
    } else if (k == "after_ms") {
      if (!v.is_number()) return fail("after_ms must be a number");
      f.notBefore = nowMs + v.get<int64_t>();
    } else {
      f.params[k] = v;
    }
  }
  if (f.name == "block_error") {
    f.symbol = "INTFMON.MonitorO";
    std::string b = f.params.value("block", "A");
    if (b.size() != 1 || b[0] < 'A' || b[0] > 'D') return fail("block is A, B, C or D");
    f.first = 1 + 49 * (b[0] - 'A');
    f.count = 49;
  }
  if (f.name == "crc_unreadable") f.symbol = "SYS_DATA.CrcData";
  if ((f.name == "fail_reads" || f.name == "fail_writes") && f.symbol.empty()) return fail(f.name + " needs a symbol");
  faults_.push_back(std::move(f));
  ++generation_;
  return true;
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
