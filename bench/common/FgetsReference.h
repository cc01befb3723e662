// The outside reference of the G-code benchmarks: reading a program line by line with fgets.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

inline double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Reads path with fgets as often as the benchmark asks; returns the lines per second.
inline double FgetsLinesPerSecond(benchmark::State& state, const std::string& path) {
  double total = 0;
  int64_t lines = 0;
  for (auto _ : state) {
    const auto t = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
      state.SkipWithError("cannot open the program");
      return 0;
    }
    char buf[256];
    int64_t n = 0, sum = 0;
    while (std::fgets(buf, sizeof(buf), f)) {
      ++n;
      sum += buf[0];
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
    total += SecondsSince(t);
    lines += n;
  }
  state.SetItemsProcessed(lines);
  return total > 0 ? lines / total : 0;
}
