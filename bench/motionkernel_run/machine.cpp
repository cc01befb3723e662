/*
 * Prepares a three-axis interpolator handle, steps a loaded stream to its end and turns G-code
 * text into stream words. The handle from make_machine belongs to the caller, who loads a stream
 * into it before run_loaded and frees it afterwards. compile_program needs no handle: it goes
 * through the compiler's exports and returns its own copy of the words, ready for loading.
 */
#include "machine.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "mk_compiler.h"
#include "mk_interpolator.h"

void* make_machine(int sample_ms, int buffer) {
  void* h = VelmoraCncGetHandle();
  if (!h) return nullptr;
  for (const char* axis : {"X", "Y", "Z"}) {
    const std::string a(axis);
    VelmoraCncSetParam(h, (a + "AxisType").c_str(), 1);
    VelmoraCncSetParam(h, (a + "Measure").c_str(), 1000);
    VelmoraCncSetParam(h, (a + "Pulse").c_str(), 1000);
    VelmoraCncSetParam(h, (a + "MaxVelocity").c_str(), 6000);
    VelmoraCncSetParam(h, (a + "Acceleration").c_str(), 1000000);
    VelmoraCncSetParam(h, (a + "MaxLimitJog").c_str(), 1000000);
    VelmoraCncSetParam(h, (a + "MinLimitJog").c_str(), -1000000);
  }
  VelmoraCncSetParam(h, "DesamplingMode", 1);
  VelmoraCncSetParam(h, "SpindleMaxSpeed", 30000);
  // The values set above are committed here. On refusal the handle is freed at once, so a caller
  // that gets null has nothing to release.
  const int r = VelmoraCncAllParametersSet(h, sample_ms, buffer);
  if (r != 0) {
    std::fprintf(stderr, "machine set-up refused: %d\n", r);
    VelmoraCncFreeHandle(h);
    return nullptr;
  }
  return h;
}

RunSummary run_loaded(void* h) {
  RunSummary s;
  VelmoraCncSendCmd(h, 1, nullptr, 0);
  const int32_t full = 1000;
  VelmoraCncSendCmd(h, 4, &full, 0);
  double joints[6] = {};
  const auto start = std::chrono::steady_clock::now();
  // Starting at 1, the value that keeps the loop going, guarantees at least one update. The call
  // that ends the run is counted as a sample too.
  int r = 1;
  while (r == 1) {
    // Duration and joints are overwritten by the updates, so after the loop they hold the final
    // values.
    r = VelmoraCncUpdate(h, 0, nullptr, nullptr, nullptr, &s.duration_ms, joints, nullptr, nullptr, nullptr, nullptr);
    ++s.samples;
  }
  s.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.result = r;
  s.x = joints[0];
  s.y = joints[1];
  s.z = joints[2];
  return s;
}

std::vector<uint32_t> compile_program(const std::string& text) {
  namespace fs = std::filesystem;
  // The process id in the name keeps runs in parallel processes out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("mk_run_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The stream closes when the lambda returns, so each file is complete before the compiler opens
  // it.
  auto write = [&](const char* name, const std::string& t) {
    std::ofstream f(dir / name, std::ios::binary);
    f << t;
  };
  write("params.var", "");
  write("tools.tbl", "Slot\tToolId\n\n");
  write("main.ngc", text);
  std::vector<uint32_t> words;
  // Compilation is tried only if Init succeeds; if either fails, words stays empty.
  if (VelmoraCncCompilerInit((dir / "params.var").c_str(), (dir / "tools.tbl").c_str(), dir.c_str(), nullptr, nullptr,
                             0x07) == 0 &&
      VelmoraCncCompilerCompileFromFile((dir / "main.ngc").c_str(), 0, 0) == 0) {
    uint64_t count = 0;
    const uint32_t* w = VelmoraCncCompilerGetCanonCmdBuffer(&count);
    if (w) words.assign(w, w + count);
  }
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, so the words are still
  // returned.
  fs::remove_all(dir, ec);
  return words;
}
