#pragma once
// Time for tests, moved by hand. In corvane_platform_sim, which no installed program links.

#include <chrono>
#include <mutex>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

// A clock for tests that moves only when told. Safe to use from several threads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Date now = Date{0}, std::chrono::nanoseconds monotonic = {},
                       std::chrono::nanoseconds continuous = {});

  Date now() const override;
  std::chrono::nanoseconds monotonic() const override;
  std::chrono::nanoseconds continuous() const override;

  // The wall clock may be set anywhere, backwards too, as a user can set the system time.
  void setNow(Date now);
  void advanceNow(std::chrono::nanoseconds by);
  // The steady clocks never go back: a move backwards throws std::invalid_argument.
  void setMonotonic(std::chrono::nanoseconds value);
  void advanceMonotonic(std::chrono::nanoseconds by);
  void setContinuous(std::chrono::nanoseconds value);
  void advanceContinuous(std::chrono::nanoseconds by);

  // Time passing while awake: all three clocks move forward by `by`.
  void advance(std::chrono::nanoseconds by);
  // The machine asleep for `by`: the wall and continuous clocks move, the monotonic one does not.
  void sleep(std::chrono::nanoseconds by);

 private:
  void moveForward(std::chrono::nanoseconds& counter, std::chrono::nanoseconds value, bool relative, const char* name);

  mutable std::mutex mutex_;
  Date now_;
  std::chrono::nanoseconds monotonic_;
  std::chrono::nanoseconds continuous_;
};

}  // namespace corvane
