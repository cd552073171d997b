// Verdict tallies, the share bar and the sparkline: the counts, widths and heights they draw.

#include <gtest/gtest.h>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/VerdictCharts.hpp"

namespace corvane {
namespace {

TEST(VerdictTallies, TheDominantVerdictAndItsTieOrder) {
  const std::pair<VerdictTally, std::optional<Verdict>> cases[] = {
      {{0, 0, 0}, std::nullopt},  {{3, 1, 2}, Verdict::allow}, {{1, 3, 2}, Verdict::deny}, {{1, 2, 3}, Verdict::ask},
      {{4, 4, 1}, Verdict::deny}, {{4, 1, 4}, Verdict::allow}, {{1, 4, 4}, Verdict::deny}, {{5, 5, 5}, Verdict::deny},
      {{0, 0, 2}, Verdict::ask},  {{-1, -2, 0}, std::nullopt},
  };
  for (const auto& [tally, verdict] : cases) {
    EXPECT_EQ(dominantVerdict(tally), verdict) << tally.allowed << "/" << tally.denied << "/" << tally.asked;
  }
  EXPECT_EQ((VerdictTally{1, 2, 3}), (VerdictTally{1, 2, 3}));
  EXPECT_NE((VerdictTally{1, 2, 3}), (VerdictTally{1, 3, 2}));
}

TEST(VerdictTallies, WordsAndColours) {
  EXPECT_EQ(verdictText(Verdict::allow), "Allow");
  EXPECT_EQ(verdictText(Verdict::deny), "Deny");
  EXPECT_EQ(verdictText(Verdict::ask), "Ask");
  for (const bool dark : {false, true}) {
    EXPECT_EQ(verdictColor(Verdict::allow, dark), brandColor(BrandColor::accent, dark));
    EXPECT_EQ(verdictColor(Verdict::deny, dark), brandColor(BrandColor::red, dark));
    EXPECT_EQ(verdictColor(Verdict::ask, dark), brandColor(BrandColor::amber, dark));
  }
}

TEST(VerdictShareBar, SegmentsInProportionWithTwoPointsAtLeast) {
  struct Case {
    VerdictTally tally;
    ShareBarLayout layout;
  } const cases[] = {
      {{0, 0, 0}, {{}, 0, true}},
      {{0, 5, 0}, {{{Verdict::deny, 100}}, 1, false}},
      {{1, 0, 0}, {{{Verdict::allow, 100}}, 1, false}},  // a single connection: denominator 1
      {{50, 25, 25}, {{{Verdict::allow, 50}, {Verdict::ask, 25}, {Verdict::deny, 25}}, 1, false}},
      {{999, 1, 0}, {{{Verdict::allow, 99.9}, {Verdict::deny, 2}}, 1, false}},
  };
  for (const Case& c : cases) {
    const ShareBarLayout layout = shareBarLayout(c.tally, 102);
    EXPECT_EQ(layout.empty, c.layout.empty);
    EXPECT_EQ(layout.spacing, c.layout.spacing);
    ASSERT_EQ(layout.segments.size(), c.layout.segments.size());
    for (std::size_t i = 0; i < layout.segments.size(); ++i) {
      EXPECT_EQ(layout.segments[i].verdict, c.layout.segments[i].verdict);
      EXPECT_NEAR(layout.segments[i].width, c.layout.segments[i].width, 1e-9);
    }
  }
}

FlowEvent eventAt(Date date, Verdict verdict) {
  FlowEvent event;
  event.date = date;
  event.verdict = verdict;
  return event;
}

TEST(Sparkline, BucketsTheHourBeforeNow) {
  const Date now = Date::fromUnix(1'800'000'000);
  const std::vector<FlowEvent> events = {
      eventAt(now - 3600, Verdict::allow),   // exactly an hour ago: the first column
      eventAt(now - 3600.5, Verdict::deny),  // older: skipped
      eventAt(now, Verdict::deny),           // at now: skipped
      eventAt(now - 0.001, Verdict::deny),   // the last column
      eventAt(now - 3480, Verdict::ask),     // 120 s in: the second column, counted as allowed
      eventAt(now - 3481, Verdict::deny),    // 119 s in: the first column
  };
  const std::vector<SparkBucket> buckets = sparklineBuckets(events, now, 30);
  ASSERT_EQ(buckets.size(), 30u);
  EXPECT_EQ(buckets[0], (SparkBucket{1, 1}));
  EXPECT_EQ(buckets[1], (SparkBucket{1, 0}));
  EXPECT_EQ(buckets[29], (SparkBucket{0, 1}));
  std::int64_t all = 0;
  for (const SparkBucket& bucket : buckets) all += bucket.allowed + bucket.denied;
  EXPECT_EQ(all, 4);
  EXPECT_TRUE(sparklineBuckets(events, now, 0).empty());
  EXPECT_TRUE(sparklineBuckets(events, now, -3).empty());
  EXPECT_EQ(sparklineBuckets(events, now, 1), (std::vector<SparkBucket>{{2, 2}}));
}

TEST(Sparkline, ColumnsOnePointApartWithHeightsRoundedUp) {
  // Width 9 with 3 columns: each (9 - 2) / 3 wide.
  const std::vector<SparkBucket> buckets = {{0, 0}, {3, 1}, {1, 0}};
  const std::vector<SparkColumn> columns = sparklineColumns(buckets, 9, 18);
  const double w = 7.0 / 3.0;
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0], (SparkColumn{0, w, 0, 0, true}));
  EXPECT_EQ(columns[1], (SparkColumn{w + 1, w, std::ceil(3 * 18 / 4.0), std::ceil(18 / 4.0), false}));
  EXPECT_EQ(columns[2], (SparkColumn{2 * (w + 1), w, std::ceil(18 / 4.0), 0, false}));
}

TEST(Sparkline, ASingleConnectionFillsItsColumnAndNoColumnsDrawNothing) {
  const std::vector<SparkColumn> one = sparklineColumns({{0, 0}, {0, 1}}, 64, 18);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_DOUBLE_EQ(one[1].deniedHeight, 18);
  EXPECT_DOUBLE_EQ(one[1].allowedHeight, 0);
  EXPECT_TRUE(sparklineColumns({}, 64, 18).empty());
  for (const SparkColumn& column : sparklineColumns(std::vector<SparkBucket>(30), 64, 18)) EXPECT_TRUE(column.tick);
}

TEST(Sparkline, AccessibleValueCountsAllAndDenied) {
  EXPECT_EQ(sparklineAccessibleValue({{9, 3}, {0, 0}}), "12 connections, 3 denied");
  EXPECT_EQ(sparklineAccessibleValue({}), "0 connections, 0 denied");
}

}  // namespace
}  // namespace corvane
