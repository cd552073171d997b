// The scheduler on an Asio loop: tasks in order on the loop's thread, one-shot and repeating
// timers, cancelled timers that never fire, and a throwing task that does not stop the loop.

#include "corvane/platform/linux/AsioScheduler.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Eventually.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class AsioSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop = std::thread([this] { io.run(); });
  }
  void TearDown() override {
    scheduler.reset();
    work.reset();
    loop.join();
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::unique_ptr<AsioScheduler> scheduler = std::make_unique<AsioScheduler>(io.get_executor());
  std::thread loop;
};

TEST_F(AsioSchedulerTest, TasksRunInOrderOnTheLoopAndAThrowingOneDoesNotStopIt) {
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<bool> onLoop{true};
  for (int i = 0; i < 5; ++i) {
    if (i == 2) scheduler->post([] { throw std::runtime_error("task failed"); });
    scheduler->post([&, i] {
      if (std::this_thread::get_id() != loop.get_id()) onLoop = false;
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
  }
  ASSERT_TRUE(testing::eventually([&] {
    std::lock_guard lock(mutex);
    return order.size() == 5;
  }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(onLoop);
}

TEST_F(AsioSchedulerTest, TimersFireOnceOrRepeatUntilCancelled) {
  std::atomic<int> once{0};
  std::atomic<int> repeated{0};
  std::atomic<int> cancelled{0};
  scheduler->scheduleAfter(1ms, [&] { ++once; });
  const auto repeating = scheduler->scheduleRepeating(1ms, [&] { ++repeated; });
  const auto never = scheduler->scheduleAfter(50ms, [&] { ++cancelled; });
  scheduler->cancel(never);
  ASSERT_TRUE(testing::eventually([&] { return repeated >= 3 && once == 1; }));
  scheduler->cancel(repeating);
  // After the cancel has reached the loop, the count stands still.
  std::atomic<bool> reached{false};
  scheduler->post([&] { reached = true; });
  ASSERT_TRUE(testing::eventually([&] { return reached.load(); }));
  const int afterCancel = repeated;
  std::atomic<bool> later{false};
  scheduler->scheduleAfter(80ms, [&] { later = true; });
  ASSERT_TRUE(testing::eventually([&] { return later.load(); }));
  EXPECT_EQ(repeated, afterCancel);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(cancelled, 0) << "a cancelled timer fired";
}

}  // namespace
}  // namespace corvane
