#include "manual.h"

#include "board.h"

#include <algorithm>
#include <cmath>

namespace bemu {

namespace {

// Where the home switch is, seen from the axis's position at the start of homing, and how far the
// axis backs off it (thousandths; the board's own choice).
constexpr double kSwitchTravel = 2000, kBackOff = 500;
// A continuous jog of an axis without soft limits aims this far and stops when released.
constexpr double kFarTravel = 10000000;

bool jogAllowed(int state) {
  return state == kIdle || state == kJog || state == kLimit || state == kSafetyIdle || state == kSafety;
}

}  // namespace

ManualMotion::ManualMotion(Board& board) : b_(board), random_(board.core.opt.seed) {}

void ManualMotion::registerWrites() {
  auto& c = b_.core;
  b_.writes.on(c.need("INTFMON.StartHoming"), [this](const SymbolWrite& w) {
    int mask = static_cast<int>(b_.core.syms.getInt(w.id)) & 63;
    bool taken = mask != 0 && startHoming(mask, false);
    b_.commandDone(w, taken, taken ? "homing" : "not in idle or limit, or no axis to home");
  });
  b_.writes.on(c.need("INTFMON.GoToCommand"), [this](const SymbolWrite& w) {
    auto& c = b_.core;
    int mask = static_cast<int>(c.syms.getInt(w.id)) & 63 & c.enabledAxesMask();
    if (c.m.state != kIdle || mask == 0 || busy()) return b_.commandDone(w, false, "not in idle");
    if (!c.allHomed() && c.setting("NotHomedAllowedCommands") != kNotHomedAll)
      return b_.commandDone(w, false, "axes not homed");
    int positions = c.need("INTFMON.GoToPositions");
    Joints to = present();
    double speed = 0, acc = 0;
    for (int a = 0; a < kAxes; ++a) {
      if (!(mask & (1 << a))) continue;
      to[a] = static_cast<double>(c.syms.getInt(positions, a + 1));
      if (softLimitsHold(a) && (to[a] < softLimit(a, -1) || to[a] > softLimit(a, 1))) {
        // The target is refused with a warning naming the axis.
        b_.alarms.raise(false, {c.clockEpoch(), kAlarmTargetOutOfBounds, a + 1, 0});
        return b_.commandDone(w, false, "target beyond the soft limits");
      }
      const std::string L(1, kAxisLetters[a]);
      double v = c.setting(L + "MaxVelocity") / 60.0, ac = c.setting(L + "JogAcceleration") * 1e-6;
      if (v > 0 && (speed == 0 || v < speed)) speed = v;
      if (ac > 0 && (acc == 0 || ac < acc)) acc = ac;
    }
    startMove(Kind::GoTo, to, speed, acc);
    b_.commandDone(w, true, "moving to the positions");
  });
}

Joints ManualMotion::present() const {
  const Machine& m = b_.core.m;
  Joints j{};
  for (int a = 0; a < kAxes; ++a) j[a] = m.joint[a] - (a < 3 ? m.dynOffset[a] : 0);
  return j;
}

bool ManualMotion::softLimitsHold(int a) const {
  const Machine& m = b_.core.m;
  return (m.homedMask & (1 << a)) && !(m.jogNoSoftLimitMask & (1 << a));
}

double ManualMotion::softLimit(int a, int direction) const {
  return b_.core.setting(std::string(1, kAxisLetters[a]) + (direction > 0 ? "MaxLimit" : "MinLimit"));
}

void ManualMotion::startMove(Kind kind, const Joints& to, double speed, double acceleration) {
  const Joints from = present();
  b_.executor.track(from);
  move_.straight(from, to, speed > 0 ? speed : 1, acceleration > 0 ? acceleration : 0.1);
  kind_ = kind;
  b_.core.setState(kJog, kind == Kind::Jog ? "jog" : "go to");
}

void ManualMotion::toIdle(const char* why) {
  kind_ = Kind::None;
  jogAxis_ = -1;
  jogHeld_ = false;
  Machine& m = b_.core.m;
  for (int a = 0; a < kAxes; ++a) m.velocity[a] = 0;
  m.feedTarget = 0;
  if (m.state == kJog) b_.core.setState(b_.stateAtRest(), why);
}

// ---------------------------------------------------------------------------------------------
// jog

void ManualMotion::imageChanged(const std::vector<int32_t>& before, const std::vector<int32_t>& now) {
  const uint32_t was = static_cast<uint32_t>(before[1]), is = static_cast<uint32_t>(now[1]);
  // A released jog bit ends a continuous jog, or a step in the stop-at-release mode; a jog whose motion has
  // ended while its bit was held (a step, a pulse, a soft limit) leaves smJog only now.
  if (kind_ == Kind::Jog && jogAxis_ >= 0) {
    int bit = 2 * jogAxis_ + (jogDirection_ > 0 ? 1 : 0);
    jogHeld_ = (is >> bit) & 1;
    if (!jogHeld_ && ((was >> bit) & 1)) {
      if (move_.done())
        toIdle("jog released");
      else if (jogContinuous_ || stopAtRelease_)
        move_.stopSoon();
    }
  }
  if (!jogAllowed(b_.core.m.state) || b_.job.active() || homing_) return;
  for (int a = 0; a < kAxes; ++a) {
    for (int d : {-1, 1}) {
      int bit = 2 * a + (d > 0 ? 1 : 0);
      if (((is >> bit) & 1) && !((was >> bit) & 1) && kind_ == Kind::None) startJog(a, d, now);
    }
  }
}

void ManualMotion::startJog(int a, int direction, const std::vector<int32_t>& image) {
  auto& c = b_.core;
  if (!(c.enabledAxesMask() & (1 << a))) return;
  const std::string L(1, kAxisLetters[a]);
  if (!b_.limits.jogAllowed(a, direction)) {
    c.rec.add("jog", {{"axis", L}, {"direction", direction}, {"refused", "further into its limit"}});
    return;
  }
  if (!c.jogOffered()) {
    c.rec.add("jog", {{"axis", L}, {"direction", direction}, {"refused", "axes not homed"}});
    return;
  }
  // An unhomed axis jogs at the reduced speed only where the setting asks for it.
  const bool reduced = !(c.m.homedMask & (1 << a)) && c.setting("NotHomedAllowedCommands") == kNotHomedJogReduced;
  double speed = (reduced ? c.setting(a < 3 ? "JogNonHomedLinearSpeed" : "JogNonHomedRotarySpeed")
                          : c.setting(L + "MaxVelocity")) /
                 60.0;
  const double acc = c.setting(L + "JogAcceleration") * 1e-6;
  const uint32_t w1 = static_cast<uint32_t>(image[1]);
  Joints to = present();
  jogContinuous_ = stopAtRelease_ = false;
  if (image[2] > 0) {  // axis step
    to[a] += direction * double(image[2]);
    stopAtRelease_ = ((w1 >> 28) & 3) == 1;
  } else if (image[10] == 1) {  // interpolated step
    to[a] += direction * std::fabs(double(image[11 + a]));
    double v = image[4] > 0 ? image[4] : c.setting("JogInterpolatedVelocity");
    speed = v / 60.0;
  } else if (image[3] > 0) {  // one pulse distance per switch-on
    to[a] += direction * double(image[3]);
  } else {
    jogContinuous_ = true;
    to[a] = softLimitsHold(a) ? softLimit(a, direction) : to[a] + direction * kFarTravel;
  }
  if (softLimitsHold(a)) to[a] = std::clamp(to[a], softLimit(a, -1), softLimit(a, 1));
  // At the limit already the move is empty, but the board still shows smJog while the bit is held.
  if (std::fabs(to[a] - present()[a]) < 0.5) to[a] = present()[a];
  jogAxis_ = a;
  jogDirection_ = direction;
  jogHeld_ = true;
  startMove(Kind::Jog, to, speed, acc);
  c.rec.add("jog", {{"axis", L}, {"direction", direction}, {"continuous", jogContinuous_}, {"target", to[a]}});
}

// ---------------------------------------------------------------------------------------------
// homing

bool ManualMotion::startHoming(int mask, bool inJob) {
  auto& c = b_.core;
  if (!inJob && (!(c.m.state == kIdle || c.m.state == kLimit) || busy())) return false;
  homeQueue_.clear();
  // Bits of disabled axes and of axes without a home mode are ignored.
  const int homing = mask & c.homingAxesMask();
  for (int a = 0; a < kAxes; ++a)
    if (homing & (1 << a)) homeQueue_.push_back({a, c.setting(std::string(1, kAxisLetters[a]) + "HomeSequence")});
  if (homeQueue_.empty()) return false;
  // Axes home by sequence, the axes of one sequence together.
  std::stable_sort(homeQueue_.begin(), homeQueue_.end(),
                   [](const HomingAxis& x, const HomingAxis& y) { return x.sequence < y.sequence; });
  homing_ = true;
  homingInJob_ = inJob;
  group_.clear();
  c.setState(kHoming, "homing");
  c.rec.add("homing", {{"event", "start"}, {"mask", mask}});
  return true;
}

void ManualMotion::homingStep() {
  auto& c = b_.core;
  Machine& m = c.m;
  if (group_.empty()) {
    if (homeQueue_.empty()) return finishHoming();
    const int seq = homeQueue_.front().sequence;
    Joints to = present();
    double speed = 0, acc = 0;
    while (!homeQueue_.empty() && homeQueue_.front().sequence == seq) {
      int a = homeQueue_.front().axis;
      homeQueue_.erase(homeQueue_.begin());
      group_.push_back(a);
      const std::string L(1, kAxisLetters[a]);
      // HomeDirection 0 forward, 1 backward.
      to[a] += (c.setting(L + "HomeDirection") == 0 ? 1 : -1) * kSwitchTravel;
      double v = c.setting(L + "HomeVelocity") / 60.0, ac = c.setting(L + "HomingAcceleration") * 1e-6;
      if (v > 0 && (speed == 0 || v < speed)) speed = v;
      if (ac > 0 && (acc == 0 || ac < acc)) acc = ac;
      m.homingRunning |= 1 << a;
      m.homedMask &= ~(1 << a);
    }
    b_.executor.track(present());
    move_.straight(present(), to, speed, acc > 0 ? acc : 0.1);
    phase_ = 0;
    c.rec.add("homing", {{"event", "sequence"}, {"sequence", seq}, {"axes", group_}});
    return;
  }
  move_.step(c.opt.sampleMs, 1.0);
  b_.executor.moveMachine(move_.position());
  if (!move_.done()) return;
  if (phase_ == 0) {
    for (int a : group_) m.homingInput |= 1 << a;  // at the home switch
    for (int a : group_) {
      if (auto f = c.faults.active(FaultId::HomingFail, monoMs())) {
        const std::string axis = f->strParam("axis", "X");
        if (axis.size() == 1 && kAxisLetters[a] == axis[0]) {
          c.faults.take(FaultId::HomingFail, RequestContext{"HOMING"}, monoMs());
          b_.alarms.raiseAlarm(kAlarmHoming, a + 1, 0);  // stops the homing through the alarm
          return;
        }
      }
    }
    Joints to = present();
    double speed = 0;
    for (int a : group_) {
      const std::string L(1, kAxisLetters[a]);
      to[a] -= (c.setting(L + "HomeDirection") == 0 ? 1 : -1) * kBackOff;
      double v = c.setting(L + "HomeVelocity") / 60.0 / std::max(1, c.setting("HomeVelocityDivider"));
      if (v > 0 && (speed == 0 || v < speed)) speed = v;
    }
    move_.straight(present(), to, speed, 0.1);
    phase_ = 1;
    return;
  }
  // Off the switch: the axes take their post-homing positions.
  Joints at = present();
  std::uniform_int_distribution<int> correction(-50, 50);  // 0.0001 units
  for (int a : group_) {
    double post = b_.functions.postHomingPosition(a);
    if (!std::isnan(post)) at[a] = post;
    m.homingInput &= ~(1 << a);
    m.homingRunning &= ~(1 << a);
    m.homedMask |= 1 << a;
    m.homingCorrection[a] = correction(random_);
  }
  b_.executor.track(at);
  b_.executor.moveMachine(at);
  c.rec.add("homing", {{"event", "homed"}, {"axes", group_}});
  group_.clear();
}

void ManualMotion::finishHoming() {
  auto& c = b_.core;
  homing_ = false;
  c.advanceRunInvalidation();
  c.rec.add("homing", {{"event", "done"}, {"homed", c.m.homedMask}, {"all_homed", c.allHomed()}});
  // Back to smLimit when a limit is still active.
  c.setState(homingInJob_ ? kRun : b_.stateAtRest(), "homing done");
}

// ---------------------------------------------------------------------------------------------

void ManualMotion::sample(int64_t machineMs) {
  nowMs_ = machineMs;
  if (homing_) return homingStep();
  if (kind_ == Kind::None) return;
  const Machine& m = b_.core.m;
  if (!move_.done()) {
    move_.step(b_.core.opt.sampleMs, m.overrides[kJogOv] / 100.0);
    b_.executor.moveMachine(move_.position());
  } else if (kind_ == Kind::Jog && jogHeld_) {
    // At rest with the bit still held: smJog until it is released.
    b_.executor.moveMachine(move_.position());
  }
  if (move_.done() && !(kind_ == Kind::Jog && jogHeld_)) toIdle(kind_ == Kind::Jog ? "jog done" : "go to done");
}

bool ManualMotion::stop() {
  Machine& m = b_.core.m;
  if (homing_) {
    // The axes in progress stay unhomed.
    homing_ = false;
    homeQueue_.clear();
    group_.clear();
    m.homingRunning = m.homingInput = 0;
    b_.core.setState(homingInJob_ ? m.state : b_.stateAtRest(), "homing stopped");
    b_.core.rec.add("homing", {{"event", "stopped"}});
    return true;
  }
  if (kind_ == Kind::None) return false;
  // A stop ends the jog even while its bit is still held.
  jogHeld_ = false;
  move_.stopSoon();
  return true;
}

void ManualMotion::halt(const char* why) {
  if (homing_) {
    stop();
    return;
  }
  stopAtOnce(why);
}

void ManualMotion::deadMan() { stopAtOnce("link lost"); }

void ManualMotion::stopAtOnce(const char* why) {
  if (kind_ == Kind::None) return;
  b_.core.rec.add("jog", {{"event", "stopped at once"}, {"why", why}});
  toIdle(why);
}

}  // namespace bemu
