#include <algorithm>
#include <stdexcept>
#include <utility>

#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/Threads.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {

ManualScheduler::ManualScheduler(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {
  if (!clock_) throw std::invalid_argument("A manual scheduler needs a clock.");
}

void ManualScheduler::post(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

Scheduler::TimerId ManualScheduler::scheduleAfter(std::chrono::nanoseconds delay, Task task) {
  std::lock_guard lock(mutex_);
  return timers_.add(clock_->monotonic() + std::max(delay, std::chrono::nanoseconds::zero()), std::nullopt,
                     std::move(task));
}

Scheduler::TimerId ManualScheduler::scheduleRepeating(std::chrono::nanoseconds interval, Task task) {
  std::lock_guard lock(mutex_);
  return timers_.add(clock_->monotonic() + interval, interval, std::move(task));
}

void ManualScheduler::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  timers_.cancel(id);
}

std::size_t ManualScheduler::runPending() {
  std::size_t ran = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    runTask("a manual scheduler", task);
    ++ran;
  }
}

void ManualScheduler::advance(std::chrono::nanoseconds by) {
  if (by < std::chrono::nanoseconds::zero()) throw std::invalid_argument("Time cannot be advanced backwards.");
  const auto target = clock_->monotonic() + by;
  runPending();
  for (;;) {
    std::shared_ptr<const Task> due;
    {
      std::lock_guard lock(mutex_);
      const auto deadline = timers_.nextDeadline();
      if (!deadline || *deadline > target) break;
      const auto now = clock_->monotonic();
      if (*deadline > now) clock_->advance(*deadline - now);
      due = timers_.takeDue(std::max(*deadline, now));
    }
    runTask("a manual scheduler", *due);
    runPending();
  }
  const auto now = clock_->monotonic();
  if (target > now) clock_->advance(target - now);
  runPending();
}

std::size_t ManualScheduler::activeTimers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

std::size_t ManualScheduler::pendingTasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace corvane
