#include "corvane/platform/netfilter/DescriptorTableCache.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "corvane/platform/linux/ProcDescriptors.hpp"

namespace corvane {

namespace {

constexpr std::size_t holdersPerUID = 16;
constexpr std::size_t uidsRemembered = 1024;

// The process's start time (clock ticks since boot, field 22 of /proc/PID/stat); 0 when gone.
std::uint64_t startTimeOf(int root, pid_t pid) {
  const std::optional<std::string> text = readProcText(root, std::to_string(pid) + "/stat");
  if (!text) return 0;
  // The name in parentheses may hold anything, spaces and parentheses too: count after the last.
  const auto close = text->rfind(')');
  if (close == std::string::npos) return 0;
  std::string_view rest = std::string_view(*text).substr(close + 1);
  for (int field = 3; field < 22; ++field) {
    const auto space = rest.find(' ', 1);
    if (space == std::string_view::npos) return 0;
    rest = rest.substr(space);
  }
  rest.remove_prefix(std::min<std::size_t>(1, rest.size()));
  std::uint64_t ticks = 0;
  std::from_chars(rest.data(), rest.data() + rest.size(), ticks);
  return ticks;
}

// The uid that runs `pid` (the owner of /proc/PID: its effective uid, whatever its dumpability).
std::optional<std::uint32_t> uidOf(int root, pid_t pid) {
  struct stat folder {};
  const std::string name = std::to_string(pid);
  if (::fstatat(root, name.c_str(), &folder, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(folder.st_mode)) {
    return std::nullopt;
  }
  return folder.st_uid;
}

}  // namespace

DescriptorTableCache::DescriptorTableCache(int procRoot, ProcessEventsPtr events)
    : root_(procRoot), events_(std::move(events)) {}

void DescriptorTableCache::catchUp() {
  pending_.clear();
  if (!events_->drain(pending_)) {
    // Some were lost: any pid may name another process by now. The next pass fills it again.
    processes_.clear();
    claims_.clear();
    fresh_.clear();
    recentHolders_.clear();
    return;
  }
  for (const ProcessEvents::Event& event : pending_) {
    switch (event.kind) {
      case ProcessEvents::Kind::began:
        // A pid given again: what its entry said was another process's.
        forget(event.pid);
        fresh_.insert_or_assign(event.pid, std::nullopt);
        break;
      case ProcessEvents::Kind::exec:
      case ProcessEvents::Kind::uid: fresh_.insert_or_assign(event.pid, std::nullopt); break;
      case ProcessEvents::Kind::ended:
        forget(event.pid);
        fresh_.erase(event.pid);
        break;
    }
  }
}

void DescriptorTableCache::forget(pid_t pid) {
  const auto found = processes_.find(pid);
  if (found == processes_.end()) return;
  for (const auto& [fd, inode] : found->second.sockets) {
    const auto [first, last] = claims_.equal_range(inode);
    for (auto it = first; it != last; ++it) {
      if (it->second == pid) {
        claims_.erase(it);
        break;
      }
    }
  }
  // A holder remembered by pid alone would name whoever takes the pid next.
  if (const auto recent = recentHolders_.find(found->second.uid); recent != recentHolders_.end()) {
    std::erase(recent->second, pid);
  }
  processes_.erase(found);
}

void DescriptorTableCache::claim(pid_t pid, const Process& process) {
  for (const auto& [fd, inode] : process.sockets) claims_.emplace(inode, pid);
}

void DescriptorTableCache::noteHolder(std::uint32_t uid, pid_t pid) {
  if (recentHolders_.size() >= uidsRemembered && !recentHolders_.contains(uid)) recentHolders_.clear();
  std::deque<pid_t>& pids = recentHolders_[uid];
  std::erase(pids, pid);
  pids.push_front(pid);
  if (pids.size() > holdersPerUID) pids.pop_back();
}

bool DescriptorTableCache::readWhole(pid_t pid, std::uint64_t inode, const UIDFilter& mayHold) {
  const std::optional<std::uint32_t> uid = uidOf(root_, pid);
  if (!uid) {
    forget(pid);
    fresh_.erase(pid);
    return false;
  }
  if (!mayHold(*uid)) {
    // Left for a look-up of its own uid.
    if (const auto found = fresh_.find(pid); found != fresh_.end()) found->second = *uid;
    return false;
  }
  fresh_.erase(pid);
  ++hintedReads_;
  const std::string name = std::to_string(pid) + "/fd";
  const FileDescriptor folder(::openat(root_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<int> fds;
  if (!folder || !listNumericEntries(folder.get(), fds)) {
    forget(pid);
    return false;
  }
  Process read;
  read.uid = *uid;
  read.fdCount = fds.size();
  bool holds = false;
  for (const int fd : fds) {
    const std::optional<std::uint64_t> socket = linkedSocketInode(folder.get(), std::to_string(fd).c_str());
    if (!socket) continue;
    read.sockets.emplace_back(fd, *socket);
    holds = holds || *socket == inode;
  }
  if (!read.sockets.empty()) read.startTime = startTimeOf(root_, pid);
  forget(pid);
  claim(pid, read);
  processes_.emplace(pid, std::move(read));
  return holds;
}

std::vector<pid_t> DescriptorTableCache::hintedHolders(std::uint64_t inode, std::uint32_t socketUID,
                                                       const UIDFilter& mayHold) {
  catchUp();
  std::vector<pid_t> holders;
  std::vector<pid_t> read;
  const auto wasRead = [&](pid_t pid) { return std::find(read.begin(), read.end(), pid) != read.end(); };
  const auto readNow = [&](pid_t pid) {
    read.push_back(pid);
    if (readWhole(pid, inode, mayHold)) holders.push_back(pid);
  };

  // The processes an entry names: their one link, as it is now.
  std::vector<std::pair<pid_t, int>> claimed;
  const auto [first, last] = claims_.equal_range(inode);
  for (auto it = first; it != last; ++it) {
    const Process& process = processes_.at(it->second);
    for (const auto& [fd, held] : process.sockets) {
      if (held == inode) claimed.emplace_back(it->second, fd);
    }
  }
  for (const auto& [pid, fd] : claimed) {
    if (wasRead(pid)) continue;
    const std::string link = std::to_string(pid) + "/fd/" + std::to_string(fd);
    if (linkedSocketInode(root_, link.c_str()) == inode && mayHold(processes_.at(pid).uid)) {
      holders.push_back(pid);
      read.push_back(pid);
    } else {
      // Closed there: what else it holds now is read below, if anywhere.
      readNow(pid);
    }
  }

  // The uid's latest holders, read whole: a new connection most often comes from the program that
  // made the last one, under the number the last one had.
  if (const auto recent = recentHolders_.find(socketUID); recent != recentHolders_.end()) {
    const std::vector<pid_t> pids(recent->second.begin(), recent->second.end());
    for (const pid_t pid : pids) {
      if (!wasRead(pid)) readNow(pid);
    }
  }

  // The processes new since they were last read.
  std::vector<pid_t> fresh;
  for (const auto& [pid, uid] : fresh_) {
    if (!uid || mayHold(*uid)) fresh.push_back(pid);
  }
  std::sort(fresh.begin(), fresh.end());
  for (const pid_t pid : fresh) {
    if (!wasRead(pid)) readNow(pid);
  }

  // Those holding sockets whose descriptor count changed: a socket received or opened beside them.
  std::vector<pid_t> changed;
  for (const auto& [pid, process] : processes_) {
    if (process.sockets.empty() || !mayHold(process.uid) || wasRead(pid)) continue;
    struct stat folder {};
    const std::string name = std::to_string(pid) + "/fd";
    if (::fstatat(root_, name.c_str(), &folder, 0) != 0 ||
        static_cast<std::size_t>(folder.st_size) != process.fdCount) {
      changed.push_back(pid);
    }
  }
  for (const pid_t pid : changed) readNow(pid);

  std::sort(holders.begin(), holders.end());
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
  heldBy(socketUID, holders);
  return holders;
}

void DescriptorTableCache::passRead(pid_t pid, std::uint32_t uid, std::size_t fdCount,
                                    std::span<const HeldSocket> sockets) {
  Process read;
  read.uid = uid;
  read.fdCount = fdCount;
  read.sockets.assign(sockets.begin(), sockets.end());
  if (!read.sockets.empty()) read.startTime = startTimeOf(root_, pid);
  forget(pid);
  fresh_.erase(pid);
  claim(pid, read);
  processes_.emplace(pid, std::move(read));
}

void DescriptorTableCache::passDone(std::span<const int> listed) {
  std::vector<pid_t> gone;
  for (const auto& [pid, process] : processes_) {
    if (!std::binary_search(listed.begin(), listed.end(), pid)) gone.push_back(pid);
  }
  for (const pid_t pid : gone) forget(pid);
}

void DescriptorTableCache::heldBy(std::uint32_t uid, std::span<const pid_t> holders) {
  for (auto it = holders.rbegin(); it != holders.rend(); ++it) noteHolder(uid, *it);
}

}  // namespace corvane
