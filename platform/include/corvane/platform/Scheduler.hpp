#pragma once
// A serial work queue with timers. Whatever one scheduler runs (posted tasks and timer callbacks)
// runs one at a time, so state touched only from its tasks needs no lock. A task or timer that
// throws is logged and the next one runs (runTask, Threads.hpp).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/TimerQueue.hpp"

namespace corvane {

class Scheduler {
 public:
  using Task = TimerQueue::Task;
  using TimerId = TimerQueue::TimerId;

  virtual ~Scheduler() = default;

  // Runs `task` on the queue after the tasks already submitted; never runs it inline.
  virtual void post(Task task) = 0;
  // Runs `task` once, `delay` from now on the monotonic clock (a negative delay counts as 0).
  virtual TimerId scheduleAfter(std::chrono::nanoseconds delay, Task task) = 0;
  // Runs `task` every `interval` (which must be positive), the first time `interval` from now.
  virtual TimerId scheduleRepeating(std::chrono::nanoseconds interval, Task task) = 0;
  // Stops a timer: it never fires again. Called on the queue it is exact; called elsewhere, a
  // callback already under way finishes. An unknown id is ignored.
  virtual void cancel(TimerId id) = 0;
};

using SchedulerPtr = std::shared_ptr<Scheduler>;

// A scheduler for tests: nothing runs until the test drains the queue or advances time.
// Deadlines are on the clock's monotonic time, so a ManualClock::sleep() fires no timer, as a
// sleeping machine runs none. post() and cancel() may come from any thread. Defined in
// corvane_platform_sim (platform/sim/), which no installed program links.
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
