// The usage chart's columns and total, the top-traffic bars, the busiest lists and the counters.

#include <gtest/gtest.h>

#include "corvane/app/overview/DecisionGroups.hpp"
#include "corvane/app/overview/OverviewCards.hpp"
#include "corvane/app/traffic/DataBudget.hpp"

namespace corvane {
namespace {

std::vector<ThroughputMonitor::DailyDataPoint> days(std::vector<std::pair<double, double>> downUp) {
  std::vector<ThroughputMonitor::DailyDataPoint> points;
  for (std::size_t at = 0; at < downUp.size(); ++at) {
    points.push_back({.id = "day" + std::to_string(at), .up = downUp[at].second, .down = downUp[at].first});
  }
  return points;
}

TEST(DataUsage, TrafficOnlyTodayGivesThirtyColumnsWithTodaysTotal) {
  std::vector<std::pair<double, double>> month(29, {0, 0});
  month.push_back({1.5e9, 2e8});
  const DataUsage usage = dataUsage(days(month), true);
  ASSERT_EQ(usage.columns.size(), 30u);
  EXPECT_EQ(usage.columns[0].downFraction + usage.columns[0].upFraction, 0);
  EXPECT_DOUBLE_EQ(usage.columns[29].downFraction + usage.columns[29].upFraction, 1.0);
  EXPECT_EQ(usage.totalText, formatByteCount(1.7e9));
  EXPECT_EQ(usage.summary, formatByteCount(1.5e9) + " down, " + formatByteCount(2e8) + " up over 30 days");
  EXPECT_TRUE(usage.emptyText.empty());
}

TEST(DataUsage, FiveBytesUpAloneStillChartAndNothingSaysWhyByTheFreshFlag) {
  const DataUsage five = dataUsage(days({{0, 0}, {0, 5}}), false);
  EXPECT_EQ(five.totalText, formatByteCount(5));
  EXPECT_DOUBLE_EQ(five.columns[1].upFraction, 1.0);
  EXPECT_EQ(dataUsage(days({{0, 0}}), true).emptyText, cards::collecting);
  EXPECT_EQ(dataUsage(days({{0, 0}}), false).emptyText, cards::usageOff);
  EXPECT_TRUE(dataUsage(days({{0, 0}}), false).totalText.empty());
}

TEST(TrafficBars, PartsAreFractionsOfThePeakTotal) {
  const std::vector<TrafficRankRow> rows = {{.id = "a", .name = "firefox", .down = 300, .up = 100},
                                            {.id = "b", .name = "", .path = "/usr/bin/curl", .down = 0, .up = 40}};
  const std::vector<BarRow> bars = trafficBarRows(rows, nullptr);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].title, "firefox");
  EXPECT_DOUBLE_EQ(bars[0].downFraction, 0.75);
  EXPECT_DOUBLE_EQ(bars[0].upFraction, 0.25);
  EXPECT_EQ(bars[1].title, "curl");
  EXPECT_DOUBLE_EQ(bars[1].upFraction, 0.1);
  EXPECT_EQ(bars[1].downFraction, 0);
  // Below one byte a second the peak is 1, so tiny rates stay tiny.
  const std::vector<TrafficRankRow> tiny = {{.id = "a", .name = "x", .down = 0.5}};
  EXPECT_DOUBLE_EQ(trafficBarRows(tiny, nullptr)[0].downFraction, 0.5);
}

FlowEvent flow(const std::string& program, const std::string& host, Verdict verdict) {
  FlowEvent event;
  event.id = Uuid::random();
  event.app.path = "/usr/bin/" + program;
  event.remote.address = "192.0.2.1";
  event.remote.hostname = host;
  event.verdict = verdict;
  return event;
}

TEST(BusiestLists, ProgramsAreCountedWithTheirSplitAndScaledByTheLargest) {
  const std::vector<FlowEvent> events = {
      flow("curl", "a.example", Verdict::deny), flow("firefox", "b.example", Verdict::allow),
      flow("firefox", "a.example", Verdict::ask), flow("firefox", "c.example", Verdict::allow),
      flow("curl", "a.example", Verdict::allow)};
  const std::vector<AppSummary> summaries = AppSummary::build(events);
  const std::vector<TopCount> top = topPrograms(summaries, 6);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], (TopCount{"path:/usr/bin/firefox", 3, 0, 1}));
  EXPECT_EQ(top[1], (TopCount{"path:/usr/bin/curl", 2, 1, 0}));
  const std::vector<CountRow> rows = countRows(top, summaries, nullptr);
  EXPECT_EQ(rows[0].title, "firefox");
  EXPECT_EQ(rows[0].allowed, 2);
  EXPECT_DOUBLE_EQ(rows[0].fraction, 1.0);
  EXPECT_EQ(rows[1].title, "curl");
  EXPECT_DOUBLE_EQ(rows[1].fraction, 2.0 / 3);
  EXPECT_EQ(topPrograms(summaries, 1).size(), 1u);
  // Hosts have no summary: their key is their title.
  const std::vector<CountRow> hosts = countRows(TopCount::topHosts(events, 6), {}, nullptr);
  EXPECT_EQ(hosts[0].title, "a.example");
  EXPECT_EQ(hosts[0].count, 3);

  const InstrumentCounts counts = instrumentCounts(events);
  EXPECT_EQ(counts,
            (InstrumentCounts{.connections = 5, .allowed = 3, .asked = 1, .denied = 1, .programs = 2, .hosts = 3}));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(DecisionGroups, AppsSplitByWholeAppVerdictUndecidedFirstWithTheirCountsAndLimit) {
  std::vector<FlowEvent> events;
  const auto add = [&](const std::string& program, const std::string& host, Verdict verdict) {
    events.push_back(flow(program, host, verdict));
    events.back().date = Date{1000};
  };
  add("curl", "a.example", Verdict::deny);
  add("curl", "b.example", Verdict::allow);
  add("firefox", "a.example", Verdict::allow);
  for (int n = 0; n < 3; ++n) add("tool" + std::to_string(n), "c.example", Verdict::ask);
  const std::vector<AppSummary> apps = AppSummary::build(events);
  const auto verdict = [](const AppIdentity& app) -> std::optional<Verdict> {
    if (app.path == "/usr/bin/firefox") return Verdict::allow;
    if (app.path == "/usr/bin/tool1") return Verdict::ask;  // ask is no decision
    return std::nullopt;
  };
  const std::vector<DecisionGroup> groups = decisionGroups(apps, verdict, 3, Date{1060}, nullptr);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].title, "No decision yet");
  EXPECT_EQ(groups[0].detail, "4 apps, Corvane asks each time");
  EXPECT_EQ(groups[0].rows.size(), 3u);
  EXPECT_EQ(groups[0].showAll, "Show all 4 in Apps");
  EXPECT_EQ(groups[1].title, "Decided");
  EXPECT_EQ(groups[1].detail, "1 app");
  EXPECT_TRUE(groups[1].showAll.empty());
  ASSERT_EQ(groups[1].rows.size(), 1u);
  EXPECT_EQ(groups[1].rows[0].name, "firefox");
  EXPECT_EQ(groups[1].rows[0].verdict, Verdict::allow);
  EXPECT_TRUE(groups[1].rows[0].isUnsigned);
  const std::vector<AppSummary> curl = AppSummary::build(std::vector<FlowEvent>(events.begin(), events.begin() + 2));
  EXPECT_EQ(decisionSubtitle(curl[0]), "2 connections to 2 servers, 1 blocked");
  const std::vector<AppSummary> tool = AppSummary::build(std::vector<FlowEvent>(events.end() - 1, events.end()));
  EXPECT_EQ(decisionSubtitle(tool[0]), "1 connection to 1 server");
  EXPECT_TRUE(decisionGroups({}, verdict, 12, Date{0}, nullptr).empty());
  const auto allDecided = [](const AppIdentity&) -> std::optional<Verdict> { return Verdict::deny; };
  const auto only = decisionGroups(apps, allDecided, 12, Date{1060}, nullptr);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].title, "Decided");
}

}  // namespace
}  // namespace corvane
