#include "corvane/app/shell/MainThreadScheduler.hpp"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "QtTestSupport.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(MainThreadScheduler, PostedTasksRunOnTheMainThreadInOrderFromAnyThread) {
  MainThreadScheduler scheduler;
  std::vector<int> order;
  std::atomic<bool> wrongThread = false;
  QThread* main = QThread::currentThread();
  scheduler.post([&] { order.push_back(1); });
  std::thread other([&] {
    scheduler.post([&] {
      if (QThread::currentThread() != main) wrongThread = true;
      order.push_back(2);
    });
  });
  other.join();
  EXPECT_TRUE(order.empty()) << "post never runs a task inline";
  ASSERT_TRUE(testing::processEventsUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(wrongThread);
}

TEST(MainThreadScheduler, TimersFireOnceAndCancelledOnesNever) {
  MainThreadScheduler scheduler;
  int fired = 0;
  int cancelledFired = 0;
  scheduler.scheduleAfter(1ms, [&] { ++fired; });
  auto cancelled = scheduler.scheduleAfter(1ms, [&] { ++cancelledFired; });
  scheduler.cancel(cancelled);
  int repeats = 0;
  Scheduler::TimerId repeating = 0;
  repeating = scheduler.scheduleRepeating(1ms, [&] {
    if (++repeats == 3) scheduler.cancel(repeating);
  });
  ASSERT_TRUE(testing::processEventsUntil([&] { return fired == 1 && repeats == 3; }));
  // Another timer set later marks the point by which a wrongly kept one would have fired again.
  bool later = false;
  scheduler.scheduleAfter(20ms, [&] { later = true; });
  ASSERT_TRUE(testing::processEventsUntil([&] { return later; }));
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelledFired, 0);
  EXPECT_EQ(repeats, 3);
}

TEST(MainThreadScheduler, ATimerAskedForOnAnotherThreadFiresOnTheMainThread) {
  MainThreadScheduler scheduler;
  QThread* main = QThread::currentThread();
  std::atomic<QThread*> ranOn = nullptr;
  std::thread other([&] { scheduler.scheduleAfter(1ms, [&] { ranOn = QThread::currentThread(); }); });
  other.join();
  ASSERT_TRUE(testing::processEventsUntil([&] { return ranOn.load() != nullptr; }));
  EXPECT_EQ(ranOn.load(), main);
}

}  // namespace
}  // namespace corvane
