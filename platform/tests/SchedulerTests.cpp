// The manual scheduler that tests drive by hand, and the threaded one the processes use.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

class ManualSchedulerTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{100}, 10s, 10s);
  ManualScheduler scheduler{clock};
  std::vector<std::string> log;

  // Records a label and the wall time the task saw.
  Scheduler::Task note(std::string label) {
    return
        [this, label] { log.push_back(label + "@" + std::to_string(static_cast<int>(clock->now().sinceReference))); };
  }
};

TEST_F(ManualSchedulerTest, PostedTasksWaitForTheDrainAndRunInOrder) {
  scheduler.post(note("a"));
  scheduler.post([this] {
    log.push_back("b");
    scheduler.post(note("c"));  // submitted from a task: runs in the same drain, after b
  });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(scheduler.pendingTasks(), 2u);
  EXPECT_EQ(scheduler.runPending(), 3u);
  EXPECT_EQ(log, (std::vector<std::string>{"a@100", "b", "c@100"}));
  EXPECT_EQ(scheduler.runPending(), 0u);
}

TEST_F(ManualSchedulerTest, TimersFireAtTheirDeadlinesWithTheClockStandingThere) {
  scheduler.scheduleRepeating(4s, note("tick"));
  scheduler.scheduleAfter(6s, note("once"));
  scheduler.scheduleAfter(-1s, note("late"));  // a negative delay is due at once
  scheduler.advance(3999ms);
  EXPECT_EQ(log, (std::vector<std::string>{"late@100"}));
  scheduler.advance(9001ms);
  EXPECT_EQ(log, (std::vector<std::string>{"late@100", "tick@104", "once@106", "tick@108", "tick@112"}));
  EXPECT_EQ(clock->now(), Date{113});
  EXPECT_EQ(clock->monotonic(), 23s);
  EXPECT_EQ(scheduler.activeTimers(), 1u);  // the one-shot timers are gone
}

TEST_F(ManualSchedulerTest, EqualDeadlinesFireInTheOrderTheTimersWereMade) {
  scheduler.scheduleAfter(2s, note("first"));
  scheduler.scheduleAfter(2s, note("second"));
  scheduler.advance(2s);
  EXPECT_EQ(log, (std::vector<std::string>{"first@102", "second@102"}));
}

TEST_F(ManualSchedulerTest, CancelledTimersNeverFireEvenFromInsideTheirOwnCallback) {
  const auto gone = scheduler.scheduleRepeating(1s, note("gone"));
  scheduler.cancel(gone);
  Scheduler::TimerId self = 0;
  self = scheduler.scheduleRepeating(1s, [&] {
    log.push_back("self");
    scheduler.cancel(self);
  });
  scheduler.cancel(9999);  // unknown ids are ignored
  scheduler.advance(5s);
  EXPECT_EQ(log, (std::vector<std::string>{"self"}));
  EXPECT_EQ(scheduler.activeTimers(), 0u);
}

TEST_F(ManualSchedulerTest, TasksSubmittedByATimerRunBeforeTheNextDeadline) {
  scheduler.scheduleAfter(1s, [this] { scheduler.post(note("posted")); });
  scheduler.scheduleAfter(2s, note("later"));
  scheduler.advance(2s);
  EXPECT_EQ(log, (std::vector<std::string>{"posted@101", "later@102"}));
}

TEST_F(ManualSchedulerTest, TheMachineAsleepFiresNoTimer) {
  scheduler.scheduleRepeating(4s, note("tick"));
  clock->sleep(1h);  // wall clock moves, monotonic does not
  scheduler.runPending();
  scheduler.advance(3s);
  EXPECT_TRUE(log.empty());
  scheduler.advance(1s);
  EXPECT_EQ(log, (std::vector<std::string>{"tick@3704"}));
}

TEST_F(ManualSchedulerTest, PostsFromOtherThreadsAllArrive) {
  std::atomic<int> ran = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) scheduler.post([&] { ++ran; });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(scheduler.runPending(), 2000u);
  EXPECT_EQ(ran, 2000);
}

TEST(TimerQueue, ALateRepeatingTimerSkipsTheTicksItMissed) {
  TimerQueue timers;
  int fired = 0;
  timers.add(4s, 4s, [&] { ++fired; });
  EXPECT_EQ(timers.takeDue(3s), nullptr);
  auto task = timers.takeDue(13s);  // deadlines 4, 8 and 12 passed: one run, next at 16
  ASSERT_NE(task, nullptr);
  (*task)();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timers.nextDeadline(), 16s);
  EXPECT_EQ(timers.takeDue(15s), nullptr);
}

TEST(TimerQueue, RefusesARepeatingTimerWithoutAPositiveInterval) {
  TimerQueue timers;
  EXPECT_THROW(timers.add(1s, 0s, [] {}), std::invalid_argument);
  EXPECT_THROW(timers.add(1s, -1s, [] {}), std::invalid_argument);
  EXPECT_EQ(timers.size(), 0u);
}

// The threaded scheduler is tested by waiting for events it signals, never for a span of time.
constexpr auto kPatience = 30s;

TEST(ThreadScheduler, RunsTasksInOrderOnItsOwnThread) {
  ThreadScheduler scheduler("quillot.corvane.test.queue");
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::promise<void> done;
  for (int i = 0; i < 100; ++i) {
    scheduler.post([&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
      if (i == 99) done.set_value();
    });
  }
  ASSERT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  for (const auto& id : threads) EXPECT_EQ(id, threads.front());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(ThreadScheduler, RepeatingTimerKeepsFiringUntilCancelled) {
  ThreadScheduler scheduler("test");
  std::mutex mutex;
  int fired = 0;
  std::promise<void> third;
  Scheduler::TimerId id = 0;
  {
    // Held while the id is stored, so the first run cannot read it before.
    std::lock_guard storing(mutex);
    id = scheduler.scheduleRepeating(1ms, [&] {
      std::lock_guard lock(mutex);
      if (++fired == 3) {
        scheduler.cancel(id);  // on its own queue, so no fourth run can follow
        third.set_value();
      }
    });
  }
  ASSERT_EQ(third.get_future().wait_for(kPatience), std::future_status::ready);
  // A task posted now runs after any timer callback that could still have been due.
  std::promise<void> drained;
  scheduler.scheduleAfter(5ms, [&] { drained.set_value(); });
  ASSERT_EQ(drained.get_future().wait_for(kPatience), std::future_status::ready);
  std::lock_guard lock(mutex);
  EXPECT_EQ(fired, 3);
}

TEST(ThreadScheduler, ACancelledTimerDoesNotRunBeforeALaterOne) {
  ThreadScheduler scheduler("test");
  std::atomic<bool> cancelledRan = false;
  const auto cancelled = scheduler.scheduleAfter(2ms, [&] { cancelledRan = true; });
  scheduler.cancel(cancelled);
  std::promise<void> later;
  scheduler.scheduleAfter(20ms, [&] { later.set_value(); });
  ASSERT_EQ(later.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(cancelledRan);
}

TEST(ThreadScheduler, CanBeDestroyedFromOneOfItsOwnTasks) {
  auto scheduler = std::make_shared<ThreadScheduler>("test");
  std::promise<void> done;
  std::shared_ptr<ThreadScheduler> last = scheduler;
  scheduler.reset();
  last->post([&last, &done] {
    last.reset();  // the final owner lets go on the queue's own thread
    done.set_value();
  });
  ASSERT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready);
}

}  // namespace
}  // namespace corvane
