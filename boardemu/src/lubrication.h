// Lubrication counters of the axes and the spindle: the time to the next pump cycle counts down
// while the axes move (the spindle turns), and every cycle adds one to the cycles made.
#pragma once

#include <cstdint>

namespace bemu {

class Board;

class Lubrication {
 public:
  explicit Lubrication(Board& board) : b_(board) {}
  // One machine sample (samples may be far apart while nothing moves: the activity seen now held since the last).
  void sample(int64_t machineMs);
  // Block C words 11 (axes) and 12 (spindle): time to the next cycle in seconds (bits 0-15), cycles made (16-31).
  uint32_t monitorWord(bool spindle) const;

 private:
  struct Circuit {
    int64_t activeMs = 0;  // activity since the last cycle
    uint16_t cycles = 0;
  };
  // The cycle interval of a circuit in machine milliseconds; 0 when its mode is "None".
  int64_t intervalMs(bool spindle) const;
  Board& b_;
  Circuit circuits_[2];  // axes, spindle
  int64_t lastMs_ = 0;
};

}  // namespace bemu
