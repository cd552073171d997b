#include "corvane/app/inspector/requests/InspectorScope.hpp"

#include <charconv>

namespace corvane {

std::string_view appKey(const InspectorSession& session) {
  if (session.app.signingIdentifier) return *session.app.signingIdentifier;
  return session.app.path;
}

std::string_view hostText(const InspectorSession& session) {
  if (session.serverName) return *session.serverName;
  if (session.remote.hostname) return *session.remote.hostname;
  return session.remote.address;
}

bool InspectorScope::admits(const InspectorSession& session) const {
  switch (kind) {
    case Case::all: return true;
    case Case::app: return appKey(session) == text;
    case Case::host: return hostText(session) == text;
    case Case::port: return session.raw.has_value() && session.remote.port == port;
  }
  return false;
}

std::string InspectorScope::key() const {
  switch (kind) {
    case Case::all: return "all";
    case Case::app: return "app:" + text;
    case Case::host: return "host:" + text;
    case Case::port: return "port:" + std::to_string(port);
  }
  return "all";
}

std::optional<InspectorScope> InspectorScope::fromKey(std::string_view key) {
  if (key == "all") return all();
  if (key.starts_with("app:")) return app(std::string(key.substr(4)));
  if (key.starts_with("host:")) return host(std::string(key.substr(5)));
  if (key.starts_with("port:")) {
    const std::string_view digits = key.substr(5);
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return rawPort(port);
  }
  return std::nullopt;
}

std::vector<InspectorSession> narrow(std::span<const InspectorSession> sessions,
                                     const std::optional<InspectorScope>& scope) {
  if (!scope || scope->kind == InspectorScope::Case::all) return {sessions.begin(), sessions.end()};
  std::vector<InspectorSession> kept;
  for (const InspectorSession& session : sessions) {
    if (scope->admits(session)) kept.push_back(session);
  }
  return kept;
}

}  // namespace corvane
