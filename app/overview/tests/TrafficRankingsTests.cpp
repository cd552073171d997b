// Host counts and the steady rate order of the overview's ranked lists.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvane/app/overview/TrafficRankings.hpp"

namespace corvane {
namespace {

FlowEvent flow(std::string address, std::optional<std::string> host, Verdict verdict = Verdict::allow) {
  FlowEvent event;
  event.id = Uuid::random();
  event.remote.address = std::move(address);
  event.remote.hostname = std::move(host);
  event.verdict = verdict;
  return event;
}

AppTraffic traffic(std::string name, double down, double up, std::optional<std::string> signing = std::nullopt) {
  return {.bundleName = name,
          .signingIdentifier = std::move(signing),
          .path = "/usr/bin/" + name,
          .upBytesPerSecond = up,
          .downBytesPerSecond = down};
}

TrafficRankRow row(std::string id, double total) {
  return {.id = id, .name = id, .path = "/usr/bin/" + id, .down = total};
}

std::vector<std::string> ids(const std::vector<TrafficRankRow>& rows) {
  std::vector<std::string> out;
  for (const TrafficRankRow& row : rows) out.push_back(row.id);
  return out;
}

TEST(TopHosts, CountsPerHostNameElseAddressWithTheVerdictSplit) {
  const std::vector<FlowEvent> events = {flow("192.0.2.1", "example.org", Verdict::deny),
                                         flow("192.0.2.2", "example.org", Verdict::ask),
                                         flow("192.0.2.3", "example.org"),
                                         flow("203.0.113.9", std::nullopt, Verdict::deny),
                                         flow("203.0.113.9", std::string{}),
                                         flow("198.51.100.4", "b.example")};
  const std::vector<TopCount> counts = TopCount::topHosts(events, 10);
  const std::vector<TopCount> expected = {{"example.org", 3, 1, 1}, {"203.0.113.9", 2, 1, 0}, {"b.example", 1, 0, 0}};
  EXPECT_EQ(counts, expected);
}

TEST(TopHosts, EqualCountsGoByKeyWhicheverCameFirstAndTheLimitCuts) {
  const std::vector<FlowEvent> events = {flow("192.0.2.1", "zeta.example"), flow("192.0.2.2", "alpha.example"),
                                         flow("192.0.2.3", "Mid.example")};
  struct Case {
    std::size_t limit;
    std::vector<std::string> keys;
  };
  for (const Case& c : {Case{0, {}}, Case{2, {"Mid.example", "alpha.example"}},
                        Case{9, {"Mid.example", "alpha.example", "zeta.example"}}}) {
    std::vector<std::string> keys;
    for (const TopCount& count : TopCount::topHosts(events, c.limit)) keys.push_back(count.key);
    EXPECT_EQ(keys, c.keys) << "limit " << c.limit;
  }
  EXPECT_TRUE(TopCount::topHosts({}, 6).empty());
}

TEST(TopHosts, TheLargestCountIsAtLeastOne) {
  EXPECT_EQ(TopCount::largestCount({}), 1);
  const std::vector<TopCount> zeros = {{"a", 0, 0, 0}, {"b", 0, 0, 0}};
  EXPECT_EQ(TopCount::largestCount(zeros), 1);
  const std::vector<TopCount> some = {{"a", 3, 0, 0}, {"b", 7, 0, 0}, {"c", 5, 0, 0}};
  EXPECT_EQ(TopCount::largestCount(some), 7);
}

TEST(RateRows, RatesThatAreNegativeOrNotANumberCountAsZeroAndIdleProgramsDrop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<AppTraffic> programs = {traffic("curl", -5, 40), traffic("idle", 0, 0), traffic("wget", nan, nan),
                                            traffic("firefox", 300, 20, "org.mozilla.firefox")};
  const std::vector<TrafficRankRow> rows = TrafficRankRow::rows(programs, {}, 10, nullptr);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "org.mozilla.firefox");
  EXPECT_EQ(rows[0].total(), 320);
  EXPECT_EQ(rows[1].id, "/usr/bin/curl");
  EXPECT_EQ(rows[1].down, 0);
  EXPECT_EQ(rows[1].up, 40);
}

TEST(RateRows, EqualTotalsGoByNameAsTheFileManagerOrdersThemAndTheLimitCuts) {
  const std::vector<AppTraffic> programs = {traffic("app10", 5, 5), traffic("App9", 5, 5), traffic("big", 50, 0),
                                            traffic("app2", 10, 0)};
  EXPECT_EQ(ids(TrafficRankRow::rows(programs, {}, 10, nullptr)),
            (std::vector<std::string>{"/usr/bin/big", "/usr/bin/app2", "/usr/bin/App9", "/usr/bin/app10"}));
  EXPECT_EQ(ids(TrafficRankRow::rows(programs, {}, 2, nullptr)),
            (std::vector<std::string>{"/usr/bin/big", "/usr/bin/app2"}));
}

TEST(RateRows, IdentitiesMatchBySigningIdentifierFirstThenPathAndTheFirstGivenWins) {
  AppIdentity newest{.signingIdentifier = "org.mozilla.firefox", .teamIdentifier = "new", .path = "/opt/firefox"};
  AppIdentity older{.signingIdentifier = "org.mozilla.firefox", .teamIdentifier = "old", .path = "/opt/firefox"};
  AppIdentity curlByPath{.path = "/usr/bin/curl"};
  AppIdentity signedWget{.signingIdentifier = "org.gnu.wget-other", .path = "/usr/bin/wget"};
  const std::vector<AppIdentity> identities = {newest, older, curlByPath, signedWget};
  const std::vector<AppTraffic> programs = {traffic("firefox", 30, 0, "org.mozilla.firefox"), traffic("curl", 20, 0),
                                            traffic("wget", 10, 0, "org.gnu.wget"), traffic("ssh", 5, 0)};
  const std::vector<TrafficRankRow> rows = TrafficRankRow::rows(programs, identities, 10, nullptr);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].identity, newest);
  EXPECT_EQ(rows[1].identity, curlByPath);
  // A signing identifier the log never saw still finds the program by its path.
  EXPECT_EQ(rows[2].identity, signedWget);
  EXPECT_EQ(rows[3].identity, std::nullopt);
}

TEST(SteadyOrder, AProgramPassesItsNeighbourOnlyBeyondTheMargin) {
  struct Case {
    const char* what;
    std::vector<TrafficRankRow> fresh;  // as the fresh ranking gives them, highest first
    std::vector<std::string> previous;
    std::size_t limit;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"no previous ids keep the fresh order", {row("c", 90), row("a", 50), row("b", 10)}, {}, 2, {"c", "a"}},
      {"130 is not more than 1.3 x 100", {row("B", 130), row("A", 100)}, {"A", "B"}, 6, {"A", "B"}},
      {"131 is", {row("B", 131), row("A", 100)}, {"A", "B"}, 6, {"B", "A"}},
      {"a program that stopped drops out", {row("B", 50)}, {"A", "B"}, 6, {"B"}},
      {"a newcomer goes below the shown ones",
       {row("N", 110), row("A", 100), row("B", 90)},
       {"A", "B"},
       6,
       {"A", "B", "N"}},
      {"a newcomer far ahead climbs several places",
       {row("N", 500), row("A", 100), row("B", 90)},
       {"A", "B"},
       6,
       {"N", "A", "B"}},
      {"the limit cuts after the order is settled",
       {row("N", 500), row("A", 100), row("B", 90)},
       {"A", "B"},
       2,
       {"N", "A"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(TrafficRankRow::steadyOrder(c.fresh, c.previous, c.limit, trafficRankMargin)), c.shown) << c.what;
  }
}

TEST(SteadyOrder, RatesJitteringWithinTheMarginNeverReorderTheList) {
  // Three programs whose rates wobble by 10 % around close values, enough to reorder the fresh
  // ranking on every update: once shown, the order holds, as the card calls it with its own last ids.
  std::vector<std::string> shown;
  bool freshReordered = false;
  for (int tick = 0; tick < 40; ++tick) {
    const double wobble = (tick % 2 == 0) ? 1.0 : 1.1;
    std::vector<AppTraffic> programs = {traffic("firefox", 100 * wobble, 0), traffic("spotify", 110 / wobble, 0),
                                        traffic("curl", 95 * wobble, 0)};
    auto fresh = TrafficRankRow::rows(programs, {}, 12, nullptr);
    if (tick > 0 && ids(fresh) != shown) freshReordered = true;
    auto rows = TrafficRankRow::steadyOrder(std::move(fresh), shown, 6, trafficRankMargin);
    std::vector<std::string> now = ids(rows);
    if (tick > 0) {
      EXPECT_EQ(now, shown) << "tick " << tick;
    }
    shown = now;
  }
  EXPECT_TRUE(freshReordered);
  EXPECT_EQ(shown, (std::vector<std::string>{"/usr/bin/spotify", "/usr/bin/firefox", "/usr/bin/curl"}));
}

TEST(RatePeak, IsTheLargestTotalAndAtLeastOne) {
  EXPECT_EQ(TrafficRankRow::peak({}), 1.0);
  const std::vector<TrafficRankRow> small = {row("a", 0.4), row("b", 0.2)};
  EXPECT_EQ(TrafficRankRow::peak(small), 1.0);
  const std::vector<TrafficRankRow> some = {row("a", 12), {.id = "b", .down = 30, .up = 8}};
  EXPECT_EQ(TrafficRankRow::peak(some), 38.0);
}

}  // namespace
}  // namespace corvane
