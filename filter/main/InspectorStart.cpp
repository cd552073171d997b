// The Inspector: its relay loops, its proxy host and caps, its service and its transparent proxy.

#include "FilterStart.hpp"
#include "StandIn.hpp"

#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "corvane/filter/FlowEventBuilder.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/InspectorProxySwitch.hpp"
#include "corvane/filter/InspectorRuleCenterCalls.hpp"
#include "corvane/filter/InspectorService.hpp"
#include "corvane/filter/TransparentProxyProvider.hpp"
#include "corvane/filter/inspector/relay/InspectorRuleRelayHandOff.hpp"
#include "corvane/filter/inspector/relay/ProxyRelay.hpp"
#include "corvane/filter/inspector/relay/RawRelay.hpp"
#include "corvane/filter/inspector/tls/UpstreamTLS.hpp"
#include "corvane/filter/inspector/tls/UpstreamTLSConnection.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Keychain.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/AsioLoopThread.hpp"
#include "corvane/platform/linux/AsioScheduler.hpp"
#include "corvane/platform/linux/ComputerName.hpp"
#include "corvane/platform/linux/FileKeychain.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/linux/OwnerUIDCache.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/RelayLoops.hpp"
#include "corvane/platform/linux/TCPNetworkConnection.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/platform/netfilter/NetfilterProxyHost.hpp"
#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"
#include "corvane/shared/dns/DNSSniffer.hpp"

namespace corvane::filtermain {

void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    log.error("The filter could not raise its open-file limit to " + std::to_string(limit.rlim_max) +
              "; the proxy's connection caps are sized from the lower limit.");
  }
}

namespace {

// The proxy's caps: sized from the open-file limit; CORVANE_PROXY_RELAYS_TOTAL and
// CORVANE_PROXY_RELAYS_PER_UID (positive counts) set them instead, for tests.
RelayCaps proxyRelayCaps() {
  RelayCaps caps = RelayCaps::fromOwnLimit();
  auto read = [](const char* name, std::size_t& value) {
    const std::optional<std::string> setting = testseams::value(name);
    if (!setting || setting->empty()) return;
    const char* text = setting->c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed == 0 || parsed > (1ull << 24) || text[0] == '-') {
      log.error(std::string(name) + " is \"" + escapedForLog(text) +
                "\", which is not a positive count; the cap sized from the open-file limit holds.");
      return;
    }
    value = static_cast<std::size_t>(parsed);
  };
  read("CORVANE_PROXY_RELAYS_TOTAL", caps.total);
  read("CORVANE_PROXY_RELAYS_PER_UID", caps.perUID);
  return caps;
}

}  // namespace

RelayLoops& makeRelayLoops() {
  std::size_t relayLoopCount = RelayLoops::defaultCount();
  if (const auto count = testseams::value("CORVANE_INSPECTOR_RELAY_LOOPS"); count && !count->empty()) {
    const std::optional<std::size_t> chosen = RelayLoops::countFrom(*count);
    if (!chosen) {
      log.error("CORVANE_INSPECTOR_RELAY_LOOPS must be a whole number from 1 to " +
                std::to_string(RelayLoops::settingMaximum) + "; the Inspector uses " + std::to_string(relayLoopCount) +
                " relay loops.");
    } else {
      relayLoopCount = *chosen;
    }
  }
  return keptForLife<RelayLoops>(relayLoopCount, "quillot.corvane.filter.relay");
}

ProxyHostPtr makeProxyHost(Backend backend, AsioLoopThread& proxyLoop, RelayLoops& relayLoops, const ClockPtr& clock,
                           const RedirectedFlowOwnersPtr& redirectedOwners, const FlowStageTimesPtr& stageTimes) {
  ProxyHostPtr proxyHost;
  if constexpr (standInBuilt) {
    if (backend == Backend::standIn) proxyHost = makeStandInProxyHost();
  }
  if (!proxyHost) {
    // The proxy host names one holder of a redirected socket, never every holder: the filter host's
    // lookup alone follows process events for that.
    auto owners = std::make_shared<SocketOwnerLookup>(SocketOwnerLookup::Settings{.processEvents = false});
    auto netfilterProxy = std::make_shared<NetfilterProxyHost>(
        proxyLoop.executor(), ProxyRedirectTable{}, std::move(owners), clock, proxyRelayCaps(), redirectedOwners);
    netfilterProxy->setStageTimes(stageTimes);
    netfilterProxy->setRelayQueues([&relayLoops] { return relayLoops.next(); });
    proxyHost = std::move(netfilterProxy);
  }
  return proxyHost;
}

InspectorServicePtr makeInspector(FlowGate& gate, const ProxyHostPtr& proxyHost, const ClockPtr& clock,
                                  const FlowStageTimesPtr& stageTimes) {
  InspectorService::Options inspectorOptions;
  inspectorOptions.keychain = std::make_shared<FileKeychain>(paths::keychainDirectory());
  inspectorOptions.authority = InspectorCA::production(inspectorOptions.keychain, gate.directory(), computerName());
  inspectorOptions.connections = [mark = proxyHost->upstreamMark()](asio::any_io_executor queue,
                                                                    const std::string& host,
                                                                    std::uint16_t port) -> NetworkConnectionPtr {
    return std::make_shared<TCPNetworkConnection>(std::move(queue), host, port, mark);
  };
  // The connection relays' TLS to real servers is verified against the system's store, or against
  // the CA file CORVANE_INSPECTOR_UPSTREAM_CA_FILE names (tests, closed networks). A store that
  // cannot be loaded leaves the connection relays' upstream connections failing as they start.
  UpstreamTLSSettings upstreamTLS;
  if (const auto file = testseams::value("CORVANE_INSPECTOR_UPSTREAM_CA_FILE"); file && !file->empty()) {
    upstreamTLS.caFile = std::filesystem::path(*file);
  }
  std::expected<UpstreamTLSContext, std::string> upstreamTrust = UpstreamTLSContext::make(upstreamTLS);
  if (!upstreamTrust) {
    log.error("the Inspector cannot verify real servers, so its connection relays cannot reach them: " +
              upstreamTrust.error());
  } else {
    inspectorOptions.relayConnections = [trust = std::make_shared<UpstreamTLSContext>(std::move(*upstreamTrust)),
                                         mark = proxyHost->upstreamMark()](
                                            asio::any_io_executor queue, const std::string& host, std::uint16_t port,
                                            const std::optional<std::string>& serverName) {
      return makeUpstreamConnection(std::move(queue), host, port, mark, serverName, trust.get());
    };
  }
  inspectorOptions.inspectorRules = [&gate] { return gate.settings().inspector.rules; };
  inspectorOptions.clock = clock;
  inspectorOptions.stageTimes = stageTimes;
  return std::make_shared<InspectorService>(std::move(inspectorOptions));
}

void handRuleConnectionsToRuleRelays(const InspectorServicePtr& inspector, const ClockPtr& clock) {
  const InspectorRuleCenterPtr ruleCenter = std::make_shared<InspectorRuleCenter>();
  inspector->setRuleCalls(std::make_shared<InspectorRuleCenterCalls>(ruleCenter));
  inspector->setRuleRelays(std::make_shared<InspectorRuleRelayHandOff>(inspector, ruleCenter, clock));
}

InspectorProxySwitchPtr startTransparentProxy(FlowGate& gate, FlowEventBuilder& builder, AsioLoopThread& proxyLoop,
                                              RelayLoops& relayLoops, const ProxyHostPtr& proxyHost,
                                              const std::shared_ptr<ProcCodeIdentitySource>& codeIdentities,
                                              DNSSniffer& sniffer, const InspectorServicePtr& inspector,
                                              const ClockPtr& clock) {
  // A relay runs on its flow's queue (the relay loop the host accepted it for), with that loop's
  // timers; a flow of no loop (the stand-in's) runs on the host's.
  const SchedulerPtr hostTimers = std::make_shared<AsioScheduler>(proxyLoop.executor());
  const auto relayQueue = [&relayLoops, &proxyLoop, hostTimers](const AppProxyTCPFlowPtr& flow) {
    const asio::any_io_executor queue = flow->queue().value_or(proxyLoop.executor());
    SchedulerPtr timers = relayLoops.timers(queue);
    return std::pair{queue, timers ? std::move(timers) : hostTimers};
  };
  TransparentProxyProvider::Environment proxying{gate, builder};
  proxying.host = proxyHost;
  proxying.queue = proxyLoop.executor();
  proxying.processes = codeIdentities;
  proxying.hostnames = &sniffer.cache();
  // The Inspector touches only the owner's processes; filter.json is read again at each settings
  // change, so a changed owner reaches the redirect table then.
  proxying.ownerUID = [] { return readOwnerUID(paths::etcDirectory()); };
  proxying.announceCarried = [inspector](ProxiedFlowRegistry::Entry entry) {
    inspector->registerProxiedFlow(std::move(entry));
  };
  proxying.clock = clock;
  proxying.makeRawRelay = [relayQueue, clock, inspector](AppProxyTCPFlowPtr flow, FlowEvent event,
                                                         TransparentProxyProvider::FinishCallback onFinish) {
    auto [queue, timers] = relayQueue(flow);
    return RawRelay::make(std::move(flow), std::move(event), std::move(onFinish), std::move(queue), std::move(timers),
                          clock, inspector);
  };
  proxying.makeConnectionRelay = [relayQueue, clock, inspector](
                                     AppProxyTCPFlowPtr flow, FlowEvent event, InterceptPolicy policy,
                                     TransparentProxyProvider::FinishCallback onFinish) -> ConnectionRelayPtr {
    auto [queue, timers] = relayQueue(flow);
    return std::make_shared<ConnectionRelayOf<ProxyRelay>>(
        ProxyRelay::make(std::move(flow), std::move(event), std::move(policy), std::move(onFinish), std::move(queue),
                         std::move(timers), clock, inspector));
  };
  const InspectorProxySwitchPtr inspectorProxy =
      InspectorProxySwitch::create(gate, TransparentProxyProvider::create(std::move(proxying)), proxyLoop.executor());
  inspectorProxy->follow();
  return inspectorProxy;
}

}  // namespace corvane::filtermain
