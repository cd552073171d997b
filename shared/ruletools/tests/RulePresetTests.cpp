// The fixed presets, their signature tests and list operations, and applying and withdrawing them
// through the rules client.

#include <gtest/gtest.h>

#include <set>

#include "RuleToolsTestSupport.hpp"
#include "corvane/shared/rules/RuleSignature.hpp"
#include "corvane/shared/ruletools/RulePreset.hpp"

namespace corvane {
namespace {

using testing::FakeRuleListClient;
using testing::kToolsNow;
using testing::makeRule;

const RulePreset& preset(std::string_view id) {
  const RulePreset* found = RulePreset::named(id);
  if (!found) throw std::logic_error("no preset " + std::string(id));
  return *found;
}

RuleSignature allow(AppMatcher app, std::optional<HostMatcher> host, std::optional<std::uint16_t> port,
                    std::optional<TransportProtocol> transport) {
  return RuleSignature{std::move(app), std::move(host), port, transport, Verdict::allow};
}

TEST(RulePreset, TheFixedListWhole) {
  const std::vector<RulePreset> expected = {
      {"packaged",
       "Allow the system's packaged programs",
       "Ask about the system's packaged programs again",
       "Allows every program a Debian package installed and dpkg vouches for: signing identifiers that start with "
       "deb.",
       "square.stack.3d.up",
       {allow(AppMatcher::signedPrefix("deb."), std::nullopt, std::nullopt, std::nullopt)}},
      {"dns",
       "Allow DNS",
       "Ask about DNS again",
       "Allows DNS on port 53 over UDP and TCP, and DNS over TLS on port 853.",
       "network",
       {allow(AppMatcher::any(), std::nullopt, 53, TransportProtocol::udp),
        allow(AppMatcher::any(), std::nullopt, 53, TransportProtocol::tcp),
        allow(AppMatcher::any(), std::nullopt, 853, TransportProtocol::tcp)}},
      {"localNetwork",
       "Allow local network",
       "Ask about local network again",
       "Allows private ranges 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 and link local 169.254.0.0/16.",
       "house",
       {allow(AppMatcher::any(), HostMatcher::cidr("10.0.0.0", 8), std::nullopt, std::nullopt),
        allow(AppMatcher::any(), HostMatcher::cidr("172.16.0.0", 12), std::nullopt, std::nullopt),
        allow(AppMatcher::any(), HostMatcher::cidr("192.168.0.0", 16), std::nullopt, std::nullopt),
        allow(AppMatcher::any(), HostMatcher::cidr("169.254.0.0", 16), std::nullopt, std::nullopt)}},
  };
  EXPECT_EQ(RulePreset::all(), expected);
  EXPECT_EQ(&RulePreset::all(), &RulePreset::all());  // built once
  EXPECT_EQ(RulePreset::named("nope"), nullptr);
}

TEST(RulePreset, MadeRulesAreFreshEnabledAllowRules) {
  for (const RulePreset& p : RulePreset::all()) {
    const std::vector<Rule> first = p.makeRules(kToolsNow);
    const std::vector<Rule> second = p.makeRules(kToolsNow);
    ASSERT_EQ(first.size(), p.signatures.size()) << p.id;
    std::set<Uuid> ids;
    for (std::size_t i = 0; i < first.size(); ++i) {
      const Rule& r = first[i];
      EXPECT_EQ(RuleSignature::of(r), p.signatures[i]) << p.id << " " << i;
      EXPECT_EQ(r.action, Verdict::allow);
      EXPECT_EQ(r.createdAt, kToolsNow);
      EXPECT_FALSE(r.expiresAt);
      EXPECT_TRUE(r.enabled);
      ids.insert(r.id);
      ids.insert(second[i].id);
    }
    EXPECT_EQ(ids.size(), 2 * first.size()) << "every made rule has a new id";
  }
}

TEST(RuleSignature, IgnoresIdentityDatesAndStateOnly) {
  const Rule base = makeRule({.id = 1,
                              .app = AppMatcher::signedBy("com.a"),
                              .host = HostMatcher::exact("a.com"),
                              .port = 443,
                              .transport = TransportProtocol::tcp,
                              .action = Verdict::deny});
  Rule other = base;
  other.id = testing::numberedId(2);
  other.createdAt = base.createdAt + 100;
  other.expiresAt = kToolsNow;
  other.enabled = false;
  EXPECT_EQ(RuleSignature::of(base), RuleSignature::of(other));
  EXPECT_EQ(std::hash<RuleSignature>{}(RuleSignature::of(base)), std::hash<RuleSignature>{}(RuleSignature::of(other)));

  auto changed = [&](auto change) {
    Rule r = base;
    change(r);
    return RuleSignature::of(r);
  };
  const RuleSignature variants[] = {
      changed([](Rule& r) { r.app = AppMatcher::signedBy("com.a", "TEAM"); }),
      changed([](Rule& r) { r.app = AppMatcher::signedPrefix("com.a"); }),
      changed([](Rule& r) { r.host = HostMatcher::exact("A.com"); }),  // stored text, case included
      changed([](Rule& r) { r.host = HostMatcher::suffix("a.com"); }),
      changed([](Rule& r) { r.host.reset(); }),
      changed([](Rule& r) { r.port.reset(); }),
      changed([](Rule& r) { r.port = 444; }),
      changed([](Rule& r) { r.transport = TransportProtocol::udp; }),
      changed([](Rule& r) { r.action = Verdict::allow; }),
  };
  for (const RuleSignature& v : variants) EXPECT_NE(v, RuleSignature::of(base));
  EXPECT_NE(RuleSignature::of(makeRule({.host = HostMatcher::cidr("10.0.0.0", 8)})),
            RuleSignature::of(makeRule({.host = HostMatcher::cidr("10.0.0.0", 16)})));
  EXPECT_EQ(signaturesOf({base, other, base}).size(), 1u);
}

TEST(RulePreset, AppliedMissingAndWithdrawing) {
  const RulePreset& dns = preset("dns");
  const Rule udp53 = makeRule({.id = 1, .port = 53, .transport = TransportProtocol::udp});
  Rule udp53Disabled = udp53;
  udp53Disabled.id = testing::numberedId(2);
  udp53Disabled.enabled = false;
  const Rule udp53Deny = makeRule({.id = 3, .port = 53, .transport = TransportProtocol::udp, .action = Verdict::deny});
  const Rule tcp53 = makeRule({.id = 4, .port = 53, .transport = TransportProtocol::tcp});
  const Rule tls = makeRule({.id = 5, .port = 853, .transport = TransportProtocol::tcp, .expiresAt = kToolsNow - 1});
  const Rule unrelated = makeRule({.id = 6, .app = AppMatcher::path("/bin/x")});

  EXPECT_FALSE(dns.isApplied({}));
  EXPECT_FALSE(dns.isApplied({udp53, tcp53}));
  EXPECT_FALSE(dns.isApplied({udp53Deny, tcp53, tls}));
  EXPECT_TRUE(dns.isApplied({udp53Disabled, tcp53, tls}));  // disabled and expired copies count

  const std::vector<Rule> missing = dns.missingRules({udp53Deny, tcp53}, kToolsNow);
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(RuleSignature::of(missing[0]), dns.signatures[0]);
  EXPECT_EQ(RuleSignature::of(missing[1]), dns.signatures[2]);

  const std::vector<Rule> kept = dns.withdrawing({unrelated, udp53, udp53Deny, udp53Disabled, tcp53, tls});
  EXPECT_EQ(kept, (std::vector<Rule>{unrelated, udp53Deny}));

  const RulePreset& packaged = preset("packaged");
  const Rule packagedWithPort = makeRule({.id = 7, .app = AppMatcher::signedPrefix("deb."), .port = 443});
  EXPECT_FALSE(packaged.isApplied({packagedWithPort}));
  EXPECT_EQ(packaged.withdrawing({packagedWithPort}).size(), 1u);
}

TEST(RulePreset, ApplyAddsOnlyTheMissingRulesAtTheEnd) {
  const RulePreset& dns = preset("dns");
  FakeRuleListClient client;
  EXPECT_EQ(applyPreset(client, dns, kToolsNow), 3);
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_TRUE(dns.isApplied(client.rules()));
  EXPECT_EQ(applyPreset(client, dns, kToolsNow), 0);
  EXPECT_EQ(client.sent.size(), 1u) << "nothing is sent when nothing is missing";

  const Rule mine = makeRule({.id = 1, .app = AppMatcher::path("/bin/x")});
  const Rule udp53 = makeRule({.id = 2, .port = 53, .transport = TransportProtocol::udp});
  FakeRuleListClient partial({mine, udp53});
  EXPECT_EQ(applyPreset(partial, dns, kToolsNow), 2);
  ASSERT_EQ(partial.sent.size(), 1u);
  const std::vector<Rule>& list = partial.sent[0];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], mine);
  EXPECT_EQ(list[1], udp53);
  EXPECT_EQ(RuleSignature::of(list[2]), dns.signatures[1]);
  EXPECT_EQ(RuleSignature::of(list[3]), dns.signatures[2]);
}

TEST(RulePreset, WithdrawRemovesEveryCopyInOneChange) {
  const RulePreset& packaged = preset("packaged");
  const Rule copy1 = makeRule({.id = 1, .app = AppMatcher::signedPrefix("deb.")});
  const Rule copy2 = makeRule({.id = 2, .app = AppMatcher::signedPrefix("deb."), .enabled = false});
  const Rule mine = makeRule({.id = 3, .app = AppMatcher::signedPrefix("deb."), .action = Verdict::deny});
  FakeRuleListClient client({copy1, mine, copy2});
  EXPECT_EQ(withdrawPreset(client, packaged), 2);
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0], (std::vector<Rule>{mine}));
  EXPECT_EQ(withdrawPreset(client, packaged), 0);
  EXPECT_EQ(client.sent.size(), 1u) << "nothing is sent when nothing was removed";
}

TEST(RulePreset, ApplyThenWithdrawLeavesTheListAsItWas) {
  const Rule mine = makeRule({.id = 1, .host = HostMatcher::cidr("10.0.0.0", 8), .action = Verdict::deny});
  for (const RulePreset& p : RulePreset::all()) {
    FakeRuleListClient client({mine});
    EXPECT_EQ(applyPreset(client, p, kToolsNow), static_cast<std::int64_t>(p.signatures.size())) << p.id;
    EXPECT_EQ(withdrawPreset(client, p), static_cast<std::int64_t>(p.signatures.size())) << p.id;
    EXPECT_EQ(client.rules(), (std::vector<Rule>{mine})) << p.id;
  }
}

}  // namespace
}  // namespace corvane
