// Precedence steps and their wording, the overlap of program and host matchers, and the overlap
// list of one rule.

#include <gtest/gtest.h>

#include "RuleToolsTestSupport.hpp"
#include "corvane/shared/ruletools/RuleContest.hpp"

namespace corvane {
namespace {

using testing::kToolsNow;
using testing::makeRule;
using Step = RuleContest::Step;

TEST(RuleContest, DecidingStepAndReason) {
  const Rule noHost = makeRule({.id = 1, .port = 443, .transport = TransportProtocol::tcp});
  const Rule exact = makeRule({.id = 2, .host = HostMatcher::exact("a.example.com")});
  const Rule address = makeRule({.id = 3, .host = HostMatcher::address("10.0.0.1")});
  const Rule suffix3 = makeRule({.id = 4, .host = HostMatcher::suffix("a.example.com")});
  const Rule suffix2 = makeRule({.id = 5, .host = HostMatcher::suffix("example.com"), .port = 443});
  const Rule network = makeRule({.id = 6, .host = HostMatcher::cidr("10.0.0.0", 8)});
  const Rule denyAt6 = makeRule({.id = 7, .host = HostMatcher::exact("x.com"), .port = 1, .action = Verdict::deny});
  const Rule allowAt6 = makeRule({.id = 8, .host = HostMatcher::exact("y.com"), .port = 2, .action = Verdict::allow});
  const Rule askAt6 = makeRule({.id = 9, .host = HostMatcher::exact("z.com"), .port = 3, .action = Verdict::ask});
  Rule older = allowAt6;
  older.id = testing::numberedId(10);
  older.createdAt = allowAt6.createdAt - 1;
  Rule sameButId = allowAt6;
  sameButId.id = testing::numberedId(11);

  struct Case {
    const char* name;
    Rule winner;
    Rule loser;
    bool preferExactHost;
    Step step;
    const char* reason;
  } cases[] = {
      {"host against none", exact, noHost, true, Step::hostPrecision, "exact host beats a wider match"},
      {"suffix against none", suffix2, noHost, true, Step::hostPrecision, "exact host beats a wider match"},
      {"exact against suffix", exact, suffix3, true, Step::hostPrecision, "exact host beats a wider match"},
      {"address against network", address, network, true, Step::hostPrecision, "exact host beats a wider match"},
      {"longer suffix", suffix3, suffix2, true, Step::hostPrecision, "narrower domain wins"},
      {"suffix against network", suffix2, network, true, Step::hostPrecision, "narrower domain wins"},
      {"specificity without preference", suffix2, exact, false, Step::specificity, "6 beats 4"},
      {"a network over no host", network, noHost, false, Step::specificity, "4 beats 3"},
      {"deny over allow", denyAt6, allowAt6, true, Step::action, "Deny beats Allow at 6"},
      {"allow over ask", allowAt6, askAt6, true, Step::action, "Allow beats Ask at 6"},
      {"age", older, allowAt6, true, Step::age, "older rule wins the tie"},
      {"identifier", allowAt6, sameButId, true, Step::identifier, "tie broken by rule id"},
      {"equal precision moves on", exact, address, true, Step::identifier, "tie broken by rule id"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RuleContest::decidingStep(c.winner, c.loser, c.preferExactHost), c.step) << c.name;
    EXPECT_EQ(RuleContest::reasonFor(c.winner, c.loser, c.preferExactHost), c.reason) << c.name;
  }
  // The winner order the views list rules in is the engine's.
  EXPECT_TRUE(rulePrecedes(exact, suffix2, true));
  EXPECT_FALSE(rulePrecedes(exact, suffix2, false));
  EXPECT_TRUE(rulePrecedes(allowAt6, sameButId, true));
  EXPECT_FALSE(rulePrecedes(sameButId, allowAt6, true));
}

TEST(RuleContest, ProgramsOverlap) {
  const AppMatcher any = AppMatcher::any();
  const AppMatcher signedA = AppMatcher::signedBy("com.a.app");
  const AppMatcher signedATeam1 = AppMatcher::signedBy("com.a.app", "T1");
  const AppMatcher signedATeam2 = AppMatcher::signedBy("com.a.app", "T2");
  const AppMatcher signedB = AppMatcher::signedBy("com.b.app");
  const AppMatcher prefixA = AppMatcher::signedPrefix("com.a.");
  const AppMatcher prefixCom = AppMatcher::signedPrefix("com.");
  const AppMatcher prefixOrg = AppMatcher::signedPrefix("org.");
  const AppMatcher pathX = AppMatcher::path("/opt/x");
  const AppMatcher pathY = AppMatcher::path("/opt/y");
  struct Case {
    AppMatcher a;
    AppMatcher b;
    bool overlap;
  } cases[] = {
      {any, pathX, true},         {any, signedA, true},          {pathX, pathX, true},
      {pathX, pathY, false},      {pathX, signedA, false},       {pathX, prefixCom, false},
      {signedA, signedA, true},   {signedA, signedATeam1, true}, {signedATeam1, signedATeam2, false},
      {signedA, signedB, false},  {signedA, prefixA, true},      {signedB, prefixA, false},
      {prefixA, prefixCom, true}, {prefixCom, prefixOrg, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(appsMayOverlap(c.a, c.b), c.overlap) << *json::toText(c.a) << " " << *json::toText(c.b);
    EXPECT_EQ(appsMayOverlap(c.b, c.a), c.overlap) << *json::toText(c.b) << " " << *json::toText(c.a);
  }
}

TEST(RuleContest, HostsOverlap) {
  using H = HostMatcher;
  struct Case {
    std::optional<HostMatcher> a;
    std::optional<HostMatcher> b;
    bool overlap;
  } cases[] = {
      {std::nullopt, std::nullopt, true},
      {std::nullopt, H::exact("a.com"), true},
      {std::nullopt, H::cidr("10.0.0.0", 8), true},
      {H::exact("A.com."), H::exact("a.com"), true},
      {H::exact("a.com"), H::exact("b.com"), false},
      {H::exact("www.a.com"), H::suffix("A.COM"), true},
      {H::exact("a.com"), H::suffix("a.com"), false},  // a suffix never meets its bare domain
      {H::exact("xa.com"), H::suffix("a.com"), false},
      {H::suffix("a.com"), H::suffix("a.com."), true},
      {H::suffix("x.a.com"), H::suffix("a.com"), true},
      {H::suffix("b.com"), H::suffix("a.com"), false},
      {H::exact("a.com"), H::address("10.0.0.1"), true},  // a name against an address always may
      {H::suffix("a.com"), H::cidr("10.0.0.0", 8), true},
      {H::address("10.0.0.1"), H::address("::ffff:10.0.0.1"), true},
      {H::address("FE80::1"), H::address("fe80:0::1"), true},
      {H::address("10.0.0.1"), H::address("10.0.0.2"), false},
      {H::address("nonsense"), H::address("nonsense"), true},
      {H::address("Nonsense"), H::address("nonsense"), false},  // no address: compared as written
      {H::address("10.1.2.3"), H::cidr("10.0.0.0", 8), true},
      {H::address("::ffff:10.1.2.3"), H::cidr("10.0.0.0", 8), true},
      {H::address("11.1.2.3"), H::cidr("10.0.0.0", 8), false},
      {H::cidr("10.0.0.0", 8), H::cidr("10.20.0.0", 16), true},
      {H::cidr("10.0.0.0", 16), H::cidr("10.20.0.0", 16), false},
      {H::cidr("10.0.0.0", 8), H::cidr("11.0.0.0", 8), false},
      {H::cidr("0.0.0.0", 0), H::cidr("192.168.0.0", 16), true},
      {H::cidr("::ffff:10.0.0.0", 104), H::cidr("10.1.0.0", 16), true},  // the mapped form is 10.0.0.0/8
      {H::cidr("::", 8), H::cidr("10.0.0.0", 8), true},                  // an IPv6 network holds IPv4 in mapped form
      {H::cidr("::", 0), H::cidr("10.0.0.0", 8), false},                 // ...except ::/0, which matching keeps to IPv6
      {H::cidr("2001:db8::", 32), H::cidr("10.0.0.0", 8), false},
      {H::cidr("2001:db8::", 32), H::cidr("2001:db8:1::", 48), true},
      {H::cidr("10.0.0.0", 40), H::cidr("10.0.0.0", 8), false},  // a network that cannot match meets nothing
  };
  for (const Case& c : cases) {
    const std::string a = c.a ? c.a->description() : "none";
    const std::string b = c.b ? c.b->description() : "none";
    EXPECT_EQ(hostsMayOverlap(c.a, c.b), c.overlap) << a << " / " << b;
    EXPECT_EQ(hostsMayOverlap(c.b, c.a), c.overlap) << b << " / " << a;
  }
}

TEST(RuleContest, OverlapListOfOneRule) {
  const AppMatcher browser = AppMatcher::signedBy("com.example.browser");
  Rule edited = makeRule({.id = 1,
                          .app = browser,
                          .host = HostMatcher::exact("api.example.com"),
                          .port = 443,
                          .action = Verdict::allow,
                          .enabled = false});  // its own state does not matter
  const Rule sameIdCopy = makeRule({.id = 1, .app = AppMatcher::any()});
  const Rule widerDeny = makeRule(
      {.id = 2, .app = AppMatcher::any(), .host = HostMatcher::suffix("example.com"), .action = Verdict::deny});
  const Rule denySameSpecificity = makeRule(
      {.id = 3, .app = browser, .host = HostMatcher::exact("API.example.com"), .port = 443, .action = Verdict::deny});
  const Rule prefixRule = makeRule({.id = 4, .app = AppMatcher::signedPrefix("com.example.")});
  const Rule disabled = makeRule({.id = 5, .app = browser, .enabled = false});
  const Rule expiresNow = makeRule({.id = 6, .app = browser, .expiresAt = kToolsNow});
  const Rule expiresLater =
      makeRule({.id = 7, .app = browser, .transport = TransportProtocol::tcp, .expiresAt = kToolsNow + 1});
  const Rule otherPort = makeRule({.id = 8, .app = browser, .port = 80});
  const Rule otherHost = makeRule({.id = 9, .app = browser, .host = HostMatcher::exact("example.com")});
  const Rule pathRule = makeRule({.id = 10, .app = AppMatcher::path("/Applications/Browser")});
  const Rule otherApp = makeRule({.id = 11, .app = AppMatcher::signedBy("org.other")});

  const std::vector<Rule> list = {edited,     sameIdCopy,   widerDeny, denySameSpecificity, prefixRule, disabled,
                                  expiresNow, expiresLater, otherPort, otherHost,           pathRule,   otherApp};
  const std::vector<RuleContest> contests = RuleContest::contests(edited, list, kToolsNow, true);
  struct Expected {
    int id;
    bool beats;
    const char* reason;
  } expected[] = {
      {3, false, "Deny beats Allow at 6"},
      {2, true, "exact host beats a wider match"},
      {7, true, "exact host beats a wider match"},
      {4, true, "exact host beats a wider match"},
  };
  ASSERT_EQ(contests.size(), std::size(expected));
  for (std::size_t i = 0; i < contests.size(); ++i) {
    EXPECT_EQ(contests[i].rule.id, testing::numberedId(expected[i].id)) << i;
    EXPECT_EQ(contests[i].beats, expected[i].beats) << i;
    EXPECT_EQ(contests[i].reason, expected[i].reason) << i;
  }

  // Without the exact-host preference the suffix rule is the weaker one by specificity, and the
  // host-less rules fall behind it.
  const std::vector<RuleContest> flat = RuleContest::contests(edited, list, kToolsNow, false);
  ASSERT_EQ(flat.size(), 4u);
  EXPECT_EQ(flat[0].rule.id, testing::numberedId(3));
  EXPECT_EQ(flat[1].rule.id, testing::numberedId(2));
  EXPECT_EQ(flat[1].reason, "6 beats 4");
  EXPECT_EQ(flat[2].rule.id, testing::numberedId(7));
  EXPECT_EQ(flat[2].reason, "6 beats 1");
  EXPECT_EQ(flat[3].reason, "6 beats 0");
}

}  // namespace
}  // namespace corvane
