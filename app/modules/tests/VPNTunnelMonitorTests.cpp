// The tunnel monitor's reading: which default interfaces are tunnels by their link kind, whether
// the network is usable, and the VPN profiles' part; and, as root in a namespace of the test's
// own, a tun device taking the default routes and leaving them.

#include "corvane/app/modules/VPNTunnelMonitor.hpp"

#include <net/if.h>
#include <net/if_arp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "Eventually.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using Names = std::vector<std::string>;

LinkFacts link(std::string name, std::uint16_t type, std::string kind, std::uint32_t flags = IFF_UP | IFF_RUNNING) {
  LinkFacts facts;
  facts.name = std::move(name);
  facts.linkType = type;
  facts.infoKind = std::move(kind);
  facts.flags = flags;
  return facts;
}

const std::vector<LinkFacts> links{
    link("eth0", ARPHRD_ETHER, ""),
    link("wlan0", ARPHRD_ETHER, ""),
    link("wg0", ARPHRD_NONE, "wireguard", IFF_UP | IFF_RUNNING | IFF_POINTOPOINT | IFF_NOARP),
    link("tun0", ARPHRD_NONE, "tun", IFF_UP | IFF_RUNNING | IFF_POINTOPOINT | IFF_NOARP),
    link("ppp0", ARPHRD_PPP, "", IFF_UP | IFF_RUNNING | IFF_POINTOPOINT),
    link("tap0", ARPHRD_ETHER, "tun"),
    link("veth1", ARPHRD_ETHER, "veth"),
};

std::optional<DefaultRoute> via(std::string name) { return DefaultRoute{1, std::move(name), std::nullopt}; }

// The readings a monitor handed over, in order, for the test thread to wait on.
struct Readings {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<VPNPathSnapshot> seen;

  std::function<void(VPNPathSnapshot)> taker() {
    return [this](VPNPathSnapshot snapshot) {
      const std::lock_guard lock(mutex);
      seen.push_back(std::move(snapshot));
      changed.notify_all();
    };
  }
  template <class Holds>
  bool waitFor(Holds holds) {
    // The watcher's changes reach the monitor through the main thread's events.
    return testing::processEventsUntil([&] {
      const std::lock_guard lock(mutex);
      return !seen.empty() && holds(seen.back());
    });
  }
  VPNPathSnapshot last() {
    const std::lock_guard lock(mutex);
    return seen.empty() ? VPNPathSnapshot{} : seen.back();
  }
};

struct RouteCase {
  const char* what;
  DefaultRoutes routes;
  Names interfaces;
  bool tunnel;
};

TEST(VPNPathSnapshotReading, TheDefaultRoutesAreATunnelOnlyWhenEveryOneIsOverATunnelLink) {
  const RouteCase cases[] = {
      {"both over one WireGuard link", {via("wg0"), via("wg0")}, {"wg0"}, true},
      {"IPv4 over tun, no IPv6", {via("tun0"), std::nullopt}, {"tun0"}, true},
      {"IPv6 alone over PPP", {std::nullopt, via("ppp0")}, {"ppp0"}, true},
      {"IPv4 over the tunnel, IPv6 over Ethernet", {via("wg0"), via("eth0")}, {"wg0", "eth0"}, false},
      {"Wi-Fi", {via("wlan0"), via("wlan0")}, {"wlan0"}, false},
      {"a tap device carries Ethernet frames", {via("tap0"), std::nullopt}, {"tap0"}, false},
      {"a veth", {via("veth1"), std::nullopt}, {"veth1"}, false},
      {"a link gone since the lookup", {via("wg9"), std::nullopt}, {"wg9"}, false},
      {"a nameless answer", {via(""), std::nullopt}, {}, false},
      {"no default route", {}, {}, false},
  };
  for (const RouteCase& c : cases) {
    const VPNPathSnapshot snapshot = VPNPathSnapshot::make(c.routes, links, std::nullopt);
    EXPECT_EQ(snapshot.defaultInterfaces, c.interfaces) << c.what;
    EXPECT_EQ(snapshot.tunnelActive, c.tunnel) << c.what;
  }
}

TEST(VPNPathSnapshotReading, NetworkManagerDecidesTheNetworkAndGivesTheConnectedProfilesServers) {
  VPNProfiles profiles;
  profiles.state = 70;
  profiles.profiles = {
      {"a", "Office", "wireguard", {"192.0.2.7"}, true, "wg0"},
      {"b", "Home", "org.freedesktop.NetworkManager.openvpn", {"203.0.113.9"}, false, std::nullopt},
  };
  VPNPathSnapshot snapshot = VPNPathSnapshot::make({via("wg0"), std::nullopt}, links, profiles);
  EXPECT_TRUE(snapshot.networkSatisfied);
  EXPECT_EQ(snapshot.configuredProfiles, (Names{"a", "b"}));
  EXPECT_EQ(snapshot.connectedServers, (std::map<std::string, Names>{{"a", {"192.0.2.7"}}}));

  // Connecting (NetworkManager's 40) is not usable even with a route in place.
  profiles.state = 40;
  EXPECT_FALSE(VPNPathSnapshot::make({via("eth0"), std::nullopt}, links, profiles).networkSatisfied);
}

TEST(VPNPathSnapshotReading, WithoutNetworkManagerADefaultRouteIsTheNetworkAndProfilesAreUnknown) {
  const VPNPathSnapshot routed = VPNPathSnapshot::make({std::nullopt, via("eth0")}, links, std::nullopt);
  EXPECT_TRUE(routed.networkSatisfied);
  EXPECT_FALSE(routed.configuredProfiles) << "not an empty list: what was known stands";
  EXPECT_TRUE(routed.connectedServers.empty());
  EXPECT_FALSE(VPNPathSnapshot::make({}, links, std::nullopt).networkSatisfied);
}

TEST(VPNTunnelMonitorStart, TheFirstReadingComesOffTheCallingThreadAndEachChangeOfTheWatcherReadsAgain) {
  Readings readings;
  std::atomic<std::thread::id> readOn;
  std::atomic<bool> tunnelGone = false;
  VPNTunnelMonitor::Lookups lookups;
  lookups.routes = [&] {
    readOn = std::this_thread::get_id();
    return DefaultRoutes{via(tunnelGone ? "eth0" : "wg0"), std::nullopt};
  };
  lookups.links = [] { return links; };
  lookups.profiles = [] { return std::optional<VPNProfiles>(); };
  // A watcher on a bus that is not there: only its own changes, given by the test.
  testing::TempFolder folder;
  NetworkChangeWatcher watcher("unix:path=" + (folder / "no-bus").string());
  VPNTunnelMonitor monitor(&watcher, readings.taker(), lookups);
  ASSERT_TRUE(readings.waitFor([](const VPNPathSnapshot&) { return true; }));
  const VPNPathSnapshot first = readings.last();
  EXPECT_EQ(first.defaultInterfaces, Names{"wg0"});
  EXPECT_TRUE(first.tunnelActive);
  EXPECT_NE(readOn.load(), std::this_thread::get_id());

  tunnelGone = true;
  Q_EMIT watcher.changed();
  ASSERT_TRUE(readings.waitFor([](const VPNPathSnapshot& last) { return !last.tunnelActive; }))
      << "the watcher's change was not read";
  EXPECT_EQ(readings.last().defaultInterfaces, Names{"eth0"});
}

TEST(VPNTunnelMonitorInNamespaces, ATunDeviceTakingTheDefaultRoutesIsSeenAsTheTunnelAndItsRemovalAsNone) {
  if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
  testing::LinkedNamespaces pair("10.203.41.1", "10.203.41.2");
  ASSERT_TRUE(pair.ok()) << pair.error();
  // This thread, and the watcher's and monitor's threads it starts, read the client namespace,
  // while the watcher's changes come through the main thread's events as in the application.
  testing::ThreadInNamespace inside(pair.client.name());
  ASSERT_TRUE(inside.entered());
  Readings readings;
  VPNTunnelMonitor::Lookups lookups;
  lookups.profiles = [] { return std::optional<VPNProfiles>(); };
  // No NetworkManager on the watcher's bus.
  testing::TempFolder folder;
  NetworkChangeWatcher watcher("unix:path=" + (folder / "no-bus").string());
  VPNTunnelMonitor monitor(&watcher, readings.taker(), lookups);
  ASSERT_TRUE(monitor.watching());
  ASSERT_TRUE(readings.waitFor([](const VPNPathSnapshot&) { return true; }));
  EXPECT_FALSE(readings.last().tunnelActive) << "a tunnel before there is one";
  // OpenVPN's way: two /1 routes over the tunnel win over the veth's default route.
  ASSERT_EQ(std::system("ip route add default via 10.203.41.2 >/dev/null 2>&1 && ip -batch - >/dev/null 2>&1 <<'EOF'\n"
                        "tuntap add dev cvtun8 mode tun\n"
                        "addr add 10.203.42.1 peer 10.203.42.2 dev cvtun8\n"
                        "link set cvtun8 up\n"
                        "route add 0.0.0.0/1 dev cvtun8\n"
                        "route add 128.0.0.0/1 dev cvtun8\n"
                        "EOF"),
            0);
  ASSERT_TRUE(readings.waitFor([](const VPNPathSnapshot& last) { return last.tunnelActive; })) << "tunnel not seen";
  EXPECT_EQ(readings.last().defaultInterfaces, Names{"cvtun8"});
  ASSERT_EQ(std::system("ip link del cvtun8"), 0);
  ASSERT_TRUE(readings.waitFor([](const VPNPathSnapshot& last) {
    return !last.tunnelActive && !last.defaultInterfaces.empty() && last.networkSatisfied;
  })) << "the drop not seen";
  EXPECT_EQ(readings.last().defaultInterfaces, Names{"cvveth"})
      << "after the tunnel the veth's default route is the way out";
}

}  // namespace
}  // namespace corvane
