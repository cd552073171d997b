#pragma once
// The server side of an IPC service: a Unix stream socket in the run folder, each accepted
// connection handed over with its peer's credentials before any of its frames is read.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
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
                                                                      IpcAdmissionPtr admission = nullptr);
  // The socket's folder is created (0755) when missing and must be a real folder of this user's
  // (root's, when running as root) that others cannot write. A stale socket is replaced; one that
  // a running server still answers on, or a file that is not a socket, is left alone and refused.
  // With an admission, each connection is first judged by its peer's uid alone, on the loop: a
  // refused one is closed before its process is looked at or the handler hears of it, and the
  // backlog is the admission's; without one every connection reaches the handler.
  static std::expected<std::unique_ptr<IpcListener>, IpcError> listenAt(IpcLoop& loop, std::filesystem::path socketPath,
                                                                        AcceptHandler onAccept, IpcLimits limits = {},
                                                                        IpcAdmissionPtr admission = nullptr);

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
