#pragma once
// The filter host on Linux: every new connection's first packet waits in the kernel's queue
// until the delegate has judged the flow it opens. A connection is known by its conntrack tuple;
// packets of a connection still being judged wait with the first and share its verdict. Once a
// connection is judged its packets no longer reach the queue (an allowed one passes in the
// kernel, a refused TCP one is reset), so a packet on a judged tuple opens a new connection and is
// judged as itself; only a refused datagram flow keeps its answer a while for the same tuple.
//
// The kernel's reading thread never waits. It judges a new flow itself when every answer is at
// hand (the socket's process found without a scan of every process, the delegate's verdict given
// at once) and no other packet waits behind it. Any other flow goes to a small pool of workers,
// so that under load verdicts are given on several threads at once; each flow always waits on the
// same queue (a lane of its uid's own), so one flow's calls come one at a time and in order, and
// one uid's slow work (a huge program to hash) never holds another uid's flows; a thread is kept
// for root and for the owner while either has none running. A full lane drops the new packet
// (the client's stack sends it again), so nothing passes unjudged. The host sees a
// flow's bytes only as conntrack's counts: a timer reports their
// growth and asks the delegate whether each open flow it watches must be cut. A flow leaves the
// table when its connection ends (conntrack's events; a TCP connection once closed both ways or
// reset), or after a time without word of it; each uid holds a bounded share of the table. DNS
// packets the kernel copies (answers, and the queries of open TCP streams) go to the flows that
// asked for those bytes. A TCP flow's bytes are handed on in sequence order from the SYN, each
// byte once, at its place in the stream: a segment that leaves in doubt what the receiving program
// reads (a gap, an overlap or resend with other bytes) ends the handing on of that way's bytes.
//
// With a kernel fast path (Settings::fastPath), an outbound verdict that carries a
// kernelLifetime is also given to the kernel, which answers the same program's next connections
// to that destination in connect() without the queue. Each flow it answers is reported: the
// delegate hears of it as a decided flow, and an allowed one is taken into the table from
// conntrack's next read (the ruleset marks it allowed there) for the report of the process that
// holds its socket (or of the program that process runs), so its bytes are counted and the locks
// cut it like any flow let through here. One that closes before that read is counted from the
// entry conntrack keeps after its end event, at the timer's turn once every report made before
// the close has been read and the open connections have taken theirs, to a report of its program
// to that place, and ends there; never where reports of several programs could be its own. The
// host forgets the kernel's answers when it stops.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/CodeIdentity.hpp"
#include "corvane/platform/FilterHost.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/netfilter/ConnectingTasks.hpp"
#include "corvane/platform/netfilter/DecidedFlowPath.hpp"
#include "corvane/platform/netfilter/FlowShares.hpp"
#include "corvane/platform/netfilter/NetfilterKernel.hpp"
#include "corvane/platform/netfilter/RedirectedFlowOwners.hpp"
#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"

namespace corvane {

class NetfilterFilterHost final : public FilterHost {
 public:
  struct Settings {
    // How often byte counts are reported and open flows asked whether to cut them.
    std::chrono::nanoseconds pollInterval = std::chrono::seconds(1);
    // A flow missing from conntrack this long without word of its end is taken as ended.
    std::chrono::nanoseconds idleLifetime = std::chrono::minutes(5);
    // A refused datagram flow's answer is kept this long after its last packet, so a program that
    // keeps sending on a refused socket is not asked about each datagram. Within it, a datagram of
    // any program on exactly that tuple is refused unasked.
    std::chrono::nanoseconds deniedLifetime = std::chrono::minutes(3);
    // Flows known at once; a new connection beyond them is dropped.
    std::size_t flowCapacity = 65536;
    // Flows one uid holds at once, and the new flows it may open per second (sustained, and at
    // once after a quiet spell): beyond them that uid's new connections are dropped unjudged, and
    // no one else's. Packets whose socket the kernel did not name share one such account; those
    // with a socket mark of their own (privileged sockets, the filter's relays) are bounded by
    // flowCapacity alone.
    std::size_t perUidFlowCapacity = 16384;
    double newFlowsPerSecondPerUid = 10000;
    double newFlowBurstPerUid = 20000;
    std::size_t workerCount = 4;
    // New flows and deliveries waiting per lane (a uid has workerCount lanes); beyond them that
    // lane's new packets are dropped.
    std::size_t workerQueueCapacity = 1024;
    // The machine's owner now, whose flows, like root's, always find a worker while they have
    // none running; none: root's alone.
    std::function<std::optional<std::uint32_t>()> owner;
    // Packets held per undecided flow; beyond them the newest is dropped.
    std::size_t heldPacketCapacity = 64;
    // Runs the byte-count timer; required.
    SchedulerPtr scheduler;
    // Measures idle time; required.
    ClockPtr clock;
    // Whether the kernel's reading thread judges the flows whose answers are all at hand.
    bool judgeOnReader = true;
    // Where the stages of each judged flow are timed; none: they are not.
    FlowStageTimesPtr stageTimes;
    // Where the owners of the connections the proxy's redirect takes are left for the proxy host;
    // none: they are not.
    RedirectedFlowOwnersPtr redirectedOwners;
    // The kernel fast path the host gives its lasting verdicts to; none: every flow is queued.
    DecidedFlowPathPtr fastPath;
    // The kernel's record of who opened each TCP connection: a queued TCP connection it recorded is
    // named by the task that called connect() and judged for the SYN's sender too where that is
    // another; none, and for the connections it did not record, every holder of the socket is.
    ConnectingTasksPtr connectingTasks;
    // The mark the filter's own relays give their upstream sockets (ProxyHost::upstreamMark); 0:
    // none. Such a connection is this process's: it is named without a search of every holder.
    std::uint32_t relayMark = 0;
    // A reported flow the kernel let through that conntrack's reads have not shown after this
    // long has ended unseen: it is no longer looked for.
    std::chrono::nanoseconds fastPathAdoptionWindow = std::chrono::seconds(5);
  };

  // `owners` names the process of each packet (none: SocketOwnerLookup on /proc); `identities`
  // turns its pid into the process token (none: every flow has empty tokens). Throws
  // std::invalid_argument when the settings give no clock or no scheduler.
  NetfilterFilterHost(std::shared_ptr<NetfilterKernel> kernel, CodeIdentitySourcePtr identities,
                      SocketOwnerSourcePtr owners, Settings settings);
  ~NetfilterFilterHost() override;
  NetfilterFilterHost(const NetfilterFilterHost&) = delete;
  NetfilterFilterHost& operator=(const NetfilterFilterHost&) = delete;

  std::expected<void, FilterHostError> start(FilterHostDelegatePtr delegate) override;
  void stop() override;
  void resumeFlow(const Uuid& flow, const NewFlowVerdict& verdict) override;

  // One turn of the timer: reads conntrack's table (each turn while the delegate watches a flow
  // or ends were lost, else once a fifth of idleLifetime), has the byte counts reported and the cut
  // question asked of every open flow the delegate watches (answered filterData; plain allow
  // leaves a flow unwatched), on the workers, and forgets flows long gone. The timer
  // calls it; tests call it directly.
  void poll();
  // Waits until the workers have nothing left to do; for tests and orderly shutdown. Never call
  // it from a delegate's handler.
  void waitUntilIdle();

  // Flows known now (judged, held or denied).
  std::size_t flowCount() const;
  // Packets dropped because a worker queue, a held list or the flow table was full.
  std::uint64_t overflowDrops() const;
  // Of those, the new connections dropped because their uid's share or rate was used up.
  std::uint64_t shareDrops() const;
  // Flows the kernel fast path let through that the host watches now / still looks for.
  std::size_t fastPathFlowCount() const;
  std::size_t fastPathPendingCount() const;

 private:
  enum class Status : std::uint8_t { deciding, paused, resuming, allowed, denied };
  struct Flow;
  struct Task;
  struct Lane;
  struct Pool;
  struct PollGate;
  struct PendingAdoption;
  struct RecentClose;
  struct ClosedFlow;
  struct OwnedCandidate;
  using FlowPtr = std::shared_ptr<Flow>;

  // A kernel call for the run `generation`; nothing once that run stopped.
  template <class F>
  void withKernel(std::uint64_t generation, F&& call);
  void answer(std::uint64_t generation, const std::vector<QueuedPacket>& packets, bool allowed);

  void onPacket(std::uint64_t generation, QueuedPacket packet);
  void onDNSCopy(std::uint64_t generation, DNSPacketCopy copy);
  // `closedOpen`: the event was of a TCP connection closing (rather than its entry's removal).
  void onConnectionGone(std::uint64_t generation, const ConnectionTuple& connection, bool closedOpen = false);
  // An end with what conntrack said of it: the last bytes of a watched flow, and those of a
  // connection the kernel fast path let through that closed before it was taken in, are counted.
  void onConnectionEnded(std::uint64_t generation, const ConnectionEntry& ended);
  // On a worker: the bytes of `entry` not reported yet go to `id` (`flow`: a flow of the table,
  // else a report's flow, which then ends).
  // On a worker: the entry conntrack keeps of a connection that closed (its counts), unless the
  // ends name a newer connection by now.
  std::optional<ConnectionEntry> closedEntry(std::uint64_t generation, const ConnectionTuple& connection,
                                             std::uint32_t conntrackId);
  // `tellEnd`: a flow of the table whose end is told here too, with its count.
  void countLast(std::uint64_t generation, const Uuid& id, const FlowPtr& flow,
                 const std::optional<ConnectionEntry>& entry, bool tellEnd = false);
  // Under mutex_, after adopt(): the closes of fast-path connections whose reports have all been
  // read by `readPasses` (the fast path's count as the turn began) go to a report of their
  // program from the timer's read of the table, where the reports waiting for their place are of
  // one program and user.
  void countCloses(std::uint64_t generation, const std::vector<ConnectionEntry>& entries, std::uint64_t readPasses,
                   std::chrono::nanoseconds seen);
  void onConnectionsLost(std::uint64_t generation);
  // A new inbound connection the kernel's port blocks refused: the delegate hears of it as a
  // refused flow.
  void onRefusedInbound(std::uint64_t generation, const ConnectionTuple& connection);
  // Under mutex_: a slot for a new flow, counting the refusals.
  bool admit(const FlowShares::Account& account, std::chrono::nanoseconds now);
  // Drops packets unjudged for want of room; `drops` is the count so far, for the log.
  void dropUnjudged(std::uint64_t generation, const std::vector<std::uint32_t>& drop, std::uint64_t drops);

  // On the reader: the verdict when it is at hand, else the flow goes to its worker.
  void judgeAtOnce(std::uint64_t generation, const FlowPtr& flow);

  // Worker side.
  // `described`: the flow as the reader described it, when it found the flow's process.
  void decide(std::uint64_t generation, const FlowPtr& flow, std::optional<NewFlow> described);
  void settle(std::uint64_t generation, const FlowPtr& flow, NewFlowVerdict verdict);
  // One timer turn's work for one lane's open flows: every one of them is asked each turn.
  void sweep(std::uint64_t generation, std::pair<std::int64_t, std::size_t> lane, const std::vector<FlowPtr>& flows);
  void maintain(std::uint64_t generation, const FlowPtr& flow);
  void deliverCopy(std::uint64_t generation, const FlowPtr& flow, bool inbound, std::uint64_t offset,
                   std::span<const std::uint8_t> bytes);
  // Under mutex_: the bytes of `payload` the delegate is to have, and where they start in that
  // way's bytes; none when it has them all already or may read no more of them. A TCP stream that
  // this segment ended gives no bytes and its count among those ended, for the log (told outside
  // the lock by tellStreamLeft).
  struct Handed {
    std::uint64_t offset = 0;
    std::span<const std::uint8_t> bytes;
    std::uint64_t streamsLeft = 0;
  };
  void tellStreamLeft(const Flow& flow, std::uint64_t streamsLeft) const;
  std::optional<Handed> handOn(Flow& flow, bool inbound, const std::optional<TCPSegmentHeader>& tcp,
                               std::span<const std::uint8_t> payload);
  void cut(std::uint64_t generation, const FlowPtr& flow);
  // Tells the delegate that both ways of a flow it let through have ended.
  void tellEnded(const FilterHostDelegatePtr& delegate, const Uuid& flow) const;
  // The same from a worker, to this run's delegate.
  void tellEnded(std::uint64_t generation, const Uuid& flow) const;
  NewFlow describe(Flow& flow, std::optional<pid_t> owner);
  // The fast path: the verdict given to the kernel after it, and the kernel's reports.
  void rememberInKernel(const Flow& flow, const NewFlowVerdict& verdict, bool pass);
  void onFastPathReport(std::uint64_t generation, const DecidedFlowPath::Report& report);
  // Takes a reported connection in by its ends; one that closed meanwhile is counted and ends.
  void onFastPathOpening(std::uint64_t generation, const DecidedFlowPath::Opening& opening);
  // Under the lock: a close of recentCloses_ leaves uncounted (its report's flow, if named, ends).
  void forgetClose(const ConnectionTuple& ends);
  void forgetOldestClose();
  // Under the lock: a flow the fast path let through whose connection closed leaves the table; its
  // last bytes are read at the timer's turn with the other closes of that turn, and then it ends.
  void closeTakenFlow(std::uint64_t generation, FlowPtr flow, const ConnectionEntry& ended);
  // Under the lock: the last bytes of `closing` (taken from closedFlows_ before the timer's read)
  // from that read, and their ends.
  void countClosedFlows(std::uint64_t generation, std::deque<ClosedFlow> closing,
                        const std::vector<ConnectionEntry>& entries);
  // Under the lock: whether `pending` is found by a read of the table (its opening did not come).
  bool waitsOnTable(const PendingAdoption& pending) const;
  // Under the lock: `pending`'s connection into the table, as an allowed flow the fast path let by.
  FlowPtr adoptReported(const PendingAdoption& pending, const ConnectionTuple& connection, std::uint64_t originalBytes,
                        std::uint64_t replyBytes, std::chrono::nanoseconds seen);
  static bool takesCopies(const Flow& flow, bool inbound);
  // Under mutex_: the entries that may be reported flows of the fast path; then those whose
  // socket's holder made the report, or runs the reported program for the reported user, become
  // flows of the table.
  std::vector<ConnectionEntry> adoptionCandidates(const std::vector<ConnectionEntry>& entries) const;
  void adopt(std::uint64_t generation, const std::vector<OwnedCandidate>& owned, std::chrono::nanoseconds seen);
  // The process the flow is named by, with the flow's programs and version filled in: the kernel's
  // record of its connect, else the socket's holders (for a TCP connection every one of them, which
  // only a worker searches for). None when no process is found (at once: none found yet).
  std::optional<pid_t> owner(Flow& flow, bool atOnce);
  // The record of the flow's opening, asked of the kernel once per flow; none for what is not a
  // TCP connect of a socket without a mark of its own.
  const std::optional<ConnectingTasks::Opening>& recordedOpening(Flow& flow);
  // The programs of `pids` (the first names the flow), each from one reading of its process; the
  // version of the first, when it is the only one. The token reads are timed.
  void nameHolders(Flow& flow, const std::vector<pid_t>& pids);
  // The fast path's version of what `pid` runs now; none without a path or when it cannot be read.
  std::optional<std::string> programOf(pid_t pid) const;

  // Under mutex_. A task that can wait (`wake` false: a flow's end told, its last bytes counted)
  // leaves a sleeping worker asleep until its next task that cannot, the timer's next turn or a
  // backlog of them: a wake-up per ended connection costs the thread that reads new connections
  // more than the task itself. The worker runs its tasks in the order they came either way.
  bool post(const Flow& flow, std::function<void()> task, bool bounded, bool wake = true);
  // Wakes every worker with tasks waiting.
  void wakeWorkers();
  void forget(const FlowPtr& flow);
  void endFlow(std::uint64_t generation, const FlowPtr& flow);
  bool current(std::uint64_t generation) const;

  void run();
  // Under the pool's lock: the lane whose front task a free thread may run now, if any.
  Lane* pick();
  std::chrono::nanoseconds now() const;

  const std::shared_ptr<NetfilterKernel> kernel_;
  const CodeIdentitySourcePtr identities_;
  const SocketOwnerSourcePtr owners_;
  const Settings settings_;
  const ClockPtr clock_;
  const Logger log_;

  // Serialises start and stop.
  std::mutex lifecycle_;

  mutable std::mutex mutex_;
  FilterHostDelegatePtr delegate_;
  bool running_ = false;
  std::uint64_t generation_ = 0;
  std::map<ConnectionTuple, FlowPtr> byConnection_;
  std::unordered_map<Uuid, FlowPtr> byID_;
  std::size_t nextWorker_ = 0;
  // A lane's sweep waits in its queue (by uid key and lane): the next turn does not add another.
  std::set<std::pair<std::int64_t, std::size_t>> sweepQueued_;
  std::uint64_t overflowDrops_ = 0;
  std::uint64_t shareDrops_ = 0;
  // TCP streams whose bytes are no longer handed on, for the log.
  std::uint64_t streamsLeft_ = 0;
  FlowShares shares_;
  // Ends were lost: the next turn ends the let-through flows missing from conntrack's table.
  bool resyncDue_ = false;
  // Counts flows as they are let through, so a resync spares those let through after its dump.
  std::uint64_t allowedSerial_ = 0;
  // When the timer last read conntrack's whole table, how many entries it had, and how many
  // connections closed since (each stays in the table a while).
  std::optional<std::chrono::nanoseconds> lastDumpAt_;
  std::size_t tableSize_ = 0;
  std::size_t closesSinceWholeRead_ = 0;
  // The fast path's flows let through, waiting for conntrack's entry; and the closes of
  // connections it let through that the table has not taken in, waiting for the timer's turn.
  std::deque<PendingAdoption> pendingAdoptions_;
  std::deque<RecentClose> recentCloses_;
  // The ends of recentCloses_, to find one as an opening comes; and the closes whose opening came
  // after them, with their report, counted at the timer's next turn with that turn's other closes.
  std::multiset<ConnectionTuple> closedEnds_;
  std::map<ConnectionTuple, Uuid> reportedCloses_;
  // The flows the fast path let through whose connection closed since the timer's last turn.
  std::deque<ClosedFlow> closedFlows_;

  // Kernel calls hold it shared; stop takes it alone, so none is under way once the kernel stops.
  std::shared_mutex kernelUse_;
  std::uint64_t kernelGeneration_ = 0;
  bool kernelOpen_ = false;

  std::unique_ptr<Pool> pool_;
  std::shared_ptr<PollGate> pollGate_;
  std::optional<Scheduler::TimerId> pollTimer_;
  // Declared last: destroyed first, before the state its timer reaches.
  SchedulerPtr scheduler_;
};

}  // namespace corvane
