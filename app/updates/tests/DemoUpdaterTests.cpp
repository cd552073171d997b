// The demo's updater: a newer version on offer, a download counting up to its size, an install
// that refuses, and the driver's screens over it, with a stop that ends its waits at once.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TempFolder.hpp"
#include "corvane/app/updates/CorvaneUpdateDriver.hpp"
#include "corvane/app/updates/DemoUpdater.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr DemoUpdater::Pace quick{0ms, 4, 0ms, 0ms};

TEST(DemoUpdater, NextVersionCountsUpTheLastNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"0.1.0", "0.1.1"},          {"1.9", "1.10"}, {"2.99", "2.100"},
      {"0.1.0~rc9", "0.1.0~rc10"}, {"7", "8"},      {"1.0a", "1.0a.1"},
  };
  for (const auto& [from, to] : cases) {
    EXPECT_EQ(nextVersion(from), to) << from;
    EXPECT_GT(compareDebianVersions(nextVersion(from), from), 0) << "later as dpkg orders them: " << from;
  }
}

TEST(DemoUpdater, OffersANewerVersionCountsTheDownloadAndNeverInstalls) {
  DemoUpdater updater("0.1.0", quick);
  EXPECT_EQ(updater.packageManagerSource(), std::nullopt);
  const auto checked = updater.check();
  ASSERT_TRUE(checked.has_value());
  ASSERT_TRUE(checked->has_value());
  const UpdateItem item = **checked;
  EXPECT_EQ(item.version, "0.1.1");
  EXPECT_EQ(item.length, DemoUpdater::packageBytes);

  std::vector<std::uint64_t> seen;
  const auto file = updater.download(item, [&](std::uint64_t received, std::uint64_t expected) {
    EXPECT_EQ(expected, item.length);
    seen.push_back(received);
    return true;
  });
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(std::filesystem::exists(*file)) << "nothing is written";
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.front(), item.length / 4);
  EXPECT_EQ(seen.back(), item.length);

  // A progress answering false cancels.
  EXPECT_FALSE(updater.download(item, [](std::uint64_t, std::uint64_t) { return false; }).has_value());

  const auto installed = updater.install(*file, item);
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().message, DemoUpdater::installRefusal);
}

TEST(DemoUpdater, AStopEndsAWaitUnderWayAtOnce) {
  DemoUpdater updater("0.1.0", DemoUpdater::Pace{60s, 1, 60s, 60s});
  const auto started = std::chrono::steady_clock::now();
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    updater.stop();
  });
  EXPECT_FALSE(updater.check().has_value());
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(DemoUpdater, TheDriverGoesThroughTheOfferTheDownloadAndTheRefusal) {
  corvane::testing::TempFolder folder;
  auto clock = std::make_shared<ManualClock>(Date{800'000'000});
  auto mainThread = std::make_shared<ManualScheduler>(clock);
  auto worker = std::make_shared<ManualScheduler>(clock);
  auto defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", clock);
  int relaunches = 0;
  CorvaneUpdateDriver driver({std::make_shared<DemoUpdater>("0.1.0", quick), mainThread, worker, clock, defaults,
                              [&] { ++relaunches; }, "0.1.0", ""});
  const auto settle = [&] {
    while (worker->runPending() + mainThread->runPending() > 0) {
    }
  };
  driver.start(false);
  settle();
  EXPECT_TRUE(driver.canCheck());
  mainThread->advance(1h);
  settle();
  EXPECT_FALSE(driver.lastCheck()) << "demo mode checks only when asked";

  driver.checkForUpdates();
  EXPECT_EQ(driver.model()->content().title, "Checking for updates");
  settle();
  EXPECT_EQ(driver.model()->content().title, "Corvane 0.1.1 is available");
  EXPECT_TRUE(driver.lastCheck());
  driver.model()->install();
  settle();
  EXPECT_EQ(driver.model()->content().title, "Update failed");
  EXPECT_EQ(driver.model()->content().detail, std::optional<std::string>(DemoUpdater::installRefusal));
  EXPECT_EQ(relaunches, 0);
  EXPECT_TRUE(driver.canCheck()) << "a refused install leaves the driver ready again";
}

}  // namespace
}  // namespace corvane
