// The end of the process while a compile still runs on another thread: the library's records stay where they are until
// the process is gone, so the compile never works on released memory and the process ends with its own exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "mk_compiler.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitedNormally = 7;
constexpr int kCompileNeverRan = 3;

void write(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Starts a compile of an endless loop on its own thread, waits until the loop runs and ends the process.
[[noreturn]] void ExitWhileCompiling(const fs::path& dir) {
  if (VelmoraCncCompilerInit((dir / "params.var").c_str(), (dir / "tools.tbl").c_str(), (dir / "system").c_str(),
                             nullptr, nullptr, 0x07) != 0)
    std::_Exit(kCompileNeverRan);
  const std::string program = (dir / "loop.ngc").string();
  std::thread([program] { VelmoraCncCompilerCompileFromFile(program.c_str(), 0, 0); }).detach();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  double passes = 0;
  while (passes < 1000) {
    if (std::chrono::steady_clock::now() > deadline) std::_Exit(kCompileNeverRan);
    std::this_thread::yield();
    VelmoraCncCompilerGetGcodeParameter(100, &passes);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);  // the open program stays readable
  std::exit(kExitedNormally);
}

}  // namespace

TEST(ProcessExit, ACompileStillRunningOnAnotherThreadDoesNotBreakTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path dir = fs::temp_directory_path() / ("mkexit_" + std::to_string(getpid()));
  fs::create_directories(dir / "system");
  write(dir / "params.var", "");
  write(dir / "tools.tbl", "Slot\tToolId\n\n");
  write(dir / "loop.ngc", "#100 = 0\nWHILE [#100 GE 0] DO 1\n#100 = [#100 + 1]\nEND 1\nM2\n");
  EXPECT_EXIT(ExitWhileCompiling(dir), ::testing::ExitedWithCode(kExitedNormally), "");
  std::error_code ec;
  fs::remove_all(dir, ec);
}
