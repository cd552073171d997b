#pragma once
// Helpers for the IPC tests: collecting what a connection delivers on its loop thread, and
// speaking raw bytes to a socket.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "corvane/platform/IpcFileHandle.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/IpcFrame.hpp"

namespace corvane::testing {

// What one connection delivered.
class Inbox {
 public:
  IpcConnection::Handlers handlers() {
    return {[this](IpcMessage message) {
              std::lock_guard lock(mutex_);
              messages_.push_back(std::move(message));
              changed_.notify_all();
            },
            [this](IpcCloseReason reason) {
              std::lock_guard lock(mutex_);
              closings_.push_back(reason);
              changed_.notify_all();
            }};
  }

  bool waitForMessages(std::size_t count) {
    return eventually(mutex_, changed_, [&] { return messages_.size() >= count; });
  }
  bool waitForClose() {
    return eventually(mutex_, changed_, [&] { return !closings_.empty(); });
  }

  std::vector<json::Value> bodies() const {
    std::lock_guard lock(mutex_);
    std::vector<json::Value> out;
    for (const IpcMessage& message : messages_) out.push_back(message.body);
    return out;
  }
  // Takes the delivered messages (with their files) out of the inbox.
  std::vector<IpcMessage> take() {
    std::lock_guard lock(mutex_);
    std::vector<IpcMessage> out;
    out.swap(messages_);
    return out;
  }
  std::vector<IpcCloseReason> closings() const {
    std::lock_guard lock(mutex_);
    return closings_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<IpcMessage> messages_;
  std::vector<IpcCloseReason> closings_;
};

inline std::string frameOf(const json::Value& body) {
  auto frame = encodeIpcFrame(body);
  EXPECT_TRUE(frame.has_value());
  return frame ? **frame : std::string();
}

inline std::string header(std::uint32_t length) {
  return {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
          static_cast<char>(length)};
}

inline void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      ADD_FAILURE() << "write failed: " << std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Bytes waiting in a socket's receive queue.
inline int unread(int fd) {
  int count = 0;
  ::ioctl(fd, FIONREAD, &count);
  return count;
}

// A plain client socket on `path`, for speaking raw bytes or never reading.
inline IpcFileHandle rawConnect(const std::filesystem::path& path) {
  IpcFileHandle fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "connect to " << path << " failed: " << std::strerror(errno);
  }
  return fd;
}

// Reads from a blocking socket until the peer closes; gives what came.
inline std::string readUntilClosed(int fd) {
  std::string got;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

// Both ends of a socket pair: `connection` on the loop, `raw` for the test to drive by hand.
struct SocketPair {
  IpcFileHandle here;
  IpcFileHandle there;

  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) ADD_FAILURE() << "socketpair failed";
    here.reset(fds[0]);
    there.reset(fds[1]);
  }
};

// A connection over one end of a fresh socket pair; the other end is left in `raw`.
inline IpcConnectionPtr pairedConnection(IpcLoop& loop, IpcFileHandle& raw, IpcLimits limits = {}) {
  SocketPair pair;
  auto peer = IpcPeer::ofSocket(pair.here.get());
  EXPECT_TRUE(peer.has_value());
  raw = std::move(pair.there);
  return IpcConnection::adopt(loop, std::move(pair.here), peer.value_or(IpcPeer{}), limits);
}

}  // namespace corvane::testing
