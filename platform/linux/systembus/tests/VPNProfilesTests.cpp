// NetworkManager's VPN and WireGuard profiles, their servers and whether they are connected, on
// python3-dbusmock's NetworkManager of a private system bus; and the server texts' hosts.

#include "corvane/platform/systembus/VPNProfiles.hpp"

#include <gtest/gtest.h>

#include "PrivateBus.hpp"

namespace corvane {
namespace {

using Hosts = std::vector<std::string>;

struct EndpointCase {
  const char* endpoint;
  std::optional<std::string> host;
};

TEST(VPNProfileServers, AWireGuardEndpointGivesItsHostWithoutThePort) {
  const EndpointCase cases[] = {
      {"vpn.example.com:51820", "vpn.example.com"},
      {"192.0.2.7:51820", "192.0.2.7"},
      {"[2001:db8::7]:51820", "2001:db8::7"},
      {"2001:db8::7", "2001:db8::7"},
      {"  198.51.100.1:443 ", "198.51.100.1"},
      {"vpn.example.com", "vpn.example.com"},
      {"", std::nullopt},
      {":51820", std::nullopt},
      {"[]:51820", std::nullopt},
      {"[2001:db8::7", std::nullopt},
  };
  for (const EndpointCase& c : cases) EXPECT_EQ(VPNProfiles::endpointHost(c.endpoint), c.host) << c.endpoint;
}

TEST(VPNProfileServers, ARemoteOrGatewayValueGivesEachHostOnceInOrder) {
  const std::pair<const char*, Hosts> cases[] = {
      {"vpn.example.com", {"vpn.example.com"}},
      {"vpn.example.com:1194:udp, backup.example.com:443:tcp", {"vpn.example.com", "backup.example.com"}},
      {"vpn.example.com 1194 udp", {"vpn.example.com"}},
      {"https://gw.example.com:443/staff", {"gw.example.com"}},
      {"https://user@gw.example.com/staff?x=1", {"gw.example.com"}},
      {"[2001:db8::1]:1194,2001:db8::2", {"2001:db8::1", "2001:db8::2"}},
      {"192.0.2.1, 192.0.2.1:1194", {"192.0.2.1"}},
      {" , ,", {}},
      {"", {}},
  };
  for (const auto& [value, hosts] : cases) EXPECT_EQ(VPNProfiles::serverHosts(value), hosts) << value;
}

TEST(VPNProfileServers, TheNetworkIsSatisfiedFromConnectedSiteOn) {
  const std::pair<std::uint32_t, bool> cases[] = {{0, false},  {20, false}, {40, false},
                                                  {50, false}, {60, true},  {70, true}};
  for (const auto& [state, satisfied] : cases) {
    VPNProfiles reading;
    reading.state = state;
    EXPECT_EQ(reading.networkSatisfied(), satisfied) << state;
  }
}

constexpr const char* office = "7a1c0e3a-1111-4a5b-9c3d-000000000001";
constexpr const char* home = "7a1c0e3a-2222-4a5b-9c3d-000000000002";
constexpr const char* gateway = "7a1c0e3a-3333-4a5b-9c3d-000000000003";
constexpr const char* wired = "7a1c0e3a-4444-4a5b-9c3d-000000000004";
constexpr const char* broken = "7a1c0e3a-5555-4a5b-9c3d-000000000005";

class VPNProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessPrivateBusTools()) GTEST_SKIP() << *why;
    ASSERT_TRUE(bus.ready());
  }
  testing::PrivateBus bus;
};

TEST_F(VPNProfilesTest, VPNAndWireGuardProfilesComeWithTheirServersAndTheActivatedOnesAreConnected) {
  const std::string setup =
      std::string(R"({"state": 70, "connections": [{"uuid": ")") + wired +
      R"(", "id": "Wired", "device": "eth0", "primary": true}], "vpns": [)" + R"({"uuid": ")" + office +
      R"(", "id": "Office", "type": "wireguard", "endpoints": ["192.0.2.7:51820",)" +
      R"( "[2001:db8::7]:51820"], "device": "wg0"},)" + R"({"uuid": ")" + home +
      R"(", "id": "Home", "type": "vpn", "serviceType": "org.freedesktop.NetworkManager.openvpn",)" +
      R"( "data": {"remote": "vpn.example.com:1194:udp, 203.0.113.9"}},)" + R"({"uuid": ")" + gateway +
      R"(", "id": "Gateway", "type": "vpn", "serviceType": "org.freedesktop.NetworkManager.openconnect",)" +
      R"( "data": {"gateway": "https://gw.example.com/staff"}, "device": "tun1", "activeState": 1},)" +
      R"({"uuid": ")" + broken + R"(", "id": "No plugin", "type": "vpn"}]})";
  ASSERT_TRUE(bus.startNetworkManager(setup));

  const std::optional<VPNProfiles> reading = VPNProfiles::read(bus.address());
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->state, 70u);
  EXPECT_TRUE(reading->networkSatisfied());
  const std::vector<VPNProfile> profiles{
      {office, "Office", "wireguard", {"192.0.2.7", "2001:db8::7"}, true, "wg0"},
      {home, "Home", "org.freedesktop.NetworkManager.openvpn", {"vpn.example.com", "203.0.113.9"}, false, std::nullopt},
      {gateway, "Gateway", "org.freedesktop.NetworkManager.openconnect", {"gw.example.com"}, false, std::nullopt},
  };
  EXPECT_EQ(reading->profiles, profiles) << "the wired profile and the VPN without a plugin are no VPNs; an "
                                            "activating one is not connected";
}

TEST_F(VPNProfilesTest, ADisconnectedNetworkIsNotSatisfied) {
  ASSERT_TRUE(bus.startNetworkManager(R"({"state": 20})"));
  const std::optional<VPNProfiles> reading = VPNProfiles::read(bus.address());
  ASSERT_TRUE(reading);
  EXPECT_FALSE(reading->networkSatisfied());
  EXPECT_TRUE(reading->profiles.empty());
}

TEST_F(VPNProfilesTest, WithoutNetworkManagerThereIsNoReading) { EXPECT_FALSE(VPNProfiles::read(bus.address())); }

}  // namespace
}  // namespace corvane
