#pragma once
// The module manager as the tests make it: over the rules centre's filter settings, on the test's
// clock and defaults, with fixed resolvers, its stores in the test's folder, no connection events,
// no GeoIP data and no demo.

#include <filesystem>
#include <memory>

#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"

namespace corvane::testing {

inline std::unique_ptr<ModuleManager> makeTestModuleManager(RulesClient& rules, const ClockPtr& clock,
                                                            const std::shared_ptr<UserDefaults>& defaults,
                                                            const std::filesystem::path& folder) {
  return std::make_unique<ModuleManager>(
      &rules.filterSettings(),
      ModuleManager::Parts{clock,
                           std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                           InboundBlockStore(folder / "inbound-blocks.json", clock),
                           ModuleActivationsStore(folder / "modules.json", clock),
                           defaults,
                           {},
                           folder / "GeoIP",
                           false,
                           {}});
}

}  // namespace corvane::testing
