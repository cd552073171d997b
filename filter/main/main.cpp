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

#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <expected>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KernelConnectRecord.hpp"
#include "KernelFastPath.hpp"
#include "StandIn.hpp"
#include "corvane/filter/AppIdentityResolver.hpp"
#include "corvane/filter/ContentFilterWatch.hpp"
#include "corvane/filter/DNSHelperDestinations.hpp"
#include "corvane/filter/EventSink.hpp"
#include "corvane/filter/FilterDataProvider.hpp"
#include "corvane/filter/FlowEventBuilder.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/GateRulesProvider.hpp"
#include "corvane/filter/IdentityManifestWatch.hpp"
#include "corvane/filter/InspectorProxySwitch.hpp"
#include "corvane/filter/InspectorRuleCenterCalls.hpp"
#include "corvane/filter/InspectorService.hpp"
#include "corvane/filter/ManagedPolicy.hpp"
#include "corvane/filter/ManagedPreferencesWatch.hpp"
#include "corvane/filter/PromptExchange.hpp"
#include "corvane/filter/PromptExchangeAsker.hpp"
#include "corvane/filter/TransparentProxyProvider.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/filter/XPCServer.hpp"
#include "corvane/filter/inspector/relay/InspectorRuleRelayHandOff.hpp"
#include "corvane/filter/inspector/relay/ProxyRelay.hpp"
#include "corvane/filter/inspector/relay/RawRelay.hpp"
#include "corvane/filter/inspector/tls/UpstreamTLS.hpp"
#include "corvane/filter/inspector/tls/UpstreamTLSConnection.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Keychain.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/interfaces/DefaultRoutes.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"
#include "corvane/platform/interfaces/NeighbourSweep.hpp"
#include "corvane/platform/interfaces/NeighbourTable.hpp"
#include "corvane/platform/linux/AsioLoopThread.hpp"
#include "corvane/platform/linux/AsioScheduler.hpp"
#include "corvane/platform/linux/ClientGroup.hpp"
#include "corvane/platform/linux/ComputerName.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"
#include "corvane/platform/linux/DpkgStatus.hpp"
#include "corvane/platform/linux/FileKeychain.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/linux/OwnerUIDCache.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcProcessVouching.hpp"
#include "corvane/platform/linux/ProcessStanding.hpp"
#include "corvane/platform/linux/RelayLoops.hpp"
#include "corvane/platform/linux/ResolvConfResolverSource.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/TCPNetworkConnection.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/netfilter/InboundPortBlocks.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"
#include "corvane/platform/netfilter/NetfilterProxyHost.hpp"
#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"
#include "corvane/platform/polkit/PolkitAuthorizationCheck.hpp"
#include "corvane/platform/systembus/SleepWatch.hpp"
#include "corvane/shared/dns/DNSAttribution.hpp"
#include "corvane/shared/dns/DNSSniffer.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"
#include "corvane/shared/traffic/TrafficMeter.hpp"

#ifndef CORVANE_FILTER_BUILD
#error "CORVANE_FILTER_BUILD names the package version the filter reports"
#endif

namespace corvane {
namespace {

const Logger log{"quillot.corvane.filter", "filter"};

// The objects the process keeps until it ends, never destroyed: the service's loop and the
// host's and timers' threads may still use them while it exits. Held from a global so that they
// are known as kept, not lost (the sanitizer's leak check sees them).
template <class T, class... Arguments>
T& keptForLife(Arguments&&... arguments) {
  static std::vector<const void*>* const kept = new std::vector<const void*>;
  T* const object = new T(std::forward<Arguments>(arguments)...);
  kept->push_back(object);
  return *object;
}

// systemd-resolved as the code identity source names it; its lookups name addresses for everyone.
DNSResponderIdentity systemDNSResponder() {
  DNSResponderIdentity responder;
  responder.path = standardizedPath(systemDNSResponderPath().string());
  responder.signingIdentifier = "deb.systemd-resolved.systemd-resolved";
  ProcCodeIdentitySource identities(ProcCodeIdentitySource::Settings::fromEnvironment());
  if (std::optional<CodeIdentity> code = identities.identityOfFile(responder.path)) {
    // Unsigned, it cannot be told from any program placed at its path: nobody matches.
    responder.signingIdentifier = code->signingIdentifier.value_or("");
    if (!code->signingIdentifier) responder.path.clear();
  }
  return responder;
}

enum class Backend { netfilter, standIn };

// Only the test and demo build carries the stand-in host (StandIn.cpp).
constexpr bool standInBuilt = CORVANE_FILTER_STAND_IN != 0;

// The sentence of a filter that cannot judge this machine's traffic and so does not start: a
// stand-in in its place would leave the machine unfiltered while the user believes it filtered.
std::string cannotJudge(const std::string& why) {
  return "The filter cannot judge this machine's connections and does not start. " + why +
         (standInBuilt ? " For tests and demo, CORVANE_FILTER_BACKEND=stand-in runs it on the stand-in host." : "");
}

// The host the environment asks for; an error sentence for a value that names none, for the
// stand-in in a build without it, and, unset, for a filter that cannot run on netfilter.
std::expected<Backend, std::string> chooseBackend(const LinuxNetfilterKernel::Settings& kernel) {
  const char* setting = std::getenv("CORVANE_FILTER_BACKEND");
  const std::string value = setting ? setting : "";
  if (value == "netfilter") return Backend::netfilter;
  if (value == "stand-in") {
    if (standInBuilt) return Backend::standIn;
    return std::unexpected(
        std::string("CORVANE_FILTER_BACKEND is \"stand-in\", which this filter does not have: the "
                    "installed filter judges only real traffic, and the stand-in host is in the "
                    "test and demo build alone."));
  }
  if (!value.empty()) {
    return std::unexpected("CORVANE_FILTER_BACKEND is \"" + escapedForLog(value) +
                           "\", which names no filter host; use \"netfilter\" or \"stand-in\".");
  }
  if (::geteuid() != 0) return std::unexpected(cannotJudge("It must run as root to hold connections in the kernel."));
  if (std::expected<void, FilterHostError> available = LinuxNetfilterKernel::available(kernel); !available) {
    return std::unexpected(cannotJudge(available.error().message));
  }
  return Backend::netfilter;
}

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

// Each relayed connection holds descriptors: the soft limit goes up to the hard one the unit set,
// so the proxy's caps, sized from it, leave the service socket and the queue their reserve.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    log.error("The filter could not raise its open-file limit to " + std::to_string(limit.rlim_max) +
              "; the proxy's connection caps are sized from the lower limit.");
  }
}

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

// Blocked before any thread starts, so every thread leaves them to the sigwait at the end of run.
sigset_t blockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return stopSignals;
}

// The backend the environment asks for, logged; none (with the reason logged) when the filter
// cannot run on it.
std::optional<Backend> announcedBackend(const LinuxNetfilterKernel::Settings& kernelSettings) {
  // A value that names no queue would otherwise quietly judge on the default one.
  if (std::expected<std::uint16_t, std::string> queue = LinuxNetfilterKernel::queueNumberSetting(); !queue) {
    log.error(queue.error());
    return std::nullopt;
  }
  std::expected<Backend, std::string> choice = chooseBackend(kernelSettings);
  if (!choice) {
    log.error(choice.error());
    return std::nullopt;
  }
  if (*choice == Backend::netfilter) {
    log.info("filter host backend: netfilter (queue " + std::to_string(kernelSettings.queueNumber) + ")");
  } else {
    log.info("filter host backend: stand-in");
  }
  return *choice;
}

// One judge of running processes, for the service's peers and the product's helpers' flows.
ProcessVouchingPtr makeVouching() {
  if constexpr (standInBuilt)
    return makeStandInVouching();
  else
    return std::make_shared<ProcProcessVouching>();
}

// What the gate asks of a helper daemon's flow: the vouching's word and the standing of the very
// process that pid names, which a pidfd held from before either read until after both vouches for.
std::optional<FlowGate::HelperProcess> helperProcess(const ProcessVouching& vouching, std::int32_t pid) {
  if (pid <= 0) return std::nullopt;
  const FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) return std::nullopt;
  const std::expected<ProcessStanding, std::string> standing = readProcessStanding(pidfd.get(), pid);
  if (!standing) return std::nullopt;
  const bool vouched = vouchForRunningProcess(vouching, pid).has_value();
  if (!pidfdProcessRunning(pidfd.get())) return std::nullopt;
  return FlowGate::HelperProcess{vouched, standing->realUID, standing->effectiveUID, standing->cgroup};
}

// CORVANE_HELPER_UNIT_CGROUP, for tests: a cgroup v2 path that stands for every helper's unit,
// honoured only when it is the filter's own cgroup, so it never names one the filter is not in.
std::optional<std::string> helperUnitCgroupOfTests() {
  const char* variable = "CORVANE_HELPER_UNIT_CGROUP";
  const std::optional<std::string> text = testseams::value(variable);
  if (!text || text->empty()) return std::nullopt;
  std::optional<std::string> cgroup = ownCgroupFromEnvironment(variable, ownCgroup());
  if (!cgroup) {
    log.error(std::string(variable) + " is \"" + escapedForLog(*text) +
              "\", which is not the filter's own cgroup; each helper passes only as its own unit.");
    return std::nullopt;
  }
  log.info("the helpers pass as their units in the filter's own cgroup " + escapedForLog(*cgroup));
  return cgroup;
}

FlowGate& makeFlowGate(const ClockPtr& clock, const ProcessVouchingPtr& vouching, SystemResolvers& resolvers,
                       const std::shared_ptr<TrafficMeter>& meter) {
  FlowGate::Options gateOptions;
  gateOptions.helperProcess = [vouching](const FlowEvent& event) { return helperProcess(*vouching, event.pid); };
  gateOptions.helperUnitCgroupOfTests = helperUnitCgroupOfTests();
  // Read of the helper's own state file, root's: never of what the helper's process says.
  gateOptions.dnsHelperResolvers = [] { return dnsHelperDestinations(paths::systemDirectory() / "dns-state.json"); };
  gateOptions.resolverAddresses = [&resolvers](Date now) { return resolvers.addresses(now); };
  gateOptions.setMeasureTraffic = [meter](bool on) { meter->setEnabled(on); };
  gateOptions.clientGroup = ClientGroup::resolve().gid();
  // Read in the filter's own network namespace, whose sends it judges, as each probe comes.
  gateOptions.lanScanDestinations = [] {
    FlowGate::LANScanDestinations destinations;
    for (const OnLinkPrefix& prefix : NeighbourSweep::onLinkPrefixes())
      destinations.prefixes.push_back({prefix.address, prefix.length});
    destinations.gateway = NeighbourTable::defaultGateway();
    return destinations;
  };
  gateOptions.clock = clock;
  return keptForLife<FlowGate>(FlowGate::containerDirectory(), std::move(gateOptions));
}

// The organisation's managed preferences, read by the filter itself before any peer can reach
// the service, and followed from then on: whatever a peer sends, the forced values hold.
ManagedPreferencesWatchPtr followManagedPreferences(FlowGate& gate) {
  ManagedPreferencesWatch::Environment managing;
  if constexpr (standInBuilt) {
    if (std::optional<ManagedPreferences> own = standInManagedPreferences()) managing.preferences = std::move(*own);
  }
  managing.scheduler = std::make_shared<ThreadScheduler>("quillot.corvane.filter.managed");
  managing.changed = [&gate](const ManagedSettings& managed) { gate.applyManaged(managed); };
  const ManagedPreferencesWatchPtr managedWatch = ManagedPreferencesWatch::create(std::move(managing));
  managedWatch->start();
  return managedWatch;
}

// The relay loops: as many as the machine's cores allow up to a few, or CORVANE_INSPECTOR_RELAY_LOOPS.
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

// The Inspector's transparent proxy host, on the proxy's loop.
// A redirected connection's owner is looked up once: by the filter host as it judges the first
// packet (and taken by the proxy host from `redirectedOwners`), or by the proxy host alone when the
// queue sees only the redirect's loopback leg.
ProxyHostPtr makeProxyHost(Backend backend, AsioLoopThread& proxyLoop, RelayLoops& relayLoops, const ClockPtr& clock,
                           const RedirectedFlowOwnersPtr& redirectedOwners, const FlowStageTimesPtr& stageTimes) {
  ProxyHostPtr proxyHost;
  if constexpr (standInBuilt) {
    if (backend == Backend::standIn) proxyHost = makeStandInProxyHost();
  }
  if (!proxyHost) {
    auto netfilterProxy = std::make_shared<NetfilterProxyHost>(proxyLoop.executor(), ProxyRedirectTable{},
                                                               std::make_shared<SocketOwnerLookup>(), clock,
                                                               proxyRelayCaps(), redirectedOwners);
    netfilterProxy->setStageTimes(stageTimes);
    netfilterProxy->setRelayQueues([&relayLoops] { return relayLoops.next(); });
    proxyHost = std::move(netfilterProxy);
  }
  return proxyHost;
}

// The Inspector's one hub: its authority keeps the root's record beside the filter's files and
// its keys in root's keychain folder. The relays' upstream connections carry the proxy host's
// mark, so its redirect lets them by.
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

// What every relay under Inspector rules shares: the items held at breakpoints and the rules'
// hit counts, which the clients read and resolve through the service. Connections under
// Inspector rules are carried by rule relays.
void handRuleConnectionsToRuleRelays(const InspectorServicePtr& inspector, const ClockPtr& clock) {
  const InspectorRuleCenterPtr ruleCenter = std::make_shared<InspectorRuleCenter>();
  inspector->setRuleCalls(std::make_shared<InspectorRuleCenterCalls>(ruleCenter));
  inspector->setRuleRelays(std::make_shared<InspectorRuleRelayHandOff>(inspector, ruleCenter, clock));
}

WatchdogPtr startWatchdog(FlowGate& gate, const ClockPtr& clock) {
  WatchdogPtr watchdog = Watchdog::create(
      Watchdog::Environment::forSystem(gate.directory(), CORVANE_FILTER_BUILD, clock,
                                       std::make_shared<ThreadScheduler>("quillot.corvane.filter.watchdog"),
                                       [&gate] { return gate.settings().crashResponse; }));
  gate.setCrashBlockSource(watchdog);
  watchdog->start();
  return watchdog;
}

std::shared_ptr<PromptExchange> makePromptExchange(FlowGate& gate, const XPCClientsPtr& clients,
                                                   const ClockPtr& clock) {
  PromptExchange::Options exchangeOptions;
  exchangeOptions.clients = clients;
  exchangeOptions.clock = clock;
  exchangeOptions.scheduler = std::make_shared<ThreadScheduler>(std::string(PromptExchange::queueLabel));
  // Each user's share of the prompt table, the owner's reserved.
  auto owner = std::make_shared<OwnerUIDCache>(paths::etcDirectory());
  exchangeOptions.ownerUID = [owner] { return owner->owner(); };
  return PromptExchange::create(gate, std::move(exchangeOptions));
}

// Changes that weaken protection pass polkit; the test and demo build asks its stand-in instead,
// so it never reaches the machine's own authorization service. None (the reason logged) when the
// stand-in cannot be made.
// The default routes' interfaces with what the kernel says each link is; a name no link has (gone
// since the route lookup) is neither a tunnel nor Wi-Fi.
DefaultRoutePath readDefaultRoutePath() {
  const DefaultRoutes routes = DefaultRoutes::read();
  const std::vector<LinkFacts> links = InterfaceReader::links();
  const std::map<std::string, WiFiInfo> radios = InterfaceReader::wifi();
  DefaultRoutePath path;
  for (const std::optional<DefaultRoute>& route : {routes.v4, routes.v6}) {
    if (!route || route->interfaceName.empty()) continue;
    const std::string& name = route->interfaceName;
    if (std::any_of(path.hops.begin(), path.hops.end(),
                    [&](const DefaultRoutePath::Hop& hop) { return hop.interface == name; })) {
      continue;
    }
    DefaultRoutePath::Hop hop{name};
    const auto link = std::find_if(links.begin(), links.end(), [&](const LinkFacts& l) { return l.name == name; });
    if (link != links.end()) {
      const InterfaceKind kind = classifyLink(*link, radios.contains(name));
      hop.tunnel = kind == InterfaceKind::vpn;
      hop.wifi = kind == InterfaceKind::wifi;
    }
    path.hops.push_back(std::move(hop));
  }
  return path;
}

AuthorizationCheckPtr makeAuthorizationCheck() {
  if constexpr (standInBuilt) {
    std::expected<AuthorizationCheckPtr, std::string> standIn = makeStandInAuthorization();
    if (!standIn) {
      log.error(standIn.error());
      return nullptr;
    }
    return std::move(*standIn);
  } else {
    return std::make_shared<PolkitAuthorizationCheck>(PolkitAuthorizationCheck::Settings::fromEnvironment());
  }
}

// dpkg's status file, where the installed package's version is read; the test and demo build
// takes dpkg's folder from CORVANE_DPKG_DIR (a test's throwaway root), the installed one never.
std::filesystem::path dpkgStatusFile() {
  if constexpr (standInBuilt) {
    if (const auto folder = testseams::value("CORVANE_DPKG_DIR"); folder && folder->starts_with('/')) {
      return std::filesystem::path(*folder) / "status";
    }
  }
  return "/var/lib/dpkg/status";
}

// The filter's service on its socket, listening; none (the reason logged) when it cannot start.
std::shared_ptr<XPCServer> startService(const RulesProvidingPtr& rulesProvider, const XPCClientsPtr& clients,
                                        const std::shared_ptr<PromptExchange>& exchange,
                                        const ProcessVouchingPtr& vouching, const WatchdogPtr& watchdog,
                                        const InspectorServicePtr& inspector, const ClockPtr& clock,
                                        std::function<bool(const IpcPeer&)> lanScanPasses) {
  XPCServer::Options serviceOptions;
  serviceOptions.lanScanPasses = std::move(lanScanPasses);
  serviceOptions.provider = rulesProvider;
  serviceOptions.clients = clients;
  serviceOptions.prompts = exchange;
  serviceOptions.identities =
      std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
  serviceOptions.vouching = vouching;
  serviceOptions.watchdog = watchdog;
  serviceOptions.authorization = makeAuthorizationCheck();
  if (!serviceOptions.authorization) return nullptr;
  serviceOptions.inspector = inspector;
  serviceOptions.filterVersion = CORVANE_FILTER_BUILD;
  serviceOptions.installedPackageVersion = [status = dpkgStatusFile()] {
    return dpkgInstalledVersion(status, "corvane");
  };
  serviceOptions.buildVersion = std::string(productBuildVersion);
  // The kill switch's servers are told from other addresses by the machine's own NetworkManager.
  serviceOptions.vpnProfiles = [] { return VPNProfiles::read({}); };
  serviceOptions.vpnConsent = std::make_shared<VPNProfileConsent>(paths::systemDirectory() / "vpn-consent", clock);
  serviceOptions.defaultRoutePath = [] { return std::optional<DefaultRoutePath>(readDefaultRoutePath()); };
  serviceOptions.clock = clock;
  std::shared_ptr<XPCServer> server = XPCServer::create(std::move(serviceOptions));
  if (std::expected<void, IpcError> listening = server->start(); !listening) {
    log.error("filter service failed to listen: " + listening.error().message);
    return nullptr;
  }
  return server;
}

// For benchmarks: each new flow's stages timed into the file CORVANE_FILTER_STAGE_TIMES names;
// none when it is unset. An error sentence when the file cannot be made.
std::expected<FlowStageTimesPtr, std::string> stageTimesFromEnvironment() {
  if (const auto file = testseams::value("CORVANE_FILTER_STAGE_TIMES"); file && !file->empty()) {
    return FlowStageTimes::create(*file);
  }
  return FlowStageTimesPtr{};
}

// Each time the content filter turns on it runs on a fresh host of the chosen backend. None when
// the host cannot start: better no filter than a stand-in that judges nothing while the user
// believes connections are checked.
ContentFilterWatchPtr startContentFilter(Backend backend, const LinuxNetfilterKernel::Settings& kernelSettings,
                                         FlowGate& gate, const FilterDataProviderPtr& provider,
                                         const std::shared_ptr<ProcCodeIdentitySource>& codeIdentities,
                                         const FlowStageTimesPtr& stageTimes, const InspectorServicePtr& inspector,
                                         const RedirectedFlowOwnersPtr& redirectedOwners, const ClockPtr& clock,
                                         const DecidedFlowPathPtr& fastPath,
                                         const std::shared_ptr<std::atomic<bool>>& stopping,
                                         const ConnectingTasksPtr& connectingTasks) {
  ContentFilterWatch::Environment watching;
  watching.file = contentfilterfile::path(paths::etcDirectory());
  // Root's file; a filter that does not run as root (tests, demo) also believes its own user's.
  watching.trustedUID = ::geteuid();
  watching.scheduler = std::make_shared<ThreadScheduler>("quillot.corvane.filter.configuration");
  watching.provider = provider;
  watching.keptOnBy = [&gate](bool running) { return ManagedPolicy::keepsFilterOn(gate.managedSettings(), running); };
  watching.makeHost = [kernelSettings, stageTimes, codeIdentities, redirectedOwners, clock, fastPath, stopping,
                       connectingTasks, &gate]() -> FilterHostPtr {
    LinuxNetfilterKernel::Settings lockedKernelSettings = kernelSettings;
    // The tables go only when protection is switched off. A stop of the process (a restart, an
    // upgrade's, a shutdown) leaves them, so new connections wait in the queue nobody reads until
    // the next filter replaces them; so does switching off while the update lock holds.
    lockedKernelSettings.keepTablesOnStop = [&gate, clock, stopping] {
      if (stopping->load()) return true;
      const FilterSettings settings = gate.settings();
      return settings.updateLockUntil && *settings.updateLockUntil > clock->now();
    };
    NetfilterFilterHost::Settings hostSettings;
    hostSettings.fastPath = fastPath;
    hostSettings.connectingTasks = connectingTasks;
    hostSettings.stageTimes = stageTimes;
    hostSettings.redirectedOwners = redirectedOwners;
    hostSettings.clock = clock;
    hostSettings.scheduler = std::make_shared<ThreadScheduler>("netfilter counts");
    // Root's and the owner's flows each keep a worker that no other user's slow work can take.
    hostSettings.owner = [owner = std::make_shared<OwnerUIDCache>(paths::etcDirectory())] { return owner->owner(); };
    return std::make_shared<NetfilterFilterHost>(std::make_shared<LinuxNetfilterKernel>(lockedKernelSettings),
                                                 codeIdentities, nullptr, std::move(hostSettings));
  };
  if (backend == Backend::netfilter) {
    // Tables a stopped filter left behind while its configuration now has protection off.
    watching.offAtStart = [table = kernelSettings.tableName] {
      if (LinuxNetfilterKernel::removeTables(table)) return;
      log.error("the netfilter tables an earlier run left could not be removed; new connections stay blocked");
    };
  }
  if constexpr (standInBuilt) {
    if (backend == Backend::standIn) useStandInHost(watching, inspector);
  }
  ContentFilterWatchPtr contentFilter = ContentFilterWatch::create(std::move(watching));
  if (!contentFilter->start()) return nullptr;
  return contentFilter;
}

// The Inspector's transparent proxy, following the gate's settings; each relay and its timers run
// on the relay loop the host accepted its connection on.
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

// The kernel fast path on the netfilter host when the setting asks for it; none (the reason
// logged) when it is off or cannot be had, and every connection goes through the queue.
// The inbound port blocks the kernel holds follow the gate: its list while blockInbound is on,
// nothing while it is off; each change is one batch. The netfilter kernel of every run of the
// host takes them at its start. Timed blocks end by their own boot-clock timer, and at each
// resume logind tells of.
void followInboundBlocks(FlowGate& gate, LinuxNetfilterKernel::Settings& kernelSettings) {
  auto blocks = std::make_shared<InboundPortBlocks>();
  kernelSettings.inboundBlocks = blocks;
  keptForLife<std::unique_ptr<SleepWatch>>(endInboundBlocksAtResume(blocks));
  // The log group of refused attempts: the queue's number, in nflog's own numbering.
  kernelSettings.inboundLogGroup = kernelSettings.queueNumber;
  const auto follow = [&gate, blocks] {
    std::vector<InboundPortBlock> inForce;
    for (const InboundBlockList::Entry& entry : gate.inboundBlocksInForce()) {
      if (entry.proto == TransportProtocol::other) continue;
      inForce.push_back(
          InboundPortBlock{static_cast<std::uint8_t>(entry.proto == TransportProtocol::tcp ? IPPROTO_TCP : IPPROTO_UDP),
                           entry.port, entry.until});
    }
    if (inForce == blocks->blocks()) return;
    blocks->set(std::move(inForce));
  };
  gate.addSettingsObserver(follow);
  gate.onInboundBlocksChanged(follow);
  follow();
}

DecidedFlowPathPtr startFastPath(Backend backend, LinuxNetfilterKernel::Settings& kernelSettings) {
  if (backend != Backend::netfilter) return nullptr;
  const std::uint32_t mark = fastPathMarkOfThisRun(paths::groupDirectory() / "fast-path-epoch");
  std::expected<DecidedFlowPathPtr, std::string> loaded = loadKernelFastPath(mark);
  if (!loaded) {
    log.error(loaded.error());
    return nullptr;
  }
  if (*loaded) kernelSettings.fastPathMark = mark;
  return *loaded;
}

// The kernel's record of who opened each TCP connection, whenever BPF allows it; none (the reason
// logged) leaves every holder of a queued connection's socket to be judged.
ConnectingTasksPtr startConnectRecord(Backend backend) {
  if (backend != Backend::netfilter) return nullptr;
  std::expected<ConnectingTasksPtr, std::string> loaded = loadKernelConnectRecord();
  if (!loaded) {
    log.error(loaded.error() + " Each TCP connection is judged for every process holding its socket.");
    return nullptr;
  }
  return *loaded;
}

// Whether the application's scan from a peer's process passes unasked: the gate passes it only
// for sends the connect record saw made holding the client group.
std::function<bool(const IpcPeer&)> lanScanPasses(const ConnectingTasksPtr& connectingTasks) {
  const std::optional<std::filesystem::path> folder = connectingTasks ? kernelConnectRecordCgroup() : std::nullopt;
  if (!folder || !ClientGroup::resolve().gid()) {
    log.info("the application's local-network scan cannot pass unasked: it reads the neighbour table alone");
    return {};
  }
  return [folder = *folder](const IpcPeer& peer) { return kernelConnectRecordCovers(folder, peer.pid); };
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
                         redirectedOwners, clock, fastPath, stopping, connectingTasks);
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
}  // namespace corvane

int main() {
  try {
    return corvane::run();
  } catch (const std::exception& error) {
    corvane::log.fault(std::string("filter failed to start: ") + error.what());
    return EXIT_FAILURE;
  }
}
