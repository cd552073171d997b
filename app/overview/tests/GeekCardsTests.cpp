// The geek dashboard's own figures: the strip's cells, the pulse legend, the throughput scale,
// the recent denials with their deciding rule and the data per app.

#include <gtest/gtest.h>

#include "corvane/app/overview/GeekCards.hpp"
#include "corvane/app/traffic/DataBudget.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

const Date now{800'000'000};

FlowEvent flow(const std::string& program, const std::string& host, Verdict verdict, double age = 0) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = now - age;
  event.app.path = "/usr/bin/" + program;
  event.remote.address = "198.51.100.7";
  if (!host.empty()) event.remote.hostname = host;
  event.remote.port = 993;
  event.verdict = verdict;
  return event;
}

Rule rule(AppMatcher app, std::optional<HostMatcher> host, Verdict action, bool enabled = true,
          std::optional<Date> expires = std::nullopt) {
  Rule made;
  made.id = Uuid::random();
  made.app = std::move(app);
  made.host = std::move(host);
  made.action = action;
  made.enabled = enabled;
  made.expiresAt = expires;
  return made;
}

TEST(InstrumentCells, CountTheLogSharesRulesAndTheDefaultThatHolds) {
  const std::vector<FlowEvent> events = {flow("curl", "a", Verdict::allow), flow("curl", "b", Verdict::allow),
                                         flow("mail", "c", Verdict::deny)};
  // Five rules: one disabled, one expired at this very moment, three that hold.
  const std::vector<Rule> rules = {rule(AppMatcher::any(), std::nullopt, Verdict::allow),
                                   rule(AppMatcher::any(), std::nullopt, Verdict::allow, false),
                                   rule(AppMatcher::any(), std::nullopt, Verdict::allow, true, now),
                                   rule(AppMatcher::any(), std::nullopt, Verdict::deny, true, now + 1),
                                   rule(AppMatcher::any(), std::nullopt, Verdict::ask)};
  FilterSettings settings;
  settings.defaultVerdict = Verdict::ask;
  const auto cells = instrumentCells(
      {.events = events, .capacity = 500, .waiting = 2, .rules = rules, .settings = settings, .now = now});
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0], (InstrumentCellText{"Connections", "3", "in log, capacity 500", Tone::Primary, true}));
  EXPECT_EQ(cells[1], (InstrumentCellText{"Allowed", "2", "66% of all", Tone::Accent}));
  EXPECT_EQ(cells[2], (InstrumentCellText{"Denied", "1", "33% of all", Tone::Red}));
  EXPECT_EQ(cells[3], (InstrumentCellText{"Asked", "0", "2 waiting", Tone::Amber}));
  EXPECT_EQ(cells[4], (InstrumentCellText{"Active rules", "3", "2 disabled or expired", Tone::Primary}));
  EXPECT_EQ(cells[5], (InstrumentCellText{"Default", "Ask", "for unmatched flows", Tone::Amber}));

  const auto empty = instrumentCells({.capacity = 1500, .settings = settings, .now = now});
  EXPECT_EQ(empty[0].value, "0");
  EXPECT_EQ(empty[0].detail, "in log, capacity 1,500");
  EXPECT_EQ(empty[1].detail, "no flows");
  EXPECT_EQ(empty[2].detail, "no flows");
}

TEST(InstrumentCells, NetworkLockForcesDenyBeforeTravelMode) {
  struct Case {
    bool lock, travel;
    Verdict fallback;
    std::string value, detail;
    Tone tint;
  };
  for (const Case& c : std::vector<Case>{{true, true, Verdict::allow, "Deny", "forced by Network Lock", Tone::Red},
                                         {false, true, Verdict::allow, "Deny", "forced by Travel Mode", Tone::Red},
                                         {false, false, Verdict::allow, "Allow", "for unmatched flows", Tone::Accent},
                                         {false, false, Verdict::deny, "Deny", "for unmatched flows", Tone::Red}}) {
    FilterSettings settings;
    settings.networkLock = c.lock;
    settings.travelMode = c.travel;
    settings.defaultVerdict = c.fallback;
    const InstrumentCellText cell = instrumentCells({.settings = settings, .now = now})[5];
    EXPECT_EQ(cell.value, c.value);
    EXPECT_EQ(cell.detail, c.detail);
    EXPECT_EQ(cell.tint, c.tint);
  }
}

TEST(GroupedCount, GroupsThousands) {
  EXPECT_EQ(groupedCount(0), "0");
  EXPECT_EQ(groupedCount(999), "999");
  EXPECT_EQ(groupedCount(1204), "1,204");
  EXPECT_EQ(groupedCount(1234567), "1,234,567");
  EXPECT_EQ(groupedCount(-1000), "-1,000");
}

TEST(PulseLegend, CountsOnlyTheLastHourWithAnEventOfExactlyAnHourLeftOut) {
  const std::vector<FlowEvent> events = {flow("a", "h", Verdict::allow, 3599), flow("a", "h", Verdict::allow, 3600),
                                         flow("a", "h", Verdict::deny, 10), flow("a", "h", Verdict::ask, 0),
                                         flow("a", "h", Verdict::deny, 7200)};
  EXPECT_EQ(pulseLegend(events, now), (PulseLegend{.allowed = 1, .asked = 1, .denied = 1}));
  EXPECT_EQ(pulseLegend(events, now + 7200), PulseLegend{});
}

TEST(ThroughputCard, AutoscaleFollowsThePeakAboveAFloorAndOffHoldsOneMegabyte) {
  EXPECT_EQ(throughputCardTop(true, 400), 1000);
  EXPECT_EQ(throughputCardTop(true, 1000), 1000);
  EXPECT_EQ(throughputCardTop(true, 5'000'000), 5'000'000);
  EXPECT_EQ(throughputCardTop(false, 3'000'000), 1'000'000);
}

TEST(RecentDenials, TheSixNewestDenialsEachWithTheRuleThatDecidesNow) {
  std::vector<FlowEvent> events;
  for (int i = 0; i < 9; ++i) events.push_back(flow("mail", "imap" + std::to_string(i) + ".example", Verdict::deny, i));
  events.insert(events.begin() + 2, flow("curl", "x.example", Verdict::allow));
  const std::vector<FlowEvent> denied = recentDenied(events, geek::denialLimit);
  ASSERT_EQ(denied.size(), 6u);
  EXPECT_EQ(*denied[0].remote.hostname, "imap0.example");
  EXPECT_EQ(*denied[5].remote.hostname, "imap5.example");

  const Rule blockMail = rule(AppMatcher::path("/usr/bin/mail"), HostMatcher::exact("imap0.example"), Verdict::deny);
  RuleEngineSettings shaping;
  shaping.defaultVerdict = Verdict::deny;
  const TieredRuleEngine engine = makeRuleEngine({}, {blockMail}, shaping);
  const DenialRow matched = denialRow(denied[0], engine, "14:03:27", nullptr);
  EXPECT_EQ(matched.rule, summaryLine(blockMail));
  EXPECT_EQ(matched.host, "imap0.example");
  EXPECT_EQ(matched.port, ":993");
  EXPECT_EQ(matched.accessible, "mail to imap0.example port 993, denied at 14:03:27");
  // A denial no rule decides any more (deleted or changed since) names the default verdict.
  EXPECT_EQ(denialRow(denied[1], engine, "t", nullptr).rule, "default verdict");

  // Without a host name the address stands in, on the line and when spoken.
  FlowEvent bare = flow("mail", "", Verdict::deny);
  const DenialRow address = denialRow(bare, engine, "t", nullptr);
  EXPECT_EQ(address.host, "198.51.100.7");
  EXPECT_EQ(address.accessible, "mail to 198.51.100.7 port 993, denied at t");
  EXPECT_TRUE(recentDenied(std::vector<FlowEvent>{flow("a", "h", Verdict::allow)}, 6).empty());
}

TEST(DataPerApp, TheSixLargestScaledByTheFirstWithASliverForTinyOnes) {
  std::vector<AppDataTotal> totals;
  // Named by the path, as the desktop names it (no entry here: its file).
  totals.push_back({.id = "big", .name = "big", .path = "/usr/bin/Big", .up = 0, .down = 2e9});
  for (int i = 0; i < 9; ++i) {
    totals.push_back({.id = "p" + std::to_string(i),
                      .name = "",
                      .path = "/usr/bin/p" + std::to_string(i),
                      .up = 1000,
                      .down = 1000});
  }
  const DataPerApp data = dataPerApp(totals, true, nullptr);
  ASSERT_EQ(data.rows.size(), 6u);
  EXPECT_DOUBLE_EQ(data.rows[0].downFraction, 1.0);
  EXPECT_EQ(data.rows[1].name, "p0");
  EXPECT_EQ(data.rows[1].total, formatByteCount(2000));
  EXPECT_GT(data.rows[1].downFraction, 0);
  EXPECT_EQ(data.rows[0].accessible,
            "Big, " + formatByteCount(2e9) + " total, down " + formatByteCount(2e9) + ", up " + formatByteCount(0));
  EXPECT_TRUE(data.emptyText.empty());

  EXPECT_EQ(dataPerApp({}, true, nullptr).emptyText, "Collecting usage, give it a moment.");
  EXPECT_EQ(dataPerApp({}, false, nullptr).emptyText, geek::dataPerAppOff);
}

}  // namespace
}  // namespace corvane
