#pragma once
// A root helper's service on the project's IPC: one listener, and each peer checked as the filter
// checks its own before any of its frames is served: a uid of root or the machine's owner, the
// code it runs admitted by the helper (named in the identity manifest), the group corvane-client
// at connect (ClientGroup), a process that can be vouched for. A refused peer is closed unanswered and logged.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcessVouching.hpp"
#include "corvane/platform/linux/ClientGroup.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane {

// The machine owner's uid from "<etcDirectory>/filter.json", read as the filter reads it; none
// when the file is missing, not guarded (root's or this process's own, writable by no one else)
// or without a valid uid.
std::optional<std::uint32_t> readOwnerUID(const std::filesystem::path& etcDirectory);

class CheckedIpcService final : public std::enable_shared_from_this<CheckedIpcService> {
 public:
  struct Options {
    std::string serviceName;
    // The IPC loop thread's name.
    std::string loopName;
    // The log's subsystem ("quillot.corvane.throttle").
    std::string logSubsystem;
    // Required: whether the code the peer runs is a client of this service.
    std::function<bool(const CodeIdentity&)> admits;
    // Required: one frame of an admitted peer, on the IPC loop.
    std::function<void(const IpcConnectionPtr& connection, const json::Value& frame)> serve;
    // By default this machine's processes with the manifest of $CORVANE_ETC_DIR.
    CodeIdentitySourcePtr identities;
    // By default through /proc, trusting only root's files.
    ProcessVouchingPtr vouching;
    // By default root or the owner of filter.json, read at each acceptance.
    std::function<bool(std::uint32_t)> allowsPeerUID;
    // The group a peer must have connected with, as the filter's app and cli roles need; by
    // default resolved once, at creation (ClientGroup::resolve).
    std::optional<ClientGroup> clientGroup;
  };

  // Throws std::invalid_argument without `admits` or `serve`.
  static std::shared_ptr<CheckedIpcService> create(Options options);
  ~CheckedIpcService();

  std::expected<void, IpcError> start();
  // Closes the listener and every connection.
  void stop();

  // Sends `reply` as the answer to request `id`.
  static void answer(IpcConnection& connection, std::int64_t id, json::Value reply);

 private:
  explicit CheckedIpcService(Options options);
  void accept(IpcConnectionPtr connection);
  std::optional<std::string> refusal(const IpcConnection& connection) const;

  Options options_;
  const Logger log_;
  std::unique_ptr<IpcLoop> loop_;
  std::mutex lock_;
  std::unique_ptr<IpcListener> listener_;
  std::map<const IpcConnection*, IpcConnectionPtr> connections_;
};

}  // namespace corvane
