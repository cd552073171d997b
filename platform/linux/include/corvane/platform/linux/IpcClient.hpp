#pragma once
// The client side of an IPC service: connects by service name and checks who answered.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string_view>

#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane {

class IpcClient {
 public:
  // Connections run on `loop`, which must outlive this client. In production the policy is
  // IpcPeerPolicy::rootServer(installed executable); tests allow their own uid.
  IpcClient(IpcLoop& loop, IpcPeerPolicy serverPolicy, IpcLimits limits = {});

  // How long a connect waits, on the calling thread, for a place in a server's full backlog.
  static constexpr std::chrono::milliseconds fullBacklogPatience{1500};

  // Connects to the socket of `service` (paths::serviceSocket). The connection is not started.
  std::expected<IpcConnectionPtr, IpcError> connect(std::string_view service) const;
  // Refused unless the socket's folder belongs to one of the policy's uids and others cannot
  // write it, and the server passes the policy.
  std::expected<IpcConnectionPtr, IpcError> connectAt(const std::filesystem::path& socketPath) const;

 private:
  IpcLoop& loop_;
  IpcPeerPolicy policy_;
  IpcLimits limits_;
};

}  // namespace corvane
