// The emulator's record: every connection, request, accepted write, transfer block, settings
// exchange, received file, reboot and state change, with a sequence number and both clocks.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bemu {

using json = nlohmann::json;

// One answered request of the board protocol. The emulator answers thousands of them a second,
// so they are kept as plain fields and become JSON only when the record is read or logged.
struct RequestEntry {
  std::string cmd, data, answer;
  std::string symbol;  // R and W; shown only when known
  uint64_t length = 0, answerLength = 0, frames = 0;
  bool refused = false;
  int64_t latencyUs = 0;
  int delayMs = 0;                  // shown only when not 0
  std::vector<std::string> faults;  // shown only when not empty
};

class Record {
 public:
  Record();
  ~Record();
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  void setClocks(std::function<int64_t()> wallMs, std::function<int64_t()> machineMs);
  bool openLog(const std::string& path, std::string* error);
  void setCapacity(size_t n) { capacity_ = n; }

  uint64_t add(const std::string& kind, json fields = json::object());
  // An entry of kind "request" with the fields of RequestEntry.
  uint64_t addRequest(RequestEntry request);
  // Entries with seq > since, optionally of one kind (or several separated by commas).
  json query(const std::string& kind, uint64_t since, size_t limit) const;
  void clear();
  uint64_t lastSeq() const { return next_ - 1; }

 private:
  struct Entry {
    uint64_t seq = 0;
    int64_t wallMs = 0, machineMs = 0;
    json fields;                            // an entry added with add(), its own keys included
    std::unique_ptr<RequestEntry> request;  // an entry added with addRequest()
  };
  json toJson(const Entry& e) const;
  void push(Entry e);

  std::deque<Entry> entries_;
  uint64_t next_ = 1;
  size_t capacity_ = 50000;
  std::FILE* log_ = nullptr;
  std::function<int64_t()> wall_, machine_;
};

}  // namespace bemu
