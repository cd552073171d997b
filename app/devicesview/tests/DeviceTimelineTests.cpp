// Today's bars of a device from the recorded uses: clipped to the day and the present, merged
// where they overlap or touch.

#include <gtest/gtest.h>

#include "corvane/app/devicesview/DeviceTimeline.hpp"
#include "corvane/app/devicesview/DeviceUsageTexts.hpp"

namespace corvane {
namespace {

using enum CaptureDevice;

const DayInterval day{Date{86400}, Date{2 * 86400}};

DeviceUsage by(const char* name, CaptureDevice device = camera) {
  return DeviceUsage{device, "uid", "Camera", AttributedApp{1, std::nullopt, std::nullopt, name},
                     AttributionConfidence::exact};
}

DeviceSession session(const char* name, double start, std::optional<double> end, CaptureDevice device = camera) {
  std::optional<Date> ends;
  if (end) ends = day.start + *end;
  return DeviceSession{by(name, device), day.start + start, ends};
}

DeviceTimelineSegment bar(double start, double end, bool live = false) {
  return DeviceTimelineSegment{day.start + start, day.start + end, live};
}

TEST(DeviceTimeline, BarsOfTheDay) {
  const Date now = day.start + 50000;
  const struct {
    const char* what;
    std::vector<DeviceSession> sessions;
    std::vector<DeviceTimelineSegment> bars;
  } cases[] = {
      {"no history", {}, {}},
      {"a use from yesterday still running starts at midnight, live",
       {session("A", -3600, std::nullopt)},
       {bar(0, 50000, true)}},
      {"a use that ended yesterday is not drawn", {session("A", -7200, -3600)}, {}},
      {"one that began yesterday and ended today is drawn from midnight", {session("A", -3600, 600)}, {bar(0, 600)}},
      {"two programs overlapping are one bar, live if either is",
       {session("A", 1000, 2000), session("B", 1500, std::nullopt)},
       {bar(1000, 50000, true)}},
      {"touching uses merge", {session("A", 1000, 2000), session("B", 2000, 2500)}, {bar(1000, 2500)}},
      {"uses a second apart stay apart",
       {session("A", 1000, 2000), session("B", 2001, 2500)},
       {bar(1000, 2000), bar(2001, 2500)}},
      {"sorted by start whatever the order recorded",
       {session("A", 9000, 9100), session("B", 100, 200)},
       {bar(100, 200), bar(9000, 9100)}},
      {"a stop whose start the history lost draws nothing", {session("A", 4000, 4000)}, {}},
      {"the other device's uses are not this lane's", {session("A", 100, 200, microphone)}, {}},
      {"a use that starts after the present is not drawn", {session("A", 60000, std::nullopt)}, {}},
  };
  for (const auto& [what, sessions, bars] : cases) {
    EXPECT_EQ(DeviceTimelineSegment::segments(camera, sessions, day, now), bars) << what;
  }
}

TEST(DeviceTimeline, ClippingKeepsWhatLiesInTheDayAndBeforeTheLimit) {
  const Date limit = day.start + 5000;
  EXPECT_EQ(bar(-100, 100).clipped(day, limit), bar(0, 100));
  EXPECT_EQ(bar(4000, 6000, true).clipped(day, limit), bar(4000, 5000, true));
  EXPECT_EQ(bar(5001, 6000).clipped(day, limit), std::nullopt);
  EXPECT_EQ(bar(-200, -100).clipped(day, limit), std::nullopt);
  EXPECT_EQ(bar(5000, 5000).clipped(day, limit), bar(5000, 5000)) << "a moment at the limit stays";
}

TEST(DeviceTimeline, ALiveBarEndsAtTheEndOfTheDayOnceThePresentPassesIt) {
  const std::vector<DeviceSession> sessions{session("A", 86390, std::nullopt)};
  EXPECT_EQ(DeviceTimelineSegment::segments(camera, sessions, day, day.end + 30),
            (std::vector<DeviceTimelineSegment>{bar(86390, 86400, true)}));
}

TEST(DeviceTimeline, FractionsAcrossTheDay) {
  EXPECT_DOUBLE_EQ(dayFraction(day, day.start), 0);
  EXPECT_DOUBLE_EQ(dayFraction(day, day.start + 43200), 0.5);
  EXPECT_DOUBLE_EQ(dayFraction(day, day.start - 10), 0);
  EXPECT_DOUBLE_EQ(dayFraction(day, day.end + 10), 1);
  EXPECT_DOUBLE_EQ(dayFraction(DayInterval{day.start, day.start}, day.start + 10), 0);
}

TEST(DeviceTimeline, TheCalendarDayHoldsThePresent) {
  const Date now{800'000'000};
  const DayInterval today = calendarDay(now);
  EXPECT_LE(today.start, now);
  EXPECT_GT(today.end, now);
  EXPECT_GE(today.duration(), 23 * 3600);
  EXPECT_LE(today.duration(), 25 * 3600);
}

TEST(DeviceTimeline, LaneSummaries) {
  EXPECT_EQ(laneSummary({}), "Not used");
  const DeviceTimelineSegment done = bar(100, 200);
  const DeviceTimelineSegment live = bar(300, 400, true);
  EXPECT_EQ(laneSummary({done, live}), "on from " + devicetexts::shortTimeText(done.start) + " to " +
                                           devicetexts::shortTimeText(done.end) + ", on from " +
                                           devicetexts::shortTimeText(live.start) + " to now");
}

}  // namespace
}  // namespace corvane
