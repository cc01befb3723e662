// Board reactions to accepted symbol writes, kept as a table from symbol to handler: each part
// of the board registers the symbols it serves.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace bemu {

// One accepted write: elements first .. first + count - 1 (1 and 1 for a scalar).
struct SymbolWrite {
  int id = -1;
  int first = 1, count = 1;
  int64_t nowMs = 0;
};

using WriteHandler = std::function<void(const SymbolWrite&)>;

class WriteTable {
 public:
  void on(int id, WriteHandler handler) { handlers_[id] = std::move(handler); }
  const WriteHandler* find(int id) const {
    auto f = handlers_.find(id);
    return f == handlers_.end() ? nullptr : &f->second;
  }

 private:
  std::unordered_map<int, WriteHandler> handlers_;
};

}  // namespace bemu
