// Runs the registered benchmarks and prints how many times slower one is than a reference
// measured in the same run, so the figure does not depend on the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace riverlink::bench {

// The console report, remembering each benchmark's best time per iteration for the ratio (with
// --benchmark_repetitions, the best of the repetitions: the least disturbed by other work).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      auto [it, fresh] = times_.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
      if (!fresh) it->second = std::min(it->second, run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
};

// How many times slower `measured` is than `reference`, both measured in the same run.
struct Ratio {
  std::string measured, reference;
  const char* what;
};

// Parses the benchmark flags and runs everything: each benchmark's best time per iteration, or
// nothing when a flag is not known.
inline std::optional<std::map<std::string, double>> runBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return std::nullopt;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.times();
}

// Parses the benchmark flags, runs everything, and prints "ratio: N (what)" for each ratio.
inline int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  auto measured = runBenchmarks(argc, argv);
  if (!measured) return 1;
  const auto& times = *measured;
  for (const auto& ratio : ratios) {
    if (times.count(ratio.measured) && times.count(ratio.reference) &&
        times.at(ratio.reference) > 0) {
      std::printf("ratio: %.1f (%s)\n", times.at(ratio.measured) / times.at(ratio.reference),
                  ratio.what);
    }
  }
  return 0;
}

inline int runWithRatio(int argc, char** argv, const std::string& measured,
                        const std::string& reference, const char* what) {
  return runWithRatios(argc, argv, {{measured, reference, what}});
}

// The five bytes of a move on a 2400 bit/s line, 10 bits a byte: 20833 us.
inline constexpr double kMoveOnTheWireMicroseconds = 5 * 10 * 1e6 / 2400;

// Runs everything and prints, for each benchmark, its ratio N to the move's time on the wire, with
// `digits` decimals: "ratio: N (name: T us PATH / 20833 us of the move on the wire at 2400
// bit/sREMARK)".
inline int runAgainstTheWire(int argc, char** argv, int digits, const char* path,
                             const char* remark = "") {
  auto measured = runBenchmarks(argc, argv);
  if (!measured) return 1;
  for (const auto& [name, micros] : *measured) {
    std::printf("ratio: %.*f (%s: %.0f us %s / %.0f us of the move on the wire at 2400 bit/s%s)\n",
                digits, micros / kMoveOnTheWireMicroseconds, name.c_str(), micros, path,
                kMoveOnTheWireMicroseconds, remark);
  }
  return 0;
}

}  // namespace riverlink::bench
