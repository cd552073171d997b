// The connection test: the probe's endpoint, every candidate's outcome and reason, the summary
// sentence, and agreement with the rule engine over a generated table of rule lists and probes.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "RuleToolsTestSupport.hpp"
#include "corvane/shared/evaluation/RuleEngine.hpp"
#include "corvane/shared/ruletools/ConnectionTest.hpp"
#include "corvane/shared/ruletools/RuleContest.hpp"

namespace corvane {
namespace {

using testing::kToolsNow;
using testing::makeRule;
using testing::RuleFields;
using Outcome = ConnectionTest::Candidate::Outcome;
using Override = ConnectionTest::Override;

const AppIdentity kBrowser{"com.example.browser", "TEAM1", "/Applications/Browser", std::nullopt};
const AppIdentity kOther{"org.other.app", std::nullopt, "/opt/other", std::nullopt};

ConnectionTest::Probe probe(std::string host, std::uint16_t port = 443,
                            TransportProtocol transport = TransportProtocol::tcp, AppIdentity app = kBrowser) {
  return ConnectionTest::Probe{std::move(app), std::move(host), port, transport};
}

TEST(ConnectionTestProbe, EndpointFromTypedHost) {
  struct Case {
    const char* typed;
    const char* address;
    std::optional<std::string> hostname;
  } cases[] = {
      {"  10.0.0.1\t", "10.0.0.1", std::nullopt},
      {"::ffff:10.0.0.1", "10.0.0.1", std::nullopt},
      {"FE80:0:0::1", "fe80::1", std::nullopt},
      {"Example.COM.", "", "example.com"},
      {" A..B ", "", "a..b"},  // refused by normalisation: lower case only
      {"", "", std::nullopt},
      {" \t ", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const RemoteEndpoint endpoint = probe(c.typed, 8080).endpoint();
    EXPECT_EQ(endpoint, (RemoteEndpoint{c.address, 8080, c.hostname})) << '"' << c.typed << '"';
  }
}

struct Expected {
  int id;
  Outcome outcome;
  const char* reason;
};

struct Scenario {
  const char* name;
  std::vector<Rule> rules;
  ConnectionTest::Probe probe;
  RuleEngineSettings settings;
  Verdict engineVerdict;
  Verdict verdict;
  std::optional<int> matched;
  std::optional<Override> override;
  std::vector<Expected> candidates;
  const char* summary;
};

void check(const Scenario& s) {
  SCOPED_TRACE(s.name);
  const ConnectionTest::Result result = ConnectionTest::run(s.probe, s.rules, s.settings, kToolsNow);
  EXPECT_EQ(result.remote, s.probe.endpoint());
  EXPECT_EQ(result.engineVerdict, s.engineVerdict);
  EXPECT_EQ(result.verdict, s.verdict);
  ASSERT_EQ(result.matched.has_value(), s.matched.has_value());
  if (s.matched) {
    EXPECT_EQ(result.matched->id, testing::numberedId(*s.matched));
  }
  EXPECT_EQ(result.override, s.override);
  ASSERT_EQ(result.candidates.size(), s.candidates.size());
  for (std::size_t i = 0; i < s.candidates.size(); ++i) {
    EXPECT_EQ(result.candidates[i].rule.id, testing::numberedId(s.candidates[i].id)) << "candidate " << i;
    EXPECT_EQ(result.candidates[i].outcome, s.candidates[i].outcome) << "candidate " << i;
    EXPECT_EQ(result.candidates[i].reason, s.candidates[i].reason) << "candidate " << i;
  }
  EXPECT_EQ(result.summary(), s.summary);
}

const RuleEngineSettings kAsk{Verdict::ask, false, false, true};
const RuleEngineSettings kAskNoExactPreference{Verdict::ask, false, false, false};
const RuleEngineSettings kNetworkLock{Verdict::ask, true, false, true};
const RuleEngineSettings kTravelMode{Verdict::ask, false, true, true};

TEST(ConnectionTest, OutcomesReasonsAndSummaries) {
  const AppMatcher browser = AppMatcher::signedBy("com.example.browser");
  const Rule exactHost = makeRule({.id = 1, .app = browser, .host = HostMatcher::exact("api.example.com")});
  const Rule suffixPort = makeRule(
      {.id = 2, .app = browser, .host = HostMatcher::suffix("example.com"), .port = 443, .action = Verdict::deny});

  const Rule tieA = makeRule({.id = 10, .app = browser, .port = 443, .transport = TransportProtocol::tcp});
  const Rule tieB = makeRule({.id = 11, .app = browser, .port = 443, .transport = TransportProtocol::tcp});
  Rule older = tieB;
  older.id = testing::numberedId(12);
  older.createdAt = tieA.createdAt - 60;

  const Rule denyAt6 = makeRule({.id = 20,
                                 .app = AppMatcher::any(),
                                 .host = HostMatcher::exact("api.example.com"),
                                 .port = 443,
                                 .action = Verdict::deny});
  const Rule allowAt6 =
      makeRule({.id = 21, .app = browser, .host = HostMatcher::exact("api.example.com"), .port = 443});

  const Rule wrongHost = makeRule({.id = 30, .app = browser, .host = HostMatcher::exact("other.com")});
  const Rule wrongPort = makeRule({.id = 31, .app = browser, .port = 80});
  const Rule wrongProtocol = makeRule({.id = 32, .app = browser, .transport = TransportProtocol::udp});
  const Rule disabled = makeRule({.id = 33, .app = browser, .enabled = false});
  const Rule disabledAndExpired = makeRule({.id = 34, .app = browser, .expiresAt = kToolsNow - 1, .enabled = false});
  const Rule expiresNow = makeRule({.id = 35, .app = browser, .expiresAt = kToolsNow});
  const Rule appWide = makeRule({.id = 36, .app = browser});
  const Rule otherProgram = makeRule({.id = 37, .app = AppMatcher::signedBy("org.other.app")});
  const Rule otherProgramDisabled = makeRule({.id = 38, .app = AppMatcher::path("/opt/other"), .enabled = false});
  const Rule otherTeam = makeRule({.id = 39, .app = AppMatcher::signedBy("com.example.browser", "TEAM9")});

  const Rule askAt6 = makeRule(
      {.id = 40, .app = browser, .host = HostMatcher::exact("api.example.com"), .port = 443, .action = Verdict::ask});
  const Rule askAt4 =
      makeRule({.id = 41, .app = browser, .host = HostMatcher::exact("api.example.com"), .action = Verdict::ask});

  const Scenario scenarios[] = {
      {"exact host preferred",
       {suffixPort, exactHost},
       probe("api.example.com"),
       kAsk,
       Verdict::allow,
       Verdict::allow,
       1,
       std::nullopt,
       {{1, Outcome::wins, "Wins, exact host"}, {2, Outcome::loses, "Loses, exact host beats a wider match"}},
       "2 rules match. The winner has specificity 4 and decides: Allow."},
      {"specificity without the exact-host preference",
       {exactHost, suffixPort},
       probe("api.example.com"),
       kAskNoExactPreference,
       Verdict::deny,
       Verdict::deny,
       2,
       std::nullopt,
       {{2, Outcome::wins, "Wins, specificity 6"}, {1, Outcome::loses, "Loses, 6 beats 4"}},
       "2 rules match. The winner has specificity 6 and decides: Deny."},
      {"identifier breaks the last tie",
       {tieB, tieA},
       probe("api.example.com"),
       kAsk,
       Verdict::allow,
       Verdict::allow,
       10,
       std::nullopt,
       {{10, Outcome::wins, "Wins, specificity 3"}, {11, Outcome::loses, "Loses, tie broken by rule id"}},
       "2 rules match. The winner has specificity 3 and decides: Allow."},
      {"older rule",
       {tieA, older},
       probe("api.example.com"),
       kAsk,
       Verdict::allow,
       Verdict::allow,
       12,
       std::nullopt,
       {{12, Outcome::wins, "Wins, specificity 3"}, {10, Outcome::loses, "Loses, older rule wins the tie"}},
       "2 rules match. The winner has specificity 3 and decides: Allow."},
      {"action at equal specificity",
       {allowAt6, denyAt6},
       probe("api.example.com"),
       kAsk,
       Verdict::deny,
       Verdict::deny,
       20,
       std::nullopt,
       {{20, Outcome::wins, "Wins, exact host"}, {21, Outcome::loses, "Loses, Deny beats Allow at 6"}},
       "2 rules match. The winner has specificity 6 and decides: Deny."},
      {"misses and inactive rules, one match",
       {disabled, wrongProtocol, otherProgram, appWide, wrongPort, otherProgramDisabled, disabledAndExpired, expiresNow,
        wrongHost, otherTeam},
       probe("api.example.com"),
       kAsk,
       Verdict::allow,
       Verdict::allow,
       36,
       std::nullopt,
       {{36, Outcome::wins, "Wins, specificity 0"},
        {30, Outcome::misses, "App matches, host does not"},
        {31, Outcome::misses, "App matches, port does not"},
        {32, Outcome::misses, "App matches, protocol does not"},
        {33, Outcome::inactive, "Disabled"},
        {34, Outcome::inactive, "Expired"},
        {35, Outcome::inactive, "Expired"}},
       "Only one rule matches, specificity 0, so it decides: Allow."},
      {"no match: passing rules are not listed, misses are",
       {wrongHost, otherProgram},
       probe("api.example.com"),
       kAsk,
       Verdict::ask,
       Verdict::ask,
       std::nullopt,
       std::nullopt,
       {{30, Outcome::misses, "App matches, host does not"}},
       "No rule matches, so the default verdict Ask applies."},
      {"empty host misses every host rule",
       {exactHost, appWide},
       probe(""),
       kAsk,
       Verdict::allow,
       Verdict::allow,
       36,
       std::nullopt,
       {{36, Outcome::wins, "Wins, specificity 0"}, {1, Outcome::misses, "App matches, host does not"}},
       "Only one rule matches, specificity 0, so it decides: Allow."},
      {"empty rule list",
       {},
       probe("api.example.com"),
       {Verdict::allow, false, false, true},
       Verdict::allow,
       Verdict::allow,
       std::nullopt,
       std::nullopt,
       {},
       "No rule matches, so the default verdict Allow applies."},
      {"Network Lock cuts an allowed connection",
       {exactHost},
       probe("api.example.com"),
       kNetworkLock,
       Verdict::allow,
       Verdict::deny,
       1,
       Override::networkLock,
       {{1, Outcome::wins, "Wins, exact host"}},
       "Network Lock is on, so this connection is cut whatever the rules say."},
      {"Network Lock without a match: default deny, still the lock sentence",
       {},
       probe("api.example.com"),
       kNetworkLock,
       Verdict::deny,
       Verdict::deny,
       std::nullopt,
       Override::networkLock,
       {},
       "Network Lock is on, so this connection is cut whatever the rules say."},
      {"Travel Mode without a match: deny by default, no override",
       {wrongHost},
       probe("api.example.com"),
       kTravelMode,
       Verdict::deny,
       Verdict::deny,
       std::nullopt,
       std::nullopt,
       {{30, Outcome::misses, "App matches, host does not"}},
       "No rule matches, so the default verdict Deny applies."},
      {"Travel Mode turns an asking winner into deny",
       {askAt4, askAt6},
       probe("api.example.com"),
       kTravelMode,
       Verdict::ask,
       Verdict::deny,
       40,
       Override::travelMode,
       {{40, Outcome::wins, "Wins, exact host"}, {41, Outcome::loses, "Loses, 6 beats 4"}},
       "2 rules match. The winner has specificity 6 and decides: Ask. Travel Mode turns that into Deny."},
      {"Travel Mode leaves an allowing winner alone",
       {exactHost},
       probe("API.example.com."),
       kTravelMode,
       Verdict::allow,
       Verdict::allow,
       1,
       std::nullopt,
       {{1, Outcome::wins, "Wins, exact host"}},
       "Only one rule matches, specificity 4, so it decides: Allow."},
  };
  for (const Scenario& s : scenarios) check(s);
}

TEST(ConnectionTest, AddressRulesMeetTheCanonicalAddress) {
  const std::vector<Rule> rules = {
      makeRule({.id = 1, .host = HostMatcher::address("10.0.0.1"), .action = Verdict::deny}),
      makeRule({.id = 2, .host = HostMatcher::cidr("10.0.0.0", 8)}),
  };
  const ConnectionTest::Result result = ConnectionTest::run(probe(" ::ffff:10.0.0.1 "), rules, kAsk, kToolsNow);
  EXPECT_EQ(result.remote, (RemoteEndpoint{"10.0.0.1", 443, std::nullopt}));
  ASSERT_EQ(result.candidates.size(), 2u);
  EXPECT_EQ(result.candidates[0].reason, "Wins, exact host");
  EXPECT_EQ(result.candidates[1].reason, "Loses, exact host beats a wider match");
}

TEST(ConnectionTest, OnlyTheEnginesRuleWinsWhenIdsRepeat) {
  // Two copies under one id (a list merged by hand, say): the engine picks the first, the copy loses.
  const Rule rule = makeRule({.id = 7, .app = AppMatcher::signedBy("com.example.browser"), .port = 443});
  const ConnectionTest::Result result = ConnectionTest::run(probe("a.com"), {rule, rule}, kAsk, kToolsNow);
  ASSERT_EQ(result.candidates.size(), 2u);
  EXPECT_EQ(result.candidates[0].outcome, Outcome::wins);
  EXPECT_EQ(result.candidates[1].outcome, Outcome::loses);
  EXPECT_EQ(result.candidates[1].reason, "Loses, tie broken by rule id");
  EXPECT_EQ(result.summary(), "2 rules match. The winner has specificity 2 and decides: Allow.");
}

// --- Agreement with the engine -------------------------------------------------------------------

std::vector<AppMatcher> appPool() {
  return {AppMatcher::any(),
          AppMatcher::signedBy("com.example.browser"),
          AppMatcher::signedBy("com.example.browser", "TEAM1"),
          AppMatcher::signedBy("com.example.browser", "TEAM2"),
          AppMatcher::signedPrefix("com.example."),
          AppMatcher::signedPrefix("com."),
          AppMatcher::signedPrefix("org."),
          AppMatcher::path("/Applications/Browser"),
          AppMatcher::path("/opt/other")};
}

std::vector<std::optional<HostMatcher>> hostPool() {
  return {std::nullopt,
          HostMatcher::exact("api.example.com"),
          HostMatcher::exact("API.Example.com."),
          HostMatcher::exact("example.com"),
          HostMatcher::suffix("example.com"),
          HostMatcher::suffix("com"),
          HostMatcher::suffix("api.example.com"),
          HostMatcher::address("10.1.2.3"),
          HostMatcher::address("::ffff:10.1.2.3"),
          HostMatcher::address("2001:db8::1"),
          HostMatcher::cidr("10.0.0.0", 8),
          HostMatcher::cidr("10.1.0.0", 16),
          HostMatcher::cidr("::ffff:10.0.0.0", 104),
          HostMatcher::cidr("2001:db8::", 32),
          HostMatcher::cidr("10.0.0.0", 40),
          HostMatcher::cidr("::", 8),
          HostMatcher::cidr("::", 0),
          HostMatcher::exact("a..b")};
}

std::vector<ConnectionTest::Probe> probePool() {
  std::vector<ConnectionTest::Probe> probes;
  const std::vector<std::string> hosts = {"api.example.com",
                                          "x.api.example.com",
                                          "example.com",
                                          "10.1.2.3",
                                          "::ffff:10.1.2.3",
                                          "2001:db8::1",
                                          "192.168.1.1",
                                          "",
                                          "A..B"};
  const std::vector<AppIdentity> apps = {
      kBrowser, kOther, AppIdentity{"com.example.browser", "TEAM2", "/opt/b2", std::nullopt},
      AppIdentity{std::nullopt, std::nullopt, "/Applications/Browser", std::nullopt}};
  for (const AppIdentity& app : apps) {
    for (const std::string& host : hosts) {
      for (std::uint16_t port : {std::uint16_t{443}, std::uint16_t{53}}) {
        for (TransportProtocol t : {TransportProtocol::tcp, TransportProtocol::udp}) {
          probes.push_back(probe(host, port, t, app));
        }
      }
    }
  }
  return probes;
}

Rule randomRule(std::mt19937& random, int id) {
  static const std::vector<AppMatcher> apps = appPool();
  static const std::vector<std::optional<HostMatcher>> hosts = hostPool();
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  RuleFields s;
  s.id = id;
  s.app = apps[pick(apps.size())];
  s.host = hosts[pick(hosts.size())];
  const std::size_t port = pick(3);
  s.port = port == 0 ? std::nullopt : std::optional<std::uint16_t>(port == 1 ? 443 : 53);
  const std::size_t transport = pick(3);
  s.transport = transport == 0 ? std::nullopt
                               : std::optional<TransportProtocol>(transport == 1 ? TransportProtocol::tcp
                                                                                 : TransportProtocol::udp);
  s.action = static_cast<Verdict>(pick(3));
  // Few distinct creation dates, so that ties reach the age and identifier steps.
  s.createdAt = testing::kToolsCreated + static_cast<double>(pick(2)) * 3600;
  const std::size_t state = pick(8);
  s.enabled = state != 0;
  if (state == 1) s.expiresAt = kToolsNow;
  if (state == 2) s.expiresAt = kToolsNow + 1;
  return makeRule(s);
}

bool engineMatchesAlone(const Rule& rule, const ConnectionTest::Probe& p) {
  RuleEngine single({rule}, Verdict::ask, true);
  return single.decide(p.app, p.endpoint(), p.transport, kToolsNow).rule != nullptr;
}

TEST(ConnectionTest, AgreesWithTheRuleEngineOnEveryWinner) {
  std::mt19937 random(20240501);
  const std::vector<ConnectionTest::Probe> probes = probePool();
  int idBase = 1000;
  int withWinner = 0;
  int withLosers = 0;
  for (int round = 0; round < 100; ++round) {
    std::vector<Rule> rules;
    const int count = std::uniform_int_distribution<int>(0, 14)(random);
    for (int i = 0; i < count; ++i) rules.push_back(randomRule(random, ++idBase));
    for (bool preferExactHost : {true, false}) {
      for (Verdict fallback : {Verdict::ask, Verdict::allow}) {
        const RuleEngineSettings settings{fallback, false, false, preferExactHost};
        const RuleEngine engine(rules, fallback, preferExactHost);
        for (const ConnectionTest::Probe& p : probes) {
          SCOPED_TRACE(::testing::Message() << "round " << round << " host \"" << p.host << "\" port " << p.port);
          const ConnectionTest::Result result = ConnectionTest::run(p, rules, settings, kToolsNow);
          const RuleDecision decision = engine.decide(p.app, p.endpoint(), p.transport, kToolsNow);
          ASSERT_EQ(result.engineVerdict, decision.verdict);
          ASSERT_EQ(result.matched.has_value(), decision.rule != nullptr);
          if (!decision.rule) {
            for (const auto& c : result.candidates) ASSERT_NE(c.outcome, Outcome::loses);
            continue;
          }
          ++withWinner;
          ASSERT_EQ(*result.matched, *decision.rule);
          ASSERT_FALSE(result.candidates.empty());
          ASSERT_EQ(result.candidates.front().outcome, Outcome::wins);
          ASSERT_EQ(result.candidates.front().rule, *decision.rule);

          // The rules the test lets pass are exactly those the engine would match one by one,
          // and the engine's winner outranks each of them.
          std::set<Uuid> passing;
          for (const auto& c : result.candidates) {
            if (c.outcome == Outcome::wins || c.outcome == Outcome::loses) passing.insert(c.rule.id);
          }
          std::set<Uuid> engineMatches;
          for (const Rule& r : rules) {
            if (engineMatchesAlone(r, p)) engineMatches.insert(r.id);
          }
          ASSERT_EQ(passing, engineMatches);

          const std::vector<RuleContest> contests =
              RuleContest::contests(*decision.rule, rules, kToolsNow, preferExactHost);
          for (const auto& c : result.candidates) {
            if (c.outcome != Outcome::loses) continue;
            ++withLosers;
            ASSERT_TRUE(rulePrecedes(*decision.rule, c.rule, preferExactHost));
            ASSERT_EQ(c.reason, "Loses, " + RuleContest::reasonFor(*decision.rule, c.rule, preferExactHost));
            // The overlap list of the winner shows each loser as beaten for the same reason. A path
            // rule never overlaps a signing rule by definition, though one program can meet both.
            const bool pathAgainstSigning = (decision.rule->app.as<AppMatcher::Path>() != nullptr) !=
                                                (c.rule.app.as<AppMatcher::Path>() != nullptr) &&
                                            !decision.rule->app.as<AppMatcher::Any>() &&
                                            !c.rule.app.as<AppMatcher::Any>();
            if (pathAgainstSigning) continue;
            auto found = std::find_if(contests.begin(), contests.end(),
                                      [&](const RuleContest& contest) { return contest.rule.id == c.rule.id; });
            ASSERT_NE(found, contests.end()) << *json::toText(*decision.rule) << "\n" << *json::toText(c.rule);
            ASSERT_TRUE(found->beats);
            ASSERT_EQ("Loses, " + found->reason, c.reason);
          }
        }
      }
    }
  }
  // The table must really exercise winners and losers.
  EXPECT_GT(withWinner, 1000);
  EXPECT_GT(withLosers, 1000);
}

}  // namespace
}  // namespace corvane
