// The engine's winner for a table of flows, and the organisation tier above it.

#include <gtest/gtest.h>

#include <random>

#include "corvane/shared/evaluation/RuleEngine.hpp"
#include "corvane/shared/evaluation/TieredRuleEngine.hpp"

namespace corvane {
namespace {

const AppIdentity kBrowser{"com.example.browser", "TEAM1", "/opt/browser", std::nullopt};
const AppIdentity kBrowserOtherTeam{"com.example.browser", "TEAM2", "/opt/browser", std::nullopt};
const AppIdentity kBrowserNoTeam{"com.example.browser", std::nullopt, "/opt/browser", std::nullopt};
const AppIdentity kUnsigned{std::nullopt, std::nullopt, "/usr/local/bin/tool", std::nullopt};
const Date kNow{700000000};

int nextId = 1;

// Rules get ascending ids and one creation date, so ties fall to the keys the test means.
Rule rule(AppMatcher app, std::optional<HostMatcher> host, Verdict action, std::optional<std::uint16_t> port = {},
          std::optional<TransportProtocol> transport = {}) {
  Rule r;
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", nextId++);
  r.id = *Uuid::parse(text);
  r.app = std::move(app);
  r.host = std::move(host);
  r.port = port;
  r.transport = transport;
  r.action = action;
  r.createdAt = Date{600000000};
  return r;
}

RemoteEndpoint to(const char* address, std::optional<std::string> host = std::nullopt, std::uint16_t port = 443) {
  return RemoteEndpoint{address, port, std::move(host)};
}

struct Flow {
  AppIdentity app;
  RemoteEndpoint remote;
  TransportProtocol transport = TransportProtocol::tcp;
  Date moment = kNow;
};

// Which rule (by position in the list) should win, or -1 for the default verdict.
struct Case {
  const char* name;
  std::vector<Rule> rules;
  Flow flow;
  int winner;
  bool preferExactHost = true;
};

// Rules that never match the test flows, for every program key and host kind, enough to make each
// bucket large: the engine spreads and indexes large buckets, and must pick the same winner.
std::vector<Rule> fillers() {
  std::vector<Rule> out;
  const AppMatcher apps[] = {AppMatcher::any(),
                             AppMatcher::signedBy("com.example.browser"),
                             AppMatcher::path("/opt/browser"),
                             AppMatcher::path("/usr/local/bin/tool"),
                             AppMatcher::signedPrefix("com."),
                             AppMatcher::signedPrefix("")};
  for (const AppMatcher& app : apps) {
    for (int i = 0; i < 10; ++i) {
      const std::string n = std::to_string(i);
      out.push_back(rule(app, HostMatcher::exact("filler" + n + ".invalid"), Verdict::deny));
      out.push_back(rule(app, HostMatcher::suffix("filler" + n + ".invalid"), Verdict::deny));
      out.push_back(rule(app, HostMatcher::address("198.51.100." + n), Verdict::deny));
      out.push_back(rule(app, HostMatcher::cidr("198.18." + n + ".0", 24), Verdict::deny));
    }
  }
  return out;
}

void check(const Case& c) {
  std::vector<Rule> large = c.rules;
  for (Rule& f : fillers()) large.push_back(std::move(f));
  for (bool withFillers : {false, true}) {
    RuleEngine engine(withFillers ? large : c.rules, Verdict::ask, c.preferExactHost);
    RuleDecision d = engine.decide(c.flow.app, c.flow.remote, c.flow.transport, c.flow.moment);
    if (c.winner < 0) {
      EXPECT_EQ(d.rule, nullptr) << c.name << (withFillers ? " (large buckets)" : "");
      EXPECT_EQ(d.verdict, Verdict::ask) << c.name;
      continue;
    }
    ASSERT_NE(d.rule, nullptr) << c.name << (withFillers ? " (large buckets)" : "");
    EXPECT_EQ(d.rule->id, c.rules[static_cast<std::size_t>(c.winner)].id) << c.name;
    EXPECT_EQ(d.verdict, c.rules[static_cast<std::size_t>(c.winner)].action) << c.name;
  }
}

TEST(RuleEngine, MatcherKindsAndKeys) {
  Rule disabled = rule(AppMatcher::signedBy("com.example.browser"), std::nullopt, Verdict::deny);
  disabled.enabled = false;
  Rule expiresNow = rule(AppMatcher::any(), std::nullopt, Verdict::deny);
  expiresNow.expiresAt = kNow;
  Rule expiresLater = rule(AppMatcher::any(), std::nullopt, Verdict::deny);
  expiresLater.expiresAt = kNow + 1;

  const Case cases[] = {
      {"empty list", {}, {kBrowser, to("1.1.1.1")}, -1},
      {"disabled only", {disabled}, {kBrowser, to("1.1.1.1")}, -1},
      {"expires at the flow's date", {expiresNow}, {kBrowser, to("1.1.1.1")}, -1},
      {"expires a second later", {expiresLater}, {kBrowser, to("1.1.1.1")}, 0},
      {"signed without team, any team",
       {rule(AppMatcher::signedBy("com.example.browser"), {}, Verdict::allow)},
       {kBrowserOtherTeam, to("1.1.1.1")},
       0},
      {"signed without team, no team",
       {rule(AppMatcher::signedBy("com.example.browser"), {}, Verdict::allow)},
       {kBrowserNoTeam, to("1.1.1.1")},
       0},
      {"team must match",
       {rule(AppMatcher::signedBy("com.example.browser", "TEAM1"), {}, Verdict::allow)},
       {kBrowserOtherTeam, to("1.1.1.1")},
       -1},
      {"team required",
       {rule(AppMatcher::signedBy("com.example.browser", "TEAM1"), {}, Verdict::allow)},
       {kBrowserNoTeam, to("1.1.1.1")},
       -1},
      {"identifier case-sensitive",
       {rule(AppMatcher::signedBy("com.Example.browser"), {}, Verdict::allow)},
       {kBrowser, to("1.1.1.1")},
       -1},
      {"path exact",
       {rule(AppMatcher::path("/usr/local/bin/tool"), {}, Verdict::allow)},
       {kUnsigned, to("1.1.1.1")},
       0},
      {"path case-sensitive",
       {rule(AppMatcher::path("/usr/local/bin/Tool"), {}, Verdict::allow)},
       {kUnsigned, to("1.1.1.1")},
       -1},
      {"prefix", {rule(AppMatcher::signedPrefix("com.example."), {}, Verdict::allow)}, {kBrowser, to("1.1.1.1")}, 0},
      {"prefix case-sensitive",
       {rule(AppMatcher::signedPrefix("com.Example."), {}, Verdict::allow)},
       {kBrowser, to("1.1.1.1")},
       -1},
      {"empty prefix needs a signature",
       {rule(AppMatcher::signedPrefix(""), {}, Verdict::allow)},
       {kUnsigned, to("1.1.1.1")},
       -1},
      {"empty prefix matches signed",
       {rule(AppMatcher::signedPrefix(""), {}, Verdict::allow)},
       {kBrowser, to("1.1.1.1")},
       0},
      {"unsigned never matches signed",
       {rule(AppMatcher::signedBy(""), {}, Verdict::allow)},
       {kUnsigned, to("1.1.1.1")},
       -1},
      {"exact host any case",
       {rule(AppMatcher::any(), HostMatcher::exact("api.example.com"), Verdict::deny)},
       {kBrowser, to("1.1.1.1", "API.Example.com.")},
       0},
      {"suffix one label below",
       {rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny)},
       {kBrowser, to("1.1.1.1", "WWW.example.COM.")},
       0},
      {"suffix two labels below",
       {rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny)},
       {kBrowser, to("1.1.1.1", "a.b.example.com")},
       0},
      {"suffix not the domain itself",
       {rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny)},
       {kBrowser, to("1.1.1.1", "example.com")},
       -1},
      {"suffix boundary",
       {rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny)},
       {kBrowser, to("1.1.1.1", "badexample.com")},
       -1},
      {"refused flow host is no host",
       {rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny)},
       {kBrowser, to("1.1.1.1", "a..example.com")},
       -1},
      {"refused flow host still matches address",
       {rule(AppMatcher::any(), HostMatcher::address("1.1.1.1"), Verdict::deny)},
       {kBrowser, to("1.1.1.1", "a..b")},
       0},
      {"mapped address rule, IPv4 flow",
       {rule(AppMatcher::any(), HostMatcher::address("::ffff:10.0.0.1"), Verdict::deny)},
       {kBrowser, to("10.0.0.1")},
       0},
      {"IPv4 address rule, mapped flow",
       {rule(AppMatcher::any(), HostMatcher::address("10.0.0.1"), Verdict::deny)},
       {kBrowser, to("::ffff:10.0.0.1")},
       0},
      {"text address rule",
       {rule(AppMatcher::any(), HostMatcher::address("Printer"), Verdict::deny)},
       {kBrowser, to("printer")},
       0},
      {"mapped network /120",
       {rule(AppMatcher::any(), HostMatcher::cidr("::ffff:192.168.1.0", 120), Verdict::deny)},
       {kBrowser, to("192.168.1.200")},
       0},
      {"mapped network outside",
       {rule(AppMatcher::any(), HostMatcher::cidr("::ffff:192.168.1.0", 120), Verdict::deny)},
       {kBrowser, to("192.168.2.1")},
       -1},
      {"prefix 33 never",
       {rule(AppMatcher::any(), HostMatcher::cidr("10.0.0.0", 33), Verdict::deny)},
       {kBrowser, to("10.0.0.1")},
       -1},
      {"negative prefix never",
       {rule(AppMatcher::any(), HostMatcher::cidr("10.0.0.0", -1), Verdict::deny)},
       {kBrowser, to("10.0.0.1")},
       -1},
      {"text flow address never in network",
       {rule(AppMatcher::any(), HostMatcher::cidr("0.0.0.0", 0), Verdict::deny)},
       {kBrowser, to("not-an-address")},
       -1},
      {"port", {rule(AppMatcher::any(), {}, Verdict::deny, 80)}, {kBrowser, to("1.1.1.1")}, -1},
      {"transport",
       {rule(AppMatcher::any(), {}, Verdict::deny, {}, TransportProtocol::udp)},
       {kBrowser, to("1.1.1.1")},
       -1},
  };
  for (const Case& c : cases) check(c);
}

TEST(RuleEngine, WinnerOrder) {
  Rule exactAllow = rule(AppMatcher::any(), HostMatcher::exact("a.example.com"), Verdict::allow);
  Rule suffixDenyPort = rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny, 443);
  Rule shortSuffix = rule(AppMatcher::any(), HostMatcher::suffix("com"), Verdict::deny, 443, TransportProtocol::tcp);
  Rule longSuffix = rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::allow);
  Rule allow = rule(AppMatcher::signedBy("com.example.browser"), {}, Verdict::allow);
  Rule deny = rule(AppMatcher::any(), {}, Verdict::deny);
  Rule ask = rule(AppMatcher::path("/opt/browser"), {}, Verdict::ask);
  Rule older = rule(AppMatcher::any(), {}, Verdict::allow);
  older.createdAt = Date{1};
  Rule newer = rule(AppMatcher::signedBy("com.example.browser"), {}, Verdict::allow);
  Rule sameAsNewerButLaterId = newer;
  sameAsNewerButLaterId.id = *Uuid::parse("FFFFFFFF-0000-4000-8000-000000000000");
  const Flow flow{kBrowser, to("1.1.1.1", "a.example.com")};

  const Case cases[] = {
      {"exact host beats suffix with port", {suffixDenyPort, exactAllow}, flow, 1, true},
      {"without preference the port counts", {suffixDenyPort, exactAllow}, flow, 0, false},
      {"more labels beat fewer", {shortSuffix, longSuffix}, flow, 1, true},
      {"deny over allow over ask", {allow, ask, deny}, flow, 2},
      {"ask loses to allow", {ask, allow}, flow, 1},
      {"older rule wins", {newer, older}, flow, 1},
      {"smaller id wins", {sameAsNewerButLaterId, newer}, flow, 1},
      {"same rule twice: lower position", {newer, newer}, flow, 0},
  };
  for (const Case& c : cases) check(c);

  // A winning ask rule gives ask and the rule, not the default verdict.
  RuleEngine engine({ask}, Verdict::deny, true);
  RuleDecision d = engine.decide(kBrowser, to("1.1.1.1"), TransportProtocol::tcp, kNow);
  EXPECT_EQ(d.verdict, Verdict::ask);
  ASSERT_NE(d.rule, nullptr);
  EXPECT_EQ(d.rule->id, ask.id);
}

TEST(RuleEngine, ResultDoesNotDependOnOrder) {
  std::vector<Rule> rules = {
      rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny, 443),
      rule(AppMatcher::signedBy("com.example.browser"), HostMatcher::exact("a.example.com"), Verdict::allow),
      rule(AppMatcher::signedPrefix("com."), HostMatcher::cidr("1.1.0.0", 16), Verdict::ask),
      rule(AppMatcher::path("/opt/browser"), HostMatcher::address("1.1.1.1"), Verdict::deny, {},
           TransportProtocol::tcp),
      rule(AppMatcher::any(), {}, Verdict::allow),
  };
  std::optional<Uuid> first;
  std::sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) { return a.id < b.id; });
  do {
    RuleEngine engine(rules, Verdict::ask, true);
    RuleDecision d = engine.decide(kBrowser, to("1.1.1.1", "a.example.com"), TransportProtocol::tcp, kNow);
    ASSERT_NE(d.rule, nullptr);
    if (!first) first = d.rule->id;
    EXPECT_EQ(d.rule->id, *first);
  } while (std::next_permutation(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) { return a.id < b.id; }));
  EXPECT_EQ(*first, rules[3].id) << "address with transport: precision 2, specificity 5";
}

// The winner an engine must give: every rule tested, the best kept, the earlier on a full tie.
const Rule* scanned(const std::vector<Rule>& rules, const Flow& flow, bool preferExactHost) {
  const Rule* best = nullptr;
  for (const Rule& r : rules) {
    if (!r.enabled || r.isExpired(flow.moment) || !r.app.matches(flow.app)) continue;
    if ((r.port && *r.port != flow.remote.port) || (r.transport && *r.transport != flow.transport)) continue;
    if (r.host && !r.host->matches(flow.remote)) continue;
    if (!best || RuleEngine::outranks(r, *best, preferExactHost)) best = &r;
  }
  return best;
}

// Random lists over a few programs and hosts, so rules overlap and tie; long enough that buckets
// are spread and suffixes indexed. Both preferences are asked of engines compiled for each.
TEST(RuleEngine, DecidesAsAScanOfEveryRuleOverRandomLists) {
  std::mt19937_64 rng(20'261'228);
  const AppIdentity apps[] = {kBrowser, kBrowserOtherTeam, kUnsigned,
                              AppIdentity{"com.example.mail", "TEAM1", "/opt/mail", std::nullopt}};
  const RemoteEndpoint remotes[] = {to("10.0.0.1", "a.example.com"), to("10.0.1.9", "b.a.example.com", 80),
                                    to("192.0.2.4", "other.org"), to("10.0.0.1"), to("2001:db8::1", "a.example.com"),
                                    // Names read as the rules' are kept: letter case and a final dot aside.
                                    to("10.0.0.1", "A.Example.COM."), to("10.0.1.9", "b.a.example.com."),
                                    to("10.0.0.1", "a..example.com"), to("10.0.0.1", ".")};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 300; ++round) {
    std::vector<Rule> rules;
    const std::size_t count = pick(round % 3 == 0 ? 80 : 20);
    for (std::size_t i = 0; i < count; ++i) {
      const AppIdentity& app = apps[pick(4)];
      AppMatcher matcher = AppMatcher::any();
      switch (pick(5)) {
        case 0: break;
        case 1: matcher = AppMatcher::path(app.path); break;
        case 2: matcher = AppMatcher::signedPrefix("com.example."); break;
        default:
          matcher = AppMatcher::signedBy(app.signingIdentifier.value_or("com.example.none"),
                                         pick(2) ? app.teamIdentifier : std::nullopt);
      }
      std::optional<HostMatcher> host;
      switch (pick(7)) {
        case 0: host = HostMatcher::exact(pick(2) ? "a.example.com" : "b.a.example.com"); break;
        case 1: host = HostMatcher::suffix(pick(2) ? "example.com" : "a.example.com"); break;
        case 2: host = HostMatcher::suffix("s" + std::to_string(pick(12)) + ".example.com"); break;
        case 3: host = HostMatcher::address(pick(2) ? "10.0.0.1" : "2001:db8::1"); break;
        case 4: host = HostMatcher::cidr("10.0.0.0", pick(2) ? 16 : 24); break;
        default: break;
      }
      Rule r = rule(std::move(matcher), std::move(host), static_cast<Verdict>(pick(3)),
                    pick(4) == 0 ? std::optional<std::uint16_t>(pick(2) ? 80 : 443) : std::nullopt,
                    pick(6) == 0 ? std::optional(TransportProtocol::udp) : std::nullopt);
      r.createdAt = Date{600000000.0 + static_cast<double>(pick(3))};
      r.enabled = pick(10) != 0;
      if (pick(8) == 0) r.expiresAt = Date{kNow.sinceReference + (pick(2) ? -5.0 : 5.0)};
      rules.push_back(std::move(r));
    }
    for (bool compiledFor : {true, false}) {
      const RuleEngine engine(rules, Verdict::ask, compiledFor);
      for (bool preferExactHost : {true, false}) {
        for (const AppIdentity& app : apps) {
          for (const RemoteEndpoint& remote : remotes) {
            for (TransportProtocol transport : {TransportProtocol::tcp, TransportProtocol::udp}) {
              const Flow flow{app, remote, transport};
              const Rule* expected = scanned(rules, flow, preferExactHost);
              const RuleDecision d = engine.decide(app, remote, transport, kNow, Verdict::ask, preferExactHost);
              const std::ptrdiff_t got = d.rule ? d.rule - engine.rules().data() : -1;
              const std::ptrdiff_t want = expected ? expected - rules.data() : -1;
              ASSERT_EQ(got, want) << "round " << round << ", " << rules.size() << " rules, compiled for "
                                   << compiledFor << ", preferring " << preferExactHost;
              EXPECT_EQ(d.verdict, expected ? expected->action : Verdict::ask);
            }
          }
        }
      }
    }
  }
}

TEST(RuleEngine, OutranksMatchesEngineOrder) {
  Rule exactAllow = rule(AppMatcher::any(), HostMatcher::exact("a.example.com"), Verdict::allow);
  Rule suffixDenyPort = rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny, 443);
  EXPECT_TRUE(RuleEngine::outranks(exactAllow, suffixDenyPort, true));
  EXPECT_FALSE(RuleEngine::outranks(suffixDenyPort, exactAllow, true));
  EXPECT_TRUE(RuleEngine::outranks(suffixDenyPort, exactAllow, false));
  EXPECT_FALSE(RuleEngine::outranks(exactAllow, exactAllow, true));
  // An exact rule that never compiles still ranks as naming one host.
  Rule badExact = rule(AppMatcher::any(), HostMatcher::exact("a..b"), Verdict::allow);
  EXPECT_TRUE(RuleEngine::outranks(badExact, suffixDenyPort, true));
}

FlowEvent event(const AppIdentity& app, RemoteEndpoint remote, Date date = kNow) {
  FlowEvent e;
  e.id = Uuid::random();
  e.date = date;
  e.app = app;
  e.remote = std::move(remote);
  return e;
}

TEST(TieredRuleEngine, OrganisationDecidesFirst) {
  Rule orgDeny = rule(AppMatcher::signedBy("com.example.browser"), {}, Verdict::deny);
  Rule userAllow = rule(AppMatcher::signedBy("com.example.browser"), HostMatcher::exact("a.example.com"),
                        Verdict::allow, 443, TransportProtocol::tcp);
  TieredRuleEngine engine = makeRuleEngine({orgDeny}, {userAllow}, RuleEngineSettings{Verdict::ask});
  RuleDecision d = engine.evaluate(event(kBrowser, to("1.1.1.1", "a.example.com")));
  EXPECT_EQ(d.verdict, Verdict::deny);
  ASSERT_NE(d.rule, nullptr);
  EXPECT_EQ(d.rule->id, orgDeny.id);
}

TEST(TieredRuleEngine, UnmatchedOrganisationFallsToUserDefault) {
  Rule orgOtherHost = rule(AppMatcher::any(), HostMatcher::exact("elsewhere.example"), Verdict::allow);
  TieredRuleEngine engine = makeRuleEngine({orgOtherHost}, {}, RuleEngineSettings{Verdict::ask});
  RuleDecision d = engine.evaluate(event(kBrowser, to("1.1.1.1", "a.example.com")));
  EXPECT_EQ(d.verdict, Verdict::ask);
  EXPECT_EQ(d.rule, nullptr);

  TieredRuleEngine none = makeRuleEngine({}, {}, RuleEngineSettings{Verdict::allow});
  EXPECT_EQ(none.evaluate(event(kBrowser, to("1.1.1.1"))).verdict, Verdict::allow);
  for (RuleEngineSettings s :
       {RuleEngineSettings{Verdict::allow, false, true}, RuleEngineSettings{Verdict::allow, true, false}}) {
    EXPECT_EQ(makeRuleEngine({orgOtherHost}, {}, s).evaluate(event(kBrowser, to("1.1.1.1"))).verdict, Verdict::deny);
  }
}

TEST(TieredRuleEngine, OrganisationRanksWithUserPreference) {
  Rule exactAllow = rule(AppMatcher::any(), HostMatcher::exact("a.example.com"), Verdict::allow);
  Rule suffixDenyPort = rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny, 443);
  const FlowEvent e = event(kBrowser, to("1.1.1.1", "a.example.com"));
  EXPECT_EQ(makeRuleEngine({exactAllow, suffixDenyPort}, {}, {Verdict::ask, false, false, true}).evaluate(e).verdict,
            Verdict::allow);
  EXPECT_EQ(makeRuleEngine({exactAllow, suffixDenyPort}, {}, {Verdict::ask, false, false, false}).evaluate(e).verdict,
            Verdict::deny);
}

TEST(TieredRuleEngine, ExpiredOrganisationRuleNeitherDecidesNorShadows) {
  Rule orgDeny = rule(AppMatcher::any(), {}, Verdict::deny);
  orgDeny.expiresAt = kNow - 10;
  Rule user = rule(AppMatcher::signedBy("com.example.browser"), {}, Verdict::allow);
  TieredRuleEngine engine = makeRuleEngine({orgDeny}, {user}, {Verdict::ask});
  EXPECT_EQ(engine.evaluate(event(kBrowser, to("1.1.1.1"))).verdict, Verdict::allow);
  EXPECT_TRUE(TieredRuleEngine::shadowedUserRules({orgDeny}, {user}, kNow).empty());
}

TEST(TieredRuleEngine, ShadowedUserRules) {
  Rule withTeam = rule(AppMatcher::signedBy("com.example.browser", "TEAM1"), {}, Verdict::allow);
  Rule orgNoTeam = rule(AppMatcher::signedBy("com.example.browser"), {}, Verdict::deny);
  Rule orgAny = rule(AppMatcher::any(), {}, Verdict::deny);
  Rule userExact = rule(AppMatcher::any(), HostMatcher::exact("a.example.com"), Verdict::allow);
  Rule orgSuffix = rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny);
  Rule disabledCovered = rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::allow, 80);
  disabledCovered.enabled = false;
  Rule orgPort = rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::deny, 443);
  Rule userNoPort = rule(AppMatcher::any(), HostMatcher::suffix("example.com"), Verdict::allow);

  EXPECT_TRUE(TieredRuleEngine::shadowedUserRules({orgNoTeam}, {withTeam}, kNow).empty());
  EXPECT_EQ(TieredRuleEngine::shadowedUserRules({orgAny}, {withTeam}, kNow), std::set<Uuid>{withTeam.id});
  EXPECT_TRUE(TieredRuleEngine::shadowedUserRules({orgSuffix}, {userExact}, kNow).empty());
  EXPECT_EQ(TieredRuleEngine::shadowedUserRules({orgSuffix}, {disabledCovered, userExact}, kNow),
            std::set<Uuid>{disabledCovered.id});
  EXPECT_TRUE(TieredRuleEngine::shadowedUserRules({orgPort}, {userNoPort}, kNow).empty());
  Rule orgDisabled = orgAny;
  orgDisabled.enabled = false;
  EXPECT_TRUE(TieredRuleEngine::shadowedUserRules({orgDisabled}, {withTeam}, kNow).empty());
}

}  // namespace
}  // namespace corvane
