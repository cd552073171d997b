// Every process holding a socket, from one reading of the processes of its uid (and its user's
// subordinate uids) or of all of /proc, shared by the packets that arrived before it.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>

#include "SocketOwnerLookupParts.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/ProcDescriptors.hpp"

namespace corvane {

using socketowner::decimalNumber;
using socketowner::readWhole;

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

// Records every socket the fds of process `pid` hold, listed in `sockets`; false when the process
// is gone.
bool readSockets(int root, pid_t pid, std::vector<int>& fds,
                 std::unordered_map<std::uint64_t, std::vector<pid_t>>& holders,
                 std::vector<DescriptorTableCache::HeldSocket>& sockets) {
  const std::string name = std::to_string(pid) + "/fd";
  const FileDescriptor folder(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  fds.clear();
  sockets.clear();
  if (!folder || !listNumericEntries(folder.get(), fds)) return false;
  for (const int fd : fds) {
    const std::optional<std::uint64_t> inode = linkedSocketInode(folder.get(), std::to_string(fd).c_str());
    if (!inode) continue;
    sockets.emplace_back(fd, *inode);
    std::vector<pid_t>& holding = holders[*inode];
    // A process holds a socket once, however many descriptors it keeps of it.
    if (holding.empty() || holding.back() != pid) holding.push_back(pid);
  }
  return true;
}

const Logger& log() {
  static const Logger logger("quillot.corvane.filter", "netfilter");
  return logger;
}

}  // namespace

bool SocketOwnerLookup::followsProcessEvents() const { return state_->descriptorTables != nullptr; }

bool SocketOwnerLookup::keepsDescriptorTableOf(pid_t pid) const {
  std::lock_guard reading(state_->indexing);
  return state_->descriptorTables && state_->descriptorTables->knows(pid);
}

DescriptorTableCache* SocketOwnerLookup::descriptorTables() { return state_->descriptorTables.get(); }

void SocketOwnerLookup::openDescriptorTables() {
  // A test's folder names no real processes: the kernel's events would not be about them.
  if (!settings_.processEvents || settings_.procRoot != "/proc") return;
  const int root = procRoot();
  if (root < 0) return;
  std::expected<ProcessEventsPtr, std::string> events = ProcessEvents::open();
  if (!events) {
    log().notice("The kernel's process events cannot be followed (" + events.error() +
                 "): the holders of a socket the connect record did not name are sought in every process of its "
                 "uid each time.");
    return;
  }
  state_->descriptorTables = std::make_unique<DescriptorTableCache>(root, std::move(*events));
}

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
    DescriptorTableCache* tables = fresh(latest) ? nullptr : descriptorTables();
    if (tables) {
      // Each holder named there was read in its descriptor table just now.
      std::vector<pid_t> hinted = tables->hintedHolders(socket.inode, socket.uid, mayHold);
      if (!hinted.empty()) {
        ++state.hintedSearches;
        return hinted;
      }
    }
    if (!fresh(latest)) {
      auto index = std::make_shared<State::HolderIndex>();
      index->startedAt = stamp();
      std::vector<int> pids;
      if (listProcesses(pids)) {
        ++state.uidReadings;
        std::vector<int> fds;
        std::vector<DescriptorTableCache::HeldSocket> sockets;
        for (const int pid : pids) {
          if (pid <= 0) continue;
          // The owner of /proc/PID is the process's effective uid, whatever it does to its
          // dumpability (which turns the owner of its other files to root).
          struct stat folder {};
          const std::string name = std::to_string(pid);
          if (::fstatat(root, name.c_str(), &folder, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(folder.st_mode)) continue;
          if (!mayHold(folder.st_uid)) continue;
          if (readSockets(root, pid, fds, index->holders, sockets) && tables) {
            tables->passRead(pid, folder.st_uid, fds.size(), sockets);
          }
        }
        if (tables) {
          tables->passDone(pids);
          if (const auto found = index->holders.find(socket.inode); found != index->holders.end()) {
            tables->heldBy(socket.uid, found->second);
          }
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
    std::vector<DescriptorTableCache::HeldSocket> sockets;
    for (const int pid : pids) {
      if (pid > 0) readSockets(root, pid, fds, index->holders, sockets);
    }
    state.holderIndex = std::move(index);
  }
  // Every holder of the socket: each one it was given to (inherited, sent, taken with pidfd_getfd).
  return holdersIn(*state.holderIndex);
}

}  // namespace corvane
