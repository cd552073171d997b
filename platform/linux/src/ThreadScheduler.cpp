#include <algorithm>
#include <condition_variable>
#include <stdexcept>
#include <utility>

#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/linux/Threads.hpp"

namespace corvane {
namespace {

// steady_clock is CLOCK_MONOTONIC here: it stands still while the machine sleeps, so a timer
// never fires in a burst on wake-up.
std::chrono::nanoseconds monotonicNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

struct ThreadScheduler::Core {
  explicit Core(std::string label) : label(std::move(label)) {}

  const std::string label;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> tasks;
  TimerQueue timers;
  bool stopping = false;

  void run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (!tasks.empty()) {
        Task task = std::move(tasks.front());
        tasks.pop_front();
        lock.unlock();
        runTask(label, task);
        task = nullptr;  // its captures go before the lock is taken again
        lock.lock();
        continue;
      }
      const auto deadline = timers.nextDeadline();
      if (!deadline) {
        wake.wait(lock);
        continue;
      }
      const auto now = monotonicNow();
      if (*deadline > now) {
        wake.wait_for(lock, *deadline - now);
        continue;
      }
      std::shared_ptr<const Task> due = timers.takeDue(now);
      lock.unlock();
      runTask(label, *due);
      due.reset();
      lock.lock();
    }
  }
};

ThreadScheduler::ThreadScheduler(std::string label) : label_(std::move(label)), core_(std::make_shared<Core>(label_)) {
  thread_ = std::thread([core = core_] { core->run(); });
  nameThread(thread_, label_);
}

ThreadScheduler::~ThreadScheduler() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    dropped.swap(core_->tasks);
  }
  core_->wake.notify_all();
  // Destroyed from one of its own tasks, the thread cannot be joined; it ends after that task.
  if (std::this_thread::get_id() == thread_.get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

// Each call holds its own reference to the core: once the task is queued it may run and drop
// the last owner of this object before the call has returned.

void ThreadScheduler::post(Task task) {
  const std::shared_ptr<Core> core = core_;
  {
    std::lock_guard lock(core->mutex);
    core->tasks.push_back(std::move(task));
  }
  core->wake.notify_one();
}

Scheduler::TimerId ThreadScheduler::scheduleAfter(std::chrono::nanoseconds delay, Task task) {
  const std::shared_ptr<Core> core = core_;
  TimerId id;
  {
    std::lock_guard lock(core->mutex);
    id = core->timers.add(monotonicNow() + std::max(delay, std::chrono::nanoseconds::zero()), std::nullopt,
                          std::move(task));
  }
  core->wake.notify_one();
  return id;
}

Scheduler::TimerId ThreadScheduler::scheduleRepeating(std::chrono::nanoseconds interval, Task task) {
  const std::shared_ptr<Core> core = core_;
  TimerId id;
  {
    std::lock_guard lock(core->mutex);
    id = core->timers.add(monotonicNow() + interval, interval, std::move(task));
  }
  core->wake.notify_one();
  return id;
}

void ThreadScheduler::cancel(TimerId id) {
  const std::shared_ptr<Core> core = core_;
  std::lock_guard lock(core->mutex);
  core->timers.cancel(id);
}

}  // namespace corvane
