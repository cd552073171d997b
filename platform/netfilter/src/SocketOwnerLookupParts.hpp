#pragma once
// SocketOwnerLookup's own parts, which its sources share: a packet's ends as the lookup seeks them,
// their fit to a socket of the tables or of sock_diag, and the lookup's state with its held folders.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/netfilter/DescriptorTableCache.hpp"
#include "corvane/platform/netfilter/SocketDiag.hpp"
#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"

namespace corvane {

namespace socketowner {

using Address = std::array<std::uint8_t, 16>;

template <class T>
std::optional<T> decimalNumber(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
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

// Whether a table address names `wanted` (an address of `family`): the same family and bytes,
// or, in a v6 table, the mapped form of an IPv4 address.
bool sameAddress(std::uint8_t tableFamily, const Address& inTable, std::uint8_t family, const Address& wanted);

Wanted wantedOf(const QueuedPacket& packet);

// How well a table line fits: 0 not at all; higher is closer.
int fit(const ProcNetSocket& socket, const Wanted& wanted);

std::optional<std::string> readWhole(const std::filesystem::path& path);

std::array<std::uint8_t, 16> mapped(const Address& v4);

// The kernel's lookup of exactly the packet's four ends.
SocketDiagQuery exactQuery(const Wanted& wanted, std::uint8_t protocol);

// The packet's socket as sock_diag finds it: none when the kernel has no socket that fits,
// an error when an exchange failed.
std::expected<std::optional<ProcNetSocket>, SocketDiagError> askKernel(SocketDiag& diag, const Wanted& wanted,
                                                                       std::uint8_t protocol);

}  // namespace socketowner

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
  // Used under `indexing`: the descriptor tables kept by process events, made with the lookup.
  std::unique_ptr<DescriptorTableCache> descriptorTables;
  std::atomic<std::uint64_t> hintedSearches{0};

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

}  // namespace corvane
