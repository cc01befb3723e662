// The lift of Z at a pause: once the path is at rest at the held point, Z rises by the withdraw
// distance (smRetract) and the board shows the pause; a continue brings Z back down to the held
// point before the path goes on, so the rest of the program runs from where it was held.
#include "board.h"
#include "executor.h"

#include <algorithm>

namespace bemu {

namespace {

constexpr int kZ = 2;

// The lift as the settings give it: distance in thousandths, speed in thousandths per ms
// (WithdrawVelocityAtStop is a percentage of Z's MaxVelocity, units per minute), Z's acceleration.
struct Lift {
  bool on = false;
  double distance = 0, speed = 0, acceleration = 0.5;
};

Lift liftSettings(const BoardCore& c) {
  Lift l;
  l.distance = c.setting("WithdrawDistanceAtStop");
  l.speed = c.setting("WithdrawVelocityAtStop") / 100.0 * c.setting("ZMaxVelocity") / 60.0;
  if (double a = c.setting("ZAcceleration") * 1e-6; a > 0) l.acceleration = a;
  l.on = c.setting("WithdrawModeAtStop") != 0 && c.setting("ZAxisType") != 0 && l.distance > 0 && l.speed > 0;
  return l;
}

}  // namespace

bool Executor::startRetract() {
  const auto& c = b_.core;
  const Lift lift = liftSettings(c);
  if (!lift.on) return false;
  // A pause during the way back lifts again to the same height above the held point.
  if (retract_ == Retract::None) held_ = joints_;
  Joints up = held_;
  up[kZ] += lift.distance;
  // A homed Z stays inside its soft limit; the lift never moves it down.
  if (c.m.homedMask & (1 << kZ)) up[kZ] = std::max(joints_[kZ], std::min<double>(up[kZ], c.setting("ZMaxLimit")));
  retractMove_.straight(joints_, up, lift.speed, lift.acceleration);
  retract_ = Retract::Lifting;
  b_.core.setState(kRetract, "pause retract");
  b_.core.rec.add("executor", {{"event", "retract"}, {"from", joints_[kZ]}, {"to", up[kZ]}});
  return true;
}

void Executor::startReturn() {
  // Down at the lift's speed; should the settings have changed meanwhile, Z still comes back.
  const Lift lift = liftSettings(b_.core);
  retractMove_.straight(joints_, held_, lift.speed > 0 ? lift.speed : 1.0, lift.acceleration);
  retract_ = Retract::Returning;
  b_.core.rec.add("executor", {{"event", "return to the held point"}, {"from", joints_[kZ]}, {"to", held_[kZ]}});
}

void Executor::stepRetract() {
  retractMove_.step(b_.core.opt.sampleMs, 1.0);
  moveMachine(retractMove_.position());
  const bool rest = retractMove_.done() || (retractMove_.held() && retractMove_.atRest());
  if (!rest) return;
  moveMachine(retractMove_.position());  // at rest: the velocities read 0
  if (stopping_) {
    b_.job.end(kJobExecAborted, stopReason_);
    return;
  }
  if (retract_ == Retract::Lifting) {
    retract_ = Retract::Lifted;
    showPause("pause");
    return;
  }
  if (pausing_) {  // a pause during the way back lifts again
    restForPause();
    return;
  }
  retract_ = Retract::None;
  if (resumePath_) backend_->resume();
}

}  // namespace bemu
