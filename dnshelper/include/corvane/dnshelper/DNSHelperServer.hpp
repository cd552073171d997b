#pragma once
// The DNS helper's service "quillot.corvane.dnshelper" on the project's IPC, so far for the
// hosts requests: applyHosts:withReply:, listHostsBackupsWithReply: and
// restoreHostsBackup:expectedDigest:withReply:, each run on the work strand in arrival order;
// helloWithReply: is answered at once. Peers are checked as the filter checks its own: a uid of
// root or the machine's owner, the application's code (identity manifest), a vouched process.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "corvane/dnshelper/HostsStore.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcessVouching.hpp"
#include "corvane/platform/linux/CheckedIpcService.hpp"

namespace corvane {

inline constexpr const char* dnsHelperServiceName = "quillot.corvane.dnshelper";

class DNSHelperServer final : public std::enable_shared_from_this<DNSHelperServer> {
 public:
  using WorkStrand = std::function<void(std::function<void()>)>;

  struct Options {
    // Required; used only on the strand.
    HostsStore* hosts = nullptr;
    // Required.
    WorkStrand strand;
    // The time that names backups; the wall clock by default.
    std::function<Date()> now;
    CodeIdentitySourcePtr identities;
    ProcessVouchingPtr vouching;
    std::function<bool(std::uint32_t)> allowsPeerUID;
    std::string serviceName = dnsHelperServiceName;
  };

  // Throws std::invalid_argument without a store or a strand.
  static std::shared_ptr<DNSHelperServer> create(Options options);
  ~DNSHelperServer();

  std::expected<void, IpcError> start();
  void stop();

 private:
  explicit DNSHelperServer(Options options);
  void serve(const IpcConnectionPtr& connection, const json::Value& frame);

  const Logger log_{"quillot.corvane.dnshelper", "xpc"};
  Options options_;
  std::shared_ptr<CheckedIpcService> ipc_;
};

}  // namespace corvane
