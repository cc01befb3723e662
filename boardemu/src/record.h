// The emulator's record: every connection, request, accepted write, transfer block, settings
// exchange, received file, reboot and state change, with a sequence number and both clocks.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>

namespace bemu {

using json = nlohmann::json;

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
  // Entries with seq > since, optionally of one kind (or several separated by commas).
  json query(const std::string& kind, uint64_t since, size_t limit) const;
  void clear();
  uint64_t lastSeq() const { return next_ - 1; }

 private:
  std::deque<json> entries_;
  uint64_t next_ = 1;
  size_t capacity_ = 50000;
  std::FILE* log_ = nullptr;
  std::function<int64_t()> wall_, machine_;
};

}  // namespace bemu
