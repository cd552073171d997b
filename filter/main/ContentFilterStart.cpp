// The content filter on its host, with what the kernel keeps for it: the inbound port blocks, the
// fast path and the connect record.

#include "FilterStart.hpp"
#include "KernelConnectRecord.hpp"
#include "KernelFastPath.hpp"
#include "StandIn.hpp"

#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvane/filter/ContentFilterWatch.hpp"
#include "corvane/filter/FilterDataProvider.hpp"
#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/InspectorService.hpp"
#include "corvane/filter/ManagedPolicy.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/linux/OwnerUIDCache.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/platform/netfilter/InboundPortBlocks.hpp"
#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"
#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"
#include "corvane/platform/systembus/SleepWatch.hpp"

namespace corvane::filtermain {

std::expected<FlowStageTimesPtr, std::string> stageTimesFromEnvironment() {
  if (const auto file = testseams::value("CORVANE_FILTER_STAGE_TIMES"); file && !file->empty()) {
    return FlowStageTimes::create(*file);
  }
  return FlowStageTimesPtr{};
}

ContentFilterWatchPtr startContentFilter(Backend backend, const LinuxNetfilterKernel::Settings& kernelSettings,
                                         FlowGate& gate, const FilterDataProviderPtr& provider,
                                         const std::shared_ptr<ProcCodeIdentitySource>& codeIdentities,
                                         const FlowStageTimesPtr& stageTimes, const InspectorServicePtr& inspector,
                                         const RedirectedFlowOwnersPtr& redirectedOwners, const ClockPtr& clock,
                                         const DecidedFlowPathPtr& fastPath,
                                         const std::shared_ptr<std::atomic<bool>>& stopping,
                                         const ConnectingTasksPtr& connectingTasks, std::uint32_t relayMark) {
  ContentFilterWatch::Environment watching;
  watching.file = contentfilterfile::path(paths::etcDirectory());
  // Root's file; a filter that does not run as root (tests, demo) also believes its own user's.
  watching.trustedUID = ::geteuid();
  watching.scheduler = std::make_shared<ThreadScheduler>("quillot.corvane.filter.configuration");
  watching.provider = provider;
  watching.keptOnBy = [&gate](bool running) { return ManagedPolicy::keepsFilterOn(gate.managedSettings(), running); };
  watching.makeHost = [kernelSettings, stageTimes, codeIdentities, redirectedOwners, clock, fastPath, stopping,
                       connectingTasks, relayMark, &gate]() -> FilterHostPtr {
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
    hostSettings.relayMark = relayMark;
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

ConnectingTasksPtr startConnectRecord(Backend backend) {
  if (backend != Backend::netfilter) return nullptr;
  std::expected<ConnectingTasksPtr, std::string> loaded = loadKernelConnectRecord();
  if (!loaded) {
    log.error(loaded.error() + " Each TCP connection is judged for every process holding its socket.");
    return nullptr;
  }
  return *loaded;
}

}  // namespace corvane::filtermain
