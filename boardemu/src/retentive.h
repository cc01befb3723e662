// The board's retentive memory (--state-dir): settings, identity, the installed application, the
// I/O forcing and the network settings taken over UDP survive a restart of the emulator.
#pragma once

namespace bemu {

class Board;

class Retentive {
 public:
  explicit Retentive(Board& board) : b_(board) {}
  // Writes the state file through a temporary file and a rename; a failure is recorded.
  void save();
  // Reads the state file when there is one; throws std::runtime_error naming the file.
  void load();

 private:
  Board& b_;
};

}  // namespace bemu
