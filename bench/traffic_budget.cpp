// Every traffic snapshot the filter reports (each second while traffic flows) is counted into the
// month's data budgets on the main thread: one snapshot of 12 programs, half of them with a budget,
// through the feed into the budget centre. Together with the throughput monitor and the history
// the aim is 50 µs a snapshot.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "corvane/app/traffic/DataBudgetCenter.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

void BM_DataBudgetIngestsASnapshotOfTwelvePrograms(benchmark::State& state) {
  static const char* const names[] = {"firefox", "thunderbird", "spotify", "steam",   "zoom",  "Signal",
                                      "dropbox", "apt",         "curl",    "discord", "slack", "code"};
  auto clock = std::make_shared<ManualClock>(*parseIso8601("2026-03-16T10:00:00Z"));
  TrafficFeed feed;
  DataBudgetCenter::Parts parts;
  parts.feed = &feed;
  parts.clock = clock;
  parts.calendar = fixedOffsetBudgetCalendar(0);
  parts.write = [](const DataBudgetState&) { return true; };
  DataBudgetCenter center(std::move(parts));
  TrafficSnapshot snapshot;
  for (int i = 0; i < 12; ++i) {
    AppTraffic app;
    app.bundleName = names[i];
    if (i % 3 != 0) app.signingIdentifier = std::string("org.example.") + names[i];
    app.path = std::string("/usr/bin/") + names[i];
    app.downBytesPerSecond = 10'000.0 * (i + 1);
    app.upBytesPerSecond = 1'000.0 * (i + 1);
    snapshot.downBytesPerSecond += app.downBytesPerSecond;
    snapshot.upBytesPerSecond += app.upBytesPerSecond;
    snapshot.topApps.push_back(app);
    // Budgets far above what the run counts, so no alert is posted.
    if (i % 2 == 0) center.setBudget(app.identity(), 1'000'000'000'000);
  }
  center.setActive(true);
  for (auto _ : state) {
    clock->advance(std::chrono::seconds(1));
    snapshot.generatedAt = clock->now();
    feed.publish(snapshot);
  }
  benchmark::DoNotOptimize(center.state().period.usage.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataBudgetIngestsASnapshotOfTwelvePrograms);

}  // namespace
}  // namespace corvane
