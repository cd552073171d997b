// The ends of flows as conntrack tells them: a connection closed or removed, its last byte counts
// told before its end, the closes of the fast path's connections kept for the timer's turn, and
// lost events, after which the table is read anew.

#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"

#include "NetfilterFilterHostParts.hpp"
#include "corvane/platform/ProviderCall.hpp"

namespace corvane {

using netfilterhost::closeCapacity;
using netfilterhost::growth;
using netfilterhost::isTCP;

void NetfilterFilterHost::onConnectionGone(std::uint64_t generation, const ConnectionTuple& connection,
                                           bool closedOpen) {
  std::lock_guard lock(mutex_);
  if (!current(generation)) return;
  auto found = byConnection_.find(connection);
  if (found == byConnection_.end()) return;
  const FlowPtr flow = found->second;
  // A connection still held has no entry in the table yet: what ended is an earlier connection
  // on the same ports, as is the first end after a flow took an open connection's tuple.
  const bool held =
      flow->status == Status::deciding || flow->status == Status::paused || flow->status == Status::resuming;
  if (flow->earlierEndsDue > 0) {
    --flow->earlierEndsDue;
    return;
  }
  // Except a close of the connection just let through, which on loopback can come before the
  // worker has marked its flow allowed: lost, it would keep the flow's place in the table until
  // conntrack forgot the connection, minutes later. (An earlier connection on the same ports is
  // removed, never closed, by the new one's first packet.)
  if (closedOpen && flow->status == Status::resuming && flow->wasAllowed) {
    flow->closedWhileResuming = true;
    return;
  }
  if (held) return;
  endFlow(generation, flow);
}

void NetfilterFilterHost::onConnectionEnded(std::uint64_t generation, const ConnectionEntry& ended) {
  const ConnectionTuple& connection = ended.connection;
  std::optional<FlowPtr> last;
  // A close carries no counts, unlike a removal: the entry, which conntrack keeps a while, is read.
  const bool readCounts = ended.closed && !ended.destroyed;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    // Each stays in the table a while (TIME_WAIT): the table's size since its last whole read.
    if (readCounts) ++closesSinceWholeRead_;
    if (auto found = byConnection_.find(connection); found != byConnection_.end()) {
      const FlowPtr& flow = found->second;
      // Its last bytes since the timer's turn, before its end is told.
      if ((ended.destroyed || readCounts) && flow->status == Status::allowed && flow->watched &&
          flow->earlierEndsDue == 0) {
        // The fast path's short connections come by the thousand a second: their closed entries
        // are read together at the timer's turn, not one read each.
        if (readCounts && flow->adopted) {
          // A copy: the table's own pointer goes as the flow leaves it.
          closeTakenFlow(generation, FlowPtr(flow), ended);
          return;
        }
        last = flow;
      }
    } else if (settings_.fastPath && isTCP(connection) && ended.closed && !ended.destroyed &&
               (ended.mark & netfilter_marks::allowed) != 0 && (ended.mark & netfilter_marks::cut) == 0) {
      // A connection the kernel let through that closed before the table was read to take it in.
      // Its own report may still be on its way (the ring buffer is read on a thread of its own),
      // and a report waiting for the same place may be another program's, or that of an open
      // connection: the close is matched at the timer's turn, once every report made before it
      // has been read and the open connections have taken their own. Only the close counts
      // (conntrack's removal of the same entry comes minutes later).
      if (recentCloses_.size() >= closeCapacity) forgetOldestClose();
      recentCloses_.push_back(RecentClose{ended, now(), settings_.fastPath->readPasses()});
      closedEnds_.insert(connection);
    }
  }
  if (last) {
    // On its worker, ahead of the end that follows; a closed entry is read there too, off the
    // thread that reads the queue.
    std::lock_guard lock(mutex_);
    const FlowPtr flow = *last;
    post(
        *flow,
        [this, generation, flow, ended, readCounts] {
          const std::optional<ConnectionEntry> entry =
              readCounts ? closedEntry(generation, ended.connection, ended.conntrackId) : ended;
          countLast(generation, flow->id, flow, entry);
        },
        false, false);
  }
  onConnectionGone(generation, connection, ended.closed && !ended.destroyed);
}

std::optional<ConnectionEntry> NetfilterFilterHost::closedEntry(std::uint64_t generation,
                                                                const ConnectionTuple& connection,
                                                                std::uint32_t conntrackId) {
  std::optional<ConnectionEntry> entry;
  withKernel(generation, [&] { entry = kernel_->connection(connection); });
  // Read a while after the close: a new connection on the same ends since is not this one.
  if (entry && conntrackId != 0 && entry->conntrackId != 0 && entry->conntrackId != conntrackId) entry.reset();
  return entry;
}

void NetfilterFilterHost::countLast(std::uint64_t generation, const Uuid& id, const FlowPtr& flow,
                                    const std::optional<ConnectionEntry>& entry, bool tellEnd) {
  FilterHostDelegatePtr delegate;
  std::uint64_t original = entry ? entry->originalBytes : 0;
  std::uint64_t reply = entry ? entry->replyBytes : 0;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    delegate = delegate_;
    if (flow && entry) {
      original = growth(entry->originalBytes, flow->reportedOriginal);
      reply = growth(entry->replyBytes, flow->reportedReply);
      flow->reportedOriginal = entry->originalBytes;
      flow->reportedReply = entry->replyBytes;
    }
  }
  const bool inbound = flow && flow->hook == QueuedPacket::Hook::input;
  if (original > 0 || reply > 0) {
    askProvider(log_, "a flow's byte counts", false, [&] {
      delegate->handleFlowByteCounts(id, inbound ? reply : original, inbound ? original : reply);
      return true;
    });
  }
  // A report's flow ends with its connection; a flow of the table hears of its end from endFlow,
  // unless it left the table for this count.
  if (!flow || tellEnd) tellEnded(delegate, id);
}

void NetfilterFilterHost::onConnectionsLost(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (current(generation)) resyncDue_ = true;
}

void NetfilterFilterHost::tellEnded(const FilterHostDelegatePtr& delegate, const Uuid& flow) const {
  // The flow is gone already: a failure drops nothing more, and the other way still hears of its end.
  askProvider(log_, "the end of a flow", DataVerdict::drop(),
              [&] { return delegate->handleOutboundDataComplete(flow); });
  askProvider(log_, "the end of a flow", DataVerdict::drop(),
              [&] { return delegate->handleInboundDataComplete(flow); });
}

void NetfilterFilterHost::tellEnded(std::uint64_t generation, const Uuid& flow) const {
  FilterHostDelegatePtr delegate;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    delegate = delegate_;
  }
  tellEnded(delegate, flow);
}

}  // namespace corvane
