// The network this computer uses, as NetworkManager tells it: kind, interface, gateways and the
// Wi-Fi security, on python3-dbusmock's NetworkManager of a private system bus; and the security
// table of profiles and access points.

#include "corvane/app/dns/PrimaryNetwork.hpp"

#include <gtest/gtest.h>

#include "PrivateBus.hpp"

namespace corvane {
namespace {

using Profile = std::optional<std::optional<std::string>>;
constexpr std::uint32_t privacy = 0x1, psk = 0x100, eap = 0x200, sae = 0x400, owe = 0x800, oweTransition = 0x1000;
constexpr std::uint32_t ccmp = 0x8 | 0x80, tkip = 0x4 | 0x40;

Profile keyManagement(const char* text) { return std::optional<std::string>(text); }

struct SecurityCase {
  const char* what;
  Profile profile;
  std::optional<AccessPointFlags> accessPoint;
  std::optional<WiFiSecurity> expected;
};

TEST(PrimaryNetworkSecurity, TheProfilesKeyManagementDecidesAndTheAccessPointFillsIn) {
  const SecurityCase cases[] = {
      {"a profile without Wi-Fi security: open", Profile(std::optional<std::string>()), AccessPointFlags{},
       WiFiSecurity::open},
      {"key-mgmt none: static WEP", keyManagement("none"), AccessPointFlags{privacy, 0, 0}, WiFiSecurity::wep},
      {"dynamic WEP", keyManagement("ieee8021x"), AccessPointFlags{privacy, 0, 0}, WiFiSecurity::wep},
      {"wpa-psk on an RSN access point: WPA2", keyManagement("wpa-psk"), AccessPointFlags{privacy, 0, psk | ccmp},
       WiFiSecurity::wpa2},
      {"wpa-psk on an access point offering only WPA", keyManagement("wpa-psk"),
       AccessPointFlags{privacy, psk | tkip, 0}, WiFiSecurity::wpa},
      {"wpa-psk with the access point unread: WPA2", keyManagement("wpa-psk"), std::nullopt, WiFiSecurity::wpa2},
      {"sae on a transition network", keyManagement("sae"), AccessPointFlags{privacy, 0, psk | sae | ccmp},
       WiFiSecurity::wpa3},
      {"wpa-eap", keyManagement("wpa-eap"), AccessPointFlags{privacy, 0, eap | ccmp}, WiFiSecurity::enterprise},
      {"wpa-eap-suite-b-192", keyManagement("wpa-eap-suite-b-192"), std::nullopt, WiFiSecurity::enterprise},
      {"owe", keyManagement("owe"), AccessPointFlags{privacy, 0, owe | ccmp}, WiFiSecurity::owe},
      {"a key management this reader does not name: the access point's", keyManagement("wpa-future"),
       AccessPointFlags{privacy, 0, sae}, WiFiSecurity::wpa3},
      {"no profile, an open access point", std::nullopt, AccessPointFlags{0, 0, 0}, WiFiSecurity::open},
      {"no profile, privacy alone: WEP", std::nullopt, AccessPointFlags{privacy, 0, 0}, WiFiSecurity::wep},
      {"no profile, WPA2 and WPA3: the password way in", std::nullopt, AccessPointFlags{privacy, 0, psk | sae},
       WiFiSecurity::wpa2},
      {"no profile, 802.1X", std::nullopt, AccessPointFlags{privacy, eap, eap}, WiFiSecurity::enterprise},
      {"no profile, OWE transition: the open twin", std::nullopt, AccessPointFlags{0, 0, oweTransition},
       WiFiSecurity::open},
      {"nothing read", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const SecurityCase& c : cases) {
    EXPECT_EQ(NetworkManagerPrimary::securityOf(c.profile, c.accessPoint), c.expected) << c.what;
  }
}

class PrimaryNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessPrivateBusTools()) GTEST_SKIP() << *why;
    ASSERT_TRUE(bus.ready());
  }
  std::optional<NetworkManagerPrimary> read() const { return NetworkManagerPrimary::read(bus.address()); }
  testing::PrivateBus bus;
};

TEST_F(PrimaryNetworkTest, AnOpenAccessPointIsReadWithItsInterfaceAndGateways) {
  ASSERT_TRUE(bus.startNetworkManager(
      R"({"wifi": [{"device": "wlp2s0", "ssid": "Cafe Corner", "security": 0, "gateway": "10.1.0.1", "gateway6": "fe80::1", "primary": true}]})"));
  const auto reading = read();
  ASSERT_TRUE(reading.has_value());
  ASSERT_TRUE(reading->primary.has_value());
  EXPECT_EQ(*reading->primary,
            (PrimaryNetwork{PrimaryMedium::wifi, "wlp2s0", {"10.1.0.1", "fe80::1"}, WiFiSecurity::open}));
}

TEST_F(PrimaryNetworkTest, AWPA2AccessPointIsReadAsWPA2) {
  ASSERT_TRUE(bus.startNetworkManager(
      R"({"wifi": [{"device": "wlan0", "ssid": "Home", "security": 256, "gateway": "192.168.1.1", "primary": true}]})"));
  const auto reading = read();
  ASSERT_TRUE(reading && reading->primary);
  EXPECT_EQ(*reading->primary, (PrimaryNetwork{PrimaryMedium::wifi, "wlan0", {"192.168.1.1"}, WiFiSecurity::wpa2}));
}

TEST_F(PrimaryNetworkTest, AWiredPrimaryHasNoSecurityAndTheOtherDevicesDoNotCount) {
  ASSERT_TRUE(bus.startNetworkManager(
      R"({"wifi": [{"device": "wlan0", "ssid": "Cafe", "security": 0, "gateway": "10.1.0.1"}],)"
      R"( "connections": [{"uuid": "7a1c0e3a-4444-4a5b-9c3d-000000000004", "id": "Wired", "device": "enp3s0", "gateway": "192.168.7.1", "primary": true}]})"));
  const auto reading = read();
  ASSERT_TRUE(reading && reading->primary);
  EXPECT_EQ(*reading->primary, (PrimaryNetwork{PrimaryMedium::wired, "enp3s0", {"192.168.7.1"}, std::nullopt}));
}

TEST_F(PrimaryNetworkTest, NoPrimaryConnectionIsNoNetworkAndNoNetworkManagerIsNoReading) {
  EXPECT_FALSE(read().has_value());
  ASSERT_TRUE(bus.startNetworkManager(
      R"({"wifi": [{"device": "wlan0", "ssid": "Cafe", "gateway": "10.1.0.1"}], "primaryActive": "/", "state": 20})"));
  const auto reading = read();
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->state, 20u);
  EXPECT_FALSE(reading->primary.has_value());
}

}  // namespace
}  // namespace corvane
