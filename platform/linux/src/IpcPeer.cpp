#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"

// Linux 6.5 and later; older C libraries do not name it yet.
#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace corvane {
namespace {

std::expected<std::filesystem::path, int> readExecutable(pid_t pid) {
  if (pid <= 0) return std::unexpected(ESRCH);
  std::expected<std::string, int> path = filetrust::readLinkText("/proc/" + std::to_string(pid) + "/exe");
  if (!path) return std::unexpected(path.error());
  return std::filesystem::path(std::move(*path));
}

}  // namespace

bool pidfdProcessRunning(int pidfd) {
  // A pidfd reports readable once its process has exited.
  pollfd item{pidfd, POLLIN, 0};
  while (true) {
    const int n = ::poll(&item, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    return n == 0;
  }
}

std::expected<IpcPeer, IpcError> IpcPeer::ofSocket(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
    const int error = errno;
    return std::unexpected(
        IpcError{"The credentials of the program at the other end of a connection could not be read: " +
                     std::generic_category().message(error) + ".",
                 error});
  }
  IpcPeer peer;
  peer.uid = credentials.uid;
  peer.gid = credentials.gid;
  peer.pid = credentials.pid;

  struct ::stat socketInfo {};
  if (::fstat(fd, &socketInfo) == 0) peer.socketInode = socketInfo.st_ino;

  int pidfd = -1;
  socklen_t pidfdLength = sizeof pidfd;
  const bool pinned = ::getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &pidfdLength) == 0 && pidfd >= 0;
  auto executable = readExecutable(peer.pid);
  struct ::stat executableInfo {};
  const bool executableSeen =
      peer.pid > 0 && ::stat(("/proc/" + std::to_string(peer.pid) + "/exe").c_str(), &executableInfo) == 0;
  if (pinned) {
    // The pidfd names the very process that made the connection; while it still runs, its pid
    // cannot have been given to another process, so the executable read is its own.
    if (!pidfdProcessRunning(pidfd)) executable = std::unexpected(ESRCH);
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    peer.pidfd = std::make_shared<const FileDescriptor>(pidfd);
  }
  if (executable) {
    peer.executable = std::move(*executable);
    if (executableSeen) {
      peer.executableDevice = executableInfo.st_dev;
      peer.executableInode = executableInfo.st_ino;
    }
  } else {
    peer.executableError = executable.error();
  }
  return peer;
}

}  // namespace corvane
