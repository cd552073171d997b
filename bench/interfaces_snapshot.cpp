// After a link, address or route change the application reads the interfaces and the default
// routes again (one coalesced call per burst); the whole reading must stay under 5 ms.

#include <benchmark/benchmark.h>

#include "corvane/platform/interfaces/DefaultRoutes.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"

namespace corvane {
namespace {

void BM_DefaultRoutesLookup(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DefaultRoutes::read());
}
BENCHMARK(BM_DefaultRoutesLookup)->Unit(benchmark::kMicrosecond);

void BM_InterfacesAndDefaultRoutesAfterAChange(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(InterfaceReader::read());
    benchmark::DoNotOptimize(DefaultRoutes::read());
  }
}
BENCHMARK(BM_InterfacesAndDefaultRoutesAfterAChange)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
