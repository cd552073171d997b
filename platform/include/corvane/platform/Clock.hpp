#pragma once
// The clocks that logic reads, passed in so tests can drive time by hand.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Date.hpp"

namespace corvane {

class Clock {
 public:
  virtual ~Clock() = default;
  // The wall-clock time; may jump when the system time is set.
  virtual Date now() const = 0;
  // Time since an arbitrary start; never goes back, and stands still while the machine sleeps.
  virtual std::chrono::nanoseconds monotonic() const = 0;
  // Like monotonic(), but also counts the time the machine was asleep.
  virtual std::chrono::nanoseconds continuous() const = 0;
};

using ClockPtr = std::shared_ptr<Clock>;

// A clock for tests that moves only when told. Safe to use from several threads. Defined in
// corvane_platform_sim (platform/sim/), which no installed program links.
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

// When the machine started, and which boot this is.
struct BootTime {
  std::optional<Date> bootedAt;       // from the "btime" line of /proc/stat
  std::optional<std::string> bootId;  // /proc/sys/kernel/random/boot_id, lower-case UUID text
};

}  // namespace corvane
