#include "corvane/platform/linux/AsioScheduler.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "corvane/platform/linux/Threads.hpp"

namespace corvane {

struct AsioScheduler::Timer {
  std::shared_ptr<asio::steady_timer> timer;
  Task task;
  std::optional<std::chrono::nanoseconds> interval;
};

// Outlives the scheduler while timers are armed, so a late completion finds its table.
struct AsioScheduler::Core {
  std::mutex mutex;
  std::map<TimerId, Timer> timers;
  TimerId nextId = 1;
};

AsioScheduler::AsioScheduler(asio::any_io_executor executor)
    : executor_(std::move(executor)), core_(std::make_shared<Core>()) {}

AsioScheduler::~AsioScheduler() {
  std::lock_guard lock(core_->mutex);
  for (auto& [id, timer] : core_->timers) release(std::move(timer.timer));
  core_->timers.clear();
}

// Asio timers are not safe across threads: a timer that goes is cancelled and destroyed on the
// loop. Its pending wait then finds its id gone.
void AsioScheduler::release(std::shared_ptr<asio::steady_timer> timer) {
  asio::post(executor_, [timer = std::move(timer)] { timer->cancel(); });
}

void AsioScheduler::post(Task task) {
  asio::post(executor_, [task = std::move(task)] { runTask("scheduled task", task); });
}

Scheduler::TimerId AsioScheduler::scheduleAfter(std::chrono::nanoseconds delay, Task task) {
  return add(std::max(delay, std::chrono::nanoseconds::zero()), std::nullopt, std::move(task));
}

Scheduler::TimerId AsioScheduler::scheduleRepeating(std::chrono::nanoseconds interval, Task task) {
  return add(interval, interval, std::move(task));
}

Scheduler::TimerId AsioScheduler::add(std::chrono::nanoseconds delay, std::optional<std::chrono::nanoseconds> interval,
                                      Task task) {
  TimerId id = 0;
  {
    std::lock_guard lock(core_->mutex);
    id = core_->nextId++;
    core_->timers.emplace(id, Timer{std::make_shared<asio::steady_timer>(executor_), std::move(task), interval});
  }
  arm(core_, id, delay);
  return id;
}

void AsioScheduler::arm(const std::shared_ptr<Core>& core, TimerId id, std::chrono::nanoseconds delay) {
  std::lock_guard lock(core->mutex);
  const auto found = core->timers.find(id);
  if (found == core->timers.end()) return;
  found->second.timer->expires_after(delay);
  found->second.timer->async_wait([weak = std::weak_ptr<Core>(core), id](const std::error_code& error) {
    const auto core = weak.lock();
    if (!core || error) return;
    Task task;
    std::optional<std::chrono::nanoseconds> interval;
    {
      std::lock_guard lock(core->mutex);
      const auto found = core->timers.find(id);
      if (found == core->timers.end()) return;
      interval = found->second.interval;
      // A one-shot timer is gone before it runs; a repeating one keeps its task for the next turn.
      if (interval) {
        task = found->second.task;
      } else {
        task = std::move(found->second.task);
        core->timers.erase(found);
      }
    }
    runTask("scheduled timer", task);
    if (interval) arm(core, id, *interval);
  });
}

void AsioScheduler::cancel(TimerId id) {
  std::lock_guard lock(core_->mutex);
  const auto found = core_->timers.find(id);
  if (found == core_->timers.end()) return;
  release(std::move(found->second.timer));
  core_->timers.erase(found);
}

}  // namespace corvane
