// A program compiled through the compiler's exports runs through an interpolator handle of the
// shared library: its single straight move lasts its analytic time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mk_compiler.h"
#include "mk_interpolator.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own interpolator handle with three configured axes and a scratch directory
// for the compiler's files. The compiler side is set up later, in compile, so a test can compile
// more than once with the same handle.
struct CompiledRun : ::testing::Test {
  fs::path dir;
  void* h = nullptr;
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    dir = fs::temp_directory_path() / ("mkrun_" + std::to_string(getpid()));
    fs::create_directories(dir / "system");
    write("params.var", "");
    write("tools.tbl", "Slot\tToolId\n\n");
    h = VelmoraCncGetHandle();
    ASSERT_NE(h, nullptr);
    for (const char* axis : {"X", "Y", "Z"}) {
      // ASSERT_EQ returns from the function it stands in, here the lambda, so a refused parameter
      // is reported as a failure but the remaining ones are still set.
      auto set = [&](const char* name, double v) {
        ASSERT_EQ(VelmoraCncSetParam(h, (std::string(axis) + name).c_str(), v), 0) << name;
      };
      set("AxisType", 1);
      set("Measure", 1000);
      set("Pulse", 1000);
      set("MaxVelocity", 6000);      // mm/min
      set("Acceleration", 1000000);  // um/s^2: 1 um/ms^2
      set("MaxLimitJog", 500000);
      set("MinLimitJog", -500000);
    }
    ASSERT_EQ(VelmoraCncSetParam(h, "DesamplingMode", 1), 0);
    ASSERT_EQ(VelmoraCncSetParam(h, "SpindleMaxSpeed", 24000), 0);
    // The commit comes after the parameters above. Its 4 is the sample time in milliseconds, which
    // is why the first test multiplies its count of samples by 4.0.
    ASSERT_EQ(VelmoraCncAllParametersSet(h, 4, 1000), 0);
  }
  void TearDown() override {
    VelmoraCncFreeHandle(h);
    std::error_code ec;
    // The overload with an error_code reports a failed removal through ec instead of throwing out
    // of TearDown.
    fs::remove_all(dir, ec);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    // The stream is closed when the function returns, so the text is on its way to the file before
    // the compiler opens it; binary mode keeps the line ends as written.
    std::ofstream f(path(name), std::ios::binary);
    f << text;
  }
  // Overwrites main.ngc and initialises the compiler again on each call, so a program does not
  // build on the compile before it.
  int compile(const std::string& program) {
    write("main.ngc", program);
    const int r = VelmoraCncCompilerInit(path("params.var").c_str(), path("tools.tbl").c_str(), path("system").c_str(),
                                         nullptr, nullptr, 0x07);
    // The offset keeps a failed initialisation apart from a compile result: an init code of 2
    // comes back as 1002.
    if (r != 0) return 1000 + r;
    return VelmoraCncCompilerCompileFromFile(path("main.ngc").c_str(), 0, 0);
  }
};

}  // namespace

TEST_F(CompiledRun, SingleStraightMoveLastsItsAnalyticTime) {
  ASSERT_EQ(compile("G21 G90 G17\nG0 X0 Y0 Z0\nS0 M3\nF3000\nG1 X100\nM5\nM30\n"), 0);
  uint64_t count = 0;
  const uint32_t* words = VelmoraCncCompilerGetCanonCmdBuffer(&count);
  ASSERT_NE(words, nullptr);
  ASSERT_EQ(VelmoraCncLoadCanonArray(h, words, static_cast<uint32_t>(count)), 0);
  // A later compile frees the buffer; the handle runs on its own copy.
  ASSERT_EQ(VelmoraCncCompilerFreeCanonCmdBuffer(), 0);
  // The second program ends at X7, so a handle still reading the compiler's memory would not
  // arrive at the 100000.0 expected below.
  ASSERT_EQ(compile("G0 X7\nM30\n"), 0);
  ASSERT_EQ(VelmoraCncSendCmd(h, 1, nullptr, 0), 0);
  const int32_t override100 = 1000;
  ASSERT_EQ(VelmoraCncSendCmd(h, 4, &override100, 0), 0);
  int result = 1, moving = 0, line = 0, type = 0, duration = 0;
  uint32_t id = 0;
  double joints[6] = {}, tcp[3] = {}, speed = 0;
  std::vector<int> types;
  // The limit of 100000 samples, 400 s of motion, ends a run that does not finish; result is then
  // still 1 and the assertion after the loop fails.
  for (int i = 0; i < 100000 && result == 1; ++i) {
    result = VelmoraCncUpdate(h, 0, &line, &type, &id, &duration, joints, nullptr, nullptr, tcp, &speed);
    if (type == 6) ++moving;  // straight feed
    if (types.empty() || types.back() != type) types.push_back(type);
    VelmoraCncSendCmd(h, 5, nullptr, 0);
  }
  int32_t record[10] = {};
  // The operands of << are evaluated from left to right since C++17, so VelmoraCncGetErrorInfo has
  // filled record before its words are printed.
  ASSERT_EQ(result, 0) << "error " << VelmoraCncGetErrorInfo(h, record) << " args " << record[1] << " " << record[2];
  EXPECT_EQ(joints[0], 100000.0);
  EXPECT_EQ(tcp[0], 100000.0);
  // 100 mm at 3000 mm/min (50 um/ms), 1 um/ms^2 to speed up and to slow down: L/v + v/a ms
  const double analytic = 100000.0 / 50.0 + 50.0 / 1.0;
  // The sum is 2000 + 50 = 2050 ms: 50 ms and 1250 um each for speeding up and slowing down, and
  // 97500 um at 50 um/ms in 1950 ms between them. That is 512.5 samples of 4 ms, so 512 or 513
  // samples pass.
  EXPECT_NEAR(moving * 4.0, analytic, 4.0);
  EXPECT_NE(std::find(types.begin(), types.end(), 14), types.end()) << "S0 is reported as a spindle speed, not refused";
  int32_t total = 0;
  ASSERT_EQ(VelmoraCncGetMotionDuration(h, &total), 0);
  // The duration covers the whole program and not just the feed move, so the analytic time is a
  // lower bound here.
  EXPECT_GE(total, analytic);
  double feed = 0, traverse = 0;
  ASSERT_EQ(VelmoraCncGetToolPathLength(h, 0, &feed, &traverse), 0);
  EXPECT_NEAR(feed, 100000.0, 1e-6);
}

// Takes the stream through a file instead of the array. The program returns to its start, so the
// end position alone could not show that the outward move took place.
TEST_F(CompiledRun, StreamFileOfTheCompilerRunsLikeItsBuffer) {
  ASSERT_EQ(compile("G21 G90\nF1200\nG1 X10 Y10\nG0 X0 Y0\nM30\n"), 0);
  ASSERT_EQ(VelmoraCncCompilerWriteCanonCmdBufferToFile(path("stream.bin").c_str()), 0);
  ASSERT_EQ(VelmoraCncLoadCanonFile(h, path("stream.bin").c_str()), 0);
  ASSERT_EQ(VelmoraCncSendCmd(h, 1, nullptr, 0), 0);
  int result = 1;
  double joints[6] = {};
  double x_max = 0;
  for (int i = 0; i < 100000 && result == 1; ++i) {
    result = VelmoraCncUpdate(h, 0, nullptr, nullptr, nullptr, nullptr, joints, nullptr, nullptr, nullptr, nullptr);
    // Keeps the farthest X sample; the exact comparison with 10000.0 below needs one sample to lie
    // right on the corner at X10.
    x_max = std::max(x_max, joints[0]);
  }
  ASSERT_EQ(result, 0);
  EXPECT_EQ(x_max, 10000.0);
  EXPECT_EQ(joints[0], 0.0);
}

// Runs the same words three times on one handle. Anything left over from an earlier pass that
// changed the timing would show as a different number of samples.
TEST_F(CompiledRun, HandleRunsAProgramAgainAfterANewInitialPosition) {
  ASSERT_EQ(compile("G21 G90\nF1200\nG1 X10 Y10\nG0 X0 Y0\nM30\n"), 0);
  uint64_t count = 0;
  const uint32_t* words = VelmoraCncCompilerGetCanonCmdBuffer(&count);
  ASSERT_NE(words, nullptr);
  std::vector<int> samples;
  for (int pass = 0; pass < 3; ++pass) {
    const double start[6] = {};
    // Setting the start position detaches and attaches the axes: the next start still takes them.
    ASSERT_EQ(VelmoraCncSetInitialPosition(h, start), 0);
    // The words still belong to the compiler, so no compile and no free of the buffer may come
    // between the passes.
    ASSERT_EQ(VelmoraCncLoadCanonArray(h, words, static_cast<uint32_t>(count)), 0);
    ASSERT_EQ(VelmoraCncSendCmd(h, 1, nullptr, 0), 0);
    int result = 1, n = 0;
    for (; n < 100000 && result == 1; ++n) {
      result = VelmoraCncUpdate(h, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      VelmoraCncSendCmd(h, 5, nullptr, 0);
    }
    ASSERT_EQ(result, 0) << "pass " << pass;
    samples.push_back(n);
  }
  // The count includes the final call that returned 0, which is the same for the three passes and
  // so does not disturb the comparison.
  EXPECT_EQ(samples[1], samples[0]);
  EXPECT_EQ(samples[2], samples[0]);
}
