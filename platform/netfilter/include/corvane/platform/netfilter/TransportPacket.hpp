#pragma once
// The addresses, ports and payload of an IPv4 or IPv6 packet carrying TCP or UDP, read from the
// packet's bytes as the netfilter queue hands them over. Every length is checked: a packet from
// the network that does not hold what its headers claim is no TransportPacket.

#include <cstdint>
#include <optional>
#include <span>

#include "corvane/platform/netfilter/NetfilterKernel.hpp"

namespace corvane {

struct TransportPacket {
  // The packet's own direction: its source is the sender.
  ConnectionTuple addresses;
  // Where the transport payload starts within the packet, and its length.
  std::size_t payloadOffset = 0;
  std::size_t payloadLength = 0;
  // TCP only: the sequence number and the flags that place the payload in its stream.
  std::optional<TCPSegmentHeader> tcp;

  // Empty for anything but a whole TCP or UDP header behind an IPv4 header or an IPv6 header
  // chain (hop-by-hop, routing, destination options, authentication, first fragment).
  static std::optional<TransportPacket> parse(std::span<const std::uint8_t> packet);
};

// The same connection seen from its other end.
ConnectionTuple reversed(const ConnectionTuple& connection);

}  // namespace corvane
