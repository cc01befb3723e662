// Lines per second through the interpreter's line reader and block execution, for a generated
// program of one million G1 lines, against reading the same file with fgets in the same run.
// Prints the ratio (interpreter / fgets); the reference only reads, so the ratio is below 1 and
// shows how many times slower reading, checking and executing a line is than fetching it.
#include <benchmark/benchmark.h>

#include "FgetsReference.h"
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler.h"
#include "gcode.h"
#include "mk_library.h"

namespace {

constexpr int kLines = 1000000;
std::string g_dir;
std::string g_file;
double g_fgets_rate = 0;
double g_reader_rate = 0;

void make_program() {
  char pattern[] = "/tmp/mk_reader_bench_XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) std::abort();
  g_dir = dir;
  g_file = g_dir + "/program.ngc";
  FILE* f = std::fopen(g_file.c_str(), "w");
  if (!f) std::abort();
  std::fprintf(f, "G21 G90 G1 F1000\n");
  for (int i = 1; i < kLines; ++i)
    std::fprintf(f, "G1 X%.3f Y%.3f Z%.3f\n", 100 * std::sin(i * 1e-3), 100 * std::cos(i * 1e-3), -(i % 100) * 0.01);
  std::fclose(f);
}

void remove_program() {
  std::remove(g_file.c_str());
  rmdir(g_dir.c_str());
}

InterpreterState* prepare() {
  CompilerContext* cc = library_compiler();
  if (!cc) std::abort();
  InterpreterState* st = cc->interpreter;
  CanonState* cs = st->canon;
  canon_buffer_reset();
  canon_state_reset(cs);
  interp_state_reset(st);
  interp_bind_canon(st, nullptr);
  canon_configure_restart(cs, 0, 0);
  st->length_units = 2;
  st->motion_mode = 800;
  st->plane = 1;
  st->origin_id = 1;
  st->rotation_mode = 690;
  st->scaling_mode = 500;
  st->polar_code = 150;
  st->spindle_turning = 1;
  st->axes_enabled = st->grouped_axes = 0x3F;
  st->comp_first_move = 1;
  st->comp_pending_motion = -1;
  for (int i = 0; i < 3; ++i) st->scale_factors[i] = 1;
  st->parameters[5801] = 360;
  return st;
}

void BM_Fgets(benchmark::State& state) { g_fgets_rate = FgetsLinesPerSecond(state, g_file); }

void BM_ReadAndExecute(benchmark::State& state) {
  double total = 0;
  int64_t lines = 0;
  for (auto _ : state) {
    InterpreterState* st = prepare();
    const auto t = std::chrono::steady_clock::now();
    FILE* f = std::fopen(g_file.c_str(), "r");
    char buf[256];
    int64_t n = 0;
    while (std::fgets(buf, sizeof(buf), f)) {
      ++st->main_line;
      canon_begin_main_line(st->canon, st->main_line);
      int r = gcode_read_line(st, buf);
      if (r == 0) r = gcode_run_block(st);
      if (r != 0) {
        state.SkipWithError("a line failed");
        break;
      }
      ++n;
    }
    std::fclose(f);
    total += SecondsSince(t);
    lines += n;
  }
  g_reader_rate = total > 0 ? lines / total : 0;
  state.SetItemsProcessed(lines);
}

BENCHMARK(BM_Fgets)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndExecute)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  make_program();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_program();
  if (g_fgets_rate > 0)
    std::printf("lines/s read and executed: %.0f, fgets: %.0f, ratio (interpreter / fgets): %.4f\n", g_reader_rate,
                g_fgets_rate, g_reader_rate / g_fgets_rate);
  return 0;
}
