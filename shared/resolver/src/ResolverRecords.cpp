#include "corvane/shared/resolver/ResolverRecords.hpp"

#include <algorithm>

#include "corvane/shared/hosts/HostsRecords.hpp"

namespace corvane {

std::string_view rawValue(ResolverPreset preset) {
  switch (preset) {
    case ResolverPreset::automatic: return "automatic";
    case ResolverPreset::cloudflare: return "cloudflare";
    case ResolverPreset::quad9: return "quad9";
    case ResolverPreset::google: return "google";
    case ResolverPreset::custom: return "custom";
    case ResolverPreset::local: return "local";
  }
  return "automatic";
}

std::optional<ResolverPreset> resolverPresetFromRaw(std::string_view raw) {
  for (ResolverPreset preset : allResolverPresets) {
    if (rawValue(preset) == raw) return preset;
  }
  return std::nullopt;
}

std::vector<std::string> presetServers(ResolverPreset preset) {
  switch (preset) {
    case ResolverPreset::cloudflare: return {"1.1.1.1", "1.0.0.1", "2606:4700:4700::1111", "2606:4700:4700::1001"};
    case ResolverPreset::quad9: return {"9.9.9.9", "149.112.112.112", "2620:fe::fe", "2620:fe::9"};
    case ResolverPreset::google: return {"8.8.8.8", "8.8.4.4", "2001:4860:4860::8888", "2001:4860:4860::8844"};
    case ResolverPreset::local: return {std::string(localResolverAddress)};
    case ResolverPreset::automatic:
    case ResolverPreset::custom: return {};
  }
  return {};
}

std::string_view rawValue(WatchdogState state) { return state == WatchdogState::local ? "local" : "fallback"; }

std::optional<WatchdogState> watchdogStateFromRaw(std::string_view raw) {
  if (raw == "local") return WatchdogState::local;
  if (raw == "fallback") return WatchdogState::fallback;
  return std::nullopt;
}

std::string DNSServerValidationError::message() const {
  switch (kind) {
    case Kind::badAddress: return "\"" + text + "\" is not an IPv4 or IPv6 address.";
    case Kind::badService: return "Unknown network service \"" + text + "\".";
    case Kind::empty: return "Enter at least one server address.";
    case Kind::tooMany: return "At most " + std::to_string(resolver_limits::servers) + " servers.";
    case Kind::tooManyServices: return "Too many network services in one request.";
    case Kind::badProbeCount: return "Missed probes must be between 1 and 10.";
    case Kind::loopbackFallback: return "The fallback must be a server off this computer.";
  }
  return "The DNS servers were refused.";
}

std::optional<DNSServerValidationError> validateServers(std::span<const std::string> servers, bool allowEmpty) {
  using K = DNSServerValidationError::Kind;
  if (servers.empty()) return allowEmpty ? std::nullopt : std::optional(DNSServerValidationError{K::empty, {}});
  if (servers.size() > resolver_limits::servers) return DNSServerValidationError{K::tooMany, {}};
  for (const std::string& server : servers) {
    // A zone names an interface of this computer, which means nothing on another service.
    if (!HostsValidator::isValidAddress(server) || server.find('%') != std::string::npos) {
      return DNSServerValidationError{K::badAddress, server};
    }
  }
  return std::nullopt;
}

bool isValidServiceID(std::string_view id) {
  if (id.empty() || id.size() > resolver_limits::serviceIDCharacters) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  });
}

std::optional<DNSServerValidationError> DNSApplyRequest::validate() const {
  using K = DNSServerValidationError::Kind;
  if (serviceIDs.empty() || serviceIDs.size() > resolver_limits::services) {
    return DNSServerValidationError{K::tooManyServices, {}};
  }
  for (const std::string& id : serviceIDs) {
    if (!isValidServiceID(id)) return DNSServerValidationError{K::badService, id};
  }
  if (auto refused = validateServers(servers, true)) return refused;
  if (watchdog.missedProbes < 1 || watchdog.missedProbes > 10) return DNSServerValidationError{K::badProbeCount, {}};
  if (watchdog.fallback == ResolverPreset::custom || watchdog.fallback == ResolverPreset::local) {
    return DNSServerValidationError{K::loopbackFallback, {}};
  }
  return std::nullopt;
}

void WatchdogStatus::record(std::optional<double> probe) {
  probes.push_back(probe);
  if (probes.size() > probesKept) probes.erase(probes.begin(), probes.end() - probesKept);
}

}  // namespace corvane

namespace corvane::json {
namespace {

std::vector<std::string> strings(const Reader& r, std::string_view key) {
  return readList(r.array(key), r.describe(key), [](const Value& item, const std::string& name) {
    if (!item.is_string()) Reader::wrongType(name, "a string", item);
    return item.get<std::string>();
  });
}

WatchdogState watchdogState(const Reader& r, std::string_view key) {
  return r.enumeration<WatchdogState>(key, watchdogStateFromRaw);
}

}  // namespace

Value Codec<WatchdogSettings>::write(const WatchdogSettings& settings, DateForm) {
  Value v = Value::object();
  v["autoFallback"] = settings.autoFallback;
  v["fallback"] = std::string(rawValue(settings.fallback));
  v["missedProbes"] = settings.missedProbes;
  v["returnToLocal"] = settings.returnToLocal;
  return v;
}

WatchdogSettings Codec<WatchdogSettings>::read(const Reader& r, DateForm) {
  WatchdogSettings settings;
  settings.autoFallback = r.boolean("autoFallback");
  settings.fallback = r.enumeration<ResolverPreset>("fallback", resolverPresetFromRaw);
  settings.missedProbes = r.integer<std::int64_t>("missedProbes");
  settings.returnToLocal = r.boolean("returnToLocal");
  return settings;
}

Value Codec<DNSApplyRequest>::write(const DNSApplyRequest& request, DateForm form) {
  Value v = Value::object();
  v["serviceIDs"] = request.serviceIDs;
  v["servers"] = request.servers;
  v["watchdog"] = Codec<WatchdogSettings>::write(request.watchdog, form);
  return v;
}

DNSApplyRequest Codec<DNSApplyRequest>::read(const Reader& r, DateForm form) {
  DNSApplyRequest request;
  request.serviceIDs = strings(r, "serviceIDs");
  request.servers = strings(r, "servers");
  request.watchdog = Codec<WatchdogSettings>::read(r.object("watchdog"), form);
  return request;
}

Value Codec<WatchdogStatus>::write(const WatchdogStatus& status, DateForm form) {
  Value v = Value::object();
  v["watching"] = status.watching;
  v["state"] = std::string(rawValue(status.state));
  Value probes = Value::array();
  for (const std::optional<double>& probe : status.probes) probes.push_back(probe ? Value(*probe) : Value(nullptr));
  v["probes"] = std::move(probes);
  if (status.changedAt) v["changedAt"] = date(*status.changedAt, form);
  return v;
}

WatchdogStatus Codec<WatchdogStatus>::read(const Reader& r, DateForm form) {
  WatchdogStatus status;
  status.watching = r.boolean("watching");
  status.state = watchdogState(r, "state");
  status.probes = readList(r.array("probes"), r.describe("probes"), [](const Value& item, const std::string& name) {
    if (item.is_null()) return std::optional<double>();
    if (!item.is_number()) Reader::wrongType(name, "a number or null", item);
    return std::optional<double>(item.get<double>());
  });
  status.changedAt = r.optionalDate("changedAt", form);
  return status;
}

Value Codec<DNSOriginalSnapshot>::write(const DNSOriginalSnapshot& snapshot, DateForm) {
  Value services = Value::object();
  for (const auto& [service, servers] : snapshot.services) services[service] = servers;
  Value v = Value::object();
  v["services"] = std::move(services);
  return v;
}

DNSOriginalSnapshot Codec<DNSOriginalSnapshot>::read(const Reader& r, DateForm) {
  DNSOriginalSnapshot snapshot;
  const Reader services = r.object("services");
  for (const auto& [service, servers] : services.value().items())
    snapshot.services[service] = strings(services, service);
  return snapshot;
}

Value Codec<DNSHelperState>::write(const DNSHelperState& state, DateForm form) {
  Value v = Value::object();
  v["original"] = Codec<DNSOriginalSnapshot>::write(state.original, form);
  if (state.applied) v["applied"] = Codec<DNSApplyRequest>::write(*state.applied, form);
  v["watchdogState"] = std::string(rawValue(state.watchdogState));
  return v;
}

DNSHelperState Codec<DNSHelperState>::read(const Reader& r, DateForm form) {
  DNSHelperState state;
  state.original = Codec<DNSOriginalSnapshot>::read(r.object("original"), form);
  if (std::optional<Reader> applied = r.optionalObject("applied")) {
    state.applied = Codec<DNSApplyRequest>::read(*applied, form);
  }
  state.watchdogState = watchdogState(r, "watchdogState");
  return state;
}

}  // namespace corvane::json
