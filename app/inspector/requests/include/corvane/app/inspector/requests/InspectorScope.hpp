#pragma once
// Which part of the capture the Requests tab shows: everything, one program, one host, or the raw
// captures of one port. The sidebar writes it, the workspace narrows the sessions by it; both key
// a session's program and host the same way, through appKey() and hostText(). Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

struct InspectorScope {
  enum class Case : std::uint8_t { all, app, host, port };

  Case kind = Case::all;
  // The app key of `app`, the host text of `host`; empty otherwise.
  std::string text;
  // The remote port of `port`; 0 otherwise.
  std::uint16_t port = 0;

  static InspectorScope all() { return {}; }
  static InspectorScope app(std::string key) { return {Case::app, std::move(key), 0}; }
  static InspectorScope host(std::string text) { return {Case::host, std::move(text), 0}; }
  static InspectorScope rawPort(std::uint16_t port) { return {Case::port, {}, port}; }

  // Whether the scope keeps the session. String payloads compare exactly.
  bool admits(const InspectorSession& session) const;

  // A stable text naming the scope ("all", "app:<key>", "host:<text>", "port:<n>"): the
  // sidebar's row keys and the view's selection.
  std::string key() const;
  static std::optional<InspectorScope> fromKey(std::string_view key);

  bool operator==(const InspectorScope&) const = default;
};

// The signing identifier, else the executable path.
std::string_view appKey(const InspectorSession& session);
// The server name, else the remote host name, else the remote address.
std::string_view hostText(const InspectorSession& session);

// The sessions a scope keeps, in their order; no scope keeps them all, like `all`.
std::vector<InspectorSession> narrow(std::span<const InspectorSession> sessions,
                                     const std::optional<InspectorScope>& scope);

}  // namespace corvane

template <>
struct std::hash<corvane::InspectorScope> {
  std::size_t operator()(const corvane::InspectorScope& scope) const noexcept {
    std::size_t h = std::hash<std::string>{}(scope.text);
    h ^= (static_cast<std::size_t>(scope.kind) << 1) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= static_cast<std::size_t>(scope.port) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};
