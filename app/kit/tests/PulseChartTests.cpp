// The pulse chart's geometry: bars per minute stacked in sample order, the axis marks every
// quarter hour, the identity of a sample and the accessible summary.

#include <gtest/gtest.h>

#include <limits>

#include <array>
#include <cmath>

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

FlowEvent flowAt(double unixDate, Verdict verdict) {
  FlowEvent event;
  event.date = Date::fromUnix(unixDate);
  event.verdict = verdict;
  return event;
}

// The counts of each minute, oldest first, as allow, ask, deny.
using MinuteCounts = std::array<std::int64_t, 3>;

struct SeriesCase {
  const char* name;
  double now;  // seconds after quarterHour
  int minutes;
  std::vector<std::pair<double, Verdict>> events;  // seconds after quarterHour
  std::vector<MinuteCounts> expected;
};

TEST(PulseSeries, CountsEachMinuteOfTheRangeByVerdictWithZeros) {
  const std::vector<SeriesCase> cases = {
      {"empty list", 125, 3, {}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"now with seconds and a fraction ends at its minute",
       179.75,
       3,
       {{0, Verdict::allow}, {61, Verdict::deny}, {179.5, Verdict::ask}},
       {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
      {"an event at a minute's first instant is that minute's, one just before is the last one's",
       120,
       3,
       {{59.999, Verdict::allow}, {60, Verdict::allow}, {60, Verdict::deny}, {120, Verdict::ask}},
       {{1, 0, 0}, {1, 0, 1}, {0, 1, 0}}},
      {"before start is not counted, start itself is",
       120,
       3,
       {{-0.001, Verdict::deny}, {-3600, Verdict::allow}, {0, Verdict::deny}},
       {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}}},
      {"later in now's minute counts, past it does not",
       125,
       2,
       {{126, Verdict::allow}, {179, Verdict::allow}, {180, Verdict::allow}, {600, Verdict::deny}},
       {{0, 0, 0}, {2, 0, 0}}},
      {"events in any order add up",
       60.5,
       2,
       {{65, Verdict::ask}, {5, Verdict::ask}, {70, Verdict::ask}, {1, Verdict::allow}},
       {{1, 1, 0}, {0, 2, 0}}},
      {"one minute", 30, 1, {{29, Verdict::deny}, {-1, Verdict::deny}}, {{0, 0, 1}}},
      {"no minutes", 30, 0, {{29, Verdict::deny}}, {}},
      {"dates past any clock count nowhere",
       30,
       1,
       {{std::numeric_limits<double>::infinity(), Verdict::deny},
        {std::numeric_limits<double>::quiet_NaN(), Verdict::deny},
        {1e300, Verdict::allow},
        {5, Verdict::ask}},
       {{0, 1, 0}}},
  };
  for (const SeriesCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FlowEvent> events;
    for (const auto& [at, verdict] : c.events) events.push_back(flowAt(quarterHour + at, verdict));
    const double end = quarterHour + std::floor(c.now / 60) * 60;
    const std::vector<PulseSample> series =
        PulseSample::series(events, Date::fromUnix(quarterHour + c.now), c.minutes, QTimeZone::utc());
    ASSERT_EQ(series.size(), c.expected.size() * 3);
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      const double minute = end - static_cast<double>(c.expected.size() - 1 - k) * 60;
      EXPECT_EQ(series[3 * k], sample(minute, Verdict::allow, c.expected[k][0])) << "minute " << k;
      EXPECT_EQ(series[3 * k + 1], sample(minute, Verdict::ask, c.expected[k][1])) << "minute " << k;
      EXPECT_EQ(series[3 * k + 2], sample(minute, Verdict::deny, c.expected[k][2])) << "minute " << k;
    }
  }
}

TEST(PulseSeries, AnHourFromTheAppDetailAndTheZonesClock) {
  // The app detail's hour: 180 samples, the last minute now's, identities unique and minute-aligned.
  const std::vector<PulseSample> hour = PulseSample::series({flowAt(quarterHour + 10, Verdict::allow)},
                                                            Date::fromUnix(quarterHour + 42), 60, QTimeZone::utc());
  ASSERT_EQ(hour.size(), 180u);
  EXPECT_EQ(pulseSampleIdentity(hour.front()), "1717995660.0-allow");
  EXPECT_EQ(pulseSampleIdentity(hour[1]), "1717995660.0-ask");
  EXPECT_EQ(pulseSampleIdentity(hour.back()), "1717999200.0-deny");
  EXPECT_EQ(hour[177], sample(quarterHour, Verdict::allow, 1));

  // A clock 30 s ahead of UTC (as old local mean times were) starts its minutes at :30 of UTC's,
  // so two events a UTC minute would hold together fall in two minutes.
  const QTimeZone offByHalf(30);
  ASSERT_TRUE(offByHalf.isValid());
  const std::vector<PulseSample> shifted =
      PulseSample::series({flowAt(quarterHour + 29, Verdict::deny), flowAt(quarterHour + 31, Verdict::deny)},
                          Date::fromUnix(quarterHour + 40), 2, offByHalf);
  ASSERT_EQ(shifted.size(), 6u);
  EXPECT_EQ(shifted[2], sample(quarterHour - 30, Verdict::deny, 1));
  EXPECT_EQ(shifted[5], sample(quarterHour + 30, Verdict::deny, 1));
}

TEST(PulseSamples, IdentitySeriesAndAccessibleSummary) {
  EXPECT_EQ(pulseSampleIdentity(sample(1718000040, Verdict::allow, 3)), "1718000040.0-allow");
  EXPECT_EQ(pulseSampleIdentity(sample(1718000040.5, Verdict::ask, 0)), "1718000040.5-ask");
  // More digits than six when the value needs them to read back, none it does not need.
  EXPECT_EQ(pulseSampleIdentity(sample(1718000040.1234567, Verdict::deny, 0)), "1718000040.1234567-deny");
  EXPECT_EQ(pulseSampleIdentity(sample(-60, Verdict::allow, 0)), "-60.0-allow");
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
