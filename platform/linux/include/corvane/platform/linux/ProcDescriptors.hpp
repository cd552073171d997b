#pragma once
// Reading a /proc folder kept open by its descriptor: the numeric entries of a folder (processes,
// a process's fds), the socket an fd link names, a task's process and parent, and the pid the
// kernel gave out last. Fast enough to run for every new flow: no allocation per entry listed, one
// system call per link.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The numeric entries of the open folder `folder`, listed from its start and added to `names`;
// false when it cannot be listed (its process is gone, say).
bool listNumericEntries(int folder, std::vector<int>& names);

// The inode of "socket:[12345]", the text of a socket's fd link; none for any other link.
std::optional<std::uint64_t> socketInodeOfLink(std::string_view link);

// The socket inode that link `name` in the open folder `folder` names (an entry of a /proc/PID/fd
// folder); none when it is gone or names no socket.
std::optional<std::uint64_t> linkedSocketInode(int folder, const char* name);

// Up to 4096 bytes of the file `name` under the open folder `folder`, not following a link; none
// when it cannot be read or is empty.
std::optional<std::string> readProcText(int folder, const std::string& name);

// The pid the kernel gave out last: the last field of <proc>/loadavg, `procRoot` open.
std::optional<pid_t> lastPIDGiven(int procRoot);

struct TaskStatus {
  // The process the task belongs to, and that process's parent.
  pid_t process = 0;
  std::optional<pid_t> parent;
};

// From <proc>/<task>/status, `procRoot` open; none when the task is gone.
std::optional<TaskStatus> taskStatus(int procRoot, pid_t task);

}  // namespace corvane
