#include "corvane/platform/netfilter/TransportPacket.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

void appendU16(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}

Bytes tcpHeader(std::uint16_t source, std::uint16_t destination, std::uint8_t words = 5) {
  Bytes header;
  appendU16(header, source);
  appendU16(header, destination);
  header.resize(12, 0);
  header.push_back(static_cast<std::uint8_t>(words << 4));
  header.push_back(0x02);  // SYN
  header.resize(static_cast<std::size_t>(words) * 4, 0);
  return header;
}

Bytes udpHeader(std::uint16_t source, std::uint16_t destination, std::uint16_t length) {
  Bytes header;
  appendU16(header, source);
  appendU16(header, destination);
  appendU16(header, length);
  appendU16(header, 0);
  return header;
}

Bytes ipv4(std::uint8_t protocol, const Bytes& transport, std::uint16_t fragment = 0) {
  Bytes packet{0x45, 0};
  appendU16(packet, static_cast<std::uint16_t>(20 + transport.size()));
  packet.insert(packet.end(), {0, 0});
  appendU16(packet, fragment);
  packet.insert(packet.end(), {64, protocol, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2});
  packet.insert(packet.end(), transport.begin(), transport.end());
  return packet;
}

// `chain` holds the extension headers, each starting with its next-header byte.
Bytes ipv6(std::uint8_t next, const Bytes& chain, const Bytes& transport) {
  Bytes packet{0x60, 0, 0, 0};
  appendU16(packet, static_cast<std::uint16_t>(chain.size() + transport.size()));
  packet.push_back(next);
  packet.push_back(64);
  for (int i = 0; i < 15; ++i) packet.push_back(0);
  packet.push_back(1);  // ::1
  packet.insert(packet.end(), {0x20, 0x01, 0x0d, 0xb8});
  for (int i = 0; i < 11; ++i) packet.push_back(0);
  packet.push_back(2);  // 2001:db8::2
  packet.insert(packet.end(), chain.begin(), chain.end());
  packet.insert(packet.end(), transport.begin(), transport.end());
  return packet;
}

Bytes withPayload(Bytes header, const std::string& payload) {
  header.insert(header.end(), payload.begin(), payload.end());
  return header;
}

TEST(TransportPacket, ReadsIPv4TcpWithOptionsAndPayload) {
  const auto packet = TransportPacket::parse(ipv4(IPPROTO_TCP, withPayload(tcpHeader(40000, 443, 8), "hello")));
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->addresses.family, AF_INET);
  EXPECT_EQ(packet->addresses.protocol, IPPROTO_TCP);
  EXPECT_EQ(packet->addresses.sourcePort, 40000);
  EXPECT_EQ(packet->addresses.destinationPort, 443);
  EXPECT_EQ((std::array<std::uint8_t, 4>{packet->addresses.source[0], packet->addresses.source[1],
                                         packet->addresses.source[2], packet->addresses.source[3]}),
            (std::array<std::uint8_t, 4>{10, 0, 0, 1}));
  EXPECT_EQ(packet->addresses.destination[3], 2);
  EXPECT_EQ(packet->addresses.source[4], 0);  // the rest of an IPv4 address stays zero
  EXPECT_EQ(packet->payloadOffset, 20u + 32u);
  EXPECT_EQ(packet->payloadLength, 5u);
}

TEST(TransportPacket, ReadsATcpSegmentsSequenceNumberAndFlags) {
  struct Case {
    const char* name;
    std::uint32_t sequence;
    std::uint8_t flags;
    TCPSegmentHeader expected;
  };
  const Case cases[] = {
      {"SYN", 0x01020304, 0x02, {0x01020304, true, false, false}},
      {"SYN-ACK", 0xfffffffe, 0x12, {0xfffffffe, true, false, false}},
      {"data with PSH and ACK", 7, 0x18, {7, false, false, false}},
      {"FIN and ACK", 0x80000000, 0x11, {0x80000000, false, true, false}},
      {"reset", 1, 0x04, {1, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes header = tcpHeader(40000, 53);
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<std::uint8_t>(c.sequence >> (24 - 8 * i));
    header[13] = c.flags;
    const auto packet = TransportPacket::parse(ipv4(IPPROTO_TCP, withPayload(header, "q")));
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->tcp, c.expected);
  }
  EXPECT_EQ(TransportPacket::parse(ipv4(IPPROTO_UDP, withPayload(udpHeader(5353, 53, 11), "abc")))->tcp, std::nullopt);
}

TEST(TransportPacket, ReadsUdpPayloadByItsOwnLength) {
  // The datagram says 8 + 3 bytes; padding after it is not payload.
  auto packet = ipv4(IPPROTO_UDP, withPayload(udpHeader(5353, 53, 11), "abc"));
  packet.insert(packet.end(), {0, 0, 0, 0});
  const auto parsed = TransportPacket::parse(packet);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->addresses.protocol, IPPROTO_UDP);
  EXPECT_EQ(parsed->addresses.destinationPort, 53);
  EXPECT_EQ(parsed->payloadLength, 3u);
}

TEST(TransportPacket, WalksIPv6ExtensionHeaders) {
  // Hop-by-hop (8 bytes), destination options (16 bytes), first fragment, then UDP.
  Bytes chain = {IPPROTO_DSTOPTS, 0, 0, 0, 0, 0, 0, 0};
  chain.insert(chain.end(), {IPPROTO_FRAGMENT, 1});
  chain.resize(chain.size() + 14, 0);
  chain.insert(chain.end(), {IPPROTO_UDP, 0, 0, 1, 0, 0, 0, 7});  // offset 0, more fragments
  const auto parsed = TransportPacket::parse(ipv6(IPPROTO_HOPOPTS, chain, withPayload(udpHeader(1, 2, 12), "abcd")));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->addresses.family, AF_INET6);
  EXPECT_EQ(parsed->addresses.source[15], 1);
  EXPECT_EQ(parsed->addresses.destination[0], 0x20);
  EXPECT_EQ(parsed->addresses.sourcePort, 1);
  EXPECT_EQ(parsed->payloadOffset, 40u + 32u + 8u);
  EXPECT_EQ(parsed->payloadLength, 4u);
}

TEST(TransportPacket, RefusesWhatItCannotRead) {
  const Bytes tcp = tcpHeader(1, 2);
  struct Case {
    const char* name;
    Bytes packet;
  };
  Bytes shortHeaderLength = ipv4(IPPROTO_TCP, tcp);
  shortHeaderLength[0] = 0x44;
  Bytes tcpOffsetPastEnd = ipv4(IPPROTO_TCP, tcp);
  tcpOffsetPastEnd[20 + 12] = 0xf0;
  Bytes tcpOffsetTooSmall = ipv4(IPPROTO_TCP, tcp);
  tcpOffsetTooSmall[20 + 12] = 0x40;
  Bytes truncatedTcp = ipv4(IPPROTO_TCP, tcp);
  truncatedTcp.resize(30);
  const std::vector<Case> cases = {
      {"empty", {}},
      {"not IP", Bytes(40, 0x50)},
      {"IPv4 header shorter than 20 bytes", shortHeaderLength},
      {"IPv4 header longer than the packet", Bytes{0x4f, 0, 0, 20, 0, 0, 0, 0, 64, 6, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}},
      {"TCP header cut short", truncatedTcp},
      {"TCP data offset past the end", tcpOffsetPastEnd},
      {"TCP data offset below 20 bytes", tcpOffsetTooSmall},
      {"later IPv4 fragment", ipv4(IPPROTO_TCP, tcp, 0x0010)},
      {"ICMP", ipv4(IPPROTO_ICMP, Bytes(8, 0))},
      {"UDP length below its header", ipv4(IPPROTO_UDP, udpHeader(1, 2, 4))},
      {"IPv6 shorter than its header", Bytes(39, 0x60)},
      {"IPv6 extension header past the end", ipv6(IPPROTO_HOPOPTS, Bytes{IPPROTO_TCP, 9, 0, 0, 0, 0, 0, 0}, tcp)},
      {"later IPv6 fragment", ipv6(IPPROTO_FRAGMENT, Bytes{IPPROTO_TCP, 0, 0, 8, 0, 0, 0, 1}, tcp)},
      {"IPv6 ESP", ipv6(IPPROTO_ESP, {}, tcp)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(TransportPacket::parse(c.packet)) << c.name;
  }
}

TEST(TransportPacket, EveryTruncationOfAPacketIsSafe) {
  const auto whole =
      ipv6(IPPROTO_DSTOPTS, Bytes{IPPROTO_TCP, 0, 0, 0, 0, 0, 0, 0}, withPayload(tcpHeader(1000, 2000, 6), "payload"));
  for (std::size_t length = 0; length < whole.size(); ++length) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const auto parsed = TransportPacket::parse(cut);
    if (parsed) {
      EXPECT_LE(parsed->payloadOffset + parsed->payloadLength, length);
    }
  }
  EXPECT_TRUE(TransportPacket::parse(whole));
}

TEST(TransportPacket, ReversedSwapsEnds) {
  ConnectionTuple tuple{AF_INET, IPPROTO_UDP, {1}, {2}, 10, 20};
  const auto other = reversed(tuple);
  EXPECT_EQ(other.source[0], 2);
  EXPECT_EQ(other.destination[0], 1);
  EXPECT_EQ(other.sourcePort, 20);
  EXPECT_EQ(other.destinationPort, 10);
  EXPECT_EQ(reversed(other), tuple);
}

}  // namespace
}  // namespace corvane
