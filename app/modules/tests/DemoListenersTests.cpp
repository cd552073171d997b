// Demo mode's inbound firewall lists the demo's desktop, never this machine's own sockets.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

TEST(DemoListeners, DemoModeScansTheDemosSocketsAndALiveRunThisMachines) {
  testing::TempFolder folder;
  const auto clock = std::make_shared<ManualClock>(Date{760'000'000});
  const auto scheduler = std::make_shared<ManualScheduler>(clock);
  const auto defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock);
  RulesClient rules{scheduler, clock, defaults};
  const auto manager = [&](bool demo) {
    return std::make_unique<ModuleManager>(
        &rules.filterSettings(),
        ModuleManager::Parts{clock,
                             std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                             InboundBlockStore(folder.path() / "inbound-blocks.json", clock),
                             ModuleActivationsStore(folder.path() / "modules.json", clock),
                             defaults,
                             {},
                             folder.path() / "GeoIP",
                             demo,
                             {}});
  };
  const auto demo = manager(true);
  demo->refreshListeners();
  EXPECT_EQ(demo->listeners(), Listener::demo());
  EXPECT_FALSE(Listener::demo().empty());
  const auto live = manager(false);
  live->refreshListeners();
  EXPECT_NE(live->listeners(), Listener::demo()) << "a live run lists this machine's sockets";
}

}  // namespace
}  // namespace corvane
