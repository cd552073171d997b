#pragma once
// Who is at the other end of an IPC socket, and the test one end applies to the other.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane {

// Read once, when the connection is made (accepted or connected), before any frame is handled.
struct IpcPeer {
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  pid_t pid = 0;
  // The program the peer runs (/proc/PID/exe), absent when it cannot be read: the process is
  // gone, it lives in another pid namespace, or it belongs to root and we do not.
  std::optional<std::filesystem::path> executable;
  // errno of the failed read of the executable, 0 when it was read.
  int executableError = 0;
  // Device and inode of that executable, when it could be looked at: a peer that exec'd another
  // file since has another.
  std::optional<std::uint64_t> executableDevice;
  std::optional<std::uint64_t> executableInode;
  // A pidfd of the process that made the connection (SO_PEERPIDFD), kept open so that later looks
  // at the peer can tell it from another process given its pid; empty where the kernel has none.
  std::shared_ptr<const FileDescriptor> pidfd;
  // The inode of this end's socket, 0 when unknown; its other end is the peer's.
  std::uint64_t socketInode = 0;

  // The credentials of a connected Unix socket's peer (SO_PEERCRED). The executable is read
  // through a pidfd of the peer where the kernel offers one, so a pid that changed hands
  // between the two reads gives no executable rather than another program's.
  static std::expected<IpcPeer, IpcError> ofSocket(int fd);
};

// Whether the process a pidfd names still runs: while it does, its pid names no other process.
bool pidfdProcessRunning(int pidfd);

// For test settings that widen trust: the uid the environment variable `variable` holds, only when
// it is `own` (the caller's own uid), so such a setting can never extend trust to anybody else.
// None when unset, not a number, or another uid.
std::optional<std::uint32_t> ownUIDFromEnvironment(const char* variable, std::uint32_t own);

// What a peer must be to be trusted: one of `uids`, running one of `executables`.
struct IpcPeerPolicy {
  std::vector<uid_t> uids;
  // Empty: any program.
  std::vector<std::filesystem::path> executables;
  // An ordinary user cannot read the executable of root's processes. With this, a peer whose
  // executable is unreadable passes on its uid alone; the client also requires the socket's
  // folder to belong to one of `uids` and to be closed to other writers, so no one else could
  // have put the socket there.
  bool acceptUnreadableExecutable = false;

  // A server that runs as root from `executable`.
  static IpcPeerPolicy rootServer(std::filesystem::path executable);
  // For tests only: a server of this process's own user running any program, when the
  // environment variable `variable` holds this process's uid; nothing otherwise. It can only
  // ever widen trust to the caller's own user, never to anybody else's server.
  static std::optional<IpcPeerPolicy> ownUserServerFromEnvironment(const char* variable);

  // Passes or says why not, in a sentence.
  std::expected<void, IpcError> check(const IpcPeer& peer) const;
};

}  // namespace corvane
