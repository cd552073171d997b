// quillot.corvane.filter: starts the crash watchdog, the Inspector service, the filter's service
// for its clients, then the content filter provider on the filter host, and runs until SIGTERM or
// SIGINT, which stop the filter cleanly (the run marker then records a clean stop). A stop leaves
// the netfilter tables in place, so new connections wait until the next start replaces them;
// only switching protection off (the configuration) or removing the package takes them away. The
// content-filter configuration ("content-filter.json", written by the application's side) turns
// the provider off and on; the service and the watchdog run either way. The organisation's managed
// preferences ("managed.json") are read and enforced here too, not only by the application. The Inspector's
// transparent proxy runs while the filter's settings have the Inspector on, on the proxy host of
// the same backend (the redirect table and its listeners, or the stand-in proxy host).
//
// The host is the netfilter backend (this network namespace's new connections, held in the
// kernel's queue) or, in the test and demo build only, the stand-in, driven through its control
// socket. CORVANE_FILTER_BACKEND chooses: "netfilter", "stand-in", or unset for netfilter, which
// needs root and a kernel that has it: without them the filter does not start.
//
// The kernel fast path is part of the netfilter host unless CORVANE_FAST_PATH=off: the
// verdicts that hang only on the program's version and the destination are given to eBPF programs
// on the cgroup connect hooks, which answer those flows without the queue (KernelFastPath.hpp).

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "FilterStart.hpp"
#include "corvane/filter/AppIdentityResolver.hpp"
#include "corvane/filter/ContentFilterWatch.hpp"
#include "corvane/filter/EventSink.hpp"
#include "corvane/filter/FilterDataProvider.hpp"
#include "corvane/filter/FlowEventBuilder.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/GateRulesProvider.hpp"
#include "corvane/filter/IdentityManifestWatch.hpp"
#include "corvane/filter/InspectorProxySwitch.hpp"
#include "corvane/filter/InspectorService.hpp"
#include "corvane/filter/ManagedPreferencesWatch.hpp"
#include "corvane/filter/PromptExchange.hpp"
#include "corvane/filter/PromptExchangeAsker.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/filter/XPCServer.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/AsioLoopThread.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/RelayLoops.hpp"
#include "corvane/platform/linux/ResolvConfResolverSource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/shared/dns/DNSSniffer.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"
#include "corvane/shared/traffic/TrafficMeter.hpp"

namespace corvane::filtermain {
namespace {

// The service's clients for what is built before them: the traffic meter, which the gate switches
// on while it loads. Snapshots are dropped until the clients are set, and once they are gone.
class ServiceSlot {
 public:
  void set(const XPCClientsPtr& clients) {
    std::lock_guard guard(mutex_);
    clients_ = clients;
  }

  void trafficSnapshot(const TrafficSnapshot& snapshot) const {
    XPCClientsPtr target;
    {
      std::lock_guard guard(mutex_);
      target = clients_.lock();
    }
    // A snapshot that cannot be written is dropped there; the next tick computes a new one.
    if (target) target->broadcast(FilterEvent{snapshot});
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<XPCClients> clients_;
};

// Blocked before any thread starts, so every thread leaves them to the sigwait at the end of run.
sigset_t blockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return stopSignals;
}

// The proxy first: its relays end and record their sessions, and its redirect goes. Then the
// host (the control socket first) if the configuration left the filter on.
void stopInOrder(const InspectorProxySwitchPtr& inspectorProxy, AsioLoopThread& proxyLoop, RelayLoops& relayLoops,
                 const ContentFilterWatchPtr& contentFilter, const ManagedPreferencesWatchPtr& managedWatch) {
  std::promise<void> proxyStopped;
  inspectorProxy->shutdown([&proxyStopped] { proxyStopped.set_value(); });
  if (proxyStopped.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    log.error("the Inspector's proxy did not stop in time; its redirect goes with the filter's process");
  }
  // The relays' cancels were posted to their loops: they run (and record their sessions) before
  // the loops end.
  if (!relayLoops.drain(std::chrono::seconds(5))) {
    log.error("the Inspector's relays did not all stop in time; the sessions they held are not recorded");
  }
  relayLoops.stop();
  proxyLoop.stop();
  contentFilter->stop();
  managedWatch->stop();
}

int run() {
  raiseDescriptorLimit();
  const sigset_t stopSignals = blockStopSignals();
  LinuxNetfilterKernel::Settings kernelSettings;
  const std::optional<Backend> backend = announcedBackend(kernelSettings);
  if (!backend) return EXIT_FAILURE;
  const DecidedFlowPathPtr fastPath = startFastPath(*backend, kernelSettings);
  const ConnectingTasksPtr connectingTasks = startConnectRecord(*backend);

  // Built once here and handed on. The objects held by reference are never destroyed: the
  // service's loop and the host's and timers' threads may still judge, count and post while the
  // process exits. The one system clock of the process.
  const ClockPtr clock = std::make_shared<SystemClock>();
  SystemResolvers& resolvers = keptForLife<SystemResolvers>(std::make_shared<ResolvConfResolverSource>());
  DNSSniffer& sniffer = keptForLife<DNSSniffer>();
  // One source for the resolver and the netfilter host, so the processes and files it has read
  // serve both.
  const auto codeIdentities =
      std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
  AppIdentityResolver& identities = keptForLife<AppIdentityResolver>(codeIdentities, clock, 30);

  auto service = std::make_shared<ServiceSlot>();
  std::shared_ptr<TrafficMeter> meter = TrafficMeter::create(
      TrafficMeter::filterWindow, clock, std::make_shared<ThreadScheduler>("quillot.corvane.filter.traffic"),
      [service](const TrafficSnapshot& snapshot) { service->trafficSnapshot(snapshot); });

  const ProcessVouchingPtr vouching = makeVouching();
  FlowGate& gate = makeFlowGate(clock, vouching, resolvers, meter);
  // Every change that may change a verdict forgets the kernel's answers before it returns.
  // The identities kept for its reports go with them, first: a verdict remembered in between is
  // too old for the kernel.
  if (fastPath) {
    gate.onVerdictsChanged([fastPath, &identities] {
      identities.forgetDecided();
      fastPath->forgetAll();
    });
  }
  if (*backend == Backend::netfilter) followInboundBlocks(gate, kernelSettings);
  // So does a change of the names the identity manifest gives: cached names go too.
  keptForLife<std::shared_ptr<IdentityManifestWatch>>(IdentityManifestWatch::start(
      [codeIdentities] { return codeIdentities->manifestEntries(); },
      [&identities, fastPath] {
        log.info("the identity manifest changed: programs are named again");
        identities.forgetResolutions();
        if (fastPath) fastPath->forgetAll();
      },
      std::make_shared<ThreadScheduler>("quillot.corvane.filter.manifest"), std::chrono::seconds(1)));
  const ManagedPreferencesWatchPtr managedWatch = followManagedPreferences(gate);

  std::expected<FlowStageTimesPtr, std::string> stageTimes = stageTimesFromEnvironment();
  if (!stageTimes) {
    log.error(stageTimes.error());
    return EXIT_FAILURE;
  }
  // The Inspector's transparent proxy: one thread runs its host (listeners, hand-over, settings);
  // the relays run on a few relay loops, each connection with its sockets and timers wholly on one
  // of them, so each relay's steps run one at a time while connections use several cores.
  // A relay callback that throws is logged and its loop goes on, so the filter outlives it.
  AsioLoopThread& proxyLoop = keptForLife<AsioLoopThread>("quillot.corvane.filter.proxy");
  const RedirectedFlowOwnersPtr redirectedOwners =
      std::make_shared<RedirectedFlowOwners>(RedirectedFlowOwners::Settings{.clock = clock});
  RelayLoops& relayLoops = makeRelayLoops();
  const ProxyHostPtr proxyHost = makeProxyHost(*backend, proxyLoop, relayLoops, clock, redirectedOwners, *stageTimes);
  const InspectorServicePtr inspector = makeInspector(gate, proxyHost, clock, *stageTimes);
  // The content filter names the filter's own upstream connections after the programs they serve
  // through its registry: a marked connection is named after the program the registry gives, or
  // refused.
  FlowEventBuilder& builder =
      keptForLife<FlowEventBuilder>(identities, inspector, std::nullopt, proxyHost->upstreamMark());
  handRuleConnectionsToRuleRelays(inspector, clock);

  const WatchdogPtr watchdog = startWatchdog(gate, clock);
  // Built in the order they need each other: the clients the exchange sends prompts to exist
  // before it, and the service that serves its answers is built with it.
  const RulesProvidingPtr rulesProvider = std::make_shared<GateRulesProvider>(gate);
  const XPCClientsPtr clients = std::make_shared<XPCClients>(XPCClients::Options{rulesProvider, nullptr, clock});
  const std::shared_ptr<PromptExchange> exchange = makePromptExchange(gate, clients, clock);
  const std::shared_ptr<XPCServer> server = startService(rulesProvider, clients, exchange, vouching, watchdog,
                                                         inspector, clock, lanScanPasses(connectingTasks));
  if (!server) return EXIT_FAILURE;
  EventSink& events =
      keptForLife<EventSink>(clients, std::make_shared<ThreadScheduler>(std::string(EventSink::queueLabel)));
  service->set(clients);
  FilterDataProviderPtr provider = FilterDataProvider::create(FilterDataProvider::Environment{
      gate, builder, events, sniffer, [&resolvers](Date now) { return resolvers.addresses(now); },
      [meter](const AppIdentity& app, std::int64_t up, std::int64_t down) { meter->record(app, up, down); }, clock,
      systemDNSResponder(), nullptr, watchdog, *stageTimes,
      fastPath ? std::function<void()>([fastPath] { fastPath->forgetAll(); }) : std::function<void()>()});
  provider->setAsker(std::make_shared<PromptExchangeAsker>(exchange, provider));

  const auto stopping = std::make_shared<std::atomic<bool>>(false);
  const ContentFilterWatchPtr contentFilter =
      startContentFilter(*backend, kernelSettings, gate, provider, codeIdentities, *stageTimes, inspector,
                         redirectedOwners, clock, fastPath, stopping, connectingTasks, proxyHost->upstreamMark());
  if (!contentFilter) return EXIT_FAILURE;
  const InspectorProxySwitchPtr inspectorProxy =
      startTransparentProxy(gate, builder, proxyLoop, relayLoops, proxyHost, codeIdentities, sniffer, inspector, clock);

  int received = 0;
  while (sigwait(&stopSignals, &received) != 0) {
  }
  log.info("stopping on signal " + std::to_string(received));
  stopping->store(true);
  stopInOrder(inspectorProxy, proxyLoop, relayLoops, contentFilter, managedWatch);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace corvane::filtermain

int main() {
  try {
    return corvane::filtermain::run();
  } catch (const std::exception& error) {
    corvane::filtermain::log.fault(std::string("filter failed to start: ") + error.what());
    return EXIT_FAILURE;
  }
}
