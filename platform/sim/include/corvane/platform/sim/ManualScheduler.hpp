#pragma once
// Scheduling for tests, run by hand on manual time. In corvane_platform_sim, which no installed
// program links.

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/TimerQueue.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {

// A scheduler for tests: nothing runs until the test drains the queue or advances time.
// Deadlines are on the clock's monotonic time, so a ManualClock::sleep() fires no timer, as a
// sleeping machine runs none. post() and cancel() may come from any thread.
class ManualScheduler final : public Scheduler {
 public:
  explicit ManualScheduler(std::shared_ptr<ManualClock> clock);

  void post(Task task) override;
  TimerId scheduleAfter(std::chrono::nanoseconds delay, Task task) override;
  TimerId scheduleRepeating(std::chrono::nanoseconds interval, Task task) override;
  void cancel(TimerId id) override;

  // Runs the submitted tasks, and those they submit, on the calling thread; time stands still.
  // Gives how many ran.
  std::size_t runPending();
  // Moves the clock forward by `by` (awake time), stopping at each deadline on the way to run
  // that timer with the clock showing its deadline, then the tasks it submitted.
  void advance(std::chrono::nanoseconds by);

  std::size_t activeTimers() const;
  std::size_t pendingTasks() const;

 private:
  std::shared_ptr<ManualClock> clock_;
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  TimerQueue timers_;
};

}  // namespace corvane
