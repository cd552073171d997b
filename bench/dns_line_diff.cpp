// The hosts preview's line diff at its bound: 2000 x 2000 differing middle lines (4 000 000 cells
// of the common-subsequence table). Goal: under 40 ms.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/shared/dns/LineDiff.hpp"

namespace corvane {
namespace {

void lineDiffAtTheBound(benchmark::State& state) {
  std::vector<std::string> old;
  std::vector<std::string> updated;
  for (int i = 0; i < 2000; ++i) {
    // Every third line changes, so the table is full of both matches and mismatches.
    old.push_back("0.0.0.0\thost" + std::to_string(i) + ".example");
    updated.push_back(i % 3 == 0 ? "0.0.0.0\tother" + std::to_string(i) + ".example"
                                 : "0.0.0.0\thost" + std::to_string(i) + ".example");
  }
  old.front() = "first old";
  old.back() = "last old";
  for (auto _ : state) benchmark::DoNotOptimize(LineDiff::lines(old, updated));
}
BENCHMARK(lineDiffAtTheBound)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
