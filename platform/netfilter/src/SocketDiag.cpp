#include "corvane/platform/netfilter/SocketDiag.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace corvane {

namespace {

// A reply is one datagram; a listener dump a few. The limits only stop a runaway answer.
constexpr std::size_t datagramSize = 65536;
constexpr std::size_t maxDatagrams = 256;
constexpr std::size_t maxSockets = 65536;
constexpr std::size_t maxIdleSockets = 16;
constexpr timeval answerTimeout{0, 250'000};

void fillAddress(std::uint32_t (&words)[4], const std::array<std::uint8_t, 16>& address, std::uint8_t family) {
  std::memset(words, 0, sizeof words);
  std::memcpy(words, address.data(), family == AF_INET ? 4 : 16);
}

ProcNetSocket socketOf(const inet_diag_msg& message) {
  ProcNetSocket socket;
  socket.family = message.idiag_family;
  const std::size_t size = message.idiag_family == AF_INET ? 4 : 16;
  std::memcpy(socket.localAddress.data(), message.id.idiag_src, size);
  std::memcpy(socket.remoteAddress.data(), message.id.idiag_dst, size);
  socket.localPort = ntohs(message.id.idiag_sport);
  socket.remotePort = ntohs(message.id.idiag_dport);
  socket.state = message.idiag_state;
  socket.uid = message.idiag_uid;
  socket.inode = message.idiag_inode;
  return socket;
}

}  // namespace

std::vector<std::uint8_t> socketDiagRequest(const SocketDiagQuery& query, SocketDiagAsk ask, std::uint32_t sequence) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  static_assert(sizeof message == NLMSG_LENGTH(sizeof(inet_diag_req_v2)));
  // The connection table is not filtered by the request's id: a filter program keeps only the
  // sockets on the local port (its second op's `no` carries the port, in host order).
  struct {
    nlattr header;
    inet_diag_bc_op test;
    inet_diag_bc_op port;
  } filter{};
  static_assert(sizeof filter == NLA_HDRLEN + 2 * sizeof(inet_diag_bc_op));
  const bool withFilter =
      ask == SocketDiagAsk::connectionsFrom || (ask == SocketDiagAsk::heldFrom && query.localPort != 0);
  message.header.nlmsg_len = sizeof message + (withFilter ? sizeof filter : 0);
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | (ask == SocketDiagAsk::exact ? 0 : NLM_F_DUMP);
  message.header.nlmsg_seq = sequence;
  inet_diag_req_v2& request = message.request;
  request.sdiag_family = query.family;
  request.sdiag_protocol = query.protocol;
  request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  switch (ask) {
    case SocketDiagAsk::listeners:
      // The kernel filters a listener dump by the source port itself and skips the table of
      // connections when only LISTEN is asked for.
      request.idiag_states = 1u << TCP_LISTEN;
      request.id.idiag_sport = htons(query.localPort);
      break;
    case SocketDiagAsk::udpSockets:
      request.idiag_states = ~0u;
      request.id.idiag_sport = htons(query.localPort);
      break;
    case SocketDiagAsk::connectionsFrom:
    case SocketDiagAsk::heldFrom:
      request.idiag_states = ask == SocketDiagAsk::connectionsFrom
                                 ? (1u << TCP_SYN_SENT) | (1u << TCP_ESTABLISHED)
                                 : (1u << TCP_SYN_SENT) | (1u << TCP_ESTABLISHED) | (1u << TCP_FIN_WAIT1) |
                                       (1u << TCP_FIN_WAIT2) | (1u << TCP_CLOSE_WAIT) | (1u << TCP_LAST_ACK) |
                                       (1u << TCP_CLOSING);
      filter.header.nla_type = INET_DIAG_REQ_BYTECODE;
      filter.header.nla_len = sizeof filter;
      filter.test.code = INET_DIAG_BC_S_EQ;
      filter.test.yes = 2 * sizeof(inet_diag_bc_op);
      filter.test.no = 3 * sizeof(inet_diag_bc_op);
      filter.port.no = query.localPort;
      break;
    case SocketDiagAsk::exact: {
      request.idiag_states = ~0u;
      // The UDP lookup takes the id's source as the datagram's sender, i.e. the remote end.
      const bool swapped = query.protocol == IPPROTO_UDP;
      fillAddress(request.id.idiag_src, swapped ? query.remote : query.local, query.family);
      fillAddress(request.id.idiag_dst, swapped ? query.local : query.remote, query.family);
      request.id.idiag_sport = htons(swapped ? query.remotePort : query.localPort);
      request.id.idiag_dport = htons(swapped ? query.localPort : query.remotePort);
      break;
    }
  }
  std::vector<std::uint8_t> bytes(message.header.nlmsg_len);
  std::memcpy(bytes.data(), &message, sizeof message);
  if (withFilter) std::memcpy(bytes.data() + sizeof message, &filter, sizeof filter);
  return bytes;
}

std::expected<bool, SocketDiagError> readSocketDiagAnswer(std::span<const std::uint8_t> datagram,
                                                          std::uint32_t sequence, std::vector<ProcNetSocket>& sockets) {
  bool goesOn = true;
  std::size_t offset = 0;
  while (offset < datagram.size()) {
    const std::size_t remaining = datagram.size() - offset;
    nlmsghdr header;
    if (remaining < sizeof header) return std::unexpected(SocketDiagError::malformed);
    std::memcpy(&header, datagram.data() + offset, sizeof header);
    if (header.nlmsg_len < sizeof header || header.nlmsg_len > remaining) {
      return std::unexpected(SocketDiagError::malformed);
    }
    const std::span<const std::uint8_t> payload =
        datagram.subspan(offset + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN);
    offset += std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), remaining);
    if (header.nlmsg_seq != sequence || !goesOn) continue;
    switch (header.nlmsg_type) {
      case NLMSG_NOOP: break;
      case NLMSG_DONE: goesOn = false; break;
      case NLMSG_ERROR: {
        nlmsgerr error;
        if (payload.size() < sizeof error) return std::unexpected(SocketDiagError::malformed);
        std::memcpy(&error, payload.data(), sizeof error);
        // ENOENT: no such socket (or no handler for the protocol: a miss either way).
        if (error.error != 0 && error.error != -ENOENT) return std::unexpected(SocketDiagError::failed);
        goesOn = false;
        break;
      }
      case SOCK_DIAG_BY_FAMILY: {
        inet_diag_msg message;
        if (payload.size() < sizeof message) return std::unexpected(SocketDiagError::malformed);
        std::memcpy(&message, payload.data(), sizeof message);
        if (message.idiag_family != AF_INET && message.idiag_family != AF_INET6) {
          return std::unexpected(SocketDiagError::malformed);
        }
        if (sockets.size() >= maxSockets) return std::unexpected(SocketDiagError::malformed);
        sockets.push_back(socketOf(message));
        if ((header.nlmsg_flags & NLM_F_MULTI) == 0) goesOn = false;
        break;
      }
      default: return std::unexpected(SocketDiagError::malformed);
    }
  }
  return goesOn;
}

SocketDiag::SocketDiag() = default;

SocketDiag::~SocketDiag() = default;

FileDescriptor SocketDiag::takeSocket() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      FileDescriptor fd = std::move(idle_.back());
      idle_.pop_back();
      return fd;
    }
  }
  FileDescriptor fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!fd) return fd;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &answerTimeout, sizeof answerTimeout) != 0 ||
      ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &answerTimeout, sizeof answerTimeout) != 0) {
    return FileDescriptor();
  }
  return fd;
}

void SocketDiag::giveBack(FileDescriptor fd) {
  std::lock_guard lock(mutex_);
  if (idle_.size() < maxIdleSockets) idle_.push_back(std::move(fd));
}

std::expected<std::vector<ProcNetSocket>, SocketDiagError> SocketDiag::exchange(const SocketDiagQuery& query,
                                                                                SocketDiagAsk ask) {
  if ((query.family != AF_INET && query.family != AF_INET6) ||
      (query.protocol != IPPROTO_TCP && query.protocol != IPPROTO_UDP)) {
    return std::unexpected(SocketDiagError::failed);
  }
  FileDescriptor fd = takeSocket();
  if (!fd) return std::unexpected(SocketDiagError::unavailable);
  std::uint32_t sequence;
  {
    std::lock_guard lock(mutex_);
    sequence = ++sequence_;
  }
  // A socket that saw an error or a timeout may still get that exchange's answer: never reused,
  // so only a finished answer gives it back; any other return closes it.

  const std::vector<std::uint8_t> request = socketDiagRequest(query, ask, sequence);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(fd.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&kernel),
                    sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(request.size())) return std::unexpected(SocketDiagError::failed);

  // Kept per thread: a fresh block of this size for each exchange costs the allocator more than a
  // small answer takes to read.
  thread_local const std::unique_ptr<std::uint8_t[]> buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(datagramSize);
  std::vector<ProcNetSocket> sockets;
  for (std::size_t datagrams = 0; datagrams < maxDatagrams; ++datagrams) {
    sockaddr_nl from{};
    iovec part{buffer.get(), datagramSize};
    msghdr header{};
    header.msg_name = &from;
    header.msg_namelen = sizeof from;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    ssize_t got;
    do {
      got = ::recvmsg(fd.get(), &header, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(SocketDiagError::failed);
    if ((header.msg_flags & MSG_TRUNC) != 0) return std::unexpected(SocketDiagError::malformed);
    // Only the kernel speaks on this socket; anything else is ignored.
    if (header.msg_namelen != sizeof from || from.nl_pid != 0) continue;
    const std::expected<bool, SocketDiagError> goesOn =
        readSocketDiagAnswer(std::span(buffer.get(), static_cast<std::size_t>(got)), sequence, sockets);
    if (!goesOn) return std::unexpected(goesOn.error());
    if (!*goesOn) {
      giveBack(std::move(fd));
      return sockets;
    }
  }
  return std::unexpected(SocketDiagError::malformed);
}

std::expected<std::optional<ProcNetSocket>, SocketDiagError> SocketDiag::find(const SocketDiagQuery& query) {
  std::expected<std::vector<ProcNetSocket>, SocketDiagError> sockets = exchange(query, SocketDiagAsk::exact);
  if (!sockets) return std::unexpected(sockets.error());
  if (sockets->size() > 1) return std::unexpected(SocketDiagError::malformed);
  if (sockets->empty()) return std::nullopt;
  return sockets->front();
}

std::expected<std::vector<ProcNetSocket>, SocketDiagError> SocketDiag::listeners(const SocketDiagQuery& query) {
  SocketDiagQuery listening = query;
  listening.protocol = IPPROTO_TCP;
  return exchange(listening, SocketDiagAsk::listeners);
}

std::expected<std::vector<ProcNetSocket>, SocketDiagError> SocketDiag::udpSockets(const SocketDiagQuery& query) {
  SocketDiagQuery bound = query;
  bound.protocol = IPPROTO_UDP;
  return exchange(bound, SocketDiagAsk::udpSockets);
}

std::expected<std::vector<ProcNetSocket>, SocketDiagError> SocketDiag::connectionsFrom(const SocketDiagQuery& query) {
  SocketDiagQuery connecting = query;
  connecting.protocol = IPPROTO_TCP;
  return exchange(connecting, SocketDiagAsk::connectionsFrom);
}

std::expected<std::vector<ProcNetSocket>, SocketDiagError> SocketDiag::heldFrom(const SocketDiagQuery& query) {
  SocketDiagQuery holding = query;
  holding.protocol = IPPROTO_TCP;
  return exchange(holding, SocketDiagAsk::heldFrom);
}

}  // namespace corvane
