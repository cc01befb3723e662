// Motion the board makes outside a program: homing by sequences, jog (continuous, step,
// interpolated, pulse) from the process image, and go-to positions.
#pragma once

#include "motion.h"

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace bemu {

class Board;

class ManualMotion {
 public:
  explicit ManualMotion(Board& board);
  void registerWrites();
  void sample(int64_t machineMs);
  bool busy() const { return kind_ != Kind::None || homing_; }
  bool homing() const { return homing_; }
  // StartHoming and REQUEST_HOMING: false when the board refuses (state, no axis to home).
  bool startHoming(int mask, bool inJob);
  // The process image changed: jog bits, distances and modes.
  void imageChanged(const std::vector<int32_t>& before, const std::vector<int32_t>& now);
  // StopJob: homing, jog and go-to stop (decelerating); true when something was running.
  bool stop();
  // Dead man: the link is gone; jog and go-to stop at once.
  void deadMan();
  // A limit switch: homing, jog and go-to stop at once.
  void halt(const char* why);

 private:
  enum class Kind { None, Jog, GoTo };
  struct HomingAxis {
    int axis = 0, sequence = 0;
  };
  void startMove(Kind kind, const Joints& to, double speed, double acceleration);
  void startJog(int axis, int direction, const std::vector<int32_t>& image);
  void homingStep();
  void finishHoming();
  void toIdle(const char* why);
  // Ends a running manual move at once.
  void stopAtOnce(const char* why);
  Joints present() const;
  double softLimit(int axis, int direction) const;
  bool softLimitsHold(int axis) const;

  Board& b_;
  int64_t nowMs_ = 0;
  Kind kind_ = Kind::None;
  PathMove move_;
  int jogAxis_ = -1, jogDirection_ = 0;
  bool jogContinuous_ = false, stopAtRelease_ = false;
  bool jogHeld_ = false;  // the bit of the jog in progress is on
  // homing
  bool homing_ = false, homingInJob_ = false;
  std::vector<HomingAxis> homeQueue_;
  std::vector<int> group_;  // axes of the sequence in progress
  int phase_ = 0;           // 0 to the switch, 1 back off, 2 done
  std::mt19937_64 random_;
};

}  // namespace bemu
