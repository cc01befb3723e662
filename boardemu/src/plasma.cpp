/*
 * Emulates a plasma torch and its height control in machine time. sample() drives it: it takes the
 * current time, notices the torch going on or off, steps the phases from probing to cutting, draws
 * the voltage noise and raises the collision alarm. A program switches the torch through
 * torchOnByProgram and waits until the sequence is over; wasOn_ is shared by both paths so that
 * one ignition starts one sequence. The query methods compute their answers from this state, and
 * readings forced through control() take precedence until they are released.
 */
#include "plasma.h"

#include "board.h"

#include <algorithm>

namespace bemu {

namespace {

// How long a group of phases lasts: a fixed machine time, or until the arc is OK, or the piercing delay.
constexpr int64_t kUntilArcOk = -1;
// Both markers are negative, so they cannot be confused with a fixed duration; stepSequence
// replaces them before it calculates with the time.
constexpr int64_t kPiercingDelay = -2;

// Both ends are inclusive, and in the table each group ends one phase before the next begins, so
// there are no gaps for groupOf to fall into.
struct PhaseGroup {
  int first, last;
  int64_t durationMs;
};

// The sequence before cutting, in its order (machine milliseconds of the fixed groups are the emulator's choice).
constexpr PhaseGroup kGroups[] = {
    {kPhaseProbing, kPhaseToPiercingHeight - 1, 300},
    {kPhaseToPiercingHeight, kPhaseTorchActivation - 1, 200},
    {kPhaseTorchActivation, kPhasePiercing - 1, kUntilArcOk},
    {kPhasePiercing, kPhaseToWorkingHeight - 1, kPiercingDelay},
    {kPhaseToWorkingHeight, kPhaseEnabling - 1, 200},
    {kPhaseEnabling, kPhaseLast, 300},
};

// Gives -1 for a phase outside the groups, which stepSequence takes as the end of the sequence.
int groupOf(int phase) {
  for (int g = 0; g < static_cast<int>(std::size(kGroups)); ++g)
    if (phase >= kGroups[g].first && phase <= kGroups[g].last) return g;
  return -1;
}

// The trims in force, in the order of monitor block C words 7 and 8.
enum Trim { kTrimVoltage = 0, kTrimPiercingDelay, kTrimPiercingHeight, kTrimWorkingHeight };

// Makes the operand unsigned before it is shifted, so a 16-bit value can move into the upper half
// without touching a sign bit.
uint32_t u(int64_t v) { return static_cast<uint32_t>(v); }

}  // namespace

// The same seed repeats the same noise. Only its low 32 bits count.
PlasmaModel::PlasmaModel(Board& board) : b_(board), noise_(static_cast<uint32_t>(board.core.opt.seed)) {}

bool PlasmaModel::busy() const { return sequence_ && torchOn(); }

bool PlasmaModel::takesSpindle() const {
  return b_.core.m.activeToolType == kPlasmaToolType && b_.core.setting("PTorchEnabled") != 0;
}

// Starts the sequence right away and sets wasOn_, so the next sample() does not see a fresh
// switch-on and start it again. If the torch is already cutting, nothing restarts and the wait is
// over at once. The wait holds a pointer to this model, which must outlive it.
Executor::Wait PlasmaModel::torchOnByProgram() {
  programTorch_ = true;
  b_.core.rec.add("plasma", {{"event", "torch on"}, {"by", "program"}});
  if (!wasOn_ && torchOn()) {
    wasOn_ = true;
    startSequence();
  }
  // The program goes on once the torch cuts (or went off on the way).
  return Executor::Wait{-1, [this](int64_t) { return !torchOn() || (wasOn_ && !sequence_); }, "plasma torch"};
}

// Withdraws only the program's request: a torch switched on by the machine state stays on. The
// sequence itself is ended by the next sample() that finds the torch off.
void PlasmaModel::torchOffByProgram() {
  if (!programTorch_) return;
  programTorch_ = false;
  b_.core.rec.add("plasma", {{"event", "torch off"}, {"by", "program"}});
}

void PlasmaModel::halt() { programTorch_ = false; }

bool PlasmaModel::torchOn() const {
  if (display_.torch) return *display_.torch;
  return b_.core.m.plasmaTorch || programTorch_;
}

// A negative arcOkAtMs_ means that no arc is scheduled.
bool PlasmaModel::arcOkInput() const {
  const bool model = model_.arcOk || (arcOkAtMs_ >= 0 && nowMs_ >= arcOkAtMs_);
  return model || b_.requests.mappedInputActive("PTorchArcOk");
}

bool PlasmaModel::antiCollisionInput() const {
  return model_.antiCollision || b_.requests.mappedInputActive("PTorchAntiColl");
}

// Clearing arcOkAtMs_ matters when the arc delay is -1: nothing would then replace the time of the
// last ignition, and it would count as arc OK at once.
void PlasmaModel::startSequence() {
  sequence_ = true;
  phase_ = kPhaseProbing;
  groupStartMs_ = nowMs_;
  arcOkAtMs_ = -1;
  b_.core.rec.add("plasma", {{"event", "sequence"}, {"machine_ms", nowMs_}});
}

void PlasmaModel::stepSequence() {
  const Machine& m = b_.core.m;
  // Groups that take no time pass within one sample.
  for (int guard = 0; sequence_ && guard < static_cast<int>(std::size(kGroups)); ++guard) {
    const int g = groupOf(phase_);
    if (g < 0) {
      sequence_ = false;
      break;
    }
    const PhaseGroup& group = kGroups[g];
    const int64_t elapsed = nowMs_ - groupStartMs_;
    int64_t duration = group.durationMs;
    bool over = false;
    if (duration == kUntilArcOk) {
      over = arcOkInput();
      // Here the delay only spreads the phases over the wait; the arc input ends it. The lower
      // bound covers a delay of -1.
      duration = std::max<int64_t>(1, model_.arcOkDelayMs);
    } else {
      // A negative trim may outweigh the delay; the total then becomes 0 and the group passes
      // within this sample.
      if (duration == kPiercingDelay)
        duration = std::max<int64_t>(0, int64_t(model_.piercingDelay) + m.thcTrim[kTrimPiercingDelay]);
      over = elapsed >= duration;
    }
    const int count = group.last - group.first + 1;
    if (!over) {
      // Spreads the group's phases evenly over its duration: with 4 phases in 200 ms, 120 ms gives
      // 120 * 4 / 200 = 2, the third phase. The cap at count - 1 is needed while waiting for the
      // arc, which can take longer than the expected delay.
      phase_ = group.first +
               static_cast<int>(std::min<int64_t>(count - 1, elapsed * count / std::max<int64_t>(1, duration)));
      break;
    }
    // The next group counts from this sample, not from the nominal end. With samples every 7 ms, a
    // 300 ms group ends at 301 and the next starts there.
    groupStartMs_ = nowMs_;
    if (g + 1 == static_cast<int>(std::size(kGroups))) {
      phase_ = kPhaseCutting;
      sequence_ = false;
      b_.core.rec.add("plasma", {{"event", "cutting"}, {"machine_ms", nowMs_}});
      break;
    }
    phase_ = kGroups[g + 1].first;
    if (phase_ == kPhaseTorchActivation && model_.arcOkDelayMs >= 0) arcOkAtMs_ = nowMs_ + model_.arcOkDelayMs;
    // Counts pierces begun, so one broken off by switching the torch off counts too.
    if (phase_ == kPhasePiercing) ++pierceCounter_;
  }
}

// The order matters: the time is set first because the sequence and the arc input read it, and the
// job's end is handled before torchOn(), so that it shows as a switch-off in the same sample.
void PlasmaModel::sample(int64_t machineMs) {
  nowMs_ = machineMs;
  if (!b_.job.active()) {
    // The program's torch and its THC_OFF end with the job.
    programTorch_ = false;
    thcOffByGCode_ = false;
  }
  const bool on = torchOn();
  if (on && !wasOn_) startSequence();
  if (!on && wasOn_) {
    sequence_ = false;
    phase_ = kPhaseCutting;
    arcOkAtMs_ = -1;
    b_.core.rec.add("plasma", {{"event", "torch off"}, {"machine_ms", nowMs_}});
  }
  wasOn_ = on;
  if (sequence_) stepSequence();
  std::uniform_int_distribution<int32_t> noise(-std::abs(model_.noise), std::abs(model_.noise));
  noiseValue_ = noise(noise_);
  // Anti-collision: the torch hit something; the board raises its alarm once per trip.
  const bool collision = antiCollisionInput();
  // A trip with the torch off and no job raises nothing but is still remembered below, so an input
  // held active since then stays silent until it has been released and trips again.
  if (collision && !collisionSeen_ && (on || b_.job.active())) {
    b_.core.rec.add("plasma", {{"event", "anti-collision"}, {"machine_ms", nowMs_}});
    b_.alarms.raiseAlarm(kAlarmPlasmaAntiCollision);
  }
  collisionSeen_ = collision;
}

int PlasmaModel::phase() const {
  if (display_.phase) return *display_.phase;
  return lit() ? phase_ : kPhaseCutting;
}

// The first match wins, so a manual switch-off hides one by G-code, and both hide the states of a
// running torch.
int PlasmaModel::reason() const {
  if (display_.reason) return *display_.reason;
  const Machine& m = b_.core.m;
  if (m.thcDisable) return kThcManuallyOff;
  if (thcOffByGCode_) return kThcOffByGCode;
  if (!lit()) return kThcOn;
  // Automatic voltage mode takes the voltage while the THC is being enabled.
  if (sequence_ && phase_ >= kPhaseEnabling && b_.core.setting("PTorchHeightControlMode") != 0)
    return kThcVoltageAcquisition;
  // Below the auto-disable speed (percent of the programmed feed) the THC lets Z alone.
  const int64_t percent = b_.core.setting("PTorchHeightControlAutoDisableVelocity");
  // Cross-multiplied to avoid a division: at 80 percent, a target of 700 against 1000 programmed
  // compares 70000 with 80000 and counts as too slow.
  if (!sequence_ && int64_t(m.feedTarget) * 100 < percent * m.feedProgrammed) return kThcLowVelocity;
  return kThcOn;
}

// Uses reason(), so a forced reason other than kThcOn also makes this false unless the state
// itself is forced.
bool PlasmaModel::thcControlling() const {
  if (display_.thc) return *display_.thc;
  return lit() && !sequence_ && reason() == kThcOn;
}

int32_t PlasmaModel::reference() const {
  if (display_.reference) return *display_.reference;
  return model_.voltage + b_.core.m.thcTrim[kTrimVoltage];
}

// Noise is added to a forced voltage as well. During the sequence the voltage reads 0 until
// piercing begins.
int32_t PlasmaModel::actualVoltage() const {
  if (display_.actual) return *display_.actual + noiseValue_;
  const bool arc = lit() && (!sequence_ || phase_ >= kPhasePiercing);
  return arc ? reference() + noiseValue_ : 0;
}

uint32_t PlasmaModel::blockCWord(int word) const {
  switch (word) {
    // The masks cut off the sign extension, so a negative voltage cannot spill into the other
    // half: -3 with a reference of 120 gives 0x0078FFFD.
    case 1: return u(actualVoltage() & 0xFFFF) | u(reference() & 0xFFFF) << 16;
    case 2: {
      const int32_t mode = display_.mode ? *display_.mode : b_.core.setting("PTorchHeightControlMode");
      return u(mode & 0xFF) | u(phase() & 0xFFFF) << 16;
    }
    case 3: return u(model_.voltage);
    case 4: return u(model_.piercingDelay);
    case 5: return u(model_.piercingHeight);
    case 6: return u(model_.workingHeight);
    case 9: return pierceCounter_;
    case 10: {
      const bool up = model_.up || b_.requests.mappedInputActive("PTorchUp");
      const bool down = model_.down || b_.requests.mappedInputActive("PTorchDown");
      // Bits 0 to 7 hold the reason, then one bit each for up, down, arc OK and anti-collision;
      // arc OK alone adds 0x400.
      return u(reason() & 0xFF) | u(up) << 8 | u(down) << 9 | u(arcOkInput()) << 10 | u(antiCollisionInput()) << 11;
    }
    default: return 0;
  }
}

json PlasmaModel::Model::toJson() const {
  return {{"voltage", voltage},
          {"piercing_delay", piercingDelay},
          {"piercing_height", piercingHeight},
          {"working_height", workingHeight},
          {"noise", noise},
          {"arc_ok_delay_ms", arcOkDelayMs},
          {"arc_ok", arcOk},
          {"anti_collision", antiCollision},
          {"torch_up", up},
          {"torch_down", down}};
}

// Without op and model this only reports. In one request the release comes first, so readings
// forced by the same request remain.
json PlasmaModel::control(const ControlArgs& a) {
  a.only({"cmd", "model", "op"});
  if (a.has("op")) {
    if (a.text("op") != "release") throw ControlError("plasma op is release");
    display_ = Display{};
  }
  if (a.has("model")) {
    const ControlArgs m = a.object("model");
    m.only({"voltage", "piercing_delay", "piercing_height", "working_height", "noise", "arc_ok_delay_ms", "arc_ok",
            "anti_collision", "torch_up", "torch_down", "reference", "actual", "phase", "reason", "mode", "thc",
            "torch"});
    // Everything is checked before anything is taken.
    Model next = model_;
    Display shown = display_;
    // An absent key keeps the reading forced earlier. The range fits the 16-bit halves of the
    // monitor words.
    auto int16 = [&](const char* key, std::optional<int32_t>& out) {
      if (m.has(key)) out = static_cast<int32_t>(m.integer(key, INT16_MIN, INT16_MAX));
    };
    auto boolean = [&](const char* key, std::optional<bool>& out) {
      if (m.has(key)) out = m.flag(key);
    };
    if (m.has("voltage")) next.voltage = m.integer32("voltage", 0, INT16_MAX);
    if (m.has("piercing_delay")) next.piercingDelay = m.integer32("piercing_delay", 0, 600000);
    if (m.has("piercing_height")) next.piercingHeight = m.integer32("piercing_height", 0, 1000000);
    if (m.has("working_height")) next.workingHeight = m.integer32("working_height", 0, 1000000);
    if (m.has("noise")) next.noise = m.integer32("noise", 0, 1000);
    // -1 schedules no arc: arc OK then has to come from the arc_ok flag or the mapped input.
    if (m.has("arc_ok_delay_ms")) next.arcOkDelayMs = m.integer32("arc_ok_delay_ms", -1, 600000);
    if (m.has("arc_ok")) next.arcOk = m.flag("arc_ok");
    if (m.has("anti_collision")) next.antiCollision = m.flag("anti_collision");
    if (m.has("torch_up")) next.up = m.flag("torch_up");
    if (m.has("torch_down")) next.down = m.flag("torch_down");
    int16("reference", shown.reference);
    int16("actual", shown.actual);
    int16("phase", shown.phase);
    if (m.has("reason")) shown.reason = m.integer32("reason", 0, 255);
    if (m.has("mode")) shown.mode = m.integer32("mode", 0, 255);
    boolean("thc", shown.thc);
    boolean("torch", shown.torch);
    model_ = next;
    display_ = shown;
    b_.core.rec.add("plasma", {{"event", "model"}, {"model", model_.toJson()}});
  }
  return controlOk({{"model", model_.toJson()},
                    {"torch", torchOn()},
                    {"phase", phase()},
                    {"reason", reason()},
                    {"thc", thcControlling()},
                    {"pierce_counter", pierceCounter_},
                    {"reference", reference()},
                    {"actual", actualVoltage()}});
}

}  // namespace bemu
