// Machine functions the HMI drives by symbol writes and the program reaches: homing, go-to,
// spindle, coolant, outputs, tools, overrides with their change counters, dynamic offsets, zero
// requests and work offsets.
#pragma once

#include "canon.h"
#include "executor.h"

#include <optional>

namespace bemu {

class Board;

class MachineFunctions {
 public:
  explicit MachineFunctions(Board& board) : b_(board) {}
  void registerWrites();
  // One machine sample: spindle ramps and the other timed functions.
  void sample(int64_t machineMs);
  bool busy() const;

  // Where an axis stands after homing, in thousandths; NaN when it keeps its position.
  double postHomingPosition(int axis) const;
  // REQUEST_HOMING inside a job.
  std::optional<Executor::Wait> homeInJob(int mask);
  std::optional<Executor::Wait> spindleOn(bool clockwise, const char* by = "program");
  std::optional<Executor::Wait> spindleOff(const char* by = "program");
  void spindleSpeed(int32_t rpm, int32_t line);
  void spindleAndCoolantOff();
  std::optional<Executor::Wait> changeTool(const CanonCommand& c);
  void toolInSpindle(const CanonCommand& c);
  // StopJob outside a job: homing, jog, go-to and the like stop; true when something stopped.
  bool stopActivity();

 private:
  void takeTool(const CanonCommand& c);
  void overrideTaken();
  int32_t speedTarget() const;
  // The spindle starts turning or stopping: IsWaitingForSpindle until the spin-up time has run,
  // or until the input `key` ("AtSpeed", "ZeroSpeed") is active when the settings name one.
  std::optional<Executor::Wait> spindleChange(int64_t rampMs, const char* key);
  Board& b_;
  int64_t nowMs_ = 0;
  int64_t spindleStartMs_ = 0, spindleDoneMs_ = -1;
  int32_t spindleFrom_ = 0;
  const char* spindleInput_ = nullptr;  // the input the spindle waits for; nullptr: the time
};

}  // namespace bemu
