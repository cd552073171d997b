#include "corvane/filter/XPCServer.hpp"

#include <stdexcept>
#include <utility>

#include "FilterAdmission.hpp"
#include "FilterRequestDispatch.hpp"
#include "SettingsJudgement.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcProcessTable.hpp"
#include "corvane/platform/linux/ProcProcessVouching.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane {

std::shared_ptr<XPCServer> XPCServer::create(Options options) {
  if (!options.provider) throw std::invalid_argument("The filter's XPC service needs a rules provider.");
  if (!options.authorization) {
    throw std::invalid_argument(
        "The filter's XPC service needs an authorization check for changes that weaken protection.");
  }
  if (!options.clock) throw std::invalid_argument("The filter's XPC service needs a clock.");
  return std::shared_ptr<XPCServer>(new XPCServer(std::move(options)));
}

XPCServer::XPCServer(Options options) : options_(std::move(options)) {
  returns_ = std::make_shared<OwnReturnsReader>(options_.defaultRoutePath, options_.vpnProfiles);
  if (!options_.identities) options_.identities = std::make_shared<ProcCodeIdentitySource>();
  if (!options_.vouching) options_.vouching = std::make_shared<ProcProcessVouching>();
  if (!options_.processes) options_.processes = std::make_shared<ProcProcessTable>();
  if (!options_.clients) {
    options_.clients =
        std::make_shared<XPCClients>(XPCClients::Options{options_.provider, options_.processes, options_.clock});
  }
  admission_ = std::make_unique<FilterAdmission>(FilterAdmission::Options{
      options_.allowsPeerUID, options_.connectionsPerUID, options_.identities, options_.vouching, options_.processes,
      std::move(options_.clientGroup), options_.clients});
  const std::string plain = options_.serviceName ? *options_.serviceName : filterServiceNameOrDefault(std::nullopt);
  if (options_.buildVersion && isDottedDigits(*options_.buildVersion)) {
    serviceNames_.push_back(plain + "." + *options_.buildVersion);
  }
  serviceNames_.push_back(plain);
  loop_ = std::make_unique<IpcLoop>("quillot.corvane.filter.xpc");
  requests_ = std::make_shared<ThreadScheduler>("quillot.corvane.filter.xpc.requests");
  blocklistWork_ = std::make_unique<ThreadScheduler>("quillot.corvane.filter.xpc.blocklist");
}

XPCServer::~XPCServer() {
  blocklistWork_.reset();
  requests_.reset();
  stop();
  loop_.reset();
}

void XPCServer::stop() {
  std::vector<std::unique_ptr<IpcListener>> listeners;
  std::map<const IpcConnection*, IpcConnectionPtr> connections;
  {
    std::lock_guard guard(lock_);
    listeners = std::move(listeners_);
    connections = std::move(connections_);
  }
  options_.clients->clear();
  listeners.clear();
  for (const auto& entry : connections) entry.second->close();
}

std::expected<void, IpcError> XPCServer::start() {
  {
    std::lock_guard guard(lock_);
    if (!listeners_.empty()) return {};
  }
  std::weak_ptr<XPCServer> weak = weak_from_this();
  std::vector<std::unique_ptr<IpcListener>> listeners;
  // Only root and the client group reach the socket (the kernel refuses everyone else's connect),
  // a uid that may hold no role is closed on the loop as it is accepted, before the peer checks
  // below and behind no other work, and each uid's open connections are capped: another user's
  // flood of connects never fills the backlog nor the filter's descriptors.
  const IpcAdmissionPtr admission = admission_->listenerAdmission(log_);
  for (const std::string& name : serviceNames_) {
    // The peer checks read files (the owner's, the peer's executable): not on the loop.
    auto listener = IpcListener::listen(
        *loop_, name,
        [weak](IpcConnectionPtr connection) {
          if (auto server = weak.lock()) {
            server->requests_->post([weak, connection] {
              if (auto current = weak.lock()) current->acceptConnection(connection);
            });
          }
        },
        {}, admission, admission_->socketGroup());
    if (!listener) {
      log_.error("listening on " + name + " failed: " + listener.error().message);
      return std::unexpected(listener.error());
    }
    listeners.push_back(std::move(*listener));
  }
  {
    std::lock_guard guard(lock_);
    if (!listeners_.empty()) return {};
    listeners_ = std::move(listeners);
  }
  for (const std::string& name : serviceNames_) log_.info("listening on " + name);
  return {};
}

void XPCServer::acceptConnection(IpcConnectionPtr connection) {
  std::optional<FilterAdmission::Admitted> admitted = admission_->admit(*connection);
  if (!admitted) {
    connection->close();
    return;
  }
  auto dispatch = std::make_shared<FilterRequestDispatch>(weak_from_this(), connection, std::move(*admitted));
  std::weak_ptr<XPCServer> weakServer = weak_from_this();
  const IpcConnection* identity = connection.get();
  {
    std::lock_guard guard(lock_);
    connections_[identity] = connection;
  }
  connection->start(IpcConnection::Handlers{[dispatch](IpcMessage message) { dispatch->handle(message); },
                                            // After the requests that came before the end, as they were queued first.
                                            [weakServer, identity](IpcCloseReason) {
                                              if (auto server = weakServer.lock()) {
                                                server->requests_->post([weakServer, identity] {
                                                  if (auto current = weakServer.lock())
                                                    current->clientDisconnected(identity);
                                                });
                                              }
                                            }});
}

void XPCServer::clientDisconnected(const IpcConnection* connection) {
  bool wasCheckIn = false;
  IpcConnectionPtr ended;
  {
    std::lock_guard guard(lock_);
    if (const auto it = connections_.find(connection); it != connections_.end()) {
      // Released outside the lock.
      ended = std::move(it->second);
      connections_.erase(it);
    }
    if (appConnection_ == connection) {
      appConnection_ = nullptr;
      wasCheckIn = true;
    }
  }
  if (options_.clients->remove(connection)) {
    log_.info("client disconnected");
    if (!options_.clients->anyClientMayAnswer() && options_.prompts) options_.prompts->blockAllPrompts();
  }
  if (wasCheckIn) {
    if (WatchdogPtr dog = watchdog()) dog->appConnectionLost();
  }
}

void XPCServer::noteCheckIn(const IpcConnection* connection) {
  std::lock_guard guard(lock_);
  appConnection_ = connection;
}

bool XPCServer::clearCheckIn(const IpcConnection* connection) {
  std::lock_guard guard(lock_);
  if (appConnection_ != connection) return false;
  appConnection_ = nullptr;
  return true;
}

WatchdogPtr XPCServer::watchdog() const { return options_.watchdog; }

}  // namespace corvane
