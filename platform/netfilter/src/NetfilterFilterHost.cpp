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

using netfilterhost::endpoint;
using netfilterhost::isTCP;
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
    settle(generation, flow, std::move(*verdict));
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
  NewFlowVerdict verdict =
      askProvider(log_, "a new flow", NewFlowVerdict::drop(), [&] { return delegate->handleNewFlow(*described); });
  settle(generation, flow, std::move(verdict));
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
  // The delegate's bookkeeping waits until the program has its answer, and comes before anything
  // that follows the answer (the flow's end, a verdict given to the kernel).
  std::function<void()> afterAnswer = std::move(verdict.afterAnswer);
  verdict.afterAnswer = nullptr;
  const auto keep = [&] {
    if (!afterAnswer) return;
    const std::function<void()> keeping = std::move(afterAnswer);
    afterAnswer = nullptr;
    tellProvider(log_, "a verdict's bookkeeping", keeping);
  };
  const bool inbound = flow->hook == QueuedPacket::Hook::input;
  std::vector<QueuedPacket> decided;
  std::chrono::nanoseconds answeredAt{};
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
      {
        StageTimer timing(settings_.stageTimes.get(), FlowStageTimes::Stage::verdict);
        answer(generation, decided, pass);
      }
      if (!answeredAt.count() && settings_.stageTimes) answeredAt = FlowStageTimes::now();
      decided.clear();
      keep();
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
        // The delegate reads a flow's bytes only once it knows the flow.
        keep();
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
  // A refused program may try again at once, before anything after the send has run: the kernel
  // holds the refusal first, so the retry meets it there. An allow is remembered after its send.
  const bool remember = !cutByBytes && !flow->resumed;
  if (remember && !pass) rememberInKernel(*flow, verdict, pass);
  answer(generation, decided, pass);
  if (!answeredAt.count() && settings_.stageTimes) answeredAt = FlowStageTimes::now();
  keep();
  if (remember && pass) rememberInKernel(*flow, verdict, pass);
  // Timed to the verdict's send: what follows it no longer holds the connection up.
  if (settings_.stageTimes && timeTotal) {
    settings_.stageTimes->record(FlowStageTimes::Stage::total, answeredAt - flow->readAt);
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
