#include <stdexcept>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

double seconds(std::chrono::nanoseconds value) { return std::chrono::duration<double>(value).count(); }

void requireForward(std::chrono::nanoseconds from, std::chrono::nanoseconds to, const char* clock) {
  if (to < from) throw std::invalid_argument(std::string("The ") + clock + " clock cannot go back.");
}

}  // namespace

ManualClock::ManualClock(Date now, std::chrono::nanoseconds monotonic, std::chrono::nanoseconds continuous)
    : now_(now), monotonic_(monotonic), continuous_(continuous) {}

Date ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::chrono::nanoseconds ManualClock::monotonic() const {
  std::lock_guard lock(mutex_);
  return monotonic_;
}

std::chrono::nanoseconds ManualClock::continuous() const {
  std::lock_guard lock(mutex_);
  return continuous_;
}

void ManualClock::setNow(Date now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

void ManualClock::advanceNow(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  now_ = now_ + seconds(by);
}

// Steady counters only move forward; `relative` adds `value` instead of setting it, under the same lock.
void ManualClock::moveForward(std::chrono::nanoseconds& counter, std::chrono::nanoseconds value, bool relative,
                              const char* name) {
  std::lock_guard lock(mutex_);
  const std::chrono::nanoseconds to = relative ? counter + value : value;
  requireForward(counter, to, name);
  counter = to;
}

void ManualClock::setMonotonic(std::chrono::nanoseconds value) { moveForward(monotonic_, value, false, "monotonic"); }

void ManualClock::advanceMonotonic(std::chrono::nanoseconds by) { moveForward(monotonic_, by, true, "monotonic"); }

void ManualClock::setContinuous(std::chrono::nanoseconds value) {
  moveForward(continuous_, value, false, "continuous");
}

void ManualClock::advanceContinuous(std::chrono::nanoseconds by) { moveForward(continuous_, by, true, "continuous"); }

void ManualClock::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  requireForward(monotonic_, monotonic_ + by, "monotonic");
  now_ = now_ + seconds(by);
  monotonic_ += by;
  continuous_ += by;
}

void ManualClock::sleep(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  requireForward(continuous_, continuous_ + by, "continuous");
  now_ = now_ + seconds(by);
  continuous_ += by;
}

}  // namespace corvane
