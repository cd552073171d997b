#include "corvane/filter/FlowEventBuilder.hpp"

#include <unistd.h>

#include <utility>

#include "corvane/platform/AuditToken.hpp"
#include "corvane/shared/records/HostnameNormalization.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {

namespace {

constexpr int tcpProtocol = 6;
constexpr int udpProtocol = 17;

TransportProtocol transportOf(int socketProtocol) {
  switch (socketProtocol) {
    case tcpProtocol: return TransportProtocol::tcp;
    case udpProtocol: return TransportProtocol::udp;
    default: return TransportProtocol::other;
  }
}

std::string hostText(const std::string& host) {
  if (std::optional<std::string> address = IPAddress::canonicalText(host)) return std::move(*address);
  return host;
}

}  // namespace

FlowEventBuilder::FlowEventBuilder(AppIdentityResolver& resolver, ProxiedFlowLookupPtr registry,
                                   std::optional<std::int32_t> ownPID, std::uint32_t relayMark)
    : resolver_(resolver),
      registry_(std::move(registry)),
      ownPID_(ownPID ? *ownPID : ::getpid()),
      relayMark_(relayMark) {}

RemoteEndpoint FlowEventBuilder::remoteEndpoint(const std::optional<FlowEndpoint>& endpoint,
                                                const std::optional<std::string>& hostname) {
  RemoteEndpoint remote;
  if (endpoint) {
    remote.address = hostText(endpoint->host);
    remote.port = endpoint->port;
  }
  if (hostname) remote.hostname = normalizedHostname(*hostname);
  return remote;
}

bool FlowEventBuilder::isFilterOpened(const NewFlowInfo& flow) const {
  if (relayMark_ != 0 && flow.packetMark == relayMark_) return true;
  const std::optional<AuditToken> opener = AuditToken::fromBytes(flow.sourceProcessAuditToken);
  const std::optional<AuditToken> program = AuditToken::fromBytes(flow.sourceAppAuditToken);
  return opener && program && opener->pid == ownPID_ && program->pid == ownPID_;
}

ResolvedApp FlowEventBuilder::proxiedOrigin(const NewFlowInfo& flow, const ResolvedApp& resolved,
                                            const RemoteEndpoint& remote) const {
  if (!registry_ || !isFilterOpened(flow)) return resolved;
  const std::optional<ProxiedFlowOrigin> origin = registry_->registryEntry(remote);
  if (!origin) return resolved;
  return ResolvedApp{origin->pid, origin->app, false};
}

void FlowEventBuilder::nameProgram(FlowEvent& event, const NewFlowInfo& flow, ResolvedApp resolved) const {
  const bool marked = relayMark_ != 0 && flow.packetMark == relayMark_;
  std::optional<ProxiedFlowOrigin> origin;
  if (registry_ && isFilterOpened(flow)) origin = registry_->registryEntry(event.remote);
  if (origin) {
    event.pid = origin->pid;
    event.app = std::move(origin->app);
    // The socket is the relay's (root's), not the relayed program's user's.
    event.uid.reset();
    return;
  }
  event.pid = resolved.pid;
  event.app = std::move(resolved.identity);
  // Only a relay marks its sockets, and each relay names its program before it connects: a
  // marked connection without one is no program's to let through.
  event.unclaimedRelayConnection = marked && event.direction == FlowDirection::outbound;
  event.filterProcessConnection = !marked && isFilterOpened(flow);
}

void FlowEventBuilder::fillParent(FlowEvent& event, std::span<const std::uint8_t> parentToken) const {
  const std::optional<AuditToken> token = AuditToken::fromBytes(parentToken);
  std::optional<ResolvedParent> parent = token ? resolver_.parent(event.pid, *token) : resolver_.parent(event.pid);
  if (parent) {
    event.parent = std::move(parent->identity);
    event.parentPID = parent->pid;
  }
}

std::span<const std::uint8_t> FlowEventBuilder::parentTokenFor(const FlowEvent& event, const NewFlowInfo& flow,
                                                               std::int32_t programPID) {
  // The host read the parent of the flow's own process: not of a program the filter relays for.
  if (event.pid != programPID) return {};
  return flow.parentAuditToken;
}

FlowEvent FlowEventBuilder::eventOf(const NewFlowInfo& flow, Verdict verdict, Date date) const {
  FlowEvent event;
  event.remote = remoteEndpoint(flow.remoteEndpoint, flow.remoteHostname);
  event.id = flow.identifier;
  event.date = date;
  event.transport = transportOf(flow.socketProtocol);
  event.direction = flow.direction == FlowDirection::inbound ? FlowDirection::inbound : FlowDirection::outbound;
  // Never absent for a content-filter flow, so clients can tell it from a proxied one.
  event.local = remoteEndpoint(flow.localEndpoint, std::nullopt);
  event.verdict = verdict;
  event.uid = flow.uid;
  event.senderGroup = flow.senderGroup;
  return event;
}

std::optional<FlowEvent> FlowEventBuilder::makeEvent(const NewFlowInfo& flow, Verdict verdict, Date date) const {
  if (!flow.isSocketFlow) return std::nullopt;
  FlowEvent event = eventOf(flow, verdict, date);
  ResolvedApp resolved = resolver_.resolve(flow.sourceAppAuditToken);
  const std::int32_t pid = resolved.pid;
  nameProgram(event, flow, std::move(resolved));
  fillParent(event, parentTokenFor(event, flow, pid));
  return event;
}

std::optional<FlowEvent> FlowEventBuilder::makeNamedEvent(const NewFlowInfo& flow, const ResolvedApp& program,
                                                          Verdict verdict, Date date) const {
  if (!flow.isSocketFlow) return std::nullopt;
  FlowEvent event = eventOf(flow, verdict, date);
  nameProgram(event, flow, program);
  fillParent(event, parentTokenFor(event, flow, program.pid));
  return event;
}

std::optional<FlowEvent> FlowEventBuilder::makeKnownEvent(const NewFlowInfo& flow, Verdict verdict, Date date) const {
  if (!flow.isSocketFlow) return std::nullopt;
  // The registry gives each entry once: a flow of the filter's is named on the slower path only,
  // so that an entry is never taken here for an event that is then not made.
  if (isFilterOpened(flow)) return std::nullopt;
  const std::optional<AuditToken> token = AuditToken::fromBytes(flow.sourceAppAuditToken);
  std::optional<ResolvedApp> known = resolver_.knownResolution(token);
  if (!known) return std::nullopt;
  FlowEvent event = eventOf(flow, verdict, date);
  const std::int32_t pid = known->pid;
  nameProgram(event, flow, std::move(*known));
  // By the parent the kernel read with the process, when the host gives it and it was named
  // before; else by the token, where the event names the process the token does (not a relayed
  // program).
  std::optional<AppIdentityResolver::KnownParent> parent;
  if (const std::optional<AuditToken> parentToken = AuditToken::fromBytes(parentTokenFor(event, flow, pid))) {
    parent = resolver_.knownParentOfToken(*parentToken);
  }
  if (!parent) {
    parent = token && token->pid == event.pid ? resolver_.knownParent(*token) : resolver_.knownParent(event.pid);
  }
  if (!parent) return std::nullopt;
  if (parent->parent) {
    event.parent = std::move(parent->parent->identity);
    event.parentPID = parent->parent->pid;
  }
  return event;
}

FlowEvent FlowEventBuilder::makeProxyEvent(const ProxyFlowInfo& flow, Date date) const {
  FlowEvent event;
  const ResolvedApp program = resolver_.resolve(flow.sourceAppAuditToken);
  event.pid = program.pid;
  event.app = program.identity;
  fillParent(event);

  event.id = Uuid::random();
  event.date = date;
  event.remote = remoteEndpoint(flow.remoteEndpoint, flow.remoteHostname);
  event.transport = TransportProtocol::tcp;
  event.direction = FlowDirection::outbound;
  event.verdict = Verdict::allow;
  return event;
}

}  // namespace corvane
