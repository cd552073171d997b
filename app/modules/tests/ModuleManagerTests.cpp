#include "corvane/app/modules/ModuleManager.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "TestModuleManager.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

class ModuleManagerTest : public ::testing::Test {
 protected:
  std::unique_ptr<ModuleManager> makeManager() {
    return testing::makeTestModuleManager(rules, clock, defaults, folder.path());
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  RulesClient rules{scheduler, clock, defaults};
};

TEST_F(ModuleManagerTest, TheInboundBlocksAreLoadedFromTheStoreAtCreation) {
  const std::vector<InboundBlockList::Entry> stored{{22, TransportProtocol::tcp, std::nullopt},
                                                    {5353, TransportProtocol::udp, Date{760'000'600}}};
  ASSERT_TRUE(InboundBlockStore(folder / "inbound-blocks.json", clock).save(stored));
  auto manager = makeManager();
  EXPECT_EQ(manager->inboundBlocks().entries, stored);
}

TEST_F(ModuleManagerTest, WithNoStoredFileThereAreNoInboundBlocks) {
  auto manager = makeManager();
  EXPECT_TRUE(manager->inboundBlocks().entries.empty());
  int changes = 0;
  QObject::connect(manager.get(), &ModuleManager::inboundBlocksChanged, [&] { ++changes; });
  InboundBlockList blocks{{{8080, TransportProtocol::tcp, std::nullopt}}};
  manager->setInboundBlocks(blocks);
  manager->setInboundBlocks(blocks);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(manager->inboundBlocks(), blocks);
}

TEST_F(ModuleManagerTest, TheBlocklistsTrackerListGoesOutThroughTheTrackerSender) {
  auto manager = makeManager();
  std::vector<std::vector<std::string>> sent;
  manager->blocklist().setTrackerDomains({"ads.example"});
  manager->blocklist().resendToFilter();
  EXPECT_TRUE(sent.empty()) << "no tracker sender installed yet";
  manager->trackerSender = [&](const std::vector<std::string>& domains) { sent.push_back(domains); };
  manager->blocklist().resendToFilter();
  EXPECT_EQ(sent, (std::vector<std::vector<std::string>>{{"ads.example"}}));
}

TEST_F(ModuleManagerTest, ItHearsOfEveryReceivedSettingsRecordAndNothingOnceGone) {
  auto manager = makeManager();
  int received = 0;
  QObject::connect(manager.get(), &ModuleManager::filterSettingsReceived, [&] { ++received; });
  FilterSettings fromFilter;
  fromFilter.blockInbound = true;
  rules.receiveSettings(fromFilter);
  rules.receiveSettings(fromFilter);
  EXPECT_EQ(received, 2);
  EXPECT_EQ(manager->filterSettings(), fromFilter);

  manager.reset();
  rules.receiveSettings(FilterSettings{});  // the observer holds the manager weakly
  EXPECT_EQ(rules.settings(), FilterSettings{});
}

TEST_F(ModuleManagerTest, TheCentresStartOff) {
  auto manager = makeManager();
  EXPECT_FALSE(manager->dns().isActive());
  EXPECT_FALSE(manager->throttle().isActive());
  EXPECT_EQ(manager->blocklist().mergedIndex(), std::nullopt);
}

TEST_F(ModuleManagerTest, TheDataBudgetModuleTurnsTheCentreOnAndOff) {
  TrafficFeed feed;
  auto manager = makeManager();
  DataBudgetCenter::Parts parts;
  parts.feed = &feed;
  parts.clock = clock;
  parts.write = [](const DataBudgetState&) { return true; };
  manager->install(ModuleID::dataBudget);
  manager->setDataBudget(std::make_unique<DataBudgetCenter>(std::move(parts)));
  ASSERT_NE(manager->dataBudget(), nullptr);
  EXPECT_TRUE(manager->dataBudget()->active()) << "enabled before the centre came";
  manager->setEnabled(ModuleID::dataBudget, false);
  EXPECT_FALSE(manager->dataBudget()->active());
  manager->setEnabled(ModuleID::dataBudget, true);
  EXPECT_TRUE(manager->dataBudget()->active());
}

}  // namespace
}  // namespace corvane
