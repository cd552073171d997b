#include "corvane/platform/netfilter/NetfilterFilterHost.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "NetfilterFilterHostParts.hpp"
#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/ProviderCall.hpp"
#include "corvane/platform/linux/Threads.hpp"

namespace corvane {

using netfilterhost::closeCapacity;
using netfilterhost::endpoint;
using netfilterhost::growth;
using netfilterhost::isTCP;
using netfilterhost::watchedLookupShare;
using netfilterhost::workerLabel;

NetfilterFilterHost::NetfilterFilterHost(std::shared_ptr<NetfilterKernel> kernel, CodeIdentitySourcePtr identities,
                                         SocketOwnerSourcePtr owners, Settings settings)
    : kernel_(std::move(kernel)),
      identities_(std::move(identities)),
      owners_(owners ? std::move(owners) : std::make_shared<SocketOwnerLookup>()),
      settings_(std::move(settings)),
      clock_(settings_.clock),
      log_("quillot.corvane.filter", "netfilter"),
      shares_(FlowShares::Settings{settings_.flowCapacity, settings_.perUidFlowCapacity,
                                   settings_.newFlowsPerSecondPerUid, settings_.newFlowBurstPerUid}),
      pollGate_(std::make_shared<PollGate>()),
      scheduler_(settings_.scheduler) {
  if (!clock_) throw std::invalid_argument("The netfilter host needs a clock.");
  if (!scheduler_) throw std::invalid_argument("The netfilter host needs a scheduler.");
  pollGate_->host = this;
  const std::size_t count = settings_.workerCount > 0 ? settings_.workerCount : 1;
  pool_ = std::make_unique<Pool>();
  // All made before any runs: a thread reads how many there are.
  std::lock_guard lock(pool_->mutex);
  for (std::size_t i = 0; i < count; ++i) {
    pool_->threads.emplace_back([this] { run(); });
    nameThread(pool_->threads.back(), workerLabel);
  }
}

NetfilterFilterHost::~NetfilterFilterHost() {
  stop();
  {
    std::lock_guard lock(pollGate_->mutex);
    pollGate_->host = nullptr;
  }
  {
    std::lock_guard lock(pool_->mutex);
    pool_->quit = true;
  }
  pool_->wake.notify_all();
  for (std::thread& thread : pool_->threads) thread.join();
}

std::expected<void, FilterHostError> NetfilterFilterHost::start(FilterHostDelegatePtr delegate) {
  std::lock_guard life(lifecycle_);
  if (!delegate) return std::unexpected(FilterHostError{"The filter host needs a provider to start."});
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (running_) return std::unexpected(FilterHostError{"The netfilter filter host is already running."});
    generation = ++generation_;
    running_ = true;
    delegate_ = std::move(delegate);
  }
  {
    std::unique_lock use(kernelUse_);
    kernelGeneration_ = generation;
    kernelOpen_ = true;
  }
  NetfilterKernel::Handlers handlers;
  handlers.packet = [this, generation](QueuedPacket packet) { onPacket(generation, std::move(packet)); };
  handlers.dnsCopy = [this, generation](DNSPacketCopy copy) { onDNSCopy(generation, std::move(copy)); };
  handlers.connectionGone = [this, generation](const ConnectionTuple& connection) {
    onConnectionGone(generation, connection);
  };
  handlers.connectionEnded = [this, generation](const ConnectionEntry& ended) { onConnectionEnded(generation, ended); };
  handlers.connectionsLost = [this, generation] { onConnectionsLost(generation); };
  handlers.refusedInbound = [this, generation](const ConnectionTuple& connection) {
    onRefusedInbound(generation, connection);
  };
  std::expected<void, FilterHostError> started = kernel_->start(std::move(handlers));
  if (!started) {
    {
      std::unique_lock use(kernelUse_);
      kernelOpen_ = false;
    }
    std::lock_guard lock(mutex_);
    running_ = false;
    ++generation_;
    delegate_.reset();
    byConnection_.clear();
    byID_.clear();
    shares_.clear();
    log_.error("netfilter filter host failed to start: " + started.error().message);
    return started;
  }
  const std::chrono::nanoseconds interval =
      settings_.pollInterval > std::chrono::nanoseconds::zero() ? settings_.pollInterval : std::chrono::seconds(1);
  if (settings_.fastPath) {
    settings_.fastPath->onReport(
        [this, generation](const DecidedFlowPath::Report& report) { onFastPathReport(generation, report); });
    settings_.fastPath->onOpening(
        [this, generation](const DecidedFlowPath::Opening& opening) { onFastPathOpening(generation, opening); });
  }
  pollTimer_ = scheduler_->scheduleRepeating(interval, [gate = pollGate_] {
    std::lock_guard lock(gate->mutex);
    if (gate->host) gate->host->poll();
  });
  log_.info("netfilter filter host started");
  return {};
}

void NetfilterFilterHost::stop() {
  std::lock_guard life(lifecycle_);
  FilterHostDelegatePtr delegate;
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    ++generation_;
    delegate = std::move(delegate_);
    for (auto& [connection, flow] : byConnection_) {
      dropped += flow->held.size();
      flow->held.clear();
      flow->forgotten = true;
    }
    byConnection_.clear();
    byID_.clear();
    shares_.clear();
    resyncDue_ = false;
    lastDumpAt_.reset();
    tableSize_ = 0;
    closesSinceWholeRead_ = 0;
    sweepQueued_.clear();
    pendingAdoptions_.clear();
    recentCloses_.clear();
    closedEnds_.clear();
    reportedCloses_.clear();
    closedFlows_.clear();
  }
  if (settings_.fastPath) {
    // Its answers were this run's: a stopped filter answers nothing, and its reports find no one.
    settings_.fastPath->forgetAll();
    settings_.fastPath->onReport({});
    settings_.fastPath->onOpening({});
  }
  if (pollTimer_) scheduler_->cancel(*pollTimer_);
  pollTimer_.reset();
  {
    std::lock_guard lock(pool_->mutex);
    for (auto each = pool_->byUID.begin(); each != pool_->byUID.end();) {
      for (Lane& lane : each->second.lanes) {
        lane.tasks.clear();
        lane.boundedTasks = 0;
        lane.due = false;
      }
      each = each->second.empty() ? pool_->byUID.erase(each) : std::next(each);
    }
    if (pool_->byUID.empty()) pool_->idle.notify_all();
  }
  {
    std::unique_lock use(kernelUse_);
    kernelOpen_ = false;
  }
  // The kernel drops what it still holds as it stops.
  kernel_->stop();
  log_.info("netfilter filter host stopped; " + std::to_string(dropped) + " held packets dropped");
  tellProvider(log_, "the host's stop", [&] { delegate->filterStopped(FilterStopReason::userInitiated); });
}

void NetfilterFilterHost::resumeFlow(const Uuid& id, const NewFlowVerdict& verdict) {
  const char* refusal = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto found = byID_.find(id);
    if (verdict.kind == NewFlowVerdict::Kind::pause) {
      refusal = "pause is no answer to a held flow";
    } else if (!running_) {
      refusal = "the filter host is not running";
    } else if (found == byID_.end()) {
      refusal = "no such flow is held";
    } else {
      const FlowPtr& flow = found->second;
      if (flow->status == Status::deciding) {
        if (flow->earlyResume) {
          refusal = "it was resumed already";
        } else {
          flow->earlyResume = verdict;
        }
      } else if (flow->status == Status::paused) {
        flow->resumed = true;
        flow->status = Status::resuming;
        const std::uint64_t generation = generation_;
        post(
            *flow, [this, generation, flow, verdict] { settle(generation, flow, verdict); }, false);
      } else {
        refusal = flow->resumed ? "it was resumed already" : "it was never held";
      }
    }
  }
  if (refusal) log_.notice("resume of flow " + id.text() + " ignored: " + refusal);
}

std::size_t NetfilterFilterHost::flowCount() const {
  std::lock_guard lock(mutex_);
  return byConnection_.size();
}

std::uint64_t NetfilterFilterHost::overflowDrops() const {
  std::lock_guard lock(mutex_);
  return overflowDrops_;
}

std::uint64_t NetfilterFilterHost::shareDrops() const {
  std::lock_guard lock(mutex_);
  return shareDrops_;
}

bool NetfilterFilterHost::admit(const FlowShares::Account& account, std::chrono::nanoseconds now) {
  const FlowShares::Admission admission = shares_.admit(account, now);
  if (admission == FlowShares::Admission::shareFull || admission == FlowShares::Admission::rateExceeded) {
    // Logged once per thousand, as the drops are: a flood must not flood the log too.
    if (++shareDrops_ % 1000 == 1) {
      log_.notice("netfilter filter host dropped new connections of uid " +
                  (account.uid ? std::to_string(*account.uid) : std::string("unknown")) + " unjudged: " +
                  (admission == FlowShares::Admission::shareFull ? "its share of the flow table is full"
                                                                 : "it opens new connections too fast") +
                  " (" + std::to_string(shareDrops_) + " so far)");
    }
  }
  return admission == FlowShares::Admission::admitted;
}

template <class F>
void NetfilterFilterHost::withKernel(std::uint64_t generation, F&& call) {
  std::shared_lock use(kernelUse_);
  if (kernelOpen_ && kernelGeneration_ == generation) call();
}

void NetfilterFilterHost::answer(std::uint64_t generation, const std::vector<QueuedPacket>& packets, bool allowed) {
  if (packets.empty()) return;
  withKernel(generation, [&] {
    for (const QueuedPacket& packet : packets) {
      if (allowed) {
        kernel_->setVerdict(packet.packetId, PacketVerdict::accept, netfilter_marks::allowed);
      } else {
        kernel_->setVerdict(packet.packetId, isTCP(packet.connection) ? PacketVerdict::reject : PacketVerdict::drop,
                            netfilter_marks::denied);
      }
    }
  });
}

bool NetfilterFilterHost::current(std::uint64_t generation) const { return running_ && generation_ == generation; }

std::chrono::nanoseconds NetfilterFilterHost::now() const { return clock_->monotonic(); }

void NetfilterFilterHost::forget(const FlowPtr& flow) {
  if (!flow->forgotten) shares_.release(flow->account);
  flow->forgotten = true;
  byConnection_.erase(flow->connection);
  byID_.erase(flow->id);
}

void NetfilterFilterHost::endFlow(std::uint64_t generation, const FlowPtr& flow) {
  forget(flow);
  if (!flow->wasAllowed) return;
  flow->wasAllowed = false;
  post(
      *flow, [this, generation, id = flow->id] { tellEnded(generation, id); }, false, false);
}

void NetfilterFilterHost::onPacket(std::uint64_t generation, QueuedPacket packet) {
  std::vector<QueuedPacket> refuse;
  std::vector<std::uint32_t> drop;
  std::uint64_t drops = 0;
  FlowStageTimes* const times = settings_.stageTimes.get();
  if (times && packet.readAt.count() > 0) {
    times->record(FlowStageTimes::Stage::queueRead, FlowStageTimes::now() - packet.readAt);
  }
  const Uuid id = Uuid::random();
  FlowPtr atOnce;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    const std::chrono::nanoseconds seen = now();
    bool judge = true;
    std::uint32_t earlierEndsDue = 0;
    auto found = byConnection_.find(packet.connection);
    if (found != byConnection_.end()) {
      const FlowPtr flow = found->second;
      switch (flow->status) {
        case Status::deciding:
        case Status::paused:
        case Status::resuming:
          // A retransmit of the connection being judged: it waits with the first.
          judge = false;
          flow->lastSeen = seen;
          if (flow->held.size() < settings_.heldPacketCapacity) {
            flow->held.push_back(std::move(packet));
          } else {
            drop.push_back(packet.packetId);
          }
          break;
        case Status::denied:
          // A refused socket that keeps sending is not asked about each datagram.
          if (!isTCP(flow->connection) && seen - flow->lastSeen <= settings_.deniedLifetime) {
            judge = false;
            flow->lastSeen = seen;
            refuse.push_back(std::move(packet));
          }
          break;
        case Status::allowed: break;
      }
      if (judge) {
        // Decided before: an allowed connection's packets pass in the kernel and a refused TCP
        // one was reset, so this is a new connection on the same ports.
        earlierEndsDue = flow->earlierEndsDue + (flow->status == Status::allowed ? 1 : 0);
        endFlow(generation, flow);
      }
    }
    const FlowShares::Account account = FlowShares::Account::of(packet.uid, packet.packetMark);
    if (judge && admit(account, seen)) {
      auto flow = std::make_shared<Flow>();
      flow->id = id;
      flow->connection = packet.connection;
      flow->hook = packet.hook;
      flow->uid = packet.uid;
      flow->account = account;
      flow->packetMark = packet.packetMark;
      flow->toProxyListener = packet.hook == QueuedPacket::Hook::output && settings_.redirectedOwners &&
                              settings_.redirectedOwners->toListener(packet.connection);
      flow->ownerTicket = owners_->ticket();
      flow->worker = nextWorker_++ % pool_->threads.size();
      flow->lastSeen = seen;
      flow->earlierEndsDue = earlierEndsDue;
      flow->readAt = packet.readAt;
      flow->postedAt = FlowStageTimes::now();
      const std::uint32_t packetId = packet.packetId;
      const bool moreWaiting = packet.moreWaiting;
      flow->held.push_back(std::move(packet));
      // With packets waiting behind it, the reader passes it on: judged on a worker, whose verdict
      // (and the stack's work on the accepted packet) runs beside the reader's.
      if (settings_.judgeOnReader && !moreWaiting) {
        byConnection_.emplace(flow->connection, flow);
        byID_.emplace(flow->id, flow);
        atOnce = flow;
      } else if (post(
                     *flow, [this, generation, flow] { decide(generation, flow, std::nullopt); }, true)) {
        byConnection_.emplace(flow->connection, flow);
        byID_.emplace(flow->id, flow);
      } else {
        shares_.withdraw(account);
        drop.push_back(packetId);
      }
    } else if (judge) {
      drop.push_back(packet.packetId);
    }
    overflowDrops_ += drop.size();
    drops = overflowDrops_;
  }
  answer(generation, refuse, false);
  if (atOnce) judgeAtOnce(generation, atOnce);
  dropUnjudged(generation, drop, drops);
}

void NetfilterFilterHost::dropUnjudged(std::uint64_t generation, const std::vector<std::uint32_t>& drop,
                                       std::uint64_t drops) {
  if (drop.empty()) return;
  // Dropped unjudged: the client's stack sends the packet again, and it is judged then.
  withKernel(generation, [&] {
    for (const std::uint32_t packetId : drop) kernel_->setVerdict(packetId, PacketVerdict::drop, std::nullopt);
  });
  if (drops == 1 || drops % 1000 == 0) {
    log_.notice("netfilter filter host dropped packets unjudged, a queue or table being full (" +
                std::to_string(drops) + " so far)");
  }
}

// A flow let through takes its DNS copies from the moment its held packets go, before the last
// of them is answered: a resolver nearby answers the query within microseconds, while the flow is
// still resuming, and a copy lost then leaves the flows after it without their name.
bool NetfilterFilterHost::takesCopies(const Flow& flow, bool inbound) {
  const bool passing = flow.status == Status::allowed || (flow.status == Status::resuming && flow.wasAllowed);
  return passing && (inbound ? flow.watchInbound : flow.watchOutbound);
}

std::optional<NetfilterFilterHost::Handed> NetfilterFilterHost::handOn(Flow& flow, bool inbound,
                                                                       const std::optional<TCPSegmentHeader>& tcp,
                                                                       std::span<const std::uint8_t> payload) {
  if (!isTCP(flow.connection)) {
    if (payload.empty()) return std::nullopt;
    std::uint64_t& offset = inbound ? flow.inboundOffset : flow.outboundOffset;
    const Handed handed{offset, payload};
    offset += payload.size();
    return handed;
  }
  TCPStreamFollower& stream = inbound ? flow.inboundStream : flow.outboundStream;
  if (stream.ended()) return std::nullopt;
  std::optional<TCPStreamFollower::Taken> taken;
  if (tcp) {
    taken = stream.take(*tcp, payload);
  } else if (!payload.empty()) {
    // Bytes whose header was not read cannot be placed: what follows them is in doubt too.
    stream.abandon();
  }
  if (stream.ended()) {
    ++streamsLeft_;
    return Handed{0, {}, streamsLeft_};
  }
  if (!taken || taken->bytes.empty()) return std::nullopt;
  return Handed{taken->offset, taken->bytes};
}

// Read on the reader, not a worker: the kernel holds the packet until this returns, and a
// worker's wake-up would both delay the program's lookup and leave its name unknown to the
// connection it opens next.
void NetfilterFilterHost::onDNSCopy(std::uint64_t generation, DNSPacketCopy copy) {
  FlowPtr flow;
  bool inbound = true;
  std::optional<Handed> handed;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    auto found = byConnection_.find(copy.connection);
    if (found == byConnection_.end()) return;
    // The reply direction is inbound for a connection this side opened, outbound for one it took.
    inbound = copy.reply != (found->second->hook == QueuedPacket::Hook::input);
    if (!takesCopies(*found->second, inbound)) return;
    flow = found->second;
    handed = handOn(*flow, inbound, copy.tcp, copy.payload);
    flow->lastSeen = now();
  }
  if (handed) {
    tellStreamLeft(*flow, handed->streamsLeft);
    if (!handed->bytes.empty()) deliverCopy(generation, flow, inbound, handed->offset, handed->bytes);
  }
}

void NetfilterFilterHost::tellStreamLeft(const Flow& flow, std::uint64_t streamsLeft) const {
  if (streamsLeft != 1 && (streamsLeft == 0 || streamsLeft % 1000 != 0)) return;
  log_.notice("netfilter filter host no longer reads a TCP stream of flow " + flow.id.text() +
              ": a segment left in doubt what its program reads (" + std::to_string(streamsLeft) + " streams so far)");
}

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

void NetfilterFilterHost::judgeAtOnce(std::uint64_t generation, const FlowPtr& flow) {
  FilterHostDelegatePtr delegate;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation) || flow->forgotten) return;
    delegate = delegate_;
  }
  std::optional<NewFlowVerdict> verdict;
  std::optional<NewFlow> described;
  if (const std::optional<pid_t> pid = owner(*flow, true); pid || flow->toProxyListener) {
    described = describe(*flow, pid);
    verdict = askProvider(log_, "a new flow", std::optional(NewFlowVerdict::drop()),
                          [&] { return delegate->handleNewFlowAtOnce(*described); });
  }
  if (verdict) {
    settle(generation, flow, *verdict);
    return;
  }
  std::vector<std::uint32_t> drop;
  std::uint64_t drops = 0;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation) || flow->forgotten) return;
    flow->postedAt = FlowStageTimes::now();
    auto task = [this, generation, flow, described = std::move(described)]() mutable {
      decide(generation, flow, std::move(described));
    };
    if (!post(*flow, std::move(task), true)) {
      for (const QueuedPacket& packet : flow->held) drop.push_back(packet.packetId);
      flow->held.clear();
      // Dropped unjudged: the retry is not charged to the uid's rate twice.
      shares_.withdraw(flow->account);
      flow->forgotten = true;
      forget(flow);
      overflowDrops_ += drop.size();
      drops = overflowDrops_;
    }
  }
  dropUnjudged(generation, drop, drops);
}

void NetfilterFilterHost::decide(std::uint64_t generation, const FlowPtr& flow, std::optional<NewFlow> described) {
  FilterHostDelegatePtr delegate;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation) || flow->forgotten) return;
    delegate = delegate_;
  }
  if (settings_.stageTimes) {
    settings_.stageTimes->record(FlowStageTimes::Stage::handoff, FlowStageTimes::now() - flow->postedAt);
  }
  if (!described) {
    const std::optional<pid_t> pid = owner(*flow, false);
    described = describe(*flow, pid);
  }
  const NewFlowVerdict verdict =
      askProvider(log_, "a new flow", NewFlowVerdict::drop(), [&] { return delegate->handleNewFlow(*described); });
  settle(generation, flow, verdict);
}

void NetfilterFilterHost::settle(std::uint64_t generation, const FlowPtr& flow, NewFlowVerdict verdict) {
  using Kind = NewFlowVerdict::Kind;
  FilterHostDelegatePtr delegate;
  bool lateResume = false;
  bool timeTotal = false;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation) || flow->forgotten) return;
    if (verdict.kind == Kind::pause) {
      if (!flow->earlyResume) {
        flow->status = Status::paused;
        return;
      }
      verdict = *flow->earlyResume;
      flow->earlyResume.reset();
      flow->resumed = true;
    } else if (flow->earlyResume) {
      flow->earlyResume.reset();
      lateResume = true;
    }
    delegate = delegate_;
    // Still holding while the held packets' bytes go to the delegate.
    flow->status = Status::resuming;
    if (verdict.kind == Kind::allow || verdict.kind == Kind::filterData) {
      flow->wasAllowed = true;
      flow->watched = verdict.kind == Kind::filterData;
      flow->watchInbound = verdict.kind == Kind::filterData && verdict.filterInbound;
      flow->watchOutbound = verdict.kind == Kind::filterData && verdict.filterOutbound;
    } else {
      flow->watchInbound = flow->watchOutbound = false;
    }
    // A flow that waited for an answer measures the wait, not the filter.
    timeTotal = !flow->resumed;
  }
  if (lateResume) log_.notice("resume of flow " + flow->id.text() + " ignored: it was never held");

  bool pass = verdict.kind == Kind::allow || verdict.kind == Kind::filterData;
  bool cutByBytes = false;
  const bool inbound = flow->hook == QueuedPacket::Hook::input;
  std::vector<QueuedPacket> decided;
  while (true) {
    std::vector<QueuedPacket> batch;
    bool watched = false;
    {
      std::lock_guard lock(mutex_);
      if (!current(generation) || flow->forgotten) break;
      if (flow->held.empty() && decided.empty()) {
        // Decided only once every held packet has its verdict: a packet that reaches the queue
        // after that belongs to a new connection. A refused TCP connection was reset, so its
        // flow has nothing left to answer.
        if (pass) {
          flow->status = Status::allowed;
          flow->allowedOrder = ++allowedSerial_;
          if (flow->closedWhileResuming) endFlow(generation, flow);
        } else if (isTCP(flow->connection)) {
          forget(flow);
        } else {
          flow->status = Status::denied;
        }
        break;
      }
      batch = std::move(flow->held);
      flow->held.clear();
      watched = inbound ? flow->watchInbound : flow->watchOutbound;
    }
    if (batch.empty()) {
      StageTimer timing(settings_.stageTimes.get(), FlowStageTimes::Stage::verdict);
      answer(generation, decided, pass);
      decided.clear();
      continue;
    }
    for (QueuedPacket& packet : batch) {
      std::optional<Handed> handed;
      if (pass && watched) {
        // Every held segment places the stream, a bare SYN too: its bytes, if any, follow it.
        std::lock_guard lock(mutex_);
        handed = handOn(*flow, inbound, packet.tcp, packet.payload);
      }
      if (handed) tellStreamLeft(*flow, handed->streamsLeft);
      if (handed && !handed->bytes.empty()) {
        const DataVerdict answer = askProvider(log_, "a flow's bytes", DataVerdict::drop(), [&] {
          return inbound ? delegate->handleInboundData(flow->id, handed->offset, handed->bytes)
                         : delegate->handleOutboundData(flow->id, handed->offset, handed->bytes);
        });
        if (answer.kind == DataVerdict::Kind::drop) {
          pass = false;
          cutByBytes = true;
        } else if (answer.kind == DataVerdict::Kind::allow) {
          watched = false;
          std::lock_guard lock(mutex_);
          flow->watchInbound = flow->watchOutbound = false;
        }
      }
      decided.push_back(std::move(packet));
    }
  }
  answer(generation, decided, pass);
  if (!cutByBytes && !flow->resumed) rememberInKernel(*flow, verdict, pass);
  if (settings_.stageTimes && timeTotal) {
    settings_.stageTimes->record(FlowStageTimes::Stage::total, FlowStageTimes::now() - flow->readAt);
  }
  if (!cutByBytes) return;
  // Allowed, then cut by its first bytes: it ended for the delegate; its retries stay refused.
  bool tell = false;
  {
    std::lock_guard lock(mutex_);
    tell = current(generation) && flow->wasAllowed;
    flow->wasAllowed = false;
  }
  if (tell) tellEnded(delegate, flow->id);
}

void NetfilterFilterHost::deliverCopy(std::uint64_t generation, const FlowPtr& flow, bool inbound, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes) {
  FilterHostDelegatePtr delegate;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation) || flow->forgotten || !takesCopies(*flow, inbound)) return;
    delegate = delegate_;
  }
  const DataVerdict verdict = askProvider(log_, inbound ? "a DNS answer" : "a DNS query", DataVerdict::drop(), [&] {
    return inbound ? delegate->handleInboundData(flow->id, offset, bytes)
                   : delegate->handleOutboundData(flow->id, offset, bytes);
  });
  if (verdict.kind == DataVerdict::Kind::drop) {
    cut(generation, flow);
  } else if (verdict.kind == DataVerdict::Kind::allow) {
    std::lock_guard lock(mutex_);
    flow->watchInbound = flow->watchOutbound = false;
  }
}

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

void NetfilterFilterHost::cut(std::uint64_t generation, const FlowPtr& flow) {
  FilterHostDelegatePtr delegate;
  bool tell = false;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation) || flow->forgotten) return;
    forget(flow);
    tell = flow->wasAllowed;
    flow->wasAllowed = false;
    delegate = delegate_;
  }
  withKernel(generation, [&] {
    const bool marked = kernel_->markConnection(flow->connection, netfilter_marks::cut);
    if (flow->adopted) log_.debug(std::string("cut a flow of the kernel fast path: ") + (marked ? "marked" : "gone"));
    // A datagram flow has no end to wait for: its next datagram is judged anew.
    if (!isTCP(flow->connection)) kernel_->removeConnection(flow->connection);
  });
  if (tell) tellEnded(delegate, flow->id);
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

void NetfilterFilterHost::onRefusedInbound(std::uint64_t generation, const ConnectionTuple& connection) {
  FilterHostDelegatePtr delegate;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    delegate = delegate_;
  }
  // The program is the one listening on the refused port, when one does; the kernel refused the
  // connection already, so this reads on the log's own thread and holds no packet up.
  QueuedPacket probe;
  probe.hook = QueuedPacket::Hook::input;
  probe.connection = connection;
  NewFlow described;
  described.identifier = Uuid::random();
  described.isSocketFlow = true;
  described.socketProtocol = connection.protocol;
  described.direction = FilterFlowDirection::inbound;
  described.remoteEndpoint = endpoint(connection.family, connection.source, connection.sourcePort);
  described.localEndpoint = endpoint(connection.family, connection.destination, connection.destinationPort);
  if (owners_ && identities_) {
    if (const std::optional<pid_t> pid = owners_->ownerPID(probe, owners_->ticket())) {
      if (const std::optional<AuditToken> token = identities_->auditToken(*pid)) {
        const AuditToken::Bytes bytes = token->bytes();
        described.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
        described.sourceProcessAuditToken = described.sourceAppAuditToken;
      }
    }
  }
  askProvider(log_, "an inbound flow the kernel refused", NewFlowVerdict::drop(),
              [&] { return delegate->handleDecidedFlow(described, false); });
}

}  // namespace corvane
