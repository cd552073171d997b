#pragma once
// The parts the filter's entry (main.cpp) builds once and hands on, each made or started by one
// function here, in the files named after what they start. Every one runs on the main thread
// before the stop signals' wait, in the order run() calls them.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/filter/ContentFilterWatch.hpp"
#include "corvane/filter/FilterDataProvider.hpp"
#include "corvane/filter/FlowEventBuilder.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/InspectorProxySwitch.hpp"
#include "corvane/filter/InspectorService.hpp"
#include "corvane/filter/ManagedPreferencesWatch.hpp"
#include "corvane/filter/PromptExchange.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/filter/XPCServer.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/IpcPeer.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/AsioLoopThread.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/RelayLoops.hpp"
#include "corvane/platform/netfilter/ConnectingTasks.hpp"
#include "corvane/platform/netfilter/DecidedFlowPath.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/platform/netfilter/RedirectedFlowOwners.hpp"
#include "corvane/shared/dns/DNSSniffer.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"
#include "corvane/shared/traffic/TrafficMeter.hpp"

namespace corvane::filtermain {

inline const Logger log{"quillot.corvane.filter", "filter"};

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

enum class Backend { netfilter, standIn };

// Only the test and demo build carries the stand-in host (StandIn.cpp).
inline constexpr bool standInBuilt = CORVANE_FILTER_STAND_IN != 0;

// HostBackend (HostBackend.cpp).

// The backend the environment asks for, logged; none (with the reason logged) when the filter
// cannot run on it.
std::optional<Backend> announcedBackend(const LinuxNetfilterKernel::Settings& kernelSettings);

// GateStart (GateStart.cpp).

// systemd-resolved as the code identity source names it; its lookups name addresses for everyone.
DNSResponderIdentity systemDNSResponder();

// One judge of running processes, for the service's peers and the product's helpers' flows.
ProcessVouchingPtr makeVouching();

FlowGate& makeFlowGate(const ClockPtr& clock, const ProcessVouchingPtr& vouching, SystemResolvers& resolvers,
                       const std::shared_ptr<TrafficMeter>& meter);

// The organisation's managed preferences, read by the filter itself before any peer can reach
// the service, and followed from then on: whatever a peer sends, the forced values hold.
ManagedPreferencesWatchPtr followManagedPreferences(FlowGate& gate);

WatchdogPtr startWatchdog(FlowGate& gate, const ClockPtr& clock);

std::shared_ptr<PromptExchange> makePromptExchange(FlowGate& gate, const XPCClientsPtr& clients, const ClockPtr& clock);

// InspectorStart (InspectorStart.cpp).

// Each relayed connection holds descriptors: the soft limit goes up to the hard one the unit set,
// so the proxy's caps, sized from it, leave the service socket and the queue their reserve.
void raiseDescriptorLimit();

// The relay loops: as many as the machine's cores allow up to a few, or CORVANE_INSPECTOR_RELAY_LOOPS.
RelayLoops& makeRelayLoops();

// The Inspector's transparent proxy host, on the proxy's loop.
// A redirected connection's owner is looked up once: by the filter host as it judges the first
// packet (and taken by the proxy host from `redirectedOwners`), or by the proxy host alone when the
// queue sees only the redirect's loopback leg.
ProxyHostPtr makeProxyHost(Backend backend, AsioLoopThread& proxyLoop, RelayLoops& relayLoops, const ClockPtr& clock,
                           const RedirectedFlowOwnersPtr& redirectedOwners, const FlowStageTimesPtr& stageTimes);

// The Inspector's one hub: its authority keeps the root's record beside the filter's files and
// its keys in root's keychain folder. The relays' upstream connections carry the proxy host's
// mark, so its redirect lets them by.
InspectorServicePtr makeInspector(FlowGate& gate, const ProxyHostPtr& proxyHost, const ClockPtr& clock,
                                  const FlowStageTimesPtr& stageTimes);

// What every relay under Inspector rules shares: the items held at breakpoints and the rules'
// hit counts, which the clients read and resolve through the service. Connections under
// Inspector rules are carried by rule relays.
void handRuleConnectionsToRuleRelays(const InspectorServicePtr& inspector, const ClockPtr& clock);

// The Inspector's transparent proxy, following the gate's settings; each relay and its timers run
// on the relay loop the host accepted its connection on.
InspectorProxySwitchPtr startTransparentProxy(FlowGate& gate, FlowEventBuilder& builder, AsioLoopThread& proxyLoop,
                                              RelayLoops& relayLoops, const ProxyHostPtr& proxyHost,
                                              const std::shared_ptr<ProcCodeIdentitySource>& codeIdentities,
                                              DNSSniffer& sniffer, const InspectorServicePtr& inspector,
                                              const ClockPtr& clock);

// ServiceStart (ServiceStart.cpp).

// The filter's service on its socket, listening; none (the reason logged) when it cannot start.
std::shared_ptr<XPCServer> startService(const RulesProvidingPtr& rulesProvider, const XPCClientsPtr& clients,
                                        const std::shared_ptr<PromptExchange>& exchange,
                                        const ProcessVouchingPtr& vouching, const WatchdogPtr& watchdog,
                                        const InspectorServicePtr& inspector, const ClockPtr& clock,
                                        std::function<bool(const IpcPeer&)> lanScanPasses);

// Whether the application's scan from a peer's process passes unasked: the gate passes it only
// for sends the connect record saw made holding the client group.
std::function<bool(const IpcPeer&)> lanScanPasses(const ConnectingTasksPtr& connectingTasks);

// ContentFilterStart (ContentFilterStart.cpp).

// For benchmarks: each new flow's stages timed into the file CORVANE_FILTER_STAGE_TIMES names;
// none when it is unset. An error sentence when the file cannot be made.
std::expected<FlowStageTimesPtr, std::string> stageTimesFromEnvironment();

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
                                         const ConnectingTasksPtr& connectingTasks, std::uint32_t relayMark);

// The inbound port blocks the kernel holds follow the gate: its list while blockInbound is on,
// nothing while it is off; each change is one batch. The netfilter kernel of every run of the
// host takes them at its start. Timed blocks end by their own boot-clock timer, and at each
// resume logind tells of.
void followInboundBlocks(FlowGate& gate, LinuxNetfilterKernel::Settings& kernelSettings);

// The kernel fast path on the netfilter host when the setting asks for it; none (the reason
// logged) when it is off or cannot be had, and every connection goes through the queue.
DecidedFlowPathPtr startFastPath(Backend backend, LinuxNetfilterKernel::Settings& kernelSettings);

// The kernel's record of who opened each TCP connection, whenever BPF allows it; none (the reason
// logged) leaves every holder of a queued connection's socket to be judged.
ConnectingTasksPtr startConnectRecord(Backend backend);

}  // namespace corvane::filtermain
