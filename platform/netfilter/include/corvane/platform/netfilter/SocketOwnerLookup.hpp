#pragma once
// Names the process behind a queued packet: the packet carries no pid, so the local socket is
// found by the connection's addresses, and its inode in some process's /proc/PID/fd.
//
// The socket is asked of the kernel through sock_diag, one lookup in its hash tables. Reading
// /proc/net/{tcp,tcp6,udp,udp6} instead walks every connection of the machine (milliseconds per
// read), so it is only the fallback for when sock_diag fails or does not know the socket.
//
// A burst of new connections must not cost a read of every table and a scan of all of /proc per
// connection. A packet takes a ticket when it arrives; a socket table read that began after that
// moment already lists the packet's socket (it existed before the packet was sent), so one read
// serves every packet that arrived before it. Likewise for the fd scan, whose findings are kept
// by inode; and the processes that owned recent sockets of a uid are searched first.

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvane/platform/netfilter/NetfilterKernel.hpp"

namespace corvane {

// One line of /proc/net/{tcp,tcp6,udp,udp6}, or the same facts from a sock_diag answer.
// Addresses in network byte order; an IPv4 line fills the first 4 bytes; a tcp6 line for an IPv4
// peer keeps the mapped form ::ffff:a.b.c.d.
struct ProcNetSocket {
  // Values of the state column.
  static constexpr std::uint8_t established = 0x01;
  static constexpr std::uint8_t synSent = 0x02;
  static constexpr std::uint8_t close = 0x07;
  static constexpr std::uint8_t listen = 0x0a;

  std::uint8_t family = 0;  // AF_INET or AF_INET6: which table the line came from
  std::array<std::uint8_t, 16> localAddress{};
  std::uint16_t localPort = 0;
  std::array<std::uint8_t, 16> remoteAddress{};
  std::uint16_t remotePort = 0;
  std::uint8_t state = 0;
  std::uint32_t uid = 0;
  std::uint64_t inode = 0;

  bool operator==(const ProcNetSocket&) const = default;
};

// Reads one line of a table of `family`; none for the heading and for anything malformed.
std::optional<ProcNetSocket> parseProcNetSocket(std::string_view line, std::uint8_t family);

// Where the process of a packet's socket comes from; the host takes a fake in tests.
class SocketOwnerSource {
 public:
  virtual ~SocketOwnerSource() = default;
  // Taken on the kernel's thread when a packet arrives: cheap, never blocks.
  virtual std::uint64_t ticket() = 0;
  // The pid of the process that owns the packet's local socket; none when no process holds it
  // (it ended, or the socket is the kernel's own).
  virtual std::optional<pid_t> ownerPID(const QueuedPacket& packet, std::uint64_t ticket) = 0;
  // The same pid when it is found without scanning every process; none when it is not (the
  // owner may still be found by ownerPID). Called on the kernel's thread: never slow.
  virtual std::optional<pid_t> ownerPIDAtOnce(const QueuedPacket& /*packet*/) { return std::nullopt; }
  // The uid of the packet's local socket (the uid nftables' `meta skuid` matches), from a lookup
  // no earlier than `ticket`; none when the socket is not found. May read whole socket tables.
  virtual std::optional<std::uint32_t> socketUID(const QueuedPacket& /*packet*/, std::uint64_t /*ticket*/) {
    return std::nullopt;
  }

  // Every process holding the packet's local socket, by pid, from a reading of every process begun
  // after `ticket` was taken (one reading serves the packets that arrived before it began). Empty
  // when none holds it. Slow: it reads every process's descriptors, where ownerPID stops at the
  // first holder.
  virtual std::vector<pid_t> holderPIDs(const QueuedPacket& packet, std::uint64_t ticket) {
    const std::optional<pid_t> pid = ownerPID(packet, ticket);
    if (!pid) return {};
    return {*pid};
  }

  // The pid of the process holding the socket of an outbound TCP connection the kernel already
  // let through (its first packet long past). None as soon as the kernel names the connection's
  // own socket closed (in time-wait, or orphaned by its program): a closed connection is never
  // sought in the whole socket tables, which under a stream of short connections hold a hundred
  // thousand sockets in time-wait and take a tenth of a second and more to read.
  virtual std::optional<pid_t> openConnectionOwnerPID(const QueuedPacket& packet, std::uint64_t ticket) {
    return ownerPID(packet, ticket);
  }
  // The same for many connections at once, in their order: what is sought in whole tables is
  // sought in one read for all of them.
  virtual std::vector<std::optional<pid_t>> openConnectionOwnerPIDs(std::span<const QueuedPacket> packets,
                                                                    std::uint64_t ticket) {
    std::vector<std::optional<pid_t>> owners;
    owners.reserve(packets.size());
    for (const QueuedPacket& packet : packets) owners.push_back(openConnectionOwnerPID(packet, ticket));
    return owners;
  }

  struct SocketOwner {
    std::optional<pid_t> pid;
    std::optional<std::uint32_t> uid;
  };
  // The pid and the uid together, from one look-up of the socket where the source can. With
  // `atOnce`, as ownerPIDAtOnce: never slow, and no pid when it would take a scan.
  virtual SocketOwner socketOwner(const QueuedPacket& packet, std::uint64_t ticket, bool atOnce) {
    SocketOwner found;
    found.pid = atOnce ? ownerPIDAtOnce(packet) : ownerPID(packet, ticket);
    if (found.pid || !atOnce) found.uid = socketUID(packet, ticket);
    return found;
  }
};

using SocketOwnerSourcePtr = std::shared_ptr<SocketOwnerSource>;

class SocketDiag;
class DescriptorTableCache;

class SocketOwnerLookup final : public SocketOwnerSource {
 public:
  struct Settings {
    // The proc file system: tests give a folder of their own files (and no sock_diag).
    std::filesystem::path procRoot = "/proc";
    // Inodes whose owner is kept (the owner is checked again before each use).
    std::size_t inodeCacheCapacity = 65536;
    // Processes remembered per uid, and uids remembered.
    std::size_t pidsPerUID = 16;
    std::size_t uidCapacity = 1024;
    // Whether sockets are first asked of the kernel through sock_diag.
    bool sockDiag = true;
    // Whether every holder of a socket is sought first among the processes that run as its uid
    // or as one of the subordinate uids its user was given, every process being read only when
    // none of them holds it. Off, every process is read for each search.
    bool holdersAmongTheSocketsUID = true;
    // Where each user's subordinate uids are listed (user:first:count).
    std::filesystem::path subordinateUIDs = "/etc/subuid";
    // Whether the holders of a socket are sought first where the kernel's process events and the
    // descriptor tables read before point (DescriptorTableCache), every process of the uid being
    // read only when none of those holds it. Only on the system's own proc; where the events
    // cannot be followed (no CAP_NET_ADMIN), every search reads every process of the uid.
    bool processEvents = true;
  };

  // Which way a packet's socket was found.
  enum class Source : std::uint8_t { sockDiag, procNet };

  struct FoundSocket {
    ProcNetSocket socket;
    Source source = Source::procNet;
  };

  struct Owner {
    pid_t pid = 0;
    Source source = Source::procNet;
  };

  SocketOwnerLookup();
  explicit SocketOwnerLookup(Settings settings);
  ~SocketOwnerLookup() override;

  std::uint64_t ticket() override;
  std::optional<pid_t> ownerPID(const QueuedPacket& packet, std::uint64_t ticket) override;
  // The socket from sock_diag, held by the process remembered for it or by one of the processes
  // that lately held sockets of its uid.
  std::optional<pid_t> ownerPIDAtOnce(const QueuedPacket& packet) override;
  std::optional<std::uint32_t> socketUID(const QueuedPacket& packet, std::uint64_t ticket) override;
  // One sock_diag answer (or table read) names both; at once, only sock_diag is asked.
  SocketOwner socketOwner(const QueuedPacket& packet, std::uint64_t ticket, bool atOnce) override;
  std::optional<Owner> owner(const QueuedPacket& packet, std::uint64_t ticket);
  std::vector<pid_t> holderPIDs(const QueuedPacket& packet, std::uint64_t ticket) override;
  // Asks sock_diag for the connection's socket, then for the sockets of its local port in every
  // state that holds a connection (one bound to a device escapes the exact lookup); reads the
  // tables only when sock_diag cannot answer.
  std::optional<pid_t> openConnectionOwnerPID(const QueuedPacket& packet, std::uint64_t ticket) override;
  std::vector<std::optional<pid_t>> openConnectionOwnerPIDs(std::span<const QueuedPacket> packets,
                                                            std::uint64_t ticket) override;

  // The local socket of the packet, from sock_diag or from a table read no earlier than the
  // ticket.
  std::optional<FoundSocket> findSocket(const QueuedPacket& packet, std::uint64_t ticket);
  std::optional<ProcNetSocket> localSocket(const QueuedPacket& packet, std::uint64_t ticket);

  // How many times the socket tables were read and all of /proc was scanned, and how many
  // sock_diag exchanges failed (no answer, or an answer that did not parse); for tests and
  // diagnostics.
  std::uint64_t tableReads() const;
  std::uint64_t fullScans() const;
  // How many times the processes that may hold one uid's sockets were read.
  std::uint64_t uidReadings() const;
  // How many searches for every holder were answered where the process events and the tables read
  // before pointed, without reading every process of the uid; whether those events are followed.
  std::uint64_t hintedSearches() const;
  bool followsProcessEvents() const;
  // Whether the descriptor table of process `pid` is kept (it was read and has not ended since).
  bool keepsDescriptorTableOf(pid_t pid) const;
  std::uint64_t sockDiagFailures() const;

 private:
  struct State;

  // The process holding the socket's inode.
  // The process holding the socket's inode; without `scanAll`, only when it is one of those
  // remembered.
  std::optional<pid_t> holderOf(const ProcNetSocket& socket, std::uint64_t ticket, bool scanAll = true);
  // Every process holding the socket, from one reading begun after `ticket`: of the processes of
  // the socket's uid and its user's subordinate uids, else of all of /proc.
  std::vector<pid_t> everyHolderOf(const ProcNetSocket& socket, std::uint64_t ticket);
  int procRoot();
  // The descriptor tables kept by process events, opened with the lookup (so that the processes
  // made after it are known as new); none when they cannot be, which is said in the log then.
  void openDescriptorTables();
  DescriptorTableCache* descriptorTables();
  struct FDFolder;
  struct HolderSearch;
  FDFolder takeFDFolder(int root, pid_t pid, bool& held);
  void giveBackFDFolder(pid_t pid, FDFolder folder);

  const Settings settings_;
  std::atomic<std::uint64_t> clock_{1};
  std::unique_ptr<State> state_;
  std::unique_ptr<SocketDiag> diag_;
};

}  // namespace corvane
