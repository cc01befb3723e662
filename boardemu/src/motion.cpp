#include "motion.h"

#include <algorithm>
#include <cmath>

namespace bemu {

void PathMove::straight(const Joints& from, const Joints& to, double speed, double acceleration) {
  from_ = from;
  to_ = to;
  pos_ = from;
  isArc_ = false;
  double sum = 0;
  for (int a = 0; a < 6; ++a) sum += (to[a] - from[a]) * (to[a] - from[a]);
  length_ = std::sqrt(sum);
  s_ = 0;
  speed_ = 0;
  vmax_ = std::max(speed, 0.0);
  acc_ = std::max(acceleration, 1e-9);
  held_ = stopping_ = false;
  done_ = length_ <= 1e-9;
  if (done_) pos_ = to_;
}

void PathMove::arc(const Joints& from, const Joints& to, int p, int q, double cp, double cq, double sweep, double speed,
                   double acceleration) {
  straight(from, to, speed, acceleration);
  isArc_ = true;
  p_ = p;
  q_ = q;
  cp_ = cp;
  cq_ = cq;
  r0_ = std::hypot(from[p] - cp, from[q] - cq);
  r1_ = std::hypot(to[p] - cp, to[q] - cq);
  a0_ = std::atan2(from[q] - cq, from[p] - cp);
  sweep_ = sweep;
  // The arc's length: the turn in the plane and, as a helix, the travel of the other axes.
  double rest = 0;
  for (int a = 0; a < 6; ++a)
    if (a != p && a != q) rest += (to[a] - from[a]) * (to[a] - from[a]);
  double planar = 0.5 * (r0_ + r1_) * std::fabs(sweep);
  length_ = std::sqrt(planar * planar + rest);
  done_ = length_ <= 1e-9;
  if (done_) pos_ = to_;
}

void PathMove::place() {
  double f = length_ > 0 ? s_ / length_ : 1.0;
  for (int a = 0; a < 6; ++a) pos_[a] = from_[a] + (to_[a] - from_[a]) * f;
  if (isArc_) {
    double r = r0_ + (r1_ - r0_) * f, ang = a0_ + sweep_ * f;
    pos_[p_] = cp_ + r * std::cos(ang);
    pos_[q_] = cq_ + r * std::sin(ang);
  }
  if (s_ >= length_) pos_ = to_;
}

bool PathMove::step(double dt, double scale) {
  if (done_) return false;
  // Target speed: the programmed one scaled by the override, 0 while held or stopping.
  double want = (held_ || stopping_) ? 0.0 : vmax_ * std::max(scale, 0.0);
  double left = length_ - s_;
  double braking = speed_ * speed_ / (2 * acc_);
  double v = speed_;
  if (braking >= left - v * dt || v > want)
    v = std::max(0.0, v - acc_ * dt);
  else
    v = std::min(want, v + acc_ * dt);
  // At the end of a decelerating move a residue shorter than one sample is taken at once.
  if (v <= 0.0 && !held_ && !stopping_ && left > 0) v = std::min(left / dt, acc_ * dt);
  double ds = 0.5 * (speed_ + v) * dt;
  speed_ = v;
  s_ = std::min(length_, s_ + ds);
  place();
  if (s_ >= length_ - 1e-7) {
    s_ = length_;
    pos_ = to_;
    speed_ = 0;
    done_ = true;
  } else if (stopping_ && speed_ <= 0.0) {
    done_ = true;  // stopped short of the end
  }
  return !done_;
}

}  // namespace bemu
