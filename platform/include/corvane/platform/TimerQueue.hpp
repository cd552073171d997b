#pragma once
// The timers of one scheduler: deadlines on a monotonic time line, earliest first, cancelled by id.
// Not thread-safe: a scheduler holds its own lock around it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace corvane {

class TimerQueue {
 public:
  using Task = std::function<void()>;
  using TimerId = std::uint64_t;

  // A timer due at `deadline`; with an interval it repeats. Ids are never reused.
  TimerId add(std::chrono::nanoseconds deadline, std::optional<std::chrono::nanoseconds> interval, Task task);
  // False when the id is unknown (already fired once-only, already cancelled, never made).
  bool cancel(TimerId id);

  std::optional<std::chrono::nanoseconds> nextDeadline() const;

  // The task of the earliest timer due at `now`, or nothing. A one-shot timer is removed; a
  // repeating one moves to its first deadline after `now`, so ticks missed while late are
  // dropped, not run in a burst. Timers due at the same moment come in the order they were made.
  std::shared_ptr<const Task> takeDue(std::chrono::nanoseconds now);

  std::size_t size() const { return timers_.size(); }

 private:
  struct Timer {
    std::chrono::nanoseconds deadline;
    std::optional<std::chrono::nanoseconds> interval;
    std::shared_ptr<const Task> task;
  };

  TimerId nextId_ = 1;
  std::map<TimerId, Timer> timers_;
  std::set<std::pair<std::chrono::nanoseconds, TimerId>> order_;
};

}  // namespace corvane
