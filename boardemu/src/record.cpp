/*
 * Keeps a bounded journal of events and requests in memory and, once a log is open, writes each
 * entry to it as one JSON line. add() and addRequest() stamp an entry with both clocks and a
 * number from one shared counter, then pass it to push(). query() filters the entries still held
 * by kind and number.
 */
#include "record.h"

#include <sstream>

namespace bemu {

namespace {
const std::string kRequestKind = "request";
}  // namespace

Record::Record() {
  // Both clocks read 0 until setClocks() is called, so entries can be added before that.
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

// Appends, so lines from earlier runs stay in the file.
bool Record::openLog(const std::string& path, std::string* error) {
  log_ = std::fopen(path.c_str(), "a");
  if (!log_ && error) *error = "cannot open log file " + path;
  return log_ != nullptr;
}

uint64_t Record::add(const std::string& kind, json fields) {
  Entry e;
  e.fields = fields.is_object() ? std::move(fields) : json::object();
  // The entry's own keys always win over fields of the same name.
  e.fields["seq"] = next_;
  e.fields["kind"] = kind;
  e.fields["wall_ms"] = wall_();
  e.fields["machine_ms"] = machine_();
  push(std::move(e));
  return next_++;
}

uint64_t Record::addRequest(RequestEntry request) {
  Entry e;
  e.seq = next_;
  e.wallMs = wall_();
  e.machineMs = machine_();
  // Requests stay a plain struct, and their JSON is built only for the log or a query.
  e.request = std::make_unique<RequestEntry>(std::move(request));
  push(std::move(e));
  return next_++;
}

void Record::push(Entry e) {
  if (log_) {
    // Invalid UTF-8 is replaced, because dump() would otherwise throw on it.
    std::string line = toJson(e).dump(-1, ' ', false, json::error_handler_t::replace);
    std::fputs(line.c_str(), log_);
    std::fputc('\n', log_);
    // Flushed per entry, so the log is current even if the process ends abruptly.
    std::fflush(log_);
  }
  entries_.push_back(std::move(e));
  while (entries_.size() > capacity_) entries_.pop_front();
}

json Record::toJson(const Entry& e) const {
  if (!e.request) return e.fields;
  const RequestEntry& r = *e.request;
  json j = {{"cmd", r.cmd},
            {"data", r.data},
            {"length", r.length},
            {"answer", r.answer},
            {"answer_length", r.answerLength},
            {"refused", r.refused},
            {"frames", r.frames},
            {"latency_us", r.latencyUs}};
  if (!r.symbol.empty()) j["symbol"] = r.symbol;
  if (r.delayMs) j["delay_ms"] = r.delayMs;
  if (!r.faults.empty()) j["faults"] = r.faults;
  j["seq"] = e.seq;
  j["kind"] = "request";
  j["wall_ms"] = e.wallMs;
  j["machine_ms"] = e.machineMs;
  return j;
}

// A kind of "request,fault" matches either, and an empty one matches all. `since` is exclusive, a
// limit of 0 means none, and the oldest entries come first.
json Record::query(const std::string& kind, uint64_t since, size_t limit) const {
  std::vector<std::string> kinds;
  std::stringstream ss(kind);
  for (std::string k; std::getline(ss, k, ',');)
    if (!k.empty()) kinds.push_back(k);
  json out = json::array();
  for (const auto& e : entries_) {
    const uint64_t seq = e.request ? e.seq : e.fields["seq"].get<uint64_t>();
    if (seq <= since) continue;
    if (!kinds.empty()) {
      const std::string& k = e.request ? kRequestKind : e.fields["kind"].get_ref<const std::string&>();
      bool hit = false;
      for (const auto& w : kinds) hit = hit || w == k;
      if (!hit) continue;
    }
    out.push_back(toJson(e));
    if (limit && out.size() >= limit) break;
  }
  return out;
}

// The counter runs on, so a `since` value from before stays valid.
void Record::clear() { entries_.clear(); }

}  // namespace bemu
