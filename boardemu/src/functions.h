// Machine functions the HMI drives by symbol writes: homing, go-to, spindle, coolant, outputs,
// overrides with their change counters, dynamic offsets, zero requests and work offsets.
#pragma once

namespace bemu {

class Board;

class MachineFunctions {
 public:
  explicit MachineFunctions(Board& board) : b_(board) {}
  void registerWrites();

 private:
  void homeAxes(int mask);
  Board& b_;
};

}  // namespace bemu
