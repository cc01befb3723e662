#include "lubrication.h"

#include "board.h"

#include <algorithm>

namespace bemu {

namespace {
// The cycle interval settings are in minutes; the time to the next cycle is shown in seconds, as far
// as its signed 16-bit field reaches.
constexpr int64_t kMinuteMs = 60000;
constexpr int64_t kShownSecondsMax = 0x7FFF;
// The settings of each circuit: axes, spindle.
struct CircuitKeys {
  const char* mode;
  const char* interval;
};
constexpr CircuitKeys kKeys[2] = {{"AxisLubeMode", "AxisLubePumpCycleInterval"},
                                  {"SpindleLubeMode", "SpindleLubePumpCycleInterval"}};
}  // namespace

int64_t Lubrication::intervalMs(bool spindle) const {
  const auto& c = b_.core;
  const CircuitKeys& k = kKeys[spindle ? 1 : 0];
  if (c.setting(k.mode) == 0) return 0;
  return std::max<int64_t>(0, c.setting(k.interval)) * kMinuteMs;
}

void Lubrication::sample(int64_t machineMs) {
  const int64_t dt = std::max<int64_t>(0, machineMs - lastMs_);
  lastMs_ = machineMs;
  const Machine& m = b_.core.m;
  bool axesMove = false;
  for (int a = 0; a < kAxes; ++a) axesMove = axesMove || m.velocity[a] != 0;
  const bool active[2] = {axesMove, m.speedActual != 0};
  for (int k = 0; k < 2; ++k) {
    if (!active[k]) continue;
    const int64_t interval = intervalMs(k == 1);
    if (interval <= 0) continue;
    Circuit& c = circuits_[k];
    c.activeMs += dt;
    for (; c.activeMs >= interval; c.activeMs -= interval) {
      ++c.cycles;  // 16 bits: wraps as the board's counter does
      b_.core.rec.add("lubrication", {{"circuit", k == 1 ? "spindle" : "axes"}, {"cycles", c.cycles}});
    }
  }
}

uint32_t Lubrication::monitorWord(bool spindle) const {
  const int64_t interval = intervalMs(spindle);
  const Circuit& c = circuits_[spindle ? 1 : 0];
  const int64_t leftMs = interval > 0 ? interval - std::min(c.activeMs, interval) : 0;
  const int64_t seconds = std::min((leftMs + 999) / 1000, kShownSecondsMax);
  return static_cast<uint32_t>(seconds) | static_cast<uint32_t>(c.cycles) << 16;
}

}  // namespace bemu
