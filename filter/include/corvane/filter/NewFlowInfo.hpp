#pragma once
// What the flow-event builder needs to know of a flow, as the filter host hands it over: a new
// flow of the content filter (NewFlowInfo) or a TCP connection of the Inspector's transparent
// proxy (ProxyFlowInfo). Plain values; the provider fills them from its host's own records.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

// A host-and-port endpoint: the host as an address text or a name, and the port.
struct FlowEndpoint {
  std::string host;
  std::uint16_t port = 0;

  bool operator==(const FlowEndpoint&) const = default;
};

struct NewFlowInfo {
  // The host's identifier of the flow; it becomes the event's id.
  Uuid identifier;
  // Only socket flows become events; anything else the host hands over is passed without one.
  bool isSocketFlow = true;
  // Audit tokens as bytes (AuditToken::bytes()); empty when the host has none. The app token
  // names the program the flow is for; the process token the process that opened the socket.
  std::vector<std::uint8_t> sourceAppAuditToken;
  std::vector<std::uint8_t> sourceProcessAuditToken;
  // Absent when the host knows no host-and-port endpoint for that side.
  std::optional<FlowEndpoint> remoteEndpoint;
  // The host name the program asked for, as given (not yet normalised).
  std::optional<std::string> remoteHostname;
  std::optional<FlowEndpoint> localEndpoint;
  // The IP protocol number: 6 TCP, 17 UDP, anything else counts as other.
  int socketProtocol = 0;
  FlowDirection direction = FlowDirection::outbound;
  // The mark of the flow's first packet (its socket's SO_MARK); 0 for none.
  std::uint32_t packetMark = 0;
  // Audit token bytes of the parent of the program's process as the host read it when the flow
  // opened (the kernel, for a flow it answered); empty when the host did not.
  std::vector<std::uint8_t> parentAuditToken;
  // The uid of the flow's local socket, as the host gave it; none when it could not tell.
  std::optional<std::uint32_t> uid;
  // An outbound datagram's: the sending thread's effective group, as the kernel read it.
  std::optional<std::uint32_t> senderGroup;

  bool operator==(const NewFlowInfo&) const = default;
};

struct ProxyFlowInfo {
  // The process token in the flow's metadata (pid, start time, executable), as bytes; empty when there is none.
  std::vector<std::uint8_t> sourceAppAuditToken;
  std::optional<FlowEndpoint> remoteEndpoint;
  std::optional<std::string> remoteHostname;

  bool operator==(const ProxyFlowInfo&) const = default;
};

}  // namespace corvane
