// New connections judged per second with many in flight, beside the same connections with no
// filter and with no filter but conntrack following them. The lab, its sides and the counters
// beside each figure: support/NetfilterConnectLab.hpp. With the fast path on, the judged rates are
// of decided flows after the first.

#include <benchmark/benchmark.h>

#include "support/NetfilterConnectLab.hpp"

namespace corvane {
namespace {

using namespace netfilterbench;

void BM_NewConnectionsWithoutFilter(benchmark::State& state) { newConnections(state, Path::plain); }
void BM_NewConnectionsTrackedWithoutFilter(benchmark::State& state) { newConnections(state, Path::tracked); }

void BM_NewConnectionsJudged(benchmark::State& state) { newConnections(state, Path::filter); }

// A fixed number of rounds: a closed connection stays in conntrack (TIME_WAIT, two minutes) and so
// in the filter's flow table, which holds 65 536 flows; a run that opened more within two minutes
// would see its new connections dropped unjudged (fail closed), and time out. Each judged rate
// runs right after the unfiltered one of the same shape, so that the machine's drift over the run
// falls on both alike.
const bool newConnectionRatesRegistered = [] {
  const auto shape = [](benchmark::internal::Benchmark* run, std::int64_t inFlight, std::int64_t threads) {
    run->Args({inFlight, threads})->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  for (const auto& [inFlight, threads] : {std::pair{1, 1}, std::pair{64, 1}, std::pair{64, 4}}) {
    shape(benchmark::RegisterBenchmark("BM_NewConnectionsWithoutFilter", BM_NewConnectionsWithoutFilter), inFlight,
          threads);
    shape(benchmark::RegisterBenchmark("BM_NewConnectionsTrackedWithoutFilter", BM_NewConnectionsTrackedWithoutFilter),
          inFlight, threads);
    shape(benchmark::RegisterBenchmark("BM_NewConnectionsJudged", BM_NewConnectionsJudged), inFlight, threads);
  }
  shape(benchmark::RegisterBenchmark("BM_NewConnectionsJudged", BM_NewConnectionsJudged), 256, 4);
  return true;
}();

}  // namespace
}  // namespace corvane
