#pragma once
// Asks the kernel about one socket through sock_diag netlink (NETLINK_SOCK_DIAG), instead of
// reading a whole /proc/net table: the kernel looks the socket up in its hash tables directly.

#include <array>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"

namespace corvane {

// One socket's identity as sock_diag names it. Addresses in network byte order (IPv4 in the
// first 4 bytes), ports in host order; the local end is `local`.
struct SocketDiagQuery {
  std::uint8_t family = 0;    // AF_INET or AF_INET6
  std::uint8_t protocol = 0;  // IPPROTO_TCP or IPPROTO_UDP
  std::array<std::uint8_t, 16> local{};
  std::uint16_t localPort = 0;
  std::array<std::uint8_t, 16> remote{};
  std::uint16_t remotePort = 0;
};

// How a sock_diag exchange ended: an answer (perhaps no socket), or no usable answer at all.
enum class SocketDiagError : std::uint8_t {
  unavailable,  // no sock_diag socket (kernel without it, or out of descriptors)
  failed,       // the kernel refused the request, or did not answer in time
  malformed,    // the answer did not parse
};

// Reads the messages of one datagram of answers to request `sequence` into `sockets`. Messages
// of other requests (late answers to an earlier one) are skipped. Returns whether the answer
// goes on in a later datagram (a dump not done yet); a "no such socket" error ends the answer
// with nothing added.
std::expected<bool, SocketDiagError> readSocketDiagAnswer(std::span<const std::uint8_t> datagram,
                                                          std::uint32_t sequence, std::vector<ProcNetSocket>& sockets);

// What a request asks for: the socket of exactly the query's identity (the kernel's lookup), the
// listening TCP sockets of the query's family on its local port, the connecting and connected
// TCP sockets on its local port (both dumps filtered by the kernel), or the UDP sockets of the
// family on its local port in any state; or the TCP sockets on its local port in any state a
// process can still hold a connection in (heldFrom). A local port of 0 means every port in the
// two dumps the kernel filters by port itself (listeners, udpSockets) and in heldFrom.
enum class SocketDiagAsk : std::uint8_t { exact, listeners, connectionsFrom, udpSockets, heldFrom };

std::vector<std::uint8_t> socketDiagRequest(const SocketDiagQuery& query, SocketDiagAsk ask, std::uint32_t sequence);

// Safe to use from many threads: each exchange takes a netlink socket of its own from a small
// pool, so answers never mix.
class SocketDiag {
 public:
  SocketDiag();
  ~SocketDiag();
  SocketDiag(const SocketDiag&) = delete;
  SocketDiag& operator=(const SocketDiag&) = delete;

  // The socket with exactly this identity, as the kernel's own lookup finds it (for TCP, a
  // connection's socket, else the listener that would take it; for UDP, the socket a datagram
  // from `remote` to `local` would reach). None when there is no such socket.
  std::expected<std::optional<ProcNetSocket>, SocketDiagError> find(const SocketDiagQuery& query);

  // The TCP listeners of the query's family on its local port.
  std::expected<std::vector<ProcNetSocket>, SocketDiagError> listeners(const SocketDiagQuery& query);

  // The TCP sockets of the query's family opening or holding a connection from its local port,
  // whatever their remote end: a connection the output hook rewrote (a redirect to a local
  // listener) no longer names the remote end its socket knows.
  std::expected<std::vector<ProcNetSocket>, SocketDiagError> connectionsFrom(const SocketDiagQuery& query);

  // The TCP sockets of the query's family on its local port (0: every port) that hold or held a connection, in
  // every state from opening to closing (not listening, not in time-wait): a socket bound to a
  // device, which the exact lookup does not find without its interface, is among them.
  std::expected<std::vector<ProcNetSocket>, SocketDiagError> heldFrom(const SocketDiagQuery& query);

  // The UDP sockets of the query's family on its local port (0: all of them), bound or connected.
  std::expected<std::vector<ProcNetSocket>, SocketDiagError> udpSockets(const SocketDiagQuery& query);

 private:
  std::expected<std::vector<ProcNetSocket>, SocketDiagError> exchange(const SocketDiagQuery& query, SocketDiagAsk ask);
  FileDescriptor takeSocket();
  void giveBack(FileDescriptor fd);

  std::mutex mutex_;
  std::vector<FileDescriptor> idle_;
  std::uint32_t sequence_ = 0;
};

}  // namespace corvane
