// Motion of the board: a path move with a trapezoidal speed profile (jog, homing, go-to,
// probing and the simple backend), and the backends that run a segment of the program.
#pragma once

#include "canon.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bemu {

using Joints = std::array<double, 6>;  // thousandths of a millimetre or degree

// One move along a line or an arc, sampled at a fixed period. Speeds in thousandths per ms
// (mm/s), accelerations in thousandths per ms squared.
class PathMove {
 public:
  void straight(const Joints& from, const Joints& to, double speed, double acceleration);
  // An arc in the plane of axes p and q around (cp, cq), `sweep` radians (positive counterclockwise),
  // the other axes moving linearly to their end.
  void arc(const Joints& from, const Joints& to, int p, int q, double cp, double cq, double sweep, double speed,
           double acceleration);
  // Advances one sample of dt ms with the speed scaled by `scale` (override, 0..); false when done.
  bool step(double dt, double scale);
  // Feed hold: decelerate to rest and stay; release accelerates again.
  void hold(bool on) { held_ = on; }
  bool held() const { return held_; }
  bool done() const { return done_; }
  bool atRest() const { return speed_ <= 0.0; }
  double speed() const { return speed_; }
  double length() const { return length_; }
  double covered() const { return s_; }
  const Joints& position() const { return pos_; }
  const Joints& target() const { return to_; }
  // Stops within the braking distance from here on (a probe trip, a released jog).
  void stopSoon() { stopping_ = true; }

 private:
  void place();
  Joints from_{}, to_{}, pos_{};
  bool isArc_ = false;
  int p_ = 0, q_ = 1;
  double cp_ = 0, cq_ = 0, r0_ = 0, r1_ = 0, a0_ = 0, sweep_ = 0;
  double length_ = 0, s_ = 0, speed_ = 0, vmax_ = 0, acc_ = 1;
  bool held_ = false, done_ = true, stopping_ = false;
};

// What a backend gives each sample.
struct MotionSample {
  Joints joint{};
  double tcp[3] = {};
  bool tcpGiven = false;  // the backend computed the tool centre point (kinematics)
  bool report = false;    // a block was reached in this sample
  int blockType = 0;      // interpolator block type of the block reached
  uint32_t line = 0, id = 0;
};

// An interpolator error, as the kernel's error record gives it.
struct MotionError {
  int code = 0;
  std::vector<int32_t> args;
  std::string text;
};

// Axis data of the board's live settings, as a backend needs them.
struct AxisSetup {
  bool enabled = false;
  int type = 0;
  double pulse = 0, measure = 0, maxVelocity = 0, acceleration = 0;  // settings units
  double minLimit = 0, maxLimit = 0, postHoming = 0;                 // thousandths
  int parallelTo = 0, convention = 0;
  double originX = 0, originY = 0, originZ = 0;
};
struct MachineSetup {
  std::array<AxisSetup, 6> axes{};
  int kinematicsModel = 0;
  double fastOverrideMax = 100, feedOverrideMax = 100;
  double cotangency = 0, corneringMinimumSpeed = 0, corneringAccelerationOverride = 100,
         blendingAccelerationOverride = 100, allowImmediateDirectionChange = 0;
  double enableRotaryFeedHandling = 0, extraOverrideWithKinematics = 100;
  std::array<double, 6> rtcp{};
  int sampleMs = 4;
};

// The words of one segment and its commands in stream order (preamble included).
struct Segment {
  std::vector<int32_t> words;
  std::vector<CanonCommand> commands;
  std::vector<bool> preamble;  // per command
  bool last = false;           // ends with the program's own end command
};

class MotionBackend {
 public:
  virtual ~MotionBackend() = default;
  virtual const char* name() const = 0;
  virtual bool setup(const MachineSetup& setup, MotionError* error) = 0;
  // Starts a segment at the present joint positions.
  virtual bool load(const Segment& segment, const Joints& joints, MotionError* error) = 0;
  // One sample: 1 running, 0 finished or stopped at rest, -1 error.
  virtual int sample(MotionSample& out, MotionError* error) = 0;
  // Feed hold (stop along the path) and resume.
  virtual void stop() = 0;
  virtual void resume() = 0;
  // Overrides in percent.
  virtual void overrides(int feed, int rapid) = 0;
};

std::unique_ptr<MotionBackend> makeSimpleBackend();
// nullptr when the emulator is built without the motion library.
std::unique_ptr<MotionBackend> makeKernelBackend();
bool kernelBackendAvailable();

}  // namespace bemu
