// The reading of the socket tables' lines, and the fit of a packet's ends to a socket of the
// tables or of sock_diag.

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "SocketOwnerLookupParts.hpp"
#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {

using socketowner::Address;
using socketowner::decimalNumber;

namespace {

template <class T>
std::optional<T> hexNumber(std::string_view text) {
  if (text.empty() || text.size() > sizeof(T) * 2) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view nextField(std::string_view& rest) {
  const auto start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const auto end = rest.find_first_of(" \t");
  std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  return field;
}

// "0100007F:0050": the kernel prints each 32-bit word of the address as the number its bytes
// make in this machine's order, so copying the number's bytes back gives network order.
bool parseEndpoint(std::string_view text, std::uint8_t family, Address& address, std::uint16_t& port) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view hex = text.substr(0, colon);
  const std::size_t words = family == AF_INET ? 1 : 4;
  if (hex.size() != words * 8) return false;
  address = {};
  for (std::size_t i = 0; i < words; ++i) {
    const std::optional<std::uint32_t> word = hexNumber<std::uint32_t>(hex.substr(i * 8, 8));
    if (!word) return false;
    std::memcpy(address.data() + i * 4, &*word, 4);
  }
  const std::string_view portText = text.substr(colon + 1);
  if (portText.size() != 4) return false;
  const std::optional<std::uint16_t> value = hexNumber<std::uint16_t>(portText);
  if (!value) return false;
  port = *value;
  return true;
}

constexpr std::size_t addressSize(std::uint8_t family) { return family == AF_INET ? 4 : 16; }

bool isMapped(const Address& address) {
  static constexpr std::array<std::uint8_t, 12> prefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::equal(prefix.begin(), prefix.end(), address.begin());
}

bool isZero(const ProcNetSocket& socket, const Address& address) {
  return std::all_of(address.begin(), address.begin() + addressSize(socket.family),
                     [](std::uint8_t b) { return b == 0; });
}

// A wildcard local address that takes traffic for `family`: 0.0.0.0 for IPv4; :: for IPv6 and,
// since a dual-stack socket takes both, for IPv4 too.
bool wildcardFor(const ProcNetSocket& socket, std::uint8_t family) {
  if (!isZero(socket, socket.localAddress)) return false;
  return socket.family == family || (socket.family == AF_INET6 && family == AF_INET);
}

// Whether `address` (of `family`) is a loopback address, in IPv6 also in the mapped form.
bool isLoopback(std::uint8_t family, const Address& address) {
  if (family == AF_INET) return address[0] == 127;
  static constexpr Address one = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return address == one || (isMapped(address) && address[12] == 127);
}

}  // namespace

namespace socketowner {

bool sameAddress(std::uint8_t tableFamily, const Address& inTable, std::uint8_t family, const Address& wanted) {
  if (tableFamily == family) return std::equal(inTable.begin(), inTable.begin() + addressSize(family), wanted.begin());
  if (tableFamily == AF_INET6 && family == AF_INET && isMapped(inTable)) {
    return std::equal(inTable.begin() + 12, inTable.end(), wanted.begin());
  }
  return false;
}

Wanted wantedOf(const QueuedPacket& packet) {
  const ConnectionTuple& tuple = packet.connection;
  Wanted wanted;
  wanted.family = tuple.family;
  wanted.tcp = tuple.protocol == IPPROTO_TCP;
  wanted.inbound = packet.hook == QueuedPacket::Hook::input;
  if (wanted.inbound) {
    wanted.local = tuple.destination;
    wanted.localPort = tuple.destinationPort;
    wanted.remote = tuple.source;
    wanted.remotePort = tuple.sourcePort;
  } else {
    wanted.local = tuple.source;
    wanted.localPort = tuple.sourcePort;
    wanted.remote = tuple.destination;
    wanted.remotePort = tuple.destinationPort;
  }
  return wanted;
}

int fit(const ProcNetSocket& socket, const Wanted& wanted) {
  if (socket.localPort != wanted.localPort || socket.inode == 0) return 0;
  const bool localExact = sameAddress(socket.family, socket.localAddress, wanted.family, wanted.local);
  const bool localWildcard = !localExact && wildcardFor(socket, wanted.family);
  if (!localExact && !localWildcard) return 0;
  const bool remoteExact = socket.remotePort == wanted.remotePort &&
                           sameAddress(socket.family, socket.remoteAddress, wanted.family, wanted.remote);
  if (wanted.tcp && wanted.inbound) {
    // The SYN has not reached a socket yet: the listener on the port owns the connection.
    if (socket.state != ProcNetSocket::listen) return 0;
    return localExact ? 2 : 1;
  }
  if (wanted.tcp) {
    // An opener's socket names both ends (SYN_SENT while held, ESTABLISHED if read late).
    return socket.state != ProcNetSocket::listen && localExact && remoteExact ? 1 : 0;
  }
  // UDP: a connected socket names the peer; an unconnected one has a zero remote end.
  const bool unconnected = socket.remotePort == 0 && isZero(socket, socket.remoteAddress);
  if (!remoteExact && !unconnected) return 0;
  return (remoteExact ? 4 : 0) + (localExact ? 2 : 1);
}

std::optional<std::string> readWhole(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  std::expected<std::string, int> text = readAtMost(fd.get(), anyLength);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::array<std::uint8_t, 16> mapped(const Address& v4) {
  Address address{};
  address[10] = 0xff;
  address[11] = 0xff;
  std::copy(v4.begin(), v4.begin() + 4, address.begin() + 12);
  return address;
}

SocketDiagQuery exactQuery(const Wanted& wanted, std::uint8_t protocol) {
  SocketDiagQuery exact;
  exact.family = wanted.family;
  exact.protocol = protocol;
  exact.local = wanted.local;
  exact.localPort = wanted.localPort;
  exact.remote = wanted.remote;
  exact.remotePort = wanted.remotePort;
  return exact;
}

std::expected<std::optional<ProcNetSocket>, SocketDiagError> askKernel(SocketDiag& diag, const Wanted& wanted,
                                                                       std::uint8_t protocol) {
  const SocketDiagQuery exact = exactQuery(wanted, protocol);

  // At most six, kept on the stack: this runs for every new flow.
  std::array<SocketDiagQuery, 6> queries;
  std::size_t count = 0;
  queries[count++] = exact;
  if (protocol == IPPROTO_UDP) {
    // The kernel's own lookup already prefers a connected socket, then one bound to the
    // address, then a wildcard; these only help where it does not see them (a socket bound to
    // a device).
    SocketDiagQuery unconnected = exact;
    unconnected.remote = {};
    unconnected.remotePort = 0;
    SocketDiagQuery wildcard = unconnected;
    wildcard.local = {};
    queries[count++] = unconnected;
    queries[count++] = wildcard;
  }
  // An IPv4 flow of a dual-stack socket, asked in its mapped form.
  if (wanted.family == AF_INET) {
    const std::size_t plain = count;
    for (std::size_t i = 0; i < plain; ++i) {
      SocketDiagQuery v6 = queries[i];
      v6.family = AF_INET6;
      v6.local = mapped(v6.local);
      v6.remote = mapped(v6.remote);
      queries[count++] = v6;
    }
  }
  for (const SocketDiagQuery& query : std::span(queries.data(), count)) {
    std::expected<std::optional<ProcNetSocket>, SocketDiagError> found = diag.find(query);
    if (!found) return std::unexpected(found.error());
    // The answer is checked, not trusted: a time-wait or half-open entry has no inode, and
    // another socket (a listener for an outbound packet) does not fit.
    if (*found && fit(**found, wanted) > 0) return found;
  }
  if (protocol == IPPROTO_TCP && !wanted.inbound && isLoopback(wanted.family, wanted.remote)) {
    // Redirected to a local listener before the queue saw it: the packet names the listener,
    // the program's socket still names the destination it asked for. Its local end alone names
    // it, so it is found at once instead of being sought in vain in the tables and all of /proc.
    std::optional<ProcNetSocket> only;
    std::size_t matching = 0;
    for (const std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
      if (family == AF_INET && wanted.family != AF_INET) continue;
      SocketDiagQuery query = exact;
      query.family = family;
      std::expected<std::vector<ProcNetSocket>, SocketDiagError> some = diag.connectionsFrom(query);
      if (!some) return std::unexpected(some.error());
      for (const ProcNetSocket& socket : *some) {
        if (socket.localPort != wanted.localPort || socket.inode == 0 || socket.state == ProcNetSocket::listen ||
            !sameAddress(socket.family, socket.localAddress, wanted.family, wanted.local)) {
          continue;
        }
        ++matching;
        only = socket;
      }
    }
    // Sockets sharing a local end (SO_REUSEADDR) cannot be told apart without the remote end.
    if (matching == 1) return only;
  }
  if (protocol == IPPROTO_TCP && wanted.inbound) {
    const ProcNetSocket* best = nullptr;
    int bestFit = 0;
    std::vector<ProcNetSocket> listening;
    for (const std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
      if (family == AF_INET && wanted.family != AF_INET) continue;
      SocketDiagQuery query = exact;
      query.family = family;
      std::expected<std::vector<ProcNetSocket>, SocketDiagError> some = diag.listeners(query);
      if (!some) return std::unexpected(some.error());
      listening.insert(listening.end(), some->begin(), some->end());
    }
    for (const ProcNetSocket& socket : listening) {
      const int score = fit(socket, wanted);
      if (score > bestFit) {
        bestFit = score;
        best = &socket;
      }
    }
    if (best) return *best;
  }
  return std::nullopt;
}

}  // namespace socketowner

std::optional<ProcNetSocket> parseProcNetSocket(std::string_view line, std::uint8_t family) {
  if (family != AF_INET && family != AF_INET6) return std::nullopt;
  std::string_view rest = line;
  const std::string_view slot = nextField(rest);
  if (slot.size() < 2 || slot.back() != ':' || !decimalNumber<std::uint64_t>(slot.substr(0, slot.size() - 1))) {
    return std::nullopt;
  }
  ProcNetSocket socket;
  socket.family = family;
  if (!parseEndpoint(nextField(rest), family, socket.localAddress, socket.localPort) ||
      !parseEndpoint(nextField(rest), family, socket.remoteAddress, socket.remotePort)) {
    return std::nullopt;
  }
  const std::string_view stateText = nextField(rest);
  if (stateText.size() != 2) return std::nullopt;
  const std::optional<std::uint8_t> state = hexNumber<std::uint8_t>(stateText);
  if (!state) return std::nullopt;
  socket.state = *state;
  nextField(rest);  // tx_queue:rx_queue
  nextField(rest);  // tr:tm->when
  nextField(rest);  // retrnsmt
  const std::optional<std::uint32_t> uid = decimalNumber<std::uint32_t>(nextField(rest));
  nextField(rest);  // timeout
  const std::optional<std::uint64_t> inode = decimalNumber<std::uint64_t>(nextField(rest));
  if (!uid || !inode) return std::nullopt;
  socket.uid = *uid;
  socket.inode = *inode;
  return socket;
}

}  // namespace corvane
