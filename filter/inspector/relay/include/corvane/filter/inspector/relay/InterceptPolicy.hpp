#pragma once
// Whether the Inspector takes a new flow of the transparent proxy, or hands it back to the system
// untouched and why. A plain value over the Inspector settings in force when the flow arrives; the
// relay keeps the policy of its flow for the settings it reads later.

#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane/shared/inspector/InspectorSettings.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/RemoteEndpoint.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct InterceptPolicy {
  struct Flow {
    AppIdentity app;
    RemoteEndpoint remote;
    TransportProtocol transport = TransportProtocol::tcp;
    FlowDirection direction = FlowDirection::outbound;
    // Opened by the filter's own process (a relay's upstream connection, say).
    bool isOwnTraffic = false;
    // The uid of the program's socket; none when it could not be found.
    std::optional<std::uint32_t> uid;
  };

  // Why a flow is not intercepted, in the order the tests run.
  enum class Decline : std::uint8_t {
    notBuilt,
    disabled,
    notOwnersFlow,
    notTCP,
    inbound,
    ownTraffic,
    portNotWatched,
    appNotWatched,
    hostNotWatched,
    filterDidNotAllow,
  };

  // The proxy always builds its policy; one that was not declines everything.
  bool isBuilt = false;
  InspectorSettings settings;
  // The machine's owner (filter.json ownerUID): the Inspector reads and rewrites only the owner's
  // own traffic, never root's or another user's. None known: no flow is taken.
  std::optional<std::uint32_t> ownerUID;

  // Nothing: intercept. `verdict` is the content filter's for the same flow.
  std::optional<Decline> decide(const Flow& flow, Verdict verdict) const;
};

// The case name ("portNotWatched"), as the proxy's log line writes it.
std::string_view text(InterceptPolicy::Decline decline);

}  // namespace corvane
