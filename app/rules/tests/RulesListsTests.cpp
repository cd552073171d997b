#include <gtest/gtest.h>

#include "RulesTestSupport.hpp"
#include "corvane/app/rules/RulesLists.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

const Date now = Date::fromUnix(1'800'000'000);

FlowEvent flow(std::string identifier, std::string host, std::uint16_t port, Date date,
               TransportProtocol transport = TransportProtocol::tcp) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = date;
  event.app.signingIdentifier = identifier;
  // Named by its file: a folder named like a bundle names nothing.
  const std::string name = identifier.substr(identifier.rfind('.') + 1);
  event.app.path = "/Applications/" + name + ".app/Contents/MacOS/" + name;
  event.remote.address = "198.51.100.4";
  if (!host.empty()) event.remote.hostname = host;
  event.remote.port = port;
  event.transport = transport;
  return event;
}

using testing::rule;

const TextLess plainLess = [](const std::string& a, const std::string& b) { return a < b; };

TEST(RulesTableColumnsTest, AppAndHostShareWhatTheFixedColumnsLeaveNeverBelowTheirFloor) {
  struct Case {
    double tableWidth;
    double app;
    double host;
  };
  // 512 fixed, 24 padding and 10 gaps of 4: 1000 leaves 424; a narrow table keeps the 250 floor.
  const Case cases[] = {{1000, 424 * 0.52, 424 * 0.48}, {826, 250 * 0.52, 250 * 0.48}, {300, 130, 120}, {0, 130, 120}};
  for (const Case& c : cases) {
    const auto columns = rulesTableColumns(c.tableWidth);
    ASSERT_EQ(columns.size(), rulesTableColumnCount);
    EXPECT_DOUBLE_EQ(columns[3].width, c.app) << c.tableWidth;
    EXPECT_DOUBLE_EQ(columns[4].width, c.host) << c.tableWidth;
    double fixed = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i != 3 && i != 4) fixed += columns[i].width;
      EXPECT_EQ(columns[i].trailing, i == 5 || i == 9) << "only Port and Hits align right, column " << i;
    }
    EXPECT_DOUBLE_EQ(fixed, 512);
  }
  EXPECT_DOUBLE_EQ(rulesTableColumns(1000)[0].width, 36);
  EXPECT_DOUBLE_EQ(rulesTableColumns(1000)[2].width, 128);
}

TEST(TestPortTest, ReadsOnlyPlainDecimalNumbers) {
  const std::vector<std::pair<std::string, std::uint16_t>> cases = {{"443", 443}, {"+443", 443}, {"", 0},
                                                                    {"44a", 0},   {" 443", 0},   {"65535", 65535},
                                                                    {"65536", 0}, {"-1", 0},     {"+", 0}};
  for (const auto& [text, port] : cases) EXPECT_EQ(testPort(text), port) << text;
}

TEST(SeedExampleTest, OpensOnAContestedFlowElseTheNewest) {
  const std::vector<FlowEvent> log = {flow("Newest", "", 53, now, TransportProtocol::other),
                                      flow("Mail", "imap.example.com", 993, now - 10, TransportProtocol::udp)};
  // No rules: nothing is contested, so the newest flow, with its address and TCP for other.
  ExampleState seeded = seededExample({}, log, {}, {}, now);
  EXPECT_EQ(seeded.appKey, appKey(log[0].app));
  EXPECT_EQ(seeded.host, "198.51.100.4");
  EXPECT_EQ(seeded.port, "53");
  EXPECT_EQ(seeded.transport, TransportProtocol::tcp);

  const std::vector<Rule> rules = {
      rule(AppMatcher::signedBy("Mail"), Verdict::allow),
      rule(AppMatcher::signedBy("Mail"), Verdict::deny, HostMatcher::exact("imap.example.com"))};
  seeded = seededExample({}, log, rules, {}, now);
  EXPECT_EQ(seeded.appKey, appKey(log[1].app));
  EXPECT_EQ(seeded.host, "imap.example.com");
  EXPECT_EQ(seeded.transport, TransportProtocol::udp);

  ExampleState chosen;
  chosen.appKey = "path:/bin/x";
  EXPECT_EQ(seededExample(chosen, log, rules, {}, now), chosen) << "a chosen program is kept";
  EXPECT_EQ(seededExample({}, {}, rules, {}, now), ExampleState{});
}

TEST(ExampleProbeTest, NeedsAProgramStillInTheLog) {
  const std::vector<FlowEvent> log = {flow("Mail", "imap.example.com", 993, now)};
  const auto apps = seenApps(log, nullptr);
  ExampleState state;
  EXPECT_FALSE(exampleProbe(state, apps));
  state.appKey = apps[0].key;
  state.port = "x";
  auto probe = exampleProbe(state, apps);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->port, 0);
  const auto result = ConnectionTest::run(*probe, {}, {}, now);
  EXPECT_EQ(exampleHeaderLine(result, *probe), ":0 tcp");
}

TEST(PrecedenceTextsTest, LadderSentencesFollowTheSettings) {
  FilterSettings settings;
  settings.defaultVerdict = Verdict::ask;
  EXPECT_EQ(defaultVerdictSentence(settings),
            "The default verdict applies, currently Ask. Travel Mode turns Ask and the default into Deny. Network Lock "
            "overrides every step and blocks all.");
  settings.travelMode = true;
  EXPECT_EQ(defaultVerdictSentence(settings),
            "The default verdict applies. Travel Mode is on, so Ask and the default become Deny.");
  settings.networkLock = true;
  EXPECT_EQ(defaultVerdictSentence(settings),
            "The default verdict applies. Network Lock is on and overrides every step.");
  EXPECT_EQ(exactHostSentence(true),
            "Before fields are counted, the exact host wins: mail.example.com beats *.example.com even when the suffix "
            "rule also names a port, and *.mail.example.com beats *.example.com.");
}

TEST(SeenAppsTest, SuggestionsPreferABeginningThenName) {
  const std::vector<FlowEvent> log = {flow("org.b.Zmail", "", 1, now), flow("com.mail.Post", "", 1, now - 1),
                                      flow("com.x.Amail", "", 1, now - 2), flow("com.x.Other", "", 1, now - 3),
                                      flow("com.x.Mailbox", "", 1, now - 4)};
  const auto apps = seenApps(log, nullptr);
  ASSERT_EQ(apps.size(), 5u);
  std::vector<std::string> names;
  for (const auto& app : matchingApps(apps, " MAIL ", 8, plainLess)) names.push_back(app.name);
  // Mailbox begins with the query; the others hold it in the name or, for Post, in the identifier.
  EXPECT_EQ(names, (std::vector<std::string>{"Mailbox", "Amail", "Post", "Zmail"}));
  EXPECT_EQ(matchingApps(apps, "", 2, plainLess).size(), 2u);
}

TEST(RulesListsTest, GeekSearchAndSimpleLists) {
  const Rule mail = rule(AppMatcher::signedBy("com.example.Mail", "TEAMXYZ"), Verdict::allow);
  const Rule blocked = rule(AppMatcher::path("/usr/bin/curl"), Verdict::deny);
  const Rule asked = rule(AppMatcher::any(), Verdict::ask);
  const Rule hosted = rule(AppMatcher::any(), Verdict::deny, HostMatcher::suffix("ads.example"), 443);
  const std::vector<Rule> rules = {mail, blocked, asked, hosted};

  EXPECT_EQ(visibleRules(rules, "teamxyz", true), std::vector<Rule>{mail});
  EXPECT_EQ(visibleRules(rules, "", true).front(), hosted) << "evaluation order";
  EXPECT_TRUE(visibleRules(rules, "  ", true).empty()) << "the search is not trimmed";

  const SimpleLists lists = simpleLists(rules);
  EXPECT_EQ(lists.allowed, std::vector<Rule>{mail});
  EXPECT_EQ(lists.blocked, std::vector<Rule>{blocked});
  EXPECT_EQ(lists.detailed, 2u);
  EXPECT_EQ(detailedNote(1), "1 more detailed rule is (per server or port) visible in Geek mode.");
  EXPECT_EQ(detailedNote(2), "2 more detailed rules are (per server or port) visible in Geek mode.");
  EXPECT_EQ(hitsHelp(1), "1 flow in the current log decided by this rule.");
  EXPECT_EQ(hitsHelp(3), "3 flows in the current log decided by this rule.");
  EXPECT_EQ(hitsHelp(0), "No flow in the current log matched this rule.");
  EXPECT_EQ(deleteItemTitle(1), "Delete Rule");
  EXPECT_EQ(deleteItemTitle(3), "Delete 3 Rules");

  FilterSettings settings;
  settings.travelMode = true;
  settings.networkLock = true;
  EXPECT_EQ(defaultVerdictCaption(settings), "Network Lock cuts everything");
  settings.networkLock = false;
  EXPECT_EQ(defaultVerdictCaption(settings), "Travel Mode forces Deny");
  EXPECT_EQ(noRulesDescription(settings), "Every flow falls through to the default verdict, currently Deny.");
}

}  // namespace
}  // namespace corvane
