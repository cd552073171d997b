#pragma once
// What the Inspector does: whether it runs, which programs, ports and hosts it watches, which hosts
// it never decrypts, whether it terminates TLS, which ports it captures raw, and its rules. It
// travels and is stored only inside the filter's settings.

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"
#include "corvane/shared/records/AppMatcher.hpp"

namespace corvane {

struct InspectorSettings {
  bool enabled = false;
  // No program is watched while empty.
  std::vector<AppMatcher> apps;
  // Remote TCP ports whose connections are intercepted.
  std::vector<std::uint16_t> ports{80, 443, 8080, 8443, 3000};
  // Restricts the Inspector to these host patterns; every host while empty.
  std::vector<std::string> hosts;
  // The user's hosts whose TLS is never decrypted, in the same pattern form.
  std::vector<std::string> userExclusions;
  bool decryptTLS = false;
  // The built-in exclusions are left out while on.
  bool unsecure = false;
  // Ports relayed and recorded as raw byte streams; a port also in `ports` is not captured raw.
  std::vector<std::uint16_t> rawPorts;
  // Applied top to bottom.
  std::vector<InspectorRule> rules;

  // Every port of `ports` and `rawPorts` once, ascending: what the transparent proxy claims.
  std::vector<std::uint16_t> interceptedPorts() const;
  // The same list under the name the proxy uses.
  std::vector<std::uint16_t> proxiedPorts() const { return interceptedPorts(); }

  // In `rawPorts` and not in `ports`.
  bool isRawPort(std::uint16_t port) const;

  // Lists compare in order: ports 443, 80 are not ports 80, 443.
  bool operator==(const InspectorSettings&) const = default;
};

}  // namespace corvane

// Writes all nine keys. Reads missing or null keys as their defaults and present ones strictly,
// except "rules", whose unreadable or later-format elements are dropped.
template <>
struct corvane::json::Codec<corvane::InspectorSettings> {
  static Value write(const InspectorSettings& settings, DateForm form);
  static InspectorSettings read(const Reader& reader, DateForm form);
};
