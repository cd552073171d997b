#pragma once
// Small builders of flows, prompts and traffic reports for the monitor's tests.

#include <optional>
#include <string>

#include "corvane/FlowEvent.hpp"
#include "corvane/PromptRecords.hpp"
#include "corvane/TrafficSnapshot.hpp"

namespace corvane::monitortest {

struct FlowSpec {
  std::string path = "/usr/bin/curl";
  std::string address = "192.0.2.10";
  std::uint16_t port = 443;
  std::optional<std::string> hostname;
  Verdict verdict = Verdict::allow;
  FlowDirection direction = FlowDirection::outbound;
  TransportProtocol transport = TransportProtocol::tcp;
  double date = 1000;
  std::optional<std::string> signingIdentifier;
  std::optional<std::string> teamIdentifier;
  std::optional<std::string> parentPath;
};

inline FlowEvent flow(const FlowSpec& spec) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{spec.date};
  event.pid = 42;
  event.app.path = spec.path;
  event.app.signingIdentifier = spec.signingIdentifier;
  event.app.teamIdentifier = spec.teamIdentifier;
  event.remote = RemoteEndpoint{spec.address, spec.port, spec.hostname};
  event.transport = spec.transport;
  event.direction = spec.direction;
  event.verdict = spec.verdict;
  if (spec.parentPath) {
    event.parent = AppIdentity{std::nullopt, std::nullopt, *spec.parentPath, std::nullopt};
    event.parentPID = 1;
  }
  return event;
}

inline PromptRequest prompt(const FlowSpec& spec, double deadline = 1030) {
  return PromptRequest{Uuid::random(), flow(spec), Date{deadline}};
}

inline TrafficSnapshot traffic(double generatedAt, double down, double up) {
  TrafficSnapshot snapshot;
  snapshot.generatedAt = Date{generatedAt};
  snapshot.downBytesPerSecond = down;
  snapshot.upBytesPerSecond = up;
  return snapshot;
}

}  // namespace corvane::monitortest
