#include "record.h"

#include <sstream>

namespace bemu {

Record::Record() {
  wall_ = [] { return int64_t(0); };
  machine_ = wall_;
}

Record::~Record() {
  if (log_) std::fclose(log_);
}

void Record::setClocks(std::function<int64_t()> wallMs, std::function<int64_t()> machineMs) {
  wall_ = std::move(wallMs);
  machine_ = std::move(machineMs);
}

bool Record::openLog(const std::string& path, std::string* error) {
  log_ = std::fopen(path.c_str(), "a");
  if (!log_ && error) *error = "cannot open log file " + path;
  return log_ != nullptr;
}

uint64_t Record::add(const std::string& kind, json fields) {
  json e = fields.is_object() ? std::move(fields) : json::object();
  // The entry's own keys always win over fields of the same name.
  e["seq"] = next_;
  e["kind"] = kind;
  e["wall_ms"] = wall_();
  e["machine_ms"] = machine_();
  if (log_) {
    std::string line = e.dump(-1, ' ', false, json::error_handler_t::replace);
    std::fputs(line.c_str(), log_);
    std::fputc('\n', log_);
    std::fflush(log_);
  }
  entries_.push_back(std::move(e));
  while (entries_.size() > capacity_) entries_.pop_front();
  return next_++;
}

json Record::query(const std::string& kind, uint64_t since, size_t limit) const {
  std::vector<std::string> kinds;
  std::stringstream ss(kind);
  for (std::string k; std::getline(ss, k, ',');)
    if (!k.empty()) kinds.push_back(k);
  json out = json::array();
  for (const auto& e : entries_) {
    if (e["seq"].get<uint64_t>() <= since) continue;
    if (!kinds.empty()) {
      const auto& k = e["kind"].get_ref<const std::string&>();
      bool hit = false;
      for (const auto& w : kinds) hit = hit || w == k;
      if (!hit) continue;
    }
    out.push_back(e);
    if (limit && out.size() >= limit) break;
  }
  return out;
}

void Record::clear() { entries_.clear(); }

}  // namespace bemu
