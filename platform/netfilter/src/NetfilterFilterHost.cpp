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
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/ProviderCall.hpp"
#include "corvane/platform/linux/Threads.hpp"

namespace corvane {

namespace {

constexpr const char* workerLabel = "netfilter.worker";

bool isTCP(const ConnectionTuple& connection) { return connection.protocol == IPPROTO_TCP; }

FilterEndpoint endpoint(std::uint8_t family, const std::array<std::uint8_t, 16>& address, std::uint16_t port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (family != AF_INET6) {
    // Written here rather than by inet_ntop, whose IPv4 form goes through printf: this runs for
    // both ends of every new flow, on the thread that holds the connecting program.
    char* at = text;
    for (std::size_t i = 0; i < 4; ++i) {
      if (i > 0) *at++ = '.';
      at = std::to_chars(at, text + sizeof text, address[i]).ptr;
    }
    return FilterEndpoint{std::string(text, at), port};
  }
  if (::inet_ntop(AF_INET6, address.data(), text, sizeof text) == nullptr) text[0] = '\0';
  return FilterEndpoint{text, port};
}

std::uint64_t growth(std::uint64_t now, std::uint64_t before) {
  // A smaller count belongs to a new entry under the same tuple: all of it is new.
  return now >= before ? now - before : now;
}

}  // namespace

struct NetfilterFilterHost::Flow {
  Uuid id;
  ConnectionTuple connection;
  QueuedPacket::Hook hook = QueuedPacket::Hook::output;
  std::optional<std::uint32_t> uid;
  // Whose share of the table it holds.
  FlowShares::Account account;
  // When it was let through, in allowedSerial_'s count.
  std::uint64_t allowedOrder = 0;
  // The first packet's own mark: how the filter's own relay sockets are told apart.
  std::uint32_t packetMark = 0;
  std::uint64_t ownerTicket = 0;
  // Addressed to one of the proxy's listeners: the redirected leg of a connection to the proxy.
  bool toProxyListener = false;
  std::size_t worker = 0;
  Status status = Status::deciding;
  std::vector<QueuedPacket> held;
  // A resume that came while handleNewFlow ran.
  std::optional<NewFlowVerdict> earlyResume;
  bool resumed = false;
  // The delegate has heard of it (and, once allowed, must hear of its end once).
  bool wasAllowed = false;
  bool forgotten = false;
  // Answered with filterData: its byte counts are reported and it is asked whether to cut it.
  bool watched = false;
  // Ends still to be reported of the open connections whose tuple it took (one, unless those
  // took it from others in turn): they are not this flow's.
  std::uint32_t earlierEndsDue = 0;
  // Its connection closed while its held packets' verdicts were still going out: it ends as soon
  // as it is allowed.
  bool closedWhileResuming = false;
  bool watchInbound = false;
  bool watchOutbound = false;
  std::uint64_t inboundOffset = 0;
  std::uint64_t outboundOffset = 0;
  // Conntrack's counters as last read, and as last reported.
  std::uint64_t originalBytes = 0;
  std::uint64_t replyBytes = 0;
  std::uint64_t reportedOriginal = 0;
  std::uint64_t reportedReply = 0;
  std::chrono::nanoseconds lastSeen{};
  // When the reader took the first packet from the queue, and when the flow went to its worker
  // (on the stage times' clock).
  std::chrono::nanoseconds readAt{};
  std::chrono::nanoseconds postedAt{};
  // The fast path: the owner's program version and the path's epoch, read before the verdict.
  std::optional<std::string> program;
  std::uint64_t fastPathEpoch = 0;
  // Taken in from conntrack: the kernel fast path let it through.
  bool adopted = false;
  // The programs it is judged for: the one it is named by (the task that called connect() as the
  // kernel recorded it, else a holder of its socket, each from one reading), and the others (the
  // SYN's sender where that is another task, the socket's other holders).
  std::optional<AuditToken> token;
  std::vector<AuditToken> others;
  // The kernel's record of its opening, asked for once.
  std::optional<ConnectingTasks::Opening> opening;
  bool openingAsked = false;
};

struct NetfilterFilterHost::PendingAdoption {
  Uuid id;
  pid_t pid = 0;
  std::optional<std::uint32_t> uid;
  std::string program;
  std::uint8_t family = 0;
  std::uint8_t protocol = 0;
  std::array<std::uint8_t, 16> destination{};
  std::uint16_t port = 0;
  NewFlowVerdict verdict;
  std::chrono::nanoseconds reportedAt{};
  // The fast path's count of finished read passes as it came: it came in the pass after it.
  std::uint64_t readPass = 0;
};

struct NetfilterFilterHost::RecentClose {
  ConnectionEntry entry;
  std::chrono::nanoseconds seenAt{};
  // The fast path's count of finished read passes as it came.
  std::uint64_t readPasses = 0;
};

struct NetfilterFilterHost::OwnedCandidate {
  ConnectionEntry entry;
  // The process that holds its socket, and (when no waiting report is that process's) the
  // program it runs.
  pid_t pid = 0;
  std::optional<std::string> program;
};

namespace {

// Closes of fast-path connections waiting for their reports; beyond it the oldest goes uncounted.
constexpr std::size_t closeCapacity = 16384;
// Tasks that can wait (see post) wake their sleeping worker once this many are queued.
constexpr std::size_t deferredTasks = 64;

}  // namespace

struct NetfilterFilterHost::Task {
  // Counts against the queue's capacity (new flows, deliveries, timer work); the others
  // (resumes, ends) are few and must never be lost.
  bool bounded = false;
  std::function<void()> run;
};

struct NetfilterFilterHost::Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<Task> tasks;
  std::size_t boundedTasks = 0;
  bool busy = false;
  bool quit = false;
  std::thread thread;
};

// Lets the timer reach the host only while it lives: the destructor empties it under the lock,
// after any turn under way has finished.
struct NetfilterFilterHost::PollGate {
  std::mutex mutex;
  NetfilterFilterHost* host = nullptr;
};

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
  for (std::size_t i = 0; i < count; ++i) workers_.push_back(std::make_unique<Worker>());
  sweepQueued_.assign(count, false);
  for (const std::unique_ptr<Worker>& worker : workers_) {
    worker->thread = std::thread([this, w = worker.get()] { run(*w); });
    nameThread(worker->thread, workerLabel);
  }
}

NetfilterFilterHost::~NetfilterFilterHost() {
  stop();
  {
    std::lock_guard lock(pollGate_->mutex);
    pollGate_->host = nullptr;
  }
  for (const std::unique_ptr<Worker>& worker : workers_) {
    {
      std::lock_guard lock(worker->mutex);
      worker->quit = true;
    }
    worker->wake.notify_all();
  }
  for (const std::unique_ptr<Worker>& worker : workers_) worker->thread.join();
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
  handlers.dnsAnswer = [this, generation](DNSAnswerPacket answer) { onDNSAnswer(generation, std::move(answer)); };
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
    sweepQueued_.assign(sweepQueued_.size(), false);
    pendingAdoptions_.clear();
    recentCloses_.clear();
  }
  if (settings_.fastPath) {
    // Its answers were this run's: a stopped filter answers nothing, and its reports find no one.
    settings_.fastPath->forgetAll();
    settings_.fastPath->onReport({});
  }
  if (pollTimer_) scheduler_->cancel(*pollTimer_);
  pollTimer_.reset();
  for (const std::unique_ptr<Worker>& worker : workers_) {
    std::lock_guard lock(worker->mutex);
    worker->tasks.clear();
    worker->boundedTasks = 0;
    if (!worker->busy) worker->idle.notify_all();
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

bool NetfilterFilterHost::post(const Flow& flow, std::function<void()> task, bool bounded, bool wake) {
  Worker& worker = *workers_[flow.worker];
  bool notify = wake;
  {
    std::lock_guard lock(worker.mutex);
    if (bounded && worker.boundedTasks >= settings_.workerQueueCapacity) return false;
    if (bounded) ++worker.boundedTasks;
    worker.tasks.push_back(Task{bounded, std::move(task)});
    if (!wake) notify = worker.tasks.size() >= deferredTasks;
  }
  if (notify) worker.wake.notify_one();
  return true;
}

void NetfilterFilterHost::wakeWorkers() {
  for (const std::unique_ptr<Worker>& worker : workers_) {
    std::lock_guard lock(worker->mutex);
    if (!worker->tasks.empty()) worker->wake.notify_one();
  }
}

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
      *flow,
      [this, generation, id = flow->id] {
        FilterHostDelegatePtr delegate;
        {
          std::lock_guard lock(mutex_);
          if (!current(generation)) return;
          delegate = delegate_;
        }
        tellEnded(delegate, id);
      },
      false, false);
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
      flow->worker = nextWorker_++ % workers_.size();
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

// A flow let through takes its DNS answers from the moment its held packets go, before the last
// of them is answered: a resolver nearby answers the query within microseconds, while the flow is
// still resuming, and a copy lost then leaves the flows after it without their name.
bool NetfilterFilterHost::takesAnswers(const Flow& flow) {
  const bool passing = flow.status == Status::allowed || (flow.status == Status::resuming && flow.wasAllowed);
  return passing && flow.watchInbound;
}

void NetfilterFilterHost::onDNSAnswer(std::uint64_t generation, DNSAnswerPacket answer) {
  std::lock_guard lock(mutex_);
  if (!current(generation)) return;
  auto found = byConnection_.find(answer.connection);
  if (found == byConnection_.end()) return;
  const FlowPtr& flow = found->second;
  if (!takesAnswers(*flow) || answer.payload.empty()) return;
  flow->lastSeen = now();
  // A full queue loses the copy, not the answer: the kernel has let it through already.
  post(
      *flow,
      [this, generation, flow, payload = std::move(answer.payload)] { deliverAnswer(generation, flow, payload); },
      true);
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
    if (auto found = byConnection_.find(connection); found != byConnection_.end()) {
      const FlowPtr& flow = found->second;
      // Its last bytes since the timer's turn, before its end is told.
      if ((ended.destroyed || readCounts) && flow->status == Status::allowed && flow->watched &&
          flow->earlierEndsDue == 0)
        last = flow;
    } else if (settings_.fastPath && isTCP(connection) && ended.closed && !ended.destroyed &&
               (ended.mark & netfilter_marks::allowed) != 0 && (ended.mark & netfilter_marks::cut) == 0) {
      // A connection the kernel let through that closed before the table was read to take it in.
      // Its own report may still be on its way (the ring buffer is read on a thread of its own),
      // and a report waiting for the same place may be another program's, or that of an open
      // connection: the close is matched at the timer's turn, once every report made before it
      // has been read and the open connections have taken their own. Only the close counts
      // (conntrack's removal of the same entry comes minutes later).
      if (recentCloses_.size() >= closeCapacity) recentCloses_.pop_front();
      recentCloses_.push_back(RecentClose{ended, now(), settings_.fastPath->readPasses()});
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
          std::optional<ConnectionEntry> entry = ended;
          if (readCounts) {
            entry.reset();
            withKernel(generation, [&] { entry = kernel_->connection(ended.connection); });
            // Read a while after the close: a new connection on the same ends since is not this one.
            if (entry && ended.conntrackId != 0 && entry->conntrackId != 0 && entry->conntrackId != ended.conntrackId)
              entry.reset();
          }
          countLast(generation, flow->id, flow, entry);
        },
        false, false);
  }
  onConnectionGone(generation, connection, ended.closed && !ended.destroyed);
}

void NetfilterFilterHost::countLast(std::uint64_t generation, const Uuid& id, const FlowPtr& flow,
                                    const std::optional<ConnectionEntry>& entry) {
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
  // A report's flow ends with its connection; a flow of the table hears of its end from endFlow.
  if (!flow) tellEnded(delegate, id);
}

void NetfilterFilterHost::onConnectionsLost(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (current(generation)) resyncDue_ = true;
}

std::optional<std::string> NetfilterFilterHost::programOf(pid_t pid) const {
  if (!identities_ || !settings_.fastPath) return std::nullopt;
  const std::optional<CodeIdentitySource::RunningProgram> running = identities_->runningProgram(pid);
  if (!running) return std::nullopt;
  return settings_.fastPath->program(running->executable);
}

const std::optional<ConnectingTasks::Opening>& NetfilterFilterHost::recordedOpening(Flow& flow) {
  if (flow.openingAsked) return flow.opening;
  flow.openingAsked = true;
  // Only a TCP connect() of a socket without a mark of its own leaves a record.
  const ConnectingTasksPtr& record = settings_.connectingTasks;
  if (!record || flow.hook != QueuedPacket::Hook::output || !isTCP(flow.connection) || flow.packetMark != 0) {
    return flow.opening;
  }
  ConnectingTasks::Opening found;
  if (!record->opening(flow.connection, found) || found.sender.pid <= 0) return flow.opening;
  if (found.connector && found.connector->pid <= 0) found.connector.reset();
  flow.opening = std::move(found);
  return flow.opening;
}

namespace {

AuditToken tokenOf(const ConnectingTasks::Task& task) {
  return AuditToken{task.pid, task.startTime, task.executable.device, task.executable.inode};
}

// One process running one program (its parent may have changed between the two readings).
bool sameProgram(const ConnectingTasks::Task& one, const ConnectingTasks::Task& other) {
  return one.pid == other.pid && one.startTime == other.startTime && one.executable == other.executable;
}

}  // namespace

void NetfilterFilterHost::nameHolders(Flow& flow, const std::vector<pid_t>& pids) {
  if (!identities_ || pids.empty()) return;
  StageTimer timing(settings_.stageTimes.get(), FlowStageTimes::Stage::token);
  for (const pid_t pid : pids) {
    if (!flow.token) {
      // The token and the version from one look at the process: an exec between two looks would
      // give the kernel this program's verdict under another program's version.
      if (const std::optional<CodeIdentitySource::RunningProgram> running = identities_->runningProgram(pid)) {
        flow.token = running->token;
        if (settings_.fastPath && flow.hook == QueuedPacket::Hook::output && pids.size() == 1 && flow.others.empty()) {
          flow.program = settings_.fastPath->program(running->executable);
        }
      } else {
        flow.token = identities_->auditToken(pid);
      }
      continue;
    }
    // A holder gone meanwhile holds nothing any more.
    if (const std::optional<AuditToken> token = identities_->auditToken(pid)) flow.others.push_back(*token);
  }
}

std::optional<pid_t> NetfilterFilterHost::owner(Flow& flow, bool atOnce) {
  // The loopback leg of a redirect names no socket but by a dump of every connection; its owner is
  // the proxy host's to find, by the destination the program asked for.
  if (flow.toProxyListener) return std::nullopt;
  const std::chrono::nanoseconds start = settings_.stageTimes ? FlowStageTimes::now() : std::chrono::nanoseconds{};
  QueuedPacket probe;
  probe.hook = flow.hook;
  probe.connection = flow.connection;
  probe.uid = flow.uid;
  flow.token.reset();
  flow.others.clear();
  flow.program.reset();
  const DecidedFlowPathPtr& path = settings_.fastPath;
  // The epoch first: a change that comes while the program is read makes the verdict too old.
  if (path && flow.hook == QueuedPacket::Hook::output) flow.fastPathEpoch = path->epoch();
  std::optional<pid_t> pid;
  bool searched = false;
  const std::optional<ConnectingTasks::Opening>& opening = recordedOpening(flow);
  if (opening && opening->connector) {
    // Named by the task that called connect(), as the kernel read it then: no search, and nothing a
    // holder does afterwards (handing the socket on, an exec) changes it.
    const ConnectingTasks::Task& connector = *opening->connector;
    pid = connector.pid;
    flow.token = tokenOf(connector);
    if (!sameProgram(opening->sender, connector)) {
      flow.others.push_back(tokenOf(opening->sender));
    } else if (path) {
      flow.program = path->program(connector.executable);
    }
  } else if (flow.hook == QueuedPacket::Hook::output && isTCP(flow.connection)) {
    // Whoever called connect() on this socket, any holder may have: every one of them is judged.
    // Reading every process is a worker's task.
    if (atOnce) return std::nullopt;
    searched = true;
    std::vector<pid_t> holders = owners_->holderPIDs(probe, flow.ownerTicket);
    if (opening && std::find(holders.begin(), holders.end(), opening->sender.pid) == holders.end()) {
      // The SYN's sender, as the kernel read it, where it holds the socket no more.
      if (holders.empty()) {
        pid = opening->sender.pid;
        flow.token = tokenOf(opening->sender);
      } else {
        flow.others.push_back(tokenOf(opening->sender));
      }
    }
    if (!holders.empty()) {
      pid = holders.front();
      nameHolders(flow, holders);
    }
  } else {
    searched = true;
    pid = atOnce ? owners_->ownerPIDAtOnce(probe) : owners_->ownerPID(probe, flow.ownerTicket);
    if (pid) nameHolders(flow, {*pid});
  }
  // A flow whose owner the reader could not find at once is timed where it is found.
  if (settings_.stageTimes && searched && (pid || !atOnce)) {
    settings_.stageTimes->record(FlowStageTimes::Stage::attribution, FlowStageTimes::now() - start);
  }
  // Found before the verdict lets the packet on to the redirect: the proxy host finds it there.
  if (pid && settings_.redirectedOwners && flow.hook == QueuedPacket::Hook::output) {
    settings_.redirectedOwners->record(flow.connection, flow.packetMark, *pid, flow.uid);
  }
  return pid;
}

NewFlow NetfilterFilterHost::describe(Flow& flow, std::optional<pid_t> pid) {
  const ConnectionTuple& connection = flow.connection;
  NewFlow described;
  described.identifier = flow.id;
  described.isSocketFlow = true;
  described.socketProtocol = connection.protocol;
  described.packetMark = flow.packetMark;
  const FilterEndpoint source = endpoint(connection.family, connection.source, connection.sourcePort);
  const FilterEndpoint destination = endpoint(connection.family, connection.destination, connection.destinationPort);
  if (flow.hook == QueuedPacket::Hook::input) {
    described.direction = FilterFlowDirection::inbound;
    described.remoteEndpoint = source;
    described.localEndpoint = destination;
  } else {
    described.direction = FilterFlowDirection::outbound;
    described.remoteEndpoint = destination;
    described.localEndpoint = source;
  }
  // No process found: empty tokens, which the provider judges as an unknown program.
  if (pid && flow.token) {
    const AuditToken::Bytes bytes = flow.token->bytes();
    described.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
    described.sourceProcessAuditToken = described.sourceAppAuditToken;
    for (const AuditToken& other : flow.others) {
      const AuditToken::Bytes otherBytes = other.bytes();
      described.otherProgramAuditTokens.emplace_back(otherBytes.begin(), otherBytes.end());
    }
  }
  described.programVersion = flow.program;
  described.uid = flow.uid;
  return described;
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
      if (pass && watched && !packet.payload.empty()) {
        std::uint64_t& offset = inbound ? flow->inboundOffset : flow->outboundOffset;
        const DataVerdict answer = askProvider(log_, "a flow's bytes", DataVerdict::drop(), [&] {
          return inbound ? delegate->handleInboundData(flow->id, offset, packet.payload)
                         : delegate->handleOutboundData(flow->id, offset, packet.payload);
        });
        offset += packet.payload.size();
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

void NetfilterFilterHost::deliverAnswer(std::uint64_t generation, const FlowPtr& flow,
                                        const std::vector<std::uint8_t>& payload) {
  FilterHostDelegatePtr delegate;
  std::uint64_t offset = 0;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation) || flow->forgotten || !takesAnswers(*flow)) return;
    delegate = delegate_;
    offset = flow->inboundOffset;
    flow->inboundOffset += payload.size();
  }
  const DataVerdict verdict = askProvider(log_, "a DNS answer", DataVerdict::drop(),
                                          [&] { return delegate->handleInboundData(flow->id, offset, payload); });
  if (verdict.kind == DataVerdict::Kind::drop) {
    cut(generation, flow);
  } else if (verdict.kind == DataVerdict::Kind::allow) {
    std::lock_guard lock(mutex_);
    flow->watchInbound = flow->watchOutbound = false;
  }
}

void NetfilterFilterHost::sweep(std::uint64_t generation, std::size_t worker, const std::vector<FlowPtr>& flows) {
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    sweepQueued_[worker] = false;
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
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    generation = generation_;
    resync = std::exchange(resyncDue_, false);
    allowedBefore = allowedSerial_;
    // Ends come as events: the table is read each turn only for the byte counts of watched flows
    // and for the connections the fast path let through, and then without its closed TCP
    // connections (hundreds of thousands under load, in TIME_WAIT for minutes, with nothing left
    // to take in or cut); the whole of it as often as the idle expiry needs it.
    bool watching = false;
    for (const auto& [connection, flow] : byConnection_) {
      if (flow->watched && flow->status == Status::allowed) {
        watching = true;
        break;
      }
    }
    const std::chrono::nanoseconds at = now();
    whole = resync || !lastDumpAt_ || at - *lastDumpAt_ >= settings_.idleLifetime / 5;
    dump = whole || watching || !pendingAdoptions_.empty() || !recentCloses_.empty();
    if (whole) lastDumpAt_ = at;
    // Before the table is read: the closes every report of which is in by now are in it.
    if (settings_.fastPath) readPasses = settings_.fastPath->readPasses();
    // The closes due for counting, whose entries a read without the closed connections lacks.
    if (!whole) {
      for (const RecentClose& each : recentCloses_) {
        if (each.readPasses + 2 <= readPasses) closesDue.push_back(each.entry.connection);
      }
    }
  }
  std::vector<ConnectionEntry> entries;
  if (dump) {
    withKernel(generation, [&] {
      entries = whole ? kernel_->connections() : kernel_->unclosedConnections();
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
    for (const ConnectionEntry& entry : entries) {
      auto found = byConnection_.find(entry.connection);
      if (found == byConnection_.end()) continue;
      Flow& flow = *found->second;
      // A refused flow's answer lasts from its last packet.
      if (flow.status != Status::denied) flow.lastSeen = seen;
      if (flow.status == Status::allowed) {
        flow.originalBytes = entry.originalBytes;
        flow.replyBytes = entry.replyBytes;
      }
    }
    adopt(generation, owned, seen);
    countCloses(generation, entries, readPasses, seen);
    std::vector<FlowPtr> ended;
    std::vector<std::vector<FlowPtr>> open(workers_.size());
    for (auto& [connection, flow] : byConnection_) {
      const std::chrono::nanoseconds lifetime =
          flow->status == Status::denied ? settings_.deniedLifetime : settings_.idleLifetime;
      if (seen - flow->lastSeen > lifetime) {
        ended.push_back(flow);
      } else if (flow->status == Status::allowed && flow->watched && !sweepQueued_[flow->worker]) {
        open[flow->worker].push_back(flow);
      }
    }
    for (std::size_t worker = 0; worker < open.size(); ++worker) {
      if (open[worker].empty()) continue;
      sweepQueued_[worker] = true;
      const FlowPtr first = open[worker].front();
      post(
          *first, [this, generation, worker, flows = std::move(open[worker])] { sweep(generation, worker, flows); },
          false);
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

void NetfilterFilterHost::rememberInKernel(const Flow& flow, const NewFlowVerdict& verdict, bool pass) {
  const DecidedFlowPathPtr& path = settings_.fastPath;
  if (!path || !flow.program || !verdict.kernelLifetime || *verdict.kernelLifetime <= std::chrono::nanoseconds::zero())
    return;
  // A datagram socket's mark is shared by all its sends: datagram allows stay with the queue.
  if (pass && !isTCP(flow.connection)) return;
  // The filter's own relay sockets and other privileged marks are judged by their mark.
  if (flow.packetMark != 0) return;
  const ConnectionTuple& connection = flow.connection;
  const FilterEndpoint destination = endpoint(connection.family, connection.destination, connection.destinationPort);
  if (destination.address.empty()) return;
  path->remember(*flow.program, {destination.address, destination.port, connection.protocol}, pass,
                 *verdict.kernelLifetime, flow.fastPathEpoch);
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

void NetfilterFilterHost::onFastPathReport(std::uint64_t generation, const DecidedFlowPath::Report& report) {
  FilterHostDelegatePtr delegate;
  NewFlow described;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    delegate = delegate_;
  }
  described.identifier = Uuid::random();
  // The delegate names a process gone by now by what it proved for this version when it decided.
  described.programVersion = report.program;
  described.decidedPID = report.pid;
  described.uid = report.uid;
  described.isSocketFlow = true;
  described.socketProtocol = report.destination.protocol;
  described.direction = FilterFlowDirection::outbound;
  described.remoteEndpoint = FilterEndpoint{report.destination.address, report.destination.port};
  if (report.startTime != 0) {
    // The process and the executable the kernel read as the task connected: a token of that code,
    // not of whatever the pid runs by now (an exec since gives another executable, so no proof
    // made of the running process matches this token).
    const AuditToken::Bytes bytes =
        AuditToken{report.pid, report.startTime, report.executableDevice, report.executableInode}.bytes();
    described.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
  } else if (identities_ && settings_.fastPath && programOf(report.pid) == report.program) {
    // A path that cannot tell when its process started: the process as it runs now, when it
    // still does and runs the version the kernel saw.
    if (const std::optional<AuditToken> token = identities_->auditToken(report.pid)) {
      const AuditToken::Bytes bytes = token->bytes();
      described.sourceAppAuditToken.assign(bytes.begin(), bytes.end());
    }
  }
  described.sourceProcessAuditToken = described.sourceAppAuditToken;
  if (report.parentPID != 0) {
    // The parent the task had as it connected, named without a read of /proc.
    const AuditToken::Bytes bytes = AuditToken{report.parentPID, report.parentStartTime, report.parentExecutableDevice,
                                               report.parentExecutableInode}
                                        .bytes();
    described.decidedParentAuditToken.assign(bytes.begin(), bytes.end());
  }
  const NewFlowVerdict verdict = askProvider(log_, "a flow the kernel decided", NewFlowVerdict::allow(),
                                             [&] { return delegate->handleDecidedFlow(described, report.allowed); });
  if (!report.allowed || verdict.kind != NewFlowVerdict::Kind::filterData) return;
  PendingAdoption pending;
  pending.id = described.identifier;
  pending.pid = report.pid;
  pending.uid = report.uid;
  pending.program = report.program;
  pending.protocol = static_cast<std::uint8_t>(report.destination.protocol);
  pending.port = report.destination.port;
  pending.verdict = verdict;
  in6_addr v6{};
  in_addr v4{};
  if (::inet_pton(AF_INET, report.destination.address.c_str(), &v4) == 1) {
    pending.family = AF_INET;
    std::memcpy(pending.destination.data(), &v4, 4);
  } else if (::inet_pton(AF_INET6, report.destination.address.c_str(), &v6) == 1) {
    pending.family = AF_INET6;
    std::memcpy(pending.destination.data(), &v6, 16);
  } else {
    return;
  }
  std::optional<Uuid> dropped;
  {
    std::lock_guard lock(mutex_);
    if (!current(generation)) return;
    pending.reportedAt = now();
    // Bounded: under a stream of short connections the oldest report, whose connection has
    // likely ended unseen, makes room.
    if (pendingAdoptions_.size() >= std::min<std::size_t>(settings_.flowCapacity, 16384)) {
      dropped = pendingAdoptions_.front().id;
      pendingAdoptions_.pop_front();
    }
    pending.readPass = settings_.fastPath->readPasses();
    pendingAdoptions_.push_back(std::move(pending));
  }
  if (dropped) tellEnded(delegate, *dropped);
}

void NetfilterFilterHost::countCloses(std::uint64_t generation, const std::vector<ConnectionEntry>& entries,
                                      std::uint64_t readPasses, std::chrono::nanoseconds seen) {
  if (recentCloses_.empty()) return;
  // A close whose reports have not all been read waits; one that waited past the window (the
  // reports' reader is stuck) is left uncounted.
  std::vector<RecentClose> due;
  std::size_t late = 0;
  std::erase_if(recentCloses_, [&](const RecentClose& each) {
    if (each.readPasses + 2 <= readPasses) {
      due.push_back(each);
      return true;
    }
    if (seen - each.seenAt <= settings_.fastPathAdoptionWindow) return false;
    ++late;
    return true;
  });
  if (late > 0) {
    log_.debug("netfilter filter host left " + std::to_string(late) +
               " closed connections of the kernel fast path uncounted: their reports were not read in time");
  }
  if (due.empty()) return;

  // The reports still waiting, by place, in the order they came; each with the end of its run of
  // reports of one program and user.
  using Place = std::tuple<std::uint8_t, std::uint8_t, std::uint16_t, std::array<std::uint8_t, 16>>;
  struct Waiting {
    std::vector<std::size_t> reports;
    std::vector<std::size_t> runEnds;
    std::size_t next = 0;
  };
  std::map<Place, Waiting> waiting;
  for (std::size_t i = 0; i < pendingAdoptions_.size(); ++i) {
    const PendingAdoption& each = pendingAdoptions_[i];
    waiting[Place{each.family, each.protocol, each.port, each.destination}].reports.push_back(i);
  }
  for (auto& [place, reports] : waiting) {
    const std::vector<std::size_t>& order = reports.reports;
    reports.runEnds.assign(order.size(), order.size());
    for (std::size_t i = order.size() - 1; i-- > 0;) {
      const PendingAdoption& here = pendingAdoptions_[order[i]];
      const PendingAdoption& after = pendingAdoptions_[order[i + 1]];
      reports.runEnds[i] = here.program == after.program && here.uid == after.uid ? reports.runEnds[i + 1] : i + 1;
    }
  }
  std::map<ConnectionTuple, const ConnectionEntry*> closed;
  for (const RecentClose& each : due) closed.emplace(each.entry.connection, nullptr);
  for (const ConnectionEntry& entry : entries) {
    if (auto found = closed.find(entry.connection); found != closed.end()) found->second = &entry;
  }
  std::vector<bool> counted(pendingAdoptions_.size(), false);
  std::size_t unmatched = 0;
  std::size_t ambiguous = 0;
  for (const RecentClose& each : due) {
    const ConnectionTuple& c = each.entry.connection;
    auto place = waiting.find(Place{c.family, c.protocol, c.destinationPort, c.destination});
    if (place == waiting.end() || place->second.next >= place->second.reports.size()) {
      ++unmatched;
      continue;
    }
    Waiting& reports = place->second;
    // Its report came in a pass that began before the close was seen had finished: a report that
    // came later is of a connection made after it, and is no candidate.
    const auto candidate = [&](std::size_t at) {
      return at < reports.reports.size() && pendingAdoptions_[reports.reports[at]].readPass <= each.readPasses + 1;
    };
    if (!candidate(reports.next)) {
      ++unmatched;
      continue;
    }
    // Every candidate of one program and user, so no program is given another's bytes.
    if (candidate(reports.runEnds[reports.next])) {
      ++ambiguous;
      continue;
    }
    const std::size_t report = reports.reports[reports.next++];
    counted[report] = true;
    // Gone from the table already: nothing left to count, and the flow ends all the same.
    std::optional<ConnectionEntry> counters;
    if (const ConnectionEntry* entry = closed.at(c)) counters = *entry;
    Flow anchor;
    anchor.worker = nextWorker_++ % workers_.size();
    post(
        anchor,
        [this, generation, id = pendingAdoptions_[report].id, counters] {
          countLast(generation, id, nullptr, counters);
        },
        false);
  }
  if (std::find(counted.begin(), counted.end(), true) != counted.end()) {
    std::deque<PendingAdoption> kept;
    for (std::size_t i = 0; i < pendingAdoptions_.size(); ++i) {
      if (!counted[i]) kept.push_back(std::move(pendingAdoptions_[i]));
    }
    pendingAdoptions_ = std::move(kept);
  }
  if (unmatched + ambiguous > 0) {
    log_.debug("netfilter filter host left " + std::to_string(unmatched + ambiguous) +
               " closed connections of the kernel fast path uncounted: " + std::to_string(ambiguous) +
               " where reports of several programs wait for the same destination, " + std::to_string(unmatched) +
               " with no report waiting");
  }
}

std::vector<ConnectionEntry> NetfilterFilterHost::adoptionCandidates(
    const std::vector<ConnectionEntry>& entries) const {
  std::vector<ConnectionEntry> candidates;
  if (pendingAdoptions_.empty()) return candidates;
  // Where the reported flows went, each once: the table may hold many thousands of entries.
  using Place = std::tuple<std::uint8_t, std::uint8_t, std::uint16_t, std::array<std::uint8_t, 16>>;
  std::set<Place> reported;
  for (const PendingAdoption& each : pendingAdoptions_) {
    reported.emplace(each.family, each.protocol, each.port, each.destination);
  }
  for (const ConnectionEntry& entry : entries) {
    // A closed connection has no socket to look up and nothing left to count or cut.
    if (entry.closed || (entry.mark & netfilter_marks::allowed) == 0 || (entry.mark & netfilter_marks::cut) != 0)
      continue;
    if (byConnection_.contains(entry.connection)) continue;
    const ConnectionTuple& connection = entry.connection;
    if (reported.contains(
            Place{connection.family, connection.protocol, connection.destinationPort, connection.destination})) {
      candidates.push_back(entry);
    }
  }
  return candidates;
}

void NetfilterFilterHost::adopt(std::uint64_t generation, const std::vector<OwnedCandidate>& owned,
                                std::chrono::nanoseconds seen) {
  if (pendingAdoptions_.empty()) return;
  std::size_t adopted = 0;
  for (const OwnedCandidate& candidate : owned) {
    if (pendingAdoptions_.empty()) break;
    const ConnectionEntry& entry = candidate.entry;
    if (byConnection_.contains(entry.connection)) continue;
    const ConnectionTuple& connection = entry.connection;
    // The report of the process that holds the socket, or else of the program it runs: an
    // earlier connection to the same place that has closed (conntrack keeps it a while, still
    // marked) has no holder and is no match.
    const auto samePlace = [&](const PendingAdoption& each) {
      return each.family == connection.family && each.protocol == connection.protocol &&
             each.port == connection.destinationPort && each.destination == connection.destination;
    };
    auto match = std::find_if(pendingAdoptions_.begin(), pendingAdoptions_.end(), [&](const PendingAdoption& each) {
      return each.pid == candidate.pid && samePlace(each);
    });
    if (match == pendingAdoptions_.end() && candidate.program) {
      match = std::find_if(pendingAdoptions_.begin(), pendingAdoptions_.end(), [&](const PendingAdoption& each) {
        return each.program == *candidate.program && samePlace(each);
      });
    }
    if (match == pendingAdoptions_.end()) continue;
    auto flow = std::make_shared<Flow>();
    flow->id = match->id;
    flow->connection = connection;
    flow->hook = QueuedPacket::Hook::output;
    flow->uid = match->uid;
    // Its socket carries the fast path's mark: it counts in the whole table only.
    flow->account = FlowShares::Account{match->uid, true};
    if (shares_.admit(flow->account, seen) != FlowShares::Admission::admitted) continue;
    flow->worker = nextWorker_++ % workers_.size();
    flow->status = Status::allowed;
    flow->allowedOrder = ++allowedSerial_;
    flow->wasAllowed = true;
    flow->watched = true;
    flow->watchInbound = match->verdict.filterInbound;
    flow->watchOutbound = match->verdict.filterOutbound;
    flow->program = match->program;
    flow->adopted = true;
    flow->lastSeen = seen;
    // Everything it sent before this read is still to be counted.
    flow->originalBytes = entry.originalBytes;
    flow->replyBytes = entry.replyBytes;
    pendingAdoptions_.erase(match);
    byConnection_[connection] = flow;
    byID_[flow->id] = flow;
    ++adopted;
  }
  if (adopted > 0) {
    log_.debug("netfilter filter host took in " + std::to_string(adopted) +
               " connections the kernel fast path let through");
  }
  // Reports whose connection never showed ended before a read: their flows are over.
  std::vector<Uuid> unseen;
  std::erase_if(pendingAdoptions_, [&](const PendingAdoption& each) {
    if (seen - each.reportedAt <= settings_.fastPathAdoptionWindow) return false;
    unseen.push_back(each.id);
    return true;
  });
  // Their end goes to the first worker: these flows have no worker of their own yet.
  const Flow anchor;
  if (!unseen.empty()) {
    log_.debug("netfilter filter host ended " + std::to_string(unseen.size()) +
               " flows of the kernel fast path that ended before conntrack's table was read");
  }
  for (const Uuid& id : unseen) {
    post(
        anchor,
        [this, generation, id] {
          FilterHostDelegatePtr delegate;
          {
            std::lock_guard lock(mutex_);
            if (!current(generation)) return;
            delegate = delegate_;
          }
          tellEnded(delegate, id);
        },
        false);
  }
}

std::size_t NetfilterFilterHost::fastPathFlowCount() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [connection, flow] : byConnection_) count += flow->adopted ? 1 : 0;
  return count;
}

std::size_t NetfilterFilterHost::fastPathPendingCount() const {
  std::lock_guard lock(mutex_);
  return pendingAdoptions_.size();
}

void NetfilterFilterHost::waitUntilIdle() {
  while (true) {
    bool waited = false;
    for (const std::unique_ptr<Worker>& worker : workers_) {
      std::unique_lock lock(worker->mutex);
      if (worker->tasks.empty() && !worker->busy) continue;
      waited = true;
      // Tasks that could wait are due now.
      worker->wake.notify_one();
      worker->idle.wait(lock, [&] { return worker->tasks.empty() && !worker->busy; });
    }
    if (!waited) return;
  }
}

void NetfilterFilterHost::run(Worker& worker) {
  std::unique_lock lock(worker.mutex);
  while (true) {
    worker.wake.wait(lock, [&] { return worker.quit || !worker.tasks.empty(); });
    if (worker.quit) return;
    std::function<void()> task = std::move(worker.tasks.front().run);
    if (worker.tasks.front().bounded) --worker.boundedTasks;
    worker.tasks.pop_front();
    worker.busy = true;
    lock.unlock();
    runTask(workerLabel, task);
    task = nullptr;
    lock.lock();
    worker.busy = false;
    if (worker.tasks.empty()) worker.idle.notify_all();
  }
}

}  // namespace corvane
