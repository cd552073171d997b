#pragma once
// The filter's service for its clients, the application and corvanectl: one listener on the
// filter's socket, a role fixed for each accepted peer from the code it runs (its executable's
// identity, and a process the filter can vouch for: ProcessVouching.hpp), every request of
// FilterXPCProtocol served by role and settings, and the events of AppXPCProtocol sent to the
// registered clients without ever waiting for one.
//
// The service's loop thread only reads and writes frames. Accepting a peer, serving its requests
// and handling its end run in arrival order on the service's serial request queue; blocklist work
// (index installs, tracker lists compiled into an index) runs on a queue of its own, so that it
// holds up no other reply, prompt answer or event. Every reply is posted back to the loop, once.
// `lock_` guards the client list, the connections, the check-in connection and the prompt owners;
// it is never held while sending, nor while the provider, the watchdog or the Inspector is called.
//
// A change that weakens protection (ProtectionWeakening.hpp), asked by a peer other than root, is
// applied only once the authorization check allows the peer's process: the queue goes on serving
// meanwhile, and the request's reply is sent when the answer has come and the change, if allowed,
// is applied on the request queue. A connection closed first gets no reply and no change. Prompt
// answers are never checked.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/filter/EventClients.hpp"
#include "corvane/filter/InspectorProviding.hpp"
#include "corvane/filter/PromptClients.hpp"
#include "corvane/filter/RulesProviding.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/platform/AuthorizationCheck.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/ProcessLineage.hpp"
#include "corvane/platform/ProcessVouching.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {

// The machine owner's uid from "<etcDirectory>/filter.json" ({"ownerUID": n}); none when the
// file is missing, unreadable, not guarded (owned by root or this process's user and writable by
// nobody else) or without a valid uid.
std::optional<std::uint32_t> readFilterOwnerUID(const std::filesystem::path& etcDirectory);

class XPCServer final : public EventClients, public PromptClients, public std::enable_shared_from_this<XPCServer> {
 public:
  struct Options {
    // Required.
    RulesProvidingPtr provider;
    // Required: asked whether a peer's process may make a change that weakens protection.
    AuthorizationCheckPtr authorization;
    // Who a peer is; by default this machine's processes with the manifest of $CORVANE_ETC_DIR.
    CodeIdentitySourcePtr identities;
    // Whether the code a peer's process runs can be vouched for, which a role needs on top of the
    // peer's identity; by default through /proc, trusting only root's files.
    ProcessVouchingPtr vouching;
    // The processes as they are, for the rule of corvanectl's prompt answers; by default /proc.
    ProcessTablePtr processes;
    // The watchdog told of check-ins, goodbyes and lost check-in connections; none is told when
    // empty.
    WatchdogPtr watchdog;
    // Without it every Inspector request gets its neutral reply.
    InspectorProvidingPtr inspector;
    // The filter's build, answered to fetchFilterVersionWithReply:.
    std::string filterVersion;
    // filterMachServiceName(nullopt) when absent.
    std::optional<std::string> serviceName;
    // The filter's bundle version: when it is dotted digits, the service is also listened on under
    // the versioned name that clients of the same build try first (filterServiceNameCandidates).
    std::optional<std::string> bundleVersion;
    // Whether a peer's uid may connect at all; by default root or the owner of filter.json,
    // read at each acceptance.
    std::function<bool(std::uint32_t peerUID)> allowsPeerUID;
    ClockPtr clock;
  };

  // Throws std::invalid_argument without a provider, an authorization check or a clock.
  static std::shared_ptr<XPCServer> create(Options options);

  // Lets the work under way finish, drops what waits, and closes every connection.
  ~XPCServer() override;
  XPCServer(const XPCServer&) = delete;
  XPCServer& operator=(const XPCServer&) = delete;

  // Opens the listeners on paths::serviceSocket of each service name; a second call does nothing.
  std::expected<void, IpcError> start();
  // Closes the listener and every connection before it returns, so the service's socket is free
  // for another server at once; a request under way may keep this object alive a little longer.
  void stop();
  const std::string& serviceName() const { return serviceNames_.back(); }
  // Every name listened on, the versioned one first.
  const std::vector<std::string>& serviceNames() const { return serviceNames_; }

  // Pushes of AppXPCProtocol, each with its one JSON argument, to every registered client.
  void flowEvent(const json::Value& data);
  void dnsActivity(const json::Value& data);
  void rulesChanged(const json::Value& data);
  void trafficSnapshot(const json::Value& data);
  // Sends the PromptRequest to every registered client and notes its program for the check of
  // its answer; false, and nothing sent, when no registered client may answer.
  bool promptRequest(const json::Value& data);
  // An app client is registered, or a cli client while answerPromptsFromCLI is on.
  bool anyClientMayAnswer();
  bool hasAppClient();

  // PromptClients, for the prompt exchange.
  bool anyoneCanAnswer() override { return anyClientMayAnswer(); }
  bool anyAppClientRegistered() override { return hasAppClient(); }
  bool sendPrompt(const PromptRequest& request, const json::Value& payload) override;
  void sendRulesChanged(const json::Value& rules) override { rulesChanged(rules); }

  // EventClients, for the event sink.
  std::size_t registeredClientCount() override;
  void broadcast(AppEvent event, const json::Value& payload) override;

  struct Client;
  class ClientHandler;

 private:
  struct PromptOwner {
    std::int32_t pid = 0;
    Date deadline;
    // The asking process when the prompt went out; none when it could not be looked at then.
    std::optional<ProcessLineage> asker;
  };

  explicit XPCServer(Options options);

  void acceptConnection(IpcConnectionPtr connection);
  std::optional<XPCClientRole> clientRole(const IpcConnection& connection);
  bool allowsUID(std::uint32_t uid) const;
  bool registerClient(const IpcConnectionPtr& connection, XPCClientRole role, std::int32_t pid);
  void clientDisconnected(const IpcConnection* connection);
  void send(AppEvent event, const json::Value& data);
  void noteCheckIn(const IpcConnection* connection);
  // Whether this check-in connection was cleared.
  bool clearCheckIn(const IpcConnection* connection);
  void notePromptOwner(const PromptRequest& request);
  std::optional<PromptOwner> promptOwner(const Uuid& id);
  void forgetPromptOwner(const Uuid& id);
  WatchdogPtr watchdog() const;

  const Logger log_{"quillot.corvane.filter", "xpc"};
  Options options_;
  std::vector<std::string> serviceNames_;
  std::unique_ptr<IpcLoop> loop_;
  // Shared with the answers of the authorization check, which come back through it.
  std::shared_ptr<ThreadScheduler> requests_;
  std::unique_ptr<ThreadScheduler> blocklistWork_;

  std::mutex lock_;
  std::vector<std::unique_ptr<IpcListener>> listeners_;
  std::vector<std::shared_ptr<Client>> clients_;
  // Every accepted connection until it ends, registered or not; their handlers hold them weakly.
  std::map<const IpcConnection*, IpcConnectionPtr> connections_;
  const IpcConnection* appConnection_ = nullptr;
  std::map<Uuid, PromptOwner> promptOwners_;
};

using XPCServerPtr = std::shared_ptr<XPCServer>;

}  // namespace corvane
