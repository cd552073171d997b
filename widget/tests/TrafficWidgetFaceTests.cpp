// What the widget's views show for an entry: the off state, the rates with their spoken labels, the
// first three programs in stored order and their shares.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvane/widget/TrafficWidgetFace.hpp"

namespace corvane {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

AppTraffic app(std::string name, double up, double down, std::optional<std::string> signing = std::nullopt) {
  return {name, std::move(signing), "/usr/bin/" + name, up, down};
}

TrafficEntry fresh(std::vector<AppTraffic> apps, double up = 1000, double down = 1536) {
  TrafficSnapshot s;
  s.generatedAt = Date{800'000'000};
  s.upBytesPerSecond = up;
  s.downBytesPerSecond = down;
  s.topApps = std::move(apps);
  return {s.generatedAt, s, true};
}

TEST(WidgetFace, AnEntryThatIsNotFreshShowsTheOffStateWithoutPrograms) {
  TrafficEntry entry = fresh({app("curl", 1, 2)});
  entry.fresh = false;
  const TrafficWidgetFace face = TrafficWidgetFace::of(entry);
  EXPECT_TRUE(face.off);
  EXPECT_TRUE(face.apps.empty());
  EXPECT_FALSE(face.noApps) << "the off state, not \"No active apps\"";
}

TEST(WidgetFace, RatesCarryTheirSymbolsTintAndSpokenLabels) {
  const TrafficWidgetFace face = TrafficWidgetFace::of(fresh({}, 1000, 1536));
  EXPECT_FALSE(face.off);
  EXPECT_EQ(face.down, (WidgetRateFace{"arrow.down", "Down", {"1.5", "KB/s"}, true, "Down 1.5 KB/s"}));
  EXPECT_EQ(face.up, (WidgetRateFace{"arrow.up", "Up", {"1000", "B/s"}, false, "Up 1000 B/s"}));
  EXPECT_TRUE(face.noApps) << "fresh with an empty list";
}

TEST(WidgetFace, OnlyTheFirstThreeProgramsInTheirStoredOrder) {
  const TrafficWidgetFace face = TrafficWidgetFace::of(fresh(
      {app("a", 1, 1), app("e", 900, 900), app("b", 2, 2, "deb.b.b"), app("c", 3, 3), app("d", 4, 4)}, 5000, 5000));
  ASSERT_EQ(face.apps.size(), 3u);
  EXPECT_EQ(face.apps[0].name, "a");
  EXPECT_EQ(face.apps[1].name, "e") << "the widget does not sort";
  EXPECT_EQ(face.apps[2].id, "deb.b.b") << "a signing identifier is the row's identity";
  EXPECT_EQ(face.apps[0].id, "/usr/bin/a");
  EXPECT_EQ(face.apps[1].rate, "1.8 KB/s");
  EXPECT_EQ(face.apps[1].accessibleLabel, "e, 1.8 KB/s");
  EXPECT_FALSE(face.noApps);
}

struct ShareCase {
  const char* name;
  double appUp, appDown, totalUp, totalDown;
  double share;
};

class Share : public ::testing::TestWithParam<ShareCase> {};

TEST_P(Share, IsTheProgramsPartCappedAtOne) {
  const ShareCase& c = GetParam();
  TrafficSnapshot s;
  s.upBytesPerSecond = c.totalUp;
  s.downBytesPerSecond = c.totalDown;
  EXPECT_DOUBLE_EQ(TrafficWidgetFace::share(app("x", c.appUp, c.appDown), s), c.share);
}

INSTANTIATE_TEST_SUITE_P(
    Shares, Share,
    ::testing::Values(ShareCase{"Quarter", 10, 15, 40, 60, 0.25}, ShareCase{"All", 40, 60, 40, 60, 1},
                      ShareCase{"MoreThanTheTotalIsFull", 400, 600, 40, 60, 1},
                      ShareCase{"ZeroTotalIsEmpty", 5, 5, 0, 0, 0}, ShareCase{"NegativeTotalIsEmpty", 5, 5, -10, 0, 0},
                      ShareCase{"NaNTotalIsEmpty", 5, 5, nan, 10, 0}, ShareCase{"NegativeAppIsEmpty", -5, 0, 10, 10, 0},
                      ShareCase{"NaNAppIsEmpty", nan, 1, 10, 10, 0}, ShareCase{"IdleApp", 0, 0, 10, 10, 0}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

TEST(WidgetFace, SharesAreNotNormalisedAcrossRows) {
  const TrafficWidgetFace face =
      TrafficWidgetFace::of(fresh({app("a", 0, 80), app("b", 0, 80), app("c", 0, 80)}, 0, 100));
  for (const WidgetAppRow& row : face.apps) EXPECT_DOUBLE_EQ(row.share, 0.8);
}

TEST(WidgetFace, ATotalOfZeroLeavesEveryBarEmptyWhileProgramsShowTheirRates) {
  const TrafficWidgetFace face = TrafficWidgetFace::of(fresh({app("a", 100, 100)}, 0, 0));
  ASSERT_EQ(face.apps.size(), 1u);
  EXPECT_EQ(face.apps[0].share, 0);
  EXPECT_EQ(face.apps[0].rate, "200 B/s");
}

TEST(WidgetFace, NegativeAndNaNRatesShowAsZeroBytes) {
  const TrafficWidgetFace face = TrafficWidgetFace::of(fresh({}, nan, -5));
  EXPECT_EQ(face.up.accessibleLabel, "Up 0 B/s");
  EXPECT_EQ(face.down.accessibleLabel, "Down 0 B/s");
}

}  // namespace
}  // namespace corvane
