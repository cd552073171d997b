#pragma once
// Flows and rules the connection tests are built from.

#include <optional>
#include <string>

#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane::testing {

inline FlowEvent flow(std::string path, std::optional<std::string> host, std::string address = "192.0.2.7",
                      std::uint16_t port = 443, Verdict verdict = Verdict::allow,
                      std::optional<std::string> signing = std::nullopt, std::optional<std::string> team = std::nullopt,
                      Date date = Date{1000}) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = date;
  event.pid = 321;
  event.app.path = std::move(path);
  event.app.signingIdentifier = std::move(signing);
  event.app.teamIdentifier = std::move(team);
  event.remote.address = std::move(address);
  event.remote.port = port;
  event.remote.hostname = std::move(host);
  event.verdict = verdict;
  return event;
}

inline Rule rule(AppMatcher app, std::optional<HostMatcher> host, Verdict action, bool enabled = true,
                 std::optional<std::uint16_t> port = std::nullopt) {
  Rule made;
  made.id = Uuid::random();
  made.app = std::move(app);
  made.host = std::move(host);
  made.port = port;
  made.action = action;
  made.createdAt = Date{10};
  made.enabled = enabled;
  return made;
}

}  // namespace corvane::testing
