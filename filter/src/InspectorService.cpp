#include "corvane/filter/InspectorService.hpp"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "corvane/shared/records/HostnameNormalization.hpp"

namespace corvane {
namespace {

// Stands in for the upstream connection of a relay in a filter that has no way to open one.
class UnavailableConnection final : public NetworkConnection {
 public:
  void setStateHandler(StateHandler handler) override { handler_ = std::move(handler); }
  void start() override {
    if (handler_)
      handler_(NetworkConnectionState::failed, NetworkError{"this filter opens no upstream connections", 0});
  }
  void receive(std::size_t, std::size_t, ReceiveCompletion completion) override {
    completion(std::nullopt, true, NetworkError{"not connected", 0});
  }
  void send(std::optional<Bytes>, SendContext, bool, SendCompletion completion) override {
    completion(NetworkError{"not connected", 0});
  }
  void cancel() override {}

 private:
  StateHandler handler_;
};

// The program as the Inspector's log lines name it.
std::string programName(const AppIdentity& app) { return app.signingIdentifier.value_or(app.path); }

}  // namespace

InspectorService::InspectorService(Options options)
    : authority_(std::move(options.authority)),
      keychain_(std::move(options.keychain)),
      clock_(std::move(options.clock)),
      connections_(std::move(options.connections)),
      relayConnections_(std::move(options.relayConnections)),
      stageTimes_(std::move(options.stageTimes)),
      inspectorRules_(std::move(options.inspectorRules)),
      sessions_(options.sessionCapacity, options.sessionByteBudget, options.sessionMemoryBudget,
                options.sessionEpoch.value_or(InspectorSessionLog::freshEpoch())) {
  if (!authority_) throw std::invalid_argument("The Inspector service needs a certificate authority.");
  if (!clock_) throw std::invalid_argument("The Inspector service needs a clock.");
}

std::shared_ptr<InspectorService> InspectorService::production(KeychainPtr keychain,
                                                               const std::filesystem::path& containerDirectory,
                                                               std::string machineName, ClockPtr clock) {
  Options options;
  options.authority = InspectorCA::production(keychain, containerDirectory, std::move(machineName));
  options.keychain = std::move(keychain);
  options.clock = std::move(clock);
  return std::make_shared<InspectorService>(std::move(options));
}

InspectorService::AuthorityAnswer InspectorService::authority(std::string_view action) {
  // The service's lock is not taken: the authority guards its own changes.
  const Date now = clock_->now();
  std::expected<CAStatus, AuthorityError> performed = authority_->perform(action, now);
  // A changed root makes every identity made for the relays unusable; the generation already
  // says so, emptying the table also lets go of the old leaves' keys.
  if (action == "create" || action == "reset") identities_.removeAll();
  // A program that refused the leaf of a root that was new, untrusted or since gone said nothing
  // about pinning. The user's trust decision never reaches the filter; handing the root out to be
  // trusted ("export") is the one step of it that does, so it counts as one with a change.
  if (action == "create" || action == "reset" || action == "export") {
    std::lock_guard guard(lock_);
    pinning_.removeAll();
  }
  if (performed) return AuthorityAnswer{std::move(*performed), std::nullopt};
  const std::string failure = performed.error().text();
  log_.error("inspector CA " + escapedForLog(action) + " failed: " + escapedForLog(failure));
  return AuthorityAnswer{authority_->status(clock_->now()), failure};
}

InspectorSessionBatch InspectorService::sessionBatch(std::int64_t cursor, std::int64_t limit, bool bodies) const {
  const std::int64_t clamped = std::clamp(limit, minimumBatch, maximumBatch);
  std::lock_guard guard(lock_);
  return sessions_.batch(cursor, clamped, bodies);
}

InspectorSessionBatch InspectorService::sessions(std::int64_t cursor, std::int64_t limit, bool bodies) {
  return sessionBatch(cursor, limit, bodies);
}

std::optional<InspectorRuleState> InspectorService::ruleState() {
  if (const InspectorRuleCallsPtr calls = ruleCalls_.load()) return calls->ruleState();
  return std::nullopt;
}

bool InspectorService::resolve(const Uuid& id, InspectorPauseDecision decision) {
  if (const InspectorRuleCallsPtr calls = ruleCalls_.load()) return calls->resolve(id, std::move(decision));
  return false;
}

InspectorService::AuthorityCopy InspectorService::authorityCopy() const {
  // The generation is read before the authority: a change that ends meanwhile makes this copy
  // out of date at its next use.
  const std::uint64_t generation = authority_->generation();
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard guard(copyLock_);
    if (authorityCopy_ && authorityCopy_->generation == generation &&
        now - authorityCopy_->read < authorityCopyLifetime) {
      return *authorityCopy_;
    }
  }
  AuthorityCopy fresh{authority_->status(clock_->now()), generation, now};
  std::lock_guard guard(copyLock_);
  authorityCopy_ = fresh;
  return fresh;
}

CAStatus InspectorService::caStatus(Date now) const {
  CAStatus status = authorityCopy().status;
  // Only a root with its key has a state that moves with time.
  const bool keyed = status.state == CAStatus::State::ready || status.state == CAStatus::State::renewSoon ||
                     status.state == CAStatus::State::expired;
  if (keyed && status.notAfter) status.state = InspectorCA::rootState(*status.notAfter, now);
  return status;
}

std::expected<TLSIdentity, CertificateError> InspectorService::leafIdentity(std::string_view host) {
  const Date now = clock_->now();
  const AuthorityCopy authority = authorityCopy();
  const std::string key = canonicalHost(host);
  std::optional<LeafIdentityCache::Authority> signer;
  if (authority.status.certificate) {
    signer = LeafIdentityCache::Authority{*authority.status.certificate, authority.generation};
    if (std::optional<TLSIdentity> cached = identities_.identity(key, *signer, now)) return std::move(*cached);
  }

  std::expected<IssuedLeaf, CertificateError> leaf = authority_->issueLeaf(host, now);
  if (!leaf) return std::unexpected(leaf.error());
  std::optional<X509Certificate> certificate = X509Certificate::fromDER(leaf->certificate);
  if (!certificate) return std::unexpected(CertificateError::encodingRejected());
  if (!keychain_) return std::unexpected(CertificateError::keychain(keychainStatus::itemNotFound));
  std::expected<TLSIdentity, KeychainStatus> identity = keychain_->identity(*certificate);
  if (!identity) return std::unexpected(CertificateError::keychain(identity.error()));
  if (!identity->privateKey) return std::unexpected(CertificateError::keychain(0));
  // Kept only when the root of the copy signed this very leaf: the authority may have read a
  // newer root than the copy.
  if (signer) {
    const std::optional<X509Certificate> root = X509Certificate::fromDER(signer->root);
    EVP_PKEY* rootKey = root ? X509_get0_pubkey(root->native()) : nullptr;
    if (rootKey && X509_verify(certificate->native(), rootKey) == 1) {
      identities_.insert(key, *identity, leaf->notAfter, std::move(*signer));
    } else {
      ERR_clear_error();
    }
  }
  return std::move(*identity);
}

void InspectorService::notePinning(PinningSignal signal, const AppIdentity& app, std::string_view host) {
  bool recorded = false;
  {
    std::lock_guard guard(lock_);
    recorded = pinning_.record(signal, app, host, clock_->now());
  }
  if (recorded) {
    log_.info("pinning detected for " + escapedForLog(programName(app)) + " to " + escapedForLog(host) +
              ", relaying sealed from now on");
  }
}

PinningTracker InspectorService::pinningTracker() const {
  std::lock_guard guard(lock_);
  return pinning_;
}

void InspectorService::record(std::vector<InspectorSession> sessions) {
  std::lock_guard guard(lock_);
  for (InspectorSession& session : sessions) sessions_.store(std::move(session));
}

void InspectorService::record(const InspectorSession& session) {
  std::lock_guard guard(lock_);
  sessions_.store(InspectorSession(session));
}

void InspectorService::registerProxiedFlow(ProxiedFlowRegistry::Entry entry) {
  std::lock_guard guard(lock_);
  registry_.registerEntry(std::move(entry));
}

void InspectorService::unregisterProxiedFlow(const Uuid& id) {
  std::lock_guard guard(lock_);
  registry_.unregister(id);
}

std::optional<ProxiedFlowRegistry::Entry> InspectorService::registryEntry(std::string_view address,
                                                                          std::optional<std::string_view> hostname,
                                                                          std::uint16_t port) {
  const Date now = clock_->now();
  std::lock_guard guard(lock_);
  return registry_.take(address, hostname, port, now);
}

std::optional<ProxiedFlowOrigin> InspectorService::registryEntry(const RemoteEndpoint& remote) {
  const std::optional<std::string_view> hostname =
      remote.hostname ? std::optional<std::string_view>(*remote.hostname) : std::nullopt;
  std::optional<ProxiedFlowRegistry::Entry> entry = registryEntry(remote.address, hostname, remote.port);
  if (!entry) return std::nullopt;
  return ProxiedFlowOrigin{entry->pid, std::move(entry->app)};
}

NetworkConnectionPtr InspectorService::connection(const asio::any_io_executor& queue, const std::string& host,
                                                  std::uint16_t port) {
  if (connections_) {
    if (NetworkConnectionPtr made = connections_(queue, host, port)) return made;
  }
  return std::make_shared<UnavailableConnection>();
}

NetworkConnectionPtr InspectorService::upstreamConnection(asio::any_io_executor queue, const std::string& host,
                                                          std::uint16_t port,
                                                          const std::optional<std::string>& serverName) {
  if (relayConnections_) {
    if (NetworkConnectionPtr made = relayConnections_(std::move(queue), host, port, serverName)) return made;
  }
  return std::make_shared<UnavailableConnection>();
}

std::vector<InspectorRule> InspectorService::inspectorRules() {
  return inspectorRules_ ? inspectorRules_() : std::vector<InspectorRule>{};
}

}  // namespace corvane
