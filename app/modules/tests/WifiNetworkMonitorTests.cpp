// The Wi-Fi guard's reading of the network in use: NetworkManager's primary connection on
// python3-dbusmock's template (open and WPA2 access points, wired, none), the default route and
// /sys without it, and the one watcher that makes the centre follow a change.

#include "corvane/app/modules/WifiNetworkMonitor.hpp"

#include <gtest/gtest.h>

#include "PrivateBus.hpp"
#include "QtTestSupport.hpp"
#include "RecordingRulesLink.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

LinkFacts link(const char* name, std::uint16_t type, const char* kind = "") {
  LinkFacts facts;
  facts.name = name;
  facts.index = 2;
  facts.linkType = type;
  facts.infoKind = kind;
  return facts;
}

struct RouteCase {
  const char* what;
  DefaultRoutes routes;
  bool wireless;
  std::optional<CurrentNetwork> expected;
};

TEST(WifiNetworkReading, WithoutNetworkManagerTheDefaultRouteAndSysTellTheNetwork) {
  const DefaultRoute wlan4{3, "wlan0", "10.1.0.1"};
  const DefaultRoute wlan6{3, "wlan0", "fe80::1"};
  const DefaultRoute eth4{2, "enp3s0", "192.168.7.1"};
  const DefaultRoute tun{5, "tun0", std::nullopt};
  const RouteCase cases[] = {
      {"a Wi-Fi radio with both gateways",
       {wlan4, wlan6},
       true,
       CurrentNetwork{{NetworkKind::wifi, "wlan0@10.1.0.1", "Wi-Fi via 10.1.0.1"}, WiFiSecurity::open}},
      {"IPv6 only",
       {std::nullopt, wlan6},
       true,
       CurrentNetwork{{NetworkKind::wifi, "wlan0@fe80::1", "Wi-Fi via fe80::1"}, WiFiSecurity::open}},
      {"an Ethernet device",
       {eth4, std::nullopt},
       false,
       CurrentNetwork{{NetworkKind::wired, "enp3s0@192.168.7.1", "Wired via 192.168.7.1"}, std::nullopt}},
      {"the IPv6 route elsewhere adds no gateway",
       {eth4, wlan6},
       false,
       CurrentNetwork{{NetworkKind::wired, "enp3s0@192.168.7.1", "Wired via 192.168.7.1"}, std::nullopt}},
      {"a tunnel", {tun, std::nullopt}, false, CurrentNetwork{{NetworkKind::other, "tun0", "Network"}, std::nullopt}},
      {"no default route", {}, false, std::nullopt},
  };
  for (const RouteCase& c : cases) {
    WifiNetworkLookups lookups;
    lookups.networkManager = [] { return std::optional<NetworkManagerPrimary>(); };
    lookups.routes = [&] { return c.routes; };
    lookups.links = [] { return std::vector<LinkFacts>{link("enp3s0", 1), link("tun0", 65534, "tun")}; };
    lookups.isWireless = [&](const std::string& name) { return c.wireless && name == "wlan0"; };
    lookups.wifiSecurity = [](const std::string& name) {
      return name == "wlan0" ? std::optional(WiFiSecurity::open) : std::nullopt;
    };
    EXPECT_EQ(readCurrentNetwork(lookups), c.expected) << c.what;
  }
}

class WifiNetworkBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessPrivateBusTools()) GTEST_SKIP() << *why;
    ASSERT_TRUE(bus.ready());
  }
  WifiNetworkLookups lookups() const {
    WifiNetworkLookups l;
    l.networkManager = [address = bus.address()] { return NetworkManagerPrimary::read(address); };
    // NetworkManager answers, so nothing else may be asked.
    l.routes = [] {
      ADD_FAILURE() << "the routes were read with NetworkManager running";
      return DefaultRoutes{};
    };
    return l;
  }
  // Fills or changes the running NetworkManager.
  bool change(const std::string& setup) const {
    return std::system(("/usr/bin/python3 " CORVANE_NM_SETUP " '" + bus.address() + "' '" + setup + "'").c_str()) == 0;
  }
  testing::PrivateBus bus;
};

TEST_F(WifiNetworkBus, OpenAndWPA2AccessPointsWiredAndNoneAsNetworkManagerHasThem) {
  ASSERT_TRUE(bus.startNetworkManager(
      R"({"wifi": [{"device": "wlp2s0", "ssid": "Cafe Corner", "security": 0, "gateway": "10.1.0.1", "gateway6": "fe80::1", "primary": true},)"
      R"( {"device": "wlan1", "ssid": "Home", "security": 256, "gateway": "192.168.1.1"}],)"
      R"( "connections": [{"uuid": "7a1c0e3a-4444-4a5b-9c3d-000000000004", "id": "Wired", "device": "enp3s0", "gateway": "192.168.7.1"}]})"));
  const std::pair<const char*, std::optional<CurrentNetwork>> steps[] = {
      {"ac_wlp2s0", CurrentNetwork{{NetworkKind::wifi, "wlp2s0@10.1.0.1", "Wi-Fi via 10.1.0.1"}, WiFiSecurity::open}},
      {"ac_wlan1",
       CurrentNetwork{{NetworkKind::wifi, "wlan1@192.168.1.1", "Wi-Fi via 192.168.1.1"}, WiFiSecurity::wpa2}},
      {"ac_enp3s0", CurrentNetwork{{NetworkKind::wired, "enp3s0@192.168.7.1", "Wired via 192.168.7.1"}, std::nullopt}},
      {"/", std::nullopt},
  };
  for (const auto& [primary, expected] : steps) {
    ASSERT_TRUE(change(std::string(R"({"primaryActive": ")") + primary + "\"}"));
    EXPECT_EQ(readCurrentNetwork(lookups()), expected) << primary;
  }
}

TEST_F(WifiNetworkBus, TheCentreFollowsNetworkManagersChangesThroughTheOneWatcher) {
  ASSERT_TRUE(bus.startNetworkManager(
      R"({"wifi": [{"device": "wlp2s0", "ssid": "Cafe Corner", "security": 0, "gateway": "10.1.0.1", "primary": true}],)"
      R"( "connections": [{"uuid": "7a1c0e3a-4444-4a5b-9c3d-000000000004", "id": "Wired", "device": "enp3s0", "gateway": "192.168.7.1"}]})"));
  NetworkChangeWatcher watcher(bus.address(), std::chrono::milliseconds(20));
  ASSERT_TRUE(watcher.watchingNetworkManager());
  const auto clock = std::make_shared<ManualClock>(Date{760'000'000});
  testing::TempFolder folder;
  RulesClient rules{std::make_shared<ManualScheduler>(clock), clock,
                    std::make_shared<UserDefaults>(folder / "defaults.json", clock)};
  rules.setLink(std::make_shared<testing::RecordingRulesLink>());
  FilterSettings settings;
  settings.defaultVerdict = Verdict::allow;
  rules.receiveSettings(settings);

  WifiGuardCenter centre(
      {&rules.filterSettings(), {}, std::nullopt, WifiNetworkMonitor::factory([&] { return &watcher; }, lookups())});
  centre.setActive(true);
  ASSERT_TRUE(testing::processEventsUntil([&] { return centre.currentNetwork().has_value(); }));
  EXPECT_EQ(centre.currentNetwork()->id(), "wifi|wlp2s0@10.1.0.1");
  EXPECT_EQ(centre.currentSecurity(), WiFiSecurity::open);
  EXPECT_EQ(rules.settings().defaultVerdict, Verdict::ask);

  ASSERT_TRUE(change(R"({"primaryActive": "ac_enp3s0"})"));
  ASSERT_TRUE(testing::processEventsUntil(
      [&] { return centre.currentNetwork() && centre.currentNetwork()->kind == NetworkKind::wired; }));
  EXPECT_EQ(rules.settings().defaultVerdict, Verdict::allow);
  ASSERT_TRUE(change(R"({"primaryActive": "/"})"));
  ASSERT_TRUE(testing::processEventsUntil([&] { return !centre.currentNetwork(); }));
  centre.setActive(false);
}

}  // namespace
}  // namespace corvane
