#pragma once
// A one-shot timer on the boot clock (CLOCK_BOOTTIME, Clock::continuous), which counts the time the
// machine was asleep: a moment that passed during a suspend fires at resume, where a timer on the
// monotonic clock (or an nftables timeout) would still wait out the time slept. Its callback runs
// on the timer's own thread.

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace corvane {

class BootClockTimer {
 public:
  explicit BootClockTimer(std::function<void()> fire);
  // Returns once the thread has ended; a callback under way finishes first.
  ~BootClockTimer();
  BootClockTimer(const BootClockTimer&) = delete;
  BootClockTimer& operator=(const BootClockTimer&) = delete;

  // False when the kernel gave no timer (logged); wakeAt() then does nothing.
  bool valid() const { return timer_ >= 0; }
  // Replaces the moment: the callback runs once when the boot clock reaches `at` (at once when it
  // has); none: never. Safe from any thread, the callback's own too.
  void wakeAt(std::optional<std::chrono::nanoseconds> at);

 private:
  void run();

  std::function<void()> fire_;
  int timer_ = -1;
  int stop_ = -1;
  std::thread thread_;
};

}  // namespace corvane
