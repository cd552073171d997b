#pragma once
// What the filter keeps about one DNS flow it follows, from the event with which the flow started:
// enough to report each of the flow's answers as a DNSActivity.

#include <cstdint>
#include <string>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/dns/DNSAttribution.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct DNSFlow {
  TransportProtocol transport = TransportProtocol::udp;
  AppIdentity app;
  std::int32_t pid = 0;
  std::string resolver;  // the flow's remote address text, as its endpoint holds it
  Date started;          // the date of the flow's first event
  DNSAttribution attribution;

  static DNSFlow fromEvent(const FlowEvent& event, DNSAttribution attribution) {
    return DNSFlow{event.transport, event.app, event.pid, event.remote.address, event.date, std::move(attribution)};
  }

  bool operator==(const DNSFlow&) const = default;
};

}  // namespace corvane
