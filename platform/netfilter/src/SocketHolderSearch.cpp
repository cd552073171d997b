// The search for the one process holding a socket: the remembered holder, the uid's recent owners,
// the new processes, then every process.

#include <fcntl.h>
#include <linux/kcmp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "SocketOwnerLookupParts.hpp"
#include "corvane/platform/linux/ProcDescriptors.hpp"

namespace corvane {

namespace {

// New pids read at most before a whole scan.
constexpr pid_t maxUnreadPIDs = 4096;
// New processes whose fd numbers are kept for a look at their new fds alone.
constexpr std::size_t maxYoungProcesses = 2048;

// Whether fd `fd` of `pid` is the very open file fd `fd` of `other` is (a descriptor inherited
// across fork and kept by both). One system call, against a link read and parsed; false when
// the kernel cannot tell.
bool sameOpenFile(pid_t pid, pid_t other, int fd) { return ::syscall(SYS_kcmp, pid, other, KCMP_FILE, fd, fd) == 0; }

}  // namespace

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

}  // namespace corvane
