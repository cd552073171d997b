// Whose DNS lookups a flow carries: program keys, the system DNS daemon, which flows are DNS
// flows, and how a resolver address decides the attribution.

#include "corvane/shared/dns/DNSAttribution.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

namespace corvane {
namespace {

const AppIdentity daemon{"deb.systemd-resolved.systemd-resolved", std::nullopt, "/usr/lib/systemd/systemd-resolved",
                         std::nullopt};
const AppIdentity browser{"com.example.browser", "ABCDE12345", "/opt/browser/browser", std::nullopt};
const std::unordered_set<std::string> systemResolvers{"192.168.1.1", "fe80::1", "127.0.0.1", "::1"};

TEST(DNSAttribution, ProgramKeyNamesSignedProgramsBySigningAndTeamAndOthersByPath) {
  struct Case {
    AppIdentity app;
    const char* key;
  } const cases[] = {
      {browser, "signed:com.example.browser|ABCDE12345"},
      {{"com.example.tool", std::nullopt, "/usr/bin/tool", "00ff"}, "signed:com.example.tool|"},
      {{"com.example.tool", "", "/usr/bin/tool", std::nullopt}, "signed:com.example.tool|"},
      {{std::nullopt, "ABCDE12345", "/usr/bin/curl", "00ff"}, "path:/usr/bin/curl"},
      {{std::nullopt, std::nullopt, "", std::nullopt}, "path:"},
  };
  for (const Case& c : cases) EXPECT_EQ(appKey(c.app), c.key) << c.key;
}

// One user's lookups never name another user's flows of the same program, and no program key,
// whatever its path holds, reads as another user's.
TEST(DNSAttribution, NamesKeyHoldsTheUserBeforeTheProgram) {
  const AppIdentity tricky{std::nullopt, std::nullopt, "/tmp/x uid:0 path:/usr/bin/curl", std::nullopt};
  EXPECT_EQ(namesKey(browser, 1000), "uid:1000 signed:com.example.browser|ABCDE12345");
  EXPECT_EQ(namesKey(browser, std::nullopt), "uid:- signed:com.example.browser|ABCDE12345");
  EXPECT_NE(namesKey(browser, 1000), namesKey(browser, 1001));
  EXPECT_NE(namesKey(browser, 0), namesKey(browser, std::nullopt));
  EXPECT_NE(namesKey(tricky, 1000), namesKey({std::nullopt, std::nullopt, "/usr/bin/curl", std::nullopt}, 0));
  EXPECT_EQ(dnsAttribution(browser, 1001, "192.168.1.1", systemResolvers),
            DNSAttribution::app(namesKey(browser, 1001)));
  EXPECT_NE(dnsAttribution(browser, 1001, "192.168.1.1", systemResolvers),
            dnsAttribution(browser, 1000, "192.168.1.1", systemResolvers));
  EXPECT_EQ(dnsAttributionForLoopback(browser, std::nullopt, "::1", systemResolvers),
            DNSAttribution::app(namesKey(browser, std::nullopt)));
}

TEST(DNSAttribution, DaemonIsKnownBySigningIdentifierNoTeamAndStandardisedPath) {
  struct Case {
    AppIdentity app;
    bool isDaemon;
  } const cases[] = {
      {daemon, true},
      {{"deb.systemd-resolved.systemd-resolved", std::nullopt, "/usr/lib/systemd/./systemd-resolved", std::nullopt},
       true},
      {{"deb.systemd-resolved.systemd-resolved", std::nullopt, "/usr//lib/systemd/systemd-resolved", std::nullopt},
       true},
      {{"deb.systemd-resolved.systemd-resolved", std::nullopt, "//usr/lib/systemd/systemd-resolved/", "00ff"}, true},
      {{"deb.systemd-resolved.systemd-resolved", "ABCDE12345", "/usr/lib/systemd/systemd-resolved", std::nullopt},
       false},
      {{"deb.systemd-resolved.systemd-resolved", "", "/usr/lib/systemd/systemd-resolved", std::nullopt}, false},
      {{"deb.systemd-resolved.systemd-resolved", std::nullopt, "/opt/lib/systemd/systemd-resolved", std::nullopt},
       false},
      {{"deb.systemd-resolved.systemd-resolved", std::nullopt, "/usr/lib/../lib/systemd/systemd-resolved",
        std::nullopt},
       false},
      {{"deb.systemd-resolved.Systemd-resolved", std::nullopt, "/usr/lib/systemd/systemd-resolved", std::nullopt},
       false},
      {{std::nullopt, std::nullopt, "/usr/lib/systemd/systemd-resolved", std::nullopt}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSystemDNSResponder(c.app), c.isDaemon) << c.app.path;

  // A machine whose daemon is another program passes its identity; systemd-resolved is then none.
  const DNSResponderIdentity unbound{"deb.unbound.unbound", "/usr/sbin/unbound"};
  EXPECT_TRUE(isSystemDNSResponder({"deb.unbound.unbound", std::nullopt, "/usr/sbin/unbound", std::nullopt}, unbound));
  EXPECT_FALSE(isSystemDNSResponder(daemon, unbound));
}

TEST(DNSAttribution, StandardisedPathDropsEmptyAndDotComponents) {
  EXPECT_EQ(standardizedPath("/a//b/./c/"), "/a/b/c");
  EXPECT_EQ(standardizedPath("a/./b"), "a/b");
  EXPECT_EQ(standardizedPath("/a/../b"), "/a/../b");
  EXPECT_EQ(standardizedPath("/"), "/");
  EXPECT_EQ(standardizedPath(""), "");
}

TEST(DNSAttribution, DNSFlowIsOutboundTCPOrUDPToPort53) {
  struct Case {
    FlowDirection direction;
    TransportProtocol transport;
    std::uint16_t port;
    bool isDNS;
  } const cases[] = {
      {FlowDirection::outbound, TransportProtocol::udp, 53, true},
      {FlowDirection::outbound, TransportProtocol::tcp, 53, true},
      {FlowDirection::outbound, TransportProtocol::other, 53, false},
      {FlowDirection::inbound, TransportProtocol::udp, 53, false},
      {FlowDirection::outbound, TransportProtocol::udp, 5353, false},
      {FlowDirection::outbound, TransportProtocol::tcp, 853, false},
  };
  for (const Case& c : cases) {
    FlowEvent event;
    event.direction = c.direction;
    event.transport = c.transport;
    event.remote = RemoteEndpoint{"192.168.1.1", c.port, std::nullopt};
    EXPECT_EQ(isDNSFlow(event), c.isDNS) << text(c.direction) << " " << text(c.transport) << " " << c.port;
  }
}

TEST(DNSAttribution, RemoteResolverDecidesWhoseNamesTheAnswersGive) {
  struct Case {
    AppIdentity app;
    const char* resolver;
    DNSAttribution expected;
  } const cases[] = {
      {browser, "192.168.1.1", DNSAttribution::app("uid:1000 signed:com.example.browser|ABCDE12345")},
      {browser, "::ffff:192.168.1.1", DNSAttribution::app("uid:1000 signed:com.example.browser|ABCDE12345")},
      {browser, "FE80:0::1", DNSAttribution::app("uid:1000 signed:com.example.browser|ABCDE12345")},
      {browser, "8.8.8.8", DNSAttribution::none()},
      {browser, "dns.example", DNSAttribution::none()},
      {browser, "", DNSAttribution::none()},
      {daemon, "8.8.8.8", DNSAttribution::global()},
      {daemon, "not an address", DNSAttribution::global()},
      {{"deb.systemd-resolved.systemd-resolved", "ABCDE12345", "/usr/lib/systemd/systemd-resolved", std::nullopt},
       "192.168.1.1",
       DNSAttribution::app("uid:1000 signed:deb.systemd-resolved.systemd-resolved|ABCDE12345")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dnsAttribution(c.app, 1000, c.resolver, systemResolvers), c.expected) << c.resolver;
  }

  // Any set type with contains() serves.
  const std::set<std::string> ordered{"192.168.1.1"};
  EXPECT_EQ(dnsAttribution(browser, 1000, "192.168.1.1", ordered).kind, DNSAttribution::Kind::app);
}

TEST(DNSAttribution, LoopbackFlowIsFollowedOnlyWhileItsAddressIsASystemResolver) {
  struct Case {
    AppIdentity app;
    const char* resolver;
    std::optional<DNSAttribution> expected;
  } const cases[] = {
      {browser, "127.0.0.1", DNSAttribution::app("uid:1000 signed:com.example.browser|ABCDE12345")},
      {browser, "::1", DNSAttribution::app("uid:1000 signed:com.example.browser|ABCDE12345")},
      {daemon, "127.0.0.1", DNSAttribution::global()},
      {browser, "127.0.0.53", std::nullopt},
      {daemon, "127.0.0.53", std::nullopt},
      {browser, "192.168.1.1", std::nullopt},
      {browser, "::ffff:127.0.0.1", std::nullopt},
      {browser, "localhost", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dnsAttributionForLoopback(c.app, 1000, c.resolver, systemResolvers), c.expected) << c.resolver;
  }
}

TEST(DNSAttribution, EqualityComparesTheKeyOnlyOfAppAttributions) {
  EXPECT_EQ(DNSAttribution::app("path:/a"), DNSAttribution::app("path:/a"));
  EXPECT_NE(DNSAttribution::app("path:/a"), DNSAttribution::app("path:/b"));
  EXPECT_NE(DNSAttribution::app(""), DNSAttribution::none());
  EXPECT_NE(DNSAttribution::global(), DNSAttribution::none());
  EXPECT_EQ((DNSAttribution{DNSAttribution::Kind::global, "stray"}), DNSAttribution::global());
  EXPECT_EQ(DNSAttribution::app("path:/a").cacheScope(), "path:/a");
  EXPECT_EQ(DNSAttribution::global().cacheScope(), std::nullopt);
}

}  // namespace
}  // namespace corvane
