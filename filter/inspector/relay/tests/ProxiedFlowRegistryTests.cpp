#include <gtest/gtest.h>

#include "corvane/filter/inspector/relay/ProxiedFlowRegistry.hpp"

namespace corvane {
namespace {

const Date now = Date::fromUnix(1767225600);

ProxiedFlowRegistry::Entry entry(std::string path, std::string address, std::optional<std::string> hostname,
                                 std::uint16_t port, Date registered = now) {
  return {Uuid::random(),
          AppIdentity{std::nullopt, std::nullopt, std::move(path), std::nullopt},
          42,
          std::move(address),
          std::move(hostname),
          port,
          registered};
}

TEST(ProxiedFlowRegistry, MatchesAreTakenInRegistrationOrder) {
  ProxiedFlowRegistry registry;
  const auto first = entry("/usr/bin/one", "93.184.216.34", "shop.test", 443);
  const auto second = entry("/usr/bin/two", "93.184.216.34", "shop.test", 443);
  registry.registerEntry(first);
  registry.registerEntry(second);
  EXPECT_EQ(registry.take("93.184.216.34", std::nullopt, 8443, now), std::nullopt);  // other port
  EXPECT_EQ(registry.take("93.184.216.34", std::nullopt, 443, now), first);
  EXPECT_EQ(registry.take("93.184.216.34", std::nullopt, 443, now), second);
  EXPECT_EQ(registry.take("93.184.216.34", std::nullopt, 443, now), std::nullopt);
}

TEST(ProxiedFlowRegistry, AHostNameMatchesInCanonicalFormWhateverTheAddress) {
  ProxiedFlowRegistry registry;
  const auto named = entry("/usr/bin/one", "10.0.0.1", "Shop.Test.", 443);
  registry.registerEntry(named);
  EXPECT_EQ(registry.take("", std::nullopt, 443, now), std::nullopt);  // an empty address matches nothing
  EXPECT_EQ(registry.take("10.9.9.9", std::string_view(" shop.TEST.."), 443, now), named);
}

// A relay sent elsewhere by a rule registers the target as it was written; when that is an address,
// the flow of its connection shows it as the address and has no name.
TEST(ProxiedFlowRegistry, ATargetWrittenAsAnAddressMatchesTheFlowsAddress) {
  ProxiedFlowRegistry registry;
  const auto v4 = entry("/usr/bin/one", "", "10.0.0.7", 8080);
  const auto v6 = entry("/usr/bin/two", "", "[2001:DB8::1]", 8080);
  const auto named = entry("/usr/bin/three", "", "api.test", 8080);
  registry.registerEntry(v4);
  registry.registerEntry(v6);
  registry.registerEntry(named);
  EXPECT_EQ(registry.take("10.0.0.8", std::nullopt, 8080, now), std::nullopt);
  EXPECT_EQ(registry.take("10.0.0.7", std::nullopt, 80, now), std::nullopt);  // other port
  EXPECT_EQ(registry.take("10.0.0.7", std::nullopt, 8080, now), v4);
  EXPECT_EQ(registry.take("2001:db8::1", std::nullopt, 8080, now), v6);
  // A name is no address: its flow is found by the name only.
  EXPECT_EQ(registry.take("10.0.0.9", std::nullopt, 8080, now), std::nullopt);
  EXPECT_EQ(registry.take("10.0.0.9", std::string_view("api.test"), 8080, now), named);
}

// A target named by a host name: the relay registers each address the name resolved to under one
// id. The content filter's flow carries only the address it went to, and finds the program by it,
// whichever of the addresses (IPv4 or IPv6) the connection took; the attempt's end removes the rest.
TEST(ProxiedFlowRegistry, ANameResolvedToSeveralAddressesIsFoundByEachAddress) {
  ProxiedFlowRegistry registry;
  const auto other = entry("/usr/bin/other", "203.0.113.5", std::nullopt, 8443);
  const Uuid relay = Uuid::random();
  std::vector<ProxiedFlowRegistry::Entry> resolved;
  for (const char* address : {"203.0.113.5", "203.0.113.6", "2001:db8::5"}) {
    ProxiedFlowRegistry::Entry e = entry("/usr/bin/curl", address, "mirror.test", 8443);
    e.id = relay;
    resolved.push_back(e);
  }
  registry.registerEntry(other);
  for (const auto& e : resolved) registry.registerEntry(e);

  // A flow to an address the name did not resolve to, or to another port, is nobody's.
  EXPECT_EQ(registry.take("203.0.113.7", std::nullopt, 8443, now), std::nullopt);
  EXPECT_EQ(registry.take("203.0.113.6", std::nullopt, 443, now), std::nullopt);
  // Each address of the name finds the program, with no name on the flow.
  EXPECT_EQ(registry.take("203.0.113.6", std::nullopt, 8443, now), resolved[1]);
  EXPECT_EQ(registry.take("2001:db8::5", std::nullopt, 8443, now), resolved[2]);
  // The attempt ends: its remaining address goes, the other relay's entry for the same address stays.
  registry.unregister(relay);
  EXPECT_EQ(registry.entries, std::vector{other});
  EXPECT_EQ(registry.take("203.0.113.5", std::nullopt, 8443, now), other);
  EXPECT_EQ(registry.take("203.0.113.5", std::nullopt, 8443, now), std::nullopt);
}

TEST(ProxiedFlowRegistry, StaleEntriesGoAtTheNextLookup) {
  ProxiedFlowRegistry registry;
  const auto old = entry("/usr/bin/old", "10.0.0.1", std::nullopt, 443, now - 15.5);
  const auto edge = entry("/usr/bin/edge", "10.0.0.2", std::nullopt, 443, now - 15);
  registry.registerEntry(old);
  registry.registerEntry(edge);
  EXPECT_EQ(registry.take("10.9.9.9", std::nullopt, 1, now), std::nullopt);
  ASSERT_EQ(registry.entries.size(), 1u);  // exactly 15 s old stays
  EXPECT_EQ(registry.entries.front(), edge);
  EXPECT_EQ(registry.take("10.0.0.1", std::nullopt, 443, now), std::nullopt);
}

TEST(ProxiedFlowRegistry, UnregisteringRemovesEveryEntryOfTheRelay) {
  ProxiedFlowRegistry registry;
  auto a = entry("/usr/bin/a", "10.0.0.1", std::nullopt, 443);
  auto b = entry("/usr/bin/b", "10.0.0.2", std::nullopt, 443);
  auto again = a;
  again.port = 80;
  registry.registerEntry(a);
  registry.registerEntry(b);
  registry.registerEntry(again);
  registry.unregister(a.id);
  EXPECT_EQ(registry.entries, std::vector{b});
  // A relay whose upstream became ready has removed its entry: its flow is not found any more.
  EXPECT_EQ(registry.take("10.0.0.1", std::nullopt, 443, now), std::nullopt);
}

// Relays of one program to one server connect side by side and a flow takes the first entry that
// matches, which may be another relay's: the relay that becomes ready first leaves its own entry for
// the relay whose entry its flow took, so every flow of the program is still named. A relay of
// another program never inherits one.
TEST(ProxiedFlowRegistry, ARelayWhoseFlowTookAnotherRelaysEntryLeavesItsOwnForThatRelay) {
  ProxiedFlowRegistry registry;
  const auto first = entry("/usr/bin/browser", "93.184.216.34", "shop.test", 443);
  const auto second = entry("/usr/bin/browser", "93.184.216.34", "shop.test", 443);
  registry.registerEntry(first);
  registry.registerEntry(second);
  // The second relay's flow is judged first and takes the first entry; its relay is then ready.
  EXPECT_EQ(registry.take("93.184.216.34", std::nullopt, 443, now), first);
  registry.unregister(second.id);
  // The first relay's flow, judged now, is still named after the program.
  const std::optional<ProxiedFlowRegistry::Entry> late = registry.take("93.184.216.34", std::nullopt, 443, now);
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(late->app, first.app);
  registry.unregister(first.id);
  EXPECT_TRUE(registry.entries.empty());
  EXPECT_TRUE(registry.taken.empty());

  // With another program's relay in between, nothing is inherited: its flow is not this program's.
  const auto mine = entry("/usr/bin/browser", "93.184.216.34", "shop.test", 443);
  const auto theirs = entry("/usr/bin/other", "93.184.216.34", "shop.test", 443);
  registry.registerEntry(mine);
  registry.registerEntry(theirs);
  EXPECT_EQ(registry.take("93.184.216.34", std::nullopt, 443, now), mine);
  registry.unregister(theirs.id);
  EXPECT_EQ(registry.take("93.184.216.34", std::nullopt, 443, now), std::nullopt);
  registry.unregister(mine.id);
  EXPECT_TRUE(registry.entries.empty());
  EXPECT_TRUE(registry.taken.empty());
}

// A relay that gives up before its flow was judged leaves nothing behind, and taken entries are
// forgotten with their lifetime.
TEST(ProxiedFlowRegistry, TakenEntriesAreForgottenOnceTheirRelaysUnregisterOrTheyGrowStale) {
  ProxiedFlowRegistry registry;
  const auto gaveUp = entry("/usr/bin/browser", "10.0.0.1", std::nullopt, 443);
  registry.registerEntry(gaveUp);
  registry.unregister(gaveUp.id);
  EXPECT_TRUE(registry.entries.empty());

  const auto old = entry("/usr/bin/browser", "10.0.0.1", std::nullopt, 443, now - 20);
  registry.registerEntry(old);
  EXPECT_EQ(registry.take("10.0.0.1", std::nullopt, 443, now - 19), old);
  EXPECT_EQ(registry.taken.size(), 1u);
  EXPECT_EQ(registry.take("10.9.9.9", std::nullopt, 1, now), std::nullopt);
  EXPECT_TRUE(registry.taken.empty());
}

}  // namespace
}  // namespace corvane
