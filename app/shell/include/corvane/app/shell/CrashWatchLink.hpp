#pragma once
// The crash guard's way to the filter's crash watch: check-ins, the goodbye on quit, and word of
// each registration. FilterCrashWatchLink implements it over the filter's client; in demo mode
// there is none. Main thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane {

class CrashWatchLink {
 public:
  virtual ~CrashWatchLink() = default;

  // `done` once, with the filter's status, or none when it is not registered or did not answer
  // in time.
  virtual void checkIn(std::function<void(std::optional<CrashWatchStatus>)> done) = 0;
  // An answered check-in means a live registration: the filter's settings are read again.
  virtual void refreshSettings() = 0;
  // The quit path: when registered, says goodbye and blocks until the filter answers or `wait`
  // passes; otherwise returns at once.
  virtual void goodbye(std::chrono::milliseconds wait) = 0;

  // How long a goodbye waits: the filter answers at once, but while the crash response is block
  // it first asks the owner to authorize the quit (a password), which takes a person's time.
  static constexpr std::chrono::milliseconds goodbyeWait{1000};
  static constexpr std::chrono::milliseconds authorizedGoodbyeWait{60'000};
  // Runs `registered` at the end of every registration from now on; an empty one stops that.
  virtual void setRegistered(std::function<void()> registered) = 0;
};

using CrashWatchLinkPtr = std::shared_ptr<CrashWatchLink>;

}  // namespace corvane
