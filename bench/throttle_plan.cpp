// The throttle plan is built again on every push (an edit, or a second after new endpoints): the
// largest table the centre keeps is 448 endpoints for each of 50 limits. The plan must stay well
// under the 2 ms a push may take on the main thread.

#include <benchmark/benchmark.h>

#include <string>

#include "corvane/app/throttle/ThrottleCenter.hpp"

namespace corvane {
namespace {

void BM_ThrottlePlanOf50LimitsWith448EndpointsEach(benchmark::State& state) {
  ThrottleConfig config;
  config.cap = {true, ThrottleRate(16'000'000)};
  ThrottleCenter::EndpointTable table;
  for (int program = 0; program < 50; ++program) {
    const std::string key = "org.example.program" + std::to_string(program);
    config.apps.push_back({Uuid::random(), key, key, ThrottleRate(1'000'000 + program * 8'000), true});
    auto& seen = table[key];
    for (int i = 0; i < static_cast<int>(ThrottleCenter::endpointsKeptWhenTrimmed); ++i) {
      const std::string address =
          "10." + std::to_string(program) + "." + std::to_string(i / 256) + "." + std::to_string(i % 256);
      seen[{address, static_cast<std::uint16_t>(443 + i % 3)}] = Date{static_cast<double>(i)};
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(ThrottleCenter::planFor(config, std::nullopt, table));
  state.SetItemsProcessed(state.iterations() * 50 *
                          static_cast<std::int64_t>(ThrottleCenter::endpointsKeptWhenTrimmed));
}
BENCHMARK(BM_ThrottlePlanOf50LimitsWith448EndpointsEach)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
