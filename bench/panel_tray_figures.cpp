// The geek tray panel counts its figures on every redraw over the connection log (at most 500
// flows). Over an unchanged log only the last minute's flows are counted again; the content's
// figures come from the cache.

#include <benchmark/benchmark.h>

#include <vector>

#include "corvane/app/shell/TrayFigures.hpp"

namespace corvane {
namespace {

std::vector<FlowEvent> fullLog(Date now) {
  std::vector<FlowEvent> log(500);
  for (std::size_t i = 0; i < log.size(); ++i) {
    FlowEvent& event = log[i];
    event.id = Uuid::random();
    // One flow every 2 s, so 30 fall in the last minute; 60 programs to 150 servers.
    event.date = now - static_cast<double>(i) * 2;
    event.app = i % 4 == 0
                    ? AppIdentity{"org.mozilla.firefox", "MOZ", "/usr/lib/firefox/firefox", std::nullopt}
                    : AppIdentity{std::nullopt, std::nullopt, "/usr/bin/tool" + std::to_string(i % 60), std::nullopt};
    event.remote = RemoteEndpoint{"198.51.100." + std::to_string(i % 250), 443,
                                  "host" + std::to_string(i % 150) + ".site" + std::to_string(i % 30) + ".example"};
    event.verdict = i % 5 == 0 ? Verdict::deny : Verdict::allow;
  }
  return log;
}

void BM_TrayFiguresOverAnUnchangedLog(benchmark::State& state) {
  const Date now{800'000'000};
  const std::vector<FlowEvent> log = fullLog(now);
  TrayFigures figures;
  figures.counts(log, now);
  for (auto _ : state) benchmark::DoNotOptimize(figures.counts(log, now));
  if (figures.rebuilds() != 1) state.SkipWithError("the unchanged log was counted again");
}
BENCHMARK(BM_TrayFiguresOverAnUnchangedLog);

void BM_TrayFiguresAfterANewFlow(benchmark::State& state) {
  const Date now{800'000'000};
  std::vector<FlowEvent> log = fullLog(now);
  TrayFigures figures;
  for (auto _ : state) {
    log.front().id = Uuid::random();
    benchmark::DoNotOptimize(figures.counts(log, now));
  }
}
BENCHMARK(BM_TrayFiguresAfterANewFlow);

}  // namespace
}  // namespace corvane
