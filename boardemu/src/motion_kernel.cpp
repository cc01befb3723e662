// The kernel backend: the interpolator of the motion library through its exported functions,
// set up from the board's own settings, one handle per job, one segment per load.
#include "motion.h"

#ifdef BEMU_WITH_KERNEL
#include "mk_interpolator.h"
#endif

#include <cmath>

namespace bemu {

#ifdef BEMU_WITH_KERNEL

namespace {

// Sample selection in count mode: each update runs exactly one sample.
constexpr double kDesamplingCount = 1;
// Planner blocks of a handle, as the program's own offline interpolator uses.
constexpr int kBufferBlocks = 2000;
// Block types that report no new block: nothing to report, and the end of a segment's motion.
constexpr int kNothingReported = 40;

class KernelBackend : public MotionBackend {
 public:
  ~KernelBackend() override { release(); }
  const char* name() const override { return "kernel"; }
  bool setup(const MachineSetup& s, MotionError* error) override;
  bool load(const Segment& segment, const Joints& joints, MotionError* error) override;
  int sample(MotionSample& out, MotionError* error) override;
  void stop() override {
    if (h_) VelmoraCncSendCmd(h_, 2, nullptr, 0);
  }
  void resume() override {
    if (h_) VelmoraCncSendCmd(h_, 1, nullptr, 0);
  }
  void overrides(int feed, int rapid) override {
    feed_ = feed;
    rapid_ = rapid;
    sendOverrides();
  }

 private:
  void release() {
    if (h_) VelmoraCncFreeHandle(h_);
    h_ = nullptr;
  }
  void sendOverrides() {
    if (!h_) return;
    const int32_t feed = feed_ * 10, rapid = rapid_ * 10;  // tenths of a percent
    VelmoraCncSendCmd(h_, 4, &feed, 0);
    VelmoraCncSendCmd(h_, 6, &rapid, 0);
  }
  bool fail(MotionError* error, const std::string& what) {
    int32_t record[10] = {};
    error->code = h_ ? VelmoraCncGetErrorInfo(h_, record) : -2;
    error->args.assign(record + 1, record + 10);
    error->text = what;
    return false;
  }
  void* h_ = nullptr;
  std::vector<uint32_t> words_;
  int feed_ = 100, rapid_ = 100;
  int lastType_ = 0;
  uint32_t lastLine_ = 0, lastId_ = 0;
};

bool KernelBackend::setup(const MachineSetup& s, MotionError* error) {
  release();
  h_ = VelmoraCncGetHandle();
  if (!h_) return fail(error, "no interpolator handle");
  bool ok = true;
  auto set = [&](const std::string& name, double v) {
    if (VelmoraCncSetParam(h_, name.c_str(), v) != 0) {
      ok = false;
      error->text = "parameter " + name + " refused";
    }
  };
  // The parameters the program's offline interpolator sets, from the board's own settings.
  set("MaxToolsNum", 100);
  set("Kinematics:Model", s.kinematicsModel);
  const char* letters = "XYZABC";
  for (int a = 0; a < 6; ++a) set(std::string(1, letters[a]) + "AxisType", s.axes[a].type);
  for (int a = 0; a < 6; ++a) {
    const AxisSetup& ax = s.axes[a];
    if (!ax.enabled) continue;
    const std::string L(1, letters[a]);
    set(L + "Pulse", ax.pulse);
    set(L + "Measure", ax.measure);
    set(L + "MaxVelocity", ax.maxVelocity);
    set(L + "Acceleration", ax.acceleration);
    set(L + "MinLimit", ax.minLimit);
    set(L + "MaxLimit", ax.maxLimit);
    if (a >= 3) {
      set(L + "RotaryMode", ax.type == 3 || ax.type == 4 ? 1 : 0);
      set(L + "ParallelTo", ax.parallelTo);
      set(L + "AxisConvention", ax.convention);
      set(L + "AxisOriginX", ax.originX);
      set(L + "AxisOriginY", ax.originY);
      set(L + "AxisOriginZ", ax.originZ);
    }
  }
  set("SpindleMaxSpeed", 500000);
  set("MaxOverride", std::max(s.fastOverrideMax, s.feedOverrideMax));
  set("CircularArcChordErrorThreshold", 1000);
  set("CotangencyThreshold", s.cotangency / 1000.0);
  set("CorneringMinimumSpeed", s.corneringMinimumSpeed);
  set("CorneringAccelerationOverride", s.corneringAccelerationOverride);
  set("BlendingAccelerationOverride", s.blendingAccelerationOverride);
  set("AllowImmediateDirectionChange", s.allowImmediateDirectionChange);
  const int model = s.kinematicsModel;
  if (model == 0) {
    set("EnableRotaryFeedHandling", 0);
  } else if (model == 1) {
    set("EnableRotaryFeedHandling", s.enableRotaryFeedHandling);
  } else {
    const bool two = model >= 30;
    for (int i = 0; i < 3; ++i) {
      set(std::string("Kinematics:H:") + letters[i], s.rtcp[i] * 1000);
      set(std::string("Kinematics:J:") + letters[i], two ? s.rtcp[3 + i] * 1000 : 0);
    }
    set("InternalOverrideForTraverseMotionWithKinematics", s.extraOverrideWithKinematics);
    set("EnableRotaryFeedHandling", 0);
  }
  for (int a = 0; a < 6; ++a)
    if (s.axes[a].enabled && !std::isnan(s.axes[a].postHoming))
      set(std::string(1, letters[a]) + "PostHomingPosition", s.axes[a].postHoming);
  set("DesamplingMode", kDesamplingCount);
  if (!ok) {
    error->code = -1;
    return false;
  }
  if (VelmoraCncAllParametersSet(h_, s.sampleMs, kBufferBlocks) != 0) return fail(error, "parameters not committed");
  return true;
}

bool KernelBackend::load(const Segment& segment, const Joints& joints, MotionError* error) {
  if (!h_) return fail(error, "no interpolator handle");
  // The handle may keep a pointer to the words: they stay here until the next load.
  words_.assign(segment.words.begin(), segment.words.end());
  double start[6];
  for (int a = 0; a < 6; ++a) start[a] = joints[a];
  if (VelmoraCncSetInitialPosition(h_, start) != 0) return fail(error, "initial position refused");
  if (VelmoraCncLoadCanonArray(h_, words_.data(), static_cast<uint32_t>(words_.size())) != 0)
    return fail(error, "segment refused");
  if (VelmoraCncSendCmd(h_, 1, nullptr, 0) != 0) return fail(error, "start refused");
  sendOverrides();
  lastType_ = 0;
  lastLine_ = lastId_ = 0;
  return true;
}

int KernelBackend::sample(MotionSample& out, MotionError* error) {
  int32_t line = 0, type = 0, duration = 0;
  uint32_t id = 0;
  double joints[6] = {}, tcp[3] = {}, tcpSpeed = 0;
  int r = VelmoraCncUpdate(h_, 0, &line, &type, &id, &duration, joints, nullptr, nullptr, tcp, &tcpSpeed);
  if (r < 0) {
    fail(error, "interpolation error");
    return -1;
  }
  for (int a = 0; a < 6; ++a) out.joint[a] = joints[a];
  for (int a = 0; a < 3; ++a) out.tcp[a] = tcp[a];
  out.tcpGiven = true;
  // A block is new when type, line or id change: consecutive reports of one block repeat them.
  out.report =
      type != kNothingReported && (type != lastType_ || static_cast<uint32_t>(line) != lastLine_ || id != lastId_);
  out.blockType = type;
  out.line = static_cast<uint32_t>(line);
  out.id = id;
  lastType_ = type;
  lastLine_ = static_cast<uint32_t>(line);
  lastId_ = id;
  return r;
}

}  // namespace

std::unique_ptr<MotionBackend> makeKernelBackend() { return std::make_unique<KernelBackend>(); }
bool kernelBackendAvailable() { return true; }

#else

std::unique_ptr<MotionBackend> makeKernelBackend() { return nullptr; }
bool kernelBackendAvailable() { return false; }

#endif

}  // namespace bemu
