// The kill switch centre over its monitor's readings: it arms on a tunnel seen up, blocks on its
// drop, keeps the connected profiles' servers for the filter while blocking, and off lifts all;
// switched off through the module manager while it blocks, the module stays on until the filter
// took the lifted block.

#include <gtest/gtest.h>

#include "QtTestSupport.hpp"
#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/modules/ModuleStatusLine.hpp"
#include "corvane/app/modules/VPNKillSwitchCenter.hpp"
#include "corvane/app/modules/VPNKillSwitchPanel.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using Servers = std::map<std::string, std::vector<std::string>>;
using Endpoints = std::set<std::string>;

VPNPathSnapshot reading(std::vector<std::string> interfaces, bool tunnel, Servers connected = {},
                        std::optional<std::vector<std::string>> configured = std::nullopt, bool satisfied = true) {
  VPNPathSnapshot snapshot;
  snapshot.defaultInterfaces = std::move(interfaces);
  snapshot.tunnelActive = tunnel;
  snapshot.networkSatisfied = satisfied;
  snapshot.configuredProfiles = std::move(configured);
  snapshot.connectedServers = std::move(connected);
  return snapshot;
}

class KillSwitchCentre : public ::testing::Test {
 protected:
  KillSwitchCentre() {
    rules.setLink(link);
    rules.receiveSettings(FilterSettings{});
  }

  // A monitor whose lookups give `first` (no NetworkManager): counted, so a restart shows.
  VPNKillSwitchCenter::MonitorFactory monitorGiving(DefaultRoutes first) {
    return [this, first](std::function<void(VPNPathSnapshot)> deliver) {
      ++monitorsMade;
      VPNTunnelMonitor::Lookups lookups;
      lookups.routes = [first] { return first; };
      lookups.links = [] {
        LinkFacts tunnel;
        tunnel.name = "wg0";
        tunnel.infoKind = "wireguard";
        tunnel.linkType = 65534;  // ARPHRD_NONE
        return std::vector<LinkFacts>{tunnel};
      };
      lookups.profiles = [] { return std::optional<VPNProfiles>(); };
      return std::make_unique<VPNTunnelMonitor>(nullptr, std::move(deliver), lookups);
    };
  }
  const FilterSettings& filter() const { return rules.settings(); }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  RulesClient rules{scheduler, clock, defaults};
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
  int monitorsMade = 0;
};

TEST_F(KillSwitchCentre, ATunnelSeenUpThenGoneBlocksLettingItsServersThroughAndItsReturnLifts) {
  VPNKillSwitchCenter centre(&rules.filterSettings(), nullptr, monitorGiving({}));
  centre.setActive(true);
  EXPECT_EQ(centre.tunnel(), VPNTunnelState::unknown);

  centre.apply(reading({"wg0"}, true, {{"office", {"192.0.2.7", "2001:db8::7"}}}, std::vector<std::string>{"office"}));
  EXPECT_EQ(centre.tunnel(), VPNTunnelState::up);
  EXPECT_EQ(centre.interfaceName(), "wg0");
  EXPECT_FALSE(filter().killSwitchActive);
  EXPECT_EQ(filter().vpnServerEndpoints, (Endpoints{"192.0.2.7", "2001:db8::7"}));

  // The drop: NetworkManager no longer has it connected, its servers stay for the way back.
  centre.apply(reading({"eth0"}, false, {}, std::vector<std::string>{"office"}));
  EXPECT_EQ(centre.tunnel(), VPNTunnelState::down);
  EXPECT_TRUE(centre.isBlocking());
  EXPECT_TRUE(filter().killSwitchActive);
  EXPECT_EQ(filter().vpnServerEndpoints, (Endpoints{"192.0.2.7", "2001:db8::7"}));
  EXPECT_EQ(centre.interfaceName(), "eth0");

  centre.apply(reading({"wg0"}, true, {{"office", {"192.0.2.7", "2001:db8::7"}}}));
  EXPECT_EQ(centre.tunnel(), VPNTunnelState::up);
  EXPECT_FALSE(filter().killSwitchActive);
}

TEST_F(KillSwitchCentre, WithoutATunnelEverSeenNothingBlocksWhateverTheNetworkDoes) {
  VPNKillSwitchCenter centre(&rules.filterSettings(), nullptr, monitorGiving({}));
  centre.setActive(true);
  for (const VPNPathSnapshot& snapshot :
       {reading({"eth0"}, false), reading({}, false, {}, std::nullopt, false), reading({"wlan0"}, false)}) {
    centre.apply(snapshot);
    EXPECT_EQ(centre.tunnel(), VPNTunnelState::unknown);
    EXPECT_FALSE(filter().killSwitchActive);
  }
  EXPECT_EQ(centre.interfaceName(), "wlan0");
  EXPECT_TRUE(filter().vpnServerEndpoints.empty());
}

TEST_F(KillSwitchCentre, ServersAreRenewedOnlyFromAConnectedProfileAndLeaveWithARemovedOne) {
  VPNKillSwitchCenter centre(&rules.filterSettings(), nullptr, monitorGiving({}));
  centre.setActive(true);
  centre.apply(reading({"wg0"}, true, {{"office", {"192.0.2.7"}}, {"home", {"203.0.113.9"}}}));
  // A tunnel NetworkManager does not hold keeps what was seen; an unread NetworkManager prunes none.
  centre.apply(reading({"tun0"}, true, {}, std::nullopt));
  EXPECT_EQ(filter().vpnServerEndpoints, (Endpoints{"192.0.2.7", "203.0.113.9"}));
  centre.apply(reading({"eth0"}, false, {}, std::vector<std::string>{"home"}));
  EXPECT_TRUE(filter().killSwitchActive);
  EXPECT_EQ(filter().vpnServerEndpoints, Endpoints{"203.0.113.9"}) << "the office profile was deleted";
  centre.apply(reading({"eth0"}, false, {}, std::vector<std::string>{}));
  EXPECT_TRUE(filter().vpnServerEndpoints.empty());
  EXPECT_TRUE(filter().killSwitchActive) << "blocking goes on";
}

TEST_F(KillSwitchCentre, OffLiftsABlockAtOnceDisarmsAndIgnoresLateReadings) {
  VPNKillSwitchCenter centre(&rules.filterSettings(), nullptr, monitorGiving({}));
  centre.setActive(true);
  EXPECT_TRUE(centre.isMonitoring());
  centre.apply(reading({"wg0"}, true, {{"office", {"192.0.2.7"}}}));
  centre.apply(reading({"eth0", "eth0"}, false));
  ASSERT_TRUE(filter().killSwitchActive);

  centre.setActive(false);
  EXPECT_FALSE(centre.isMonitoring());
  EXPECT_FALSE(filter().killSwitchActive);
  EXPECT_TRUE(filter().vpnServerEndpoints.empty());
  EXPECT_EQ(centre.tunnel(), VPNTunnelState::unknown);
  EXPECT_FALSE(centre.interfaceName());
  centre.apply(reading({"wg0"}, true, {{"office", {"192.0.2.7"}}}));
  EXPECT_EQ(centre.tunnel(), VPNTunnelState::unknown) << "a reading after off changes nothing";

  centre.setActive(true);
  centre.apply(reading({"eth0"}, false));
  EXPECT_EQ(centre.tunnel(), VPNTunnelState::unknown) << "switched on again it must see a tunnel up first";
  EXPECT_FALSE(filter().killSwitchActive);
  EXPECT_EQ(monitorsMade, 2);
}

TEST_F(KillSwitchCentre, TwoDefaultInterfacesAreJoinedIPv4First) {
  VPNKillSwitchCenter centre(&rules.filterSettings(), nullptr, monitorGiving({}));
  centre.setActive(true);
  centre.apply(reading({"wg0", "eth0"}, false));
  EXPECT_EQ(centre.interfaceName(), "wg0, eth0");
}

TEST_F(KillSwitchCentre, TheMonitorsReadingsReachTheCentreOnTheMainThread) {
  VPNKillSwitchCenter centre(&rules.filterSettings(), nullptr,
                             monitorGiving({DefaultRoute{3, "wg0", std::nullopt}, std::nullopt}));
  centre.setActive(true);
  ASSERT_TRUE(testing::processEventsUntil([&] { return centre.tunnel() == VPNTunnelState::up; }));
  EXPECT_EQ(centre.interfaceName(), "wg0");
  EXPECT_EQ(monitorsMade, 1);
}

// The module as the owner switches it: the manager over the centre, the filter's answers held by
// the link until the test gives them, as a password dialog holds them.
class KillSwitchModule : public KillSwitchCentre {
 protected:
  KillSwitchModule() {
    modules.install(ModuleID::vpnKillSwitch);
    centre().apply(reading({"wg0"}, true, {{"office", {"192.0.2.7"}}}));
    centre().apply(reading({"wlan0"}, false));
    link->holdsSettingsAnswers = true;
  }
  ModuleManager::Parts parts() {
    ModuleManager::Parts parts{clock,
                               std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                               InboundBlockStore(folder / "inbound-blocks.json", clock),
                               ModuleActivationsStore(folder / "modules.json", clock),
                               nullptr,
                               {},
                               folder / "GeoIP",
                               false,
                               {}};
    // The readings are the test's; no network of this computer's is watched.
    parts.killSwitchMonitor = VPNKillSwitchCenter::MonitorFactory{};
    parts.wifiMonitor = WifiGuardCenter::MonitorFactory{};
    return parts;
  }
  VPNKillSwitchCenter& centre() { return modules.vpnKillSwitch(); }
  bool on() const { return modules.isOn(ModuleID::vpnKillSwitch); }
  // The record the filter holds while a change waits or was refused: the block with its server.
  static FilterSettings blocking() {
    FilterSettings settings;
    settings.killSwitchActive = true;
    settings.vpnServerEndpoints = {"192.0.2.7"};
    return settings;
  }
  void answer(std::optional<std::string> refusal) {
    ASSERT_EQ(link->heldSettingsAnswers.size(), 1u);
    const auto done = std::move(link->heldSettingsAnswers.front());
    link->heldSettingsAnswers.clear();
    done(std::move(refusal));
  }

  ModuleManager modules{&rules.filterSettings(), parts()};
};

TEST_F(KillSwitchModule, TurningOffWhileBlockingWaitsForTheFilterAndARefusalLeavesEverythingOn) {
  ASSERT_TRUE(centre().isBlocking());
  const std::size_t before = link->settings.size();
  modules.setEnabled(ModuleID::vpnKillSwitch, false);
  EXPECT_TRUE(on()) << "the module stays on while the owner is asked";
  EXPECT_TRUE(centre().isBlocking());
  EXPECT_TRUE(centre().isTurningOff());
  ASSERT_EQ(link->settings.size(), before + 1) << "one change lifts the block and its servers together";
  EXPECT_FALSE(link->settings.back().killSwitchActive);
  EXPECT_TRUE(link->settings.back().vpnServerEndpoints.empty());
  const VPNKillSwitchPanel waiting = VPNKillSwitchPanel::of(centre());
  EXPECT_FALSE(waiting.canTurnOff());
  ASSERT_TRUE(waiting.notice());
  EXPECT_NE(waiting.notice()->find("still blocks"), std::string::npos) << *waiting.notice();

  // Nothing more goes out before the answer: a reading, another press, the module list's switch.
  centre().apply(reading({"eth0"}, false));
  modules.setEnabled(ModuleID::vpnKillSwitch, false);
  modules.remove(ModuleID::vpnKillSwitch);
  EXPECT_EQ(link->settings.size(), before + 1);
  EXPECT_TRUE(modules.isInstalled(ModuleID::vpnKillSwitch));

  answer("The filter refused the change.");
  EXPECT_TRUE(on());
  EXPECT_TRUE(centre().isActive());
  EXPECT_TRUE(centre().isBlocking());
  EXPECT_FALSE(centre().isTurningOff());
  const VPNKillSwitchPanel kept = VPNKillSwitchPanel::of(centre());
  EXPECT_TRUE(kept.canTurnOff());
  ASSERT_TRUE(kept.notice());
  EXPECT_EQ(*kept.notice(),
            "The kill switch stays on and the filter still blocks: turning it off did not go through. The filter "
            "refused the change.");
  ModuleStatusInputs in;
  in.installed = in.enabled = true;
  in.killSwitchBlocking = centre().isBlocking();
  EXPECT_EQ(moduleStatusLine(ModuleManifest::manifest(ModuleID::vpnKillSwitch), in).text, "Blocking, tunnel dropped");

  // The filter's own settings come back: the servers are not sent again beside a lifted block,
  // which would ask once more.
  rules.receiveSettings(blocking());
  centre().apply(reading({"wlan0"}, false));
  for (std::size_t i = before + 1; i < link->settings.size(); ++i) {
    EXPECT_TRUE(link->settings[i].killSwitchActive) << "record " << i << " lifts the block unasked";
  }
  EXPECT_TRUE(filter().killSwitchActive);
  EXPECT_EQ(filter().vpnServerEndpoints, (Endpoints{"192.0.2.7"}));
}

TEST_F(KillSwitchModule, TheFiltersYesSwitchesTheModuleOffAndATunnelBackClearsARefusal) {
  modules.setEnabled(ModuleID::vpnKillSwitch, false);
  answer("The filter did not answer, so the change may not have been applied.");
  rules.receiveSettings(blocking());
  centre().apply(reading({"wg0"}, true, {{"office", {"192.0.2.7"}}}));
  EXPECT_FALSE(centre().keptNotice()) << "the tunnel is back: nothing is held any more";
  centre().apply(reading({"wlan0"}, false));
  ASSERT_TRUE(centre().isBlocking());

  modules.remove(ModuleID::vpnKillSwitch);
  EXPECT_TRUE(modules.isInstalled(ModuleID::vpnKillSwitch)) << "removal waits for the filter too";
  answer(std::nullopt);
  EXPECT_FALSE(modules.isInstalled(ModuleID::vpnKillSwitch));
  EXPECT_FALSE(on());
  EXPECT_FALSE(centre().isActive());
  EXPECT_FALSE(filter().killSwitchActive);
  EXPECT_TRUE(filter().vpnServerEndpoints.empty());

  // Not blocking, nothing needs the filter's yes: off is at once.
  modules.install(ModuleID::vpnKillSwitch);
  centre().apply(reading({"wg0"}, true, {{"office", {"192.0.2.7"}}}));
  modules.setEnabled(ModuleID::vpnKillSwitch, false);
  EXPECT_FALSE(on());
  EXPECT_TRUE(link->heldSettingsAnswers.empty());
}

}  // namespace
}  // namespace corvane
