// The Wi-Fi guard groups the connection log's recent flows into the programs sending plain HTTP
// at every re-check and for its panel: 500 events, a third of them to port 80 from 40 programs
// and 60 hosts, the rest encrypted or denied. Budget: under 0.2 ms.

#include <benchmark/benchmark.h>

#include "corvane/app/modules/WifiGuardCenter.hpp"

namespace corvane {
namespace {

std::vector<FlowEvent> recentEvents() {
  std::vector<FlowEvent> events;
  for (int i = 0; i < 500; ++i) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = Date{760'000'000.0 + i};
    event.app.path = "/usr/lib/program" + std::to_string(i % 40) + "/program" + std::to_string(i % 40);
    event.remote.port = i % 3 == 0 ? 80 : 443;
    event.remote.address = "198.51.100." + std::to_string(i % 60);
    if (i % 2 == 0) event.remote.hostname = "host" + std::to_string(i % 60) + ".example.net";
    event.verdict = i % 7 == 0 ? Verdict::deny : Verdict::allow;
    events.push_back(std::move(event));
  }
  return events;
}

void BM_OffendersOfFiveHundredEvents(benchmark::State& state) {
  const std::vector<FlowEvent> events = recentEvents();
  for (auto _ : state) benchmark::DoNotOptimize(UnencryptedFlow::offenders(events));
}
BENCHMARK(BM_OffendersOfFiveHundredEvents)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
