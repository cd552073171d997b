#include "PacketQueue.hpp"

// clang-format off
#include <arpa/inet.h>
// clang-format on
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <libnetfilter_conntrack/libnetfilter_conntrack.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nf_conntrack_common.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <linux/netfilter/nfnetlink_queue.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "ConntrackTable.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"

namespace corvane::nfqueue {
namespace {

// Sends one configuration message and waits for its acknowledgement.
int configure(mnl_socket* socket, nlmsghdr* header, std::uint32_t sequence) {
  header->nlmsg_flags |= NLM_F_ACK;
  header->nlmsg_seq = sequence;
  if (mnl_socket_sendto(socket, header, header->nlmsg_len) < 0) return errno;
  std::vector<char> reply(MNL_SOCKET_BUFFER_SIZE);
  pollfd waiting{mnl_socket_get_fd(socket), POLLIN, 0};
  if (::poll(&waiting, 1, 5000) <= 0) return ETIMEDOUT;
  const auto length = mnl_socket_recvfrom(socket, reply.data(), reply.size());
  if (length < 0) return errno;
  if (mnl_cb_run(reply.data(), static_cast<std::size_t>(length), sequence, mnl_socket_get_portid(socket), nullptr,
                 nullptr) < 0) {
    return errno;
  }
  return 0;
}

std::string failure(const QueueOptions& options, const char* step, int error) {
  return "Binding netfilter queue " + std::to_string(options.number) + " failed (" + step + ": " +
         std::strerror(error) + ")" +
         (error == EBUSY   ? "; another process holds that queue."
          : error == EPERM ? "; it needs root."
                           : ".");
}

}  // namespace

std::expected<std::unique_ptr<PacketQueue>, std::string> PacketQueue::open(const QueueOptions& options) {
  mnl_socket* raw = mnl_socket_open(NETLINK_NETFILTER);
  if (raw == nullptr) return std::unexpected(failure(options, "netlink socket", errno));
  std::unique_ptr<PacketQueue> queue(new PacketQueue(raw, options.number));
  if (mnl_socket_bind(raw, 0, MNL_SOCKET_AUTOPID) < 0) return std::unexpected(failure(options, "bind", errno));
  const int fd = mnl_socket_get_fd(raw);
  // A burst of new connections must wait in the socket, not be dropped on the way to it.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &options.receiveBufferBytes, sizeof options.receiveBufferBytes) !=
      0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBufferBytes, sizeof options.receiveBufferBytes);
  }
  int on = 1;
  mnl_socket_setsockopt(raw, NETLINK_NO_ENOBUFS, &on, sizeof on);

  std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
  std::uint32_t sequence = 1;
  auto* header = nfq_nlmsg_put(buffer.data(), NFQNL_MSG_CONFIG, options.number);
  nfq_nlmsg_cfg_put_cmd(header, AF_INET, NFQNL_CFG_CMD_BIND);
  if (const int error = configure(raw, header, sequence++)) return std::unexpected(failure(options, "bind", error));

  header = nfq_nlmsg_put(buffer.data(), NFQNL_MSG_CONFIG, options.number);
  nfq_nlmsg_cfg_put_params(header, NFQNL_COPY_PACKET, static_cast<int>(options.copyRange));
  if (const int error = configure(raw, header, sequence++)) {
    return std::unexpected(failure(options, "copy mode", error));
  }

  header = nfq_nlmsg_put(buffer.data(), NFQNL_MSG_CONFIG, options.number);
  nfq_nlmsg_cfg_put_qmaxlen(header, options.maxLength);
  if (const int error = configure(raw, header, sequence++)) {
    return std::unexpected(failure(options, "queue length", error));
  }

  // The packet's conntrack entry comes with it only where the kernel has the netlink glue for
  // it; without, marks go through conntrack itself once the packet is let through.
  for (const bool withConntrack : {true, false}) {
    header = nfq_nlmsg_put(buffer.data(), NFQNL_MSG_CONFIG, options.number);
    const std::uint32_t mask = NFQA_CFG_F_FAIL_OPEN | NFQA_CFG_F_CONNTRACK | NFQA_CFG_F_UID_GID | NFQA_CFG_F_GSO;
    const std::uint32_t flags = (options.failOpen ? NFQA_CFG_F_FAIL_OPEN : 0u) |
                                (withConntrack ? NFQA_CFG_F_CONNTRACK : 0u) | NFQA_CFG_F_UID_GID | NFQA_CFG_F_GSO;
    mnl_attr_put_u32(header, NFQA_CFG_FLAGS, htonl(flags));
    mnl_attr_put_u32(header, NFQA_CFG_MASK, htonl(mask));
    const int error = configure(raw, header, sequence++);
    if (error == 0) {
      queue->carriesConntrack_ = withConntrack;
      break;
    }
    if (!withConntrack || error != EOPNOTSUPP) return std::unexpected(failure(options, "flags", error));
  }

  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return queue;
}

namespace {

// The nested attributes of `parent` by type, each the first of its type; the others null.
template <std::size_t Count>
void nestedAttributes(const nlattr* parent, std::array<const nlattr*, Count>& found) {
  found.fill(nullptr);
  const auto* payload = static_cast<const char*>(mnl_attr_get_payload(parent));
  const char* const end = payload + mnl_attr_get_payload_len(parent);
  for (const auto* attribute = reinterpret_cast<const nlattr*>(payload);
       mnl_attr_ok(attribute, static_cast<int>(end - reinterpret_cast<const char*>(attribute)));
       attribute = mnl_attr_next(attribute)) {
    const std::uint16_t type = mnl_attr_get_type(attribute);
    if (type < Count && found[type] == nullptr) found[type] = attribute;
  }
}

bool holds(const nlattr* attribute, std::size_t bytes) {
  return attribute != nullptr && mnl_attr_get_payload_len(attribute) >= bytes;
}

std::optional<ConnectionTuple> tupleOf(const nlattr* tuple, std::uint8_t family) {
  std::array<const nlattr*, CTA_TUPLE_MAX + 1> parts;
  nestedAttributes(tuple, parts);
  if (parts[CTA_TUPLE_IP] == nullptr || parts[CTA_TUPLE_PROTO] == nullptr) return std::nullopt;
  std::array<const nlattr*, CTA_PROTO_MAX + 1> protocol;
  nestedAttributes(parts[CTA_TUPLE_PROTO], protocol);
  if (!holds(protocol[CTA_PROTO_NUM], 1)) return std::nullopt;
  ConnectionTuple result;
  result.family = family;
  result.protocol = mnl_attr_get_u8(protocol[CTA_PROTO_NUM]);
  if (result.protocol != IPPROTO_TCP && result.protocol != IPPROTO_UDP) return std::nullopt;
  if (!holds(protocol[CTA_PROTO_SRC_PORT], 2) || !holds(protocol[CTA_PROTO_DST_PORT], 2)) return std::nullopt;
  result.sourcePort = ntohs(mnl_attr_get_u16(protocol[CTA_PROTO_SRC_PORT]));
  result.destinationPort = ntohs(mnl_attr_get_u16(protocol[CTA_PROTO_DST_PORT]));
  std::array<const nlattr*, CTA_IP_MAX + 1> addresses;
  nestedAttributes(parts[CTA_TUPLE_IP], addresses);
  const bool v4 = family == AF_INET;
  if (!v4 && family != AF_INET6) return std::nullopt;
  const std::size_t size = v4 ? 4 : 16;
  const nlattr* source = addresses[v4 ? CTA_IP_V4_SRC : CTA_IP_V6_SRC];
  const nlattr* destination = addresses[v4 ? CTA_IP_V4_DST : CTA_IP_V6_DST];
  if (!holds(source, size) || !holds(destination, size)) return std::nullopt;
  std::memcpy(result.source.data(), mnl_attr_get_payload(source), size);
  std::memcpy(result.destination.data(), mnl_attr_get_payload(destination), size);
  return result;
}

}  // namespace

PacketConntrack packetConntrack(const nlattr* conntrack, std::uint8_t family) {
  PacketConntrack result;
  std::array<const nlattr*, CTA_MAX + 1> parts;
  nestedAttributes(conntrack, parts);
  if (holds(parts[CTA_ID], 4)) result.id = ntohl(mnl_attr_get_u32(parts[CTA_ID]));
  if (parts[CTA_TUPLE_ORIG] != nullptr) result.original = tupleOf(parts[CTA_TUPLE_ORIG], family);
  return result;
}

namespace {
// Room for one datagram of the queue: a packet copied whole with its attributes.
constexpr std::size_t datagramRoom = 0xffff + (1 << 16);
// A verdict message is under 100 bytes; a batch holds this many before it is sent.
constexpr std::size_t batchMessages = 16;
constexpr std::size_t verdictRoom = 256;
}  // namespace

PacketQueue::PacketQueue(mnl_socket* socket, std::uint16_t number)
    : socket_(socket),
      number_(number),
      buffers_{std::vector<char>(datagramRoom), std::vector<char>(datagramRoom)},
      batch_(batchMessages * verdictRoom) {}

// Closing the socket unbinds the queue; the kernel drops what it still holds.
PacketQueue::~PacketQueue() { mnl_socket_close(socket_); }

int PacketQueue::fd() const { return mnl_socket_get_fd(socket_); }

std::size_t PacketQueue::read(const std::function<void(const QueueMessage&)>& handle) {
  batchingThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  std::size_t handled = 0;
  // A bounded share per wake-up, so a flood on one queue does not starve the other sockets; a
  // datagram read ahead is always handled, since the socket no longer wakes anyone for it.
  for (int reads = 0; reads < 256 || ahead_; ++reads) {
    std::chrono::nanoseconds readAt = FlowStageTimes::now();
    std::size_t length = 0;
    if (ahead_) {
      // The one read ahead, and a look for the next behind it (not past the share).
      std::swap(buffers_[0], buffers_[1]);
      length = aheadLength_;
      readAt = aheadReadAt_;
      ahead_ = false;
      if (reads + 1 < 256) {
        const auto next = ::recv(fd(), buffers_[1].data(), buffers_[1].size(), MSG_DONTWAIT);
        if (next > 0) {
          ahead_ = true;
          aheadLength_ = static_cast<std::size_t>(next);
          aheadReadAt_ = FlowStageTimes::now();
        }
      }
    } else {
      // Two at once: whether another waits behind the first is known from the same call, with no
      // poll of the socket for each packet.
      iovec parts[2] = {{buffers_[0].data(), buffers_[0].size()}, {buffers_[1].data(), buffers_[1].size()}};
      mmsghdr messages[2] = {};
      for (std::size_t i = 0; i < 2; ++i) {
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
      }
      const int got = ::recvmmsg(fd(), messages, 2, MSG_DONTWAIT, nullptr);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      length = messages[0].msg_len;
      if (got == 2) {
        ahead_ = true;
        aheadLength_ = messages[1].msg_len;
        aheadReadAt_ = readAt;
      }
    }
    int remaining = static_cast<int>(length);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffers_[0].data()); mnl_nlmsg_ok(header, remaining);
         header = mnl_nlmsg_next(header, &remaining)) {
      // Errors of verdicts for packets the kernel no longer holds come back here too.
      if (header->nlmsg_type != ((NFNL_SUBSYS_QUEUE << 8) | NFQNL_MSG_PACKET)) continue;
      nlattr* attributes[NFQA_MAX + 1] = {};
      if (nfq_nlmsg_parse(header, attributes) < 0 || attributes[NFQA_PACKET_HDR] == nullptr ||
          mnl_attr_get_payload_len(attributes[NFQA_PACKET_HDR]) < sizeof(nfqnl_msg_packet_hdr)) {
        continue;
      }
      const auto* packetHeader =
          static_cast<const nfqnl_msg_packet_hdr*>(mnl_attr_get_payload(attributes[NFQA_PACKET_HDR]));
      QueueMessage message;
      message.packetId = ntohl(packetHeader->packet_id);
      message.readAt = readAt;
      message.hook = packetHeader->hook;
      if (attributes[NFQA_PAYLOAD] != nullptr) {
        message.packet = {static_cast<const std::uint8_t*>(mnl_attr_get_payload(attributes[NFQA_PAYLOAD])),
                          mnl_attr_get_payload_len(attributes[NFQA_PAYLOAD])};
      }
      if (attributes[NFQA_UID] != nullptr && mnl_attr_get_payload_len(attributes[NFQA_UID]) >= 4) {
        message.uid = ntohl(mnl_attr_get_u32(attributes[NFQA_UID]));
      }
      if (attributes[NFQA_MARK] != nullptr && mnl_attr_get_payload_len(attributes[NFQA_MARK]) >= 4) {
        message.packetMark = ntohl(mnl_attr_get_u32(attributes[NFQA_MARK]));
      }
      if (attributes[NFQA_CT_INFO] != nullptr && mnl_attr_get_payload_len(attributes[NFQA_CT_INFO]) >= 4) {
        message.isReply = ntohl(mnl_attr_get_u32(attributes[NFQA_CT_INFO])) >= IP_CT_IS_REPLY;
      }
      if (attributes[NFQA_CT] != nullptr) {
        const auto* general = static_cast<const nfgenmsg*>(mnl_nlmsg_get_payload(header));
        PacketConntrack entry = packetConntrack(attributes[NFQA_CT], general->nfgen_family);
        message.conntrackId = entry.id;
        message.original = entry.original;
      }
      {
        int rest = remaining;
        const nlmsghdr* next = mnl_nlmsg_next(header, &rest);
        message.moreWaiting = mnl_nlmsg_ok(next, rest) || ahead_;
      }
      ++handled;
      // Gathered only while a backlog lasts: with nothing behind it, a verdict goes out at once
      // (with those gathered before it) instead of waiting on the handling of a packet to come.
      backlog_ = message.moreWaiting;
      handle(message);
      if (!message.moreWaiting) flushVerdicts();
    }
  }
  batchingThread_.store(std::thread::id{}, std::memory_order_relaxed);
  flushVerdicts();
  return handled;
}

void PacketQueue::sendGatheredVerdicts() {
  if (batchingThread_.load(std::memory_order_relaxed) == std::this_thread::get_id()) flushVerdicts();
}

void PacketQueue::flushVerdicts() {
  if (batchCount_ == 0) return;
  // The kernel takes every message of the datagram in turn; one it refuses does not stop the rest.
  mnl_socket_sendto(socket_, batch_.data(), batchLength_);
  verdictsSent_.fetch_add(batchCount_, std::memory_order_relaxed);
  verdictSends_.fetch_add(1, std::memory_order_relaxed);
  batchLength_ = 0;
  batchCount_ = 0;
}

void PacketQueue::verdict(std::uint32_t packetId, std::uint32_t verdict, std::optional<std::uint32_t> packetMark,
                          std::optional<std::uint32_t> connectionMark, std::uint32_t connectionMarkMask) {
  // On read's own thread the verdict joins the batch, which goes at once when no packet waits
  // behind the one being handled; elsewhere it goes alone, at once.
  const bool batched = batchingThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  char single[verdictRoom];
  char* const buffer = batched ? batch_.data() + batchLength_ : single;
  auto* header = nfq_nlmsg_put(buffer, NFQNL_MSG_VERDICT, number_);
  nfq_nlmsg_verdict_put(header, static_cast<int>(packetId), static_cast<int>(verdict));
  if (packetMark) nfq_nlmsg_verdict_put_mark(header, *packetMark);
  if (connectionMark && carriesConntrack_) {
    auto* nest = mnl_attr_nest_start(header, NFQA_CT);
    mnl_attr_put_u32(header, CTA_MARK, htonl(*connectionMark & connectionMarkMask));
    mnl_attr_put_u32(header, CTA_MARK_MASK, htonl(connectionMarkMask));
    mnl_attr_nest_end(header, nest);
  }
  // Not serialised: a verdict from another thread is one datagram from a buffer of its own, and an
  // accepted packet goes on through the stack within this send, so verdicts sent from several
  // threads do that work side by side. The reader never blocks this socket's sending side; a full
  // kernel buffer is the only failure, and then the packet stays held until the queue closes.
  if (batched) {
    batchLength_ += header->nlmsg_len;
    if (++batchCount_ == batchMessages || !backlog_) flushVerdicts();
    return;
  }
  mnl_socket_sendto(socket_, header, header->nlmsg_len);
  verdictsSent_.fetch_add(1, std::memory_order_relaxed);
  verdictSends_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace corvane::nfqueue
