#include <gtest/gtest.h>

#include "ConnectionFixtures.hpp"
#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/connections/ConnectionColumns.hpp"
#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/connections/ConnectionRowModel.hpp"
#include "corvane/app/connections/ConnectionTexts.hpp"
#include "corvane/app/connections/MapWeights.hpp"
#include "corvane/app/connections/RulesFromConnections.hpp"

namespace corvane {
namespace {

using testing::flow;
using testing::rule;

const AppMatcher mail = AppMatcher::path("/usr/bin/mail");

TEST(ConnectionLogClear, EmptiesTheListAndTheNextAppendGivesOne) {
  ConnectionLog log(3);
  int changed = 0;
  QObject::connect(&log, &ConnectionLog::eventsChanged, [&] { ++changed; });
  log.clear();
  EXPECT_EQ(changed, 0);
  log.append(flow("/a", "a"));
  log.append(flow("/b", "b"));
  log.clear();
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(log.capacity(), 3u);
  log.append(flow("/c", "c"));
  EXPECT_EQ(log.events().size(), 1u);
  EXPECT_EQ(changed, 4);
}

TEST(ConnectionRow, CopiesTheFlowIntoDisplayTexts) {
  struct Case {
    FlowEvent event;
    std::string app, team, signingID, host, transport, direction, verdictLabel;
  };
  FlowEvent inbound =
      flow("/Applications/Mail.app/Contents/MacOS/Mail", std::nullopt, "10.0.0.1", 25, Verdict::ask, "com.apple.mail");
  inbound.direction = FlowDirection::inbound;
  inbound.transport = TransportProtocol::other;
  FlowEvent extension = flow("/Applications/X.app/Contents/PlugIns/Share.appex/Contents/MacOS/Share", "h.example",
                             "1.1.1.1", 443, Verdict::deny, "com.x.share", "TEAM1");
  extension.transport = TransportProtocol::udp;
  const Case cases[] = {
      {flow("/usr/bin/curl.bin", "Example.com"), "curl", "", "", "Example.com", "TCP", "Out", "Allowed"},
      {inbound, "Mail", "", "com.apple.mail", "", "Other", "In", "Asked"},
      {extension, "Share", "TEAM1", "com.x.share", "h.example", "UDP", "Out", "Denied"},
      // A file name's hidden characters show escaped; a folder named like a bundle names nothing.
      {flow("/home/mallory/\u202Exofrif", "a.example"), "\\u202Exofrif", "", "", "a.example", "TCP", "Out", "Allowed"},
      {flow("/home/mallory/firefox\nSigned, team Mozilla Corporation", "a.example", "1.1.1.1", 443, Verdict::allow,
            "deb.x.\u2066y", "TE\tAM"),
       "firefox\\nSigned, team Mozilla Corporation", "TE\\tAM", "deb.x.\\u2066y", "a.example", "TCP", "Out", "Allowed"},
      {flow("/home/mallory/Firefox.app/Contents/MacOS/payload", "a.example"), "payload", "", "", "a.example", "TCP",
       "Out", "Allowed"},
  };
  for (const Case& c : cases) {
    const ConnectionRowModel row(c.event, std::nullopt, nullptr);
    EXPECT_EQ(row.id, c.event.id);
    EXPECT_EQ(row.app, c.app);
    EXPECT_EQ(row.team, c.team);
    EXPECT_EQ(row.signingID, c.signingID);
    EXPECT_EQ(row.host, c.host);
    EXPECT_EQ(row.address, c.event.remote.address);
    EXPECT_EQ(row.transport, c.transport);
    EXPECT_EQ(row.direction, c.direction);
    EXPECT_EQ(row.verdictLabel, c.verdictLabel);
    EXPECT_EQ(row.rule, "");
  }
}

TEST(ConnectionRow, TheMatchedRuleIsWhatTheRulesSayAtTheFlowsDate) {
  const FlowEvent event = flow("/usr/bin/mail", "imap.example", "192.0.2.7", 993, Verdict::deny);
  Rule user = rule(mail, HostMatcher::exact("imap.example"), Verdict::allow);
  Rule disabled = rule(mail, std::nullopt, Verdict::deny, false);
  Rule expiredBefore = rule(mail, HostMatcher::exact("imap.example"), Verdict::deny);
  expiredBefore.port = 993;
  expiredBefore.expiresAt = Date{999};
  Rule expiresLater = rule(mail, HostMatcher::exact("imap.example"), Verdict::ask);
  expiresLater.transport = TransportProtocol::tcp;
  expiresLater.expiresAt = Date{1001};
  const RuleEngineSettings settings{Verdict::ask, false, false, true};

  // The later-expiring, more specific rule decides: expiry is judged at the flow's date.
  auto engine = makeRuleEngine({}, {user, disabled, expiredBefore, expiresLater}, settings);
  ConnectionRowModel row(event, matchedRule(engine, event), nullptr);
  ASSERT_TRUE(row.matchedRule);
  EXPECT_EQ(row.matchedRule->id, expiresLater.id);
  EXPECT_EQ(row.rule, "Ask mail imap.example TCP");
  EXPECT_EQ(row.verdict, Verdict::deny);

  // A disabled rule never matches; with only that, the default decides.
  engine = makeRuleEngine({}, {disabled}, settings);
  EXPECT_FALSE(matchedRule(engine, event));

  // An organisation rule wins over every user rule.
  const Rule organization = rule(AppMatcher::any(), std::nullopt, Verdict::allow);
  engine = makeRuleEngine({organization}, {expiresLater}, settings);
  EXPECT_EQ(matchedRule(engine, event)->id, organization.id);
}

TEST(ConnectionRow, SearchLooksInNamesHostsIdsAndThePortDigits) {
  const ConnectionRowModel row(
      flow("/usr/bin/curl", "api.example.com", "203.0.113.9", 443, Verdict::allow, "org.curl", "TEAMX"), std::nullopt,
      nullptr);
  const std::pair<std::string, bool> cases[] = {
      {"", true},      {"API.EXAMPLE", true}, {"curl", true},  {"203.0.113", true}, {"org.cu", true},
      {"teamx", true}, {"44", true},          {" 443", false}, {"nothing", false},  {"curl ", false},
  };
  for (const auto& [search, expected] : cases) EXPECT_EQ(row.matches(search), expected) << search;
}

TEST(ConnectionColumns, VisibilityReadsAndWritesItsText) {
  const auto read = ConnectionColumnVisibility::fromRawValue(" team\t,pid,,nonsense,time");
  EXPECT_EQ(read.shown(), (std::set{ConnectionColumn::pid, ConnectionColumn::team}));
  EXPECT_EQ(read.rawValue(), "pid,team");
  EXPECT_TRUE(ConnectionColumnVisibility::fromRawValue("").shown().empty());
  EXPECT_TRUE(ConnectionColumnVisibility::fromRawValue(",,,").shown().empty());
  EXPECT_EQ(ConnectionColumnVisibility().rawValue(), "");
  EXPECT_EQ(ConnectionColumnVisibility::fromRawValue("signingID,pid,pid").rawValue(), "pid,signingID");

  ConnectionColumnVisibility made({ConnectionColumn::time, ConnectionColumn::pid});
  EXPECT_EQ(made.shown(), std::set{ConnectionColumn::pid});
  made.setVisible(ConnectionColumn::time, false);
  EXPECT_TRUE(made.isVisible(ConnectionColumn::time));
  made.setVisible(ConnectionColumn::signingID, true);
  made.setVisible(ConnectionColumn::pid, false);
  EXPECT_EQ(made.rawValue(), "signingID");
  EXPECT_FALSE(made.isVisible(ConnectionColumn::team));
}

TEST(ConnectionColumns, RawValuesTitlesAndOptionalColumns) {
  for (ConnectionColumn column : allConnectionColumns) EXPECT_EQ(connectionColumn(rawValue(column)), column);
  EXPECT_FALSE(connectionColumn("Time"));
  EXPECT_EQ(title(ConnectionColumn::direction), "Dir");
  EXPECT_EQ(title(ConnectionColumn::signingID), "Signing ID");
  int optional = 0;
  for (ConnectionColumn column : allConnectionColumns) optional += isOptional(column);
  EXPECT_EQ(optional, 3);
}

TEST(ConnectionFilters, VerdictAndTransportAndProgramFilters) {
  FlowEvent deniedUDP = flow("/a", "a", "1.1.1.1", 53, Verdict::deny);
  deniedUDP.transport = TransportProtocol::udp;
  const FlowEvent deniedTCP = flow("/a", "a", "1.1.1.1", 53, Verdict::deny);
  FlowEvent allowedUDP = deniedUDP;
  allowedUDP.verdict = Verdict::allow;
  const ConnectionFilter both{Verdict::deny, TransportProtocol::udp};
  EXPECT_TRUE(both.passes(deniedUDP));
  EXPECT_FALSE(both.passes(deniedTCP));
  EXPECT_FALSE(both.passes(allowedUDP));
  const ConnectionFilter none;
  EXPECT_TRUE(none.passes(deniedUDP) && none.passes(deniedTCP) && none.passes(allowedUDP));
  EXPECT_FALSE(none.isActive());

  const std::vector<std::pair<std::int64_t, std::int64_t>> programs{{2, 0}, {0, 0}, {0, 1}};
  EXPECT_EQ(count(ConnectionsAppFilter::all, programs), 3);
  EXPECT_EQ(count(ConnectionsAppFilter::withBlocked, programs), 1);
  EXPECT_EQ(count(ConnectionsAppFilter::asked, programs), 1);
  EXPECT_EQ(connectionsAppFilter("withBlocked"), ConnectionsAppFilter::withBlocked);
  EXPECT_FALSE(connectionsAppFilter("blocked"));
}

TEST(RulesFromConnections, AllowRulesAreOnePerProgramAndHostInFirstFlowOrder) {
  const std::vector<FlowEvent> events{
      flow("/usr/bin/mail", "Imap.Example.", "192.0.2.1", 993),
      flow("/usr/bin/mail", "imap.example", "192.0.2.1", 143),
      flow("/usr/bin/mail", std::nullopt, "192.0.2.1", 993),
      flow("/usr/bin/curl", "imap.example", "192.0.2.1", 993, Verdict::allow, "org.curl"),
      flow("/usr/bin/mail", "", "192.0.2.1", 25),
  };
  const std::vector<Rule> rules = allowRules(events, Date{5});
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].app, mail);
  EXPECT_EQ(rules[0].host, HostMatcher::exact("imap.example"));
  EXPECT_EQ(rules[1].host, HostMatcher::address("192.0.2.1"));
  EXPECT_EQ(rules[2].app, AppMatcher::signedBy("org.curl"));
  for (const Rule& made : rules) {
    EXPECT_EQ(made.action, Verdict::allow);
    EXPECT_FALSE(made.port || made.transport || made.expiresAt);
    EXPECT_TRUE(made.enabled);
  }
  EXPECT_TRUE(allowRules({}, Date{5}).empty());
}

TEST(RulesFromConnections, PerServerDecisionsReadAndReplaceOnlyExactHostRules) {
  const Rule disabledAllow = rule(mail, HostMatcher::exact("imap.example"), Verdict::allow, false);
  const Rule withPort = rule(mail, HostMatcher::exact("imap.example"), Verdict::allow, true, 443);
  const Rule wholeApp = rule(mail, std::nullopt, Verdict::deny);
  const Rule other = rule(AppMatcher::path("/other"), HostMatcher::exact("imap.example"), Verdict::deny);
  const std::vector<Rule> list{disabledAllow, withPort, wholeApp, other};

  EXPECT_FALSE(ruleCoverage(list, mail, "imap.example"));
  std::vector<Rule> changed = makeRule(Verdict::deny, list, mail, "IMAP.example", Date{7});
  ASSERT_EQ(changed.size(), 4u);
  EXPECT_EQ(changed[0].id, withPort.id);
  EXPECT_EQ(changed[1].id, wholeApp.id);
  EXPECT_EQ(changed[2].id, other.id);
  EXPECT_EQ(changed[3].action, Verdict::deny);
  EXPECT_TRUE(changed[3].enabled);
  EXPECT_EQ(ruleCoverage(changed, mail, "imap.example"), Verdict::deny);

  // Twice in a row leaves one host rule; no verdict only removes.
  changed = makeRule(Verdict::allow, changed, mail, "imap.example", Date{8});
  EXPECT_EQ(changed.size(), 4u);
  EXPECT_EQ(ruleCoverage(changed, mail, "imap.example"), Verdict::allow);
  EXPECT_EQ(makeRule(std::nullopt, changed, mail, "imap.example", Date{9}).size(), 3u);
  EXPECT_EQ(makeRule(std::nullopt, list, mail, "elsewhere", Date{9}), list);
}

TEST(AppSummaries, OnePerProgramNewestFirstWithHostsByCount) {
  const std::vector<FlowEvent> events{
      flow("/usr/bin/mail", "a.example", "1.1.1.1", 1, Verdict::deny, std::nullopt, std::nullopt, Date{50}),
      flow("/usr/bin/curl", "b.example", "1.1.1.2", 1, Verdict::allow, "org.curl", std::nullopt, Date{40}),
      flow("/usr/bin/mail", "b.example", "1.1.1.2", 2, Verdict::allow, std::nullopt, std::nullopt, Date{60}),
      flow("/usr/bin/mail", "b.example", "1.1.1.2", 3, Verdict::ask, std::nullopt, std::nullopt, Date{30}),
  };
  const auto summaries = AppSummary::build(events);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0].id, "path:/usr/bin/mail");
  EXPECT_EQ(summaries[1].id, "signed:org.curl|");
  EXPECT_EQ(summaries[0].lastSeen, Date{60});
  EXPECT_EQ(summaries[0].events.size(), 3u);
  EXPECT_EQ(summaries[0].count(Verdict::deny), 1);
  ASSERT_EQ(summaries[0].hosts.size(), 2u);
  EXPECT_EQ(summaries[0].hosts[0].host, "b.example");
  EXPECT_EQ(summaries[0].hosts[0].count, 2);
  EXPECT_EQ(summaries[0].hosts[0].ports, (std::set<std::uint16_t>{2, 3}));
  EXPECT_EQ(summaries[0].hosts[1].dominantVerdict(), Verdict::deny);
  EXPECT_EQ(HostSummary{}.dominantVerdict(), Verdict::allow);
}

TEST(ConnectionTexts, QuickDecisionSentences) {
  const FlowEvent mailFlow = flow("/Applications/Mail.app/Contents/MacOS/Mail", "imap.example");
  const FlowEvent bare = flow("/usr/bin/x", "", "192.0.2.7", 443);
  EXPECT_EQ(quickDecisionSummary(mailFlow, Verdict::deny, RuleGranularity::app, RuleScope::forever, nullptr),
            "Will block every connection from Mail from now on.");
  EXPECT_EQ(quickDecisionSummary(bare, Verdict::allow, RuleGranularity::appHostAndPort, RuleScope::untilQuit, nullptr),
            "Will allow connections to 192.0.2.7 on port 443 until the next restart.");
  EXPECT_EQ(quickDecisionSummary(mailFlow, Verdict::ask, RuleGranularity::appAndHost, RuleScope::forever, nullptr),
            "Will allow connections to imap.example from now on.");
  EXPECT_EQ(quickDecisionTitle(Verdict::ask), "Allow a connection");
  EXPECT_EQ(quickDecisionCaption(Verdict::deny), "What to block");
}

TEST(ConnectionTexts, DefaultVerdictSentenceFollowsRestrictions) {
  RuleToolSettings settings;
  settings.defaultVerdict = Verdict::allow;
  EXPECT_EQ(defaultVerdictSentence(settings), "No rule matched. Default verdict Allow applied.");
  settings.travelMode = true;
  EXPECT_EQ(defaultVerdictSentence(settings), "No rule matched. Default verdict Deny applied.");
}

TEST(ConnectionTexts, CountsAndPlurals) {
  EXPECT_EQ(shownOfTotalText(0, 0), "0 of 0 connections");
  EXPECT_EQ(shownOfTotalText(12, 1234), "12 of 1,234 connections");
  EXPECT_EQ(groupedNumber(1234567), "1,234,567");
  EXPECT_EQ(exportedAllowRulesMessage(1), "Wrote 1 allow rule from the shown connections.");
  EXPECT_EQ(exportedAllowRulesMessage(2), "Wrote 2 allow rules from the shown connections.");
  EXPECT_EQ(connectionsAndServersText(1, 1), "1 connection, 1 server");
  EXPECT_EQ(connectionsAndServersText(3, 2), "3 connections, 2 servers");
}

TEST(MapWeightsTest, PresetsJitterAndCurve) {
  EXPECT_EQ(&MapWeights::forAppearance(true, true), &MapWeights::increasedContrast);
  EXPECT_EQ(&MapWeights::forAppearance(true, false), &MapWeights::light);
  EXPECT_EQ(&MapWeights::forAppearance(false, false), &MapWeights::dark);
  EXPECT_DOUBLE_EQ(MapWeights::light.ringAlpha, 0.46);
  EXPECT_DOUBLE_EQ(MapWeights::jitter(""), 0.381);
  EXPECT_DOUBLE_EQ(MapWeights::jitter("a"), 0.67);
  const MapPoint bent = curveControlPoint({0, 0}, {10, 0}, {5, 5});
  EXPECT_DOUBLE_EQ(bent.x, 5);
  EXPECT_DOUBLE_EQ(bent.y, -1.4);
  // Coinciding ends have no direction, so no normal: the control point is the point itself, and
  // the length floor of 1 keeps it finite.
  EXPECT_EQ(curveControlPoint({3, 3}, {3, 3}, {0, 0}), (MapPoint{3, 3}));
  const MapPoint away = curveControlPoint({0, 0}, {10, 0}, {5, -5});
  EXPECT_DOUBLE_EQ(away.y, 1.4);
}

}  // namespace
}  // namespace corvane
