#include "ConntrackTable.hpp"

// clang-format off
#include <arpa/inet.h>
// clang-format on
#include <fcntl.h>
#include <libmnl/libmnl.h>
#include <libnetfilter_conntrack/libnetfilter_conntrack.h>
#include <libnetfilter_conntrack/libnetfilter_conntrack_tcp.h>
#include <linux/filter.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_compat.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/netfilter/TransportPacket.hpp"

namespace corvane::conntrack {
namespace {

struct SocketCloser {
  void operator()(mnl_socket* socket) const { mnl_socket_close(socket); }
};
using Socket = std::unique_ptr<mnl_socket, SocketCloser>;

struct EntryFree {
  void operator()(nf_conntrack* entry) const { nfct_destroy(entry); }
};
using Entry = std::unique_ptr<nf_conntrack, EntryFree>;

Socket openSocket(unsigned groups) {
  Socket socket(mnl_socket_open(NETLINK_NETFILTER));
  if (!socket) return nullptr;
  if (mnl_socket_bind(socket.get(), groups, MNL_SOCKET_AUTOPID) < 0) return nullptr;
  return socket;
}

// An entry named by its original tuple, or (asReply) by the tuple its replies carry.
Entry entryFor(const ConnectionTuple& connection, bool asReply) {
  Entry entry(nfct_new());
  if (!entry) return nullptr;
  const ConnectionTuple tuple = asReply ? reversed(connection) : connection;
  nfct_set_attr_u8(entry.get(), asReply ? ATTR_REPL_L3PROTO : ATTR_ORIG_L3PROTO, tuple.family);
  if (tuple.family == AF_INET) {
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::memcpy(&source, tuple.source.data(), 4);
    std::memcpy(&destination, tuple.destination.data(), 4);
    nfct_set_attr_u32(entry.get(), asReply ? ATTR_REPL_IPV4_SRC : ATTR_ORIG_IPV4_SRC, source);
    nfct_set_attr_u32(entry.get(), asReply ? ATTR_REPL_IPV4_DST : ATTR_ORIG_IPV4_DST, destination);
  } else {
    nfct_set_attr(entry.get(), asReply ? ATTR_REPL_IPV6_SRC : ATTR_ORIG_IPV6_SRC, tuple.source.data());
    nfct_set_attr(entry.get(), asReply ? ATTR_REPL_IPV6_DST : ATTR_ORIG_IPV6_DST, tuple.destination.data());
  }
  nfct_set_attr_u8(entry.get(), asReply ? ATTR_REPL_L4PROTO : ATTR_ORIG_L4PROTO, tuple.protocol);
  nfct_set_attr_u16(entry.get(), asReply ? ATTR_REPL_PORT_SRC : ATTR_ORIG_PORT_SRC, htons(tuple.sourcePort));
  nfct_set_attr_u16(entry.get(), asReply ? ATTR_REPL_PORT_DST : ATTR_ORIG_PORT_DST, htons(tuple.destinationPort));
  return entry;
}

nlmsghdr* requestHeader(char* buffer, std::uint8_t type, std::uint16_t flags, std::uint8_t family,
                        std::uint32_t sequence) {
  auto* header = mnl_nlmsg_put_header(buffer);
  header->nlmsg_type = static_cast<std::uint16_t>((NFNL_SUBSYS_CTNETLINK << 8) | type);
  header->nlmsg_flags = NLM_F_REQUEST | flags;
  header->nlmsg_seq = sequence;
  auto* general = static_cast<nfgenmsg*>(mnl_nlmsg_put_extra_header(header, sizeof(nfgenmsg)));
  general->nfgen_family = family;
  general->version = NFNETLINK_V0;
  general->res_id = 0;
  return header;
}

// Sends one request and waits for its acknowledgement; the kernel's errno on failure.
int request(nlmsghdr* header) {
  auto socket = openSocket(0);
  if (!socket) return errno != 0 ? errno : EIO;
  if (mnl_socket_sendto(socket.get(), header, header->nlmsg_len) < 0) return errno;
  std::vector<char> reply(MNL_SOCKET_BUFFER_SIZE);
  pollfd waiting{mnl_socket_get_fd(socket.get()), POLLIN, 0};
  if (::poll(&waiting, 1, 5000) <= 0) return ETIMEDOUT;
  const auto length = mnl_socket_recvfrom(socket.get(), reply.data(), reply.size());
  if (length < 0) return errno;
  const auto portid = mnl_socket_get_portid(socket.get());
  if (mnl_cb_run(reply.data(), static_cast<std::size_t>(length), header->nlmsg_seq, portid, nullptr, nullptr) < 0) {
    return errno;
  }
  return 0;
}

std::uint32_t sequenceNumber() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// Every answer and every event is a datagram of its own: one call takes all that wait (up to
// the slots of `storage`) in place of a call each. Without blocking; `each` gets each datagram
// the kernel sent, and whether it was cut short for want of room. The number read, 0 when none
// waits, -1 with errno on failure.
template <class Each>
int readDatagrams(int fd, std::span<char> storage, Each&& each) {
  constexpr std::size_t slots = datagramSlots;
  const std::size_t room = storage.size() / slots;
  iovec pieces[slots];
  sockaddr_nl senders[slots];
  mmsghdr messages[slots];
  for (std::size_t i = 0; i < slots; ++i) {
    pieces[i] = iovec{storage.data() + i * room, room};
    senders[i] = sockaddr_nl{};
    messages[i] = mmsghdr{};
    messages[i].msg_hdr.msg_name = &senders[i];
    messages[i].msg_hdr.msg_namelen = sizeof senders[i];
    messages[i].msg_hdr.msg_iov = &pieces[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  int count = 0;
  do {
    count = ::recvmmsg(fd, messages, slots, MSG_DONTWAIT, nullptr);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  for (int i = 0; i < count; ++i) {
    // Only the kernel speaks for the table; anything else on the socket is not read.
    if (senders[i].nl_pid != 0) continue;
    const bool cut = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
    each(std::span<const char>(storage.data() + static_cast<std::size_t>(i) * room,
                               std::min<std::size_t>(messages[i].msg_len, room)),
         cut);
  }
  return count;
}

std::optional<ConnectionEntry> entryOf(const nf_conntrack* entry) {
  const auto tuple = originalTuple(entry);
  if (!tuple) return std::nullopt;
  ConnectionEntry result;
  result.connection = *tuple;
  result.conntrackId = nfct_get_attr_u32(entry, ATTR_ID);
  result.mark = nfct_get_attr_u32(entry, ATTR_MARK);
  if (nfct_attr_is_set(entry, ATTR_ORIG_COUNTER_BYTES) > 0) {
    result.originalBytes = nfct_get_attr_u64(entry, ATTR_ORIG_COUNTER_BYTES);
  }
  if (nfct_attr_is_set(entry, ATTR_REPL_COUNTER_BYTES) > 0) {
    result.replyBytes = nfct_get_attr_u64(entry, ATTR_REPL_COUNTER_BYTES);
  }
  if (nfct_attr_is_set(entry, ATTR_TCP_STATE) > 0) {
    const std::uint8_t state = nfct_get_attr_u8(entry, ATTR_TCP_STATE);
    result.closed = state == TCP_CONNTRACK_TIME_WAIT || state == TCP_CONNTRACK_CLOSE;
  }
  return result;
}

int collectEntry(const nlmsghdr* header, void* data) {
  auto& entries = *static_cast<std::vector<ConnectionEntry>*>(data);
  Entry entry(nfct_new());
  if (!entry || nfct_nlmsg_parse(header, entry.get()) < 0) return MNL_CB_OK;
  if (std::optional<ConnectionEntry> result = entryOf(entry.get())) entries.push_back(*result);
  return MNL_CB_OK;
}

}  // namespace

std::optional<ConnectionTuple> originalTuple(const nf_conntrack* entry) {
  if (nfct_attr_is_set(entry, ATTR_ORIG_L3PROTO) <= 0 || nfct_attr_is_set(entry, ATTR_ORIG_L4PROTO) <= 0) {
    return std::nullopt;
  }
  ConnectionTuple tuple;
  tuple.family = nfct_get_attr_u8(entry, ATTR_ORIG_L3PROTO);
  tuple.protocol = nfct_get_attr_u8(entry, ATTR_ORIG_L4PROTO);
  if (tuple.protocol != IPPROTO_TCP && tuple.protocol != IPPROTO_UDP) return std::nullopt;
  if (tuple.family == AF_INET) {
    const std::uint32_t source = nfct_get_attr_u32(entry, ATTR_ORIG_IPV4_SRC);
    const std::uint32_t destination = nfct_get_attr_u32(entry, ATTR_ORIG_IPV4_DST);
    std::memcpy(tuple.source.data(), &source, 4);
    std::memcpy(tuple.destination.data(), &destination, 4);
  } else if (tuple.family == AF_INET6) {
    const auto* source = nfct_get_attr(entry, ATTR_ORIG_IPV6_SRC);
    const auto* destination = nfct_get_attr(entry, ATTR_ORIG_IPV6_DST);
    if (source == nullptr || destination == nullptr) return std::nullopt;
    std::memcpy(tuple.source.data(), source, 16);
    std::memcpy(tuple.destination.data(), destination, 16);
  } else {
    return std::nullopt;
  }
  tuple.sourcePort = ntohs(nfct_get_attr_u16(entry, ATTR_ORIG_PORT_SRC));
  tuple.destinationPort = ntohs(nfct_get_attr_u16(entry, ATTR_ORIG_PORT_DST));
  return tuple;
}

namespace {

// A connection the output path rewrote (DNAT) is found by its reply tuple: the packet's own
// addresses, turned round, are what its replies carry.
int markAs(const ConnectionTuple& connection, std::uint32_t mark, std::uint32_t mask, bool asReply) {
  auto entry = entryFor(connection, asReply);
  if (!entry) return ENOMEM;
  std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
  auto* header = requestHeader(buffer.data(), IPCTNL_MSG_CT_NEW, NLM_F_ACK, connection.family, sequenceNumber());
  if (nfct_nlmsg_build(header, entry.get()) < 0) return EINVAL;
  // This system's library has no mark mask; the kernel keeps the bits outside it.
  mnl_attr_put_u32(header, CTA_MARK, htonl(mark & mask));
  mnl_attr_put_u32(header, CTA_MARK_MASK, htonl(mask));
  return request(header);
}

int removeAs(const ConnectionTuple& connection, bool asReply) {
  auto entry = entryFor(connection, asReply);
  if (!entry) return ENOMEM;
  std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
  auto* header = requestHeader(buffer.data(), IPCTNL_MSG_CT_DELETE, NLM_F_ACK, connection.family, sequenceNumber());
  if (nfct_nlmsg_build(header, entry.get()) < 0) return EINVAL;
  return request(header);
}

}  // namespace

bool mark(const ConnectionTuple& connection, std::uint32_t mark, std::uint32_t mask) {
  const int error = markAs(connection, mark, mask, false);
  if (error != ENOENT) return error == 0;
  return markAs(connection, mark, mask, true) == 0;
}

bool remove(const ConnectionTuple& connection) {
  const int error = removeAs(connection, false);
  if (error != ENOENT) return error == 0;
  return removeAs(connection, true) == 0;
}

namespace {

// Sends a get of one entry and reads its answer: the entry, then the acknowledgement (or only an
// error when there is none), each through `collect`.
void askForOne(mnl_socket* socket, nlmsghdr* header, std::uint32_t sequence, mnl_cb_t collect, void* data) {
  if (mnl_socket_sendto(socket, header, header->nlmsg_len) < 0) return;
  const auto portid = mnl_socket_get_portid(socket);
  std::vector<char> answer(MNL_SOCKET_BUFFER_SIZE);
  pollfd waiting{mnl_socket_get_fd(socket), POLLIN, 0};
  while (::poll(&waiting, 1, 1000) > 0) {
    const auto length = mnl_socket_recvfrom(socket, answer.data(), answer.size());
    if (length <= 0) break;
    const int result = mnl_cb_run(answer.data(), static_cast<std::size_t>(length), sequence, portid, collect, data);
    if (result <= MNL_CB_STOP) break;
  }
}

int collectOriginal(const nlmsghdr* header, void* data) {
  Entry entry(nfct_new());
  if (!entry || nfct_nlmsg_parse(header, entry.get()) < 0) return MNL_CB_OK;
  *static_cast<std::optional<ConnectionTuple>*>(data) = originalTuple(entry.get());
  return MNL_CB_OK;
}

}  // namespace

std::optional<ConnectionTuple> originalOf(const ConnectionTuple& rewritten) {
  auto socket = openSocket(0);
  if (!socket) return std::nullopt;
  std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
  const auto sequence = sequenceNumber();
  auto* header = requestHeader(buffer.data(), IPCTNL_MSG_CT_GET, NLM_F_ACK, rewritten.family, sequence);
  // Only the reply tuple: the library's builder insists on an original one.
  const ConnectionTuple reply = reversed(rewritten);
  nlattr* tuple = mnl_attr_nest_start(header, CTA_TUPLE_REPLY);
  nlattr* addresses = mnl_attr_nest_start(header, CTA_TUPLE_IP);
  if (reply.family == AF_INET) {
    mnl_attr_put(header, CTA_IP_V4_SRC, 4, reply.source.data());
    mnl_attr_put(header, CTA_IP_V4_DST, 4, reply.destination.data());
  } else {
    mnl_attr_put(header, CTA_IP_V6_SRC, 16, reply.source.data());
    mnl_attr_put(header, CTA_IP_V6_DST, 16, reply.destination.data());
  }
  mnl_attr_nest_end(header, addresses);
  nlattr* protocol = mnl_attr_nest_start(header, CTA_TUPLE_PROTO);
  mnl_attr_put_u8(header, CTA_PROTO_NUM, reply.protocol);
  mnl_attr_put_u16(header, CTA_PROTO_SRC_PORT, htons(reply.sourcePort));
  mnl_attr_put_u16(header, CTA_PROTO_DST_PORT, htons(reply.destinationPort));
  mnl_attr_nest_end(header, protocol);
  mnl_attr_nest_end(header, tuple);
  std::optional<ConnectionTuple> original;
  askForOne(socket.get(), header, sequence, collectOriginal, &original);
  return original;
}

namespace {

// The dump, of every entry or of those whose mark under `selection`'s mask is its value; nothing
// when the request failed at once (a kernel that knows no such selection refuses it).
std::optional<std::vector<ConnectionEntry>> dumpOf(std::optional<std::pair<std::uint32_t, std::uint32_t>> selection) {
  std::vector<ConnectionEntry> entries;
  auto socket = openSocket(0);
  if (!socket) return std::nullopt;
  std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
  const auto sequence = sequenceNumber();
  auto* header = requestHeader(buffer.data(), IPCTNL_MSG_CT_GET, NLM_F_DUMP, AF_UNSPEC, sequence);
  if (selection) {
    mnl_attr_put_u32(header, CTA_MARK, htonl(selection->second & selection->first));
    mnl_attr_put_u32(header, CTA_MARK_MASK, htonl(selection->first));
  }
  if (mnl_socket_sendto(socket.get(), header, header->nlmsg_len) < 0) return std::nullopt;
  const auto portid = mnl_socket_get_portid(socket.get());
  std::vector<char> reply(1 << 16);
  pollfd waiting{mnl_socket_get_fd(socket.get()), POLLIN, 0};
  while (::poll(&waiting, 1, 5000) > 0) {
    const auto length = mnl_socket_recvfrom(socket.get(), reply.data(), reply.size());
    if (length <= 0) break;
    const int result =
        mnl_cb_run(reply.data(), static_cast<std::size_t>(length), sequence, portid, collectEntry, &entries);
    if (result == MNL_CB_ERROR && entries.empty()) return std::nullopt;
    if (result <= MNL_CB_STOP) break;
  }
  return entries;
}

}  // namespace

std::vector<ConnectionEntry> dump() { return dumpOf(std::nullopt).value_or(std::vector<ConnectionEntry>{}); }

std::optional<std::vector<ConnectionEntry>> dump(std::uint32_t mask, std::uint32_t value) {
  return dumpOf(std::pair{mask, value});
}

EntryLookups::EntryLookups() : sequence_(sequenceNumber()) {}

EntryLookups::~EntryLookups() {
  for (mnl_socket* socket : idle_) mnl_socket_close(socket);
}

mnl_socket* EntryLookups::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      mnl_socket* socket = idle_.back();
      idle_.pop_back();
      return socket;
    }
  }
  return openSocket(0).release();
}

void EntryLookups::give(mnl_socket* socket) {
  std::lock_guard lock(mutex_);
  if (idle_.size() < 16) {
    idle_.push_back(socket);
  } else {
    mnl_socket_close(socket);
  }
}

std::optional<ConnectionEntry> EntryLookups::entry(const ConnectionTuple& connection) {
  Socket socket(take());
  auto request = entryFor(connection, false);
  if (!socket || !request) return std::nullopt;
  std::vector<char> buffer(MNL_SOCKET_BUFFER_SIZE);
  // Its own number on a kept socket: an answer that came too late for an earlier lookup is told
  // apart, and the socket dropped.
  const std::uint32_t sequence = sequence_.fetch_add(1, std::memory_order_relaxed);
  auto* header = requestHeader(buffer.data(), IPCTNL_MSG_CT_GET, NLM_F_ACK, connection.family, sequence);
  if (nfct_nlmsg_build(header, request.get()) < 0) return std::nullopt;
  std::vector<ConnectionEntry> entries;
  if (mnl_socket_sendto(socket.get(), header, header->nlmsg_len) < 0) return std::nullopt;
  const auto portid = mnl_socket_get_portid(socket.get());
  std::vector<char> answer(MNL_SOCKET_BUFFER_SIZE);
  pollfd waiting{mnl_socket_get_fd(socket.get()), POLLIN, 0};
  // Answered: the acknowledgement came, or the kernel's error (no such entry) did.
  bool answered = false;
  while (::poll(&waiting, 1, 1000) > 0) {
    const auto length = mnl_socket_recvfrom(socket.get(), answer.data(), answer.size());
    if (length <= 0) break;
    errno = 0;
    const int result =
        mnl_cb_run(answer.data(), static_cast<std::size_t>(length), sequence, portid, collectEntry, &entries);
    if (result == MNL_CB_STOP || (result == MNL_CB_ERROR && errno == ENOENT)) answered = true;
    if (result <= MNL_CB_STOP) break;
  }
  if (answered) give(socket.release());
  if (entries.empty()) return std::nullopt;
  return entries.front();
}

std::vector<ConnectionEntry> EntryLookups::entries(std::span<const ConnectionTuple> connections) {
  std::vector<ConnectionEntry> found;
  if (connections.empty()) return found;
  Socket socket(take());
  if (!socket) return found;
  const auto portid = mnl_socket_get_portid(socket.get());
  const int fd = mnl_socket_get_fd(socket.get());
  // Few enough per request that every answer fits the socket's receive buffer at once.
  constexpr std::size_t perRequest = datagramSlots;
  std::vector<char> batch(perRequest * 256);
  std::vector<char> answers(perRequest * datagramBytes);
  pollfd waiting{fd, POLLIN, 0};
  for (std::size_t from = 0; from < connections.size(); from += perRequest) {
    const std::size_t count = std::min(perRequest, connections.size() - from);
    const std::uint32_t first = sequence_.fetch_add(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
    std::size_t length = 0;
    std::size_t asked = 0;
    for (std::size_t i = 0; i < count; ++i) {
      auto request = entryFor(connections[from + i], false);
      if (!request || batch.size() - length < MNL_NLMSG_HDRLEN + 256) continue;
      // No acknowledgement asked: each lookup is answered by one message, its entry or an error
      // (no such entry), so half as many messages are made and read.
      auto* header = requestHeader(batch.data() + length, IPCTNL_MSG_CT_GET, 0, connections[from + i].family,
                                   first + static_cast<std::uint32_t>(i));
      if (nfct_nlmsg_build(header, request.get()) < 0) continue;
      length += NLMSG_ALIGN(header->nlmsg_len);
      ++asked;
    }
    if (asked == 0) continue;
    if (mnl_socket_sendto(socket.get(), batch.data(), length) < 0) return found;
    // The kernel answers within the send, so the answers are read before any wait; every answer
    // is read before the next request, or the socket is not kept.
    std::size_t ended = 0;
    bool broken = false;
    while (ended < asked && !broken) {
      const int read = readDatagrams(fd, answers, [&](std::span<const char> datagram, bool cut) {
        if (cut) {
          broken = true;
          return;
        }
        auto remaining = static_cast<int>(datagram.size());
        for (auto* header = reinterpret_cast<const nlmsghdr*>(datagram.data()); mnl_nlmsg_ok(header, remaining);
             header = mnl_nlmsg_next(header, &remaining)) {
          if (header->nlmsg_pid != portid || header->nlmsg_seq - first >= count) continue;
          if (header->nlmsg_type == NLMSG_ERROR) {
            ++ended;
          } else if (header->nlmsg_type != NLMSG_DONE && header->nlmsg_type >= NLMSG_MIN_TYPE) {
            ++ended;
            collectEntry(header, &found);
          }
        }
      });
      if (read < 0) return found;
      if (read == 0 && ended < asked && ::poll(&waiting, 1, 1000) <= 0) return found;
    }
    if (broken) return found;
  }
  give(socket.release());
  return found;
}

bool enableAccounting() {
  const FileDescriptor fd(::open("/proc/sys/net/netfilter/nf_conntrack_acct", O_WRONLY | O_CLOEXEC));
  return fd && ::write(fd.get(), "1\n", 2) == 2;
}

namespace {

// A classic BPF program for the event socket: destroy events pass, and updates only where TCP's
// state is now TIME_WAIT or CLOSE; every other update (a new state, a mark, a counter) stays in
// the kernel, so the reader is not woken for each step of every connection.
bool attachEndFilter(int fd) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint32_t messageTypeByte = 4;
#else
  constexpr std::uint32_t messageTypeByte = 5;
#endif
  constexpr std::uint32_t firstAttribute = NLMSG_HDRLEN + sizeof(nfgenmsg);
  constexpr std::uint32_t findAttribute = SKF_AD_OFF + SKF_AD_NLATTR;
  constexpr std::uint32_t findNested = SKF_AD_OFF + SKF_AD_NLATTR_NEST;
  sock_filter program[] = {
      /* 0 */ BPF_STMT(BPF_LD | BPF_B | BPF_ABS, messageTypeByte),
      /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPCTNL_MSG_CT_DELETE, 14, 0),
      /* 2 */ BPF_STMT(BPF_LD | BPF_IMM, firstAttribute),
      /* 3 */ BPF_STMT(BPF_LDX | BPF_IMM, CTA_PROTOINFO),
      /* 4 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, findAttribute),
      /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 11, 0),
      /* 6 */ BPF_STMT(BPF_LDX | BPF_IMM, CTA_PROTOINFO_TCP),
      /* 7 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, findNested),
      /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 8, 0),
      /* 9 */ BPF_STMT(BPF_LDX | BPF_IMM, CTA_PROTOINFO_TCP_STATE),
      /* 10 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, findNested),
      /* 11 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 5, 0),
      /* 12 */ BPF_STMT(BPF_MISC | BPF_TAX, 0),
      /* 13 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, NLA_HDRLEN),
      /* 14 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TCP_CONNTRACK_TIME_WAIT, 1, 0),
      /* 15 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TCP_CONNTRACK_CLOSE, 0, 1),
      /* 16 */ BPF_STMT(BPF_RET | BPF_K, 0xffffffff),
      /* 17 */ BPF_STMT(BPF_RET | BPF_K, 0),
  };
  const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) == 0;
}

bool endsConnection(const nlmsghdr* header, const nf_conntrack* entry) {
  if ((header->nlmsg_type & 0xff) == IPCTNL_MSG_CT_DELETE) return true;
  if ((header->nlmsg_type & 0xff) != IPCTNL_MSG_CT_NEW || nfct_attr_is_set(entry, ATTR_TCP_STATE) <= 0) return false;
  const std::uint8_t state = nfct_get_attr_u8(entry, ATTR_TCP_STATE);
  return state == TCP_CONNTRACK_TIME_WAIT || state == TCP_CONNTRACK_CLOSE;
}

}  // namespace

EndEvents::EndEvents() : buffer_(datagramSlots * datagramBytes) {
  auto socket = openSocket(NF_NETLINK_CONNTRACK_DESTROY | NF_NETLINK_CONNTRACK_UPDATE);
  if (!socket) return;
  const int fd = mnl_socket_get_fd(socket.get());
  // Without the filter every update of every connection would wake the reader: then only the
  // destroy events are taken, and a closed TCP connection ends when conntrack lets it go.
  hearsUpdates_ = attachEndFilter(fd);
  if (!hearsUpdates_) {
    socket = openSocket(NF_NETLINK_CONNTRACK_DESTROY);
    if (!socket) return;
  }
  // A lost event leaves a stale flow in the host's table: make losing them unlikely, and have an
  // overrun reported (ENOBUFS) so the table is read anew.
  const int size = 8 << 20;
  const int eventFd = mnl_socket_get_fd(socket.get());
  if (::setsockopt(eventFd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
    ::setsockopt(eventFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  ::fcntl(eventFd, F_SETFL, ::fcntl(eventFd, F_GETFL) | O_NONBLOCK);
  socket_ = socket.release();
}

EndEvents::~EndEvents() {
  if (socket_ != nullptr) mnl_socket_close(socket_);
}

int EndEvents::fd() const { return socket_ != nullptr ? mnl_socket_get_fd(socket_) : -1; }

std::size_t EndEvents::read(const std::function<void(const ConnectionEntry&)>& gone,
                            const std::function<void()>& lost) {
  std::size_t datagrams = 0;
  if (socket_ == nullptr) return datagrams;
  // A bounded share per call, so a flood of ends does not starve the queues.
  for (int reads = 0; reads < 16; ++reads) {
    bool overran = false;
    const int read = readDatagrams(fd(), buffer_, [&](std::span<const char> datagram, bool cut) {
      // An event cut short is an event lost.
      if (cut) {
        overran = true;
        return;
      }
      auto remaining = static_cast<int>(datagram.size());
      for (auto* header = reinterpret_cast<const nlmsghdr*>(datagram.data()); mnl_nlmsg_ok(header, remaining);
           header = mnl_nlmsg_next(header, &remaining)) {
        if ((header->nlmsg_type >> 8) != NFNL_SUBSYS_CTNETLINK) continue;
        Entry entry(nfct_new());
        if (!entry || nfct_nlmsg_parse(header, entry.get()) < 0) continue;
        if (!endsConnection(header, entry.get())) continue;
        std::optional<ConnectionEntry> ended = entryOf(entry.get());
        if (!ended) continue;
        ended->destroyed = (header->nlmsg_type & 0xff) == IPCTNL_MSG_CT_DELETE;
        gone(*ended);
      }
    });
    if (read < 0 && errno == ENOBUFS) {
      // The kernel dropped events it could not queue; the socket goes on with the next ones.
      overran = true;
    } else if (read <= 0) {
      return datagrams;
    }
    if (overran && lost) lost();
    if (read > 0) datagrams += static_cast<std::size_t>(read);
    if (read > 0 && static_cast<std::size_t>(read) < datagramSlots) return datagrams;
  }
  return datagrams;
}

}  // namespace corvane::conntrack
