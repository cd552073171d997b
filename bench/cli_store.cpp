// Flows per second that the monitor store takes in, beside appending the same events to a vector
// (the cost of copying a flow and nothing else). The flows are shaped like a busy machine's: a
// few hundred programs, a few thousand hosts, most with names, some bare addresses, mixed
// verdicts and directions. A frame's snapshot is timed too, since it holds the store's lock.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/cli/MonitorStore.hpp"

namespace {

using corvane::FlowEvent;

std::vector<FlowEvent> busyFlows(std::size_t count) {
  std::vector<FlowEvent> flows;
  flows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    FlowEvent event;
    event.id = corvane::Uuid::random();
    event.date = corvane::Date{1000 + static_cast<double>(i) * 0.001};
    event.pid = static_cast<std::int32_t>(1000 + i % 300);
    const std::size_t program = (i * 7919) % 300;
    event.app.path = "/Applications/Example Program " + std::to_string(program) + ".app/Contents/MacOS/Example";
    if (program % 4 != 0) {
      event.app.signingIdentifier = "com.example.program" + std::to_string(program);
      event.app.teamIdentifier = "QJ2HV6TW3Z";
    }
    const std::size_t host = (i * 104729) % 3000;
    event.remote.address = "192.0." + std::to_string(host / 256) + "." + std::to_string(host % 256);
    event.remote.port = static_cast<std::uint16_t>(host % 5 == 0 ? 80 : 443);
    if (host % 10 != 0) event.remote.hostname = "edge-" + std::to_string(host) + ".cdn.example.com";
    event.verdict = i % 20 == 0 ? corvane::Verdict::deny : corvane::Verdict::allow;
    event.direction = i % 9 == 0 ? corvane::FlowDirection::inbound : corvane::FlowDirection::outbound;
    event.transport = i % 6 == 0 ? corvane::TransportProtocol::udp : corvane::TransportProtocol::tcp;
    flows.push_back(std::move(event));
  }
  return flows;
}

const std::vector<FlowEvent>& flows() {
  static const std::vector<FlowEvent> pool = busyFlows(16384);
  return pool;
}

void ingestFlows(benchmark::State& state) {
  const std::vector<FlowEvent>& pool = flows();
  corvane::MonitorStore store(corvane::Date{1000});
  std::size_t i = 0;
  for (auto _ : state) {
    store.ingest(pool[i]);
    if (++i == pool.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ingestFlows);

// The same, with a frame's snapshot taken every quarter of a second at a million flows a second.
void ingestFlowsWithFrames(benchmark::State& state) {
  const std::vector<FlowEvent>& pool = flows();
  corvane::MonitorStore store(corvane::Date{1000});
  std::size_t i = 0;
  std::size_t sinceFrame = 0;
  for (auto _ : state) {
    store.ingest(pool[i]);
    if (++i == pool.size()) i = 0;
    if (++sinceFrame == 250000) {
      sinceFrame = 0;
      benchmark::DoNotOptimize(
          store.withLock([](corvane::MonitorStore::Locked& locked) { return locked.snapshot(corvane::Date{2000}); }));
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ingestFlowsWithFrames);

void baselineAppendToVector(benchmark::State& state) {
  const std::vector<FlowEvent>& pool = flows();
  std::vector<FlowEvent> list;
  list.reserve(corvane::MonitorStore::eventLimit);
  std::size_t i = 0;
  for (auto _ : state) {
    list.push_back(pool[i]);
    if (list.size() == corvane::MonitorStore::eventLimit) list.clear();
    if (++i == pool.size()) i = 0;
  }
  benchmark::DoNotOptimize(list.data());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(baselineAppendToVector);

void snapshotOfAFullStore(benchmark::State& state) {
  corvane::MonitorStore store(corvane::Date{1000});
  for (const FlowEvent& event : flows()) store.ingest(event);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        store.withLock([](corvane::MonitorStore::Locked& locked) { return locked.snapshot(corvane::Date{2000}); }));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(snapshotOfAFullStore);

}  // namespace
