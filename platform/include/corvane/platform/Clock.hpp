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

// When the machine started, and which boot this is.
struct BootTime {
  std::optional<Date> bootedAt;       // from the "btime" line of /proc/stat
  std::optional<std::string> bootId;  // /proc/sys/kernel/random/boot_id, lower-case UUID text
};

}  // namespace corvane
