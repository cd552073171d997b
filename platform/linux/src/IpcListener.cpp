#include "corvane/platform/linux/IpcListener.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>
#include <string>
#include <system_error>
#include <utility>

#include "IpcLoopCore.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The socket's folder: made when missing; otherwise it must be a real folder that only this
// user (root, when running as root) can put things in, or someone else could plant the socket.
std::expected<void, IpcError> prepareFolder(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT)
      return ipcFailure("The socket folder " + quotedPathForLog(folder) + " could not be examined", errno);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      return ipcFailure("The socket folder " + quotedPathForLog(folder) + " could not be created", errno);
    }
    if (::lstat(folder.c_str(), &info) != 0) {
      return ipcFailure("The socket folder " + quotedPathForLog(folder) + " could not be examined", errno);
    }
    // A folder this call made is exactly 0755, whatever the umask took away.
    if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) ::chmod(folder.c_str(), 0755);
  }
  if (S_ISLNK(info.st_mode))
    return ipcFailure("The socket folder " + quotedPathForLog(folder) + " is refused because it is a symbolic link");
  if (!S_ISDIR(info.st_mode))
    return ipcFailure("The socket folder " + quotedPathForLog(folder) + " is refused because it is not a folder");
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    return ipcFailure("The socket folder " + quotedPathForLog(folder) +
                      " is refused because it belongs to another user");
  }
  if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    return ipcFailure("The socket folder " + quotedPathForLog(folder) +
                      " is refused because other users can write to it");
  }
  return {};
}

std::expected<sockaddr_un, IpcError> socketAddress(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.empty() || text.size() >= sizeof address.sun_path) {
    return ipcFailure("The socket path " + quotedPathForLog(path) + " is too long for a Unix socket");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// A socket left by a server that is gone is replaced; a live one, or anything that is not a
// socket, is not touched.
std::expected<void, IpcError> clearStaleSocket(const fs::path& path, const sockaddr_un& address) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return ipcFailure("The socket " + quotedPathForLog(path) + " could not be examined", errno);
  }
  if (!S_ISSOCK(info.st_mode)) {
    return ipcFailure("The socket path " + quotedPathForLog(path) + " is taken by a file that is not a socket");
  }
  const FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return ipcFailure("A socket could not be created", errno);
  const int answered = ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  if (answered == 0 || error == EAGAIN || error == EINPROGRESS) {
    return ipcFailure("The socket " + quotedPathForLog(path) + " is in use by a running server");
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return ipcFailure("The stale socket " + quotedPathForLog(path) + " could not be removed", errno);
  }
  return {};
}

// Who the kernel lets connect: a connect() needs write permission on the socket file, which
// only its owner, root and (0660) its group have. Another user's connects then fail before
// they reach the backlog, so no flood of theirs keeps root's or the owner's out.
std::expected<void, IpcError> restrictReach(const fs::path& path, std::optional<gid_t> clientGroup) {
  if (::chmod(path.c_str(), 0600) != 0) return ipcFailure("The socket could not be made private", errno);
  if (!clientGroup) return {};
  if (::chown(path.c_str(), static_cast<uid_t>(-1), *clientGroup) != 0) {
    const int error = errno;
    Logger("quillot.corvane", "ipc")
        .error("The socket " + quotedPathForLog(path) + " could not be given to group " + std::to_string(*clientGroup) +
               " (" + std::generic_category().message(error) +
               "), so only its owner and root can reach it: the service's programs run without that group.");
    return {};
  }
  if (::chmod(path.c_str(), 0660) != 0) return ipcFailure("The socket could not be opened to its group", errno);
  return {};
}

}  // namespace

struct IpcListener::State : std::enable_shared_from_this<State> {
  std::shared_ptr<IpcLoop::Core> core;
  asio::posix::stream_descriptor socket;
  asio::steady_timer retry;
  const fs::path path;
  dev_t device = 0;
  ino_t inode = 0;
  const AcceptHandler onAccept;
  const IpcLimits limits;
  const IpcAdmissionPtr admission;
  const Logger log{"quillot.corvane", "ipc"};
  std::atomic<bool> closed{false};  // no more accept callbacks
  bool stopped = false;             // loop thread only
  std::optional<std::uint64_t> enrolment;

  State(std::shared_ptr<IpcLoop::Core> loopCore, int fd, fs::path socketPath, AcceptHandler handler, IpcLimits chosen,
        IpcAdmissionPtr admitting)
      : core(std::move(loopCore)),
        socket(core->context, fd),
        retry(core->context),
        path(std::move(socketPath)),
        onAccept(std::move(handler)),
        limits(chosen),
        admission(std::move(admitting)) {}

  // The peer's uid alone decides, before its process is read: a refused connection costs no more
  // than this and its close.
  std::expected<IpcAdmission::Place, IpcError> admit(int fd) const {
    if (!admission) return IpcAdmission::Place{};
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
      return ipcFailure("The credentials of a connection on " + quotedPathForLog(path) + " could not be read", errno);
    }
    auto place = admission->admit(credentials.uid, credentials.pid);
    if (!place) return std::unexpected(IpcError{"refused", 0});
    return std::move(*place);
  }

  void arm() {
    socket.async_wait(asio::posix::descriptor_base::wait_read,
                      [self = shared_from_this()](const asio::error_code& code) {
                        if (code || self->closed) return;
                        self->acceptPending();
                      });
  }

  void acceptPending() {
    for (int round = 0; round < 64; ++round) {
      const int fd = ::accept4(socket.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) break;
        // Out of descriptors or memory: the connection waits in the backlog; try again shortly
        // rather than spin on a socket that stays readable.
        log.error("Accepting a connection on " + quotedPathForLog(path) +
                  " failed: " + std::generic_category().message(error) + ".");
        retry.expires_after(std::chrono::milliseconds(100));
        retry.async_wait([self = shared_from_this()](const asio::error_code& code) {
          if (!code && !self->closed) self->arm();
        });
        return;
      }
      IpcFileHandle accepted(fd);
      auto place = admit(fd);
      if (!place) continue;
      auto peer = IpcPeer::ofSocket(fd);
      if (!peer) {
        log.error("A connection on " + quotedPathForLog(path) + " was refused: " + peer.error().message);
        continue;
      }
      IpcConnectionPtr connection =
          IpcConnection::adopt(core, std::move(accepted), std::move(*peer), limits, std::move(*place));
      if (closed) return;
      // A server whose accept handler throws must still accept the next client.
      try {
        onAccept(std::move(connection));
      } catch (const std::exception& failure) {
        log.fault("The accept handler of " + quotedPathForLog(path) + " failed: " + failure.what());
      }
      if (closed) return;
    }
    arm();
  }

  // On the loop thread.
  void stop() {
    closed = true;
    if (stopped) return;
    stopped = true;
    asio::error_code ignored;
    socket.close(ignored);
    retry.cancel();
    if (enrolment) core->withdraw(*enrolment);
    // Only the socket this listener made: a newer server may have replaced it since.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode) ::unlink(path.c_str());
  }
};

std::expected<std::unique_ptr<IpcListener>, IpcError> IpcListener::listen(IpcLoop& loop, std::string_view service,
                                                                          AcceptHandler onAccept, IpcLimits limits,
                                                                          IpcAdmissionPtr admission,
                                                                          std::optional<gid_t> clientGroup) {
  return listenAt(loop, paths::serviceSocket(service), std::move(onAccept), limits, std::move(admission), clientGroup);
}

std::expected<std::unique_ptr<IpcListener>, IpcError> IpcListener::listenAt(IpcLoop& loop, fs::path socketPath,
                                                                            AcceptHandler onAccept, IpcLimits limits,
                                                                            IpcAdmissionPtr admission,
                                                                            std::optional<gid_t> clientGroup) {
  std::error_code ignored;
  if (socketPath.is_relative()) socketPath = fs::absolute(socketPath, ignored);
  if (auto ready = prepareFolder(socketPath.parent_path()); !ready) return std::unexpected(ready.error());
  auto address = socketAddress(socketPath);
  if (!address) return std::unexpected(address.error());
  if (auto cleared = clearStaleSocket(socketPath, *address); !cleared) return std::unexpected(cleared.error());

  IpcFileHandle fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return ipcFailure("A socket could not be created", errno);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return ipcFailure("The socket " + quotedPathForLog(socketPath) + " could not be created", errno);
  }
  // Before listen(), so no connect is taken while the socket is still open to more.
  struct stat info {};
  if (auto reach = restrictReach(socketPath, clientGroup); !reach || ::lstat(socketPath.c_str(), &info) != 0) {
    const int error = reach ? errno : reach.error().systemError;
    ::unlink(socketPath.c_str());
    return ipcFailure("The socket " + quotedPathForLog(socketPath) + " could not be prepared", error);
  }
  if (::listen(fd.get(), admission ? admission->backlog() : SOMAXCONN) != 0) {
    const int error = errno;
    ::unlink(socketPath.c_str());
    return ipcFailure("The socket " + quotedPathForLog(socketPath) + " could not listen", error);
  }

  auto state =
      std::make_shared<State>(loop.core(), fd.release(), socketPath, std::move(onAccept), limits, std::move(admission));
  state->device = info.st_dev;
  state->inode = info.st_ino;
  std::weak_ptr<State> weak = state;
  state->enrolment = loop.core()->enrol([weak] {
    if (auto open = weak.lock()) open->core->post([open] { open->stop(); });
  });
  if (!state->enrolment || !loop.post([state] { state->arm(); })) {
    state->stop();
    return ipcFailure("The IPC loop is stopping, so " + quotedPathForLog(socketPath) + " cannot be served");
  }
  return std::unique_ptr<IpcListener>(new IpcListener(std::move(state)));
}

IpcListener::IpcListener(std::shared_ptr<State> state) : state_(std::move(state)) {}

IpcListener::~IpcListener() {
  state_->closed = true;
  if (state_->core->onLoopThread()) {
    state_->stop();
    return;
  }
  // Wait for the loop to let go, so that no accept callback is still running once we return.
  std::promise<void> stopped;
  std::future<void> done = stopped.get_future();
  if (state_->core->post([state = state_, &stopped] {
        state->stop();
        stopped.set_value();
      })) {
    done.wait();
  }
}

const fs::path& IpcListener::socketPath() const { return state_->path; }

}  // namespace corvane
