// The world map's data of a full log: 500 flows to 150 servers over every region, placed through
// Debian's GeoIP data at their countries' centres from the world file, as the Map section rebuilds
// at most once a second. Aim: within 2 ms. range(0): 0 the world data with look-ups, 1 reading the
// world file itself (once per start).

#include <benchmark/benchmark.h>

#include "corvane/app/geo/GeoLookup.hpp"

namespace corvane {
namespace {

std::vector<FlowEvent> fullLog() {
  const char* addresses[] = {"8.8.8.8",     "81.169.145.150", "133.1.1.1",    "200.160.2.3",
                             "137.158.1.1", "2001:200::1",    "2a00:1450::1", "193.0.6.139"};
  std::vector<FlowEvent> events;
  for (int i = 0; i < 500; ++i) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = Date{1000.0 - i};
    event.app.path = "/usr/bin/program" + std::to_string(i % 40);
    const int server = i % 150;
    event.remote.address = addresses[server % 8];
    // A few addresses more than the eight: each host its own last number.
    if (server % 3 == 0) event.remote.address = "85.214." + std::to_string(server % 200) + ".1";
    event.remote.hostname = "h" + std::to_string(server) + ".site" + std::to_string(server % 60) + ".com";
    event.remote.port = static_cast<std::uint16_t>(server % 2 == 0 ? 443 : 80);
    event.verdict = static_cast<Verdict>(i % 7 == 0 ? 1 : 0);
    events.push_back(event);
  }
  return events;
}

void MapWorldData(benchmark::State& state) {
  const auto database = GeoIPDatabase::open({});
  const auto world = readWorldFile(CORVANE_BUILT_WORLD_FILE);
  if (!database || !world) {
    state.SkipWithError(database ? world.error().c_str() : database.error().c_str());
    return;
  }
  if (state.range(0) == 1) {
    for (auto _ : state) benchmark::DoNotOptimize(readWorldFile(CORVANE_BUILT_WORLD_FILE));
    return;
  }
  const std::vector<FlowEvent> events = fullLog();
  const WorldMapData::Lookup lookup = countryCentreLookup(*database, *world);
  std::size_t kept = 0;
  for (auto _ : state) {
    WorldMapData data = WorldMapData::build(events, lookup, 60, {"site7.com"}, nullptr);
    kept = data.destinations.size();
    benchmark::DoNotOptimize(data);
  }
  state.counters["destinations"] = static_cast<double>(kept);
}
BENCHMARK(MapWorldData)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
