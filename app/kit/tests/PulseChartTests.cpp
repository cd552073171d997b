// The pulse chart's geometry: bars per minute stacked in sample order, the axis marks every
// quarter hour, the identity of a sample and the accessible summary.

#include <gtest/gtest.h>

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/PulseChart.hpp"

namespace corvane {
namespace {

// 2024-06-10 06:00:00 UTC, a quarter hour.
constexpr double quarterHour = 1717999200;

PulseSample sample(double unixStart, Verdict verdict, std::int64_t count) {
  return {Date::fromUnix(unixStart), verdict, count};
}

PulseChartInput minutes(std::vector<PulseSample> samples, double width, double height, bool axis = false) {
  PulseChartInput input;
  input.samples = std::move(samples);
  input.width = width;
  input.height = height;
  input.showsAxis = axis;
  input.zone = QTimeZone::utc();
  input.locale = QLocale(QLocale::German, QLocale::Germany);
  return input;
}

TEST(PulseChartLayout, BarsOfAMinuteStackInSampleOrderAndTheTallestReachesTheTop) {
  // Two minutes, 100 points: a slot of 50, bars 35 wide from 7.5 into their slot.
  const PulseChartLayout layout =
      pulseChartLayout(minutes({sample(quarterHour, Verdict::allow, 2), sample(quarterHour, Verdict::ask, 0),
                                sample(quarterHour, Verdict::deny, 2), sample(quarterHour + 60, Verdict::allow, 1),
                                sample(quarterHour + 60, Verdict::ask, 1), sample(quarterHour + 60, Verdict::deny, 0)},
                               100, 40));
  EXPECT_EQ(layout.plotHeight, 40);
  ASSERT_EQ(layout.bars.size(), 4u);  // zero counts draw nothing
  EXPECT_EQ(layout.bars[0], (PulseBar{7.5, 20, 35, 20, Verdict::allow}));
  EXPECT_EQ(layout.bars[1], (PulseBar{7.5, 0, 35, 20, Verdict::deny}));
  EXPECT_EQ(layout.bars[2], (PulseBar{57.5, 30, 35, 10, Verdict::allow}));
  EXPECT_EQ(layout.bars[3], (PulseBar{57.5, 20, 35, 10, Verdict::ask}));
  EXPECT_TRUE(layout.marks.empty());
}

TEST(PulseChartLayout, EmptyOrAllZeroDrawsNoBars) {
  EXPECT_TRUE(pulseChartLayout(minutes({}, 100, 40)).bars.empty());
  EXPECT_EQ(pulseChartLayout(minutes({}, 100, 40)).plotHeight, 40);
  EXPECT_TRUE(pulseChartLayout(minutes({sample(quarterHour, Verdict::allow, 0)}, 100, 40)).bars.empty());
}

TEST(PulseChartLayout, TheAxisMarksEveryQuarterHourBelowThePlot) {
  // An hour of minutes from 05:01 to 06:00: marks at 05:15, 05:30, 05:45 and 06:00 (the range ends
  // at 06:01).
  std::vector<PulseSample> samples;
  for (int k = 0; k < 60; ++k) samples.push_back(sample(quarterHour - (59 - k) * 60, Verdict::allow, 1));
  const PulseChartLayout layout = pulseChartLayout(minutes(samples, 600, 80, true));
  EXPECT_EQ(layout.plotHeight, 80 - pulseAxisLabelHeight);
  ASSERT_EQ(layout.marks.size(), 4u);
  EXPECT_EQ(layout.marks[0].label, "05:15");
  EXPECT_EQ(layout.marks[3].label, "06:00");
  EXPECT_DOUBLE_EQ(layout.marks[0].x, 14 * 10.0);
  EXPECT_DOUBLE_EQ(layout.marks[3].x, 59 * 10.0);
  // A locale with a 12-hour clock says so, without seconds.
  PulseChartInput american = minutes(samples, 600, 80, true);
  american.locale = QLocale(QLocale::English, QLocale::UnitedStates);
  const QString label = pulseChartLayout(american).marks[0].label;
  EXPECT_TRUE(label.startsWith("5:15")) << label.toStdString();
  EXPECT_TRUE(label.endsWith("AM")) << label.toStdString();
}

TEST(PulseSamples, IdentitySeriesAndAccessibleSummary) {
  EXPECT_EQ(pulseSampleIdentity(sample(1718000040, Verdict::allow, 3)), "1718000040.0-allow");
  EXPECT_EQ(pulseSampleIdentity(sample(1718000040.5, Verdict::ask, 0)), "1718000040.5-ask");
  EXPECT_EQ(pulseSeriesName(Verdict::deny), "Denied");
  EXPECT_EQ(pulseSeriesName(Verdict::ask), "Asked");
  EXPECT_EQ(pulseSeriesColor(Verdict::allow, true), brandColor(BrandColor::selection, true));
  EXPECT_EQ(pulseSeriesColor(Verdict::ask, false), brandColor(BrandColor::amber, false));
  EXPECT_EQ(pulseAccessibleValue({}), "0 allowed, 0 denied, 0 asked");
  EXPECT_EQ(pulseAccessibleValue(
                {sample(0, Verdict::allow, 40), sample(60, Verdict::deny, 3), sample(60, Verdict::allow, 2)}),
            "42 allowed, 3 denied, 0 asked");
}

}  // namespace
}  // namespace corvane
