// The Apps section's pure parts: list rows in both modes, the search, the arrow keys and the first
// selection; server rows with the coverage that enables their menu; the rules column's rows, its
// empty text and the rule "New Rule..." opens.

#include <gtest/gtest.h>

#include "corvane/app/appsview/AppListRows.hpp"
#include "corvane/app/appsview/ProgramRuleRows.hpp"
#include "corvane/app/appsview/ServerRows.hpp"
#include "corvane/app/connections/RulesFromConnections.hpp"

namespace corvane {
namespace {

const Date moment = Date::fromUnix(1'800'000'000);

FlowEvent flow(const std::string& path, const std::string& host, std::uint16_t port, Verdict verdict,
               std::optional<std::string> identifier = std::nullopt, std::optional<std::string> team = std::nullopt) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = moment;
  event.app.path = path;
  event.app.signingIdentifier = std::move(identifier);
  event.app.teamIdentifier = std::move(team);
  event.remote.address = "198.51.100.7";
  event.remote.hostname = host;
  event.remote.port = port;
  event.verdict = verdict;
  return event;
}

Rule rule(AppMatcher app, Verdict action, std::optional<HostMatcher> host = {}, std::optional<std::uint16_t> port = {},
          bool enabled = true) {
  Rule made;
  made.id = Uuid::random();
  made.app = std::move(app);
  made.action = action;
  made.host = std::move(host);
  made.port = port;
  made.createdAt = moment - 100;
  made.enabled = enabled;
  return made;
}

TEST(AppListRow, SaysCountsInTheModesWordsAndTheAccessibleNameInFixedWords) {
  const std::vector<AppSummary> apps = AppSummary::build({
      flow("/usr/bin/curl", "example.org", 443, Verdict::allow),
      flow("/usr/bin/curl", "example.org", 80, Verdict::deny),
      flow("/usr/bin/curl", "deb.debian.org", 80, Verdict::deny),
  });
  ASSERT_EQ(apps.size(), 1u);
  const AppListRow simple = appListRow(apps[0], Verdict::deny, false, nullptr);
  EXPECT_EQ(simple.key, "path:/usr/bin/curl");
  EXPECT_EQ(simple.name, "curl");
  EXPECT_EQ(simple.summary, "3 connections, 2 servers");
  EXPECT_EQ(simple.deniedText, "2");
  EXPECT_EQ(simple.deniedHelp, "2 blocked");
  EXPECT_EQ(simple.verdict, static_cast<int>(Verdict::deny));
  EXPECT_EQ(simple.verdictHelp, "App rule: Deny");
  EXPECT_EQ(simple.accessibleName, "curl, 3 connections, 2 blocked, app rule Deny");

  const AppListRow geek = appListRow(apps[0], std::nullopt, true, nullptr);
  EXPECT_EQ(geek.summary, "3 flows, 2 hosts");
  EXPECT_EQ(geek.deniedHelp, "2 denied");
  EXPECT_EQ(geek.verdict, -1);
  EXPECT_EQ(geek.verdictHelp, "App rule: none");
  EXPECT_EQ(geek.accessibleName, "curl, 3 connections, 2 blocked, app rule none");
}

TEST(AppListRow, AProgramWithoutDeniedFlowsShowsNoCountButSaysZeroBlocked) {
  const auto apps = AppSummary::build({flow("/usr/bin/wget", "ftp.gnu.org", 443, Verdict::allow)});
  const AppListRow row = appListRow(apps[0], Verdict::allow, false, nullptr);
  EXPECT_EQ(row.deniedText, "");
  EXPECT_EQ(row.summary, "1 connection, 1 server");
  EXPECT_EQ(appListRow(apps[0], Verdict::allow, true, nullptr).summary, "1 flow, 1 host");
  EXPECT_EQ(row.accessibleName, "wget, 1 connection, 0 blocked, app rule Allow");
}

TEST(AppsMatching, SearchesDisplayNamesAndSigningIdentifiersInAnyCaseButNotFoldersOrTeams) {
  const auto apps = AppSummary::build({
      flow("/usr/lib/firefox-esr/firefox-esr", "mozilla.org", 443, Verdict::allow, "deb.firefox-esr.firefox-esr",
           "MOZTEAM"),
      flow("/usr/bin/thunderbird", "imap.example.net", 993, Verdict::allow),
      flow("/opt/spotify/spotify", "spclient.wg.spotify.com", 443, Verdict::allow, "com.spotify.client"),
  });
  ASSERT_EQ(apps.size(), 3u);
  const auto names = [&](std::string_view query) {
    std::vector<std::string> found;
    for (const std::size_t index : appsMatching(apps, query, nullptr))
      found.push_back(appListRow(apps[index], {}, false, nullptr).name);
    return found;
  };
  EXPECT_EQ(names("").size(), 3u);
  EXPECT_EQ(names("THUNDER"), std::vector<std::string>{"thunderbird"});
  EXPECT_EQ(names("com.spotify"), std::vector<std::string>{"spotify"});  // in the signing identifier only
  EXPECT_TRUE(names("/opt").empty());                                    // the folder of a path
  EXPECT_TRUE(names("mozteam").empty());                                 // a team identifier
  EXPECT_TRUE(names(" thunderbird").empty());                            // taken as typed
}

TEST(MovedSelection, ArrowKeysStepFromTheSelectionAndHoldAtTheEnds) {
  const std::vector<std::string> keys{"a", "b", "c"};
  struct Case {
    std::optional<std::string> from;
    int delta;
    std::string to;
  };
  const Case cases[] = {
      {std::nullopt, -1, "a"}, {std::nullopt, 1, "a"}, {"gone", 1, "a"}, {"a", -1, "a"},
      {"a", 1, "b"},           {"b", -1, "a"},         {"c", 1, "c"},    {"b", 1, "c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(movedSelection(keys, c.from, c.delta), c.to) << c.from.value_or("none") << " " << c.delta;
  }
  EXPECT_EQ(movedSelection({}, std::nullopt, 1), std::nullopt);
}

TEST(InitialSelection, TakesTheDemoProgramByNameElseTheFirst) {
  const std::vector<std::string> keys{"path:/usr/bin/curl", "path:/usr/bin/thunderbird"};
  const std::vector<std::string> names{"curl", "thunderbird"};
  EXPECT_EQ(initialSelection(keys, names, "thunderbird"), keys[1]);
  EXPECT_EQ(initialSelection(keys, names, "Thunderbird"), keys[0]);  // exactly equal only
  EXPECT_EQ(initialSelection(keys, names, std::nullopt), keys[0]);
  EXPECT_EQ(initialSelection({}, {}, "curl"), std::nullopt);
}

struct CoverageCase {
  const char* name;
  std::vector<Rule> rules;
  bool allowEnabled;
  bool denyEnabled;
  bool showsRemove;
};

TEST(ServerRow, TheMenuFollowsOnlyTheProgramsEnabledRuleForExactlyThatHost) {
  const AppMatcher program = AppMatcher::signedBy("deb.thunderbird.thunderbird");
  const HostMatcher host = HostMatcher::exact("imap.example.net");
  const auto apps = AppSummary::build(
      {flow("/usr/bin/thunderbird", "imap.example.net", 993, Verdict::deny, "deb.thunderbird.thunderbird")});
  const std::vector<CoverageCase> cases = {
      {"no rule", {}, true, true, false},
      {"allow", {rule(program, Verdict::allow, host)}, false, true, true},
      {"deny", {rule(program, Verdict::deny, host)}, true, false, true},
      {"disabled", {rule(program, Verdict::allow, host, {}, false)}, true, true, false},
      {"with a port", {rule(program, Verdict::allow, host, 993)}, true, true, false},
      {"prefix", {rule(AppMatcher::signedPrefix("deb.thunderbird"), Verdict::allow, host)}, true, true, false},
      {"other team",
       {rule(AppMatcher::signedBy("deb.thunderbird.thunderbird", "T1"), Verdict::allow, host)},
       true,
       true,
       false},
  };
  for (const CoverageCase& c : cases) {
    const ServerRow row = serverRow(apps[0].hosts[0], 1, program, c.rules, false);
    EXPECT_EQ(row.allowEnabled, c.allowEnabled) << c.name;
    EXPECT_EQ(row.denyEnabled, c.denyEnabled) << c.name;
    EXPECT_EQ(row.showsRemove, c.showsRemove) << c.name;
    // The mark and the bar follow the flows, whatever the rules.
    EXPECT_EQ(row.verdict, static_cast<int>(Verdict::deny)) << c.name;
  }
}

TEST(ServerRow, WordsAndPortsFollowTheMode) {
  const auto apps = AppSummary::build({
      flow("/usr/bin/curl", "example.org", 443, Verdict::allow),
      flow("/usr/bin/curl", "example.org", 443, Verdict::allow),
      flow("/usr/bin/curl", "example.org", 80, Verdict::allow),
  });
  const HostSummary& host = apps[0].hosts[0];
  const ServerRow simple = serverRow(host, 3, AppMatcher::path("/usr/bin/curl"), {}, false);
  EXPECT_EQ(simple.portsText, "");
  EXPECT_EQ(simple.countText, "3");
  EXPECT_EQ(simple.menuHelp, "Allow or block example.org");
  EXPECT_EQ(simple.menuAccessibleName, "Rules for example.org");
  EXPECT_EQ(simple.allowTitle, "Allow example.org");
  EXPECT_EQ(simple.denyTitle, "Block example.org");
  EXPECT_EQ(simple.removeTitle, "Remove Rule for example.org");
  EXPECT_DOUBLE_EQ(simple.share, 1.0);
  const ServerRow geek = serverRow(host, 3, AppMatcher::path("/usr/bin/curl"), {}, true);
  EXPECT_EQ(geek.portsText, "80, 443");
  EXPECT_EQ(geek.menuHelp, "Allow or deny example.org");
  EXPECT_EQ(geek.denyTitle, "Deny example.org");
}

TEST(ServerRow, BarsShareOneScaleWithATwoPointFloor) {
  std::vector<HostSummary> hosts(2);
  hosts[0].count = 1000;
  hosts[1].count = 1;
  EXPECT_DOUBLE_EQ(serverScale(hosts), 1000);
  EXPECT_DOUBLE_EQ(serverScale({}), 1);
  hosts[0].count = 0;
  hosts[1].count = 0;
  EXPECT_DOUBLE_EQ(serverScale(hosts), 1);
  EXPECT_DOUBLE_EQ(serverBarWidth(1.0, 300), 300);
  EXPECT_DOUBLE_EQ(serverBarWidth(1.0 / 1000, 1999), 2);
  EXPECT_DOUBLE_EQ(serverBarWidth(0.5, 300), 150);
}

TEST(ServerRow, SettingAndRemovingAHostRuleKeepsTheOtherRulesInOrder) {
  const AppMatcher program = AppMatcher::path("/usr/bin/curl");
  const Rule other = rule(AppMatcher::any(), Verdict::deny, HostMatcher::suffix("tracker.example"));
  const Rule allow = rule(program, Verdict::allow, HostMatcher::exact("example.org"));
  const Rule withPort = rule(program, Verdict::allow, HostMatcher::exact("example.org"), 443);
  const Rule last = rule(program, Verdict::deny);
  const std::vector<Rule> rules{other, allow, withPort, last};
  const std::vector<Rule> blocked = makeRule(Verdict::deny, rules, program, "example.org", moment);
  ASSERT_EQ(blocked.size(), 4u);
  EXPECT_EQ(blocked[0].id, other.id);
  EXPECT_EQ(blocked[1].id, withPort.id);
  EXPECT_EQ(blocked[2].id, last.id);
  EXPECT_EQ(blocked[3].action, Verdict::deny);
  EXPECT_EQ(blocked[3].host, HostMatcher::exact("example.org"));
  const std::vector<Rule> removed = makeRule(std::nullopt, blocked, program, "example.org", moment);
  EXPECT_EQ(removed.size(), 3u);
}

TEST(VerdictTally, CountsFlowsPerVerdict) {
  EXPECT_EQ(verdictTally({}), (VerdictTally{0, 0, 0}));
  const auto events = std::vector<FlowEvent>{flow("/a", "h", 1, Verdict::allow), flow("/a", "h", 1, Verdict::ask),
                                             flow("/a", "h", 1, Verdict::allow)};
  EXPECT_EQ(verdictTally(events), (VerdictTally{2, 0, 1}));
}

TEST(ProgramRuleRow, GeekRowsCarryTheDetailLineSimpleRowsOnlyTheirWords) {
  const Rule wide = rule(AppMatcher::path("/usr/bin/curl"), Verdict::deny);
  const ProgramRuleRow geek = programRuleRow(wide, moment, false);
  EXPECT_EQ(geek.tagTitle, "Deny");
  EXPECT_EQ(geek.hostText, "Any host");
  EXPECT_EQ(geek.portText, "port any, any, ");
  EXPECT_EQ(geek.expiryText, "expires never");
  EXPECT_EQ(geek.expiryTone, Tone::Tertiary);
  EXPECT_EQ(geek.specificityText, ", specificity 0");
  EXPECT_FALSE(geek.dimmed);
  const ProgramRuleRow simple = programRuleRow(wide, moment, true);
  EXPECT_EQ(simple.tagTitle, "Block");
  EXPECT_EQ(simple.hostText, "Any server");
  EXPECT_EQ(simple.portText, "");
  EXPECT_EQ(simple.expiryText, "");

  Rule full = rule(AppMatcher::path("/usr/bin/curl"), Verdict::allow, HostMatcher::suffix("debian.org"), 443);
  full.transport = TransportProtocol::tcp;
  const ProgramRuleRow seven = programRuleRow(full, moment, false);
  EXPECT_EQ(seven.hostText, "*.debian.org");
  EXPECT_EQ(seven.portText, "port 443, TCP, ");
  EXPECT_EQ(seven.specificityText, ", specificity 7");
  Rule portOnly = rule(AppMatcher::path("/usr/bin/curl"), Verdict::ask, {}, 53);
  EXPECT_EQ(programRuleRow(portOnly, moment, false).specificityText, ", specificity 2");
}

TEST(ProgramRuleRow, ExpiryColoursAndDimming) {
  struct Case {
    std::optional<double> expiresIn;
    bool enabled;
    Tone tone;
    bool dimmed;
  };
  const Case cases[] = {
      {3 * 3600, true, Tone::Amber, false}, {7 * 3600, true, Tone::Primary, false},      {-60, true, Tone::Red, true},
      {0, true, Tone::Red, true},           {std::nullopt, false, Tone::Tertiary, true},
  };
  for (const Case& c : cases) {
    Rule made = rule(AppMatcher::path("/usr/bin/curl"), Verdict::allow);
    made.enabled = c.enabled;
    if (c.expiresIn) made.expiresAt = moment + *c.expiresIn;
    const ProgramRuleRow row = programRuleRow(made, moment, false);
    EXPECT_EQ(row.expiryTone, c.tone) << c.expiresIn.value_or(-1);
    EXPECT_EQ(row.dimmed, c.dimmed) << c.expiresIn.value_or(-1);
  }
  Rule expired = rule(AppMatcher::path("/usr/bin/curl"), Verdict::allow);
  expired.expiresAt = moment - 7200;
  EXPECT_EQ(programRuleRow(expired, moment, false).expiryText.rfind("expires expired ", 0), 0u);
}

TEST(ProgramRules, TheEmptyTextNamesTheVerdictThatAppliesInGeekMode) {
  FilterSettings settings;
  settings.defaultVerdict = Verdict::allow;
  settings.travelMode = true;
  EXPECT_EQ(noProgramRulesText(true, settings), "No rules match this app. The default verdict Deny applies.");
  EXPECT_EQ(noProgramRulesText(false, settings), "Corvane asks you, or uses the default, when this app connects.");
  settings.travelMode = false;
  settings.defaultVerdict = Verdict::ask;
  EXPECT_EQ(noProgramRulesText(true, settings), "No rules match this app. The default verdict Ask applies.");
  settings.networkLock = true;
  EXPECT_EQ(noProgramRulesText(true, settings), "No rules match this app. The default verdict Deny applies.");
}

TEST(ProgramRules, ANewRuleIsAnEnabledAllowForExactlyTheProgram) {
  AppIdentity signedNoTeam;
  signedNoTeam.signingIdentifier = "deb.curl.curl";
  signedNoTeam.path = "/usr/bin/curl";
  const Rule made = newProgramRule(signedNoTeam, moment);
  EXPECT_EQ(made.app, AppMatcher::signedBy("deb.curl.curl"));
  EXPECT_EQ(made.action, Verdict::allow);
  EXPECT_TRUE(made.enabled);
  EXPECT_FALSE(made.host || made.port || made.transport || made.expiresAt);
  AppIdentity bare;
  bare.path = "/home/alex/.local/bin/node";
  EXPECT_EQ(newProgramRule(bare, moment).app, AppMatcher::path("/home/alex/.local/bin/node"));
  EXPECT_NE(newProgramRule(bare, moment).id, newProgramRule(bare, moment).id);
}

TEST(ServerRows, EachVerdictDrawsTheShareBarInItsTone) {
  EXPECT_EQ(serverBarTone(Verdict::deny), Tone::Red);
  EXPECT_EQ(serverBarTone(Verdict::ask), Tone::AmberMark);
  EXPECT_EQ(serverBarTone(Verdict::allow), Tone::Selection);
}

}  // namespace
}  // namespace corvane
