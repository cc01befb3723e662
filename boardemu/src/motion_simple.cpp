// The simple backend: straight moves and arcs with a trapezoidal speed profile and a stop at the
// end of every move, trivial kinematics only.
#include "motion.h"

#include <algorithm>
#include <cmath>

namespace bemu {

namespace {

constexpr double kPi = 3.14159265358979323846;

class SimpleBackend : public MotionBackend {
 public:
  const char* name() const override { return "simple"; }
  bool setup(const MachineSetup& s, MotionError*) override {
    setup_ = s;
    return true;
  }
  bool load(const Segment& segment, const Joints& joints, MotionError*) override {
    seg_ = segment;
    cursor_ = 0;
    joints_ = joints;
    moving_ = false;
    stopped_ = false;
    return true;
  }
  int sample(MotionSample& out, MotionError* error) override;
  void stop() override {
    stopped_ = true;
    if (moving_) move_.hold(true);
  }
  void resume() override {
    stopped_ = false;
    if (moving_) move_.hold(false);
  }
  void overrides(int feed, int rapid) override {
    feed_ = feed;
    rapid_ = rapid;
  }

 private:
  bool startMove(const CanonCommand& c, MotionError* error);
  void modal(const CanonCommand& c);
  // The joint target of a program position: words / 10 plus the origin and, for X, Y, Z, tool offsets.
  double joint(int axis, int32_t word) const { return word / 10.0 + origin_[axis] + (axis < 3 ? tool_[axis] : 0.0); }
  // The speed limit and acceleration of the axes that move.
  void limits(const Joints& to, double& slowest, double& acc) const;

  MachineSetup setup_;
  Segment seg_;
  size_t cursor_ = 0;
  Joints joints_{};
  PathMove move_;
  bool moving_ = false, stopped_ = false, traverse_ = false;
  int feed_ = 100, rapid_ = 100;
  double feedRate_ = 0, origin_[6] = {}, tool_[3] = {};
  int plane_ = 1;
};

void SimpleBackend::limits(const Joints& to, double& slowest, double& acc) const {
  slowest = 0;
  acc = 0;
  for (int a = 0; a < 6; ++a) {
    if (std::fabs(to[a] - joints_[a]) < 1e-9) continue;
    const AxisSetup& ax = setup_.axes[a];
    double v = ax.maxVelocity / 60.0;              // units per minute -> thousandths per ms
    double acceleration = ax.acceleration * 1e-6;  // thousandths of units per s^2 -> thousandths per ms^2
    if (v > 0 && (slowest == 0 || v < slowest)) slowest = v;
    if (acceleration > 0 && (acc == 0 || acceleration < acc)) acc = acceleration;
  }
  if (slowest == 0) slowest = 1;
  if (acc == 0) acc = 0.5;
}

void SimpleBackend::modal(const CanonCommand& c) {
  switch (c.code) {
    case kCmdSetFeedRate: feedRate_ = static_cast<uint32_t>(c.arg(0)) / 1000.0; break;
    case kCmdSelectPlane: plane_ = c.arg(0); break;
    case kCmdSetOriginOffsets:
      for (int a = 0; a < 6; ++a) origin_[a] = c.arg(static_cast<size_t>(a) + 1) / 10.0;
      break;
    case kCmdUseToolLengthOffset:
      for (int a = 0; a < 3; ++a) tool_[a] = c.arg(static_cast<size_t>(a)) / 10.0;
      break;
    default: break;
  }
}

bool SimpleBackend::startMove(const CanonCommand& c, MotionError* error) {
  Joints to = joints_;
  traverse_ = c.code == kCmdStraightTraverse || c.code == kCmdRestartTargetPosition;
  if (c.code != kCmdArcFeed) {
    for (int a = 0; a < 6; ++a) to[a] = joint(a, c.arg(static_cast<size_t>(a)));
    double slowest, acc;
    limits(to, slowest, acc);
    double speed = traverse_ ? slowest : std::min(slowest, std::max(feedRate_, 1.0) / 60.0);
    move_.straight(joints_, to, speed, acc);
    return true;
  }
  // ARC_FEED: first end, second end, first centre, second centre, rotation, axis end, A, B, C.
  int first, second, axis;
  switch (plane_) {
    case 2: first = 1, second = 2, axis = 0; break;
    case 3: first = 2, second = 0, axis = 1; break;
    default: first = 0, second = 1, axis = 2; break;
  }
  int rotation = c.arg(4);
  if (plane_ == 3) rotation = -rotation;
  if (rotation == 0) {
    // As the interpolator device refuses it: a range error on the turns parameter.
    error->code = -11;
    error->args = {kCmdArcFeed, static_cast<int32_t>(c.line), 1, 1, 44, 0};
    error->text = "arc without turns";
    return false;
  }
  to[first] = joint(first, c.arg(0));
  to[second] = joint(second, c.arg(1));
  to[axis] = joint(axis, c.arg(5));
  for (int a = 3; a < 6; ++a) to[a] = joint(a, c.arg(static_cast<size_t>(a) + 3));
  double cf = joint(first, c.arg(2)), cs = joint(second, c.arg(3));
  // The circle in the plane (p, q) as the interpolator orders it: XY, YZ, and XZ as (X, Z).
  int p = first, q = second;
  double cp = cf, cq = cs;
  if (plane_ == 3) {
    p = 0, q = 2, cp = cs, cq = cf;
  }
  double a0 = std::atan2(joints_[q] - cq, joints_[p] - cp), a1 = std::atan2(to[q] - cq, to[p] - cp);
  double sweep = a1 - a0;
  if (rotation > 0) {
    while (sweep <= 1e-12) sweep += 2 * kPi;
    sweep += 2 * kPi * (rotation - 1);
  } else {
    while (sweep >= -1e-12) sweep -= 2 * kPi;
    sweep -= 2 * kPi * (-rotation - 1);
  }
  double slowest, acc;
  limits(to, slowest, acc);
  move_.arc(joints_, to, p, q, cp, cq, sweep, std::min(slowest, std::max(feedRate_, 1.0) / 60.0), acc);
  return true;
}

int SimpleBackend::sample(MotionSample& out, MotionError* error) {
  out.report = false;
  if (!moving_) {
    if (stopped_) {
      out.joint = joints_;
      return 0;
    }
    if (cursor_ >= seg_.commands.size()) {
      out.joint = joints_;
      return 0;
    }
    const CanonCommand& c = seg_.commands[cursor_];
    const CanonCodeInfo* info = canonCode(c.code);
    out.report = info && info->blockType != 0;
    out.blockType = info ? info->blockType : 0;
    out.line = c.line;
    out.id = c.id;
    if (isMotion(c.code)) {
      if (!startMove(c, error)) return -1;
      moving_ = true;
    } else {
      modal(c);
      ++cursor_;
      out.joint = joints_;
      return 1;
    }
  }
  double scale = (traverse_ ? rapid_ : feed_) / 100.0;
  move_.step(setup_.sampleMs, scale);
  joints_ = move_.position();
  out.joint = joints_;
  if (move_.done()) {
    moving_ = false;
    ++cursor_;
  } else if (stopped_ && move_.atRest()) {
    return 0;
  }
  return 1;
}

}  // namespace

std::unique_ptr<MotionBackend> makeSimpleBackend() { return std::make_unique<SimpleBackend>(); }

}  // namespace bemu
