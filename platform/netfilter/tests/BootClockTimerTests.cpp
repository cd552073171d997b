// The boot-clock timer on this machine's CLOCK_BOOTTIME. A suspend cannot be had in a test; what
// is shown is that a moment on that clock fires, and that setting it anew replaces the old one.

#include "corvane/platform/netfilter/BootClockTimer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "Eventually.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(BootClockTimerTest, AMomentOnTheBootClockFiresOnceAndANewMomentReplacesTheOld) {
  std::atomic<int> fired = 0;
  BootClockTimer timer([&] { ++fired; });
  ASSERT_TRUE(timer.valid());
  const SystemClock clock;

  // A moment already passed fires at once.
  timer.wakeAt(clock.continuous() - 1s);
  EXPECT_TRUE(testing::eventually([&] { return fired.load() == 1; }));

  // A day away, then brought to now: the day's moment is gone, the new one fires.
  timer.wakeAt(clock.continuous() + 24h);
  timer.wakeAt(clock.continuous() + 20ms);
  EXPECT_TRUE(testing::eventually([&] { return fired.load() == 2; }));

  // Its callback may set the next moment itself, as the port blocks do.
  std::atomic<int> chained = 0;
  BootClockTimer* self = nullptr;
  BootClockTimer again([&] {
    if (++chained < 3) self->wakeAt(clock.continuous());
  });
  self = &again;
  again.wakeAt(clock.continuous());
  EXPECT_TRUE(testing::eventually([&] { return chained.load() == 3; }));
}

}  // namespace
}  // namespace corvane
