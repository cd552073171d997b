// The resolvers in effect and the encrypted-DNS reader on a private system bus: python3-dbusmock's
// NetworkManager, the test resolve1, both, or neither.

#include "corvane/app/dns/ResolverSnapshot.hpp"

#include <gtest/gtest.h>

#include "PrivateBus.hpp"
#include "TempFolder.hpp"
#include "corvane/app/dns/DNSResolver.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"

namespace corvane {
namespace {

using Servers = std::vector<std::string>;
using Source = InterfaceResolver::Source;

constexpr const char* wired = "5f0e3a4c-1111-4a5b-9c3d-000000000001";
constexpr const char* wifi10 = "5f0e3a4c-2222-4a5b-9c3d-000000000002";
constexpr const char* wifi2 = "5f0e3a4c-3333-4a5b-9c3d-000000000003";
constexpr const char* spare = "5f0e3a4c-4444-4a5b-9c3d-000000000004";

class ResolverSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessPrivateBusTools()) GTEST_SKIP() << *why;
    ASSERT_TRUE(bus.ready());
  }
  ResolverSnapshot read() const { return ResolverSnapshot::read({bus.address(), nullptr}); }

  testing::PrivateBus bus;
};

const std::string networkManagerSetup =
    std::string(R"({"connections": [)") + R"({"uuid": ")" + wired +
    R"(", "id": "Wired", "dns": ["192.0.2.1"], "device": "eth0", "primary": true},)" + R"({"uuid": ")" + wifi10 +
    R"(", "id": "Wi-Fi 10", "device": "wlan1"},)" + R"({"uuid": ")" + wifi2 +
    R"(", "id": "Wi-Fi 2", "device": "wlan0"},)" + R"({"uuid": ")" + spare + R"(", "id": "Spare"}],)" +
    R"("dns": [{"interface": "wlan1", "nameservers": ["10.0.0.1"]},)" +
    R"({"interface": "tun0", "nameservers": ["10.8.0.1"], "vpn": true},)" +
    R"({"interface": "wlan0", "nameservers": ["10.0.0.2"]},)" +
    R"({"interface": "wlan0", "nameservers": ["fd00::2"]},)" +
    R"({"interface": "eth0", "nameservers": ["192.0.2.1"]}]})";

TEST_F(ResolverSnapshotTest, NetworkManagerGivesItsProfilesAndWhatIsInEffectPrimaryFirstThenByName) {
  ASSERT_TRUE(bus.startNetworkManager(networkManagerSetup));
  const ResolverSnapshot snapshot = read();

  const std::vector<NetworkServiceInfo> services{
      {wired, "Wired", "eth0", true, {"192.0.2.1"}},
      {wifi10, "Wi-Fi 10", "wlan1", true, {}},
      {wifi2, "Wi-Fi 2", "wlan0", true, {}},
      {spare, "Spare", std::nullopt, false, {}},
  };
  EXPECT_EQ(snapshot.services, services);

  const std::vector<InterfaceResolver> inEffect{
      {wired, "Wired", "eth0", {"192.0.2.1"}, Source::manual, true},
      {"tun0", "tun0", "tun0", {"10.8.0.1"}, Source::vpn, false},
      {wifi2, "Wi-Fi 2", "wlan0", {"10.0.0.2", "fd00::2"}, Source::network, false},
      {wifi10, "Wi-Fi 10", "wlan1", {"10.0.0.1"}, Source::network, false},
  };
  EXPECT_EQ(snapshot.inEffect, inEffect);
  EXPECT_TRUE(snapshot.global.empty()) << "no resolved beside it";
}

TEST_F(ResolverSnapshotTest, WithoutNetworkManagerResolvedsLinksAreTheServices) {
  ASSERT_TRUE(bus.startResolved(R"({"global": ["9.9.9.9"], "links": {)"
                                R"("7001": {"dns": ["192.0.2.53"]},)"
                                R"("7002": {"dns": ["10.0.0.53", "fd00::53"], "defaultRoute": true}}})"));
  const ResolverSnapshot snapshot = read();
  EXPECT_EQ(snapshot.global, Servers{"9.9.9.9"});
  ASSERT_EQ(snapshot.inEffect.size(), 2u);
  EXPECT_EQ(snapshot.inEffect[0],
            (InterfaceResolver{"7002", "Link 7002", std::nullopt, {"10.0.0.53", "fd00::53"}, Source::network, true}));
  EXPECT_EQ(snapshot.inEffect[1].id, "7001");
  EXPECT_FALSE(snapshot.inEffect[1].isPrimary);
  auto listed = [&](const std::string& id) {
    return std::any_of(snapshot.services.begin(), snapshot.services.end(),
                       [&](const NetworkServiceInfo& service) { return service.id == id && service.enabled; });
  };
  EXPECT_TRUE(listed("7001"));
  EXPECT_TRUE(listed("7002"));
}

TEST_F(ResolverSnapshotTest, WithNeitherTheResolvConfListServesTheWholeComputer) {
  const auto file = std::make_shared<FixedSystemResolverSource>(Servers{"192.0.2.53", "::ffff:192.0.2.54", "bad"});
  const ResolverSnapshot snapshot = ResolverSnapshot::read({bus.address(), file});
  ASSERT_EQ(snapshot.services.size(), 1u);
  EXPECT_EQ(snapshot.services[0].id, "0");
  ASSERT_EQ(snapshot.inEffect.size(), 1u);
  EXPECT_EQ(snapshot.inEffect[0].servers, (Servers{"192.0.2.53", "192.0.2.54"}));
  EXPECT_TRUE(snapshot.inEffect[0].isPrimary);
  EXPECT_EQ(ResolverSnapshot::read({bus.address(), nullptr}), ResolverSnapshot{});
}

TEST(ResolverSnapshotOrder, PrimaryFirstThenNamesWithNumbersByValue) {
  std::vector<InterfaceResolver> entries{{"a", "Wi-Fi 10", {}, {"1.1.1.1"}, Source::network, false},
                                         {"b", "Wi-Fi 2", {}, {"1.1.1.1"}, Source::network, false},
                                         {"c", "Zeta", {}, {"1.1.1.1"}, Source::network, true},
                                         {"d", "Ethernet", {}, {"1.1.1.1"}, Source::network, false}};
  ResolverSnapshot::order(entries);
  std::vector<std::string> ids;
  for (const InterfaceResolver& entry : entries) ids.push_back(entry.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "d", "b", "a"}));
}

TEST_F(ResolverSnapshotTest, EncryptedDNSIsReadFromResolvedAndNetworkManager) {
  EXPECT_FALSE(DNSResolver::encryptedDNSInEffect(bus.address())) << "neither running";
  {
    testing::PrivateBus other;
    ASSERT_TRUE(other.startResolved(R"({"dnsOverTLS": "yes"})"));
    EXPECT_TRUE(DNSResolver::encryptedDNSInEffect(other.address())) << "on the Manager";
  }
  {
    testing::PrivateBus other;
    ASSERT_TRUE(other.startResolved(
        R"({"dnsOverTLS": "no", "links": {"7001": {"dns": ["192.0.2.53"]}, "7002": {"dns": ["1.1.1.1"], "dnsOverTLS": "yes"}}})"));
    EXPECT_TRUE(DNSResolver::encryptedDNSInEffect(other.address())) << "on one link";
  }
  {
    testing::PrivateBus other;
    ASSERT_TRUE(other.startResolved(
        R"({"dnsOverTLS": "opportunistic", "links": {"7001": {"dns": ["192.0.2.53"], "dnsOverTLS": "no"}}})"));
    EXPECT_FALSE(DNSResolver::encryptedDNSInEffect(other.address())) << "off (opportunistic may fall back)";
  }
  ASSERT_TRUE(bus.startNetworkManager(std::string(R"({"connections": [{"uuid": ")") + wired +
                                      R"(", "id": "Wired", "device": "eth0", "dnsOverTLS": 2}]})"));
  EXPECT_TRUE(DNSResolver::encryptedDNSInEffect(bus.address())) << "a profile's connection.dns-over-tls";
}

TEST(DNSResolverProfile, ADropInOverTLSNothingOverHTTPS) {
  const DNSResolver cloudflare{"cloudflare",
                               "Cloudflare",
                               "https://cloudflare-dns.com/dns-query",
                               "cloudflare-dns.com",
                               {"1.1.1.1", "2606:4700:4700::1111"}};
  const std::optional<std::string> profile = DNSResolver::configurationProfile(cloudflare, true);
  ASSERT_TRUE(profile);
  EXPECT_NE(profile->find("[Resolve]\nDNS=1.1.1.1#cloudflare-dns.com 2606:4700:4700::1111#cloudflare-dns.com\n"
                          "DNSOverTLS=yes\n"),
            std::string::npos)
      << *profile;
  // Every name is routed to it, none to a network's own servers.
  EXPECT_TRUE(profile->ends_with("\nDomains=~.\n")) << *profile;
  EXPECT_NE(profile->find("quillot.corvane.dns.cloudflare.tls"), std::string::npos);
  EXPECT_EQ(DNSResolver::configurationProfile(cloudflare, false), std::nullopt);

  // Outside text never becomes a line of its own in the file, and a drop-in always names a server.
  std::vector<DNSResolver> bad(4, cloudflare);
  bad[3].addresses.clear();
  bad[0].name = "Evil\n[Resolve]\nDNS=203.0.113.1";
  bad[1].dotHost = "host#x";
  bad[2].addresses = {"1.1.1.1 9.9.9.9"};
  for (const DNSResolver& resolver : bad) EXPECT_EQ(DNSResolver::configurationProfile(resolver, true), std::nullopt);
}

TEST(DNSResolverInUse, ResolvedIsInUseWhenProgramsResolvConfNamesItsStub) {
  testing::TempFolder folder;
  const struct {
    const char* name;
    const char* text;
    bool inUse;
  } cases[] = {
      {"the stub", "# managed by resolved\nnameserver 127.0.0.53\noptions edns0 trust-ad\nsearch .\n", true},
      {"the proxy stub", "nameserver 127.0.0.54\n", true},
      {"a network's own server", "nameserver 192.0.2.53\n", false},
      {"the stub commented out", "# nameserver 127.0.0.53\nnameserver 192.0.2.53\n", false},
      {"resolved's upstream list", "nameserver 192.0.2.1\nnameserver 192.0.2.2\n", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    const std::filesystem::path file = folder / (std::string(c.name) + ".conf");
    ASSERT_TRUE(writeFileAtomically(file, c.text, 0644));
    EXPECT_EQ(DNSResolver::systemdResolvedInUse(file), c.inUse) << c.name;
  }
  EXPECT_FALSE(DNSResolver::systemdResolvedInUse(folder / "missing.conf"));
}

}  // namespace
}  // namespace corvane
