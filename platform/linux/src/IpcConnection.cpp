#include "corvane/platform/linux/IpcConnection.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "IpcLoopCore.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

// Room for every descriptor the kernel passes in one message (SCM_MAX_FD), so none is cut off.
constexpr std::size_t maxReceivedFiles = 253;
constexpr std::size_t readChunk = 64 * 1024;
// Reads and writes per wake-up before the loop turns to other connections.
constexpr int roundsPerTurn = 16;
constexpr std::size_t framesPerWrite = 64;

std::string describe(IpcCloseReason reason) {
  switch (reason) {
    case IpcCloseReason::closedHere: return "closed here";
    case IpcCloseReason::closedByPeer: return "closed by the peer";
    case IpcCloseReason::frameTooLarge: return "frame too large";
    case IpcCloseReason::garbledFrame: return "garbled frame";
    case IpcCloseReason::failed: return "failed";
  }
  return "closed";
}

}  // namespace

struct IpcConnection::Impl : std::enable_shared_from_this<Impl> {
  struct Outgoing {
    IpcFrameBytes bytes;
    std::size_t offset = 0;
    std::vector<IpcFileHandle> files;  // sent with the frame's first bytes, then let go
  };

  enum class State { created, started, closed };

  std::shared_ptr<IpcLoop::Core> core;
  asio::posix::stream_descriptor socket;
  const IpcPeer peer;
  const IpcLimits limits;
  const Logger log{"quillot.corvane", "ipc"};

  // Loop thread only.
  IpcFrameReader reader;
  Handlers handlers;
  bool handlersInstalled = false;

  // Any thread.
  std::atomic<bool> closeRequested{false};
  std::atomic<bool> startRequested{false};

  mutable std::mutex mutex;
  State state = State::created;
  IpcCloseReason closeReason = IpcCloseReason::closedHere;
  std::deque<Outgoing> queue;
  std::size_t queuedBytes = 0;
  bool flushScheduled = false;  // a flush is posted or waits for the socket to take more
  std::optional<std::uint64_t> enrolment;
  std::shared_ptr<const void> place;

  Impl(std::shared_ptr<IpcLoop::Core> loopCore, int fd, IpcPeer who, IpcLimits chosen)
      : core(std::move(loopCore)),
        socket(core->context, fd),
        peer(std::move(who)),
        limits(chosen),
        reader(chosen.maxFrameBytes, chosen.maxFilesPerFrame) {}

  std::string who() const { return "pid " + std::to_string(peer.pid); }

  // --- outgoing ---

  IpcSendStatus enqueue(IpcFrameBytes bytes, std::vector<IpcFileHandle> files) {
    std::lock_guard lock(mutex);
    if (state == State::closed || closeRequested.load()) return IpcSendStatus::closed;
    if (!queue.empty() &&
        (queue.size() >= limits.maxQueuedFrames || queuedBytes + bytes->size() > limits.maxQueuedBytes)) {
      return IpcSendStatus::queueFull;
    }
    queuedBytes += bytes->size();
    queue.push_back(Outgoing{std::move(bytes), 0, std::move(files)});
    if (state == State::started && !flushScheduled) {
      flushScheduled = core->post([self = shared_from_this()] { self->flush(); });
    }
    return IpcSendStatus::queued;
  }

  // Writes queued frames until the queue is empty or the socket is full.
  void flush() {
    for (int round = 0; round < roundsPerTurn; ++round) {
      std::array<iovec, framesPerWrite> parts{};
      std::size_t count = 0;
      std::vector<int> files;
      {
        std::lock_guard lock(mutex);
        if (state == State::closed || queue.empty()) {
          flushScheduled = false;
          return;
        }
        // Handles ride on their frame's first bytes, and the bytes sent with them must belong to
        // that frame alone: the receiver gives a read's handles to the frame its last byte is in.
        for (Outgoing& item : queue) {
          if (count == parts.size()) break;
          if (!item.files.empty()) {
            if (count > 0) break;
            for (const IpcFileHandle& file : item.files) files.push_back(file.get());
          }
          parts[count++] = iovec{const_cast<char*>(item.bytes->data()) + item.offset, item.bytes->size() - item.offset};
          if (!files.empty()) break;
        }
      }

      msghdr message{};
      message.msg_iov = parts.data();
      message.msg_iovlen = count;
      std::vector<char> control;
      if (!files.empty()) {
        control.assign(CMSG_SPACE(sizeof(int) * files.size()), 0);
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * files.size());
        std::memcpy(CMSG_DATA(header), files.data(), sizeof(int) * files.size());
      }
      const ssize_t sent = ::sendmsg(socket.native_handle(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0) {
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
          socket.async_wait(asio::posix::descriptor_base::wait_write,
                            [self = shared_from_this()](const asio::error_code& code) {
                              if (!code) self->flush();
                            });
          return;
        }
        if (error != EPIPE && error != ECONNRESET) {
          log.error("Sending to " + who() + " failed: " + std::generic_category().message(error) + ".");
        }
        finish(error == EPIPE || error == ECONNRESET ? IpcCloseReason::closedByPeer : IpcCloseReason::failed);
        return;
      }
      std::vector<Outgoing> done;
      {
        std::lock_guard lock(mutex);
        auto left = static_cast<std::size_t>(sent);
        if (!files.empty() && left > 0) {
          // The kernel holds its own references now; ours go (outside the lock).
          done.push_back(Outgoing{nullptr, 0, std::move(queue.front().files)});
          queue.front().files.clear();
        }
        while (left > 0 && !queue.empty()) {
          Outgoing& front = queue.front();
          const std::size_t rest = front.bytes->size() - front.offset;
          if (left < rest) {
            front.offset += left;
            break;
          }
          left -= rest;
          queuedBytes -= front.bytes->size();
          done.push_back(std::move(front));
          queue.pop_front();
        }
      }
    }
    // Let the other connections on the loop have a turn before writing more.
    if (!core->post([self = shared_from_this()] { self->flush(); })) {
      std::lock_guard lock(mutex);
      flushScheduled = false;
    }
  }

  // --- incoming ---

  void armRead() {
    socket.async_wait(asio::posix::descriptor_base::wait_read,
                      [self = shared_from_this()](const asio::error_code& code) {
                        if (code) {
                          if (code != asio::error::operation_aborted) self->finish(IpcCloseReason::failed);
                          return;
                        }
                        self->readable();
                      });
  }

  void readable() {
    for (int round = 0; round < roundsPerTurn; ++round) {
      if (isClosing()) return;
      std::span<char> room = reader.prepare(readChunk);
      iovec part{room.data(), room.size()};
      alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * maxReceivedFiles)> control{};
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control.data();
      message.msg_controllen = control.size();
      const ssize_t received = ::recvmsg(socket.native_handle(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
      if (received < 0) {
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) break;
        if (error != ECONNRESET) {
          log.error("Reading from " + who() + " failed: " + std::generic_category().message(error) + ".");
        }
        finish(error == ECONNRESET ? IpcCloseReason::closedByPeer : IpcCloseReason::failed);
        return;
      }
      std::vector<IpcFileHandle> files;
      for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t n = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < n; ++i) {
          int fd;
          std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
          files.emplace_back(fd);
        }
      }
      if (message.msg_flags & MSG_CTRUNC) {
        log.error("Closing the connection of " + who() + ": file handles it sent were cut off.");
        finish(IpcCloseReason::garbledFrame);
        return;
      }
      if (received == 0) {
        finish(IpcCloseReason::closedByPeer);
        return;
      }
      reader.commit(static_cast<std::size_t>(received), std::move(files));
      if (!deliverFrames()) return;
    }
    armRead();
  }

  // Hands every complete frame to the message callback; false once the connection is closing.
  bool deliverFrames() {
    while (true) {
      if (isClosing()) return false;
      auto next = reader.next();
      if (!next) {
        log.error("Closing the connection of " + who() + ": " + next.error().message);
        finish(next.error().kind == IpcFrameError::Kind::frameTooLarge ? IpcCloseReason::frameTooLarge
                                                                       : IpcCloseReason::garbledFrame);
        return false;
      }
      if (!*next) return true;
      try {
        if (handlers.message) handlers.message(std::move(**next));
      } catch (const std::exception& failure) {
        log.fault("Closing the connection of " + who() + ": its message handler failed: " + failure.what());
        finish(IpcCloseReason::failed);
        return false;
      }
    }
  }

  // --- lifecycle ---

  bool isClosing() const {
    if (closeRequested.load()) return true;
    std::lock_guard lock(mutex);
    return state == State::closed;
  }

  void begin(Handlers given) {
    handlers = std::move(given);
    handlersInstalled = true;
    bool closedAlready;
    {
      std::lock_guard lock(mutex);
      closedAlready = state == State::closed;
      if (!closedAlready && !queue.empty() && !flushScheduled) {
        flushScheduled = true;
        asio::post(core->context, [self = shared_from_this()] { self->flush(); });
      }
    }
    if (closedAlready) {
      reportClosed();
      return;
    }
    armRead();
  }

  // Closes the socket and drops what is queued; on the loop thread.
  void finish(IpcCloseReason reason) {
    std::deque<Outgoing> dropped;
    std::optional<std::uint64_t> enrolled;
    std::shared_ptr<const void> held;
    {
      std::lock_guard lock(mutex);
      if (state == State::closed) return;
      state = State::closed;
      closeReason = reason;
      dropped.swap(queue);
      queuedBytes = 0;
      enrolled = enrolment;
      enrolment.reset();
      held.swap(place);
    }
    asio::error_code ignored;
    socket.close(ignored);
    if (enrolled) core->withdraw(*enrolled);
    if (reason != IpcCloseReason::closedHere && reason != IpcCloseReason::closedByPeer) {
      log.info("Connection of " + who() + " ended: " + describe(reason) + ".");
    }
    if (handlersInstalled) reportClosed();
  }

  void reportClosed() {
    Handlers gone = std::move(handlers);
    handlers = {};
    IpcCloseReason reason;
    {
      std::lock_guard lock(mutex);
      reason = closeReason;
    }
    // The callbacks may hold whatever holds this connection; they go once the last one ran.
    if (gone.closed) gone.closed(reason);
  }

  // The closed callback never runs inside close(): it is queued, and nothing more is delivered.
  void requestClose() {
    if (closeRequested.exchange(true)) return;
    if (!core->post([self = shared_from_this()] { self->finish(IpcCloseReason::closedHere); })) {
      // The loop has stopped: its closers ran already, so only a connection made since is open.
      std::lock_guard lock(mutex);
      state = State::closed;
      queue.clear();
      queuedBytes = 0;
      place.reset();
    }
  }
};

std::shared_ptr<IpcConnection> IpcConnection::adopt(IpcLoop& loop, IpcFileHandle socket, IpcPeer peer,
                                                    IpcLimits limits) {
  return adopt(loop.core(), std::move(socket), std::move(peer), limits);
}

std::shared_ptr<IpcConnection> IpcConnection::adopt(const std::shared_ptr<IpcLoop::Core>& core, IpcFileHandle socket,
                                                    IpcPeer peer, IpcLimits limits, std::shared_ptr<const void> place) {
  const int fd = socket.release();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  auto impl = std::make_shared<Impl>(core, fd, std::move(peer), limits);
  impl->place = std::move(place);
  std::weak_ptr<Impl> weak = impl;
  auto enrolment = core->enrol([weak] {
    if (auto open = weak.lock()) open->requestClose();
  });
  if (enrolment) {
    impl->enrolment = *enrolment;
  } else {
    // Made while the loop closes: born closed.
    impl->closeRequested = true;
    impl->state = Impl::State::closed;
    impl->place.reset();
    asio::error_code ignored;
    impl->socket.close(ignored);
  }
  return std::shared_ptr<IpcConnection>(new IpcConnection(std::move(impl)));
}

IpcConnection::IpcConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

IpcConnection::~IpcConnection() {
  if (!impl_->startRequested.load()) impl_->requestClose();
}

const IpcPeer& IpcConnection::peer() const { return impl_->peer; }

void IpcConnection::start(Handlers handlers) {
  if (impl_->startRequested.exchange(true)) return;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->state == Impl::State::created) impl_->state = Impl::State::started;
  }
  auto given = std::make_shared<Handlers>(std::move(handlers));
  if (!impl_->core->post([impl = impl_, given] { impl->begin(std::move(*given)); })) {
    // No loop thread is left to report on: the connection closed when the loop stopped.
    if (given->closed) given->closed(IpcCloseReason::closedHere);
  }
}

IpcSendStatus IpcConnection::send(const json::Value& body, std::span<const int> files) {
  auto frame = encodeIpcFrame(body, impl_->limits.maxFrameBytes);
  if (!frame) return IpcSendStatus::invalid;
  return send(std::move(*frame), files);
}

IpcSendStatus IpcConnection::send(IpcFrameBytes frame, std::span<const int> files) {
  if (!frame || frame->size() < 4 || frame->size() - 4 > impl_->limits.maxFrameBytes ||
      files.size() > impl_->limits.maxFilesPerFrame) {
    return IpcSendStatus::invalid;
  }
  // A header that disagrees with its frame would garble everything after it on the stream.
  const auto* head = reinterpret_cast<const unsigned char*>(frame->data());
  const std::size_t length =
      (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) | (std::size_t{head[2]} << 8) | std::size_t{head[3]};
  if (length != frame->size() - 4) return IpcSendStatus::invalid;
  std::vector<IpcFileHandle> copies;
  copies.reserve(files.size());
  for (int fd : files) {
    auto copy = IpcFileHandle::duplicate(fd);
    if (!copy) return IpcSendStatus::invalid;
    copies.push_back(std::move(*copy));
  }
  return impl_->enqueue(std::move(frame), std::move(copies));
}

void IpcConnection::close() { impl_->requestClose(); }

bool IpcConnection::isOpen() const { return !impl_->isClosing(); }

std::size_t IpcConnection::queuedFrames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->queue.size();
}

}  // namespace corvane
