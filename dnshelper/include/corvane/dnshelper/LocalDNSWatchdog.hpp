#pragma once
// Watching a DNS server on this machine while the services point at it alone: after `missedProbes`
// unanswered probes in a row the services fall back to other servers, after two answers in a row
// they return. The timer, the probe, the saved state and telling the clients are the helper's.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/dnshelper/NetworkDNS.hpp"
#include "corvane/shared/resolver/ResolverRecords.hpp"

namespace corvane {

struct WatchdogRules {
  bool autoFallback = true;
  std::int64_t missedProbes = 3;
  bool returnToLocal = true;

  static WatchdogRules of(const WatchdogSettings& settings) {
    return {settings.autoFallback, settings.missedProbes, settings.returnToLocal};
  }
};

enum class WatchdogOutcome { none, toFallback, toLocal };

class LocalDNSWatchdog {
 public:
  LocalDNSWatchdog(WatchdogRules rules, WatchdogState start) : rules_(rules), state_(start) {}

  // A switch resets no counter: a return needs two answers counted from the first after a miss.
  WatchdogOutcome step(bool answered);
  // Back to the state before the last switch, counters kept, so the next probe alike switches again.
  void undoSwitch() { state_ = state_ == WatchdogState::local ? WatchdogState::fallback : WatchdogState::local; }

  WatchdogState state() const { return state_; }
  std::int64_t misses() const { return misses_; }
  std::int64_t answers() const { return answers_; }

 private:
  WatchdogRules rules_;
  WatchdogState state_;
  std::int64_t misses_ = 0;
  std::int64_t answers_ = 0;
};

struct WatchdogServers {
  std::vector<std::string> services;
  std::vector<std::string> local;     // the applied request's own servers
  std::vector<std::string> fallback;  // the fallback preset's
};

// Carries out a step's outcome: the new state's servers set on every service (all or none), then
// the caches flushed. Gives the state to record and announce, nothing when there was no switch.
// When the servers cannot be set, the watchdog goes back to the state it left: the switch is
// neither recorded nor announced, and the next tick tries it again.
std::expected<std::optional<WatchdogState>, NetworkDNSError> carryOut(LocalDNSWatchdog& watchdog,
                                                                      WatchdogOutcome outcome, NetworkDNS& dns,
                                                                      const WatchdogServers& servers);

// A standard recursive query for one A record of `name`; empty labels are skipped, a label longer
// than 63 bytes is cut to its first 63.
std::vector<std::uint8_t> makeDNSQuery(std::uint16_t id, std::string_view name);

// The name every probe asks for: reserved for examples, so it always resolves.
inline constexpr std::string_view probedName = "example.com";

// One query over UDP to `host` (IPv4 text): the milliseconds until an answer with the query's id
// and a code of no error or no such name, or nothing after about `wait` (other datagrams are
// ignored and the wait goes on).
std::optional<double> probeDNS(std::string_view host, std::uint16_t port,
                               std::chrono::milliseconds wait = std::chrono::seconds(1));

}  // namespace corvane
