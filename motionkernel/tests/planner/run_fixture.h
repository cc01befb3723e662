// Shared helpers of the interpolation run tests: canonical streams built word by word and a
// committed three-axis handle.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "interp_run.h"
#include "mk_interpolator.h"

// Builds a version-9 stream: header (line << 8 | code), id, arguments.
struct Stream {
  std::vector<uint32_t> w;
  uint32_t next_id = 1;
  Stream& cmd(uint32_t code, std::initializer_list<int32_t> args, uint32_t line = 0) {
    w.push_back(line << 8 | code);
    w.push_back(next_id++);
    for (int32_t a : args) w.push_back(static_cast<uint32_t>(a));
    return *this;
  }
  Stream& init() { return cmd(1, {1, 9}); }
  Stream& feed(double mm_per_min, uint32_t line = 0) { return cmd(6, {int32_t(mm_per_min * 1000)}, line); }
  // Lengths in millimetres (words of 0.0001 mm).
  Stream& line(double x, double y, double z = 0, uint32_t at = 0) {
    return cmd(23, {int32_t(x * 10000), int32_t(y * 10000), int32_t(z * 10000), 0, 0, 0}, at);
  }
  Stream& rapid(double x, double y, double z = 0, uint32_t at = 0) {
    return cmd(5, {int32_t(x * 10000), int32_t(y * 10000), int32_t(z * 10000), 0, 0, 0}, at);
  }
  Stream& end(uint32_t line = 0) { return cmd(45, {}, line); }
};

struct RunFixture : ::testing::Test {
  void* h = nullptr;
  int sample_time = 4;
  void commit(int buffer = 500, const char* axes = "XYZ", int mode = 1) {
    if (!h) h = VelmoraCncGetHandle();  // a test may set parameters before the commit
    ASSERT_NE(h, nullptr);
    for (const char* a = axes; *a; ++a) {
      const std::string p(1, *a);
      auto set = [&](const char* s, double v) { ASSERT_EQ(VelmoraCncSetParam(h, (p + s).c_str(), v), 0) << s; };
      set("AxisType", 1);
      set("Measure", 1000);
      set("Pulse", 1000);
      set("MaxVelocity", 6000);
      set("Acceleration", 1000000);
      set("MaxLimitJog", 500000);
      set("MinLimitJog", -500000);
    }
    ASSERT_EQ(VelmoraCncSetParam(h, "DesamplingMode", mode), 0);
    ASSERT_EQ(VelmoraCncSetParam(h, "SpindleMaxSpeed", 24000), 0);
    ASSERT_EQ(VelmoraCncAllParametersSet(h, sample_time, buffer), 0);
  }
  void TearDown() override {
    if (h) VelmoraCncFreeHandle(h);
  }
  InterpolatorHandle* ih() { return static_cast<InterpolatorHandle*>(h); }
  InterpRun* run() { return interp_run(ih()); }

  struct Sample {
    int result, line, type;
    uint32_t id;
    int duration;
    double joint[6], tcp[3], speed;
  };
  Sample step(uint32_t v = 0) {
    Sample s{};
    double vel[6], acc[6];
    s.result = VelmoraCncUpdate(h, v, &s.line, &s.type, &s.id, &s.duration, s.joint, vel, acc, s.tcp, &s.speed);
    return s;
  }
  // Steps until the run ends (or fails), acknowledging every block; at most `limit` calls.
  std::vector<Sample> run_all(uint32_t v = 0, int limit = 200000) {
    std::vector<Sample> out;
    for (int i = 0; i < limit; ++i) {
      out.push_back(step(v));
      if (out.back().result != 1) break;
      VelmoraCncSendCmd(h, 5, nullptr, 0);
    }
    return out;
  }
  int load(const Stream& s) { return VelmoraCncLoadCanonArray(h, s.w.data(), static_cast<uint32_t>(s.w.size())); }
  int start() { return VelmoraCncSendCmd(h, 1, nullptr, 0); }
  std::vector<int> error_record() {
    std::vector<int> r(10);
    VelmoraCncGetErrorInfo(h, r.data());
    return r;
  }
};

// Block types of a run with consecutive repeats folded into one.
inline std::vector<int> type_sequence(const std::vector<RunFixture::Sample>& samples) {
  std::vector<int> t;
  for (const auto& s : samples)
    if (t.empty() || t.back() != s.type) t.push_back(s.type);
  return t;
}
