#pragma once

#include <memory>
#include <string>
#include <thread>

#include "corvane/platform/Scheduler.hpp"

namespace corvane {

// A scheduler with one thread of its own. Destroying it stops the thread after the task under
// way; tasks and timers not yet run are dropped.
class ThreadScheduler final : public Scheduler {
 public:
  // `label` names the queue in logs and, shortened, the thread.
  explicit ThreadScheduler(std::string label);
  ~ThreadScheduler() override;
  ThreadScheduler(const ThreadScheduler&) = delete;
  ThreadScheduler& operator=(const ThreadScheduler&) = delete;

  void post(Task task) override;
  TimerId scheduleAfter(std::chrono::nanoseconds delay, Task task) override;
  TimerId scheduleRepeating(std::chrono::nanoseconds interval, Task task) override;
  void cancel(TimerId id) override;

  const std::string& label() const { return label_; }

 private:
  struct Core;
  std::string label_;
  // Shared with the thread, which outlives this object when the last owner lets go inside a task.
  std::shared_ptr<Core> core_;
  std::thread thread_;
};

}  // namespace corvane
