#pragma once
// The server side of an IPC service: a Unix stream socket in the run folder, each accepted
// connection handed over with its peer's credentials before any of its frames is read.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/linux/IpcAdmission.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane {

class IpcListener {
 public:
  // Runs on the loop's thread with a connection not yet started: the server looks at peer(),
  // then starts it or closes it (or drops it, which closes it).
  using AcceptHandler = std::function<void(IpcConnectionPtr)>;

  // Listens on the socket of `service` (paths::serviceSocket).
  static std::expected<std::unique_ptr<IpcListener>, IpcError> listen(IpcLoop& loop, std::string_view service,
                                                                      AcceptHandler onAccept, IpcLimits limits = {},
                                                                      IpcAdmissionPtr admission = nullptr,
                                                                      std::optional<gid_t> clientGroup = std::nullopt);
  // The socket's folder is created (0755) when missing and must be a real folder of this user's
  // (root's, when running as root) that others cannot write. A stale socket is replaced; one that
  // a running server still answers on, or a file that is not a socket, is left alone and refused.
  // With an admission, each connection is first judged by its peer's uid alone, on the loop: a
  // refused one is closed before its process is looked at or the handler hears of it, and the
  // backlog is the admission's; without one every connection reaches the handler.
  // Only the socket's owner (this user), root and, when `clientGroup` is given, that group's
  // holders may connect (the socket is 0660 with that group, else 0600): the kernel refuses
  // everyone else's connect() with EACCES, before it takes a place in the backlog. A group the
  // socket cannot be given (this process neither holds it nor may change a file's group) leaves
  // it 0600, and the log says why.
  static std::expected<std::unique_ptr<IpcListener>, IpcError> listenAt(
      IpcLoop& loop, std::filesystem::path socketPath, AcceptHandler onAccept, IpcLimits limits = {},
      IpcAdmissionPtr admission = nullptr, std::optional<gid_t> clientGroup = std::nullopt);

  // Stops accepting and removes the socket file; accepted connections stay open. No accept
  // callback runs after this returns.
  ~IpcListener();
  IpcListener(const IpcListener&) = delete;
  IpcListener& operator=(const IpcListener&) = delete;

  const std::filesystem::path& socketPath() const;

  struct State;

 private:
  explicit IpcListener(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace corvane
