// The timer's turn: the connection table read for the byte counts of watched flows, the closes
// and openings of the fast path's connections and the ends that were lost; idle flows forgotten;
// and on each lane's worker, its watched flows' counts told and whether to cut them asked.

#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "NetfilterFilterHostParts.hpp"
#include "corvane/platform/ProviderCall.hpp"

namespace corvane {

using netfilterhost::growth;
using netfilterhost::isTCP;
using netfilterhost::watchedLookupShare;

void NetfilterFilterHost::sweep(std::uint64_t generation, std::pair<std::int64_t, std::size_t> lane,
                                const std::vector<FlowPtr>& flows) {
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    sweepQueued_.erase(lane);
  }
  for (const FlowPtr& flow : flows) maintain(generation, flow);
}

void NetfilterFilterHost::maintain(std::uint64_t generation, const FlowPtr& flow) {
  FilterHostDelegatePtr delegate;
  std::uint64_t original = 0;
  std::uint64_t reply = 0;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation) || flow->forgotten || flow->status != Status::allowed || !flow->watched) return;
    delegate = delegate_;
    original = growth(flow->originalBytes, flow->reportedOriginal);
    reply = growth(flow->replyBytes, flow->reportedReply);
    flow->reportedOriginal = flow->originalBytes;
    flow->reportedReply = flow->replyBytes;
  }
  const bool inbound = flow->hook == QueuedPacket::Hook::input;
  const bool counted =
      (original == 0 && reply == 0) || askProvider(log_, "a flow's byte counts", false, [&] {
        delegate->handleFlowByteCounts(flow->id, inbound ? reply : original, inbound ? original : reply);
        return true;
      });
  if (!counted || askProvider(log_, "whether to cut a flow", true, [&] { return delegate->shouldCutFlow(flow->id); })) {
    cut(generation, flow);
  }
}

void NetfilterFilterHost::poll() {
  // The tasks left for the workers' next wake-up are due by every turn.
  wakeWorkers();
  std::uint64_t generation = 0;
  bool resync = false;
  std::uint64_t allowedBefore = 0;
  bool dump = false;
  bool whole = false;
  std::uint64_t readPasses = 0;
  std::vector<ConnectionTuple> closesDue;
  std::deque<ClosedFlow> closing;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    generation = generation_;
    resync = std::exchange(resyncDue_, false);
    allowedBefore = allowedSerial_;
    // Ends come as events: the table is read each turn only for the byte counts of watched flows
    // (unless they are few enough to look up) and for the connections the fast path let through
    // whose opening did not come, and then without its closed TCP connections (hundreds of
    // thousands under load, in TIME_WAIT for minutes, with nothing left to take in or cut); the
    // whole of it as often as the idle expiry needs it.
    std::vector<ConnectionTuple> watched;
    for (const auto& [connection, flow] : byConnection_) {
      if (flow->watched && flow->status == Status::allowed) watched.push_back(connection);
    }
    const std::chrono::nanoseconds at = now();
    whole = resync || !lastDumpAt_ || at - *lastDumpAt_ >= settings_.idleLifetime / 5;
    // Before the table is read: the closes every report of which is in by now are in it.
    if (settings_.fastPath) readPasses = settings_.fastPath->readPasses();
    // The closes due for counting, whose entries a read without the closed connections lacks.
    for (const RecentClose& each : recentCloses_) {
      if (each.readPasses + 2 <= readPasses || reportedCloses_.contains(each.entry.connection))
        closesDue.push_back(each.entry.connection);
    }
    // The flows taken in whose connection closed since the last turn, read in the same batch.
    closing = std::exchange(closedFlows_, {});
    for (const ClosedFlow& each : closing) closesDue.push_back(each.flow->connection);
    // Reports wait on the table only when their opening did not come with them (no room in the
    // kernel, or a connect that sent nothing): the others were taken in by their ends.
    const bool reportsWait = std::ranges::any_of(pendingAdoptions_, [&](const PendingAdoption& each) {
      return each.socket == 0 || each.readPass + 2 <= readPasses;
    });
    // Closes alone are looked up by their ends, not by a read of the table; so are watched flows
    // that are few beside the table's last size (a stream of short connections leaves tens of
    // thousands of closed ones in it, which a read walks every turn).
    const bool lookUpWatched = !watched.empty() && !whole && !reportsWait &&
                               watched.size() * watchedLookupShare < tableSize_ + closesSinceWholeRead_;
    dump = whole || reportsWait || (!watched.empty() && !lookUpWatched);
    if (lookUpWatched) std::ranges::move(watched, std::back_inserter(closesDue));
    if (whole) {
      lastDumpAt_ = at;
      closesDue.clear();
    }
  }
  std::vector<ConnectionEntry> entries;
  std::optional<std::size_t> wholeSize;
  if (dump || !closesDue.empty()) {
    withKernel(generation, [&] {
      if (dump) entries = whole ? kernel_->connections() : kernel_->unclosedConnections();
      if (dump && whole) wholeSize = entries.size();
      if (!closesDue.empty()) std::ranges::move(kernel_->connectionsOf(closesDue), std::back_inserter(entries));
    });
  }
  // The fast path's reported flows in the table, with the processes that hold their sockets:
  // looked up outside the lock, as a new flow's owner is.
  std::vector<OwnedCandidate> owned;
  if (settings_.fastPath && !entries.empty()) {
    std::vector<ConnectionEntry> candidates;
    std::set<pid_t> reporters;
    {
      std::lock_guard lock(mutex_);
      if (!current(generation)) return;
      candidates = adoptionCandidates(entries);
      if (!candidates.empty()) {
        for (const PendingAdoption& each : pendingAdoptions_) reporters.insert(each.pid);
      }
    }
    const std::uint64_t ticket = candidates.empty() ? 0 : owners_->ticket();
    std::vector<QueuedPacket> probes(candidates.size());
    for (std::size_t index = 0; index < candidates.size(); ++index) {
      probes[index].hook = QueuedPacket::Hook::output;
      probes[index].connection = candidates[index].connection;
    }
    // Most are closing by now (closed in time-wait, or orphaned): those are no candidates, and
    // are not sought in the whole socket tables.
    const std::vector<std::optional<pid_t>> pids = owners_->openConnectionOwnerPIDs(probes, ticket);
    for (std::size_t index = 0; index < candidates.size(); ++index) {
      const ConnectionEntry& candidate = candidates[index];
      const std::optional<pid_t>& pid = pids[index];
      if (!pid) continue;
      // Held by a process other than the one that connected (it forked, or handed the socket
      // on): the program it runs is matched instead.
      std::optional<std::string> program;
      if (!reporters.contains(*pid)) program = programOf(*pid);
      owned.push_back(OwnedCandidate{candidate, *pid, std::move(program)});
    }
  }
  std::vector<QueuedPacket> expiredHeld;
  std::size_t expired = 0;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    const std::chrono::nanoseconds seen = now();
    if (wholeSize) {
      tableSize_ = *wholeSize;
      closesSinceWholeRead_ = 0;
    }
    if (resync) {
      // Ends were lost: a flow let through before the dump whose connection conntrack no longer
      // has has ended. Held and refused flows have no entry to look for.
      std::set<ConnectionTuple> present;
      for (const ConnectionEntry& entry : entries) present.insert(entry.connection);
      std::vector<FlowPtr> gone;
      for (auto& [connection, flow] : byConnection_) {
        if (flow->status == Status::allowed && flow->allowedOrder <= allowedBefore && !present.contains(connection)) {
          gone.push_back(flow);
        }
      }
      for (const FlowPtr& flow : gone) endFlow(generation, flow);
      if (!gone.empty())
        log_.info("netfilter filter host ended " + std::to_string(gone.size()) + " flows on reading the table anew");
    }
    std::deque<ClosedFlow> lostCloses;
    for (const ConnectionEntry& entry : entries) {
      auto found = byConnection_.find(entry.connection);
      if (found == byConnection_.end()) continue;
      Flow& flow = *found->second;
      // A connection the fast path let through whose close event was lost (a burst of them
      // overran conntrack's events): its entry, read closed, counts its last bytes and it ends,
      // rather than being looked for each turn until it idles out.
      if (entry.closed && flow.adopted && flow.status == Status::allowed && flow.watched && flow.earlierEndsDue == 0 &&
          isTCP(entry.connection)) {
        FlowPtr closed = found->second;
        forget(closed);
        const bool tellEnd = std::exchange(closed->wasAllowed, false);
        lostCloses.push_back(ClosedFlow{std::move(closed), entry.conntrackId, tellEnd});
        continue;
      }
      // A refused flow's answer lasts from its last packet.
      if (flow.status != Status::denied) flow.lastSeen = seen;
      if (flow.status == Status::allowed) {
        flow.originalBytes = entry.originalBytes;
        flow.replyBytes = entry.replyBytes;
      }
    }
    // Counted at once, from the entry just read.
    countClosedFlows(generation, std::move(lostCloses), entries);
    adopt(generation, owned, seen);
    countCloses(generation, entries, readPasses, seen);
    countClosedFlows(generation, std::move(closing), entries);
    std::vector<FlowPtr> ended;
    std::map<std::pair<std::int64_t, std::size_t>, std::vector<FlowPtr>> open;
    for (auto& [connection, flow] : byConnection_) {
      const std::chrono::nanoseconds lifetime =
          flow->status == Status::denied ? settings_.deniedLifetime : settings_.idleLifetime;
      const std::pair<std::int64_t, std::size_t> lane{Pool::keyOf(flow->uid), flow->worker % pool_->threads.size()};
      if (seen - flow->lastSeen > lifetime) {
        ended.push_back(flow);
      } else if (flow->status == Status::allowed && flow->watched && !sweepQueued_.contains(lane)) {
        open[lane].push_back(flow);
      }
    }
    for (auto& [lane, flows] : open) {
      sweepQueued_.insert(lane);
      const FlowPtr first = flows.front();
      post(
          *first, [this, generation, lane, flows = std::move(flows)] { sweep(generation, lane, flows); }, false);
    }
    for (const FlowPtr& flow : ended) {
      for (QueuedPacket& packet : flow->held) expiredHeld.push_back(std::move(packet));
      flow->held.clear();
      endFlow(generation, flow);
    }
    expired = ended.size();
  }
  answer(generation, expiredHeld, false);
  if (expired > 0) log_.debug("netfilter filter host forgot " + std::to_string(expired) + " idle flows");
}

}  // namespace corvane
