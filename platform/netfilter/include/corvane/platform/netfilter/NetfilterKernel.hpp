#pragma once
// What the netfilter filter host needs of the kernel: the first packets of new connections, held
// until answered; verdicts on them; marks on connections (so later packets take the fast path or
// are cut); and the connection table with its byte counts. LinuxNetfilterKernel speaks netlink;
// tests drive a fake.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "corvane/platform/FilterHost.hpp"

namespace corvane {

// One connection as conntrack names it, in its original direction (the side that opened it is
// the source). Addresses are in network byte order; an IPv4 address fills the first 4 bytes.
struct ConnectionTuple {
  std::uint8_t family = 0;    // AF_INET or AF_INET6
  std::uint8_t protocol = 0;  // IPPROTO_TCP or IPPROTO_UDP
  std::array<std::uint8_t, 16> source{};
  std::array<std::uint8_t, 16> destination{};
  std::uint16_t sourcePort = 0;
  std::uint16_t destinationPort = 0;

  bool operator==(const ConnectionTuple&) const = default;
  auto operator<=>(const ConnectionTuple&) const = default;
};

// Marks the filter puts on conntrack entries, under connectionMarkMask so that other users of
// the mark keep their bits.
namespace netfilter_marks {
inline constexpr std::uint32_t connectionMarkMask = 0x00c30000;
// Judged and let through: later packets are accepted before the queue.
inline constexpr std::uint32_t allowed = 0x00010000;
// Judged and refused: later packets are dropped (TCP answered with a reset).
inline constexpr std::uint32_t denied = 0x00020000;
// Let through earlier and cut since (network lock, kill switch, update lock).
inline constexpr std::uint32_t cut = 0x00400000;
// A VPN client's flow that a lock must not cut.
inline constexpr std::uint32_t exempt = 0x00800000;
// A TCP connection's closing, kept by the rules beside the verdicts' bits and cleared by a new
// opening on the same tuple: the end that opened sent its FIN, the answering end sent its FIN, and
// closed (both FINs, or a reset). A closed connection has nothing left to take in or cut, so the
// table is read without the many thousands of them that stay on for minutes (TIME_WAIT).
inline constexpr std::uint32_t finishedOriginal = 0x00040000;
inline constexpr std::uint32_t finishedReply = 0x00080000;
inline constexpr std::uint32_t closed = 0x00100000;
inline constexpr std::uint32_t closingMask = finishedOriginal | finishedReply | closed;
}  // namespace netfilter_marks

// Where a TCP segment stands in its direction's stream, from its header.
struct TCPSegmentHeader {
  std::uint32_t sequence = 0;
  bool syn = false;
  bool fin = false;
  bool reset = false;

  bool operator==(const TCPSegmentHeader&) const = default;
};

// The first packet of a connection (or a later one that reached the queue before its connection
// was judged), held by the kernel until setVerdict.
struct QueuedPacket {
  enum class Hook : std::uint8_t { output, input };

  // The kernel's id of the packet within its queue.
  std::uint32_t packetId = 0;
  Hook hook = Hook::output;
  // The packet's connection in its original direction.
  ConnectionTuple connection;
  // Conntrack's id of the connection, when the kernel gave one.
  std::optional<std::uint32_t> conntrackId;
  // The uid of the local socket, when the kernel knew it.
  std::optional<std::uint32_t> uid;
  // The packet's own mark as it reached the queue (a socket's SO_MARK); 0 when it had none.
  std::uint32_t packetMark = 0;
  // The transport payload (TCP or UDP data), usually empty for a SYN.
  std::vector<std::uint8_t> payload;
  // A TCP segment's header: its payload's place in the stream. None for UDP, and for a TCP
  // packet whose header was not read (its bytes then reach no one).
  std::optional<TCPSegmentHeader> tcp;
  // When the reader began taking it from the queue, on FlowStageTimes' clock; zero when unknown.
  std::chrono::nanoseconds readAt{};
  // Other packets were already waiting in the queue behind it.
  bool moreWaiting = false;
};

// A packet of a DNS lookup, copied read only: an answer on its way in (from port 53, UDP or TCP)
// or a query over TCP on its way out (to port 53, once the connection is open), with the SYN-ACK
// and FIN that bound a TCP stream. The kernel holds it until its handler returns, so that what the
// handler learns from it is known before the program (or the server) has it.
struct DNSPacketCopy {
  // The packet's connection in its original direction (the side that opened it is the source).
  ConnectionTuple connection;
  // It goes in the connection's reply direction (an answer to a connection this side opened).
  bool reply = true;
  std::vector<std::uint8_t> payload;
  // TCP only: the segment's place in its stream.
  std::optional<TCPSegmentHeader> tcp;
};

enum class PacketVerdict : std::uint8_t {
  accept,
  drop,
  // Dropped and answered: a TCP packet gets a reset, so the program fails at once; otherwise drop.
  reject,
};

struct ConnectionEntry {
  ConnectionTuple connection;
  std::uint32_t conntrackId = 0;
  std::uint32_t mark = 0;
  // Bytes in the original direction (sent by the opener) and in the reply direction.
  std::uint64_t originalBytes = 0;
  std::uint64_t replyBytes = 0;
  // A TCP connection closed both ways or reset, which conntrack keeps a while (TIME_WAIT, CLOSE).
  bool closed = false;
  // Of an end event: the entry itself was removed (its counters are then the final ones), rather
  // than a TCP connection having closed (whose event carries no counters).
  bool destroyed = false;
};

class NetfilterKernel {
 public:
  using PacketHandler = std::function<void(QueuedPacket)>;
  using DNSCopyHandler = std::function<void(DNSPacketCopy)>;
  // A connection ended: closed both ways, reset, timed out or removed (conntrack may keep its entry
  // a while longer, as TCP's TIME_WAIT).
  using ConnectionGoneHandler = std::function<void(const ConnectionTuple&)>;
  // The same end with what conntrack's event said of the entry: its mark, whether it closed or was
  // removed, and on removal its byte counts.
  using ConnectionEndedHandler = std::function<void(const ConnectionEntry&)>;
  // Word of some ends was lost (the event socket overran): the table must be read anew.
  using ConnectionsLostHandler = std::function<void()>;
  // A new inbound connection the kernel's port blocks refused, in its original direction (the
  // remote side is the source); not every one when they come fast.
  using RefusedInboundHandler = std::function<void(const ConnectionTuple&)>;

  struct Handlers {
    PacketHandler packet;
    DNSCopyHandler dnsCopy;
    ConnectionGoneHandler connectionGone;
    // When set, ends go here instead of to connectionGone.
    ConnectionEndedHandler connectionEnded;
    ConnectionsLostHandler connectionsLost;
    RefusedInboundHandler refusedInbound;
  };

  virtual ~NetfilterKernel() = default;

  // Installs the filter's tables (replacing a stale copy from a run that did not stop cleanly),
  // binds the queue and starts delivering. Handlers run on the kernel's reading threads and must
  // not block; packets may come on several threads at once, DNS copies and connection ends come
  // one at a time. A DNS copy waits in the kernel while its handler runs.
  virtual std::expected<void, FilterHostError> start(Handlers handlers) = 0;
  // Stops delivering and removes the filter's tables. Packets still held are dropped.
  virtual void stop() = 0;
  // Answers a held packet; with a mark, the packet's connection takes it (under the mask).
  virtual void setVerdict(std::uint32_t packetId, PacketVerdict verdict,
                          std::optional<std::uint32_t> connectionMark) = 0;
  // Sets marks (under the mask) on an existing connection; false when it is gone.
  virtual bool markConnection(const ConnectionTuple& connection, std::uint32_t mark) = 0;
  // Removes a connection's entry, so its next packet is seen as new; false when it is gone.
  virtual bool removeConnection(const ConnectionTuple& connection) = 0;
  // Every tracked connection with its marks and byte counts.
  virtual std::vector<ConnectionEntry> connections() = 0;
  // The tracked connections but the TCP ones that closed (both ends' FINs, or a reset) since the
  // filter's rules came: all that is left to take in, count or cut. The kernel chooses them, so
  // the many closed ones conntrack keeps for minutes cost a read nothing. A kernel that cannot
  // choose gives every connection.
  virtual std::vector<ConnectionEntry> unclosedConnections() { return connections(); }
  // The entries of `wanted` the table has, looked up together.
  virtual std::vector<ConnectionEntry> connectionsOf(std::span<const ConnectionTuple> wanted) {
    std::vector<ConnectionEntry> found;
    for (const ConnectionTuple& each : wanted) {
      if (std::optional<ConnectionEntry> entry = connection(each)) found.push_back(*entry);
    }
    return found;
  }
  // One tracked connection, named by its original tuple; none when it is gone.
  virtual std::optional<ConnectionEntry> connection(const ConnectionTuple& connection) = 0;
};

}  // namespace corvane
