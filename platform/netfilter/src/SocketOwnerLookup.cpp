#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"

#include <fcntl.h>
#include <sys/socket.h>

#include <set>
#include <span>

#include "SocketOwnerLookupParts.hpp"

namespace corvane {

using socketowner::askKernel;
using socketowner::exactQuery;
using socketowner::fit;
using socketowner::mapped;
using socketowner::readWhole;
using socketowner::sameAddress;
using socketowner::Wanted;
using socketowner::wantedOf;

namespace {

constexpr std::size_t maxHeldFolders = 64;

}  // namespace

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
      diag_(settings_.sockDiag ? std::make_unique<SocketDiag>() : nullptr) {
  openDescriptorTables();
}

SocketOwnerLookup::~SocketOwnerLookup() = default;

std::uint64_t SocketOwnerLookup::ticket() { return clock_.load(std::memory_order_acquire); }

std::uint64_t SocketOwnerLookup::tableReads() const { return state_->tableReads.load(); }
std::uint64_t SocketOwnerLookup::fullScans() const { return state_->fullScans.load(); }
std::uint64_t SocketOwnerLookup::uidReadings() const { return state_->uidReadings.load(); }
std::uint64_t SocketOwnerLookup::hintedSearches() const { return state_->hintedSearches.load(); }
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

}  // namespace corvane
