#pragma once
// The DNS helper's service "quillot.corvane.dnshelper" on the project's IPC: the hosts requests
// (applyHosts:withReply:, listHostsBackupsWithReply:, restoreHostsBackup:expectedDigest:withReply:)
// and the resolver ones (applyResolver:withReply:, restoreOriginalDNSWithReply:,
// fetchWatchdogStatusWithReply:), each run on the work strand in arrival order; helloWithReply:
// is answered at once. Every peer that has sent a request gets the watchdog's switches as the
// event watchdogChanged: until it leaves. Peers are checked as the filter checks its own: a uid
// of root or the machine's owner, the application's code (identity manifest), a vouched process.
// The hosts file names hosts for every user of the computer, and the resolvers answer every user's
// lookups: a change of either (applyHosts, restoreHostsBackup, applyResolver, restoreOriginalDNS)
// from a peer that is not root also passes the authorization check for the peer's process, and is
// refused with a sentence without it. A connection's requests are served
// in the order sent, so a change waiting for its answer holds back those after it.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <vector>

#include "corvane/dnshelper/DNSHelperService.hpp"
#include "corvane/dnshelper/HostsStore.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcessVouching.hpp"
#include "corvane/platform/linux/CheckedIpcService.hpp"

namespace corvane {

inline constexpr const char* dnsHelperServiceName = "quillot.corvane.dnshelper";
inline constexpr const char* watchdogChangedEvent = "watchdogChanged:";

class DNSHelperServer final : public std::enable_shared_from_this<DNSHelperServer> {
 public:
  using WorkStrand = std::function<void(std::function<void()>)>;

  struct Options {
    // Required; used only on the strand.
    HostsStore* hosts = nullptr;
    DNSHelperService* resolver = nullptr;
    // Required.
    WorkStrand strand;
    // The time that names backups; the wall clock by default.
    std::function<Date()> now;
    CodeIdentitySourcePtr identities;
    ProcessVouchingPtr vouching;
    std::function<bool(std::uint32_t)> allowsPeerUID;
    // Asked about hosts and resolver changes; without one, a peer that is not root changes nothing.
    AuthorizationCheckPtr authorization;
    std::string serviceName = dnsHelperServiceName;
  };

  // Throws std::invalid_argument without a store, a resolver service or a strand.
  static std::shared_ptr<DNSHelperServer> create(Options options);
  ~DNSHelperServer();

  std::expected<void, IpcError> start();
  void stop();

  // Sends the status to every client still connected; from any thread.
  void broadcast(const WatchdogStatus& status);

 private:
  explicit DNSHelperServer(Options options);
  void serve(const IpcConnectionPtr& connection, const json::Value& frame);
  void serveInOrder(const IpcConnectionPtr& connection, const json::Value& frame);

  const Logger log_{"quillot.corvane.dnshelper", "xpc"};
  Options options_;
  std::shared_ptr<CheckedIpcService> ipc_;
  std::mutex lock_;
  // Those that sent a request, in the order they first did; closed ones leave at the next send.
  std::vector<std::weak_ptr<IpcConnection>> clients_;
};

}  // namespace corvane
