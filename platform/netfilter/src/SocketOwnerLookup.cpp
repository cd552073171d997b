#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/linux/ProcDescriptors.hpp"
#include "corvane/platform/netfilter/SocketDiag.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <deque>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

namespace {

using Address = std::array<std::uint8_t, 16>;

template <class T>
std::optional<T> hexNumber(std::string_view text) {
  if (text.empty() || text.size() > sizeof(T) * 2) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <class T>
std::optional<T> decimalNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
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

// Whether a table address names `wanted` (an address of `family`): the same family and bytes,
// or, in a v6 table, the mapped form of an IPv4 address.
bool sameAddress(std::uint8_t tableFamily, const Address& inTable, std::uint8_t family, const Address& wanted) {
  if (tableFamily == family) return std::equal(inTable.begin(), inTable.begin() + addressSize(family), wanted.begin());
  if (tableFamily == AF_INET6 && family == AF_INET && isMapped(inTable)) {
    return std::equal(inTable.begin() + 12, inTable.end(), wanted.begin());
  }
  return false;
}

// A wildcard local address that takes traffic for `family`: 0.0.0.0 for IPv4; :: for IPv6 and,
// since a dual-stack socket takes both, for IPv4 too.
bool wildcardFor(const ProcNetSocket& socket, std::uint8_t family) {
  if (!isZero(socket, socket.localAddress)) return false;
  return socket.family == family || (socket.family == AF_INET6 && family == AF_INET);
}

// What the packet says of its local socket.
struct Wanted {
  std::uint8_t family = 0;
  bool tcp = false;
  bool inbound = false;
  Address local{};
  std::uint16_t localPort = 0;
  Address remote{};
  std::uint16_t remotePort = 0;
};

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

// How well a table line fits: 0 not at all; higher is closer.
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

constexpr std::size_t maxHeldFolders = 64;
// New pids read at most before a whole scan.
constexpr pid_t maxUnreadPIDs = 4096;
// New processes whose fd numbers are kept for a look at their new fds alone.
constexpr std::size_t maxYoungProcesses = 2048;

// Whether fd `fd` of `pid` is the very open file fd `fd` of `other` is (a descriptor inherited
// across fork and kept by both). One system call, against a link read and parsed; false when
// the kernel cannot tell.
bool sameOpenFile(pid_t pid, pid_t other, int fd) { return ::syscall(SYS_kcmp, pid, other, KCMP_FILE, fd, fd) == 0; }

std::array<std::uint8_t, 16> mapped(const Address& v4) {
  Address address{};
  address[10] = 0xff;
  address[11] = 0xff;
  std::copy(v4.begin(), v4.begin() + 4, address.begin() + 12);
  return address;
}

// Whether `address` (of `family`) is a loopback address, in IPv6 also in the mapped form.
bool isLoopback(std::uint8_t family, const Address& address) {
  if (family == AF_INET) return address[0] == 127;
  static constexpr Address one = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return address == one || (isMapped(address) && address[12] == 127);
}

// The kernel's lookup of exactly the packet's four ends.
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

// The packet's socket as sock_diag finds it: none when the kernel has no socket that fits,
// an error when an exchange failed.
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

}  // namespace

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

// An open /proc/PID/fd and what each fd was when last read (0: not a socket), so that a
// rescan reads the likely places of a new socket first: fds never read, then fds that were
// sockets (a closed socket's number is the one a new socket takes).
struct SocketOwnerLookup::FDFolder {
  FileDescriptor fd;
  std::unordered_map<int, std::uint64_t> seen;
  // Where the last socket sought here was: a program that closes a socket before opening the
  // next gets the same number again, so one read of that link usually finds it.
  int lastFound = -1;
};

struct SocketOwnerLookup::State {
  // One reading of a protocol's two tables.
  struct Table {
    std::uint64_t startedAt = 0;
    std::vector<ProcNetSocket> sockets;
    std::unordered_multimap<std::uint16_t, std::size_t> byLocalPort;
  };
  using TablePtr = std::shared_ptr<const Table>;

  struct TableSlot {
    // Held while reading, so packets waiting meanwhile share the next reading.
    std::mutex reading;
    std::mutex mutex;
    TablePtr latest;
  };

  struct Holder {
    pid_t pid = 0;
    int fd = -1;
  };

  TableSlot tcp;
  TableSlot udp;

  std::atomic<std::uint64_t> tableReads{0};
  std::atomic<std::uint64_t> fullScans{0};
  std::atomic<std::uint64_t> uidReadings{0};
  std::atomic<std::uint64_t> sockDiagFailures{0};

  // Held while scanning all of /proc.
  std::mutex scanning;

  // One reading of the sockets of every process, or of the processes that may hold one uid's
  // sockets: the processes holding each, by inode.
  struct HolderIndex {
    std::uint64_t startedAt = 0;
    std::unordered_map<std::uint64_t, std::vector<pid_t>> holders;
  };
  // Held while reading one, so packets waiting meanwhile share the next.
  std::mutex indexing;
  std::shared_ptr<const HolderIndex> holderIndex;
  // Under `indexing`: the latest reading for each uid, a few uids at most.
  std::unordered_map<std::uint32_t, std::shared_ptr<const HolderIndex>> uidHolderIndexes;
  // Under `indexing`: the subordinate uids each uid was given, as last read, and the identity of
  // the file they were read from (a change reads them again).
  struct SubordinateIDs {
    std::optional<std::tuple<dev_t, ino_t, std::int64_t, std::int64_t, off_t>> file;
    std::unordered_map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> ranges;
  };
  SubordinateIDs subordinates;

  // Under `scanning`: the new processes read whole lately, newest first, each with the fd numbers
  // it had then. A socket such a process opened since is most often under a number it did not
  // have: reading only those finds it without reading every fd again. A miss proves nothing
  // (a number may have been closed and given again); the scans after it are the proof.
  std::deque<pid_t> youngOrder;
  std::unordered_map<pid_t, std::vector<int>> young;

  std::mutex mutex;
  std::unordered_map<std::uint64_t, Holder> holders;
  std::deque<std::uint64_t> holderOrder;
  std::unordered_map<std::uint32_t, std::deque<pid_t>> recentPIDs;
  std::uint64_t lastFullScanStart = 0;
  // The kernel's last pid given out when last looked at: processes with later pids are new, and
  // are searched before all the others.
  pid_t lastPIDSeen = 0;

  // The proc folder, and the fd folders of processes scanned lately, kept open: reopening them
  // for each lookup costs more than the listing. A held folder stays with its process (listing
  // it fails once the process is gone), so a reused pid never reads another process's fds.
  std::mutex foldersMutex;
  FileDescriptor root;
  std::unordered_map<pid_t, FDFolder> fdFolders;
};

int SocketOwnerLookup::procRoot() {
  std::lock_guard lock(state_->foldersMutex);
  if (!state_->root)
    state_->root = FileDescriptor(::open(settings_.procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return state_->root.get();
}

SocketOwnerLookup::FDFolder SocketOwnerLookup::takeFDFolder(int root, pid_t pid, bool& held) {
  {
    std::lock_guard lock(state_->foldersMutex);
    if (auto found = state_->fdFolders.find(pid); found != state_->fdFolders.end()) {
      FDFolder folder = std::move(found->second);
      state_->fdFolders.erase(found);
      held = true;
      return folder;
    }
  }
  const std::string name = std::to_string(pid);
  FileDescriptor process(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  FDFolder folder;
  if (process)
    folder.fd = FileDescriptor(::openat(process.get(), "fd", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return folder;
}

void SocketOwnerLookup::giveBackFDFolder(pid_t pid, FDFolder folder) {
  {
    std::lock_guard lock(state_->foldersMutex);
    if (state_->fdFolders.size() < maxHeldFolders && !state_->fdFolders.contains(pid)) {
      state_->fdFolders.emplace(pid, std::move(folder));
      return;
    }
  }
}

SocketOwnerLookup::SocketOwnerLookup() : SocketOwnerLookup(Settings{}) {}

SocketOwnerLookup::SocketOwnerLookup(Settings settings)
    : settings_(std::move(settings)),
      state_(std::make_unique<State>()),
      diag_(settings_.sockDiag ? std::make_unique<SocketDiag>() : nullptr) {}

SocketOwnerLookup::~SocketOwnerLookup() = default;

std::uint64_t SocketOwnerLookup::ticket() { return clock_.load(std::memory_order_acquire); }

std::uint64_t SocketOwnerLookup::tableReads() const { return state_->tableReads.load(); }
std::uint64_t SocketOwnerLookup::fullScans() const { return state_->fullScans.load(); }
std::uint64_t SocketOwnerLookup::uidReadings() const { return state_->uidReadings.load(); }
std::uint64_t SocketOwnerLookup::sockDiagFailures() const { return state_->sockDiagFailures.load(); }

std::optional<std::uint32_t> SocketOwnerLookup::socketUID(const QueuedPacket& packet, std::uint64_t ticket) {
  const std::optional<FoundSocket> found = findSocket(packet, ticket);
  if (!found) return std::nullopt;
  return found->socket.uid;
}

std::optional<ProcNetSocket> SocketOwnerLookup::localSocket(const QueuedPacket& packet, std::uint64_t ticket) {
  std::optional<FoundSocket> found = findSocket(packet, ticket);
  if (!found) return std::nullopt;
  return found->socket;
}

std::optional<SocketOwnerLookup::FoundSocket> SocketOwnerLookup::findSocket(const QueuedPacket& packet,
                                                                            std::uint64_t ticket) {
  const std::uint8_t protocol = packet.connection.protocol;
  const std::uint8_t family = packet.connection.family;
  if ((protocol != IPPROTO_TCP && protocol != IPPROTO_UDP) || (family != AF_INET && family != AF_INET6)) {
    return std::nullopt;
  }
  const Wanted wanted = wantedOf(packet);
  if (diag_) {
    const std::expected<std::optional<ProcNetSocket>, SocketDiagError> asked = askKernel(*diag_, wanted, protocol);
    if (asked && *asked) return FoundSocket{**asked, Source::sockDiag};
    // A miss is read in the tables too: a socket bound to a device escapes the kernel's lookup
    // when no interface is given.
    if (!asked) ++state_->sockDiagFailures;
  }
  State::TableSlot& slot = protocol == IPPROTO_TCP ? state_->tcp : state_->udp;
  auto covering = [&]() -> State::TablePtr {
    std::lock_guard lock(slot.mutex);
    return slot.latest && slot.latest->startedAt > ticket ? slot.latest : nullptr;
  };
  State::TablePtr table = covering();
  if (!table) {
    std::lock_guard reading(slot.reading);
    table = covering();
    if (!table) {
      auto fresh = std::make_shared<State::Table>();
      fresh->startedAt = clock_.fetch_add(1, std::memory_order_acq_rel) + 1;
      const char* name = protocol == IPPROTO_TCP ? "tcp" : "udp";
      for (const std::uint8_t tableFamily : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
        const std::string file = std::string(name) + (tableFamily == AF_INET6 ? "6" : "");
        const std::optional<std::string> text = readWhole(settings_.procRoot / "net" / file);
        if (!text) continue;
        std::string_view rest = *text;
        while (!rest.empty()) {
          const auto end = rest.find('\n');
          const std::string_view line = rest.substr(0, end);
          rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
          if (std::optional<ProcNetSocket> socket = parseProcNetSocket(line, tableFamily)) {
            fresh->byLocalPort.emplace(socket->localPort, fresh->sockets.size());
            fresh->sockets.push_back(*socket);
          }
        }
      }
      ++state_->tableReads;
      table = fresh;
      std::lock_guard lock(slot.mutex);
      slot.latest = table;
    }
  }

  const ProcNetSocket* best = nullptr;
  int bestFit = 0;
  const auto [first, last] = table->byLocalPort.equal_range(wanted.localPort);
  for (auto it = first; it != last; ++it) {
    const ProcNetSocket& socket = table->sockets[it->second];
    const int score = fit(socket, wanted);
    if (score > bestFit) {
      bestFit = score;
      best = &socket;
    }
  }
  if (!best) return std::nullopt;
  return FoundSocket{*best, Source::procNet};
}

std::optional<pid_t> SocketOwnerLookup::ownerPID(const QueuedPacket& packet, std::uint64_t ticket) {
  const std::optional<Owner> found = owner(packet, ticket);
  if (!found) return std::nullopt;
  return found->pid;
}

std::optional<SocketOwnerLookup::Owner> SocketOwnerLookup::owner(const QueuedPacket& packet, std::uint64_t ticket) {
  const std::optional<FoundSocket> found = findSocket(packet, ticket);
  if (!found) return std::nullopt;
  const std::optional<pid_t> pid = holderOf(found->socket, ticket);
  if (!pid) return std::nullopt;
  return Owner{*pid, found->source};
}

std::vector<pid_t> SocketOwnerLookup::holderPIDs(const QueuedPacket& packet, std::uint64_t ticket) {
  const std::optional<FoundSocket> found = findSocket(packet, ticket);
  if (!found || found->socket.inode == 0) return {};
  return everyHolderOf(found->socket, ticket);
}

std::optional<pid_t> SocketOwnerLookup::openConnectionOwnerPID(const QueuedPacket& packet, std::uint64_t ticket) {
  return openConnectionOwnerPIDs(std::span(&packet, 1), ticket).front();
}

std::vector<std::optional<pid_t>> SocketOwnerLookup::openConnectionOwnerPIDs(std::span<const QueuedPacket> packets,
                                                                             std::uint64_t ticket) {
  std::vector<std::optional<pid_t>> owners(packets.size());
  // The connections no socket names by all four ends: bound to a device, or with no socket at all.
  std::vector<std::size_t> unnamed;
  // Those whose answer is in (a read of a family failed and the tables answered instead).
  std::vector<bool> settled(packets.size(), false);
  for (std::size_t index = 0; index < packets.size(); ++index) {
    const QueuedPacket& packet = packets[index];
    const Wanted wanted = wantedOf(packet);
    if (!diag_ || !wanted.tcp || wanted.inbound || (wanted.family != AF_INET && wanted.family != AF_INET6)) {
      owners[index] = ownerPID(packet, ticket);
      continue;
    }
    // The connection's own socket, in its own family and, for IPv4, in a dual-stack socket's
    // mapped form. Whatever the kernel finds by all four ends is that connection's socket: a live
    // socket cannot share them with one in time-wait.
    const SocketDiagQuery exact = exactQuery(wanted, IPPROTO_TCP);
    std::array<SocketDiagQuery, 2> queries{exact, exact};
    std::size_t count = 1;
    if (wanted.family == AF_INET) {
      queries[1].family = AF_INET6;
      queries[1].local = mapped(exact.local);
      queries[1].remote = mapped(exact.remote);
      count = 2;
    }
    bool named = false;
    for (const SocketDiagQuery& query : std::span(queries.data(), count)) {
      const std::expected<std::optional<ProcNetSocket>, SocketDiagError> found = diag_->find(query);
      if (!found) {
        ++state_->sockDiagFailures;
        owners[index] = ownerPID(packet, ticket);
        named = true;
        break;
      }
      if (!*found) continue;
      const ProcNetSocket& socket = **found;
      const bool itsEnds = socket.localPort == wanted.localPort && socket.remotePort == wanted.remotePort &&
                           sameAddress(socket.family, socket.localAddress, wanted.family, wanted.local) &&
                           sameAddress(socket.family, socket.remoteAddress, wanted.family, wanted.remote);
      if (!itsEnds) continue;
      named = true;
      // No inode: no process holds it any more.
      if (socket.inode != 0) owners[index] = holderOf(socket, ticket);
      break;
    }
    if (!named) unnamed.push_back(index);
  }
  if (unnamed.empty()) return owners;
  // Those are sought among the sockets that hold a connection, in one read of each family for
  // all of them: each read walks the whole table, time-wait sockets included, and once that table
  // is full (a stream of short connections) closed connections leave no socket at all, so a read
  // per connection would take seconds of each turn.
  for (const std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
    std::vector<std::size_t> sought;
    std::set<std::uint16_t> ports;
    for (const std::size_t index : unnamed) {
      if (owners[index] || settled[index]) continue;
      const Wanted wanted = wantedOf(packets[index]);
      if (family == AF_INET && wanted.family != AF_INET) continue;
      sought.push_back(index);
      ports.insert(wanted.localPort);
    }
    if (sought.empty()) continue;
    SocketDiagQuery query;
    query.family = family;
    // One local port: the kernel keeps only its sockets. Several: every port.
    query.localPort = ports.size() == 1 ? *ports.begin() : 0;
    const std::expected<std::vector<ProcNetSocket>, SocketDiagError> some = diag_->heldFrom(query);
    if (!some) {
      ++state_->sockDiagFailures;
      for (const std::size_t index : sought) {
        owners[index] = ownerPID(packets[index], ticket);
        settled[index] = true;
      }
      continue;
    }
    for (const std::size_t index : sought) {
      const Wanted wanted = wantedOf(packets[index]);
      for (const ProcNetSocket& socket : *some) {
        if (fit(socket, wanted) > 0) {
          owners[index] = holderOf(socket, ticket);
          break;
        }
      }
    }
  }
  return owners;
}

std::optional<pid_t> SocketOwnerLookup::ownerPIDAtOnce(const QueuedPacket& packet) {
  return socketOwner(packet, 0, true).pid;
}

SocketOwnerSource::SocketOwner SocketOwnerLookup::socketOwner(const QueuedPacket& packet, std::uint64_t ticket,
                                                              bool atOnce) {
  SocketOwner owner;
  if (!atOnce) {
    const std::optional<FoundSocket> found = findSocket(packet, ticket);
    if (!found) return owner;
    owner.uid = found->socket.uid;
    owner.pid = holderOf(found->socket, ticket);
    return owner;
  }
  const std::uint8_t protocol = packet.connection.protocol;
  const std::uint8_t family = packet.connection.family;
  if (!diag_ || (protocol != IPPROTO_TCP && protocol != IPPROTO_UDP) || (family != AF_INET && family != AF_INET6)) {
    return owner;
  }
  const std::expected<std::optional<ProcNetSocket>, SocketDiagError> asked =
      askKernel(*diag_, wantedOf(packet), protocol);
  if (!asked || !*asked) return owner;
  owner.pid = holderOf(**asked, 0, false);
  // As the default does: the uid comes with an owner found at once, not without one.
  if (owner.pid) owner.uid = (*asked)->uid;
  return owner;
}

// One search for the process holding one socket: the remembered holder, the processes that lately
// held sockets of its uid, the processes made since the last look, then every process.
struct SocketOwnerLookup::HolderSearch {
  SocketOwnerLookup& lookup;
  State& state;
  const int root;
  const std::uint64_t inode;
  const std::uint32_t uid;
  // The remembered holder no longer held it: a whole scan done meanwhile proves nothing.
  bool holderMoved = false;

  // Under the state's mutex: the holder of `seen`, with the oldest entries let go beyond the cap.
  void remember(std::uint64_t seen, pid_t pid, int fd) {
    auto [it, added] = state.holders.insert_or_assign(seen, State::Holder{pid, fd});
    if (!added) return;
    state.holderOrder.push_back(seen);
    while (state.holderOrder.size() > lookup.settings_.inodeCacheCapacity) {
      state.holders.erase(state.holderOrder.front());
      state.holderOrder.pop_front();
    }
  }

  // Under the state's mutex: `pid` first among the recent owners of the uid's sockets.
  void noteOwner(pid_t pid) {
    if (state.recentPIDs.size() >= lookup.settings_.uidCapacity && !state.recentPIDs.contains(uid)) {
      state.recentPIDs.clear();
    }
    std::deque<pid_t>& pids = state.recentPIDs[uid];
    std::erase(pids, pid);
    pids.push_front(pid);
    if (pids.size() > lookup.settings_.pidsPerUID) pids.pop_back();
  }

  // The process's open sockets, remembered; whether one of them is the one sought. A whole scan
  // reads every fd: other packets take its not finding their socket as proof that no process
  // holds it.
  // With `parent`, a whole read skips the fds that are the parent's own same-numbered open file:
  // inherited, they hold no socket the parent does not (its reads remember those), and a new
  // process's sockets are the ones sought. Such a read proves no absence, which only the scan of
  // every process does.
  bool scanProcess(pid_t pid, bool whole, std::vector<int>* listed = nullptr, std::optional<pid_t> parent = {}) {
    bool held = false;
    FDFolder folder = lookup.takeFDFolder(root, pid, held);
    if (!folder.fd) return false;
    if (!whole && folder.lastFound >= 0 &&
        linkedSocketInode(folder.fd.get(), std::to_string(folder.lastFound).c_str()) == inode) {
      const int fd = folder.lastFound;
      lookup.giveBackFDFolder(pid, std::move(folder));
      std::lock_guard lock(state.mutex);
      remember(inode, pid, fd);
      noteOwner(pid);
      return true;
    }
    std::vector<int> fds;
    if (!listNumericEntries(folder.fd.get(), fds)) return false;
    std::sort(fds.begin(), fds.end());
    if (listed) *listed = fds;
    std::erase_if(folder.seen,
                  [&](const auto& known) { return !std::binary_search(fds.begin(), fds.end(), known.first); });
    auto rank = [&](int fd) {
      const auto known = folder.seen.find(fd);
      return known == folder.seen.end() ? 0 : known->second != 0 ? 1 : 2;
    };
    std::stable_sort(fds.begin(), fds.end(), [&](int a, int b) { return rank(a) < rank(b); });
    std::vector<std::pair<std::uint64_t, int>> sockets;
    bool found = false;
    for (const int fd : fds) {
      if (parent && sameOpenFile(pid, *parent, fd)) continue;
      const std::string name = std::to_string(fd);
      const std::optional<std::uint64_t> seen = linkedSocketInode(folder.fd.get(), name.c_str());
      folder.seen[fd] = seen.value_or(0);
      if (!seen) continue;
      sockets.emplace_back(*seen, fd);
      if (*seen == inode) {
        found = true;
        folder.lastFound = fd;
        if (!whole) break;
      }
    }
    // Only owners' folders are kept: they are the ones scanned again.
    if (found || held) lookup.giveBackFDFolder(pid, std::move(folder));
    std::lock_guard lock(state.mutex);
    for (const auto& [seen, fd] : sockets) remember(seen, pid, fd);
    if (found) noteOwner(pid);
    return found;
  }

  // The remembered holder, if it still holds the socket.
  std::optional<pid_t> rememberedHolder() {
    State::Holder holder;
    {
      std::lock_guard lock(state.mutex);
      auto found = state.holders.find(inode);
      if (found == state.holders.end()) return std::nullopt;
      holder = found->second;
    }
    const std::string link = std::to_string(holder.pid) + "/fd/" + std::to_string(holder.fd);
    if (linkedSocketInode(root, link.c_str()) == inode) {
      std::lock_guard lock(state.mutex);
      noteOwner(holder.pid);
      return holder.pid;
    }
    // Closed there, perhaps still open in a child that inherited it: worth a new scan.
    holderMoved = true;
    std::lock_guard lock(state.mutex);
    state.holders.erase(inode);
    return std::nullopt;
  }

  // One of the processes that lately held sockets of the uid, if it holds this one.
  std::optional<pid_t> recentOwnerOfTheUID() {
    std::vector<pid_t> recent;
    {
      std::lock_guard lock(state.mutex);
      if (auto found = state.recentPIDs.find(uid); found != state.recentPIDs.end()) {
        recent.assign(found->second.begin(), found->second.end());
      }
    }
    for (const pid_t pid : recent) {
      if (scanProcess(pid, false)) return pid;
    }
    return std::nullopt;
  }

  // Whether a whole scan begun after the packet with `ticket` arrived did not find the socket:
  // then no process holds it.
  bool wholeScanFoundNoneSince(std::uint64_t ticket) {
    std::lock_guard lock(state.mutex);
    return state.lastFullScanStart > ticket && !holderMoved;
  }

  // Under the scanning lock: `pid` was read whole with the fds `listed`.
  void noteYoung(pid_t pid, std::vector<int> listed) {
    auto [entry, added] = state.young.insert_or_assign(pid, std::move(listed));
    if (!added) std::erase(state.youngOrder, pid);
    state.youngOrder.push_front(pid);
    while (state.youngOrder.size() > maxYoungProcesses) {
      state.young.erase(state.youngOrder.back());
      state.youngOrder.pop_back();
    }
  }

  // Under the scanning lock: the fds each young process has opened since it was read, every one
  // of them read (and its socket remembered), so that the other packets of a burst of new
  // processes find theirs remembered. A process gone leaves the list.
  std::optional<pid_t> youngProcessHolding() {
    std::optional<pid_t> owner;
    std::vector<std::pair<std::uint64_t, int>> sockets;
    for (auto it = state.youngOrder.begin(); it != state.youngOrder.end();) {
      const pid_t pid = *it;
      std::vector<int>& known = state.young[pid];
      const std::string name = std::to_string(pid) + "/fd";
      const FileDescriptor folder(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      std::vector<int> fds;
      if (!folder || !listNumericEntries(folder.get(), fds)) {
        state.young.erase(pid);
        it = state.youngOrder.erase(it);
        continue;
      }
      std::sort(fds.begin(), fds.end());
      sockets.clear();
      for (const int fd : fds) {
        if (std::binary_search(known.begin(), known.end(), fd)) continue;
        const std::optional<std::uint64_t> seen = linkedSocketInode(folder.get(), std::to_string(fd).c_str());
        if (!seen) continue;
        sockets.emplace_back(*seen, fd);
        if (*seen == inode && !owner) owner = pid;
      }
      known = std::move(fds);
      if (!sockets.empty()) {
        std::lock_guard lock(state.mutex);
        for (const auto& [seen, fd] : sockets) remember(seen, pid, fd);
        if (owner == pid) noteOwner(pid);
      }
      ++it;
    }
    return owner;
  }

  // A socket no remembered process holds is most often a new process's: the pids given out since
  // the last look, newest first, each read whole, so that a burst of new processes is read once
  // for all their sockets. Listing /proc costs more than reading a few new processes. The pids
  // read go into `read`.
  std::optional<pid_t> newProcessHolding(std::vector<pid_t>& read) {
    std::optional<pid_t> owner;
    if (const std::optional<pid_t> last = lastPIDGiven(root)) {
      if (state.lastPIDSeen > 0 && *last >= state.lastPIDSeen) {
        const pid_t oldest = std::max<pid_t>(state.lastPIDSeen + 1, *last - maxUnreadPIDs + 1);
        for (pid_t task = *last; task >= oldest; --task) {
          // A thread's id names its process's folder too; only a process's own id is read.
          const std::optional<TaskStatus> status = taskStatus(root, task);
          if (!status || status->process != task) continue;
          read.push_back(task);
          std::vector<int> listed;
          // Only on the system's own proc: a test's folder names no real processes.
          std::optional<pid_t> parent;
          if (lookup.settings_.procRoot == "/proc" && status->parent.value_or(0) > 1) parent = status->parent;
          if (scanProcess(task, true, &listed, parent) && !owner) owner = task;
          if (!listed.empty()) noteYoung(task, std::move(listed));
        }
      }
      // After a wrap of the pids, the whole scan below reads the new processes.
      state.lastPIDSeen = *last;
    }
    return owner;
  }

  // Every process but those in `read`, stamped `scanStart`. The whole scan goes on after a find,
  // so the other sockets it passes are remembered too.
  std::optional<pid_t> anyProcessHolding(std::vector<pid_t> read, std::uint64_t scanStart) {
    std::sort(read.begin(), read.end());
    const FileDescriptor listingFd(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<pid_t> listed;
    if (!listingFd || !listNumericEntries(listingFd.get(), listed)) return std::nullopt;
    {
      std::lock_guard lock(state.mutex);
      state.lastFullScanStart = scanStart;
    }
    ++state.fullScans;
    std::optional<pid_t> owner;
    for (const pid_t pid : listed) {
      if (pid > 0 && !std::binary_search(read.begin(), read.end(), pid) && scanProcess(pid, true) && !owner)
        owner = pid;
    }
    return owner;
  }
};

std::optional<pid_t> SocketOwnerLookup::holderOf(const ProcNetSocket& found, std::uint64_t ticket, bool scanAll) {
  const int root = procRoot();
  if (root < 0) return std::nullopt;
  HolderSearch search{*this, *state_, root, found.inode, found.uid};
  if (std::optional<pid_t> pid = search.rememberedHolder()) return pid;
  if (std::optional<pid_t> pid = search.recentOwnerOfTheUID()) return pid;
  if (!scanAll) return std::nullopt;

  std::lock_guard scanning(state_->scanning);
  // Another packet's scan may have found it meanwhile.
  if (std::optional<pid_t> pid = search.rememberedHolder()) return pid;
  if (search.wholeScanFoundNoneSince(ticket)) return std::nullopt;
  // Stamped before anything is read: a packet that came after it saw its socket's process exist.
  const std::uint64_t scanStart = clock_.fetch_add(1, std::memory_order_acq_rel) + 1;
  std::vector<pid_t> read;
  if (std::optional<pid_t> pid = search.newProcessHolding(read)) return pid;
  if (std::optional<pid_t> pid = search.youngProcessHolding()) return pid;
  return search.anyProcessHolding(std::move(read), scanStart);
}

namespace {

constexpr std::size_t maxUIDHolderIndexes = 16;

// The name of the user with `uid`; empty when it has none.
std::string userName(std::uint32_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return found->pw_name;
}

// The ranges of `uid` in a subordinate id file's text: lines "user:first:count", the user by name
// or by number.
std::vector<std::pair<std::uint32_t, std::uint32_t>> subordinateRanges(std::string_view text, std::uint32_t uid) {
  const std::string number = std::to_string(uid);
  const std::string name = userName(uid);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const auto first = line.find(':');
    const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view user = line.substr(0, first);
    if (user != number && (name.empty() || user != name)) continue;
    const std::optional<std::uint32_t> start = decimalNumber<std::uint32_t>(line.substr(first + 1, second - first - 1));
    const std::optional<std::uint32_t> count = decimalNumber<std::uint32_t>(line.substr(second + 1));
    if (start && count && *count > 0) ranges.emplace_back(*start, *count);
  }
  return ranges;
}

// Records every socket the fds of process `pid` hold.
void readSockets(int root, pid_t pid, std::vector<int>& fds,
                 std::unordered_map<std::uint64_t, std::vector<pid_t>>& holders) {
  const std::string name = std::to_string(pid) + "/fd";
  const FileDescriptor folder(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  fds.clear();
  if (!folder || !listNumericEntries(folder.get(), fds)) return;
  for (const int fd : fds) {
    const std::optional<std::uint64_t> inode = linkedSocketInode(folder.get(), std::to_string(fd).c_str());
    if (!inode) continue;
    std::vector<pid_t>& holding = holders[*inode];
    // A process holds a socket once, however many descriptors it keeps of it.
    if (holding.empty() || holding.back() != pid) holding.push_back(pid);
  }
}

}  // namespace

std::vector<pid_t> SocketOwnerLookup::everyHolderOf(const ProcNetSocket& socket, std::uint64_t ticket) {
  const int root = procRoot();
  if (root < 0) return {};
  State& state = *state_;
  // One reading serves every packet that arrived before it began: a burst of connections waiting
  // meanwhile shares the next one.
  std::lock_guard reading(state.indexing);
  const auto fresh = [&](const std::shared_ptr<const State::HolderIndex>& index) {
    return index && index->startedAt > ticket;
  };
  const auto holdersIn = [&](const State::HolderIndex& index) -> std::vector<pid_t> {
    const auto found = index.holders.find(socket.inode);
    if (found == index.holders.end()) return {};
    return found->second;
  };
  // Stamped before anything is read: a packet that came after it saw its socket's holders exist.
  const auto stamp = [&] { return clock_.fetch_add(1, std::memory_order_acq_rel) + 1; };
  const auto listProcesses = [&](std::vector<int>& pids) {
    const FileDescriptor listing(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing || !listNumericEntries(listing.get(), pids)) return false;
    std::sort(pids.begin(), pids.end());
    return true;
  };

  if (settings_.holdersAmongTheSocketsUID) {
    // The uids the socket's user can take on in user namespaces of its own, read again whenever
    // the file changes.
    struct stat file {};
    std::optional<std::tuple<dev_t, ino_t, std::int64_t, std::int64_t, off_t>> identity;
    if (::stat(settings_.subordinateUIDs.c_str(), &file) == 0) {
      identity = std::tuple{file.st_dev, file.st_ino, static_cast<std::int64_t>(file.st_mtim.tv_sec),
                            static_cast<std::int64_t>(file.st_mtim.tv_nsec), file.st_size};
    }
    if (identity != state.subordinates.file || state.subordinates.ranges.size() > 1024) {
      state.subordinates.ranges.clear();
      state.subordinates.file = identity;
    }
    auto given = state.subordinates.ranges.find(socket.uid);
    if (given == state.subordinates.ranges.end()) {
      const std::optional<std::string> text = identity ? readWhole(settings_.subordinateUIDs) : std::nullopt;
      given = state.subordinates.ranges.emplace(socket.uid, subordinateRanges(text.value_or(""), socket.uid)).first;
    }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& subordinate = given->second;
    const auto mayHold = [&](std::uint32_t uid) {
      if (uid == socket.uid) return true;
      return std::any_of(subordinate.begin(), subordinate.end(),
                         [&](const auto& range) { return uid >= range.first && uid - range.first < range.second; });
    };
    std::shared_ptr<const State::HolderIndex>& latest = state.uidHolderIndexes[socket.uid];
    if (!fresh(latest)) {
      auto index = std::make_shared<State::HolderIndex>();
      index->startedAt = stamp();
      std::vector<int> pids;
      if (listProcesses(pids)) {
        ++state.uidReadings;
        std::vector<int> fds;
        for (const int pid : pids) {
          if (pid <= 0) continue;
          // The owner of /proc/PID is the process's effective uid, whatever it does to its
          // dumpability (which turns the owner of its other files to root).
          struct stat folder {};
          const std::string name = std::to_string(pid);
          if (::fstatat(root, name.c_str(), &folder, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(folder.st_mode)) continue;
          if (mayHold(folder.st_uid)) readSockets(root, pid, fds, index->holders);
        }
        latest = std::move(index);
        if (state.uidHolderIndexes.size() > maxUIDHolderIndexes) {
          std::erase_if(state.uidHolderIndexes, [&](const auto& entry) { return entry.first != socket.uid; });
        }
      } else {
        latest.reset();
      }
    }
    const std::shared_ptr<const State::HolderIndex> index = state.uidHolderIndexes[socket.uid];
    if (index) {
      std::vector<pid_t> holders = holdersIn(*index);
      if (!holders.empty()) return holders;
    }
    // No process of the socket's uid holds it: it was handed on, or its creator took another
    // identity. Every process is read.
  }

  if (!fresh(state.holderIndex)) {
    auto index = std::make_shared<State::HolderIndex>();
    index->startedAt = stamp();
    std::vector<int> pids;
    if (!listProcesses(pids)) return {};
    ++state.fullScans;
    std::vector<int> fds;
    for (const int pid : pids) {
      if (pid > 0) readSockets(root, pid, fds, index->holders);
    }
    state.holderIndex = std::move(index);
  }
  // Every holder of the socket: each one it was given to (inherited, sent, taken with pidfd_getfd).
  return holdersIn(*state.holderIndex);
}

}  // namespace corvane
