#pragma once
// One network flow as the filter judged it. Events are identified by id; they have no value equality.

#include <cstdint>
#include <optional>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/RemoteEndpoint.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

struct FlowEvent {
  Uuid id;
  Date date;
  std::int32_t pid = 0;
  AppIdentity app;
  RemoteEndpoint remote;
  TransportProtocol transport = TransportProtocol::tcp;
  FlowDirection direction = FlowDirection::outbound;
  Verdict verdict = Verdict::ask;
  std::optional<RemoteEndpoint> local;
  // Present together or not at all.
  std::optional<AppIdentity> parent;
  std::optional<std::int32_t> parentPID;
  // A connection the filter opened itself for a relay (it carries the relays' mark) that no
  // relayed program claims: it is refused whatever the rules say. Known only inside the filter,
  // never encoded.
  bool unclaimedRelayConnection = false;
  // A connection of the filter's own process (its pid, no relay mark) that no relayed program
  // claims: the filter's own name lookups, which pass only to the system's resolvers on port 53.
  // Known only inside the filter, never encoded.
  bool filterProcessConnection = false;
  // The uid of the flow's socket as the kernel gave it, where the host knows one: whose share of
  // the prompt table an asked flow takes. Known only inside the filter, never encoded (a prompt's
  // record carries it).
  std::optional<std::uint32_t> uid;
  // An outbound datagram's: the effective group of the thread that sent it, as the kernel's record
  // read it there (a set-group-ID program holds its group only around its own sends). Known only
  // inside the filter, never encoded.
  std::optional<std::uint32_t> senderGroup;

  bool isSameEvent(const FlowEvent& other) const { return id == other.id; }
};

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::FlowEvent> {
  static Value write(const FlowEvent& event, DateForm form);
  static FlowEvent read(const Reader& reader, DateForm form);
};
