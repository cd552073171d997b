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

}  // namespace corvane
