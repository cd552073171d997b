#pragma once
// Time in a picture of the screenshot command: a clock that stands at one moment (moved only by
// hand) and a scheduler whose timers never fire, so no countdown, poll or animation changes what
// a picture shows while it is taken.

#include <chrono>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class StillClock final : public Clock {
 public:
  explicit StillClock(Date now = Date{800'000'000}) : now_(now) {}
  Date now() const override { return now_; }
  std::chrono::nanoseconds monotonic() const override { return {}; }
  std::chrono::nanoseconds continuous() const override { return {}; }
  void set(Date now) { now_ = now; }

 private:
  Date now_;
};

class StillScheduler final : public Scheduler {
 public:
  // `runsPosted`: posted work runs at once (for a stage whose stand-ins answer at once); else it
  // never runs, like the timers.
  explicit StillScheduler(bool runsPosted = false) : runsPosted_(runsPosted) {}
  void post(Task task) override {
    if (runsPosted_) task();
  }
  TimerId scheduleAfter(std::chrono::nanoseconds, Task) override { return ++last_; }
  TimerId scheduleRepeating(std::chrono::nanoseconds, Task) override { return ++last_; }
  void cancel(TimerId) override {}

 private:
  bool runsPosted_;
  TimerId last_ = 0;
};

}  // namespace corvane
