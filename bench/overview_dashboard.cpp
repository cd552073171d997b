// The geek dashboard re-evaluated after one new flow, over a full log (500 flows) of 200 programs
// and a 30-day history of 200 programs: the status card, the top traffic in its steady order, the
// 30-day usage, the busiest servers and programs and the counters, as the view model does once
// per burst of flows (its flush). Aim: within 4 ms.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "OverviewTestSupport.hpp"
#include "corvane/app/overview/OverviewViewModel.hpp"

namespace corvane {
namespace {

constexpr int programs = 200;

FlowEvent flowNumber(int i, Date now) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = now - (500 - i % 500);
  event.app.path = "/usr/bin/program" + std::to_string(i % programs);
  if (i % 3) event.app.signingIdentifier = "deb.program" + std::to_string(i % programs);
  event.remote.address = "192.0.2." + std::to_string(i % 250);
  if (i % 5) event.remote.hostname = "host" + std::to_string(i % 37) + ".example.com";
  event.verdict = static_cast<Verdict>(i % 3);
  return event;
}

void GeekDashboardAfterOneFlow(benchmark::State& state) {
  int argc = 1;
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  testing::FakeOverviewEnvironment environment;
  environment.geek = true;
  const Date now = environment.now();
  for (int i = 0; i < 500; ++i) environment.log.append(flowNumber(i, now));
  TrafficHistory& history = environment.storedHistory;
  for (const std::string& day : TrafficHistory::dayKeys(now, 30)) {
    for (int p = 0; p < programs; ++p) {
      history.days[day]["program" + std::to_string(p)] = {.up = 1e3 * p, .down = 1e5 * p};
    }
  }
  environment.monitor->start();
  TrafficSnapshot snapshot = ThroughputMonitor::demoSnapshot(now);
  for (int p = 0; p < programs; ++p) {
    snapshot.topApps.push_back({.bundleName = "program" + std::to_string(p),
                                .path = "/usr/bin/program" + std::to_string(p),
                                .upBytesPerSecond = 10.0 * p,
                                .downBytesPerSecond = 100.0 * ((p * 37) % programs)});
  }
  environment.monitor->ingest(snapshot);
  OverviewViewModel model(&environment);
  int next = 500;
  for (auto _ : state) {
    environment.log.append(flowNumber(next++, now));
    model.flush();
    benchmark::DoNotOptimize(model.topApps());
  }
}
BENCHMARK(GeekDashboardAfterOneFlow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
