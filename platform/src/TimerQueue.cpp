#include "corvane/platform/TimerQueue.hpp"

#include <stdexcept>

namespace corvane {

TimerQueue::TimerId TimerQueue::add(std::chrono::nanoseconds deadline, std::optional<std::chrono::nanoseconds> interval,
                                    Task task) {
  // A repeating timer without a positive interval would never let its scheduler move on.
  if (interval && *interval <= std::chrono::nanoseconds::zero()) {
    throw std::invalid_argument("A repeating timer needs a positive interval.");
  }
  const TimerId id = nextId_++;
  timers_.emplace(id, Timer{deadline, interval, std::make_shared<const Task>(std::move(task))});
  order_.emplace(deadline, id);
  return id;
}

bool TimerQueue::cancel(TimerId id) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  order_.erase({it->second.deadline, id});
  timers_.erase(it);
  return true;
}

std::optional<std::chrono::nanoseconds> TimerQueue::nextDeadline() const {
  if (order_.empty()) return std::nullopt;
  return order_.begin()->first;
}

std::shared_ptr<const TimerQueue::Task> TimerQueue::takeDue(std::chrono::nanoseconds now) {
  if (order_.empty() || order_.begin()->first > now) return nullptr;
  const TimerId id = order_.begin()->second;
  order_.erase(order_.begin());
  const auto it = timers_.find(id);
  std::shared_ptr<const Task> task = it->second.task;
  if (!it->second.interval) {
    timers_.erase(it);
    return task;
  }
  const auto interval = *it->second.interval;
  const auto missed = (now - it->second.deadline) / interval + 1;
  it->second.deadline += missed * interval;
  order_.emplace(it->second.deadline, id);
  return task;
}

}  // namespace corvane
