// The widget's timeline on a manual clock: which snapshots count as live, the placeholder, and the
// moment each entry is due for rebuilding although the file did not change.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/widget/TrafficProvider.hpp"

namespace corvane {
namespace {

constexpr Date now{800'000'000};
const double nan = std::numeric_limits<double>::quiet_NaN();

TrafficSnapshot snapshot(Date generatedAt, double up, double down) {
  TrafficSnapshot s;
  s.generatedAt = generatedAt;
  s.upBytesPerSecond = up;
  s.downBytesPerSecond = down;
  s.topApps = {{"curl", std::nullopt, "/usr/bin/curl", up, down}};
  return s;
}

struct FreshCase {
  const char* name;
  TrafficSnapshot snapshot;
  bool fresh;
};

class Freshness : public ::testing::TestWithParam<FreshCase> {};

TEST_P(Freshness, FollowsTheAgeOfTrafficAndNotOfIdleSnapshots) {
  EXPECT_EQ(TrafficProvider::isFresh(GetParam().snapshot, now), GetParam().fresh);
}

INSTANTIATE_TEST_SUITE_P(
    Snapshots, Freshness,
    ::testing::Values(FreshCase{"TrafficJustNow", snapshot(now, 10, 20), true},
                      FreshCase{"TrafficExactly90sOld", snapshot(now - 90, 0, 1), true},
                      FreshCase{"Traffic90sAndAMillisecondOld", snapshot(now - 90.001, 0, 1), false},
                      FreshCase{"Traffic91sOld", snapshot(now - 91, 1, 0), false},
                      FreshCase{"UploadOnly91sOld", snapshot(now - 91, 5, 0), false},
                      FreshCase{"IdleAnHourOld", snapshot(now - 3600, 0, 0), true},
                      FreshCase{"IdleWithNegativeZero", snapshot(now - 3600, -0.0, 0), true},
                      FreshCase{"TrafficInTheFuture", snapshot(now + 500, 3, 3), true},
                      FreshCase{"NaNRateCountsAsTraffic", snapshot(now - 91, nan, 0), false},
                      FreshCase{"NaNRateFreshWhileYoung", snapshot(now - 10, 0, nan), true},
                      FreshCase{"NegativeRateCountsAsTraffic", snapshot(now - 91, -1, 0), false},
                      FreshCase{"TheEmptySnapshot", TrafficSnapshot::empty(), false},
                      FreshCase{"DistantPastWithTraffic", snapshot(Date::distantPast(), 9, 9), false}),
    [](const ::testing::TestParamInfo<FreshCase>& info) { return std::string(info.param.name); });

class Provider : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  TrafficSnapshot stored = TrafficSnapshot::empty();
  int reads = 0;
  TrafficProvider provider{clock, [this] {
                             ++reads;
                             return stored;
                           }};
  Provider() { clock->setNow(now); }
};

TEST_F(Provider, ThePlaceholderNeverReadsTheFileAndIsNeverFresh) {
  stored = snapshot(now, 1, 1);
  const TrafficEntry placeholder = provider.placeholder();
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(placeholder, (TrafficEntry{now, TrafficSnapshot::empty(), false}));
}

TEST_F(Provider, EachEntryReadsTheFileAnewAndIsDatedNow) {
  stored = snapshot(now - 5, 1, 2);
  EXPECT_EQ(provider.entry(), (TrafficEntry{now, stored, true}));
  clock->advanceNow(std::chrono::seconds(100));
  stored = snapshot(now + 95, 0, 0);
  EXPECT_EQ(provider.entry(), (TrafficEntry{now + 100, stored, true}));
  EXPECT_EQ(reads, 2);
}

struct ReloadCase {
  const char* name;
  TrafficSnapshot snapshot;
  double reloadIn;  // seconds after now
};

class ReloadMoment : public ::testing::TestWithParam<ReloadCase> {};

TEST_P(ReloadMoment, IsTheReloadIntervalOrTheMomentTrafficTurnsStale) {
  auto clock = std::make_shared<ManualClock>();
  clock->setNow(now);
  const TrafficSnapshot stored = GetParam().snapshot;
  const TrafficProvider provider(clock, [&] { return stored; });
  const TrafficTimeline timeline = provider.timeline();
  EXPECT_EQ(timeline.entry, provider.entry());
  EXPECT_NEAR(timeline.reloadAfter - now, GetParam().reloadIn, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Snapshots, ReloadMoment,
                         ::testing::Values(ReloadCase{"TrafficJustNow", snapshot(now, 1, 1), 90.001},
                                           ReloadCase{"Traffic60sOld", snapshot(now - 60, 1, 1), 30.001},
                                           ReloadCase{"TrafficExactly90sOld", snapshot(now - 90, 1, 1), 0.001},
                                           ReloadCase{"StaleTraffic", snapshot(now - 200, 1, 1), 900},
                                           ReloadCase{"Idle", snapshot(now - 10, 0, 0), 900},
                                           ReloadCase{"TheEmptySnapshot", TrafficSnapshot::empty(), 900},
                                           ReloadCase{"TrafficFarInTheFuture", snapshot(now + 5000, 1, 1), 900},
                                           ReloadCase{"TrafficAMinuteAhead", snapshot(now + 60, 1, 1), 150.001}),
                         [](const ::testing::TestParamInfo<ReloadCase>& info) { return std::string(info.param.name); });

TEST_F(Provider, AnEntryRebuiltAtItsReloadMomentIsOffWithoutAWrite) {
  stored = snapshot(now - 30, 100, 200);
  TrafficTimeline timeline = provider.timeline();
  ASSERT_TRUE(timeline.entry.fresh);
  clock->setNow(timeline.reloadAfter - 0.002);
  EXPECT_TRUE(provider.entry().fresh) << "still live just before the moment";
  clock->setNow(timeline.reloadAfter);
  timeline = provider.timeline();
  EXPECT_FALSE(timeline.entry.fresh);
  EXPECT_EQ(timeline.reloadAfter, timeline.entry.date + TrafficProvider::reloadInterval)
      << "an entry that is off waits for a write or the reload interval";
}

}  // namespace
}  // namespace corvane
