#pragma once
// A VPN program the user chose: its traffic passes the kill switch and the update lock.

#include <compare>
#include <cstddef>
#include <functional>
#include <set>
#include <string>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/records/AppIdentity.hpp"

namespace corvane {

struct VPNClient {
  std::string bundleIdentifier;
  std::string teamIdentifier;

  // A signing identifier of under 256 bytes made of two or more dot-separated labels of ASCII
  // letters, digits, "_" and "-", and a team identifier of 1 to 32 ASCII letters and digits.
  // An entry that is not well formed stays in the settings but never matches a program.
  bool isWellFormed() const;

  auto operator<=>(const VPNClient&) const = default;
};

// Whether `app` is one of `clients`: it carries a non-empty team identifier equal to a
// well-formed entry's, and a signing identifier that is the entry's signing identifier or lies
// under it after a "." (the VPN program's helpers are signed with sub-identifiers).
bool isVPNClient(const AppIdentity& app, const std::set<VPNClient>& clients);

}  // namespace corvane

template <>
struct std::hash<corvane::VPNClient> {
  std::size_t operator()(const corvane::VPNClient& client) const noexcept;
};

template <>
struct corvane::json::Codec<corvane::VPNClient> {
  static Value write(const VPNClient& client, DateForm form);
  static VPNClient read(const Reader& reader, DateForm form);
};
