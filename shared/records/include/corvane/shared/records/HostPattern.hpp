#pragma once
// One host, or a domain with all of its subdomains: the host part of the Inspector's exclusion
// entries and rules.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Json.hpp"

namespace corvane {

struct HostPattern {
  // The host or domain: lower case, trimmed, without trailing "." or leading "*." when parsed;
  // taken as stored when decoded.
  std::string suffix;
  // false: only `suffix` itself; true: `suffix` and every name ending in "." + `suffix`.
  bool includesSubdomains = false;

  // The Inspector's comparable form of a host: white space and line breaks trimmed from both
  // ends, full Unicode lower case, every trailing "." removed. May be empty; never fails.
  static std::string normalizedHost(std::string_view host);

  // A pattern as the user types it: "example.com", "*.example.com" or ".example.com". Nothing
  // when empty after normalisation and prefix removal, or holding "*" or a space.
  static std::optional<HostPattern> parse(std::string_view text);

  // Whether `host` (normalised first) is `suffix`, or lies under it by whole labels.
  bool matches(std::string_view host) const;

  bool operator==(const HostPattern&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::HostPattern> {
  std::size_t operator()(const corvane::HostPattern& pattern) const noexcept;
};

// {"suffix": text, "includesSubdomains": Boolean}; both required, read as they stand.
template <>
struct corvane::json::Codec<corvane::HostPattern> {
  static Value write(const HostPattern& pattern, DateForm form);
  static HostPattern read(const Reader& reader, DateForm form);
};
