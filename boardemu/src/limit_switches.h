// Limit switches: the general limit input, the home switches that double as limits, and the hard
// travel of each axis. An active limit raises its alarm once, stops the machine and shows smLimit;
// the board then jogs only away from the limit.
#pragma once

#include "alarms.h"
#include "machine.h"

#include <cstdint>

namespace bemu {

class Board;

class LimitSwitches {
 public:
  explicit LimitSwitches(Board& board) : b_(board) {}
  // Looks at the inputs and the axis positions; a limit that turns active raises its alarm.
  void check();
  // A limit switch is active now (the general one or an axis's).
  bool active() const { return general_ || axes_ != 0; }
  // The cause of an alarm is still present, so that a reset keeps it.
  bool causeActive(int64_t code) const;
  // A jog of an axis in this direction (-1, +1) does not run further into its active limit.
  bool jogAllowed(int axis, int direction) const;
  static bool isAxisLimitAlarm(int64_t code) { return code >= kAlarmLimitAxisX && code < kAlarmLimitAxisX + kAxes; }

 private:
  Board& b_;
  bool general_ = false;
  int axes_ = 0;             // bit per axis with an active limit
  int outward_[kAxes] = {};  // the direction that runs further into an axis's limit (0: not active)
};

}  // namespace bemu
