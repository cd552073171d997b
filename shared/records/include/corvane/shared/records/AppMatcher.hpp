#pragma once
// Which programs a rule covers.

#include <optional>
#include <string>
#include <variant>

#include "corvane/shared/records/AppIdentity.hpp"

namespace corvane {

struct AppMatcher {
  // A signing identifier, exactly; with a team identifier, that team too.
  struct Signed {
    std::string identifier;
    std::optional<std::string> teamIdentifier;
    bool operator==(const Signed&) const = default;
  };
  // An executable path, exactly.
  struct Path {
    std::string path;
    bool operator==(const Path&) const = default;
  };
  struct Any {
    bool operator==(const Any&) const = default;
  };
  // Signing identifiers that begin with the text.
  struct SignedPrefix {
    std::string prefix;
    bool operator==(const SignedPrefix&) const = default;
  };

  std::variant<Signed, Path, Any, SignedPrefix> value;

  static AppMatcher signedBy(std::string identifier, std::optional<std::string> team = std::nullopt) {
    return {Signed{std::move(identifier), std::move(team)}};
  }
  static AppMatcher path(std::string path) { return {Path{std::move(path)}}; }
  static AppMatcher any() { return {Any{}}; }
  static AppMatcher signedPrefix(std::string prefix) { return {SignedPrefix{std::move(prefix)}}; }

  bool matches(const AppIdentity& app) const;

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }

  bool operator==(const AppMatcher&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::AppMatcher> {
  std::size_t operator()(const corvane::AppMatcher& matcher) const noexcept;
};

template <>
struct corvane::json::Codec<corvane::AppMatcher> {
  static Value write(const AppMatcher& matcher, DateForm form);
  static AppMatcher read(const Reader& reader, DateForm form);
};
