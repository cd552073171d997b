#pragma once
// Small builders of flows, prompts and traffic reports for the monitor's tests.

#include <optional>
#include <string>

#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane::monitortest {

struct FlowShape {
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

inline FlowEvent flow(const FlowShape& shape) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{shape.date};
  event.pid = 42;
  event.app.path = shape.path;
  event.app.signingIdentifier = shape.signingIdentifier;
  event.app.teamIdentifier = shape.teamIdentifier;
  event.remote = RemoteEndpoint{shape.address, shape.port, shape.hostname};
  event.transport = shape.transport;
  event.direction = shape.direction;
  event.verdict = shape.verdict;
  if (shape.parentPath) {
    event.parent = AppIdentity{std::nullopt, std::nullopt, *shape.parentPath, std::nullopt};
    event.parentPID = 1;
  }
  return event;
}

inline PromptRequest prompt(const FlowShape& shape, double deadline = 1030) {
  return PromptRequest{Uuid::random(), flow(shape), Date{deadline}};
}

inline TrafficSnapshot traffic(double generatedAt, double down, double up) {
  TrafficSnapshot snapshot;
  snapshot.generatedAt = Date{generatedAt};
  snapshot.downBytesPerSecond = down;
  snapshot.upBytesPerSecond = up;
  return snapshot;
}

}  // namespace corvane::monitortest
