#pragma once
// The values of a DNS server change that the application and the DNS helper share: the request
// (services, servers, the local-resolver watchdog's settings), the built-in presets, the watchdog's
// status, the servers each service had before the helper first changed it, and the checks of a
// request with their sentences. Both sides compile this one source and run the same check, the
// application before it sends and the helper before it touches the machine.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

enum class ResolverPreset { automatic, cloudflare, quad9, google, custom, local };

inline constexpr ResolverPreset allResolverPresets[] = {ResolverPreset::automatic, ResolverPreset::cloudflare,
                                                        ResolverPreset::quad9,     ResolverPreset::google,
                                                        ResolverPreset::custom,    ResolverPreset::local};

std::string_view rawValue(ResolverPreset preset);
std::optional<ResolverPreset> resolverPresetFromRaw(std::string_view raw);
// In the order they are written to a service; automatic and custom have none (custom's list is
// the user's own, kept beside the preset).
std::vector<std::string> presetServers(ResolverPreset preset);

// Which servers are in effect while the watchdog runs: the requested ones, or the fallback's.
enum class WatchdogState { local, fallback };

std::string_view rawValue(WatchdogState state);
std::optional<WatchdogState> watchdogStateFromRaw(std::string_view raw);

struct WatchdogSettings {
  bool autoFallback = true;
  // Never custom or local: the fallback must be a server off this computer.
  ResolverPreset fallback = ResolverPreset::quad9;
  // Unanswered probes in a row before the fallback, 1 to 10.
  std::int64_t missedProbes = 3;
  bool returnToLocal = true;

  bool operator==(const WatchdogSettings&) const = default;
};

struct DNSServerValidationError {
  enum class Kind { badAddress, badService, empty, tooMany, tooManyServices, badProbeCount, loopbackFallback };
  Kind kind;
  // The offending server text of badAddress, the identifier of badService.
  std::string text;

  std::string message() const;
  bool operator==(const DNSServerValidationError&) const = default;
};

namespace resolver_limits {
inline constexpr std::size_t servers = 8;
inline constexpr std::size_t services = 32;
inline constexpr std::size_t serviceIDCharacters = 64;
}  // namespace resolver_limits

// An empty list passes only when `allowEmpty`; more than 8 fail before any entry is looked at;
// each entry must be an IPv4 or IPv6 address without a zone.
std::optional<DNSServerValidationError> validateServers(std::span<const std::string> servers, bool allowEmpty);
// 1 to 64 ASCII hexadecimal digits and dashes: a connection UUID or an interface index.
bool isValidServiceID(std::string_view id);

// The servers the watchdog watches: exactly this one address.
inline constexpr std::string_view localResolverAddress = "127.0.0.1";

struct DNSApplyRequest {
  // Changed in this order.
  std::vector<std::string> serviceIDs;
  // An empty list gives the services back the servers they learn.
  std::vector<std::string> servers;
  // In effect only when the servers are exactly the local resolver.
  WatchdogSettings watchdog;

  // The first failing check: the services, their identifiers, the servers, the probe count, the
  // fallback (also with autoFallback off).
  std::optional<DNSServerValidationError> validate() const;
  bool pointsAtLocalResolver() const { return servers.size() == 1 && servers[0] == localResolverAddress; }

  bool operator==(const DNSApplyRequest&) const = default;
};

struct WatchdogStatus {
  static constexpr std::size_t probesKept = 24;

  bool watching = false;
  WatchdogState state = WatchdogState::local;
  // Oldest first, at most probesKept: milliseconds of an answered probe, none for a miss.
  std::vector<std::optional<double>> probes;
  // The last switch between local and fallback.
  std::optional<Date> changedAt;

  // Appends a probe's result, dropping the oldest beyond probesKept.
  void record(std::optional<double> probe);

  bool operator==(const WatchdogStatus&) const = default;
};

struct DNSOriginalSnapshot {
  // Per service, its hand-set servers before the helper's first change (empty: none).
  std::map<std::string, std::vector<std::string>> services;
  bool operator==(const DNSOriginalSnapshot&) const = default;
};

// What the DNS helper keeps across restarts in its state file.
struct DNSHelperState {
  DNSOriginalSnapshot original;
  // The last resolver request carried out.
  std::optional<DNSApplyRequest> applied;
  WatchdogState watchdogState = WatchdogState::local;

  bool operator==(const DNSHelperState&) const = default;
};

namespace resolver_messages {
inline constexpr std::string_view malformedRequest = "Malformed resolver request.";
}  // namespace resolver_messages

}  // namespace corvane

namespace corvane::json {
template <>
struct Codec<WatchdogSettings> {
  static Value write(const WatchdogSettings&, DateForm);
  static WatchdogSettings read(const Reader&, DateForm);
};
template <>
struct Codec<DNSApplyRequest> {
  static Value write(const DNSApplyRequest&, DateForm);
  static DNSApplyRequest read(const Reader&, DateForm);
};
template <>
struct Codec<WatchdogStatus> {
  static Value write(const WatchdogStatus&, DateForm);
  static WatchdogStatus read(const Reader&, DateForm);
};
template <>
struct Codec<DNSOriginalSnapshot> {
  static Value write(const DNSOriginalSnapshot&, DateForm);
  static DNSOriginalSnapshot read(const Reader&, DateForm);
};
template <>
struct Codec<DNSHelperState> {
  static Value write(const DNSHelperState&, DateForm);
  static DNSHelperState read(const Reader&, DateForm);
};
}  // namespace corvane::json
