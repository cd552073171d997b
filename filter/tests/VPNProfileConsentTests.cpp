// Which added kill-switch servers NetworkManager's profiles vouch for, and the consent file.

#include "corvane/filter/VPNProfileConsent.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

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

// What a consent file would hold: a profile's UUID and the servers it had when consented to.
using Kept = std::map<std::string, std::vector<std::string>>;

TEST(VPNServerClaims, AServerCountsForAConsentedProfileFirstAndUnknownOnesForNone) {
  struct Case {
    const char* name;
    Texts added;
    Kept consented;
    Texts vouched;
    Texts pendingEndpoints;
    Texts pendingProfiles;
  };
  const Kept office{{"aaaa-1", {"192.0.2.7", "2001:db8::7"}}};
  const Case cases[] = {
      {"a consented profile's server", {"192.0.2.7"}, office, {"192.0.2.7"}, {}, {}},
      {"the same address written otherwise",
       {"2001:0db8::0:7", "::ffff:192.0.2.7"},
       office,
       {"2001:0db8::0:7", "::ffff:192.0.2.7"},
       {},
       {}},
      {"shared with a profile not consented to",
       {"192.0.2.7"},
       {{"bbbb-2", {"vpn.example.net", "192.0.2.7"}}},
       {"192.0.2.7"},
       {},
       {}},
      {"no profile consented to",
       {"192.0.2.7", "lab.example.net"},
       {},
       {},
       {"192.0.2.7", "lab.example.net"},
       {"aaaa-1", "cccc-3"}},
      {"a server the profile gained after its consent",
       {"2001:db8::7"},
       {{"aaaa-1", {"192.0.2.7"}}},
       {},
       {"2001:db8::7"},
       {"aaaa-1"}},
      {"a server the profile no longer has", {"198.51.100.9"}, {{"aaaa-1", {"198.51.100.9"}}}, {}, {}, {}},
      {"a name matches only as text",
       {"VPN.example.net", "vpn.example.net."},
       {{"bbbb-2", {"vpn.example.net", "192.0.2.7"}}},
       {},
       {},
       {}},
      {"an address of no profile",
       {"198.51.100.1"},
       {{"aaaa-1", {"192.0.2.7"}}, {"bbbb-2", {"vpn.example.net"}}, {"cccc-3", {"lab.example.net"}}},
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VPNServerClaims claims = vpnServerClaims(c.added, profiles, [&](const VPNProfile& p, std::string_view e) {
      const auto kept = c.consented.find(p.uuid);
      if (kept == c.consented.end()) return false;
      VPNProfile asConsented = p;
      asConsented.servers = kept->second;
      return isServerOf(p, e) && isServerOf(asConsented, e);
    });
    EXPECT_EQ(claims.vouched, c.vouched);
    EXPECT_EQ(claims.pendingEndpoints, c.pendingEndpoints);
    EXPECT_EQ(claims.pendingProfiles, c.pendingProfiles);
    for (const VPNProfile& pending : claims.toConsent) EXPECT_TRUE(c.pendingProfiles.contains(pending.uuid));
    EXPECT_EQ(claims.toConsent.size(), claims.pendingProfiles.size());
  }
}

class VPNProfileConsentTest : public ::testing::Test {
 protected:
  testing::TempFolder folder;
  const std::filesystem::path file = folder / "vpn-consent";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(VPNProfileConsentTest, ConsentIsKeptWithTheServersOfItsTimeAcrossReadingsInAFolderMadeForIt) {
  const std::filesystem::path file = folder / "system" / "vpn-consent";
  {
    VPNProfileConsent consent(file, clock);
    EXPECT_FALSE(consent.consented(profiles[0], "192.0.2.7"));
    EXPECT_TRUE(consent.add({profiles[0], profiles[1]}));
  }
  VPNProfileConsent again(file, clock);
  EXPECT_TRUE(again.consented(profiles[0], "2001:db8::7"));
  EXPECT_TRUE(again.consented(profiles[1], "vpn.example.net"));
  EXPECT_FALSE(again.consented(profiles[2], "lab.example.net"));
  // The profile pointed somewhere new since: that server was never consented to.
  VPNProfile moved = profiles[0];
  moved.servers = {"192.0.2.7", "203.0.113.66"};
  EXPECT_TRUE(again.consented(moved, "192.0.2.7"));
  EXPECT_FALSE(again.consented(moved, "203.0.113.66"));
  // Consenting again takes the profile as it is now, in place of what was kept.
  EXPECT_TRUE(again.add({moved}));
  VPNProfileConsent third(file, clock);
  EXPECT_TRUE(third.consented(moved, "203.0.113.66"));
  EXPECT_FALSE(third.consented(profiles[0], "2001:db8::7"));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(VPNProfileConsentTest, AFileNotOfProfilesGivesNoConsentAndIsMovedAsideNotOverwritten) {
  for (const char* bytes :
       {"aaaa-1 192.0.2.7\n{\"consented\": true}\n", "aaaa-1 192.0.2.7\tlab.example.net\n", "aaaa-1  192.0.2.7\n"}) {
    SCOPED_TRACE(bytes);
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directories(folder.path());
    std::ofstream(file) << bytes;
    VPNProfileConsent consent(file, clock);
    EXPECT_FALSE(consent.consented(profiles[0], "192.0.2.7"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(consent.add({profiles[2]}));
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (entry.path().filename().string().starts_with("vpn-consent.unreadable-")) ++aside;
    }
    EXPECT_EQ(aside, 1);
    EXPECT_TRUE(VPNProfileConsent(file, clock).consented(profiles[2], "lab.example.net"));
  }
}

}  // namespace
}  // namespace corvane
