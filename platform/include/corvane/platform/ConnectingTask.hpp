#pragma once
// A task as the kernel read it, in its own context, as it called connect() or sent: its process,
// that process's start and its executable then, and for the task that called connect() its parent
// then too, which then needs no look in /proc. The kernel's record of openings (ConnectRecord)
// gives them, and the netfilter host names a flow's program by them (ConnectingTasks).

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "corvane/platform/ExecutableVersion.hpp"

namespace corvane {

struct ConnectingTask {
  pid_t pid = 0;
  uid_t uid = 0;
  // The thread's effective group as it connected or sent: a set-group-ID program holds its group
  // only there.
  gid_t group = 0;
  // The process's start in clock ticks since boot, as field 22 of /proc/PID/stat gives it.
  std::uint64_t startTime = 0;
  ExecutableVersion executable;
  // The process's parent as the task saw it (kept for the task that called connect()): pid
  // (0: none read), start in the same ticks, its executable's device and inode as stat gives them.
  pid_t parentPID = 0;
  std::uint64_t parentStartTime = 0;
  std::uint64_t parentDevice = 0;
  std::uint64_t parentInode = 0;

  bool operator==(const ConnectingTask&) const = default;
};

// The tasks that opened one TCP connection.
struct ConnectionOpening {
  // The task that called connect(); none when the connect hook could not read it.
  std::optional<ConnectingTask> connector;
  // The task that sent the SYN.
  ConnectingTask sender;

  bool operator==(const ConnectionOpening&) const = default;
};

}  // namespace corvane
