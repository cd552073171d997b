#pragma once
// Tells when the identity manifest names programs otherwise than before. Decisions made by a
// program's name (the kernel's remembered answers, the resolver's cached names) are then stale:
// an administrator who takes a program's name away must not see it keep its rules for a minute.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/IdentityManifest.hpp"

namespace corvane {

class IdentityManifestWatch final : public std::enable_shared_from_this<IdentityManifestWatch> {
 public:
  using Entries = std::shared_ptr<const std::vector<IdentityManifestEntry>>;

  // Every `interval` on `scheduler`, reads the manifest through `read` (a look at its folder's and
  // files' stamps while nothing changed) and calls `changed` when the entries differ from those
  // read last; a file rewritten with the same entries calls nothing. The first reading is the
  // baseline, taken now.
  static std::shared_ptr<IdentityManifestWatch> start(std::function<Entries()> read, std::function<void()> changed,
                                                      SchedulerPtr scheduler, std::chrono::nanoseconds interval);
  ~IdentityManifestWatch();
  void stop();

  // One look, as the timer takes it.
  void check();

 private:
  IdentityManifestWatch(std::function<Entries()> read, std::function<void()> changed, SchedulerPtr scheduler);

  const std::function<Entries()> read_;
  const std::function<void()> changed_;
  const SchedulerPtr scheduler_;
  std::mutex mutex_;
  Entries last_;
  std::optional<Scheduler::TimerId> timer_;
};

}  // namespace corvane
