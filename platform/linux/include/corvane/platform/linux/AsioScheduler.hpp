#pragma once
// A scheduler on an Asio executor: tasks and timers run on the event loop that also runs a
// relay's sockets, so a relay's timers (flushes, time-outs) share its one serial queue. The
// executor must be serial (an io_context run by one thread, or a strand).

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>
#include <map>
#include <memory>
#include <mutex>

#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class AsioScheduler final : public Scheduler {
 public:
  explicit AsioScheduler(asio::any_io_executor executor);
  ~AsioScheduler() override;

  void post(Task task) override;
  TimerId scheduleAfter(std::chrono::nanoseconds delay, Task task) override;
  TimerId scheduleRepeating(std::chrono::nanoseconds interval, Task task) override;
  void cancel(TimerId id) override;

 private:
  struct Timer;
  struct Core;
  TimerId add(std::chrono::nanoseconds delay, std::optional<std::chrono::nanoseconds> interval, Task task);
  static void arm(const std::shared_ptr<Core>& core, TimerId id, std::chrono::nanoseconds delay);
  void release(std::shared_ptr<asio::steady_timer> timer);

  asio::any_io_executor executor_;
  std::shared_ptr<Core> core_;
};

}  // namespace corvane
