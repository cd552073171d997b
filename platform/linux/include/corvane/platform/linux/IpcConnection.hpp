#pragma once
// One end of an IPC connection: frames out through a capped queue, frames in through a callback,
// both on the connection's loop. Used by the server (from IpcListener) and the client (IpcClient).
//
// A started connection stays open until the peer leaves, a bad frame or a socket error ends it,
// or close() is called; dropping the pointer does not close it. A connection never started
// closes when its last pointer goes.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "corvane/platform/IpcFileHandle.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/linux/IpcFrame.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane {

struct IpcLimits {
  std::size_t maxFrameBytes = ipcMaxFrameBytes;
  std::size_t maxFilesPerFrame = ipcMaxFilesPerFrame;
  // The outgoing queue: a send that finds it this full is dropped at once, so a peer that stops
  // reading never holds up its sender. An empty queue always takes one frame.
  std::size_t maxQueuedFrames = 1000;
  std::size_t maxQueuedBytes = std::size_t{128} << 20;
};

enum class IpcSendStatus {
  queued,     // will be written in order after the frames queued before it
  queueFull,  // dropped: the peer is not reading fast enough
  closed,     // dropped: the connection is closing or closed
  invalid,    // dropped: not a JSON object, too large, too many files, or a bad descriptor
};

enum class IpcCloseReason {
  closedHere,     // close() on this end, or the loop stopped
  closedByPeer,   // the peer closed its end
  frameTooLarge,  // the peer sent a frame over the limit
  garbledFrame,   // the peer sent a frame that is not one JSON object, or stray file handles
  failed,         // a socket error, or a message callback threw
};

class IpcConnection {
 public:
  struct Handlers {
    // Each frame, in the order sent.
    std::function<void(IpcMessage)> message;
    // Exactly once, after the last message.
    std::function<void(IpcCloseReason)> closed;
  };

  // Takes a connected Unix stream socket. Peer is what the other end was found to be.
  static std::shared_ptr<IpcConnection> adopt(IpcLoop& loop, IpcFileHandle socket, IpcPeer peer, IpcLimits limits = {});
  // The same on a loop known by its core (the listener's, which may outlive its IpcLoop object).
  // `place` (the listener's admission of the peer's uid) is let go as soon as the connection
  // closes, not when the last holder of the object drops it.
  static std::shared_ptr<IpcConnection> adopt(const std::shared_ptr<IpcLoop::Core>& core, IpcFileHandle socket,
                                              IpcPeer peer, IpcLimits limits = {},
                                              std::shared_ptr<const void> place = {});
  ~IpcConnection();
  IpcConnection(const IpcConnection&) = delete;
  IpcConnection& operator=(const IpcConnection&) = delete;

  const IpcPeer& peer() const;

  // Begins reading and writing; callbacks run on the loop's thread. Later calls are ignored.
  // A connection that closed before it started reports that once started.
  void start(Handlers handlers);

  // From any thread. Frames queued before start() go out once it runs. `files` are duplicated
  // and travel with the frame (the caller keeps its own descriptors).
  IpcSendStatus send(const json::Value& body, std::span<const int> files = {});
  IpcSendStatus send(IpcFrameBytes frame, std::span<const int> files = {});

  // From any thread; frames still queued are dropped.
  void close();
  bool isOpen() const;
  std::size_t queuedFrames() const;

  struct Impl;

 private:
  explicit IpcConnection(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

using IpcConnectionPtr = std::shared_ptr<IpcConnection>;

}  // namespace corvane
