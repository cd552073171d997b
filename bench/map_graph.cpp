// The ring map's graph and layout of a full log: 500 flows from 40 programs to 150 servers of 60 domains over
// every region, built in the full style (14 programs, up to 15 hosts a region at 700 points high)
// and laid out at 1000 x 700, as the scene rebuilds after each change. Aim: within 0.5 ms.
// range(0): 0 the graph alone, 1 the graph and its layout.

#include <benchmark/benchmark.h>

#include "corvane/app/overview/MapLayout.hpp"
#include "corvane/app/overview/MapScene.hpp"

namespace corvane {
namespace {

std::vector<FlowEvent> fullLog() {
  // An address in each region, the local network too.
  const char* addresses[] = {"8.8.8.8",  "85.214.1.1",   "1.1.1.1",     "200.160.2.3",
                             "41.1.1.1", "192.168.1.20", "2a00:1450::1"};
  std::vector<FlowEvent> events;
  for (int i = 0; i < 500; ++i) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = Date{1000.0 - i};
    event.app.path = "/usr/bin/program" + std::to_string(i % 5 == 0 ? i % 40 : (i % 150) % 40);
    const int server = i % 150;
    event.remote.address = addresses[server % 7];
    event.remote.hostname = "h" + std::to_string(server) + ".site" + std::to_string(server % 60) + ".com";
    if (server % 13 == 0) event.remote.hostname.reset();
    event.verdict = static_cast<Verdict>(i % 7 == 0 ? 1 : (i % 11 == 0 ? 2 : 0));
    events.push_back(event);
  }
  return events;
}

void MapGraphAndLayout(benchmark::State& state) {
  const std::vector<FlowEvent> events = fullLog();
  const std::unordered_set<std::string> pinned = {MapGraph::hostID(events[3].remote)};
  const bool layout = state.range(0) == 1;
  const std::size_t hostsPerRegion = MapScene::fullHostsPerRegion(700);
  for (auto _ : state) {
    MapGraph graph = MapGraph::build(events, MapScene::fullApps, hostsPerRegion, pinned);
    benchmark::DoNotOptimize(graph);
    if (layout) {
      MapLayout placed = MapLayout::build(graph, MapStyle::full, {1000, 700});
      benchmark::DoNotOptimize(placed);
    }
  }
}
BENCHMARK(MapGraphAndLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
