#pragma once
// Which Inspector rules apply to a connection and to one request, and what they ask for together:
// the rewrites in order, the first breakpoint, the first remote target, a local answer or block
// that ends the walk, the summed latency and the tightest bandwidth.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/records/AppIdentity.hpp"

namespace corvane {

struct InspectorRulePlan {
  // The breakpoint that holds the exchange.
  struct Pause {
    Uuid ruleID;
    std::string title;
    BreakpointOptions options;
    bool operator==(const Pause&) const = default;
  };

  // The text a block answer carries.
  static constexpr std::string_view blockText =
      "Blocked by a Corvane Inspector rule. The request did not leave this computer.\n";

  // Every matching rule's id, in rule order.
  std::vector<Uuid> hits;
  std::vector<RewriteOperation::Op> requestOps;
  std::vector<RewriteOperation::Op> responseOps;
  std::optional<RemoteTarget> remote;
  // A map-local or block answer; the server is not contacted.
  std::optional<LocalAnswer> answer;
  std::optional<Pause> pause;
  // 0 to SlowProfile::maxLatencyMs.
  std::int64_t latencyMs = 0;
  // 1 to SlowProfile::maxKbitPerSecond when present.
  std::optional<std::int64_t> kbitPerSecond;

  // The empty plan.
  InspectorRulePlan() = default;
  // Walks `rules` in order for one request. `host` is the request's server name; `path` the
  // request target exactly as in the request line.
  InspectorRulePlan(std::span<const InspectorRule> rules, const AppIdentity& app, std::string_view method,
                    std::string_view host, std::string_view path);

  // `breakpoint` with a pause; `mapped` when a hit changes anything about the exchange.
  std::set<SessionFlag> sessionFlags() const;
  // The response must be read whole: a body rewrite, or a breakpoint on responses.
  bool readsResponseBody() const;
  // A request too large to hold may go to the server as it arrives.
  bool streamable() const;

  static LocalAnswer blockAnswer(std::int64_t status);

  bool operator==(const InspectorRulePlan&) const = default;
};

// Whether an enabled rule could apply to a connection of `app` to any of `serverNames` (the TLS
// server name, the host name and the address, those known). Methods and paths are not looked at;
// with no names at all, every rule whose program fits counts.
bool rulesApply(std::span<const InspectorRule> rules, const AppIdentity& app, std::span<const std::string> serverNames);

// `pattern` against the whole of `target`, scalar by scalar: "?" is any one scalar, "*" any run,
// the empty one included; there is no escape.
bool wildcardMatch(std::string_view pattern, std::string_view target);

}  // namespace corvane
