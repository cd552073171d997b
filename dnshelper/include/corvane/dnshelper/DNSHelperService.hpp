#pragma once
// The DNS helper's resolver work: the servers set on the network services, the servers each
// service had before the helper first changed it (kept in the state file and put back on
// request), and the local-resolver watchdog, probed every 2 s while the services point at this
// computer's own DNS server alone. A switch that took effect is saved and handed to the notifier.
//
// Not safe for concurrent use: every method runs on the scheduler's queue, which also runs the
// watchdog's ticks, so a tick never interleaves with a request.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "corvane/dnshelper/LocalDNSWatchdog.hpp"
#include "corvane/dnshelper/NetworkDNS.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/helpers/StoredRecordFile.hpp"
#include "corvane/shared/hosts/HostsRecords.hpp"
#include "corvane/shared/resolver/ResolverRecords.hpp"

namespace corvane {

inline constexpr std::chrono::seconds watchdogProbeInterval{2};

class DNSHelperService {
 public:
  // One probe of the local resolver: milliseconds, or nothing when it did not answer.
  using Probe = std::function<std::optional<double>()>;
  using Notifier = std::function<void(const WatchdogStatus&)>;

  struct Options {
    // Required, both used only on the scheduler's queue.
    NetworkDNS* dns = nullptr;
    SchedulerPtr scheduler;
    // "<system directory>/dns-state.json" in the daemon.
    std::filesystem::path stateFile;
    // The wall clock by default; it dates the switches.
    ClockPtr clock;
    // probeDNS of 127.0.0.1 port 53 by default.
    Probe probe;
  };

  // Throws std::invalid_argument without the setter or the scheduler.
  explicit DNSHelperService(Options options);
  ~DNSHelperService();
  DNSHelperService(const DNSHelperService&) = delete;
  DNSHelperService& operator=(const DNSHelperService&) = delete;

  void setNotifier(Notifier notifier) { notifier_ = std::move(notifier); }

  // Once, first on the queue: reads the state file, sets the servers in effect again (resolved
  // forgets them when it restarts) and resumes the watchdog in its saved state.
  void start();
  DNSHelperReply applyResolver(const DNSApplyRequest& request);
  DNSHelperReply restoreOriginalDNS();
  // When the daemon stops: the original servers back on every service and the watchdog stopped,
  // the state file left as it is, so the next start sets the applied servers again.
  void putBackForExit();
  // One probe and watchdog step; the timer calls it.
  void tick();
  // After a successful write or restore of the hosts file: the resolver's caches flushed, so the
  // new names hold at once, and the change logged.
  void hostsWritten(std::size_t managedEntries, std::size_t userEdits);
  void hostsRestored(const std::string& backup);

  const WatchdogStatus& status() const { return status_; }
  const DNSHelperState& state() const { return state_; }

 private:
  void saveState();
  void startWatchdog(const WatchdogSettings& settings, WatchdogState state);
  void stopWatchdog();
  // The original servers on each service; the failures' sentences joined by spaces.
  std::string putBackOriginals();

  const Logger log_{"quillot.corvane.dnshelper", "service"};
  Options options_;
  StoredRecordFile<DNSHelperState> stored_;
  DNSHelperState state_;
  std::optional<LocalDNSWatchdog> watchdog_;
  WatchdogStatus status_;
  std::optional<Scheduler::TimerId> timer_;
  // Ticks posted for an earlier watchdog are dropped.
  std::uint64_t watchdogRun_ = 0;
  Notifier notifier_;
};

}  // namespace corvane
