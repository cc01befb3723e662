// Console output plus the time per iteration of each benchmark, kept so that main() can print the ratio of a
// benchmark to its outside reference measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  enum class TClock { Real, Cpu };

  explicit TRatioReporter(TClock Clock = TClock::Real) : FClock(Clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        Times[r.benchmark_name()] = FClock == TClock::Cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
  }

  // The time of the first benchmark (by name) whose name starts with prefix; 0 when there is none.
  double Time(const std::string& prefix) const {
    const auto it = Times.lower_bound(prefix);
    return it != Times.end() && it->first.compare(0, prefix.size(), prefix) == 0 ? it->second : 0;
  }

  // The time of the benchmark named exactly name (where another name starts with it too); 0 when there is none.
  double ExactTime(const std::string& name) const {
    const auto it = Times.find(name);
    return it != Times.end() ? it->second : 0;
  }

  // Prints "ratio <label>: <own / reference>" when both were measured.
  static void PrintRatio(const char* label, double own, double reference) {
    if (own > 0 && reference > 0) std::printf("ratio %s: %.2f\n", label, own / reference);
  }

  std::map<std::string, double> Times;

 private:
  TClock FClock;
};

// Reads the benchmark options of the command line and runs the chosen benchmarks into Reporter. False, with nothing
// run, when the command line holds an argument that is not a benchmark option.
inline bool RunBenchmarks(int& argc, char** argv, TRatioReporter& Reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  return true;
}
