#pragma once
// The filter's own reading of the managed preferences ("managed.json" in the configuration
// folder, honoured only as ManagedPreferences says): read at start, then polled on the scheduler,
// with the file's and its folder's stamps (inode, size, owner, mode, modification and change
// times) compared before the file is read again. Each payload that differs from the last is
// logged (with its problems) and handed on, so the filter enforces it whatever its peers send.
// Thread-safe.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/ManagedPreferences.hpp"
#include "corvane/shared/managed/ManagedSettings.hpp"

namespace corvane {

class ManagedPreferencesWatch final : public std::enable_shared_from_this<ManagedPreferencesWatch> {
 public:
  static constexpr std::chrono::seconds pollInterval{2};

  struct Environment {
    ManagedPreferences preferences;
    SchedulerPtr scheduler;
    // Each new payload: the first on start()'s thread, later ones on the scheduler's.
    std::function<void(const ManagedSettings&)> changed;
  };

  static std::shared_ptr<ManagedPreferencesWatch> create(Environment environment);
  ManagedPreferencesWatch(const ManagedPreferencesWatch&) = delete;
  ManagedPreferencesWatch& operator=(const ManagedPreferencesWatch&) = delete;

  // Reads the file and hands its payload on (the empty one too), then polls. Once only.
  void start();
  // Stops polling. Idempotent.
  void stop();
  // Looks at the file now, as each poll does.
  void check();

  // The payload handed on last; the empty one before start().
  ManagedSettings current() const;

 private:
  using Stamp = filetrust::Stamp;

  explicit ManagedPreferencesWatch(Environment environment);
  Stamp stampNow() const;
  // Reads the file and hands on what differs; takes mutex_ from the caller.
  void readLocked(bool first);

  const Logger log_{"quillot.corvane.filter", "managed"};
  Environment env_;
  mutable std::mutex mutex_;
  bool started_ = false;
  bool stopped_ = false;
  std::optional<Stamp> seen_;
  ManagedSettings current_;
  std::optional<Scheduler::TimerId> timer_;
};

using ManagedPreferencesWatchPtr = std::shared_ptr<ManagedPreferencesWatch>;

}  // namespace corvane
