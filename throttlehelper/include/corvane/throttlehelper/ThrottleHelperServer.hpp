#pragma once
// The throttle helper's service "quillot.corvane.throttle" on the project's IPC: one listener,
// each peer checked as the filter checks its own (a uid of root or the machine's owner, the code
// it runs named in the identity manifest as the application or the throttle client, a process
// that can be vouched for), then its requests served. helloWithReply: is answered on the loop at
// once; every other request runs on the work strand, one at a time, and is answered once. A plan
// that slows what the plan in force did not (ThrottleReach) slows other users' traffic too: from a
// peer that is not root it also passes the authorization check for the peer's process, and is
// refused with a sentence without it. A connection's requests are served in the order sent.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/IpcError.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProcessVouching.hpp"
#include "corvane/platform/linux/CheckedIpcService.hpp"
#include "corvane/throttlehelper/ThrottleHelperService.hpp"
#include "corvane/throttlehelper/ThrottleRequest.hpp"

namespace corvane {

// Whether the code identity is one the throttle service serves: the application or the
// throttle client, signed by the product's team.
bool isThrottleClient(const CodeIdentity& code);

class ThrottleHelperServer final : public std::enable_shared_from_this<ThrottleHelperServer> {
 public:
  // Runs a task on the work strand, in order.
  using WorkStrand = std::function<void(std::function<void()>)>;

  struct Options {
    // Required; used only on the strand.
    ThrottleHelperService* service = nullptr;
    // Required.
    WorkStrand strand;
    // By default this machine's processes with the manifest of $CORVANE_ETC_DIR.
    CodeIdentitySourcePtr identities;
    // By default through /proc, trusting only root's files.
    ProcessVouchingPtr vouching;
    // By default root or the owner of filter.json, read at each acceptance.
    std::function<bool(std::uint32_t)> allowsPeerUID;
    // Asked about plans that slow more; without one, a peer that is not root applies none of them.
    AuthorizationCheckPtr authorization;
    std::string serviceName = throttleServiceName;
  };

  // Throws std::invalid_argument without a service or a strand.
  static std::shared_ptr<ThrottleHelperServer> create(Options options);
  ~ThrottleHelperServer();

  std::expected<void, IpcError> start();
  // Closes the listener and every connection.
  void stop();

 private:
  explicit ThrottleHelperServer(Options options);
  void serve(const IpcConnectionPtr& connection, const json::Value& frame);
  void serveInOrder(const IpcConnectionPtr& connection, const json::Value& frame);
  // On the strand, with the connection held: the plan applied at once when it slows nothing more
  // than the plan in force, else once authorized, and only while that plan is still in force.
  void applyJudged(const IpcConnectionPtr& connection, ThrottlePlan plan, std::function<void(json::Value)> answer);

  const Logger log_{"quillot.corvane.throttle", "xpc"};
  Options options_;
  std::shared_ptr<CheckedIpcService> ipc_;
};

}  // namespace corvane
