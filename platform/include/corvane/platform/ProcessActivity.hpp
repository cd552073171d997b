#pragma once
// A stretch of work whose timers must fire on time, held while the application's heartbeat keeps
// the filter's watchdog informed. On Linux nothing naps a background program, but the kernel may
// let a timer run late by the thread's timer slack (50 µs by default, far more where a desktop
// or a systemd unit widens it for background programs); holding the activity narrows the main
// thread's slack to the least the kernel allows, and ending it puts the old slack back.

#include <memory>
#include <string>

namespace corvane {

class ProcessActivities {
 public:
  class Activity {
   public:
    virtual ~Activity() = default;  // ends the activity
  };
  using ActivityPtr = std::unique_ptr<Activity>;

  virtual ~ProcessActivities() = default;
  // Begins an activity of the calling thread, named `reason` for the log; none when the system
  // refused (the refusal is logged).
  virtual ActivityPtr begin(const std::string& reason) = 0;
};

using ProcessActivitiesPtr = std::shared_ptr<ProcessActivities>;

}  // namespace corvane
