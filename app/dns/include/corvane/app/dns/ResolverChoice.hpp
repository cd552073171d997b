#pragma once
// The resolver the user picked: a preset, and the user's own server list, kept whatever the preset
// and used only by custom. Stored as JSON ({"preset": raw value, "custom": [...]}, both required).

#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/resolver/ResolverRecords.hpp"

namespace corvane {

struct ResolverChoice {
  ResolverPreset preset = ResolverPreset::automatic;
  std::vector<std::string> custom;

  bool operator==(const ResolverChoice&) const = default;
};

// The typed custom-server field as separate texts: split at commas and any Unicode white space,
// empty pieces dropped, nothing else changed (the servers are checked when the choice is applied).
std::vector<std::string> parseServerList(std::string_view text);

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::ResolverChoice> {
  static Value write(const ResolverChoice& choice, DateForm form);
  static ResolverChoice read(const Reader& reader, DateForm form);
};
