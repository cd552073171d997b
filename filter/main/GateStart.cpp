// The gate and what judges beside it: the vouching of processes, the managed preferences, the
// watchdog and the prompts.

#include "FilterStart.hpp"
#include "StandIn.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "corvane/filter/DNSHelperDestinations.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/ManagedPreferencesWatch.hpp"
#include "corvane/filter/PromptExchange.hpp"
#include "corvane/filter/Watchdog.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/interfaces/NeighbourSweep.hpp"
#include "corvane/platform/interfaces/NeighbourTable.hpp"
#include "corvane/platform/linux/ClientGroup.hpp"
#include "corvane/platform/linux/OwnerUIDCache.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcProcessVouching.hpp"
#include "corvane/platform/linux/ProcessStanding.hpp"
#include "corvane/platform/linux/ResolvConfResolverSource.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"
#include "corvane/shared/traffic/TrafficMeter.hpp"

#ifndef CORVANE_FILTER_BUILD
#error "CORVANE_FILTER_BUILD names the package version the filter reports"
#endif

namespace corvane::filtermain {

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

ProcessVouchingPtr makeVouching() {
  if constexpr (standInBuilt)
    return makeStandInVouching();
  else
    return std::make_shared<ProcProcessVouching>();
}

namespace {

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

}  // namespace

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

}  // namespace corvane::filtermain
