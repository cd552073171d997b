// The throughput monitor on a manual clock and scheduler: the rate series and its peak,
// freshness and the stale check, accrual into the session and the history, when the history is
// written, the chart points and the other series views read.

#include "corvane/app/traffic/ThroughputMonitor.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

// 2026-03-10 23:50:00 UTC: ten minutes before a day changes.
constexpr Date lateEvening = Date::fromUnix(1773186600);

struct Fixture {
  testing::EnvironmentGuard zone{"TZ", "UTC"};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(lateEvening);
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  TrafficFeed feed;
  std::vector<TrafficHistory> written;
  bool writerSucceeds = true;
  std::function<void(TrafficHistory)> pendingLoad;
  // The saves handed off the main thread, each with its answer still to give.
  std::vector<std::pair<TrafficHistory, std::function<void(bool)>>> saving;
  TrafficHistory stored;
  std::unique_ptr<ThroughputMonitor> monitor;

  explicit Fixture(bool withFeed = true, bool withSaver = false) {
    ThroughputMonitor::Links links;
    links.feed = withFeed ? &feed : nullptr;
    links.clock = clock;
    links.scheduler = scheduler;
    links.loadHistory = [this](std::function<void(TrafficHistory)> done) { pendingLoad = std::move(done); };
    links.readHistory = [this] { return stored; };
    links.writeHistory = [this](const TrafficHistory& history) {
      written.push_back(history);
      return writerSucceeds;
    };
    if (withSaver) {
      links.saveHistory = [this](TrafficHistory history, std::function<void(bool)> done) {
        saving.emplace_back(std::move(history), std::move(done));
      };
    }
    monitor = std::make_unique<ThroughputMonitor>(std::move(links));
  }

  void after(double seconds) { scheduler->advance(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9))); }
  Date now() const { return clock->now(); }
  void loadStored() {
    ASSERT_TRUE(pendingLoad);
    pendingLoad(stored);
  }
};

TrafficSnapshot traffic(Date at, double down, double up, std::vector<AppTraffic> apps = {}) {
  TrafficSnapshot snapshot;
  snapshot.generatedAt = at;
  snapshot.downBytesPerSecond = down;
  snapshot.upBytesPerSecond = up;
  snapshot.topApps = std::move(apps);
  return snapshot;
}

// As the filter reports them, by their files' names; no desktop entry is installed here, so the
// monitor names them the same.
AppTraffic firefox(double up, double down) {
  return {"firefox", "deb.firefox.firefox", "/usr/lib/firefox/firefox", up, down};
}
AppTraffic curl(double up, double down) { return {"curl", std::nullopt, "/usr/bin/curl", up, down}; }

TEST(ThroughputSeries, TheWindowKeepsEighteenHundredSamplesAndThePeakFollowsIt) {
  Fixture f;
  for (int i = 0; i < 1801; ++i) {
    f.monitor->append({f.now() + i, i == 3 ? 900.0 : 10.0, 1}, f.now() + i);
  }
  EXPECT_EQ(f.monitor->samples().size(), 1800u);
  EXPECT_EQ(f.monitor->samples().front().date, f.now() + 1);
  EXPECT_EQ(f.monitor->rawPeak(), 900);
  // Once the big sample leaves the window, the peak is the next largest.
  for (int i = 1801; i < 1805; ++i) f.monitor->append({f.now() + i, 5, 20}, f.now() + i);
  EXPECT_EQ(f.monitor->rawPeak(), 20);
  // A gap longer than 30 minutes leaves only the newest.
  f.monitor->append({f.now() + 9000, 3, 4}, f.now() + 9000);
  EXPECT_EQ(f.monitor->samples().size(), 1u);
  EXPECT_EQ(f.monitor->rawPeak(), 4);
}

TEST(ThroughputSeries, AGapBeforeTrafficIsFilledWithAZeroSample) {
  Fixture f;
  f.monitor->start();
  f.feed.publish(traffic(f.now(), 100, 50));
  f.after(10);
  const std::size_t before = f.monitor->samples().size();
  f.feed.publish(traffic(f.now(), 200, 70));
  ASSERT_EQ(f.monitor->samples().size(), before + 2);
  EXPECT_EQ(f.monitor->samples()[before], (ThroughputMonitor::Sample{f.now() - 4, 0, 0}));
  EXPECT_EQ(f.monitor->samples()[before + 1], (ThroughputMonitor::Sample{f.now(), 200, 70}));
  f.after(10);
  f.feed.publish(traffic(f.now(), 0, 0));
  EXPECT_EQ(f.monitor->samples().size(), before + 3) << "an idle snapshot adds only itself";
}

TEST(ThroughputFreshness, IdleIsFreshAtAnyAgeTrafficForTwelveSeconds) {
  Fixture f;
  f.monitor->start();
  f.feed.publish(traffic(f.now() - 3600, 0, 0));
  EXPECT_TRUE(f.monitor->fresh());
  f.feed.publish(traffic(f.now() - 13, 5, 5, {firefox(1, 1)}));
  EXPECT_FALSE(f.monitor->fresh());
  EXPECT_TRUE(f.monitor->topApps(10).empty()) << "no top programs while not fresh";
  EXPECT_EQ(f.monitor->samples().back(), (ThroughputMonitor::Sample{f.now(), 0, 0}));
  f.feed.publish(traffic(f.now() - 12, 5, 5, {curl(1, 1), firefox(4, 4), firefox(2, 0)}));
  EXPECT_TRUE(f.monitor->fresh());
  const auto top = f.monitor->topApps(2);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].upBytesPerSecond, 4);
  EXPECT_EQ(top[1].bundleName, "curl") << "equal sums keep the snapshot's order";
  f.feed.publish(TrafficSnapshot::empty());
  EXPECT_FALSE(f.monitor->fresh());
  EXPECT_EQ(f.scheduler->activeTimers(), 0u) << "the empty snapshot cancels the stale check";
}

TEST(ThroughputFreshness, TheStaleCheckEndsLiveFiguresThirteenSecondsOn) {
  Fixture f;
  f.monitor->start();
  f.feed.publish(traffic(f.now(), 1000, 10));
  EXPECT_TRUE(f.monitor->fresh());
  f.after(12.5);
  EXPECT_TRUE(f.monitor->fresh());
  f.after(0.5);
  EXPECT_FALSE(f.monitor->fresh());
  EXPECT_EQ(f.monitor->samples().back(), (ThroughputMonitor::Sample{f.now(), 0, 0}));
  // An idle snapshot never goes stale, and no timer is armed for it.
  f.feed.publish(traffic(f.now(), 0, 0));
  EXPECT_EQ(f.scheduler->activeTimers(), 0u);
  f.after(60);
  EXPECT_TRUE(f.monitor->fresh());
  // Demo mode has no feed and no stale check.
  Fixture demo(false);
  demo.monitor->ingest(traffic(demo.now(), 1000, 10));
  EXPECT_EQ(demo.scheduler->activeTimers(), 0u);
}

TEST(ThroughputAccrual, IntervalsAreCappedAndCreditedAtTheClosingRates) {
  struct Case {
    const char* what;
    double previousDown;  // the rates of the snapshot that opens the interval
    double gap;           // seconds to the closing one
    double expectedSeconds;
  };
  const std::vector<Case> cases = {
      {"after an idle snapshot, at most 4 s", 0, 60, 4},
      {"after traffic, at most 30 s", 500, 60, 30},
      {"within the cap, the whole interval", 500, 2, 2},
      {"the clock went back: nothing", 500, -20, 0},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    Fixture f;
    f.monitor->start();
    f.feed.publish(traffic(f.now(), each.previousDown, 0, {firefox(1, 1)}));
    f.clock->setNow(f.now() + each.gap);
    f.feed.publish(traffic(f.now(), 100, 10, {firefox(10, 100), curl(-5, 7)}));
    const auto& session = f.monitor->session();
    if (each.expectedSeconds == 0) {
      EXPECT_TRUE(session.empty());
      // The interval starts again at the new time.
      f.clock->setNow(f.now() + 1);
      f.feed.publish(traffic(f.now(), 100, 10, {firefox(10, 100)}));
      EXPECT_EQ(f.monitor->session().at("deb.firefox.firefox").down, 100);
      continue;
    }
    ASSERT_EQ(session.size(), 2u);
    EXPECT_EQ(session.at("deb.firefox.firefox"),
              (TrafficHistory::Entry{"firefox", "/usr/lib/firefox/firefox", 10 * each.expectedSeconds,
                                     100 * each.expectedSeconds}));
    // No signing identifier: keyed by path; a negative rate credits nothing.
    EXPECT_EQ(session.at("/usr/bin/curl").up, 0);
    EXPECT_EQ(session.at("/usr/bin/curl").down, 7 * each.expectedSeconds);
    const auto& today = f.monitor->history().days.at("2026-03-10");
    EXPECT_EQ(today.at("/usr/bin/curl").down, 7 * each.expectedSeconds);
    EXPECT_EQ(f.monitor->history().apps.at("deb.firefox.firefox").name, "firefox");
    EXPECT_TRUE(f.monitor->historyDirty());
  }
}

TEST(ThroughputAccrual, AStaleOrEmptySnapshotSuspendsAccrualWithoutCreditingTheGap) {
  Fixture f;
  f.monitor->start();
  f.feed.publish(traffic(f.now(), 100, 0, {firefox(0, 100)}));
  f.after(20);  // the stale check clears fresh and suspends accrual
  f.feed.publish(traffic(f.now(), 100, 0, {firefox(0, 100)}));
  EXPECT_TRUE(f.monitor->session().empty()) << "the next fresh snapshot only restarts the interval";
  f.after(1);
  f.feed.publish(traffic(f.now(), 100, 0, {firefox(0, 100)}));
  EXPECT_EQ(f.monitor->session().at("deb.firefox.firefox").down, 100);
}

TEST(ThroughputHistory, WrittenEveryFiveMinutesOnlyOnceLoadedAndAtOnceAtMidnight) {
  Fixture f;
  f.stored.days["2026-03-09"]["deb.firefox.firefox"] = {1000, 2000};
  f.stored.apps["deb.firefox.firefox"] = {"Firefox (old)", "/usr/lib/firefox/firefox"};
  f.monitor->start();
  auto every = [&](double seconds, int times) {
    for (int i = 0; i < times; ++i) {
      f.clock->setNow(f.now() + seconds);
      f.feed.publish(traffic(f.now(), 100, 10, {firefox(1, 10)}));
    }
  };
  every(2, 5);
  EXPECT_TRUE(f.written.empty()) << "nothing is written before the stored history is read";
  f.loadStored();
  EXPECT_TRUE(f.monitor->historyLoaded());
  // Merged: the stored day is kept, today's accruals are there, the newer name wins.
  EXPECT_EQ(f.monitor->history().days.at("2026-03-09").at("deb.firefox.firefox").down, 2000);
  EXPECT_EQ(f.monitor->history().days.at("2026-03-10").at("deb.firefox.firefox").down, 80);
  EXPECT_EQ(f.monitor->history().apps.at("deb.firefox.firefox").name, "firefox");
  // A late second answer is dropped.
  TrafficHistory late;
  late.days["2026-03-10"]["x"] = {1, 1};
  f.pendingLoad(late);
  EXPECT_FALSE(f.monitor->history().days.at("2026-03-10").contains("x"));

  every(2, 100);  // 200 s more, still inside the first 300 s after creation
  EXPECT_TRUE(f.written.empty());
  every(2, 50);  // past 300 s
  ASSERT_EQ(f.written.size(), 1u);
  every(2, 10);
  EXPECT_EQ(f.written.size(), 1u);

  // Past midnight: the whole interval goes to the new day, and it is written at once.
  f.clock->setNow(Date::fromUnix(1773187200) + 1);
  f.feed.publish(traffic(f.now(), 100, 10, {firefox(1, 10)}));
  ASSERT_EQ(f.written.size(), 2u);
  const double evening = f.written.back().days.at("2026-03-10").at("deb.firefox.firefox").down;
  EXPECT_EQ(f.written.back().days.at("2026-03-11").at("deb.firefox.firefox").down, 300) << "30 s at 10 B/s";
  EXPECT_FALSE(f.monitor->historyDirty());

  // A failed write stays dirty and is tried again at the next accrual, forced or not.
  EXPECT_EQ(evening, f.monitor->history().days.at("2026-03-10").at("deb.firefox.firefox").down);
  f.writerSucceeds = false;
  f.clock->setNow(f.now() + 301);
  f.feed.publish(traffic(f.now(), 100, 10, {firefox(1, 10)}));
  EXPECT_EQ(f.written.size(), 3u);
  EXPECT_TRUE(f.monitor->historyDirty());
  f.writerSucceeds = true;
  f.clock->setNow(f.now() + 1);
  f.feed.publish(traffic(f.now(), 100, 10, {firefox(1, 10)}));
  EXPECT_EQ(f.written.size(), 4u);
  EXPECT_FALSE(f.monitor->historyDirty());
}

TEST(ThroughputHistory, SavesLeaveTheMainThreadOneAtATimeAndQuittingWritesWhateverIsUnderWay) {
  Fixture f(true, true);
  f.monitor->start();
  f.loadStored();
  const auto sample = [&](double seconds) {
    f.clock->setNow(f.now() + seconds);
    f.feed.publish(traffic(f.now(), 100, 10, {firefox(1, 10)}));
  };
  sample(2);
  // Past midnight: due at once, and handed off; nothing is written on the main thread.
  f.clock->setNow(Date::fromUnix(1773187200) + 1);
  f.feed.publish(traffic(f.now(), 100, 10, {firefox(1, 10)}));
  ASSERT_EQ(f.saving.size(), 1u);
  EXPECT_TRUE(f.written.empty());
  EXPECT_FALSE(f.monitor->historyDirty());
  // Due again while the first is under way: it waits, so no older save lands after a newer one.
  sample(301);
  EXPECT_EQ(f.saving.size(), 1u);
  // The first failed: the waiting one goes now, with the latest figures.
  f.saving[0].second(false);
  ASSERT_EQ(f.saving.size(), 2u);
  EXPECT_EQ(f.saving[1].first, f.monitor->history());
  f.saving[1].second(true);
  EXPECT_FALSE(f.monitor->historyDirty());
  EXPECT_EQ(f.saving.size(), 2u);
  // Quitting while a save is under way writes on the spot all the same.
  sample(301);
  ASSERT_EQ(f.saving.size(), 3u);
  f.monitor->handleTermination();
  ASSERT_EQ(f.written.size(), 1u);
  EXPECT_EQ(f.written[0], f.monitor->history());
  f.saving[2].second(true);
  EXPECT_EQ(f.saving.size(), 3u);
  EXPECT_EQ(f.written.size(), 1u);
}

TEST(ThroughputHistory, QuittingBeforeTheLoadReadsMergesAndWrites) {
  Fixture f;
  f.stored.days["2026-03-10"]["deb.firefox.firefox"] = {5, 5};
  f.monitor->start();
  f.feed.publish(traffic(f.now(), 100, 10, {firefox(1, 10)}));
  f.clock->setNow(f.now() + 2);
  f.feed.publish(traffic(f.now(), 100, 10, {firefox(1, 10)}));
  f.monitor->handleTermination();
  ASSERT_EQ(f.written.size(), 1u);
  EXPECT_EQ(f.written[0].days.at("2026-03-10").at("deb.firefox.firefox"), (TrafficHistory::Usage{7, 25}));
  // Nothing accrued: quitting writes nothing.
  Fixture idle;
  idle.monitor->start();
  idle.monitor->handleTermination();
  EXPECT_TRUE(idle.written.empty());
}

TEST(ThroughputChart, AtMost240PointsAveragedOverBuckets) {
  Fixture f;
  for (int i = 0; i < 240; ++i) f.monitor->append({f.now() + i, double(i), 1}, f.now() + i);
  auto points = f.monitor->chartPoints();
  ASSERT_EQ(points.size(), 240u);
  EXPECT_EQ(points.front().id, 0);
  EXPECT_EQ(points.back().id, 239);
  EXPECT_EQ(points.back().down, 239);
  f.monitor->append({f.now() + 240, 240, 1}, f.now() + 240);
  points = f.monitor->chartPoints();
  ASSERT_EQ(points.size(), 240u);
  EXPECT_EQ(points.back().date, f.now() + 240) << "the last point is dated like the newest sample";
  EXPECT_EQ(points.back().down, 239.5) << "the last bucket holds two samples";
  EXPECT_EQ(points.front().down, 0);
  Fixture many;
  for (int i = 0; i < 1800; ++i) many.monitor->append({many.now() + i, double(i % 2) * 10, 0}, many.now() + i);
  points = many.monitor->chartPoints();
  ASSERT_EQ(points.size(), 240u);
  for (const auto& point : points) EXPECT_NEAR(point.down, 5, 0.72);
}

TEST(ThroughputDays, DailyPointsOldestFirstWithEmptyDays) {
  testing::EnvironmentGuard zone("TZ", "UTC");
  std::map<std::string, std::map<std::string, TrafficHistory::Usage>> days;
  days["2026-03-10"]["a"] = {1, 2};
  days["2026-03-10"]["b"] = {3, 4};
  days["2026-02-09"]["a"] = {9, 9};
  const auto points = ThroughputMonitor::dailyPoints(lateEvening, 30, days);
  ASSERT_EQ(points.size(), 30u);
  EXPECT_EQ(points.front().id, "2026-02-09");
  EXPECT_EQ(points.front().up, 9);
  EXPECT_EQ(points.back(), (ThroughputMonitor::DailyDataPoint{"2026-03-10", Date::fromUnix(1773100800), 4, 6}));
  EXPECT_EQ(points[15].up, 0);
  const auto one = ThroughputMonitor::dailyPoints(lateEvening, 0, days);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].id, "2026-03-10");
}

TEST(ThroughputSession, TotalsLargestFirst) {
  Fixture f;
  f.monitor->start();
  f.feed.publish(traffic(f.now(), 1, 1, {firefox(1, 1)}));
  f.clock->setNow(f.now() + 1);
  f.feed.publish(traffic(f.now(), 1, 1, {curl(0, 50), firefox(5, 5)}));
  const auto totals = f.monitor->sessionTotals();
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[0], (AppDataTotal{"/usr/bin/curl", "curl", "/usr/bin/curl", 0, 50}));
  EXPECT_EQ(totals[1].id, "deb.firefox.firefox");
}

TEST(ThroughputDemo, StartsFullAndTicksEverySecond) {
  Fixture f(false);
  ThroughputMonitor::Links links;
  links.clock = f.clock;
  links.scheduler = f.scheduler;
  links.demoReader = [&] { return std::optional(ThroughputMonitor::demoSnapshot(f.now())); };
  ThroughputMonitor demo(links);
  demo.fillWithDemoData(f.now());
  EXPECT_TRUE(demo.historyLoaded());
  EXPECT_EQ(demo.history().days.size(), 30u) << "every day the 30-day cards show";
  EXPECT_EQ(demo.samples().size(), 1800u);
  demo.start();
  EXPECT_TRUE(demo.fresh());
  f.after(3);
  EXPECT_EQ(demo.samples().back().date, f.now());
  EXPECT_GE(demo.snapshot().downBytesPerSecond, 500000);
  EXPECT_FALSE(demo.session().empty());
}

}  // namespace
}  // namespace corvane
