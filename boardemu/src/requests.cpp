/*
 * Runs the board's side of its handshakes with the HMI: data that a job waits for, operator
 * windows, short request flags and mapped inputs. boundary() turns a program command into a wait
 * that is polled until it returns true. Probe and input waits publish their result with answer()
 * and last until the HMI's write, handled in registerWrites(), clears RuntimeDataType; operator
 * windows last until op_.done. tick() ends whatever has a deadline, and nextDeadline() tells when
 * it is next needed. In each handshake the values go out before the flag or type that announces
 * them.
 */
#include "requests.h"

#include "board.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>

namespace bemu {

namespace {

// Words of an input number: the top bit selects the analog inputs.
constexpr uint32_t kAnalogBit = 0x80000000u;
// Inputs of one input group.
constexpr int kGroupSize = 16;

// A board request flag of the monitor, by name for the control channel.
struct FlagDef {
  const char* name;
  // Null for the macro request, which is a number in macroInputRequest and not a bool, so the
  // pointer is tested before each use.
  bool Machine::*flag;
};
// Indexed by the enum Flag, so both must keep the same order and length.
const FlagDef kFlagDefs[] = {{"job_start", &Machine::jobStartRequest},
                             {"job_continue", &Machine::jobContinueRequest},
                             {"resume", &Machine::resumeRequest},
                             {"change_tool", &Machine::changeToolRequest},
                             {"macro", nullptr}};

// The HMI samples the flags every 50 ms: a flag stands for at least two of its ticks.
constexpr int kFlagHoldMs = 200;

}  // namespace

bool Requests::waitNeedsData(const CanonCommand& c) {
  int mode = c.arg(1), timeout = c.arg(2);
  if (mode >= 10 && mode <= 13) return false;
  return !(timeout == 0 && mode != 4);
}

void Requests::motionError(Board& b, const MotionError& e, int32_t line) {
  b.core.rec.add("executor", {{"event", "interpolation error"}, {"code", e.code}, {"args", e.args}, {"text", e.text}});
  // A refusal of the interpolator device: {code, line, 1, kind, operation, argument}. The HMI reads
  // class = bits 16-23 and sub-code = bits 0-7 of info 1.
  if (e.code == -11 && e.args.size() >= 6 && e.args[2] == 1) {
    // With kind 2 and argument 5, info 1 is 2 * 65536 + 5 = 131077, which the HMI splits back into
    // class 2 and sub-code 5. The cast makes the product 64 bits wide.
    b.alarms.raiseAlarm(kAlarmInterpolator, int64_t(e.args[3]) * 65536 + e.args[5], e.args[1]);
    return;
  }
  b.alarms.raiseAlarm(kAlarmStartInterpolation, e.args.size() >= 2 ? e.args[1] : line, e.code);
}

void Requests::registerWrites() {
  auto& c = b_.core;
  b_.writes.on(c.need("INTFMON.RuntimeDataRequestType"), [this](const SymbolWrite& w) {
    auto& c = b_.core;
    c.syms.set(w.id, 0);
    if (auto f = c.faults.active(FaultId::RuntimeNeverClear, w.nowMs)) {
      // Without the ms parameter the type stays set and the wait goes on; with ms = 400, tick()
      // clears it 400 ms after this write.
      int ms = f->intParam("ms", -1);
      c.rec.add("fault", {{"name", f->name}, {"ms", ms}});
      if (ms >= 0) clearAtMs_ = w.nowMs + ms;
      return;
    }
    // This is what acknowledged() looks for: the wait of a probe or input command ends on its next
    // poll.
    c.m.runtimeDataType = kRuntimeNone;
  });
  // Both windows take the same two steps: the Request write drops the board's flag, the Done write
  // closes the request. A write of 0 is ignored, and one that finds no open request of its own
  // type is reported as failed.
  for (bool media : {false, true}) {
    const std::string k = media ? "INTFMON.UserMedia" : "INTFMON.UserMessage";
    b_.writes.on(c.need(k + "Request"), [this, media](const SymbolWrite& w) {
      auto& c = b_.core;
      if (c.syms.getInt(w.id) == 0) return;
      if (!op_.open || op_.media != media) return b_.commandDone(w, false, "no operator request pending");
      if (auto f = c.faults.active(FaultId::RequestFlagNeverDrop, w.nowMs)) {
        c.rec.add("fault", {{"name", f->name}});
      } else if (auto f = c.faults.active(FaultId::RequestFlagDelay, w.nowMs)) {
        op_.dropAtMs = w.nowMs + f->intParam("ms", 300);
      } else {
        (media ? c.m.userMediaRequest : c.m.userMessageRequest) = false;
        op_.dropped = true;
      }
      b_.commandDone(w, true, "request answered");
    });
    b_.writes.on(c.need(k + "Done"), [this, media](const SymbolWrite& w) {
      if (b_.core.syms.getInt(w.id) == 0) return;
      if (!op_.open || op_.media != media) return b_.commandDone(w, false, "no operator request pending");
      op_.open = false;
      op_.done = true;
      b_.commandDone(w, true, "request complete");
    });
  }
}

void Requests::tick(int64_t wallMs) {
  Machine& m = b_.core.m;
  for (int f = 0; f < kFlags; ++f) {
    if (flagUntil_[f] < 0 || wallMs < flagUntil_[f]) continue;
    flagUntil_[f] = -1;
    if (kFlagDefs[f].flag)
      m.*kFlagDefs[f].flag = false;
    else
      m.macroInputRequest = 0;
  }
  // A runtime-data request the compilation does not wait for.
  if (b_.job.active() && m.runtimeDataType == kRuntimeNone) {
    // The condition above keeps this from overwriting an answer that the HMI has yet to
    // acknowledge.
    if (b_.core.faults.take(FaultId::RuntimeUnexpected, RequestContext{"RUNTIME"}, wallMs)) {
      b_.core.rec.add("fault", {{"name", faultKind(FaultId::RuntimeUnexpected).name}});
      answer(kRuntimeWaitInput, 0x7FFFFFFF, 0.0, kRuntimeMet, nullptr, nullptr);
    }
  }
  if (op_.dropAtMs >= 0 && wallMs >= op_.dropAtMs) {
    (op_.media ? m.userMediaRequest : m.userMessageRequest) = false;
    op_.dropAtMs = -1;
    op_.dropped = true;
  }
  if (clearAtMs_ >= 0 && wallMs >= clearAtMs_) {
    m.runtimeDataType = kRuntimeNone;
    clearAtMs_ = -1;
  }
}

// Gives the earliest pending time, or -1 when there is none. With no drop pending, a clear at 500
// and a flag at 300, d goes from -1 to 500 to 300. The d < 0 tests keep -1 from counting as the
// smallest time.
int64_t Requests::nextDeadline() const {
  int64_t d = op_.dropAtMs;
  if (clearAtMs_ >= 0 && (d < 0 || clearAtMs_ < d)) d = clearAtMs_;
  for (int64_t t : flagUntil_)
    if (t >= 0 && (d < 0 || t < d)) d = t;
  return d;
}

// ---------------------------------------------------------------------------------------------
// board requests

void Requests::raiseFlag(Flag f, int value, int holdMs, int64_t wallMs) {
  Machine& m = b_.core.m;
  if (kFlagDefs[f].flag)
    m.*kFlagDefs[f].flag = true;
  else
    m.macroInputRequest = value & 15;
  // Raising a flag that is still up restarts its hold: raised at 1000 and again at 1100 for 200
  // ms, it drops at 1300.
  flagUntil_[f] = wallMs + holdMs;
  b_.core.rec.add("board_request", {{"flag", kFlagDefs[f].name}, {"value", value}, {"hold_ms", holdMs}});
}

json Requests::controlRequest(const ControlArgs& a, int64_t wallMs) {
  const std::string name = a.text("flag");
  int f = -1;
  for (int i = 0; i < kFlags; ++i)
    if (name == kFlagDefs[i].name) f = i;
  if (f < 0) throw ControlError("flag is job_start, job_continue, resume, change_tool or macro");
  int value = a.integer32("value", 0, 15, f == kFlagMacro ? 1 : 1);
  int hold = a.integer32("hold_ms", 0, 600000, kFlagHoldMs);
  // The fault replaces the hold that the caller asked for. Its default of 30 ms is shorter than
  // one 50 ms sample of the HMI, so the flag can come and go unseen.
  if (auto fl = b_.core.faults.take(FaultId::FlagShort, RequestContext{"REQUEST"}, wallMs))
    hold = fl->intParam("ms", 30);
  if (f == kFlagMacro) {
    if (auto fl = b_.core.faults.take(FaultId::MacroValue, RequestContext{"REQUEST"}, wallMs))
      value = fl->intParam("value", 9);
  }
  raiseFlag(static_cast<Flag>(f), value, hold, wallMs);
  return controlOk();
}

void Requests::onConnect(int64_t wallMs) {
  if (b_.core.faults.take(FaultId::FlagAtConnect, RequestContext{"REQUEST"}, wallMs))
    raiseFlag(kFlagJobStart, 1, 2000, wallMs);
}

// One call sets one input: encoder, digital, analog, jog_controller and mpg are tried in this
// order, and the first key present wins. Except for encoder, the key holds the 1-based input
// number and "value" the new state.
json Requests::controlInput(const ControlArgs& a, int64_t wallMs) {
  auto& io = b_.io;
  if (a.has("encoder")) {
    io.setHandwheelEncoder(a.integer32("encoder", INT32_MIN, INT32_MAX));
    return controlOk();
  }
  using Set = void (*)(IoImage&, int, double, int64_t);
  struct Kind {
    const char* key;
    int count;
    double lo, hi;
    Set set;
  } kinds[] = {
      {"digital", kDigitalIo, 0, 1, [](IoImage& i, int n, double v, int64_t t) { i.setDigitalInput(n, v != 0, t); }},
      {"analog", kAnalogIo, -1e6, 1e6, [](IoImage& i, int n, double v, int64_t t) { i.setAnalogInput(n, v, t); }},
      {"jog_controller", kJogControllerBits, 0, 1,
       [](IoImage& i, int n, double v, int64_t t) { i.setJogControllerInput(n, v != 0, t); }},
  };
  for (const auto& k : kinds) {
    if (!a.has(k.key)) continue;
    k.set(io, a.integer32(k.key, 1, k.count), a.number("value", k.lo, k.hi), wallMs);
    return controlOk();
  }
  // MPG counters are not forced: the board takes them as they come.
  if (a.has("mpg")) {
    auto& c = b_.core;
    const int id = c.need("I_O.MPGInputsValue");
    c.syms.set(id, a.number("value", -32768, 32767), a.integer32("mpg", 1, c.syms.def(id).capacity));
    return controlOk();
  }
  throw ControlError("input needs digital, analog, mpg or jog_controller with a value, or encoder");
}

json Requests::controlZeroRequest(const ControlArgs& a) {
  const std::string axis = a.text("axis");
  const char* p = axis.size() == 1 ? std::strchr(kAxisLetters, axis[0]) : nullptr;
  // strchr() also matches the terminator, so an axis made of one zero byte gives a pointer to the
  // end of the letters; the *p test rejects it.
  if (!p || !*p) throw ControlError("axis is X, Y, Z, A, B or C");
  int n = static_cast<int>(p - kAxisLetters);
  b_.core.syms.set(b_.core.need(std::string("INTFMON.ReqZeroPrg") + axis), 1);
  b_.core.m.zeroRequest |= 1 << n;
  return controlOk();
}

// A number outside the input table reads as low, so a normally closed input there counts as
// active.
bool Requests::inputActive(int32_t number, bool normallyClosed) const {
  return input(number, nullptr) != normallyClosed;
}

bool Requests::mappedInputActive(const std::string& key) const {
  const int32_t n = b_.core.setting(key + "InputNum");
  // The signed test also turns away numbers with kAnalogBit set, which are negative as int32_t, so
  // a mapped input is always a digital one.
  return n > 0 && inputActive(n, b_.core.setting(key + "InputLogic") != 0);
}

bool Requests::emergencyActive() const { return mappedInputActive("EStop1") || mappedInputActive("EStop2"); }

bool Requests::optionalStopActive() const { return mappedInputActive("OptionalStop"); }

void Requests::inputsChanged(int64_t wallMs) {
  // Inputs mapped by the settings act on their active edge: board requests, and the pause and
  // stop inputs as the HMI's writes of PauseJob and StopJob.
  struct Mapped {
    std::string key;
    std::function<void()> act;
  };
  auto flag = [this, wallMs](Flag f, int value) { return [=, this] { raiseFlag(f, value, kFlagHoldMs, wallMs); }; };
  auto command = [this, wallMs](const char* symbol) { return [=, this] { commandInput(symbol, wallMs); }; };
  // inputActive_ is matched to this list by position, so the order must be the same on every call.
  // The macro inputs added below pass their own number, 1 to 8, as the value.
  std::vector<Mapped> mapped = {{"Start", flag(kFlagJobStart, 1)},
                                {"ResumeJob", flag(kFlagResume, 1)},
                                {"Pause", command("INTFMON.PauseJob")},
                                {"Stop", command("INTFMON.StopJob")}};
  for (int k = 1; k <= 8; ++k) mapped.push_back({"Macro0" + std::to_string(k), flag(kFlagMacro, k)});
  // On the first call the stored states are all false, so an input that is already active then
  // counts as an edge and acts.
  inputActive_.resize(mapped.size(), false);
  for (size_t i = 0; i < mapped.size(); ++i) {
    const bool active = mappedInputActive(mapped[i].key);
    const bool edge = active && !inputActive_[i];
    inputActive_[i] = active;
    if (edge) mapped[i].act();
  }
  if (emergencyActive()) b_.alarms.raiseOnce(kAlarmEmergency);
  b_.limits.check();
}

void Requests::commandInput(const char* symbol, int64_t wallMs) {
  auto& c = b_.core;
  const int id = c.need(symbol);
  c.rec.add("input_command", {{"symbol", symbol}});
  // The symbol must hold 1 before afterWrite() runs, because write handlers such as those in
  // registerWrites() read the value back from it.
  c.syms.set(id, 1);
  b_.afterWrite(id, 1, 1, wallMs);
}

void Requests::withdraw(const std::string& why) {
  Machine& m = b_.core.m;
  if (op_.open || m.userMediaRequest || m.userMessageRequest || m.runtimeDataType != kRuntimeNone)
    b_.core.rec.add("operator_request", {{"event", "withdrawn"}, {"why", why}});
  m.userMediaRequest = m.userMessageRequest = false;
  m.runtimeDataType = kRuntimeNone;
  op_ = Operator{};
  // A late clear left running could wipe the answer of a later command before the HMI has taken
  // it.
  clearAtMs_ = -1;
}

// The number is a packed word: 0x80000003 is analog input 3, plain 3 is digital input 3. An index
// outside 1 to the symbol's capacity reads as 0. The result is true for a value above 0, for
// analog inputs too; value may be null.
bool Requests::input(int32_t number, double* value) const {
  const auto& c = b_.core;
  const bool analog = static_cast<uint32_t>(number) & kAnalogBit;
  const int n = static_cast<int>(static_cast<uint32_t>(number) & ~kAnalogBit);
  const int id = c.need(analog ? "I_O.AnalogInputsValue" : "I_O.DigitalInputsState");
  double v = n >= 1 && n <= c.syms.def(id).capacity ? c.syms.get(id, n) : 0.0;
  if (value) *value = v;
  return v > 0;
}

bool Requests::acknowledged() const { return b_.core.m.runtimeDataType == kRuntimeNone; }

// With the default surface of -50000 and a Z tool offset of 20000, contact begins at a Z joint of
// -30000, since -30000 - 20000 = -50000. The other axes have no influence.
bool Requests::probeContact(const Joints& joints) const {
  if (neverTrips_) return false;
  // The tool tip touches the modelled surface at or below its height.
  return joints[2] - b_.core.m.toolOffset[2] <= surfaceZ_;
}

// Publishes one result for the HMI. With a null position or values, those symbols keep what an
// earlier answer left there, so kind decides which of them belong to this one.
void Requests::answer(int kind, uint32_t cmdId, double value, int state, const double* position, const double* values) {
  auto& c = b_.core;
  auto& syms = c.syms;
  int64_t now = monoMs();
  syms.set(c.need("INTFMON.RuntimeDataValue"), value);
  if (position)
    for (int a = 0; a < kAxes; ++a) syms.set(c.need("INTFMON.RuntimeDataProbingPosition"), position[a], a + 1);
  if (values)
    for (int i = 0; i < kGroupSize; ++i) syms.set(c.need("INTFMON.RuntimeDataValues"), values[i], i + 1);
  if (c.faults.active(FaultId::RuntimeStateNeverReady, now)) state = kRuntimeStateNone;
  syms.set(c.need("INTFMON.RuntimeDataState"), state);
  if (c.faults.active(FaultId::RuntimeWrongId, now)) ++cmdId;
  syms.set(c.need("INTFMON.RuntimeDataCmdId"), static_cast<double>(static_cast<int32_t>(cmdId)));
  c.m.runtimeDataType = kind;  // last: the HMI reads the values once it sees the type
  c.rec.add("runtime_data", {{"kind", kind}, {"id", cmdId}, {"value", value}, {"state", state}});
}

std::optional<Executor::Wait> Requests::boundary(const CanonCommand& c) {
  switch (c.code) {
    case kCmdStraightProbe: return probe(c);
    case kCmdWaitInput: return waitInput(c);
    case kCmdReadInputGroup: return inputGroup(c);
    case kCmdUserMessage:
    case kCmdUserMedia: return operatorRequest(c);
    default: return std::nullopt;
  }
}

// Moves the machine sample by sample until the probe trips or the path ends, then publishes the
// position. A move that ends without a trip is an alarm for types 2 and 4, and a kRuntimeNotMet
// answer for the others.
std::optional<Executor::Wait> Requests::probe(const CanonCommand& c) {
  Executor& ex = b_.executor;
  const int type = c.arg(0);
  const bool onLoss = type == 4 || type == 5;  // G38.4/5 trip when the contact is lost
  const Joints from = ex.joints();
  const bool contact = probeContact(from);
  b_.core.m.probeInput = contact;
  // Types 3 and 5 are let through in this state; if it still holds after the first sample, they
  // trip there.
  if ((type == 2 && contact) || (type == 4 && !contact)) {
    b_.alarms.raiseAlarm(kAlarmProbing, 1, c.line);  // the probe input is already in its tripped state
    return std::nullopt;
  }
  struct Probe {
    PathMove move;
    bool tripped = false, answered = false;
    Joints trip{};
  };
  auto st = std::make_shared<Probe>();
  const Joints to = ex.targetOf(c, 1);
  double acc = 0;
  // The slowest axis that takes part sets the acceleration of the whole path: of 0.4 and 0.2 after
  // scaling, 0.2 is used. Axes that stand still or have none set are left out; if none remains,
  // 0.5 applies.
  for (int a = 0; a < kAxes; ++a) {
    double ax = b_.core.setting(std::string(1, kAxisLetters[a]) + "Acceleration") * 1e-6;
    if (to[a] != from[a] && ax > 0 && (acc == 0 || ax < acc)) acc = ax;
  }
  st->move.straight(from, to, std::max(ex.feedRate(), 1.0) / 60.0, acc > 0 ? acc : 0.5);
  b_.core.rec.add("probe", {{"event", "start"}, {"type", type}, {"line", c.line}});
  return Executor::Wait{
      -1,
      [this, st, c, type, onLoss](int64_t) {
        Executor& ex = b_.executor;
        Machine& m = b_.core.m;
        if (st->answered) return acknowledged();
        const Joints before = st->move.position();
        st->move.step(b_.core.opt.sampleMs, m.overrides[kFeedOv] / 100.0);
        const Joints& now = st->move.position();
        ex.moveMachine(now);
        bool contact = probeContact(now);
        m.probeInput = contact;
        if (!st->tripped && contact != onLoss) {
          // The probe input latches the position where it changed, between the two samples.
          st->tripped = true;
          double z0 = before[2] - m.toolOffset[2] - surfaceZ_, z1 = now[2] - m.toolOffset[2] - surfaceZ_;
          // The share of the step at which the tip met the surface: from 30 above to 10 below, f =
          // 30 / 40 = 0.75. The clamp covers a step that starts past the surface: -10 to -20 gives
          // -1, so f is 0.
          double f = z0 != z1 ? std::clamp(z0 / (z0 - z1), 0.0, 1.0) : 1.0;
          for (int a = 0; a < kAxes; ++a) st->trip[a] = before[a] + (now[a] - before[a]) * f;
          st->move.stopSoon();  // decelerates to rest past the trip point
        }
        if (!st->move.done()) return false;
        // After a trip the latched point is reported, not the place where the machine came to
        // rest.
        const Joints& at = st->tripped ? st->trip : st->move.position();
        double mm[6];
        for (int a = 0; a < kAxes; ++a) mm[a] = at[a] / 1000.0;  // machine coordinates in millimetres
        b_.core.rec.add("probe", {{"event", "end"}, {"tripped", st->tripped}, {"position", mm}});
        if (!st->tripped && (type == 2 || type == 4)) {
          b_.alarms.raiseAlarm(kAlarmProbing, 2, c.line);  // "PROBE signal was not tripped"
          return true;
        }
        answer(kRuntimeProbe, c.id, st->tripped ? 1.0 : 0.0, st->tripped ? kRuntimeMet : kRuntimeNotMet, mm, nullptr);
        st->answered = true;
        return false;
      },
      "probe"};
}

namespace {

// The wait condition of WAIT_INPUT: mode 0 immediate, 1 rising edge, 2 falling edge, 3 high, 4 low.
struct InputWait {
  int mode = 0;
  bool previous = false, answered = false;
  // Call this once per poll, as each call stores the level that the next one is compared with. In
  // mode 1 an input that starts high must go low first: high, low, high is met on the third call.
  bool met(bool level) {
    bool r = mode == 0 || (mode == 1 && level && !previous) || (mode == 2 && !level && previous) ||
             (mode == 3 && level) || (mode == 4 && !level);
    previous = level;
    return r;
  }
};

}  // namespace

std::optional<Executor::Wait> Requests::waitInput(const CanonCommand& c) {
  auto w = std::make_shared<InputWait>();
  w->mode = c.arg(1);
  w->previous = input(c.arg(0), nullptr);
  const int64_t start = b_.executor.nowMs(), timeout = c.arg(2);
  return Executor::Wait{-1,
                        [this, w, c, start, timeout](int64_t now) {
                          double value = 0;
                          bool level = input(c.arg(0), &value);
                          if (w->answered) return acknowledged();
                          // The condition is tested first, so an input that changes on the poll
                          // where time runs out still counts as met. With start 1000 and time-out
                          // 500, the kRuntimeNotMet answer is due from 1500 on; a time-out of 0
                          // sets no limit.
                          if (w->met(level)) {
                            answer(kRuntimeWaitInput, c.id, value, kRuntimeMet, nullptr, nullptr);
                            w->answered = true;
                          } else if (timeout > 0 && now - start >= timeout) {
                            answer(kRuntimeWaitInput, c.id, value, kRuntimeNotMet, nullptr, nullptr);
                            w->answered = true;
                          }
                          return false;
                        },
                        "wait input"};
}

// Nothing is published here, so the wait ends directly on the condition or the time-out, with no
// acknowledgement by the HMI.
std::optional<Executor::Wait> Requests::waitInputAlone(const CanonCommand& c) {
  auto w = std::make_shared<InputWait>();
  // Modes 10 to 13 are modes 0 to 3 with 10 added: 12 waits for a falling edge.
  w->mode = c.arg(1) >= 10 ? c.arg(1) - 10 : c.arg(1);
  w->previous = input(c.arg(0), nullptr);
  const int64_t start = b_.executor.nowMs(), timeout = c.arg(2);
  return Executor::Wait{-1,
                        [this, w, c, start, timeout](int64_t now) {
                          if (w->met(input(c.arg(0), nullptr))) return true;
                          if (timeout > 0 && now - start >= timeout) {
                            b_.alarms.raiseAlarm(kAlarmWaitInputTimeout, c.line, 0);
                            return true;
                          }
                          return false;
                        },
                        "wait input"};
}

std::optional<Executor::Wait> Requests::inputGroup(const CanonCommand& c) {
  const uint32_t word = static_cast<uint32_t>(c.arg(0));
  const int group = static_cast<int>(word & ~kAnalogBit);
  double values[kGroupSize] = {};
  for (int i = 0; i < kGroupSize; ++i) {
    // Groups count from 1, so group 2 covers inputs 17 to 32. Inputs past the end of the table
    // read as 0.
    int n = kGroupSize * (group - 1) + i + 1;
    double v = 0;
    bool level = input(static_cast<int32_t>((word & kAnalogBit) | static_cast<uint32_t>(n)), &v);
    values[i] = (word & kAnalogBit) ? v : (level ? 1.0 : 0.0);
  }
  answer(kRuntimeInputGroup, c.id, values[0], kRuntimeMet, nullptr, values);
  return Executor::Wait{-1, [this](int64_t) { return acknowledged(); }, "runtime data"};
}

void Requests::raiseOperator(bool media, int64_t id, int64_t type, int64_t args, bool pauses) {
  auto& c = b_.core;
  int64_t now = monoMs();
  // The fault changes the request before it is written, so the symbols and the record both show
  // the changed values.
  if (auto f = c.faults.take(FaultId::RequestBad, RequestContext{"REQUEST"}, now)) {
    const std::string what = f->strParam("what", "id");
    if (what == "id") id = 0;
    if (what == "type5") type = 5;
    if (what == "type101") type = 101;
    if (what == "values") args = 21;
    c.rec.add("fault", {{"name", f->name}, {"what", what}});
  }
  const std::string k = media ? "INTFMON.UserMedia" : "INTFMON.UserMessage";
  c.syms.set(c.need(k + "ID"), static_cast<double>(id));
  c.syms.set(c.need(k + "WindowType"), static_cast<double>(type));
  c.syms.set(c.need(k + "InputArgumentsNum"), static_cast<double>(args));
  // Starting afresh clears done from the request before; left true, it would end the new wait at
  // once.
  op_ = Operator{};
  op_.open = true;
  op_.media = media;
  if (pauses && b_.job.active()) b_.executor.pause();
  (media ? c.m.userMediaRequest : c.m.userMessageRequest) = true;  // raised last
  c.rec.add("operator_request",
            {{"event", "raised"}, {"media", media}, {"id", id}, {"window_type", type}, {"args", args}});
}

std::optional<Executor::Wait> Requests::operatorRequest(const CanonCommand& c) {
  const int type = c.arg(1), value = c.arg(2);
  const bool media = c.code == kCmdUserMedia;
  // Type 3, and type 100 or more with values, answer through a recompilation: the HMI matches the id.
  if (type == kWindowValue || (type >= kWindowValues && value != 0))
    b_.core.syms.set(b_.core.need("INTFMON.RuntimeDataCmdId"), static_cast<double>(static_cast<int32_t>(c.id)));
  raiseOperator(media, c.arg(0), type, value, type != kWindowHeadUp);
  // A head-up window does not pause the executor, but this wait still lasts until the HMI writes
  // Done.
  return Executor::Wait{-1, [this](int64_t) { return op_.done; }, "operator request"};
}

// Keys left out keep their values, and the reply shows the model now in force. Heights arrive in
// millimetres and are kept in thousandths: -12.5 becomes -12500.
json Requests::controlProbe(const ControlArgs& a) {
  ControlArgs model = a.object("model");
  if (model.has("surface_z")) surfaceZ_ = model.number("surface_z", -1e6, 1e6) * 1000.0;
  if (model.has("never")) neverTrips_ = model.flag("never");
  return controlOk({{"surface_z", surfaceZ_ / 1000.0}, {"never", neverTrips_}});
}

json Requests::controlUserRequest(const ControlArgs& a) {
  const std::string kind = a.text("kind", "message");
  if (kind != "message" && kind != "media") throw ControlError("kind is message or media");
  // raiseOperator() overwrites op_, so a second request would discard the state that a job's wait
  // may be polling.
  if (op_.open) throw ControlError("an operator request is open");
  raiseOperator(kind == "media", a.integer("id", INT32_MIN, INT32_MAX, 1), a.integer("window_type", 0, 255, 0),
                a.integer("args", 0, 255, 0), false);
  return controlOk();
}

}  // namespace bemu
