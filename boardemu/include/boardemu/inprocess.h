// The emulator driven in the caller's thread, without sockets: bytes as they would arrive on
// the board port, and control request lines. For harnesses that feed the two parsers of
// outside input directly (fuzzing), and for tests that need no network.
#pragma once

#include "boardemu/options.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bemu {

class Engine;

class InProcessBoard {
 public:
  // Throws std::runtime_error when the options cannot be served (a bad settings file, ...).
  explicit InProcessBoard(Options options);
  ~InProcessBoard();
  InProcessBoard(const InProcessBoard&) = delete;
  InProcessBoard& operator=(const InProcessBoard&) = delete;

  // Bytes of the board-port client (any split, any content): every frame they complete is
  // answered. Returns what the board sends back, delays of answer faults ignored. A board that
  // closes the link or reboots is reconnected at the next call.
  std::vector<uint8_t> boardBytes(const uint8_t* data, size_t size);
  // One control request line; returns the reply line (a wait answers at once: met or timeout).
  std::string controlLine(std::string_view line);

 private:
  std::unique_ptr<Engine> engine_;
};

}  // namespace bemu
