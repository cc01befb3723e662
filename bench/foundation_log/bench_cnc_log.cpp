// CNC log throughput: records added from four threads (formatted, queued, written and flushed by the log's writer)
// against the same lines written by four threads with plain buffered stdio to a file, in the same run.
// The counter "ratio_vs_plain" is log records per second divided by plain lines per second.
#include "vxCNCLogManager.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Threads = 4;
constexpr int PerThread = 25000;

QTemporaryDir& Dir() {
  static QTemporaryDir dir;
  return dir;
}

// The line the log writes for record i of thread t (same text, same layout).
std::string MakeLine(int t, int i) {
  char stamp[32];
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%d-%m-%Y %H:%M:%S", &local);
  char line[160];
  std::snprintf(line, sizeof line, "%s  [USCMD] Command \"cnc.homing\", \"axes.mask\": %d [True]\r\n", stamp,
                t * PerThread + i);
  return line;
}

// The lines of each thread, prepared once: the reference measures the buffered writes alone.
const std::vector<std::vector<std::string>>& PlainLines() {
  static const std::vector<std::vector<std::string>> lines = [] {
    std::vector<std::vector<std::string>> all(Threads);
    for (int t = 0; t < Threads; ++t)
      for (int i = 0; i < PerThread; ++i) all[t].push_back(MakeLine(t, i));
    return all;
  }();
  return lines;
}

void WritePlain(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t) {
    workers.emplace_back([file, t] {
      for (const std::string& line : PlainLines()[t]) std::fwrite(line.data(), 1, line.size(), file);
    });
  }
  for (std::thread& w : workers) w.join();
  std::fclose(file);
}

void WriteLog(const QString& path) {
  TCNCLogOptions options;
  options.CleanAtStart = true;
  TCNCLogManager log(path, options);
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t) {
    workers.emplace_back([&log, t] {
      for (int i = 0; i < PerThread; ++i) log.Add(clgi_CNCHoming, {t * PerThread + i, true});
    });
  }
  for (std::thread& w : workers) w.join();
  log.Flush();
}

void BM_PlainBufferedWrites(benchmark::State& state) {
  const std::string path = Dir().filePath("plain.log").toStdString();
  PlainLines();
  for (auto _ : state) WritePlain(path);
  state.SetItemsProcessed(state.iterations() * Threads * PerThread);
}

void BM_CNCLogFourThreads(benchmark::State& state) {
  const QString path = Dir().filePath("velmoracnc1.log");
  for (auto _ : state) WriteLog(path);
  state.SetItemsProcessed(state.iterations() * Threads * PerThread);
}

// Both in turn in each iteration; reports lines per second of each and their ratio (log / plain).
void BM_CNCLogVersusPlain(benchmark::State& state) {
  const std::string plainPath = Dir().filePath("plain-ratio.log").toStdString();
  const QString logPath = Dir().filePath("ratio.log");
  PlainLines();
  double plainSeconds = 0.0;
  double logSeconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    WritePlain(plainPath);
    const auto middle = std::chrono::steady_clock::now();
    WriteLog(logPath);
    const auto end = std::chrono::steady_clock::now();
    plainSeconds += std::chrono::duration<double>(middle - start).count();
    logSeconds += std::chrono::duration<double>(end - middle).count();
  }
  const double lines = static_cast<double>(state.iterations()) * Threads * PerThread;
  state.counters["plain_lines_per_s"] = lines / plainSeconds;
  state.counters["log_records_per_s"] = lines / logSeconds;
  state.counters["ratio_vs_plain"] = plainSeconds / logSeconds;
}

}  // namespace

BENCHMARK(BM_PlainBufferedWrites)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CNCLogFourThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CNCLogVersusPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
