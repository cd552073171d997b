// The CPU the filter and the spinning bare reader take while no connection comes, and the filter's
// CPU once a long stream of connections has stopped. The lab and its sides:
// support/NetfilterConnectLab.hpp.

#include <benchmark/benchmark.h>

#include "support/NetfilterConnectLab.hpp"

namespace corvane {
namespace {

using namespace netfilterbench;

// The CPU the readers take with nothing to read: after one connection each, every iteration waits
// quietly for half a second, and the CPU the filter and this process (whose only busy thread
// beside the benchmark's sleeping one is the spinning bare reader) used meanwhile is the figure,
// as a share of one CPU.
void BM_IdleReaderCPU(benchmark::State& state) {
  Lab& lab = Lab::shared();
  if (!lab.error.empty()) {
    state.SkipWithError(lab.error.c_str());
    return;
  }
  std::chrono::nanoseconds filterCPU{}, ownCPU{}, waited{};
  for (auto _ : state) {
    for (const std::optional<Side>* side : {&lab.filtered, &lab.spinningBare}) {
      ThreadInNamespace inside((*side)->client.name());
      const int fd = boundSocket(0);
      const sockaddr_in address = server();
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        state.SkipWithError("a connection failed");
        return;
      }
      closeConnection(fd);
    }
    // Past the readers' spin, and the server's own work on the connection.
    std::this_thread::sleep_for(10ms);
    const auto filterBefore = processCPU(lab.filterPID());
    const auto ownBefore = processCPU(::getpid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(500ms);
    const auto filterAfter = processCPU(lab.filterPID());
    const auto ownAfter = processCPU(::getpid());
    if (!filterBefore || !filterAfter || !ownBefore || !ownAfter) {
      state.SkipWithError("could not read the processes' CPU times");
      return;
    }
    waited += std::chrono::steady_clock::now() - start;
    filterCPU += *filterAfter - *filterBefore;
    ownCPU += *ownAfter - *ownBefore;
  }
  const auto share = [&](std::chrono::nanoseconds used) {
    return 100.0 * static_cast<double>(used.count()) / static_cast<double>(std::max<std::int64_t>(1, waited.count()));
  };
  state.counters["filterCPU%"] = share(filterCPU);
  state.counters["spinningBareCPU%"] = share(ownCPU);
}

// The filter's CPU once a stream of connections has stopped: 60 000 connections at 64 in flight
// (each leaves its entry in conntrack's table, TIME_WAIT, for two minutes), then five quiet
// seconds, as a share of one CPU: first1s% over the first second (the filter still catching up
// on reports and closes), then% over the four after it, after% over all five.
void BM_FilterCPUAfterConnections(benchmark::State& state) {
  Lab& lab = Lab::shared();
  if (!lab.error.empty()) {
    state.SkipWithError(lab.error.c_str());
    return;
  }
  const sockaddr_in address = server();
  std::chrono::nanoseconds first{}, all{}, waitedFirst{}, waitedAll{};
  for (auto _ : state) {
    {
      ThreadInNamespace inside(lab.filtered->client.name());
      const auto done = keepConnecting(address, 64, 60000);
      if (!done) {
        state.SkipWithError(done.error().c_str());
        return;
      }
    }
    const auto before = processCPU(lab.filterPID());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const auto afterFirst = processCPU(lab.filterPID());
    const auto firstEnd = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(4s);
    const auto afterAll = processCPU(lab.filterPID());
    const auto end = std::chrono::steady_clock::now();
    if (!before || !afterFirst || !afterAll) {
      state.SkipWithError("could not read the filter's CPU time");
      return;
    }
    first += *afterFirst - *before;
    all += *afterAll - *before;
    waitedFirst += firstEnd - start;
    waitedAll += end - start;
  }
  const auto share = [](std::chrono::nanoseconds used, std::chrono::nanoseconds waited) {
    return 100.0 * static_cast<double>(used.count()) / static_cast<double>(std::max<std::int64_t>(1, waited.count()));
  };
  state.counters["first1s%"] = share(first, waitedFirst);
  state.counters["then%"] = share(all - first, waitedAll - waitedFirst);
  state.counters["after%"] = share(all, waitedAll);
}

// Clock ticks are 10 ms: ten half-second waits make the smallest share shown 0.2 %.
BENCHMARK(BM_IdleReaderCPU)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FilterCPUAfterConnections)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
