// The Inspector's cost on kept-alive HTTPS requests on the real path, beside the same traffic not
// redirected and beside a floor relay, in one run: the installed filter on the netfilter host with
// its Inspector on (TLS decrypted) in a client namespace, and in a server namespace a TLS HTTP
// server on an inspected port (443) and on a port the Inspector leaves alone (8443). The client is
// this benchmark, the one program the Inspector watches (see support/InspectorLab.hpp).
//
// Figures, each for both paths and through the floor relay (as many threads as the filter's relay
// loops, see support/FloorRelay.hpp): requests per second over TLS on one connection and on 20 at
// once, and the CPU per request of the filter (its threads' run time from /proc) and of the floor,
// in microseconds.
//
// As root only, from a root-owned build (the filter names this program by its file); everything
// happens in namespaces made for the run and removed after it. The filter executable is found
// beside this benchmark's build folder (../filter/) or at CORVANE_FILTER_EXECUTABLE.

#include <benchmark/benchmark.h>

#include "support/InspectorLab.hpp"

namespace corvane::inspectorlab {
namespace {

// Requests one after another on one kept-alive TLS connection per benchmark thread.
void keptAlive(benchmark::State& state, std::uint16_t port) {
  CORVANE_LAB_OR_SKIP(lab)
  TLSConnection connection(lab.client, port, serverName);
  if (!connection.ok() || !connection.exchange()) {
    state.SkipWithError(lab.failure("the TLS connection failed").c_str());
    return;
  }
  std::optional<FilterCPU> cpu;
  if (state.thread_index() == 0) cpu.emplace(lab.daemon->pid);
  for (auto _ : state) {
    if (!connection.exchange()) {
      state.SkipWithError(lab.failure("a request went unanswered").c_str());
      return;
    }
  }
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Every thread's requests ran between the two readings (the loop starts and ends together).
  if (cpu) cpu->report(state, state.iterations() * state.threads());
}

void BM_KeptAliveRequestsDirect(benchmark::State& state) { keptAlive(state, directTLS); }
void BM_KeptAliveRequestsInspected(benchmark::State& state) { keptAlive(state, inspectedTLS); }

// The same through the floor's relay: its thread's CPU per request beside the requests per second.
void BM_KeptAliveRequestsThroughTheFloorRelay(benchmark::State& state) {
  CORVANE_LAB_OR_SKIP(lab)
  TLSConnection connection(lab.client, floorTLS, serverName);
  if (!connection.ok() || !connection.exchange()) {
    state.SkipWithError(lab.failure("the TLS connection through the floor's relay failed").c_str());
    return;
  }
  const std::uint64_t before = lab.floor->cpuTime();
  for (auto _ : state) {
    if (!connection.exchange()) {
      state.SkipWithError("a request through the floor's relay went unanswered");
      return;
    }
  }
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (state.thread_index() == 0) {
    state.counters["floorRelayCPUus/req"] = static_cast<double>(lab.floor->cpuTime() - before) / 1e3 /
                                            static_cast<double>(state.iterations() * state.threads());
  }
}

BENCHMARK(BM_KeptAliveRequestsDirect)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsInspected)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsDirect)->Threads(20)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsInspected)->Threads(20)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsThroughTheFloorRelay)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAliveRequestsThroughTheFloorRelay)
    ->Threads(20)
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::inspectorlab
