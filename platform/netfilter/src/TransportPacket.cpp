#include "corvane/platform/netfilter/TransportPacket.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace corvane {
namespace {

std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// Reads the TCP or UDP header at `offset`; `end` is where the IP packet ends.
std::optional<TransportPacket> parseTransport(std::span<const std::uint8_t> packet, std::size_t offset, std::size_t end,
                                              TransportPacket result) {
  const auto available = end - offset;
  if (result.addresses.protocol == IPPROTO_TCP) {
    if (available < 20) return std::nullopt;
    const std::size_t headerLength = static_cast<std::size_t>(packet[offset + 12] >> 4) * 4;
    if (headerLength < 20 || headerLength > available) return std::nullopt;
    result.payloadOffset = offset + headerLength;
    result.payloadLength = available - headerLength;
    const std::uint8_t flags = packet[offset + 13];
    result.tcp = TCPSegmentHeader{(std::uint32_t{readU16(packet, offset + 4)} << 16) | readU16(packet, offset + 6),
                                  (flags & 0x02) != 0, (flags & 0x01) != 0, (flags & 0x04) != 0};
  } else if (result.addresses.protocol == IPPROTO_UDP) {
    if (available < 8) return std::nullopt;
    const std::size_t datagramLength = readU16(packet, offset + 4);
    // A GSO datagram may say 0 or less than it carries; never read past the packet either way.
    if (datagramLength != 0 && datagramLength < 8) return std::nullopt;
    result.payloadOffset = offset + 8;
    result.payloadLength = datagramLength == 0 ? available - 8 : std::min(datagramLength, available) - 8;
  } else {
    return std::nullopt;
  }
  result.addresses.sourcePort = readU16(packet, offset);
  result.addresses.destinationPort = readU16(packet, offset + 2);
  return result;
}

std::optional<TransportPacket> parseIPv4(std::span<const std::uint8_t> packet) {
  if (packet.size() < 20) return std::nullopt;
  const std::size_t headerLength = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
  if (headerLength < 20 || headerLength > packet.size()) return std::nullopt;
  std::size_t end = readU16(packet, 2);
  // Zero for a GSO packet; never more than we were given.
  if (end == 0 || end > packet.size()) end = packet.size();
  if (end < headerLength) return std::nullopt;
  const std::uint16_t fragment = readU16(packet, 6);
  if ((fragment & 0x1fff) != 0) return std::nullopt;  // a later fragment has no transport header
  TransportPacket result;
  result.addresses.family = AF_INET;
  result.addresses.protocol = packet[9];
  std::copy_n(packet.begin() + 12, 4, result.addresses.source.begin());
  std::copy_n(packet.begin() + 16, 4, result.addresses.destination.begin());
  return parseTransport(packet, headerLength, end, result);
}

std::optional<TransportPacket> parseIPv6(std::span<const std::uint8_t> packet) {
  if (packet.size() < 40) return std::nullopt;
  std::size_t end = 40 + static_cast<std::size_t>(readU16(packet, 4));
  if (end == 40 || end > packet.size()) end = packet.size();  // jumbo or GSO: take what is there
  TransportPacket result;
  result.addresses.family = AF_INET6;
  std::copy_n(packet.begin() + 8, 16, result.addresses.source.begin());
  std::copy_n(packet.begin() + 24, 16, result.addresses.destination.begin());
  std::uint8_t next = packet[6];
  std::size_t offset = 40;
  // A bound on the chain, so a packet of nothing but options cannot keep us here.
  for (int headers = 0; headers < 16; ++headers) {
    switch (next) {
      case IPPROTO_TCP:
      case IPPROTO_UDP: result.addresses.protocol = next; return parseTransport(packet, offset, end, result);
      case IPPROTO_HOPOPTS:
      case IPPROTO_ROUTING:
      case IPPROTO_DSTOPTS: {
        if (end - offset < 8) return std::nullopt;
        const std::size_t length = (static_cast<std::size_t>(packet[offset + 1]) + 1) * 8;
        if (length > end - offset) return std::nullopt;
        next = packet[offset];
        offset += length;
        break;
      }
      case IPPROTO_AH: {
        if (end - offset < 8) return std::nullopt;
        const std::size_t length = (static_cast<std::size_t>(packet[offset + 1]) + 2) * 4;
        if (length > end - offset) return std::nullopt;
        next = packet[offset];
        offset += length;
        break;
      }
      case IPPROTO_FRAGMENT: {
        if (end - offset < 8) return std::nullopt;
        if ((readU16(packet, offset + 2) & 0xfff8) != 0) return std::nullopt;  // not the first fragment
        next = packet[offset];
        offset += 8;
        break;
      }
      default: return std::nullopt;  // ESP, no next header, or something we cannot look past
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TransportPacket> TransportPacket::parse(std::span<const std::uint8_t> packet) {
  if (packet.empty()) return std::nullopt;
  switch (packet[0] >> 4) {
    case 4: return parseIPv4(packet);
    case 6: return parseIPv6(packet);
    default: return std::nullopt;
  }
}

ConnectionTuple reversed(const ConnectionTuple& connection) {
  ConnectionTuple other = connection;
  other.source = connection.destination;
  other.destination = connection.source;
  other.sourcePort = connection.destinationPort;
  other.destinationPort = connection.sourcePort;
  return other;
}

}  // namespace corvane
