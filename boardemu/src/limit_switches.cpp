#include "limit_switches.h"

#include "board.h"

namespace bemu {

namespace {

// The home switches sit on inputs fixed by the board type: CPU 82 has them for X..A on 13..16,
// CPU 85 for X..C on 3..8; other boards have none.
struct HomeInputs {
  int cpu, first, axes;
};
constexpr HomeInputs kHomeInputs[] = {{0x52, 13, 4}, {0x55, 3, 6}};

int homeInput(int cpu, int axis) {
  for (const auto& h : kHomeInputs)
    if (h.cpu == cpu && axis < h.axes) return h.first + axis;
  return 0;
}

}  // namespace

void LimitSwitches::check() {
  auto& c = b_.core;
  const Machine& m = c.m;
  const bool general = b_.requests.mappedInputActive("Limit");
  const int enabled = c.enabledAxesMask();
  int axes = 0;
  for (int a = 0; a < kAxes; ++a) {
    outward_[a] = 0;
    if (!(enabled & (1 << a))) continue;
    const std::string L(1, kAxisLetters[a]);
    if (m.joint[a] > m.hardMax[a]) {
      outward_[a] = 1;
    } else if (m.joint[a] < m.hardMin[a]) {
      outward_[a] = -1;
    } else if (const int n = homeInput(c.ident.cpuId, a);
               n > 0 && !(m.homingRunning & (1 << a)) && c.setting("Home" + L + "IsLim") != 0) {
      // A home switch that doubles as a limit; homing reaches it on purpose. It sits at the end the
      // axis homes toward (HomeDirection 0 forward).
      if (b_.requests.inputActive(n, c.setting("Home" + L + "InputLogic") != 0))
        outward_[a] = c.setting(L + "HomeDirection") == 0 ? 1 : -1;
    }
    if (outward_[a] != 0) axes |= 1 << a;
  }
  const int rising = axes & ~axes_;
  const bool generalRising = general && !general_;
  const bool released = (general_ || axes_) && !general && !axes;
  general_ = general;
  axes_ = axes;
  if (generalRising || rising || released)
    c.rec.add("limit", {{"general", general}, {"axes", axes}, {"joint", m.joint}});
  if (generalRising) b_.alarms.raiseAlarm(kAlarmLimitSwitch);
  for (int a = 0; a < kAxes; ++a)
    if (rising & (1 << a)) b_.alarms.raiseAlarm(kAlarmLimitAxisX + a);
  if (!active() && c.m.state == kLimit) c.setState(b_.stateAtRest(), "limit released");
}

bool LimitSwitches::causeActive(int64_t code) const {
  if (code == kAlarmLimitSwitch) return general_;
  return isAxisLimitAlarm(code) && (axes_ & (1 << (code - kAlarmLimitAxisX)));
}

bool LimitSwitches::jogAllowed(int axis, int direction) const { return outward_[axis] != direction; }

}  // namespace bemu
