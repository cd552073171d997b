#include "corvane/dnshelper/LocalDNSWatchdog.hpp"

namespace corvane {

WatchdogOutcome LocalDNSWatchdog::step(bool answered) {
  if (answered) {
    misses_ = 0;
    ++answers_;
    if (state_ == WatchdogState::fallback && rules_.returnToLocal && answers_ >= 2) {
      state_ = WatchdogState::local;
      return WatchdogOutcome::toLocal;
    }
    return WatchdogOutcome::none;
  }
  answers_ = 0;
  ++misses_;
  if (state_ == WatchdogState::local && rules_.autoFallback && misses_ >= rules_.missedProbes) {
    state_ = WatchdogState::fallback;
    return WatchdogOutcome::toFallback;
  }
  return WatchdogOutcome::none;
}

std::expected<std::optional<WatchdogState>, NetworkDNSError> carryOut(LocalDNSWatchdog& watchdog,
                                                                      WatchdogOutcome outcome, NetworkDNS& dns,
                                                                      const WatchdogServers& servers) {
  if (outcome == WatchdogOutcome::none) return std::nullopt;
  const auto& wanted = outcome == WatchdogOutcome::toFallback ? servers.fallback : servers.local;
  if (auto set = setDNSServers(dns, wanted, servers.services); !set) {
    watchdog.undoSwitch();
    return std::unexpected(set.error());
  }
  dns.flushCaches();
  return watchdog.state();
}

}  // namespace corvane
