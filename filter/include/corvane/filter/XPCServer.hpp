#pragma once
// The filter's service for its clients, the application and corvanectl: one listener on the
// filter's socket, a role fixed for each accepted peer from the code it runs (its executable's
// identity, and a process the filter can vouch for: ProcessVouching.hpp), every request of
// FilterXPCProtocol served by role and settings, and the events of AppXPCProtocol sent to the
// registered clients (XPCClients) without ever waiting for one.
//
// Who may connect, and as what, is FilterAdmission's (filter/src/FilterAdmission.hpp); the requests
// of each accepted connection are FilterRequestDispatch's (filter/src/FilterRequestDispatch.hpp).
// This class is the edge around them: the listeners, the loop and the queues, the open connections
// and the check-in connection.
//
// The service is the filter's edge: each request is decoded here once, through the protocol's
// schema, into its typed record (FilterCall.hpp), and each answer is encoded here; the provider,
// the prompt service and the Inspector see records only. A request whose arguments do not decode
// gets its neutral reply, after the permission check it would have had.
//
// The service's loop thread only reads and writes frames. Accepting a peer, serving its requests
// and handling its end run in arrival order on the service's serial request queue; blocklist work
// (index installs, tracker lists compiled into an index) runs on a queue of its own, so that it
// holds up no other reply, prompt answer or event. Every reply is posted back to the loop, once.
// `lock_` guards the listeners, the connections and the check-in connection; it is never held
// while sending, nor while the provider, the prompt service, the watchdog or the Inspector is
// called.
//
// A change that weakens protection (ProtectionWeakening.hpp), asked by a peer other than root, is
// applied only once the authorization check allows the peer's process: the queue goes on serving
// meanwhile, and the request's reply is sent when the answer has come and the change, if allowed,
// is applied on the request queue. A connection closed first gets no reply and no change. Prompt
// answers are never checked.
//
// A root peer that runs neither the application nor corvanectl is accepted for one thing only: a
// settings update whose update lock ends later than the one in force (or where none is) sets that
// lock and nothing else of it; every other request it makes gets its neutral reply.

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

#include "corvane/filter/InspectorProviding.hpp"
#include "corvane/filter/PromptService.hpp"
#include "corvane/filter/ProtectionWeakening.hpp"
#include "corvane/filter/RulesProviding.hpp"
#include "corvane/filter/VPNProfileConsent.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/filter/XPCClients.hpp"
#include "corvane/platform/AuthorizationCheck.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcessVouching.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/platform/linux/CheckedIpcService.hpp"
#include "corvane/platform/linux/ClientGroup.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/platform/linux/ProcessLineage.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"

namespace corvane {

class FilterAdmission;
class FilterRequestDispatch;
class OwnReturnsReader;

class XPCServer final : public std::enable_shared_from_this<XPCServer> {
 public:
  struct Options {
    // Required.
    RulesProvidingPtr provider;
    // The registered clients, shared with the prompt exchange and the event sink; a list of the
    // server's own over the provider, processes and clock when empty.
    XPCClientsPtr clients;
    // Open prompts re-sent to registering clients, answers, and the flows dropped once nobody can
    // answer; without it no prompt is ever open and answers change nothing.
    PromptServicePtr prompts;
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
    // The version of the product's package as the package manager's records have it installed;
    // none when not installed or unreadable. Equal to filterVersion, no update is midway, so an
    // update lock's lift weakens nothing and asks no password. Read at each lift judged.
    std::function<std::optional<std::string>()> installedPackageVersion;
    // NetworkManager's VPN profiles, read when the application's settings add servers for the kill
    // switch to let through: a server of a profile consented to once (vpnConsent) passes unasked.
    // Without either, or with no reading, every server added asks.
    std::function<std::optional<VPNProfiles>()> vpnProfiles;
    VPNProfileConsentPtr vpnConsent;
    // Where the default routes run now, read by the filter itself: when a change would lift the
    // kill switch's block or give back the default verdict a Wi-Fi tightening replaced (returns to
    // what the owner set, which ask nothing: ProtectionWeakening.hpp), and when one tightens the
    // default verdict. None, or no reading: no change counts as such a return.
    std::function<std::optional<DefaultRoutePath>()> defaultRoutePath;
    // filterServiceNameOrDefault(nullopt) when absent.
    std::optional<std::string> serviceName;
    // The filter's bundle version: when it is dotted digits, the service is also listened on under
    // the versioned name that clients of the same build try first (filterServiceNameCandidates).
    std::optional<std::string> buildVersion;
    // Whether a peer's uid may connect at all; by default root or the owner of filter.json,
    // read at each acceptance.
    std::function<bool(std::uint32_t peerUID)> allowsPeerUID;
    // Connections one uid may hold open at once, over every name listened on.
    std::size_t connectionsPerUID = IpcAdmission::defaultPerUID;
    // The group a peer must have connected with for the app or cli role; by default resolved
    // once, at creation (ClientGroup::resolve).
    std::optional<ClientGroup> clientGroup;
    // Whether the application's local-network scan from the peer's process would pass unasked
    // (the kernel's connect record runs and covers it), told in each check-in's reply; no when
    // empty.
    std::function<bool(const IpcPeer& peer)> lanScanPasses;
    ClockPtr clock;
  };

  // Throws std::invalid_argument without a provider, an authorization check or a clock.
  static std::shared_ptr<XPCServer> create(Options options);

  // Lets the work under way finish, drops what waits, and closes every connection.
  ~XPCServer();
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

  // The registered clients, which events and prompts go to.
  XPCClients& clients() const { return *options_.clients; }

 private:
  // The requests of each connection reach the service through what is below: its options, log,
  // queues and check-in connection, and the admission for registering and vouching.
  friend class FilterRequestDispatch;

  explicit XPCServer(Options options);

  // On the request queue: admitted, the connection's requests are dispatched; refused, it is closed.
  void acceptConnection(IpcConnectionPtr connection);
  void clientDisconnected(const IpcConnection* connection);
  void noteCheckIn(const IpcConnection* connection);
  // Whether this check-in connection was cleared.
  bool clearCheckIn(const IpcConnection* connection);
  WatchdogPtr watchdog() const;

  const Logger log_{"quillot.corvane.filter", "xpc"};
  Options options_;
  // What tells a return to the owner's settings from a weakening; shared with the judgements.
  std::shared_ptr<OwnReturnsReader> returns_;
  std::unique_ptr<FilterAdmission> admission_;
  std::vector<std::string> serviceNames_;
  std::unique_ptr<IpcLoop> loop_;
  // Shared with the answers of the authorization check, which come back through it.
  std::shared_ptr<ThreadScheduler> requests_;
  std::unique_ptr<ThreadScheduler> blocklistWork_;

  std::mutex lock_;
  std::vector<std::unique_ptr<IpcListener>> listeners_;
  // Every accepted connection until it ends, registered or not; their handlers hold them weakly.
  std::map<const IpcConnection*, IpcConnectionPtr> connections_;
  const IpcConnection* appConnection_ = nullptr;
};

using XPCServerPtr = std::shared_ptr<XPCServer>;

}  // namespace corvane
