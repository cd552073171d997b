#pragma once
// The guard's service "quillot.corvane.guard" on the project's IPC, each peer checked as the
// filter checks its own (root or the machine's owner, the application or corvanectl of the
// product's team by the identity manifest, the client group at connect, a process that can be
// vouched for). registerWithReply: makes the connection one that receives the pushes:
// guardEvents: (a batch, oldest first) and guardStatus:. A new configuration that lets through
// more than the one in force (GuardConfigChange) passes the authorization check for a peer that
// is not root and is answered false without it. Every request gets exactly one reply; a
// connection's changes keep the order they were sent in.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "corvane/platform/AuthorizationCheck.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcessVouching.hpp"
#include "corvane/platform/linux/CheckedIpcService.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

inline constexpr std::string_view guardServiceName = "quillot.corvane.guard";

// The application and corvanectl, signed by the product's team.
bool isGuardClient(const CodeIdentity& code);

class GuardServer final : public std::enable_shared_from_this<GuardServer> {
 public:
  struct Options {
    // Required: what the guard does now, and taking a new mode and rules (stored and in force
    // when it returns; false when it could not be stored, and then nothing changed).
    std::function<GuardStatus()> status;
    std::function<GuardConfig()> config;
    std::function<bool(const GuardConfig&)> apply;
    // Required: the guard's recent launches, newest first.
    std::function<std::vector<GuardEvent>()> recentEvents;
    CodeIdentitySourcePtr identities;
    ProcessVouchingPtr vouching;
    std::function<bool(std::uint32_t)> allowsPeerUID;
    AuthorizationCheckPtr authorization;
    std::optional<ClientGroup> clientGroup;
    std::string serviceName = std::string(guardServiceName);
  };

  // Throws std::invalid_argument without the required functions.
  static std::shared_ptr<GuardServer> create(Options options);
  ~GuardServer();

  std::expected<void, IpcError> start();
  void stop();

  // Sends a batch (oldest first), then the status, to every registered client; nothing for an
  // empty batch.
  void pushEvents(const std::vector<GuardEvent>& batch);
  void pushStatus();

 private:
  explicit GuardServer(Options options);
  void serve(const IpcConnectionPtr& connection, const json::Value& frame);
  void update(const IpcConnectionPtr& connection, std::int64_t id, const json::Value& args);
  void sendToClients(const json::Value& frame);

  const Logger log_{"quillot.corvane.guard", "xpc"};
  Options options_;
  std::shared_ptr<CheckedIpcService> ipc_;
  std::mutex clientsLock_;
  std::vector<std::weak_ptr<IpcConnection>> clients_;
};

}  // namespace corvane
