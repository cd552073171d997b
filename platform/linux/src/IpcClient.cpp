#include "corvane/platform/linux/IpcClient.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/ConnectingGroup.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Only a trusted user can have put the socket in a folder that belongs to them and that others
// cannot write.
std::expected<void, IpcError> checkFolder(const fs::path& folder, const IpcPeerPolicy& policy) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0)
    return ipcFailure("The socket folder " + quotedPathForLog(folder) + " could not be examined", errno);
  if (!S_ISDIR(info.st_mode)) {
    return ipcFailure("The socket folder " + quotedPathForLog(folder) + " is refused because it is not a real folder");
  }
  if (std::find(policy.uids.begin(), policy.uids.end(), info.st_uid) == policy.uids.end()) {
    return ipcFailure("The socket folder " + quotedPathForLog(folder) +
                      " is refused because it belongs to an untrusted user");
  }
  if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    return ipcFailure("The socket folder " + quotedPathForLog(folder) +
                      " is refused because other users can write to it");
  }
  return {};
}

}  // namespace

IpcClient::IpcClient(IpcLoop& loop, IpcPeerPolicy serverPolicy, IpcLimits limits)
    : loop_(loop), policy_(std::move(serverPolicy)), limits_(limits) {}

std::expected<IpcConnectionPtr, IpcError> IpcClient::connect(std::string_view service) const {
  return connectAt(paths::serviceSocket(service));
}

std::expected<IpcConnectionPtr, IpcError> IpcClient::connectAt(const fs::path& socketPath) const {
  if (auto folder = checkFolder(socketPath.parent_path(), policy_); !folder) return std::unexpected(folder.error());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = socketPath.string();
  if (text.empty() || text.size() >= sizeof address.sun_path) {
    return ipcFailure("The socket path " + quotedPathForLog(socketPath) + " is too long for a Unix socket");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

  IpcFileHandle fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return ipcFailure("A socket could not be created", errno);
  // A Unix socket connects at once or not at all; EAGAIN means the server's backlog is full for
  // now, as when another program floods the socket with connects the server refuses: the server
  // takes them off at once, so a place soon frees and a short wait gets one. The server knows a
  // set-group-ID client by the group its connect() carries (SO_PEERCRED).
  const clientgroup::ConnectingScope group;
  const auto giveUp = std::chrono::steady_clock::now() + fullBacklogPatience;
  auto pause = std::chrono::microseconds(20);
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EAGAIN || std::chrono::steady_clock::now() >= giveUp) {
      return ipcFailure("The service at " + quotedPathForLog(socketPath) + " could not be reached", error);
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(2));
  }
  auto peer = IpcPeer::ofSocket(fd.get());
  if (!peer) return std::unexpected(peer.error());
  if (auto trusted = policy_.check(*peer); !trusted) {
    return std::unexpected(
        IpcError{"The service at " + quotedPathForLog(socketPath) + " is refused. " + trusted.error().message,
                 trusted.error().systemError});
  }
  return IpcConnection::adopt(loop_, std::move(fd), std::move(*peer), limits_);
}

}  // namespace corvane
