// A TCP connect through the filter on the netfilter host beside the same connect with no filter,
// with no filter but conntrack following it, and through the two bare queues, in one run; the
// connections judged in user space, to addresses never met before, beside the spinning bare queue
// and no filter to such addresses; and a program ruled by host name. The lab, its sides and the
// counters beside each figure: support/NetfilterConnectLab.hpp.
//
// With the fast path on, BM_ConnectThroughFilter times decided flows (after the first, answered in
// connect() itself), beside the unfiltered connects of the same run.

#include <benchmark/benchmark.h>

#include "support/NetfilterConnectLab.hpp"

namespace corvane {
namespace {

using namespace netfilterbench;

void BM_ConnectWithoutFilter(benchmark::State& state) { connectLoop(state, Path::plain); }
void BM_ConnectTrackedWithoutFilter(benchmark::State& state) { connectLoop(state, Path::tracked); }
void BM_ConnectThroughBareQueue(benchmark::State& state) { connectLoop(state, Path::bareQueue); }
void BM_ConnectThroughSpinningBareQueue(benchmark::State& state) { connectLoop(state, Path::spinningBareQueue); }
void BM_ConnectThroughFilter(benchmark::State& state) { connectLoop(state, Path::filter); }

BENCHMARK(BM_ConnectWithoutFilter)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectTrackedWithoutFilter)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectThroughBareQueue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectThroughSpinningBareQueue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectThroughFilter)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ConnectJudgedInUserSpace(benchmark::State& state) { connectLoop(state, Path::filter, Destination::fresh); }

// A fixed count: every connection holds a slot of the filter's flow table for a while.
BENCHMARK(BM_ConnectJudgedInUserSpace)->Iterations(4000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor of BM_ConnectJudgedInUserSpace: the same connections to addresses never met before
// (each a new route and new TCP metrics on both sides, dearer than a connection to the same
// server again) through the spinning bare queue, and with no filter at all.
void BM_ConnectToFreshAddressesWithoutFilter(benchmark::State& state) {
  connectLoop(state, Path::plain, Destination::fresh);
}
void BM_ConnectToFreshAddressesThroughSpinningBareQueue(benchmark::State& state) {
  connectLoop(state, Path::spinningBareQueue, Destination::fresh);
}
BENCHMARK(BM_ConnectToFreshAddressesWithoutFilter)->Iterations(4000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectToFreshAddressesThroughSpinningBareQueue)
    ->Iterations(4000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A program ruled by host name: it looks the name up itself (through the filter, at the filtered
// side's resolver, 30 s answers) before its first connection and again before every hundredth, as a
// program's own cache of names does, and connects to the answer. Timed: the connects alone (p50,
// p99). With the fast path, every connection after the first of an answer is answered in the
// kernel: queueJudged, the flows the filter's queue judged in the run, is then the lookups' own
// flows and one connection (lookups says how many there were); on the queue alone, every
// connection more.
void BM_ConnectByNameAnsweredInTheKernel(benchmark::State& state) {
  Lab* ready = labWithFreshDestinations(state);
  if (ready == nullptr) return;
  Lab& lab = *ready;
  static const bool routed =
      testing::commandOutput("ip -n " + lab.filtered->client.name() + " route add " + namedAddress + "/32 via " +
                             serverAddress + " && ip -n " + lab.filtered->server.name() + " route add local " +
                             namedAddress + "/32 dev lo && echo ok") == "ok\n";
  if (!routed) {
    state.SkipWithError("could not route the named address");
    return;
  }
  lab.resolver->answer(namedHost, namedAddress, 30);
  ThreadInNamespace inside(lab.filtered->client.name());
  if (!inside.entered()) {
    state.SkipWithError("could not enter the client namespace");
    return;
  }
  const StageReport stages(lab.stageTimes());
  const std::optional<FlowStageTimes::Reading> before = FlowStageTimes::read(lab.stageTimes());
  std::vector<double> latencies;
  std::int64_t lookups = 0;
  sockaddr_in address{};
  for (auto _ : state) {
    if (latencies.size() % 100 == 0) {
      const std::string answer = testing::lookUpIPv4(namedHost, serverAddress);
      if (answer != namedAddress) {
        state.SkipWithError("the name's lookup failed");
        return;
      }
      ++lookups;
      address.sin_family = AF_INET;
      address.sin_port = htons(anyAddressPort);
      ::inet_pton(AF_INET, answer.c_str(), &address.sin_addr);
    }
    const auto start = std::chrono::steady_clock::now();
    if (!timedConnect(state, address, latencies)) return;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  reportLatencies(state, latencies);
  stages.report(state);
  state.counters["lookups"] = static_cast<double>(lookups);
  if (const std::optional<FlowStageTimes::Reading> after = FlowStageTimes::read(lab.stageTimes()); before && after) {
    state.counters["queueJudged"] = static_cast<double>(after->since(*before).count(FlowStageTimes::Stage::total));
  }
}

BENCHMARK(BM_ConnectByNameAnsweredInTheKernel)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
