#pragma once
// How the application shows itself: as a regular application with a window in the task switcher,
// or as a tray-only accessory, and whether it comes to the front. The windowing layer implements
// it; without one nothing is shown. Main thread.

#include <memory>

namespace corvane {

class ApplicationPresence {
 public:
  enum class Policy { regular, accessory };

  virtual ~ApplicationPresence() = default;
  virtual void setActivationPolicy(Policy policy) = 0;
  // Brings the application to the front.
  virtual void activate() = 0;
  // Leaves the front to the other programs.
  virtual void deactivate() = 0;
};

using ApplicationPresencePtr = std::shared_ptr<ApplicationPresence>;

}  // namespace corvane
