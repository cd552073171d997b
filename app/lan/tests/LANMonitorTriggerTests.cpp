// What starts a scan besides the timer: a view appearing (with its follow-up checks), a change of
// the network path and a wake, on a manual clock and scheduler.

#include <gtest/gtest.h>

#include <deque>

#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/lan/LANSystemWatch.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct TriggerFixture : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760000000});
  std::shared_ptr<ManualScheduler> timers = std::make_shared<ManualScheduler>(clock);
  std::deque<std::function<void(LANReading)>> pending;
  // The moments, in seconds since the fixture began, at which readings were asked for.
  std::vector<double> asked;
  const Date begin = clock->now();

  LANMonitor::Settings settings() {
    LANMonitor::Settings s;
    s.reader = [this](std::function<void(LANReading)> done) {
      asked.push_back(clock->now() - begin);
      pending.push_back(std::move(done));
    };
    s.clock = clock;
    s.timers = timers;
    return s;
  }
  void answer(std::vector<LANScanResult> results = {}, bool restricted = false) {
    ASSERT_FALSE(pending.empty());
    auto done = std::move(pending.front());
    pending.pop_front();
    done(LANReading{std::move(results), restricted});
  }
  static std::vector<LANScanResult> aDevice() {
    return {LANScanResult{"00:00:0a:00:00:01", "10.0.0.1", "eth0", std::nullopt, std::nullopt, {}, true}};
  }
};

TEST_F(TriggerFixture, AnAppearanceRescansOnlyAReadingOlderThanAMinute) {
  LANMonitor monitor(false, settings());
  monitor.viewAppeared();
  EXPECT_TRUE(asked.empty()) << "no scan yet: an appearance starts none";
  monitor.scanNow();
  answer(aDevice());
  clock->advance(seconds(60));
  monitor.viewAppeared();
  EXPECT_EQ(asked.size(), 1u) << "exactly 60 s old is not older than a minute";
  clock->advance(seconds(1));
  monitor.viewAppeared();
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(TriggerFixture, FollowUpsScanWhileNothingIsListedAndStopOnceDevicesAre) {
  LANMonitor monitor(false, settings());
  monitor.viewAppeared();
  monitor.viewAppeared();
  // Empty readings: a check at 2, 7, 17 and 37 s after the appearance, each scanning.
  for (int i = 0; i < 40; ++i) {
    timers->advance(seconds(1));
    while (!pending.empty()) answer();
  }
  EXPECT_EQ(asked, (std::vector<double>{2, 7, 17, 37})) << "a second appearance adds no second round";
  EXPECT_EQ(timers->activeTimers(), 0u);

  // With a device listed and the network open, the round ends at its first check.
  asked.clear();
  monitor.scanNow();
  answer(aDevice());
  monitor.viewAppeared();
  timers->advance(seconds(40));
  EXPECT_TRUE(asked.size() == 1 && asked[0] == 40) << "only the scan asked by hand";
  EXPECT_EQ(timers->activeTimers(), 0u);
}

TEST_F(TriggerFixture, ARestrictedNetworkKeepsTheChecksGoingThoughDevicesWereSeenBefore) {
  LANMonitor monitor(false, settings());
  monitor.scanNow();
  answer({}, true);
  asked.clear();
  monitor.viewAppeared();
  timers->advance(seconds(2));
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(TriggerFixture, PathChangesAndWakesShareOneDelayedScan) {
  LANMonitor monitor(false, settings());
  monitor.pathChanged("satisfied|eth0|eth0@10.0.0.1,");
  timers->advance(seconds(10));
  EXPECT_TRUE(asked.empty()) << "the first report only records the path";

  monitor.pathChanged("satisfied|eth0,wlan0|wlan0@192.168.1.1,");
  timers->advance(seconds(2));
  monitor.pathChanged("satisfied|wlan0|wlan0@192.168.1.1,");
  timers->advance(milliseconds(2999));
  EXPECT_TRUE(asked.empty());
  timers->advance(milliseconds(1));
  EXPECT_EQ(asked, (std::vector<double>{15})) << "one scan, 3 s after the last change";
  answer();

  monitor.pathChanged("satisfied|wlan0|wlan0@192.168.1.1,");
  timers->advance(seconds(10));
  EXPECT_EQ(asked.size(), 1u) << "the same path again is no change";

  asked.clear();
  monitor.pathChanged("unsatisfied||");
  timers->advance(seconds(1));
  monitor.woke();
  timers->advance(seconds(4));
  EXPECT_TRUE(asked.empty()) << "the wake replaced the pending path-change scan";
  timers->advance(seconds(1));
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(TriggerFixture, DemoModeFollowsNothingUpAndAGoneMonitorRunsNoTimer) {
  {
    LANMonitor demo(true, settings());
    demo.viewAppeared();
    EXPECT_EQ(timers->activeTimers(), 0u);
  }
  {
    LANMonitor monitor(false, settings());
    monitor.viewAppeared();
    monitor.woke();
    EXPECT_EQ(timers->activeTimers(), 2u);
  }
  EXPECT_EQ(timers->activeTimers(), 0u) << "its timers are cancelled with it";
  timers->advance(seconds(60));
  EXPECT_TRUE(asked.empty());
}

TEST(LANPathSignature, NamesTheRunningLinksAndTheDefaultGatewaysAndNothingElse) {
  constexpr std::uint32_t running = 0x1 | 0x40;  // IFF_UP | IFF_RUNNING
  std::vector<LinkFacts> links{
      {.name = "lo", .flags = running | 0x8}, {.name = "eth0", .flags = running}, {.name = "wlan0", .flags = 0x1}};
  DefaultRoutes routes{DefaultRoute{2, "eth0", "10.0.0.1"}, std::nullopt};
  const std::string wired = lanPathSignature(links, routes);
  EXPECT_EQ(wired, "satisfied|eth0|eth0@10.0.0.1,");
  links[0].bytesIn = 5000;  // counters move all the time; the path does not
  EXPECT_EQ(lanPathSignature(links, routes), wired);
  routes.v4->gateway = "10.0.0.254";
  EXPECT_NE(lanPathSignature(links, routes), wired) << "another gateway is another path";
  EXPECT_EQ(lanPathSignature(links, {}), "unsatisfied|eth0|");
}

}  // namespace
}  // namespace corvane
