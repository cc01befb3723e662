// Interpolator handles: parameters by name, commit, its refusals and the handle life cycle.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "interp_handle.h"
#include "mk_interpolator.h"

namespace {

// Exercises interpolator handles through their C interface: parameters are set and read by name, a
// commit turns them into a device, and the tests then look at the handle's fields and the device's
// planner as well as the getters. HandleFixture gives a test a new handle and frees it afterwards,
// while set_axis fills in one axis letter with values a commit accepts. Axes, kinematics model and
// table sizes are set before the commit, because the commit builds the device from them and is
// refused once it has succeeded. Tests that need several handles, or one per case, create and free
// their own beside the fixture's.
constexpr double kMaxD = 1.7976931348623157e308;

// A handle with a usable machine: Measure/Pulse 1:1, 6000 per minute, limits +-1 m.
void set_axis(void* h, char axis, int type = 1) {
  // An ASSERT inside a lambda returns from the lambda alone, so a refused name is reported but the
  // remaining parameters are still set and the calling test goes on.
  auto set = [&](const char* suffix, double v) {
    std::string name = std::string(1, axis) + suffix;
    ASSERT_EQ(VelmoraCncSetParam(h, name.c_str(), v), 0) << name;
  };
  set("AxisType", type);
  set("Measure", 1000);
  set("Pulse", 1000);
  set("MaxVelocity", 6000);
  set("Acceleration", 1000000);
  set("MaxLimitJog", 1000000);
  set("MinLimitJog", -1000000);
}

struct HandleFixture : ::testing::Test {
  void* h = nullptr;
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so the bodies can use h without
    // checking it.
    h = VelmoraCncGetHandle();
    ASSERT_NE(h, nullptr);
  }
  // A test must not free h itself: a second release of the same pointer is refused and would fail
  // here.
  void TearDown() override { EXPECT_EQ(VelmoraCncFreeHandle(h), 0); }
  double get(const char* name) {
    // A start value that no test expects, so a getter that writes nothing also fails the caller's
    // comparison.
    double v = -12345;
    EXPECT_EQ(VelmoraCncGetParam(h, name, &v), 0) << name;
    return v;
  }
  // Gives access to fields that the tests check directly, such as axis_kind and kinematics_j.
  InterpolatorHandle* ih() { return static_cast<InterpolatorHandle*>(h); }
};

}  // namespace

TEST_F(HandleFixture, DefaultsReadBack) {
  EXPECT_EQ(get("MaxToolsNum"), 20);
  EXPECT_EQ(get("ForceMotionMode"), -1);
  EXPECT_EQ(get("FirmwareVersion"), 1.0);
  EXPECT_EQ(get("FirmwareMinorRelease"), 10.0);
  EXPECT_EQ(get("InterpBufferSize"), 0);
  // NaN compares unequal even to itself, so the unset homing position needs isnan instead of
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(get("APostHomingPosition")));
  EXPECT_EQ(get("BParallelTo"), -1);
  EXPECT_EQ(get("AvailableAxesBitmask"), 0);
  EXPECT_EQ(ih()->kinematics_model, 1);
  EXPECT_EQ(ih()->DisableSegmentsSampling, 1);
}

TEST_F(HandleFixture, NamesReadBackAsStored) {
  // Writing XMaxLimit succeeds, yet the name still reads as the largest double until XMaxLimitJog
  // has been written too.
  ASSERT_EQ(VelmoraCncSetParam(h, "XMaxLimit", 500), 0);
  EXPECT_EQ(get("XMaxLimit"), kMaxD);
  ASSERT_EQ(VelmoraCncSetParam(h, "XMaxLimitJog", 500), 0);
  EXPECT_EQ(get("XMaxLimit"), 500);
  ASSERT_EQ(VelmoraCncSetParam(h, "YMinLimit", -7), 0);
  EXPECT_EQ(get("YMinLimit"), -kMaxD);
  // The value did reach the handle, in the entry of Y (index 1); it is the getter that reports the
  // unlimited value while no jog limit is set.
  EXPECT_EQ(ih()->axes[1].MinLimit, -7);

  ASSERT_EQ(VelmoraCncSetParam(h, "AAxisOriginX", 12.5), 0);
  EXPECT_EQ(get("AAxisOriginX"), 12.5);
  // Type 6 is accepted but reads back as 0 and leaves B (index 4) with kind -1, whereas type 7 is
  // refused outright in RefusedNamesAndValues.
  ASSERT_EQ(VelmoraCncSetParam(h, "BAxisType", 6), 0);
  EXPECT_EQ(get("BAxisType"), 0);
  EXPECT_EQ(ih()->axis_kind[4], -1);
  // One name changes several settings: the table flag gives C type 4 with rotary mode 1, and
  // disabling the rotation afterwards turns the type into 2.
  ASSERT_EQ(VelmoraCncSetParam(h, "CIsARotaryTable", 1), 0);
  EXPECT_EQ(get("CAxisType"), 4);
  EXPECT_EQ(get("CRotaryMode"), 1);
  EXPECT_EQ(get("CDisableRotation"), 0);
  ASSERT_EQ(VelmoraCncSetParam(h, "CDisableRotation", 1), 0);
  EXPECT_EQ(get("CAxisType"), 2);
  EXPECT_EQ(ih()->axis_kind[5], 1);
  ASSERT_EQ(VelmoraCncSetParam(h, "Kinematics Model", 30), 0);
  EXPECT_EQ(ih()->kinematics_model, 30);
  ASSERT_EQ(VelmoraCncSetParam(h, "Kinematics:J:Z", 250), 0);
  EXPECT_EQ(ih()->kinematics_j[2], 250);
  ASSERT_EQ(VelmoraCncSetParam(h, "MaxToolsNum", 5), 0);
  EXPECT_EQ(get("MaxToolsNum"), 5);
  // Bit 5 stands for C, and 1 << 5 = 32. The limits of X and Y, the origin of A and type 6 on B do
  // not make those axes available.
  EXPECT_EQ(get("AvailableAxesBitmask"), 32);  // C only
}

// Handles are set up on several threads at once: each thread's kinematics names are split on their own, so every
// value lands in its own handle's field and nowhere else.
TEST(HandleThreads, KinematicsNamesOfSeveralThreadsAtOnce) {
  // The names also vary their separators: colons, spaces, and colons with spaces around them must
  // all split into the same three parts.
  const char* const kNames[] = {"Kinematics:H:X", "Kinematics J Y", "Kinematics:J:Z", "Kinematics : H : Y"};
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  void* handles[kThreads];
  for (void*& h : handles) ASSERT_NE(h = VelmoraCncGetHandle(), nullptr);
  // Refusals are counted in an atomic and compared after the join, so the worker threads need no
  // gtest assertions of their own.
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r)
        if (VelmoraCncSetParam(handles[t], kNames[t], 100.0 * (t + 1)) != 0) ++refused;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(refused.load(), 0);
  // Where each name leaves its value: H or J, and the axis.
  const struct {
    // Entries follow the order of kNames, so index t describes the name that thread t wrote;
    // "Kinematics J Y" is {true, 1}.
    bool j;
    int axis;
  } kTargets[] = {{false, 0}, {true, 1}, {true, 2}, {false, 1}};
  for (int t = 0; t < kThreads; ++t) {
    const auto* ih = static_cast<InterpolatorHandle*>(handles[t]);
    for (int k = 0; k < 3; ++k) {
      // The conditional covers the whole && expression: the thread's value is expected in its
      // target field and 0 in the other five. Thread 2 must leave 300 in J Z. Since nothing sets a
      // field back to 0, even a single misdirected write among the 20000 rounds stays visible.
      EXPECT_EQ(ih->kinematics_h[k], !kTargets[t].j && kTargets[t].axis == k ? 100.0 * (t + 1) : 0) << t << " H" << k;
      EXPECT_EQ(ih->kinematics_j[k], kTargets[t].j && kTargets[t].axis == k ? 100.0 * (t + 1) : 0) << t << " J" << k;
    }
    VelmoraCncFreeHandle(handles[t]);
  }
}

TEST_F(HandleFixture, RefusedNamesAndValues) {
  // The table covers a linear axis given a rotary origin, incomplete or unknown kinematics names,
  // values out of range and unknown names. AParallelTo has an error code of its own; the other
  // rows share the general one.
  struct Case {
    const char* name;
    double value;
    int result;
  } cases[] = {
      {"XAxisOriginX", 1, VELMORA_CNC_INTERP_FAILED},    {"Kinematics:H:W", 1, VELMORA_CNC_INTERP_FAILED},
      {"Kinematics:H", 1, VELMORA_CNC_INTERP_FAILED},    {"Kinematics:Q:X", 1, VELMORA_CNC_INTERP_FAILED},
      {"BAxisType", 7, VELMORA_CNC_INTERP_FAILED},       {"AParallelTo", 3, VELMORA_CNC_INTERP_PARALLEL_TO_RANGE},
      {"AAxisConvention", 2, VELMORA_CNC_INTERP_FAILED}, {"DesamplingMode", 3, VELMORA_CNC_INTERP_FAILED},
      {"MaxToolsNum", 0, VELMORA_CNC_INTERP_FAILED},     {"NoSuchName", 1, VELMORA_CNC_INTERP_FAILED},
      {"WMeasure", 1, VELMORA_CNC_INTERP_FAILED},        {"XNoSuffix", 1, VELMORA_CNC_INTERP_FAILED},
  };
  for (const Case& c : cases) EXPECT_EQ(VelmoraCncSetParam(h, c.name, c.value), c.result) << c.name;
  std::string longname(256, 'X');
  EXPECT_EQ(VelmoraCncSetParam(h, longname.c_str(), 1), VELMORA_CNC_INTERP_FAILED);
  EXPECT_EQ(VelmoraCncSetParam(nullptr, "XMeasure", 1), VELMORA_CNC_INTERP_NO_HANDLE);
  double v;
  // Being writable does not make a name readable: XMaxLimitJog and CotangencyThreshold are
  // accepted by the setter in other tests, but the getter refuses them.
  for (const char* name : {"XMaxLimitJog", "CotangencyThreshold", "MaxOverride", "XAxisConvention", "Nope"})
    EXPECT_EQ(VelmoraCncGetParam(h, name, &v), VELMORA_CNC_INTERP_FAILED) << name;
  // A null result pointer gives the same code as a missing handle, although h is valid.
  EXPECT_EQ(VelmoraCncGetParam(h, "XMeasure", nullptr), VELMORA_CNC_INTERP_NO_HANDLE);
  EXPECT_EQ(get("BAxisType"), 0);  // nothing changed
}

TEST_F(HandleFixture, CommitBuildsDevicesAndRefusesASecondCommit) {
  set_axis(h, 'X');
  set_axis(h, 'Y');
  set_axis(h, 'Z');
  ASSERT_EQ(VelmoraCncAllParametersSet(h, 4, 500), 0);
  EXPECT_EQ(get("InterpBufferSize"), 500);
  // Nothing has been queued yet, so the free count equals the whole buffer.
  EXPECT_EQ(get("InterpBufferFreeBlocksCnt"), 500);
  EXPECT_EQ(get("FirmwareMinorRelease"), 10.0);
  InterpolatorDevice* dev = interp_device(ih());
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(idev_status(dev, IOP_ATTACH_FIRST), 1);  // X attached
  EXPECT_EQ(idev_read(dev, IOP_FEED_OVERRIDE), 100.0);
  EXPECT_DOUBLE_EQ(dev->planner.axes[0].max_velocity, 100.0);  // 6000 per minute in per-millisecond units
  EXPECT_DOUBLE_EQ(dev->planner.axes[0].acceleration, 1.0);
  // The scale depends on the sample time passed to the commit: 60 / 4 ms = 15.
  EXPECT_DOUBLE_EQ(ih()->axes[0].velocity_scale, 60.0 / 4.0);
  EXPECT_EQ(VelmoraCncAllParametersSet(h, 4, 500), VELMORA_CNC_INTERP_COMMITTED);
  EXPECT_EQ(interp_device(ih()), dev);  // still working
  // After the commit this parameter is passed on to the live planner, which the next check reads
  // directly.
  EXPECT_EQ(VelmoraCncSetParam(h, "CotangencyThreshold", 5), 0);
  EXPECT_EQ(dev->planner.params.cotangency_threshold, 5);
  // The run state is set by hand to get the running refusal without a stream or a motion; it is
  // put back before the handle is freed.
  ih()->run_state = 1;
  EXPECT_EQ(VelmoraCncSetParam(h, "CotangencyThreshold", 6), VELMORA_CNC_INTERP_RUNNING);
  ih()->run_state = 0;
}

TEST_F(HandleFixture, OnlyCAxisTakesSixPlaces) {
  set_axis(h, 'C', 2);
  ASSERT_EQ(VelmoraCncAllParametersSet(h, 4, 50), 0);
  // The count reaches up to the highest axis in use, not the number of axes: C has index 5, so six
  // places are needed although five are unattached.
  EXPECT_EQ(ih()->ctx.axis_count, 6u);
  EXPECT_EQ(ih()->ctx.axis_class.count, 6);
  EXPECT_EQ(idev_status(interp_device(ih()), IOP_ATTACH_FIRST + 5), 1);
}

TEST_F(HandleFixture, FailedCommitsLeaveTheHandleUncommitted) {
  // Axis errors carry the axis index subtracted from VELMORA_CNC_INTERP_AXIS_START: X gives the
  // code itself, Y the code - 1 and Z the code - 2.
  struct Case {
    const char* name;
    double value;
    int sample_time;
    int result;
  } cases[] = {
      {"Kinematics:Model", 2, 4, VELMORA_CNC_INTERP_KINEMATICS_MODEL},  // an unknown model
      {"YPulse", 0, 4, VELMORA_CNC_INTERP_AXIS_START - 1},              // no pulses: would divide by zero
      {"ZAcceleration", 0, 4, VELMORA_CNC_INTERP_AXIS_START - 2},       // no acceleration: would divide by zero
      {"XMeasure", 0, 4, VELMORA_CNC_INTERP_AXIS_START},                // the axis device's own parameter check
      {"XMaxVelocity", 0, 4, VELMORA_CNC_INTERP_AXIS_START},
      {nullptr, 0, 0, VELMORA_CNC_INTERP_INTERPOLATOR_START},  // no sample time
  };
  for (const Case& c : cases) {
    void* hh = VelmoraCncGetHandle();
    set_axis(hh, 'X');
    set_axis(hh, 'Y');
    set_axis(hh, 'Z');
    // The last row has no name because its fault is the sample time of 0, which is passed to the
    // commit itself.
    if (c.name) {
      ASSERT_EQ(VelmoraCncSetParam(hh, c.name, c.value), 0);
    }
    SCOPED_TRACE(c.name ? c.name : "sample time");
    EXPECT_EQ(VelmoraCncAllParametersSet(hh, c.sample_time, 100), c.result);
    auto* p = static_cast<InterpolatorHandle*>(hh);
    EXPECT_EQ(p->ctx.committed, 0);
    EXPECT_EQ(p->ctx.error_code, c.result);
    EXPECT_EQ(interp_device(p), nullptr);
    // Fixed parameters commit on the same handle.
    set_axis(hh, 'X');
    set_axis(hh, 'Y');
    set_axis(hh, 'Z');
    // set_axis does not touch the kinematics model, so the first case needs it put back
    // separately.
    ASSERT_EQ(VelmoraCncSetParam(hh, "Kinematics:Model", 1), 0);
    EXPECT_EQ(VelmoraCncAllParametersSet(hh, 4, 100), 0);
    EXPECT_EQ(VelmoraCncFreeHandle(hh), 0);
  }
}

TEST_F(HandleFixture, PreviewDesamplingReplacesAndRestoresLimits) {
  set_axis(h, 'X');
  ASSERT_EQ(VelmoraCncAllParametersSet(h, 4, 50), 0);
  // The reference stays usable because switching the preview mode changes the planner in place and
  // builds no new device.
  BlockPlanner& bp = interp_device(ih())->planner;
  ASSERT_EQ(VelmoraCncSetParam(h, "EnablePreviewModeDesampling", 40), 0);
  EXPECT_DOUBLE_EQ(bp.axes[0].max_velocity, 10.0);
  EXPECT_DOUBLE_EQ(bp.axes[0].acceleration, 5.0);
  ASSERT_EQ(VelmoraCncSetParam(h, "EnablePreviewModeDesampling", 0), 0);
  EXPECT_DOUBLE_EQ(bp.axes[0].max_velocity, 100.0);
}

TEST(HandleList, FreeRefusesUnknownPointersAndTablesFollowMaxTools) {
  EXPECT_EQ(VelmoraCncFreeHandle(nullptr), VELMORA_CNC_INTERP_FAILED);
  void* a = VelmoraCncGetHandle();
  void* b = VelmoraCncGetHandle();
  // Taken after both handles exist and compared as a difference, so other handles in the list do
  // not matter.
  const uint64_t before = library_handle_list_count();
  EXPECT_EQ(VelmoraCncFreeHandle(a), 0);
  EXPECT_EQ(library_handle_list_count(), before - 1);
  EXPECT_EQ(VelmoraCncFreeHandle(a), VELMORA_CNC_INTERP_FAILED);  // already released
  EXPECT_EQ(VelmoraCncSetParam(b, "MaxToolsNum", 3), 0);
  EXPECT_NE(static_cast<InterpolatorHandle*>(b)->tool_path_lengths, nullptr);
  EXPECT_EQ(VelmoraCncFreeHandle(b), 0);
}

TEST_F(HandleFixture, KinematicsExportsUseTheCommittedModel) {
  const double q[6] = {10, 20, 30, 45000, 0, 0};
  const double tool[3] = {0, 0, 5000};
  // Filled with -1 so that the check after the refused call shows the output was left alone.
  double p[6] = {-1, -1, -1, -1, -1, -1};
  EXPECT_EQ(VelmoraCncForwardKinematics(h, q, nullptr, p), VELMORA_CNC_INTERP_FAILED);  // before the commit
  EXPECT_EQ(p[0], -1);
  set_axis(h, 'X');
  set_axis(h, 'Y');
  set_axis(h, 'Z');
  set_axis(h, 'A', 4);
  ASSERT_EQ(VelmoraCncSetParam(h, "AParallelTo", 0), 0);
  ASSERT_EQ(VelmoraCncSetParam(h, "Kinematics:Model", 10), 0);
  ASSERT_EQ(VelmoraCncAllParametersSet(h, 4, 20), 0);
  ASSERT_EQ(VelmoraCncForwardKinematics(h, q, tool, p), 0);
  // Forward and inverse must get the same tool vector, otherwise the round trip would not come
  // back to q.
  double back[6];
  ASSERT_EQ(VelmoraCncInverseKinematics(h, p, tool, back), 0);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], q[i], 1e-9);
  // A null tool vector is the device's own (none after the commit).
  double p0[6], pz[6];
  const double zero[3] = {0, 0, 0};
  VelmoraCncForwardKinematics(h, q, nullptr, p0);
  VelmoraCncForwardKinematics(h, q, zero, pz);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p0[i], pz[i]);
  // The independent-axes model has no inverse.
  void* h1 = VelmoraCncGetHandle();
  set_axis(h1, 'X');
  set_axis(h1, 'A', 4);
  ASSERT_EQ(VelmoraCncAllParametersSet(h1, 4, 20), 0);
  EXPECT_EQ(VelmoraCncForwardKinematics(h1, q, nullptr, p), 0);
  EXPECT_EQ(VelmoraCncInverseKinematics(h1, p, nullptr, back), VELMORA_CNC_INTERP_FAILED);
  VelmoraCncFreeHandle(h1);
}
