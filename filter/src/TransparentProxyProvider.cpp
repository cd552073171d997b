#include "corvane/filter/TransparentProxyProvider.hpp"

#include <unistd.h>

#include <algorithm>
#include <asio/post.hpp>
#include <stdexcept>

#include "corvane/shared/dns/DNSAttribution.hpp"
#include "corvane/shared/records/VPNClient.hpp"

namespace corvane {

namespace {

std::string joined(const std::vector<std::uint16_t>& ports) {
  std::string text;
  for (const std::uint16_t port : ports) text += (text.empty() ? "" : ",") + std::to_string(port);
  return text;
}

// A program as the log names it: its signing identifier, else its path.
std::string programName(const AppIdentity& app) { return escapedForLog(app.signingIdentifier.value_or(app.path)); }

}  // namespace

std::shared_ptr<TransparentProxyProvider> TransparentProxyProvider::create(Environment environment) {
  if (!environment.host || !environment.processes) {
    throw std::invalid_argument("the transparent proxy provider needs a host and a process source");
  }
  return std::shared_ptr<TransparentProxyProvider>(new TransparentProxyProvider(std::move(environment)));
}

TransparentProxyProvider::TransparentProxyProvider(Environment environment)
    : environment_(std::move(environment)), ownPID_(environment_.ownPID.value_or(::getpid())) {
  if (!environment_.clock) throw std::invalid_argument("The transparent proxy provider needs a clock.");
}

TransparentProxyProvider::~TransparentProxyProvider() { unwatchSettings(); }

std::vector<std::uint16_t> TransparentProxyProvider::currentPorts() const {
  return environment_.gate.sharedSettings()->inspector.proxiedPorts();
}

std::vector<ProxyNetworkRule> TransparentProxyProvider::networkRules(const std::vector<std::uint16_t>& ports) {
  std::vector<std::uint16_t> distinct = ports;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<ProxyNetworkRule> rules;
  for (const std::uint16_t port : distinct) {
    // Port 0 names no endpoint a connection can have.
    if (port == 0) continue;
    rules.push_back({"0.0.0.0", port, 0});
    rules.push_back({"::", port, 0});
  }
  return rules;
}

std::optional<std::uint32_t> TransparentProxyProvider::currentOwner() {
  std::optional<std::uint32_t> owner = environment_.ownerUID ? environment_.ownerUID() : std::nullopt;
  bool tell = false;
  {
    std::lock_guard guard(appliedPortsLock_);
    tell = !owner && !loggedNoOwner_;
    loggedNoOwner_ = !owner;
  }
  if (tell) log_.info("no owner is set (ownerUID in filter.json), so the Inspector intercepts no connection");
  return owner;
}

void TransparentProxyProvider::applySettings(std::vector<std::uint16_t> ports, std::optional<std::uint32_t> owner,
                                             std::function<void(std::optional<std::string>)> completion) {
  ProxyNetworkSettings settings;
  settings.tunnelRemoteAddress = "127.0.0.1";
  settings.includedRules = networkRules(ports);
  settings.interceptedUID = owner;
  {
    // Counted as applied before the host answers: a refused list is not tried again until the
    // list or the owner changes.
    std::lock_guard guard(appliedPortsLock_);
    appliedPorts_ = std::move(ports);
    appliedOwner_ = owner;
  }
  environment_.host->setTunnelNetworkSettings(std::move(settings), std::move(completion));
}

void TransparentProxyProvider::start(std::function<void(std::optional<std::string>)> completion) {
  asio::post(environment_.queue, [weak = weak_from_this(), completion = std::move(completion)]() mutable {
    const auto self = weak.lock();
    if (!self) return;
    if (auto started = self->environment_.host->start(*self); !started) {
      self->log_.error("proxy settings failed: " + started.error());
      if (completion) completion(started.error());
      return;
    }
    self->applySettings(self->currentPorts(), self->currentOwner(),
                        [weak, completion = std::move(completion)](std::optional<std::string> error) {
                          const auto provider = weak.lock();
                          if (error) {
                            if (provider) {
                              provider->log_.error("proxy settings failed: " + *error);
                              // Nothing is left half taken: a host whose ports could not be set takes no flow.
                              provider->environment_.host->stop();
                            }
                          } else if (provider) {
                            provider->log_.info("inspector proxy started");
                            provider->watchSettings();
                          }
                          if (completion) completion(error);
                        });
  });
}

void TransparentProxyProvider::watchSettings() {
  unwatchSettings();
  const FlowGate::SettingsObserverId id = environment_.gate.addSettingsObserver([weak = weak_from_this()] {
    // Heard on the updating thread; the host is changed on its own queue.
    const auto self = weak.lock();
    if (!self) return;
    asio::post(self->environment_.queue, [weak] {
      if (const auto provider = weak.lock()) provider->refreshPorts();
    });
  });
  {
    std::lock_guard guard(watchLock_);
    portWatch_ = id;
  }
  refreshPorts();
}

void TransparentProxyProvider::unwatchSettings() {
  std::optional<FlowGate::SettingsObserverId> id;
  {
    std::lock_guard guard(watchLock_);
    id = std::exchange(portWatch_, std::nullopt);
  }
  if (id) environment_.gate.removeSettingsObserver(*id);
}

bool TransparentProxyProvider::watchingSettings() const {
  std::lock_guard guard(watchLock_);
  return portWatch_.has_value();
}

void TransparentProxyProvider::refreshPorts() {
  // A change heard just before the proxy stopped finds nothing to refresh.
  if (!watchingSettings()) return;
  std::vector<std::uint16_t> ports = currentPorts();
  const std::optional<std::uint32_t> owner = currentOwner();
  {
    std::lock_guard guard(appliedPortsLock_);
    if (ports == appliedPorts_ && owner == appliedOwner_) return;
  }
  const std::string list = joined(ports);
  applySettings(std::move(ports), owner, [weak = weak_from_this(), list](std::optional<std::string> error) {
    const auto self = weak.lock();
    if (!self) return;
    if (error) {
      self->log_.error("proxy port update failed: " + *error);
    } else {
      self->log_.info("inspector proxy ports now " + list);
    }
  });
}

void TransparentProxyProvider::stop(long reason, std::function<void()> completion) {
  asio::post(environment_.queue, [weak = weak_from_this(), reason, completion = std::move(completion)] {
    if (const auto self = weak.lock()) {
      self->unwatchSettings();
      // The host first, so that no flow is taken after the tables were emptied.
      self->environment_.host->stop();
      std::map<Uuid, ConnectionRelayPtr> relays;
      {
        std::lock_guard guard(self->relaysLock_);
        relays.swap(self->relays_);
      }
      for (auto& [id, relay] : relays) asio::post(relay->queue(), [relay] { relay->cancel(); });
      std::map<Uuid, RawRelayPtr> rawRelays;
      {
        std::lock_guard guard(self->rawRelaysLock_);
        rawRelays.swap(self->rawRelays_);
      }
      for (auto& [id, relay] : rawRelays) asio::post(relay->queue(), [relay] { relay->cancel(); });
      self->log_.info("inspector proxy stopped, reason " + std::to_string(reason));
    }
    if (completion) completion();
  });
}

bool TransparentProxyProvider::handleNewFlow(const AppProxyTCPFlowPtr& flow) { return decideNewFlow(flow); }

Verdict TransparentProxyProvider::verdictFor(const FlowEvent& event) {
  const FilterSettings settings = environment_.gate.settings();
  if (settings.networkLock) return Verdict::deny;
  if (settings.updateLockUntil && *settings.updateLockUntil > environment_.clock->now()) {
    return isVPNClient(event.app, settings.vpnClients) ? environment_.gate.evaluate(event) : Verdict::deny;
  }
  return environment_.gate.evaluate(event);
}

bool TransparentProxyProvider::decideNewFlow(const AppProxyTCPFlowPtr& flow) {
  if (!flow) return false;
  const Date now = environment_.clock->now();
  ProxyFlowInfo info;
  if (const std::optional<pid_t> pid = flow->sourcePID()) {
    if (const std::optional<AuditToken> token = environment_.processes->auditToken(*pid)) {
      const AuditToken::Bytes bytes = token->bytes();
      info.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
    }
  }
  const ProxyEndpoint remote = flow->remoteEndpoint();
  info.remoteEndpoint = FlowEndpoint{remote.address, remote.port};
  info.remoteHostname = flow->remoteHostname();
  FlowEvent event = environment_.builder.makeProxyEvent(info, now);

  if (!event.remote.hostname && environment_.hostnames != nullptr) {
    // Only the program's own user's lookups name its flows.
    std::optional<std::uint32_t> uid;
    if (const std::optional<uid_t> source = flow->sourceUID()) uid = static_cast<std::uint32_t>(*source);
    event.remote.hostname = environment_.hostnames->hostname(event.remote.address, namesKey(event.app, uid), now);
  }

  const Verdict verdict = verdictFor(event);

  InterceptPolicy policy;
  policy.isBuilt = true;
  policy.settings = environment_.gate.sharedSettings()->inspector;
  // The owner the host was last told of, so that the policy and the host's own match agree.
  policy.ownerUID = appliedOwner();
  InterceptPolicy::Flow seen;
  seen.app = event.app;
  seen.remote = event.remote;
  seen.transport = event.transport;
  seen.direction = FlowDirection::outbound;
  seen.isOwnTraffic = event.pid == ownPID_;
  if (const std::optional<uid_t> uid = flow->sourceUID()) seen.uid = static_cast<std::uint32_t>(*uid);

  if (const std::optional<InterceptPolicy::Decline> decline = policy.decide(seen, verdict)) {
    // Another user's flow leaves no trace of where it went, not even a debug line.
    if (*decline != InterceptPolicy::Decline::notBuilt && *decline != InterceptPolicy::Decline::disabled &&
        *decline != InterceptPolicy::Decline::notOwnersFlow) {
      logDecline(event, text(*decline));
    }
    return handBack(event, now);
  }

  if (policy.settings.isRawPort(event.remote.port)) {
    RawRelayPtr relay;
    if (environment_.makeRawRelay) {
      relay = environment_.makeRawRelay(flow, event, [weak = weak_from_this()](const Uuid& id) {
        if (const auto self = weak.lock()) self->dropRawRelay(id);
      });
    }
    if (!relay) return relayUnavailable(event, now);
    {
      std::lock_guard guard(rawRelaysLock_);
      rawRelays_[relay->id()] = relay;
    }
    relay->start();
    return true;
  }
  ConnectionRelayPtr relay;
  if (environment_.makeConnectionRelay) {
    relay = environment_.makeConnectionRelay(flow, event, std::move(policy), [weak = weak_from_this()](const Uuid& id) {
      if (const auto self = weak.lock()) self->dropRelay(id);
    });
  }
  if (!relay) return relayUnavailable(event, now);
  {
    std::lock_guard guard(relaysLock_);
    relays_[relay->id()] = relay;
  }
  relay->start();
  return true;
}

void TransparentProxyProvider::logDecline(const FlowEvent& event, std::string_view reason) const {
  if (!log_.enabled(LogLevel::debug)) return;
  log_.debug("declined " + programName(event.app) + " " + escapedForLog(event.remote.address) + ":" +
             std::to_string(event.remote.port) + ": " + std::string(reason));
}

bool TransparentProxyProvider::relayUnavailable(const FlowEvent& event, Date now) const {
  // A filter without that relay hands the flow back to the host, which carries it unrecorded.
  logDecline(event, "relayUnavailable");
  return handBack(event, now);
}

bool TransparentProxyProvider::handBack(const FlowEvent& event, Date now) const {
  if (environment_.announceCarried) {
    environment_.announceCarried(ProxiedFlowRegistry::Entry{Uuid::random(), event.app, event.pid, event.remote.address,
                                                            event.remote.hostname, event.remote.port, now});
  }
  return false;
}

void TransparentProxyProvider::dropRelay(const Uuid& id) {
  std::lock_guard guard(relaysLock_);
  relays_.erase(id);
}

void TransparentProxyProvider::dropRawRelay(const Uuid& id) {
  std::lock_guard guard(rawRelaysLock_);
  rawRelays_.erase(id);
}

std::vector<std::uint16_t> TransparentProxyProvider::appliedPorts() const {
  std::lock_guard guard(appliedPortsLock_);
  return appliedPorts_;
}

std::optional<std::uint32_t> TransparentProxyProvider::appliedOwner() const {
  std::lock_guard guard(appliedPortsLock_);
  return appliedOwner_;
}

std::size_t TransparentProxyProvider::relayCount() const {
  std::lock_guard guard(relaysLock_);
  return relays_.size();
}

std::size_t TransparentProxyProvider::rawRelayCount() const {
  std::lock_guard guard(rawRelaysLock_);
  return rawRelays_.size();
}

}  // namespace corvane
