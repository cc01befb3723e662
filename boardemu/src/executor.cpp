#include "executor.h"

#include "board.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bemu {

namespace {

// Modal commands that the preamble of a segment repeats, in the order it writes them.
const int kModalOrder[] = {kCmdSetLengthUnits,
                           kCmdSetOriginOffsets,
                           kCmdSetTraverseRate,
                           kCmdSetFeedRate,
                           kCmdSetFeedReference,
                           kCmdSetMotionControlMode,
                           kCmdSelectPlane,
                           kCmdSetMotionDynamics,
                           kCmdSetCurrentTool,
                           kCmdUseToolLengthOffset,
                           kCmdSetKinematicsParameters,
                           kCmdSetGroupedAxes,
                           kCmdRtcpMode};
constexpr size_t kModalKinds = sizeof(kModalOrder) / sizeof(kModalOrder[0]);

int modalSlot(int code) {
  if (code == kCmdChangeTool) code = kCmdSetCurrentTool;  // a tool change leaves that tool in the spindle
  for (size_t i = 0; i < kModalKinds; ++i)
    if (kModalOrder[i] == code) return static_cast<int>(i);
  return -1;
}

}  // namespace

Executor::Executor(Board& board) : b_(board), modal_(kModalKinds) {}
Executor::~Executor() = default;

const char* Executor::backendName() const { return backend_ ? backend_->name() : "none"; }

void Executor::reset() {
  active_ = false;
  phase_ = Phase::Idle;
  reader_ = CanonReader{};
  readPos_ = consumed_ = 0;
  sawInit_ = false;
  pending_.clear();
  boundary_.reset();
  std::fill(modal_.begin(), modal_.end(), std::nullopt);
  feedRate_ = 0;
  plane_ = 1;
  seg_ = Segment{};
  cursor_ = 0;
  motionIndex_ = -1;
  stopping_ = pausing_ = paused_ = false;
  retract_ = Retract::None;
  resumePath_ = false;
  wait_.reset();
  lastFeedOv_ = lastRapidOv_ = -1;
}

namespace {
// The kinematics models a board knows (the settings' KinematicsModel); any other value fails the motion set-up.
constexpr std::array kKnownKinematicsModels{0, 1, 10, 11, 20, 21, 30, 31, 32, 33, 40, 41, 42, 43, 50, 51, 52, 53};
}  // namespace

bool Executor::setupBackend(std::string* error) {
  const auto& c = b_.core;
  const int model = c.setting("KinematicsModel");
  if (std::find(kKnownKinematicsModels.begin(), kKnownKinematicsModels.end(), model) == kKnownKinematicsModels.end()) {
    *error = "kinematics model " + std::to_string(model) + " is not known";
    return false;
  }
  MachineSetup s;
  s.sampleMs = c.opt.sampleMs;
  for (int a = 0; a < kAxes; ++a) {
    const std::string L(1, kAxisLetters[a]);
    AxisSetup& ax = s.axes[static_cast<size_t>(a)];
    ax.type = c.setting(L + "AxisType");
    ax.enabled = ax.type != 0;
    ax.pulse = c.setting(L + "Pulse");
    ax.measure = c.setting(L + "Measure");
    ax.maxVelocity = c.setting(L + "MaxVelocity");
    ax.acceleration = c.setting(L + "Acceleration");
    ax.minLimit = c.setting(L + "MinLimit");
    ax.maxLimit = c.setting(L + "MaxLimit");
    ax.postHoming = b_.functions.postHomingPosition(a);  // NaN: the axis keeps its position
    if (a >= 3) {
      ax.parallelTo = c.setting(L + "ParallelTo");
      ax.convention = c.setting(L + "AxisConvention");
      ax.originX = c.setting(L + "AxisOriginX");
      ax.originY = c.setting(L + "AxisOriginY");
      ax.originZ = c.setting(L + "AxisOriginZ");
    }
  }
  s.kinematicsModel = c.setting("KinematicsModel");
  s.fastOverrideMax = c.setting("FastOverrideMax");
  s.feedOverrideMax = c.setting("FeedOverrideMax");
  s.cotangency = c.setting("CotangencyThreshold");
  s.corneringMinimumSpeed = c.setting("CorneringMinimumSpeed");
  s.corneringAccelerationOverride = c.setting("CorneringAccelerationOverride");
  s.blendingAccelerationOverride = c.setting("BlendingAccelerationOverride");
  s.allowImmediateDirectionChange = c.setting("AllowImmediateDirectionChange");
  s.enableRotaryFeedHandling = c.setting("EnableRotaryFeedHandling");
  s.extraOverrideWithKinematics = c.setting("ExtraOverrideWithKinematics");
  for (size_t i = 0; i < 6 && i < c.live.rtcp.size(); ++i) s.rtcp[i] = c.live.rtcp[i];
  MotionError e;
  if (!backend_->setup(s, &e)) {
    *error = "motion set-up failed: " + e.text;
    return false;
  }
  return true;
}

bool Executor::start(const std::string& backend, std::string* error) {
  reset();
  const bool kernel = backend == "kernel" || (backend == "default" && kernelBackendAvailable());
  backend_ = kernel ? makeKernelBackend() : makeSimpleBackend();
  if (!backend_) {
    *error = "the kernel backend is not part of this build";
    return false;
  }
  if (!setupBackend(error)) return false;
  const Machine& m = b_.core.m;
  for (int a = 0; a < kAxes; ++a) joints_[a] = m.joint[a] - (a < 3 ? m.dynOffset[a] : 0);
  prevJoints_ = joints_;
  active_ = true;
  secondStartMs_ = nowMs_;
  canonsThisSecond_ = 0;
  b_.core.rec.add("executor", {{"event", "start"}, {"backend", backend_->name()}});
  return true;
}

bool Executor::busy() const {
  if (!active_) return false;
  if (retractMoving()) return true;
  if (paused_) return false;
  if (phase_ == Phase::Segment || wait_ || boundary_ || stopping_ || pausing_) return true;
  // Between segments the executor needs samples only while it has words to read.
  return readPos_ < b_.job.stream().size() || !pending_.empty();
}

void Executor::setBackendOverrides() {
  const Machine& m = b_.core.m;
  if (!backend_ || (m.overrides[kFeedOv] == lastFeedOv_ && m.overrides[kFastOv] == lastRapidOv_)) return;
  lastFeedOv_ = m.overrides[kFeedOv];
  lastRapidOv_ = m.overrides[kFastOv];
  backend_->overrides(lastFeedOv_, lastRapidOv_);
}

// ---------------------------------------------------------------------------------------------
// pause, continue, stop

void Executor::pause() {
  // Already pausing (smRetract included), paused or stopping: nothing more to do.
  if (!active_ || paused_ || pausing_ || stopping_ || retract_ == Retract::Lifting) return;
  if (retract_ == Retract::Returning) {
    retractMove_.hold(true);  // Z comes to rest on its way down, then lifts again
    pausing_ = true;
    return;
  }
  if (phase_ == Phase::Segment && !wait_) {
    backend_->stop();  // feed hold: the path comes to rest, then the board shows the pause
    pausing_ = true;
    return;
  }
  restForPause();
}

void Executor::restForPause() {
  pausing_ = false;
  if (startRetract()) return;
  // Without a lift (or with it switched off during the way back) the pause shows at once; a
  // continue still brings Z back to the held point first.
  if (retract_ != Retract::None) retract_ = Retract::Lifted;
  showPause("pause");
}

void Executor::showPause(const char* why) {
  paused_ = true;
  b_.core.m.jobCanContinue = true;
  b_.core.setState(kPause, why);
}

void Executor::resume() {
  if (!active_ || !(paused_ || pausing_)) return;
  const bool held = pausing_ || (paused_ && phase_ == Phase::Segment && !wait_);
  paused_ = pausing_ = false;
  b_.core.m.jobCanContinue = false;
  b_.core.setState(kRun, "continue");
  if (retract_ == Retract::Lifted) {
    // Z goes back down to the held point first; the path goes on from there.
    resumePath_ = held;
    startReturn();
    return;
  }
  if (held) backend_->resume();
}

void Executor::stop(const std::string& reason) {
  if (!active_) return;
  stopReason_ = reason;
  if (retractMoving()) {
    retractMove_.hold(true);  // Z decelerates to rest; the job ends there
    stopping_ = true;
    pausing_ = false;
    return;
  }
  if (phase_ == Phase::Segment && !paused_ && !wait_) {
    backend_->stop();  // the path decelerates to rest; the job ends there
    stopping_ = true;
    pausing_ = false;
    return;
  }
  b_.job.end(kJobExecAborted, reason);
}

// ---------------------------------------------------------------------------------------------
// reading and segments

bool Executor::segmentEnd(const CanonCommand& c) const {
  switch (c.code) {
    case kCmdStraightProbe:
    case kCmdReadInputGroup:
    case kCmdUserMessage:
    case kCmdUserMedia:
    case kCmdProgramStop:
    case kCmdOptionalProgramStop:
    case kCmdRequestHoming: return true;
    case kCmdWaitInput: return Requests::waitNeedsData(c);
    default: return isProgramEnd(c.code);
  }
}

void Executor::readCommands() {
  const auto& words = b_.job.stream();
  for (;;) {
    CanonCommand c;
    auto st = reader_.next(words, readPos_, c);
    if (st == CanonReader::Status::NeedMore) return;
    if (st == CanonReader::Status::Bad) {
      b_.core.rec.add("executor", {{"event", "bad stream"}, {"position", readPos_}});
      fail(kAlarmUnsupportedInstruction, b_.core.m.gcodeLine, 0, "bad stream");
      return;
    }
    // The segment's own preamble starts the interpolation; the program's INIT_CANON is not repeated.
    if (c.code == kCmdInitCanon) {
      sawInit_ = true;
      continue;
    }
    pending_.push_back(std::move(c));
  }
}

void Executor::trackModal(const CanonCommand& c) {
  int slot = modalSlot(c.code);
  if (slot >= 0) {
    CanonCommand m = c;
    m.code = kModalOrder[slot];
    modal_[static_cast<size_t>(slot)] = m;
  }
  if (c.code == kCmdSetFeedRate) feedRate_ = static_cast<uint32_t>(c.arg(0)) / 1000.0;
}

void Executor::buildPreamble(Segment& s) const {
  const int version = reader_.version();
  CanonWriter w(s.words, version);
  CanonCommand init;
  init.code = kCmdInitCanon;
  init.args = {1, std::min(version, 9)};
  w.command(init);
  s.commands.push_back(init);
  s.preamble.push_back(true);
  for (size_t i = 0; i < kModalKinds; ++i) {
    if (!modal_[i]) continue;
    CanonCommand c = *modal_[i];
    c.line = 0;
    c.id = 0;
    w.command(c);
    s.commands.push_back(c);
    s.preamble.push_back(true);
  }
}

bool Executor::checkLimits(const Segment& s) {
  const auto& c = b_.core;
  // Soft limits hold for homed axes; a target beyond them is refused before the segment runs.
  double origin[6] = {}, tool[3] = {}, lo[6] = {}, hi[6] = {};
  const int checked = c.m.homedMask & c.enabledAxesMask();
  for (int a = 0; a < kAxes; ++a) {
    origin[a] = c.m.offset[a];
    const std::string L(1, kAxisLetters[a]);
    lo[a] = c.setting(L + "MinLimit") - 0.5;
    hi[a] = c.setting(L + "MaxLimit") + 0.5;
  }
  for (int a = 0; a < 3; ++a) tool[a] = c.m.toolOffset[a];
  for (const CanonCommand& cmd : s.commands) {
    if (cmd.code == kCmdSetOriginOffsets)
      for (int a = 0; a < kAxes; ++a) origin[a] = cmd.arg(static_cast<size_t>(a) + 1) / 10.0;
    if (cmd.code == kCmdUseToolLengthOffset)
      for (int a = 0; a < 3; ++a) tool[a] = cmd.arg(static_cast<size_t>(a)) / 10.0;
    if (cmd.code != kCmdStraightTraverse && cmd.code != kCmdStraightFeed && cmd.code != kCmdRestartTargetPosition)
      continue;
    for (int a = 0; a < kAxes; ++a) {
      if (!(checked & (1 << a))) continue;
      double target = cmd.arg(static_cast<size_t>(a)) / 10.0 + origin[a] + (a < 3 ? tool[a] : 0.0);
      if (target < lo[a] || target > hi[a]) {
        fail(kAlarmTargetOutOfBounds, a + 1, cmd.line, "target beyond the soft limits");
        return false;
      }
    }
  }
  return true;
}

bool Executor::nextSegment(bool partial) {
  readCommands();
  if (!active_) return false;
  size_t end = 0;
  while (end < pending_.size() && !segmentEnd(pending_[end])) ++end;
  const bool found = end < pending_.size();
  if (!found && (!partial || pending_.empty())) return false;
  Segment s;
  buildPreamble(s);
  for (size_t k = 0; k < end; ++k) {
    CanonWriter(s.words, reader_.version()).command(pending_[k]);
    s.commands.push_back(pending_[k]);
    s.preamble.push_back(false);
    trackModal(pending_[k]);
  }
  const CanonCommand* last = end > 0 ? &pending_[end - 1] : nullptr;
  consumed_ = last ? last->end : consumed_;
  std::optional<CanonCommand> boundary;
  if (found) {
    boundary = pending_[end];
    consumed_ = boundary->end;
  }
  // The segment ends as the program does, or with an end that keeps spindle and coolant.
  if (boundary && isProgramEnd(boundary->code)) {
    s.last = true;
    CanonWriter(s.words, reader_.version()).command(*boundary);
    s.commands.push_back(*boundary);
    s.preamble.push_back(false);
  } else {
    CanonCommand end64;
    end64.code = kCmdProgramEndNoReset;
    if (last) {
      end64.line = last->line;
      end64.id = last->id;
    }
    CanonWriter(s.words, reader_.version()).command(end64);
    s.commands.push_back(end64);
    s.preamble.push_back(true);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(end + (found ? 1 : 0)));
  b_.job.requestAhead();
  if (end == 0 && boundary && !s.last) {
    // Nothing to move before the boundary command: handle it at once.
    boundary_ = boundary;
    phase_ = Phase::Boundary;
    return true;
  }
  if (!checkLimits(s)) return false;
  MotionError e;
  if (!backend_->load(s, joints_, &e)) {
    fail(kAlarmStartInterpolation, b_.core.m.gcodeLine, 0, "segment refused: " + e.text);
    return false;
  }
  seg_ = std::move(s);
  cursor_ = 0;
  motionIndex_ = -1;
  if (boundary && !seg_.last) boundary_ = boundary;
  lastFeedOv_ = lastRapidOv_ = -1;
  setBackendOverrides();
  phase_ = Phase::Segment;
  b_.core.rec.add(
      "executor",
      {{"event", "segment"}, {"commands", seg_.commands.size()}, {"words", seg_.words.size()}, {"partial", !found}});
  return true;
}

// ---------------------------------------------------------------------------------------------
// samples

void Executor::startWait(Wait w) { wait_ = std::move(w); }

void Executor::moveMachine(const Joints& joints) { updateMachine(joints, nullptr); }

void Executor::track(const Joints& joints) {
  const Machine& m = b_.core.m;
  prevJoints_ = joints_ = joints;
  for (int a = 0; a < 3; ++a) prevTcp_[a] = joints[a] + m.dynOffset[a] - m.toolOffset[a];
}

namespace {
// Nearest integer of a machine value (positions in thousandths stay far inside 32 bits).
int32_t nearest(double v) { return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5); }
// A board reports its joint positions truncated toward zero. The interpolator's doubles land a hair below a whole
// thousandth they stand for (19999.9999999 for 20000), so noise below a millionth is not cut off.
int32_t truncated(double v) {
  constexpr double kNoise = 1e-6;
  return static_cast<int32_t>(std::trunc(v < 0 ? v - kNoise : v + kNoise));
}
}  // namespace

void Executor::updateMachine(const Joints& joints, const double* tcp) {
  Machine& m = b_.core.m;
  // A thousandth per millisecond is 60 units per minute.
  const double perMinute = 60.0 / std::max(1, b_.core.opt.sampleMs);
  double path = 0;
  for (int a = 0; a < kAxes; ++a) {
    double j = joints[a] + (a < 3 ? m.dynOffset[a] : 0);
    m.velocity[a] = nearest((joints[a] - prevJoints_[a]) * perMinute);
    m.joint[a] = truncated(j);
  }
  for (int a = 0; a < 3; ++a) {
    double t = tcp ? tcp[a] : m.joint[a] - m.toolOffset[a];
    path += (t - prevTcp_[a]) * (t - prevTcp_[a]);
    prevTcp_[a] = t;
    m.tcp[a] = nearest(t);
  }
  m.feedTarget = nearest(std::sqrt(path) * perMinute);
  prevJoints_ = joints;
  joints_ = joints;
}

void Executor::onSample(const MotionSample& s) { updateMachine(s.joint, s.tcpGiven ? s.tcp : nullptr); }

void Executor::onReport(const MotionSample& s) {
  Machine& m = b_.core.m;
  const bool ids = reader_.version() >= 5;
  size_t k = cursor_;
  for (; k < seg_.commands.size(); ++k) {
    const CanonCommand& c = seg_.commands[k];
    const CanonCodeInfo* info = canonCode(c.code);
    if (info && info->blockType == s.blockType && c.line == s.line && (!ids || c.id == s.id)) break;
  }
  if (k == seg_.commands.size()) {
    b_.core.rec.add("executor",
                    {{"event", "report without command"}, {"block_type", s.blockType}, {"line", s.line}, {"id", s.id}});
    return;
  }
  // Commands passed over without a report of their own are carried out in stream order.
  for (size_t j = cursor_; j < k; ++j)
    if (!seg_.preamble[j] && !isMotion(seg_.commands[j].code)) carryOut(seg_.commands[j]);
  cursor_ = k + 1;
  const CanonCommand& c = seg_.commands[k];
  if (c.line != 0 && !seg_.preamble[k]) {
    m.gcodeLine = static_cast<int32_t>(c.line);
    m.gcodeId = static_cast<int32_t>(c.id);
  }
  ++canonsThisSecond_;
  if (!seg_.preamble[k]) carryOut(c);
  if (isMotion(c.code)) {
    motionIndex_ = static_cast<int>(k);
    showTarget(c);  // the end of the move in progress, with the offsets in force
  }
}

void Executor::segmentDone() {
  for (size_t j = cursor_; j < seg_.commands.size(); ++j)
    if (!seg_.preamble[j] && !isMotion(seg_.commands[j].code) && !isProgramEnd(seg_.commands[j].code))
      carryOut(seg_.commands[j]);
  cursor_ = seg_.commands.size();
  motionIndex_ = -1;
  if (seg_.last) {
    finish(seg_.commands.back());
    return;
  }
  phase_ = boundary_ ? Phase::Boundary : Phase::Idle;
}

void Executor::finish(const CanonCommand& end) {
  Machine& m = b_.core.m;
  if (end.line != 0) {
    m.gcodeLine = static_cast<int32_t>(end.line);
    m.gcodeId = static_cast<int32_t>(end.id);
  }
  // A full program end switches spindle and coolant off; an end without reset keeps them.
  if (end.code == kCmdProgramEnd) b_.functions.spindleAndCoolantOff();
  phase_ = Phase::Finished;
  b_.job.end(kJobExecFinished, "finished");
}

void Executor::fail(int64_t alarm, int64_t info1, int64_t info2, const std::string& why) {
  b_.core.rec.add("executor", {{"event", "failed"}, {"why", why}, {"alarm", alarm}});
  b_.alarms.raiseAlarm(alarm, info1, info2);  // aborts the job
}

void Executor::sample(int64_t machineMs) {
  nowMs_ = machineMs;
  if (!active_) return;
  Machine& m = b_.core.m;
  if (nowMs_ - secondStartMs_ >= 1000) {
    m.parsedCanons = static_cast<int>(std::min<int64_t>(canonsThisSecond_, 0xFFFF));
    canonsThisSecond_ = 0;
    secondStartMs_ = nowMs_;
  }
  setBackendOverrides();
  // Z lifting for a pause or going back to the held point: the program waits meanwhile.
  if (retractMoving()) {
    stepRetract();
    return;
  }
  if (wait_ && !paused_) {
    bool over = (wait_->untilMs >= 0 && nowMs_ >= wait_->untilMs) || (wait_->condition && wait_->condition(nowMs_));
    if (!over) return;
    wait_.reset();
  }
  if (paused_) return;
  if (phase_ == Phase::Segment) {
    MotionSample s;
    MotionError e;
    int r = backend_->sample(s, &e);
    if (r < 0) {
      Requests::motionError(b_, e, m.gcodeLine);
      return;
    }
    onSample(s);
    if (s.report) onReport(s);
    if (!active_) return;
    if (r == 0) {
      if (stopping_) {
        b_.job.end(kJobExecAborted, stopReason_);
      } else if (pausing_) {
        restForPause();
      } else {
        segmentDone();
      }
    }
    return;
  }
  if (stopping_) {
    b_.job.end(kJobExecAborted, stopReason_);
    return;
  }
  if (pausing_) {
    restForPause();
    return;
  }
  if (phase_ == Phase::Boundary && boundary_) {
    CanonCommand c = *boundary_;
    boundary_.reset();
    phase_ = Phase::Idle;
    if (c.line != 0) {
      m.gcodeLine = static_cast<int32_t>(c.line);
      m.gcodeId = static_cast<int32_t>(c.id);
    }
    ++canonsThisSecond_;
    handleBoundary(c);
    return;
  }
  if (phase_ == Phase::Finished) return;
  // Waiting for words: a segment starts when its end has arrived, or with what has arrived
  // once the board's buffer is full.
  m.waitingBlock = !nextSegment(b_.job.bufferFull()) && active_;
}

void Executor::handleBoundary(const CanonCommand& c) {
  switch (c.code) {
    case kCmdProgramStop: showPause("program stop"); break;
    case kCmdOptionalProgramStop:
      // The board stops here only while its optional-stop input is active.
      if (b_.requests.optionalStopActive()) {
        showPause("optional program stop");
      } else {
        b_.core.rec.add("executor", {{"event", "optional stop passed"}, {"line", c.line}});
      }
      break;
    case kCmdRequestHoming:
      if (auto w = b_.functions.homeInJob(c.arg(0))) startWait(std::move(*w));
      break;
    default:
      if (auto w = b_.requests.boundary(c)) startWait(std::move(*w));
      break;
  }
}

json Executor::status() const {
  static const char* phases[] = {"idle", "segment", "boundary", "finished"};
  static const char* retractNames[] = {"none", "lifting", "lifted", "returning"};
  return {{"active", active_},
          {"backend", backendName()},
          {"phase", phases[static_cast<int>(phase_)]},
          {"paused", paused_},
          {"retract", retractNames[static_cast<int>(retract_)]},
          {"waiting", wait_ ? wait_->what : std::string()},
          {"consumed_words", consumed_},
          {"read_words", readPos_}};
}

}  // namespace bemu
