#pragma once
// The filter's one Inspector hub: it owns what every intercepted connection shares (the pinning
// tracker, the registry of the relays' upstream connections, the session log the clients read by
// cursor) and the Inspector's certificate authority. The relays record sessions, register their
// upstream connections, report pinning and ask for leaf identities through it; the filter's service
// serves the clients' Inspector calls with it; the content filter asks it whom a connection of
// the filter's own process really serves.
//
// The filter's main builds the one instance and hands it on. Every operation is safe from any
// thread: `lock_` guards the tracker, the registry and the log, is held only for a copy or a short
// update and never while the authority's own lock is taken or a line is logged.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/filter/InspectorProviding.hpp"
#include "corvane/filter/ProxiedFlowLookup.hpp"
#include "corvane/filter/inspector/authority/CertificateError.hpp"
#include "corvane/filter/inspector/authority/InspectorCA.hpp"
#include "corvane/filter/inspector/capture/InspectorSessionLog.hpp"
#include "corvane/filter/inspector/relay/ProxiedFlowRegistry.hpp"
#include "corvane/filter/inspector/relay/ProxyRelayServices.hpp"
#include "corvane/filter/inspector/relay/RawRelay.hpp"
#include "corvane/filter/inspector/tls/LeafIdentityCache.hpp"
#include "corvane/filter/inspector/tls/PinningTracker.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Keychain.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/NetworkConnection.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/InspectorSessionBatch.hpp"

namespace corvane {

// The Inspector rule engine's share of the clients' calls: the rule state and the answers to
// paused exchanges. Until the filter has one, the state is empty data and no pause resolves.
class InspectorRuleCalls {
 public:
  virtual ~InspectorRuleCalls() = default;
  // The rule centre's state at one instant.
  virtual InspectorRuleState ruleState() = 0;
  // Whether the paused item `id` was waiting and now goes on with the decision.
  virtual bool resolve(const Uuid& id, InspectorPauseDecision decision) = 0;
};

using InspectorRuleCallsPtr = std::shared_ptr<InspectorRuleCalls>;

class InspectorService final : public InspectorProviding, public ProxyRelayServices, public ProxiedFlowLookup {
 public:
  // A plain TCP connection to a server for a relay, on the relay's queue, marked so the proxy never
  // takes it again, not yet started.
  using UpstreamConnections =
      std::function<NetworkConnectionPtr(asio::any_io_executor queue, const std::string& host, std::uint16_t port)>;
  // The same for a connection relay, on the relay's queue: TLS for the server name when one is
  // given (verified, "http/1.1" only, TLS 1.2 at least), else plain TCP.
  using RelayConnections =
      std::function<NetworkConnectionPtr(asio::any_io_executor queue, const std::string& host, std::uint16_t port,
                                         const std::optional<std::string>& serverName)>;

  struct Options {
    // Required.
    std::unique_ptr<InspectorCA> authority;
    // Where the authority's leaf key lives, for the identities of issued leaves; without it no
    // identity can be made.
    KeychainPtr keychain;
    // Required.
    ClockPtr clock;
    // Without it a relay's upstream connection fails as it starts.
    UpstreamConnections connections;
    // Without it a connection relay's upstream connection fails as it starts.
    RelayConnections relayConnections;
    // The live Inspector rules of the filter settings; none apply without it.
    std::function<std::vector<InspectorRule>()> inspectorRules;
    std::int64_t sessionCapacity = InspectorSessionLog::defaultCapacity;
    std::int64_t sessionByteBudget = InspectorSessionLog::defaultByteBudget;
    std::int64_t sessionMemoryBudget = InspectorSessionLog::defaultMemoryBudget;
    // The session log's epoch; a fresh one when empty, so the cursors of each start differ.
    std::optional<std::int64_t> sessionEpoch;
    // Where the relays time their stages (benchmarks); none: they are not timed.
    FlowStageTimesPtr stageTimes;
  };

  using AuthorityAnswer = InspectorAuthorityAnswer;
  // The limits a session batch is clamped to.
  static constexpr std::int64_t minimumBatch = 1;
  static constexpr std::int64_t maximumBatch = 200;

  // Throws std::invalid_argument without an authority or a clock.
  explicit InspectorService(Options options);

  // The filter's own: the authority of InspectorCA::production over `keychain` with its record in
  // `containerDirectory`, named after `machineName` (computerName() in the filter).
  static std::shared_ptr<InspectorService> production(KeychainPtr keychain,
                                                      const std::filesystem::path& containerDirectory,
                                                      std::string machineName, ClockPtr clock);

  // InspectorProviding, for the filter's service.
  // "create" makes or renews the root, "reset" removes it (both exact words); any other action
  // only reports. "create", "reset" and "export" (the root handed out to be trusted) forget every
  // pinned program, failed or not. A failed action is logged and the status it left is still
  // answered, with the failure's text.
  AuthorityAnswer authority(std::string_view action) override;
  // The batch after `cursor` of at most `limit` sessions, clamped to 1...200.
  InspectorSessionBatch sessions(std::int64_t cursor, std::int64_t limit, bool bodies) override;
  // None until the rule calls are set.
  std::optional<InspectorRuleState> ruleState() override;
  bool resolve(const Uuid& id, InspectorPauseDecision decision) override;

  // sessions() for a caller that holds the service as const.
  InspectorSessionBatch sessionBatch(std::int64_t cursor, std::int64_t limit, bool bodies) const;

  // How long the relays' copy of the root's record and key is used without reading them again.
  // The authority's own changes (create, renew, reset) end it at once; the limit only bounds how
  // late a change made behind the authority's back (a record or key removed by hand) is seen.
  static constexpr std::chrono::seconds authorityCopyLifetime{1};

  // The root's state at `now`, for a relay about to decrypt: from the relays' copy of the record
  // and key (above); the state itself is worked out at `now`.
  CAStatus caStatus(Date now) const override;
  // A certificate for `host` issued by the root, with the leaf key from the keychain, for the
  // relay's TLS listener. An identity already made is served again while the root that signed it
  // is the current one (LeafIdentityCache).
  std::expected<TLSIdentity, CertificateError> leafIdentity(std::string_view host) override;

  // Remembers that `app` refused the Inspector's certificate for `host`; its later TLS
  // connections there are relayed sealed.
  void notePinning(PinningSignal signal, const AppIdentity& app, std::string_view host) override;
  // A copy of the tracker, to ask isPinned of without the lock.
  PinningTracker pinningTracker() const override;

  // Upserts each session into the log, in order.
  void record(std::vector<InspectorSession> sessions) override;

  // The proxied-flow registry: a relay adds its upstream connection before starting it and
  // removes it once it is ready or gone; the content filter takes the entry of the flow it sees.
  void registerProxiedFlow(ProxiedFlowRegistry::Entry entry);
  void unregisterProxiedFlow(const Uuid& id);
  std::optional<ProxiedFlowRegistry::Entry> registryEntry(std::string_view address,
                                                          std::optional<std::string_view> hostname, std::uint16_t port);

  // RawRelayServices.
  void record(const InspectorSession& session) override;
  void registerUpstream(ProxiedFlowRegistry::Entry entry) override { registerProxiedFlow(std::move(entry)); }
  void unregister(const Uuid& id) override { unregisterProxiedFlow(id); }
  NetworkConnectionPtr connection(const asio::any_io_executor& queue, const std::string& host,
                                  std::uint16_t port) override;

  // ProxyRelayServices, besides the above.
  NetworkConnectionPtr upstreamConnection(asio::any_io_executor queue, const std::string& host, std::uint16_t port,
                                          const std::optional<std::string>& serverName) override;
  std::vector<InspectorRule> inspectorRules() override;
  InspectorCaptureBudget& captureBudget() override { return captureBudget_; }
  RuleRelayHandOffPtr ruleRelays() override { return ruleRelays_.load(); }
  FlowStageTimes* stageTimes() override { return stageTimes_.get(); }
  // Sets the rule relay (once it exists); without one, rules never apply.
  void setRuleRelays(RuleRelayHandOffPtr handOff) { ruleRelays_.store(std::move(handOff)); }

  // ProxiedFlowLookup, for the flow-event builder.
  std::optional<ProxiedFlowOrigin> registryEntry(const RemoteEndpoint& remote) override;

  // Sets the rule engine's calls (once it exists); null puts the neutral replies back.
  void setRuleCalls(InspectorRuleCallsPtr calls) { ruleCalls_.store(std::move(calls)); }

  InspectorCA& authorityCA() { return *authority_; }
  const LeafIdentityCache& leafIdentities() const { return identities_; }

 private:
  // The root as the relays last read it.
  struct AuthorityCopy {
    CAStatus status;
    std::uint64_t generation = 0;
    std::chrono::steady_clock::time_point read;
  };
  AuthorityCopy authorityCopy() const;

  const Logger log_{"quillot.corvane.filter", "inspector"};
  std::unique_ptr<InspectorCA> authority_;
  KeychainPtr keychain_;
  ClockPtr clock_;
  UpstreamConnections connections_;
  RelayConnections relayConnections_;
  const FlowStageTimesPtr stageTimes_;
  std::function<std::vector<InspectorRule>()> inspectorRules_;
  std::atomic<RuleRelayHandOffPtr> ruleRelays_;
  InspectorCaptureBudget captureBudget_;
  std::atomic<InspectorRuleCallsPtr> ruleCalls_;
  // Guards only the relays' copy of the root, never held while the authority reads or signs.
  mutable std::mutex copyLock_;
  mutable std::optional<AuthorityCopy> authorityCopy_;
  LeafIdentityCache identities_;

  mutable std::mutex lock_;
  PinningTracker pinning_;
  ProxiedFlowRegistry registry_;
  InspectorSessionLog sessions_;
};

using InspectorServicePtr = std::shared_ptr<InspectorService>;

}  // namespace corvane
