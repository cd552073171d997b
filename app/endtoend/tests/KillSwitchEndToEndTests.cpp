// The VPN kill switch against the installed filter on the netfilter host, as root, in a client
// namespace of the test's own: a tun device takes the default route as the VPN would (through the
// main table, or through wg-quick's fwmark rule), python3-dbusmock's NetworkManager on a private
// system bus holds the WireGuard profile whose peer is a second address of the server namespace,
// and the centre follows the real routes and profiles and drives the filter over its link. Once
// the tunnel was up and the route is back on the veth, curl to the server is refused while
// loopback, DNS to the resolver in use and the peer's endpoint pass; the tunnel back lets it
// through again, switching off lifts the block at once, and a tunnel never up blocks nothing.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "NamespacedFilterTest.hpp"
#include "PrivateBus.hpp"
#include "corvane/app/modules/VPNKillSwitchCenter.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* clientAddress = "10.241.0.1";
constexpr const char* serverAddress = "10.241.0.2";
constexpr const char* resolverAddress = "10.241.0.3";
// The WireGuard profile's peer: a second address of the server namespace.
constexpr const char* peerAddress = "10.241.0.4";
constexpr std::uint16_t webPort = 8080;
constexpr std::uint16_t peerPort = 51820;
constexpr std::uint16_t loopbackPort = 8089;
constexpr const char* office = "6f0c2a4e-7b1d-4e2f-9a3c-5d6e7f809102";

// How the tunnel takes the default route and how it drops, as ip command lines in the client
// namespace; `prepare` runs once.
struct TunnelRoutes {
  const char* prepare;
  const char* up;
  const char* down;
};

// The tunnel device with nothing reading it: what goes in is lost, as with a tunnel whose
// server no longer answers. The veth's default route stays, at a worse metric.
constexpr const char* tunDevice =
    "ip tuntap add dev cvtun9 mode tun && ip addr add 10.242.0.1 peer 10.242.0.2 dev cvtun9 && "
    "ip route add default via 10.241.0.2 dev cvveth metric 200";
// OpenVPN's or a plain tunnel's way: a better default route in the main table.
constexpr TunnelRoutes mainTable{tunDevice, "ip link set cvtun9 up && ip route add default dev cvtun9 metric 10",
                                 "ip link set cvtun9 down"};
// wg-quick's way: a table of its own taken by everything without its mark, the main table's
// narrower routes first.
constexpr TunnelRoutes fwmarkRule{
    "ip tuntap add dev cvtun9 mode tun && ip addr add 10.242.0.1 peer 10.242.0.2 dev cvtun9 && "
    "ip route add default via 10.241.0.2 dev cvveth && ip rule add not fwmark 51820 table 51820 && "
    "ip rule add table main suppress_prefixlength 0",
    "ip link set cvtun9 up && ip route add default dev cvtun9 table 51820", "ip link set cvtun9 down"};

class KillSwitchEndToEnd : public testing::NamespacedFilterTest {
 protected:
  // The owner's world: the application's side as its owner runs it, NetworkManager on polkitd's bus.
  virtual bool ownersWorld() const { return false; }

  void SetUp() override {
    if (auto why = testing::unlessPrivateBusTools()) GTEST_SKIP() << *why;
    makeNamespaces({clientAddress, serverAddress, resolverAddress, {peerAddress}, ""});
    if (!ready()) return;
    if (ownersWorld()) {
      enterOwnersWorld();
      if (!ready()) return;
      bus.emplace(polkit->address());
    } else {
      bus.emplace();
    }
    web.emplace(namespaces->server.name(), serverAddress, webPort);
    resolver.emplace(namespaces->server.name(), resolverAddress, 53);
    peer.emplace(namespaces->server.name(), peerAddress, peerPort);
    local.emplace(namespaces->client.name(), "127.0.0.1", loopbackPort);
    ASSERT_TRUE(web->ok() && resolver->ok() && peer->ok() && local->ok()) << "the test servers could not listen";

    ASSERT_TRUE(bus->ready());
    ASSERT_TRUE(bus->startNetworkManager(std::string(R"({"state": 70, "vpns": [{"uuid": ")") + office +
                                         R"(", "id": "Office", "type": "wireguard", "endpoints": [")" + peerAddress +
                                         ":" + std::to_string(peerPort) + R"("], "device": "cvtun9"}]})"));
    // Made in the client namespace, so the tunnel monitor reads its links and routes.
    startFilterAndLink();
    if (!ready()) return;
    connect();
    if (!ready()) return;

    // The monitor reads again at each change of a watcher opened in this namespace, as the
    // application's reads at each of its one watcher's.
    const std::string address = bus->address();
    watcher = std::make_unique<NetworkChangeWatcher>(address);
    centre = std::make_unique<VPNKillSwitchCenter>(
        &rules->filterSettings(), nullptr,
        [address, watcher = watcher.get()](std::function<void(VPNPathSnapshot)> deliver) {
          VPNTunnelMonitor::Lookups lookups;
          lookups.profiles = [address] { return VPNProfiles::read(address); };
          return std::make_unique<VPNTunnelMonitor>(watcher, std::move(deliver), lookups);
        });
  }

  void TearDown() override {
    centre.reset();
    watcher.reset();
    NamespacedFilterTest::TearDown();
  }

  bool filterBlocks() const { return stored().find(R"("killSwitchActive":true)") != std::string::npos; }
  bool filterLetsPeerThrough() const {
    return stored().find(std::string(R"("vpnServerEndpoints":[")") + peerAddress + "\"]") != std::string::npos;
  }

  void routes(const char* command) {
    const std::string output = clientShell(std::string(command) + " && echo done");
    ASSERT_NE(output.find("done"), std::string::npos) << command << ": " << output;
  }

  // curl to `address`:`port` from the client namespace: true when it reached the server's TCP
  // listener, false when it was refused before (exit 7 and the server saw nothing).
  bool curlReaches(const char* address, std::uint16_t port, testing::CountingServer& server) {
    const std::uint64_t before = server.accepted();
    const std::string printed =
        clientShell(std::string(curl) + " -s -o /dev/null --connect-timeout 3 --max-time 1 http://" + address + ":" +
                    std::to_string(port) + "/; echo \" exit $?\"");
    if (printed.find("exit 7") != std::string::npos) {
      EXPECT_EQ(server.accepted(), before) << "refused, yet the connection reached its server";
      return false;
    }
    return server.acceptedOnce(before + 1) > before;
  }

  // One UDP datagram to `address`:`port` from a new program's socket, as a DNS query or a
  // WireGuard handshake leaves: true when the server's echo came back.
  bool datagramAnswered(const char* address, std::uint16_t port) {
    const fs::path probe = folder.path() / "probe.py";
    if (!fs::exists(probe)) {
      const testing::AsRoot root(owner ? &*owner : nullptr);
      std::ofstream(probe) << "import socket, sys\n"
                              "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                              "s.settimeout(2)\n"
                              "s.sendto(b\"probe\", (sys.argv[1], int(sys.argv[2])))\n"
                              "try:\n"
                              "    print(\"echoed\" if s.recv(64) else \"empty\")\n"
                              "except OSError:\n"
                              "    print(\"silent\")\n";
    }
    const std::string printed = clientShell("python3 " + probe.string() + " " + address + " " + std::to_string(port));
    return printed.find("echoed") != std::string::npos;
  }

  // The whole road on one way of taking the default route.
  void followsTheTunnel(const TunnelRoutes& tunnel) {
    routes(tunnel.prepare);
    centre->setActive(true);
    ASSERT_TRUE(until([&] { return centre->interfaceName() == std::optional<std::string>("cvveth"); }))
        << centre->interfaceName().value_or("no interface");

    // Never up: the veth carries the default route and nothing is blocked.
    EXPECT_EQ(centre->tunnel(), VPNTunnelState::unknown);
    EXPECT_FALSE(centre->isBlocking());
    EXPECT_TRUE(curlReaches(serverAddress, webPort, *web)) << "a tunnel never up blocks nothing";

    routes(tunnel.up);
    ASSERT_TRUE(until([&] { return centre->tunnel() == VPNTunnelState::up; }))
        << centre->interfaceName().value_or("no interface");
    EXPECT_EQ(centre->interfaceName(), "cvtun9");
    ASSERT_TRUE(until([&] { return filterLetsPeerThrough(); })) << stored() << "\n" << filterLog();
    EXPECT_FALSE(filterBlocks());
    EXPECT_TRUE(curlReaches(serverAddress, webPort, *web)) << "the server's own network is on the veth's link";

    // The route back on the veth: blocking.
    routes(tunnel.down);
    ASSERT_TRUE(until([&] { return centre->isBlocking(); })) << centre->interfaceName().value_or("no interface");
    EXPECT_EQ(centre->interfaceName(), "cvveth");
    ASSERT_TRUE(until([&] { return filterBlocks(); })) << stored() << "\n" << filterLog();
    EXPECT_TRUE(filterLetsPeerThrough()) << "the peer's server is kept while blocking: " << stored();
    EXPECT_FALSE(curlReaches(serverAddress, webPort, *web)) << filterLog();
    EXPECT_TRUE(curlReaches("127.0.0.1", loopbackPort, *local)) << "loopback passes";
    EXPECT_TRUE(datagramAnswered(resolverAddress, 53)) << "DNS to the resolver in use passes\n" << filterLog();
    EXPECT_TRUE(datagramAnswered(peerAddress, peerPort)) << "the peer's endpoint passes\n" << filterLog();
    EXPECT_TRUE(curlReaches(peerAddress, peerPort, *peer)) << "any port of the peer's host passes";
    EXPECT_FALSE(datagramAnswered(serverAddress, webPort)) << "any other datagram is refused";

    // Up again: the block lifts.
    routes(tunnel.up);
    ASSERT_TRUE(until([&] { return centre->tunnel() == VPNTunnelState::up; }));
    ASSERT_TRUE(until([&] { return !filterBlocks(); })) << stored();
    EXPECT_TRUE(curlReaches(serverAddress, webPort, *web)) << "up again passes";

    // Dropped once more, then switched off: lifted at once, and the servers go with it.
    routes(tunnel.down);
    ASSERT_TRUE(until([&] { return centre->isBlocking() && filterBlocks(); })) << stored();
    EXPECT_FALSE(curlReaches(serverAddress, webPort, *web));
    centre->setActive(false);
    EXPECT_FALSE(rules->settings().killSwitchActive) << "off lifts the block in the application's copy at once";
    ASSERT_TRUE(until([&] { return !filterBlocks(); })) << stored();
    EXPECT_FALSE(filterLetsPeerThrough()) << stored();
    EXPECT_TRUE(curlReaches(serverAddress, webPort, *web)) << "off lifts the block";
  }

  std::optional<testing::CountingServer> web;
  std::optional<testing::CountingServer> resolver;
  std::optional<testing::CountingServer> peer;
  std::optional<testing::CountingServer> local;
  std::optional<testing::PrivateBus> bus;
  std::unique_ptr<NetworkChangeWatcher> watcher;
  std::unique_ptr<VPNKillSwitchCenter> centre;
};

TEST_F(KillSwitchEndToEnd, ATunnelOnTheMainTableDroppedBlocksAllButLoopbackDNSAndItsPeerUntilItReturnsOrIsOff) {
  followsTheTunnel(mainTable);
}

TEST_F(KillSwitchEndToEnd, ATunnelThroughWgQuicksFwmarkRuleIsFollowedTheSameWay) { followsTheTunnel(fwmarkRule); }

// The owner's world: the application's side the owner's, and the filter asking polkitd (which
// answers no unless a step says otherwise) about each change of theirs that weakens protection.
class KillSwitchOwnersWorld : public KillSwitchEndToEnd {
 protected:
  bool ownersWorld() const override { return true; }

  void blocksOnceTheTunnelDrops() {
    routes(mainTable.down);
    ASSERT_TRUE(until([&] { return centre->isBlocking() && filterBlocks(); })) << stored() << filterLog();
    EXPECT_FALSE(curlReaches(serverAddress, webPort, *web)) << filterLog();
  }
};

TEST_F(KillSwitchOwnersWorld, ItsOwnTunnelBackLiftsTheBlockUnaskedAndTurningItOffWhileDownAsks) {
  routes(mainTable.prepare);
  // The profile's servers, the first time they are let through: consented to once.
  polkitAnswers(testing::RealPolkit::Answer::yes);
  centre->setActive(true);
  ASSERT_TRUE(until([&] { return centre->interfaceName() == std::optional<std::string>("cvveth"); }));
  routes(mainTable.up);
  ASSERT_TRUE(until([&] { return centre->tunnel() == VPNTunnelState::up && filterLetsPeerThrough(); }))
      << stored() << filterLog() << polkit->log();
  const std::vector<std::string> asked = polkitRequests();
  ASSERT_FALSE(asked.empty()) << "the owner consents to the profile's servers once";
  for (const std::string& request : asked) {
    EXPECT_EQ(request, "quillot.corvane.filter.weaken-protection " + owner->name())
        << "asked about the owner's process";
  }
  polkitAnswers(testing::RealPolkit::Answer::no);

  blocksOnceTheTunnelDrops();
  routes(mainTable.up);
  ASSERT_TRUE(until([&] { return centre->tunnel() == VPNTunnelState::up && !filterBlocks(); }))
      << "its own tunnel back lifts the block\n"
      << stored() << filterLog() << polkit->log();
  EXPECT_EQ(polkitRequests(), asked) << "returning to what the owner set asks nothing";
  EXPECT_TRUE(curlReaches(serverAddress, webPort, *web));

  // Switched off while the tunnel is down is protection switched off: asked, and declined, the
  // filter keeps everything as it was and the application shows the block again.
  blocksOnceTheTunnelDrops();
  const std::string blocking = stored();
  centre->setActive(false);
  ASSERT_TRUE(until([&] { return polkitRequests().size() > asked.size(); })) << filterLog() << polkit->log();
  ASSERT_TRUE(until([&] { return rules->settings().killSwitchActive; }))
      << "the application's copy comes back to the block in force";
  EXPECT_EQ(polkitRequests().size(), asked.size() + 1) << polkit->log();
  EXPECT_EQ(stored(), blocking);
  EXPECT_TRUE(filterLetsPeerThrough()) << "the tunnel can still come back: " << stored();
  EXPECT_FALSE(curlReaches(serverAddress, webPort, *web)) << "still blocked";
}

}  // namespace
}  // namespace corvane
