// The outlines, summaries, change lines and differing columns of 50 profiles against the set-up in
// effect, as the Profiles section works them out on every change. Budget: under 1 ms.

#include <benchmark/benchmark.h>

#include "corvane/app/modules/ProfileOutline.hpp"

namespace corvane {
namespace {

void OutlinesOfFiftyProfiles(benchmark::State& state) {
  std::vector<SceneProfile> profiles;
  for (int i = 0; i < 50; ++i) {
    SceneProfile p = SceneProfile::defaults()[static_cast<std::size_t>(i % 4)];
    p.id = Uuid::random();
    p.settings.promptTimeout = 20 + i;
    profiles.push_back(std::move(p));
  }
  ModuleActivations now;
  now.installed = {"trackerBlocker", "inboundFirewall", "dataBudget"};
  now.enabled = {"trackerBlocker"};
  const FilterSettings settings;
  for (auto _ : state) {
    const ProfileOutline current = ProfileOutline::of(settings, now);
    std::size_t work = 0;
    for (const SceneProfile& p : profiles) {
      const auto [after, modules] = p.outcome(now);
      const ProfileOutline outline = ProfileOutline::of(after, modules);
      work += current.differingColumns(outline).size() + current.changes(outline).size();
      work += ProfileOutline::of(p).summary().size();
    }
    benchmark::DoNotOptimize(work);
  }
}
BENCHMARK(OutlinesOfFiftyProfiles)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
