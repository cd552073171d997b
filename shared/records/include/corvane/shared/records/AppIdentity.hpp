#pragma once
// A program as the filter names it: code-signing identity and executable path.

#include <functional>
#include <optional>
#include <string>

#include "corvane/platform/Json.hpp"

namespace corvane {

struct AppIdentity {
  std::optional<std::string> signingIdentifier;
  std::optional<std::string> teamIdentifier;
  std::string path;
  // Code-directory hash, lower-case hexadecimal.
  std::optional<std::string> cdhash;

  // An absent field equals only an absent one: no team and an empty team are different programs.
  bool operator==(const AppIdentity&) const = default;
};

// Mixes a value into a running hash (boost's combine, widened to 64 bits).
inline void hashCombine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 12) + (seed >> 4);
}

template <class T>
void hashOptional(std::size_t& seed, const std::optional<T>& value) {
  hashCombine(seed, value.has_value() ? 1 : 0);
  if (value) hashCombine(seed, std::hash<T>{}(*value));
}

}  // namespace corvane

template <>
struct std::hash<corvane::AppIdentity> {
  std::size_t operator()(const corvane::AppIdentity& app) const noexcept;
};

template <>
struct corvane::json::Codec<corvane::AppIdentity> {
  static Value write(const AppIdentity& app, DateForm form);
  static AppIdentity read(const Reader& reader, DateForm form);
};
