#include "corvane/shared/records/AppMatcher.hpp"

namespace corvane {

bool AppMatcher::matches(const AppIdentity& app) const {
  return std::visit(
      [&](const auto& m) -> bool {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Signed>) {
          if (!app.signingIdentifier || *app.signingIdentifier != m.identifier) return false;
          return !m.teamIdentifier || (app.teamIdentifier && *app.teamIdentifier == *m.teamIdentifier);
        } else if constexpr (std::is_same_v<T, Path>) {
          return app.path == m.path;
        } else if constexpr (std::is_same_v<T, Any>) {
          return true;
        } else {
          return app.signingIdentifier && app.signingIdentifier->starts_with(m.prefix);
        }
      },
      value);
}

}  // namespace corvane

std::size_t std::hash<corvane::AppMatcher>::operator()(const corvane::AppMatcher& matcher) const noexcept {
  std::size_t seed = matcher.value.index();
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, corvane::AppMatcher::Signed>) {
          corvane::hashCombine(seed, std::hash<std::string>{}(m.identifier));
          corvane::hashOptional(seed, m.teamIdentifier);
        } else if constexpr (std::is_same_v<T, corvane::AppMatcher::Path>) {
          corvane::hashCombine(seed, std::hash<std::string>{}(m.path));
        } else if constexpr (std::is_same_v<T, corvane::AppMatcher::SignedPrefix>) {
          corvane::hashCombine(seed, std::hash<std::string>{}(m.prefix));
        }
      },
      matcher.value);
  return seed;
}

namespace corvane::json {

Value Codec<AppMatcher>::write(const AppMatcher& matcher, DateForm) {
  return std::visit(
      [](const auto& m) -> Value {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, AppMatcher::Signed>) {
          Value payload = {{"identifier", m.identifier}};
          if (m.teamIdentifier) payload["teamIdentifier"] = *m.teamIdentifier;
          return {{"signed", payload}};
        } else if constexpr (std::is_same_v<T, AppMatcher::Path>) {
          return {{"path", {{"_0", m.path}}}};
        } else if constexpr (std::is_same_v<T, AppMatcher::Any>) {
          return {{"any", Value::object()}};
        } else {
          return {{"signedPrefix", {{"_0", m.prefix}}}};
        }
      },
      matcher.value);
}

AppMatcher Codec<AppMatcher>::read(const Reader& r, DateForm) {
  auto [name, payload] = r.oneOf({"signed", "path", "any", "signedPrefix"});
  if (name == "signed")
    return AppMatcher::signedBy(payload.string("identifier"), payload.optionalString("teamIdentifier"));
  if (name == "path") return AppMatcher::path(payload.string("_0"));
  if (name == "any") return AppMatcher::any();
  return AppMatcher::signedPrefix(payload.string("_0"));
}

}  // namespace corvane::json
