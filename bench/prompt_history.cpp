// The prompt's history line is counted again on every redraw of the panel, over the whole
// connection log (at most 500 flows): one pass with a text key per flow.

#include <benchmark/benchmark.h>

#include <vector>

#include "corvane/app/prompts/PromptHistory.hpp"

namespace corvane {
namespace {

void BM_PromptHistoryOverAFullLog(benchmark::State& state) {
  AppIdentity prompted{"com.example.fetch", "TEAM123456", "/opt/Fetch.app/Contents/MacOS/fetch", std::nullopt};
  std::vector<FlowEvent> log(500);
  for (std::size_t i = 0; i < log.size(); ++i) {
    FlowEvent& event = log[i];
    event.id = Uuid::random();
    // Every third flow is the prompted program's, to one of 40 hosts.
    event.app = i % 3 == 0 ? prompted
                           : AppIdentity{"org.example.other" + std::to_string(i % 7), std::nullopt, "/usr/bin/other",
                                         std::nullopt};
    event.remote =
        RemoteEndpoint{"198.51.100." + std::to_string(i % 250), 443, "host" + std::to_string(i % 40) + ".example.com"};
    event.verdict = i % 5 == 0 ? Verdict::deny : Verdict::allow;
  }
  const Uuid excluded = log[0].id;
  for (auto _ : state) benchmark::DoNotOptimize(PromptHistory::collect(prompted, log, excluded));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_PromptHistoryOverAFullLog);

}  // namespace
}  // namespace corvane
