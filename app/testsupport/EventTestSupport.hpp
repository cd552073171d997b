#pragma once
// The filter's events in tests of the client: a flow told apart by its port, the ports a log
// holds, and a harness that pushes an event and waits until the client handed it over.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "XPCClientTestSupport.hpp"
#include "corvane/shared/dns/DNSActivity.hpp"

namespace corvane::testing {

inline FlowEvent udpFlow(std::uint16_t port, std::string path = "/usr/bin/curl") {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = Date{800000000};
  event.app.path = std::move(path);
  event.remote.address = "192.0.2.7";
  event.remote.port = port;
  event.transport = TransportProtocol::udp;
  event.direction = FlowDirection::outbound;
  event.verdict = Verdict::allow;
  return event;
}

// A DNS answer for `name`, as the filter reports one.
inline DNSActivity dnsAnswer(std::string name) {
  DNSActivity activity;
  activity.id = Uuid::random();
  activity.date = Date{800000000};
  activity.name = std::move(name);
  return activity;
}

inline std::vector<int> loggedPorts(const ConnectionLog& log) {
  std::vector<int> out;
  for (const FlowEvent& event : log.events()) out.push_back(event.remote.port);
  return out;
}

struct EventHarness : ClientHarness {
  // A push and a marker behind it: once the marker's version answer arrived, the push was
  // handed over too (one connection delivers in order).
  void pushAndWait(const std::string& event, const json::Value& data) {
    server->push(event, data);
    bool answered = false;
    client->fetchFilterVersion([&](std::optional<std::string>) { answered = true; });
    ASSERT_TRUE(pump([&] { return answered; }));
  }
};

}  // namespace corvane::testing
