// End-to-end compilation through the library's exported functions of a generated program of one
// million lines, against reading the same file with fgets in the same run; and the same program
// enciphered (.ngx) against its plain text. Each ratio is printed at the end: compile / fgets in
// lines per second (below 1: how many times slower compiling a line is than fetching it), and
// enciphered / plain (the cost of deciphering every line).
#include <benchmark/benchmark.h>

#include "FgetsReference.h"
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mk_compiler.h"

namespace {

constexpr int kLines = 1000000;
std::string g_dir;
double g_fgets_rate = 0, g_plain_rate = 0, g_enciphered_rate = 0;

std::string file(const char* name) { return g_dir + "/" + name; }

void make_files() {
  char pattern[] = "/tmp/mk_compile_bench_XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = pattern;
  FILE* f = std::fopen(file("program.ngc").c_str(), "w");
  if (!f) std::abort();
  std::fprintf(f, "G21 G90 G1 F1000\n");
  for (int i = 2; i < kLines; ++i)
    std::fprintf(f, "G1 X%.3f Y%.3f Z%.3f\n", 100 * std::sin(i * 1e-3), 100 * std::cos(i * 1e-3), -(i % 100) * 0.01);
  std::fprintf(f, "M2\n");
  std::fclose(f);
  f = std::fopen(file("parameters.var").c_str(), "w");
  std::fclose(f);
  f = std::fopen(file("tools.tbl").c_str(), "w");
  std::fputs("Slot\tToolId\n\n", f);
  std::fclose(f);
  if (VelmoraCncCompilerEncryptFile(file("program.ngc").c_str(), nullptr, file("program.ngx").c_str()) != 0)
    std::abort();
}

void remove_files() {
  for (const char* name :
       {"program.ngc", "program.ngx", "parameters.var", "parameters.var.new", "tools.tbl", "tools.tbl.new"})
    std::remove(file(name).c_str());
  rmdir(g_dir.c_str());
}

void BM_Fgets(benchmark::State& state) { g_fgets_rate = FgetsLinesPerSecond(state, file("program.ngc")); }

double compile(benchmark::State& state, const char* name) {
  double total = 0;
  int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (VelmoraCncCompilerInit(file("parameters.var").c_str(), file("tools.tbl").c_str(), g_dir.c_str(), nullptr,
                               nullptr, 0x3F) != 0) {
      state.SkipWithError("Init failed");
      break;
    }
    state.ResumeTiming();
    const auto t = std::chrono::steady_clock::now();
    if (VelmoraCncCompilerCompileFromFile(file(name).c_str(), 0, 0) != 0) {
      state.SkipWithError("compile failed");
      break;
    }
    total += SecondsSince(t);
    lines += kLines;
  }
  state.SetItemsProcessed(lines);
  return total > 0 ? lines / total : 0;
}

void BM_CompilePlain(benchmark::State& state) { g_plain_rate = compile(state, "program.ngc"); }
void BM_CompileEnciphered(benchmark::State& state) { g_enciphered_rate = compile(state, "program.ngx"); }

BENCHMARK(BM_Fgets)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompilePlain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CompileEnciphered)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  make_files();
  benchmark::RunSpecifiedBenchmarks();
  if (g_fgets_rate > 0 && g_plain_rate > 0)
    std::printf("compile / fgets: %.0f / %.0f lines/s = %.4f\n", g_plain_rate, g_fgets_rate,
                g_plain_rate / g_fgets_rate);
  if (g_plain_rate > 0 && g_enciphered_rate > 0)
    std::printf("enciphered / plain compile: %.0f / %.0f lines/s = %.3f\n", g_enciphered_rate, g_plain_rate,
                g_enciphered_rate / g_plain_rate);
  remove_files();
  benchmark::Shutdown();
  return 0;
}
