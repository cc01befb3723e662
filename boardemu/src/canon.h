// Reader of the canonical command stream the board receives: 32-bit little-endian words,
// header = line * 256 + code, an id word from stream version 5 on, arguments per code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bemu {

struct CanonCommand {
  int code = 0;
  uint32_t line = 0;
  uint32_t id = 0;
  size_t position = 0;  // index of the header word
  std::vector<int32_t> args;
};

class CanonReader {
 public:
  enum class Status { Ok, NeedMore, Bad };

  // Reads the next command from words[pos...]; fillers (word 0) are skipped.
  Status next(const std::vector<int32_t>& words, size_t& pos, CanonCommand& out);
  int version() const { return version_; }

  static bool isProgramEnd(int code) { return code == 45 || code == 51 || code == 64; }

 private:
  int argumentCount(int code, const std::vector<int32_t>& words, size_t argStart, bool& known) const;
  int version_ = 9;
};

}  // namespace bemu
