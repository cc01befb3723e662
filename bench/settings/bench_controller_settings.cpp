// Board settings item lookup by name, against a std::unordered_map of the same names looked up in the same run.
// Prints the ratio (settings / reference); a value far above 1 means the lookup is no longer a hash lookup.
#include "RatioReporter.h"
#include "vxControllerSettings.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QString>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times the same name lookups through the settings object and through a hash map, then prints the
// quotient. The functor lets std::unordered_map use Qt's qHash, and both benchmarks take their
// names from a fresh settings object, so every search is for an existing name.
struct QStringHash {
  size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

std::vector<QString> AllNames(const TControllerSettings& s) {
  std::vector<QString> names;
  for (int i = 0; i < s.Count(); ++i) names.push_back(s.GetInfo(i)->Name);
  return names;
}

// Settings and names are built before the timed loop, so only lookups are measured. The sum goes
// to DoNotOptimize to keep the compiler from dropping them.
void BM_ControllerSettingsLookup(benchmark::State& state) {
  TControllerSettings settings;
  const std::vector<QString> names = AllNames(settings);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const QString& n : names) sum += settings.GetValueByName(n);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_ControllerSettingsLookup);

void BM_UnorderedMapLookup(benchmark::State& state) {
  TControllerSettings settings;
  const std::vector<QString> names = AllNames(settings);
  std::unordered_map<QString, int, QStringHash> map;
  std::vector<int32_t> values;
  for (size_t i = 0; i < names.size(); ++i) {
    // The map holds an index into values, not the value itself; both are filled in the same order,
    // so index i fits both.
    map.emplace(names[i], int(i));
    values.push_back(settings.GetValue(int(i)));
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (const QString& n : names) {
      auto it = map.find(n);
      sum += it == map.end() ? 0 : values[size_t(it->second)];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_UnorderedMapLookup);

}  // namespace

int main(int argc, char** argv) {
  // CPU time suits a pure in-process computation, as waiting for the scheduler does not count.
  TRatioReporter reporter(TRatioReporter::TClock::Cpu);
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  TRatioReporter::PrintRatio("lookup by name / std::unordered_map", reporter.Time("BM_ControllerSettingsLookup"),
                             reporter.Time("BM_UnorderedMapLookup"));
  benchmark::Shutdown();
  return 0;
}
