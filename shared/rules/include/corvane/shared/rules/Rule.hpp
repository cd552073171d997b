#pragma once
// What to do with the connections of one program (or every program), optionally narrowed to a host,
// a remote port and a transport.

#include <cstdint>
#include <optional>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/AppMatcher.hpp"
#include "corvane/shared/records/HostMatcher.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct Rule {
  Uuid id;
  AppMatcher app;
  std::optional<HostMatcher> host;
  std::optional<std::uint16_t> port;
  std::optional<TransportProtocol> transport;
  Verdict action = Verdict::ask;
  Date createdAt;
  std::optional<Date> expiresAt;
  bool enabled = true;

  HostPrecision hostPrecision() const { return host ? host->precision() : noHostPrecision; }
  // Host 4 + port 2 + transport 1, for the conditions the rule has.
  std::int64_t specificity() const { return (host ? 4 : 0) + (port ? 2 : 0) + (transport ? 1 : 0); }
  // Expired at or before the moment; a rule expiring one instant later still applies.
  bool isExpired(Date moment) const { return expiresAt && *expiresAt <= moment; }

  bool operator==(const Rule&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::Rule> {
  std::size_t operator()(const corvane::Rule& rule) const noexcept;
};

template <>
struct corvane::json::Codec<corvane::Rule> {
  static Value write(const Rule& rule, DateForm form);
  static Rule read(const Reader& reader, DateForm form);
};
