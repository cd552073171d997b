#pragma once
// Where to look first for the processes holding a new socket, without reading every process: the
// sockets each process held when last read, kept with the process's identity (pid and start time,
// so a reused pid never matches) and dropped at its exit, and the processes new since (forked,
// exec'd, of another uid) as the kernel's process events tell. An entry is only a hint: every
// holder named was read in its descriptor table during the look-up itself.
//
// A look-up reads, in order: the processes an entry names for the socket (the one fd link); the
// processes that lately held sockets of the same uid (a program closing one connection and opening
// the next keeps its descriptor count); the new processes; and the processes holding sockets whose
// descriptor count changed (stat of /proc/PID/fd gives the count). When none of them holds it, the
// caller reads every process that may (SocketOwnerLookup's pass), and tells the cache what it read.
//
// Not thread-safe: its owner calls it under one lock.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/netfilter/ProcessEvents.hpp"

namespace corvane {

class DescriptorTableCache {
 public:
  // One socket an fd of a process held: the fd and the socket's inode.
  using HeldSocket = std::pair<int, std::uint64_t>;
  // Whether a process running as this uid (the owner of /proc/PID) may hold the socket sought.
  using UIDFilter = std::function<bool(std::uint32_t)>;

  // `procRoot` open (the system's /proc: events name its pids).
  DescriptorTableCache(int procRoot, ProcessEventsPtr events);

  // The processes holding socket `inode` among those the hints point to, by pid in order, each
  // read now; empty when none of them holds it. Processes of uids `mayHold` refuses are not read.
  std::vector<pid_t> hintedHolders(std::uint64_t inode, std::uint32_t socketUID, const UIDFilter& mayHold);

  // What a pass of every process read: called once for each process it read (`fdCount` open fds,
  // holding `sockets`), then `passDone` with every pid the pass listed, sorted.
  void passRead(pid_t pid, std::uint32_t uid, std::size_t fdCount, std::span<const HeldSocket> sockets);
  void passDone(std::span<const int> listed);
  // The holders a pass found for a socket of `uid`: the first places its next sockets are sought.
  void heldBy(std::uint32_t uid, std::span<const pid_t> holders);

  // For tests and diagnostics: whether `pid` has an entry, how many processes have one, and how
  // many hinted processes were read whole.
  bool knows(pid_t pid) const { return processes_.contains(pid); }
  std::size_t processesKnown() const { return processes_.size(); }
  std::uint64_t hintedReads() const { return hintedReads_; }

 private:
  struct Process {
    std::uint64_t startTime = 0;  // clock ticks since boot; 0: not read (a process without sockets)
    std::uint32_t uid = 0;
    std::size_t fdCount = 0;
    std::vector<HeldSocket> sockets;
  };

  // Applies the events that came since the last look; all entries go when some were lost.
  void catchUp();
  // Reads `pid`'s descriptor table now (its entry replaced); whether it holds `inode`. False, and
  // the entry dropped, when the process is gone or `mayHold` refuses its uid.
  bool readWhole(pid_t pid, std::uint64_t inode, const UIDFilter& mayHold);
  void forget(pid_t pid);
  void claim(pid_t pid, const Process& process);
  void noteHolder(std::uint32_t uid, pid_t pid);

  const int root_;
  ProcessEventsPtr events_;
  std::vector<ProcessEvents::Event> pending_;
  std::unordered_map<pid_t, Process> processes_;
  // Inode to the process whose entry holds it (a hint: the link is read before it is believed).
  std::unordered_multimap<std::uint64_t, pid_t> claims_;
  // Processes new since they were last read (forked, exec'd or of another uid), with the uid once
  // it was looked at (a look-up for another uid leaves them for their own).
  std::unordered_map<pid_t, std::optional<std::uint32_t>> fresh_;
  // The processes that held the latest sockets sought for each uid, latest first.
  std::unordered_map<std::uint32_t, std::deque<pid_t>> recentHolders_;
  std::uint64_t hintedReads_ = 0;
};

}  // namespace corvane
