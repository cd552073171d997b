#pragma once
// Turns a new flow of the content filter, or a TCP connection of the Inspector's transparent
// proxy, into the FlowEvent that the verdict pipeline judges and the clients are shown.
//
// The program comes from the flow's source process token through the identity resolver. A
// connection the filter process opens itself, as the upstream side of a flow the Inspector
// relays, is named after the relayed program instead, found in the proxied-flow registry by its
// remote endpoint. The filter's own connections are known by the relays' socket mark or by the
// filter's pid, never by what its executable is: a process running the product's executable may
// run any code. A marked connection that no relayed program claims is flagged for refusal; an
// unmarked one of the filter's pid is flagged as the filter's own (its name lookups). Runs on the
// caller's thread and takes no lock of its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "corvane/filter/AppIdentityResolver.hpp"
#include "corvane/filter/NewFlowInfo.hpp"
#include "corvane/filter/ProxiedFlowLookup.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/RemoteEndpoint.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

class FlowEventBuilder {
 public:
  // `registry` may be null (no Inspector): the filter's own connections then name the filter.
  // `ownPID` is the filter's process id; none means this process's. `relayMark` is the SO_MARK
  // of the relays' upstream sockets (ProxyHost::upstreamMark); 0: no flow is known by its mark.
  explicit FlowEventBuilder(AppIdentityResolver& resolver, ProxiedFlowLookupPtr registry = nullptr,
                            std::optional<std::int32_t> ownPID = std::nullopt, std::uint32_t relayMark = 0);

  // The event of a new content-filter flow, first seen at `date`; none when it is not a socket
  // flow. `local` is always present.
  std::optional<FlowEvent> makeEvent(const NewFlowInfo& flow, Verdict verdict, Date date) const;
  // The event of a flow whose program is already named (`program`, with the pid to show): its
  // token is not read.
  std::optional<FlowEvent> makeNamedEvent(const NewFlowInfo& flow, const ResolvedApp& program, Verdict verdict,
                                          Date date) const;
  // The same event when its program and the program's parent were named before, so that no
  // code is read; none otherwise, and for a flow that is not a socket flow.
  std::optional<FlowEvent> makeKnownEvent(const NewFlowInfo& flow, Verdict verdict, Date date) const;

  // The event of a proxied TCP connection seen at `date`: a new id, outbound TCP, allowed, no
  // local endpoint.
  FlowEvent makeProxyEvent(const ProxyFlowInfo& flow, Date date) const;

  // The program and pid of a content-filter flow after the proxied-origin step: the relayed
  // program's when the flow was opened by the filter for it, else `resolved`.
  ResolvedApp proxiedOrigin(const NewFlowInfo& flow, const ResolvedApp& resolved, const RemoteEndpoint& remote) const;
  // Whether the filter opened the flow: its first packet carries the relays' mark, or the process
  // that opened it is the filter's.
  bool isFilterOpened(const NewFlowInfo& flow) const;

  // An endpoint as events carry it: the host's text (an address in its printed form, an
  // IPv4-mapped address as its IPv4 address, a name unchanged) and the port; no endpoint gives
  // the address "" and port 0. `hostname` is normalised (lower case, one trailing dot dropped,
  // absent when malformed).
  static RemoteEndpoint remoteEndpoint(const std::optional<FlowEndpoint>& endpoint,
                                       const std::optional<std::string>& hostname);

  std::int32_t ownPID() const { return ownPID_; }
  AppIdentityResolver& resolver() const { return resolver_; }
  std::uint32_t relayMark() const { return relayMark_; }

 private:
  // The parent of the event's process: the one `parentToken` names (the host's reading of that
  // process's parent) when it is a token, else the one the process has now.
  void fillParent(FlowEvent& event, std::span<const std::uint8_t> parentToken = {}) const;
  // The program of the event after the proxied-origin step, and the refusal flag of a marked
  // connection nobody claims.
  void nameProgram(FlowEvent& event, const NewFlowInfo& flow, ResolvedApp resolved) const;
  // The flow's parent token when the event names the flow's own process (pid `programPID`).
  static std::span<const std::uint8_t> parentTokenFor(const FlowEvent& event, const NewFlowInfo& flow,
                                                      std::int32_t programPID);
  // Everything of the event but the program and its parent.
  FlowEvent eventOf(const NewFlowInfo& flow, Verdict verdict, Date date) const;

  AppIdentityResolver& resolver_;
  ProxiedFlowLookupPtr registry_;
  std::int32_t ownPID_;
  std::uint32_t relayMark_;
};

}  // namespace corvane
