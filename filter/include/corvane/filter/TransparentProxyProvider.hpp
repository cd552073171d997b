#pragma once
// The Inspector's entry point on the transparent proxy host: tells the host which TCP traffic to
// hand over (every connection of the owner's uid to a watched or raw port, on any IPv4 or IPv6
// address; nothing while no owner is known) and keeps that list in step with the Inspector
// settings and the owner; for each flow the host hands over, reaches the
// content filter's verdict, asks the interception policy, and either starts a relay (the raw relay
// for raw ports, the connection relay otherwise) or declines the flow, which the host then carries
// itself; owns the running relays and cancels them when the proxy stops.
//
// start, stop and every tunnel-settings change run on the host's queue; handleNewFlow runs where
// the host calls it. The relay tables and the applied ports each have a lock of their own, never
// two held at once, and none is held while the gate's lock is taken.

#include <sys/types.h>

#include <asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/filter/FlowEventBuilder.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/inspector/relay/InterceptPolicy.hpp"
#include "corvane/filter/inspector/relay/RawRelay.hpp"
#include "corvane/platform/AppProxyTCPFlow.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/ProxyHost.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/dns/HostnameCache.hpp"

namespace corvane {

// The connection relay of one intercepted flow (the relay that reads HTTP and terminates TLS), as
// the provider holds it.
class ConnectionRelay {
 public:
  virtual ~ConnectionRelay() = default;
  // The key of the provider's table.
  virtual Uuid id() const = 0;
  // The relay's own serial queue, where cancel() is called.
  virtual asio::any_io_executor queue() const = 0;
  // Schedules the relay's work on its queue and returns at once.
  virtual void start() = 0;
  // Ends the relay, recording its session; then it calls its finish callback.
  virtual void cancel() = 0;
};

using ConnectionRelayPtr = std::shared_ptr<ConnectionRelay>;

// Any relay type with id(), queue(), start() and cancel() as a ConnectionRelay.
template <class Relay>
class ConnectionRelayOf final : public ConnectionRelay {
 public:
  explicit ConnectionRelayOf(std::shared_ptr<Relay> relay) : relay_(std::move(relay)) {}
  Uuid id() const override { return relay_->id(); }
  asio::any_io_executor queue() const override { return relay_->queue(); }
  void start() override { relay_->start(); }
  void cancel() override { relay_->cancel(); }

 private:
  std::shared_ptr<Relay> relay_;
};

class TransparentProxyProvider final : public ProxyHostDelegate,
                                       public std::enable_shared_from_this<TransparentProxyProvider> {
 public:
  using FinishCallback = std::function<void(const Uuid&)>;
  // A connection relay over the flow, its event, the policy that took it and its finish callback;
  // not started.
  using ConnectionRelayFactory =
      std::function<ConnectionRelayPtr(AppProxyTCPFlowPtr, FlowEvent, InterceptPolicy, FinishCallback)>;
  // A raw relay over the flow, its event and its finish callback; not started.
  using RawRelayFactory = std::function<RawRelayPtr(AppProxyTCPFlowPtr, FlowEvent, FinishCallback)>;

  struct Environment {
    FlowGate& gate;
    FlowEventBuilder& builder;
    ProxyHostPtr host;
    // The host's queue: start, stop and the tunnel-settings changes run there.
    asio::any_io_executor queue;
    // Names the process of a flow by its process token.
    CodeIdentitySourcePtr processes;
    // Either may be empty (or give no relay): the flows it would take are handed back to the host.
    RawRelayFactory makeRawRelay;
    ConnectionRelayFactory makeConnectionRelay;
    // Called for every flow handed back: the host carries it over a connection of the filter's
    // own, which the content filter then names after the program (the proxied-flow registry) as
    // it did the program's own connection. May be empty.
    std::function<void(ProxiedFlowRegistry::Entry)> announceCarried;
    // The names the DNS sniffer learnt; a flow without a host name is named from it. May be null.
    HostnameCache* hostnames = nullptr;
    // Required (std::invalid_argument when empty).
    ClockPtr clock;
    // This process's id when empty: flows of it are the filter's own.
    std::optional<pid_t> ownPID;
    // The machine's owner (filter.json ownerUID), read at the start and at each settings change:
    // only the owner's flows are ever intercepted. Empty, or none known: nothing is.
    std::function<std::optional<std::uint32_t>()> ownerUID;
  };

  static std::shared_ptr<TransparentProxyProvider> create(Environment environment);
  ~TransparentProxyProvider() override;

  // Starts the host and applies the tunnel settings for the current ports; the completion gets
  // the first failure's sentence, or nothing. Once started, settings changes are watched.
  void start(std::function<void(std::optional<std::string>)> completion);
  // Stops watching, empties both relay tables and cancels each relay on its own queue, stops the
  // host; the completion runs once all of that is scheduled.
  void stop(long reason, std::function<void()> completion);

  // True when a relay took the flow; false hands it back to the host.
  bool handleNewFlow(const AppProxyTCPFlowPtr& flow) override;

  // The distinct union of the Inspector's ports and raw ports, ascending.
  std::vector<std::uint16_t> currentPorts() const;
  // Two included TCP rules per distinct port, ascending: every IPv4 address, then every IPv6 one.
  static std::vector<ProxyNetworkRule> networkRules(const std::vector<std::uint16_t>& ports);

  // For tests and diagnostics.
  std::vector<std::uint16_t> appliedPorts() const;
  std::optional<std::uint32_t> appliedOwner() const;
  std::size_t relayCount() const;
  std::size_t rawRelayCount() const;
  bool watchingSettings() const;

 private:
  explicit TransparentProxyProvider(Environment environment);

  void applySettings(std::vector<std::uint16_t> ports, std::optional<std::uint32_t> owner,
                     std::function<void(std::optional<std::string>)> completion);
  // The owner now, logged once each time it becomes unknown.
  std::optional<std::uint32_t> currentOwner();
  void watchSettings();
  void unwatchSettings();
  void refreshPorts();
  bool decideNewFlow(const AppProxyTCPFlowPtr& flow);
  Verdict verdictFor(const FlowEvent& event);
  void logDecline(const FlowEvent& event, std::string_view reason) const;
  bool relayUnavailable(const FlowEvent& event, Date now) const;
  // Answers false for a flow the host will carry.
  bool handBack(const FlowEvent& event, Date now) const;
  void dropRelay(const Uuid& id);
  void dropRawRelay(const Uuid& id);

  Environment environment_;
  const pid_t ownPID_;
  const Logger log_{"quillot.corvane.filter", "proxy"};

  mutable std::mutex relaysLock_;
  std::map<Uuid, ConnectionRelayPtr> relays_;
  mutable std::mutex rawRelaysLock_;
  std::map<Uuid, RawRelayPtr> rawRelays_;
  mutable std::mutex appliedPortsLock_;
  std::vector<std::uint16_t> appliedPorts_;
  std::optional<std::uint32_t> appliedOwner_;
  // Whether the missing owner was logged since the owner was last known.
  bool loggedNoOwner_ = false;
  mutable std::mutex watchLock_;
  std::optional<FlowGate::SettingsObserverId> portWatch_;
};

using TransparentProxyProviderPtr = std::shared_ptr<TransparentProxyProvider>;

}  // namespace corvane
