#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(SystemClock, WallClockAgreesWithTheStandardLibrary) {
  const auto before = std::chrono::system_clock::now();
  const Date now = SystemClock().now();
  const auto after = std::chrono::system_clock::now();
  const auto unix = [](auto t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); };
  // Both read CLOCK_REALTIME; the slack covers only the double's rounding.
  EXPECT_GE(now.unixTime(), unix(before) - 1e-6);
  EXPECT_LE(now.unixTime(), unix(after) + 1e-6);
}

TEST(SystemClock, SteadyClocksNeverGoBack) {
  SystemClock clock;
  std::chrono::nanoseconds lastMonotonic = clock.monotonic();
  std::chrono::nanoseconds lastContinuous = clock.continuous();
  for (int i = 0; i < 10000; ++i) {
    const auto monotonic = clock.monotonic();
    const auto continuous = clock.continuous();
    ASSERT_GE(monotonic, lastMonotonic);
    ASSERT_GE(continuous, lastContinuous);
    lastMonotonic = monotonic;
    lastContinuous = continuous;
  }
}

TEST(ManualClock, MovesOnlyWhenTold) {
  ManualClock clock(Date{1000}, 5s, 7s);
  EXPECT_EQ(clock.now(), Date{1000});
  EXPECT_EQ(clock.monotonic(), 5s);
  EXPECT_EQ(clock.continuous(), 7s);

  clock.advance(1500ms);
  EXPECT_EQ(clock.now(), Date{1001.5});
  EXPECT_EQ(clock.monotonic(), 6500ms);
  EXPECT_EQ(clock.continuous(), 8500ms);

  clock.sleep(1h);
  EXPECT_EQ(clock.now(), Date{1001.5 + 3600});
  EXPECT_EQ(clock.monotonic(), 6500ms);
  EXPECT_EQ(clock.continuous(), 8500ms + 1h);

  clock.setNow(Date{-50});  // the user set the time back
  EXPECT_EQ(clock.now(), Date{-50});
  clock.advanceNow(-10s);
  EXPECT_EQ(clock.now(), Date{-60});
  clock.setMonotonic(10s);
  clock.advanceMonotonic(1s);
  clock.setContinuous(1h + 20s);
  clock.advanceContinuous(2s);
  EXPECT_EQ(clock.monotonic(), 11s);
  EXPECT_EQ(clock.continuous(), 1h + 22s);
}

TEST(ManualClock, SteadyClocksRefuseToGoBack) {
  ManualClock clock(Date{0}, 10s, 10s);
  EXPECT_THROW(clock.setMonotonic(9s), std::invalid_argument);
  EXPECT_THROW(clock.advanceMonotonic(-1ns), std::invalid_argument);
  EXPECT_THROW(clock.setContinuous(9s), std::invalid_argument);
  EXPECT_THROW(clock.advanceContinuous(-1s), std::invalid_argument);
  EXPECT_THROW(clock.advance(-1s), std::invalid_argument);
  EXPECT_THROW(clock.sleep(-1s), std::invalid_argument);
  // A refused move changes nothing.
  EXPECT_EQ(clock.now(), Date{0});
  EXPECT_EQ(clock.monotonic(), 10s);
  EXPECT_EQ(clock.continuous(), 10s);
  clock.setMonotonic(10s);  // standing still is allowed
}

TEST(ManualClock, AdvancesFromManyThreadsAllCount) {
  ManualClock clock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        clock.advance(1ms);
        (void)clock.monotonic();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(clock.monotonic(), 8s);
  EXPECT_EQ(clock.continuous(), 8s);
  EXPECT_NEAR(clock.now().sinceReference, 8.0, 1e-6);
}

TEST(ManualClock, ServesAsAClock) {
  auto manual = std::make_shared<ManualClock>(Date{42});
  ClockPtr clock = manual;
  manual->advance(3s);
  EXPECT_EQ(clock->now(), Date{45});
  EXPECT_EQ(clock->monotonic(), 3s);
}

TEST(BootTime, ReadsTheBtimeLine) {
  const std::string stat = "cpu  1 2 3 4\ncpu0 1 2 3 4\nintr 5 6\nctxt 77\nbtime 1714564800\nprocesses 12\n";
  EXPECT_EQ(bootTimeFromProcStat(stat), Date::fromUnix(1714564800));
  EXPECT_EQ(bootTimeFromProcStat("btime 1714564800"), Date::fromUnix(1714564800));
  for (const char* bad : {"", "cpu 1 2\n", "btime\n", "btime x\n", "btime -5\n", "btime 0\n", "btime 12x\n",
                          "xbtime 5\n", "btime 99999999999999999999\n"}) {
    EXPECT_EQ(bootTimeFromProcStat(bad), std::nullopt) << bad;
  }
}

TEST(BootTime, ReadsTheBootId) {
  EXPECT_EQ(bootIdFromText("3F2504E0-4F89-11D3-9A0C-0305E82C3301\n"), "3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  EXPECT_EQ(bootIdFromText("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), "3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  EXPECT_EQ(bootIdFromText(""), std::nullopt);
  EXPECT_EQ(bootIdFromText("not-a-uuid\n"), std::nullopt);
}

TEST(BootTime, ThisMachineBootedInThePast) {
  const BootTime boot = bootTime();
  if (!boot.bootedAt) GTEST_SKIP() << "/proc/stat has no boot time here.";
  EXPECT_GT(*boot.bootedAt, Date{0});
  EXPECT_LE(*boot.bootedAt, SystemClock().now());
  if (boot.bootId) {
    EXPECT_EQ(boot.bootId->size(), 36u);
    EXPECT_EQ(bootTime().bootId, boot.bootId);  // the same boot each time it is asked
  }
}

}  // namespace
}  // namespace corvane
