// Which added kill-switch servers NetworkManager's profiles vouch for, and the consent file.

#include "corvane/filter/VPNProfileConsent.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using Texts = std::set<std::string>;

const std::vector<VPNProfile> profiles{
    {"aaaa-1", "Office", "wireguard", {"192.0.2.7", "2001:db8::7"}, true, "wg0"},
    {"bbbb-2", "Home", "org.freedesktop.NetworkManager.openvpn", {"vpn.example.net", "192.0.2.7"}, false, {}},
    {"cccc-3", "Lab", "org.freedesktop.NetworkManager.openvpn", {"lab.example.net"}, false, {}},
};

TEST(VPNServerClaims, AServerCountsForAConsentedProfileFirstAndUnknownOnesForNone) {
  struct Case {
    const char* name;
    Texts added;
    Texts consented;
    Texts vouched;
    Texts pendingEndpoints;
    Texts pendingProfiles;
  };
  const Case cases[] = {
      {"a consented profile's server", {"192.0.2.7"}, {"aaaa-1"}, {"192.0.2.7"}, {}, {}},
      {"the same address written otherwise",
       {"2001:0db8::0:7", "::ffff:192.0.2.7"},
       {"aaaa-1"},
       {"2001:0db8::0:7", "::ffff:192.0.2.7"},
       {},
       {}},
      {"shared with a profile not consented to", {"192.0.2.7"}, {"bbbb-2"}, {"192.0.2.7"}, {}, {}},
      {"no profile consented to",
       {"192.0.2.7", "lab.example.net"},
       {},
       {},
       {"192.0.2.7", "lab.example.net"},
       {"aaaa-1", "cccc-3"}},
      {"a name matches only as text", {"VPN.example.net", "vpn.example.net."}, {"bbbb-2"}, {}, {}, {}},
      {"an address of no profile", {"198.51.100.1"}, {"aaaa-1", "bbbb-2", "cccc-3"}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VPNServerClaims claims =
        vpnServerClaims(c.added, profiles, [&](const std::string& uuid) { return c.consented.contains(uuid); });
    EXPECT_EQ(claims.vouched, c.vouched);
    EXPECT_EQ(claims.pendingEndpoints, c.pendingEndpoints);
    EXPECT_EQ(claims.pendingProfiles, c.pendingProfiles);
  }
}

class VPNProfileConsentTest : public ::testing::Test {
 protected:
  testing::TempFolder folder;
  const std::filesystem::path file = folder / "vpn-consent";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(VPNProfileConsentTest, ConsentIsKeptAcrossReadingsInAFolderMadeForIt) {
  const std::filesystem::path file = folder / "system" / "vpn-consent";
  {
    VPNProfileConsent consent(file, clock);
    EXPECT_FALSE(consent.consented("aaaa-1"));
    EXPECT_TRUE(consent.add({"aaaa-1", "bbbb-2"}));
  }
  VPNProfileConsent again(file, clock);
  EXPECT_TRUE(again.consented("aaaa-1"));
  EXPECT_TRUE(again.consented("bbbb-2"));
  EXPECT_FALSE(again.consented("cccc-3"));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(VPNProfileConsentTest, AFileNotOfUUIDsGivesNoConsentAndIsMovedAsideNotOverwritten) {
  std::ofstream(file) << "aaaa-1\n{\"consented\": true}\n";
  VPNProfileConsent consent(file, clock);
  EXPECT_FALSE(consent.consented("aaaa-1"));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(consent.add({"cccc-3"}));
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().filename().string().starts_with("vpn-consent.unreadable-")) ++aside;
  }
  EXPECT_EQ(aside, 1);
  EXPECT_TRUE(VPNProfileConsent(file, clock).consented("cccc-3"));
}

}  // namespace
}  // namespace corvane
