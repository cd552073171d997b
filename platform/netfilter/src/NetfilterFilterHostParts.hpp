#pragma once
// The netfilter host's own parts, which its sources share: a flow as the host tracks it, the fast
// path's waiting reports and closes, the worker pool's queues, and the kernel's calls.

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

#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/ProviderCall.hpp"
#include "corvane/platform/linux/Threads.hpp"
#include "corvane/platform/netfilter/TCPStreamFollower.hpp"

namespace corvane {

namespace netfilterhost {

inline constexpr const char* workerLabel = "netfilter.worker";

inline bool isTCP(const ConnectionTuple& connection) { return connection.protocol == IPPROTO_TCP; }

inline FilterEndpoint endpoint(std::uint8_t family, const std::array<std::uint8_t, 16>& address, std::uint16_t port) {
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

inline std::uint64_t growth(std::uint64_t now, std::uint64_t before) {
  // A smaller count belongs to a new entry under the same tuple: all of it is new.
  return now >= before ? now - before : now;
}

}  // namespace netfilterhost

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
  // Datagram flows: the bytes handed on each way so far.
  std::uint64_t inboundOffset = 0;
  std::uint64_t outboundOffset = 0;
  // TCP flows: each way's stream, followed from its SYN; its bytes reach the delegate only in
  // order and only once.
  TCPStreamFollower inboundStream;
  TCPStreamFollower outboundStream;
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
  // The parent of the process `token` names, as the kernel read it with that process at connect().
  std::optional<AuditToken> parentToken;
  // The kernel's record of its opening, asked for once.
  std::optional<ConnectingTasks::Opening> opening;
  bool openingAsked = false;
  // An outbound datagram's: the group the sending thread held, as the kernel's record read it.
  std::optional<std::uint32_t> senderGroup;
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
  // Its socket, whose opening names its connection; 0 when none will come.
  std::uint64_t socket = 0;
};

struct NetfilterFilterHost::RecentClose {
  ConnectionEntry entry;
  std::chrono::nanoseconds seenAt{};
  // The fast path's count of finished read passes as it came.
  std::uint64_t readPasses = 0;
};

struct NetfilterFilterHost::ClosedFlow {
  FlowPtr flow;
  // conntrack's id of the closed connection, so a new connection on the same ends is not read for it.
  std::uint32_t conntrackId = 0;
  // Whether its end is still to be told (it was let through).
  bool tellEnd = false;
};

struct NetfilterFilterHost::OwnedCandidate {
  ConnectionEntry entry;
  // The process that holds its socket, and (when no waiting report is that process's) the
  // program it runs.
  pid_t pid = 0;
  std::optional<std::string> program;
};

namespace netfilterhost {

// Closes of fast-path connections waiting for their reports; beyond it the oldest goes uncounted.
inline constexpr std::size_t closeCapacity = 16384;
// Watched flows are looked up by their ends while they are fewer than the table's entries (its
// last whole read and the closes since) over this.
inline constexpr std::size_t watchedLookupShare = 4;
// Tasks that can wait (see post) wake their sleeping worker once this many are queued.
inline constexpr std::size_t deferredTasks = 64;

}  // namespace netfilterhost

struct NetfilterFilterHost::Task {
  // Counts against the queue's capacity (new flows, deliveries, timer work); the others
  // (resumes, ends) are few and must never be lost.
  bool bounded = false;
  std::function<void()> run;
};

// One in-order queue of tasks: a thread runs its front task, and no other, until it ends.
struct NetfilterFilterHost::Lane {
  std::deque<Task> tasks;
  std::size_t boundedTasks = 0;
  bool running = false;
  // Its tasks are due: one came that cannot wait, or enough that can, or the timer turned. Until
  // then tasks that can wait stay, whatever other lanes a thread is woken for.
  bool due = false;
};

// The workers and their queues. Each uid's flows wait on lanes of their own (workerCount of them,
// a flow always on the same one), so work one uid makes dear (a huge program to hash, a slow
// /proc) waits behind that uid's own work only. The threads take lanes' front tasks uids in turn,
// and keep a thread free for root and for the owner while either has none running: no other
// uid's work, however slow, can take every thread from them.
struct NetfilterFilterHost::Pool {
  // The lanes' owner: a uid, or -1 for flows the kernel named no uid for.
  using Key = std::int64_t;
  struct Lanes {
    std::vector<Lane> lanes;
    // Threads on these lanes now.
    std::size_t running = 0;
    std::size_t nextLane = 0;
    bool empty() const {
      return running == 0 &&
             std::all_of(lanes.begin(), lanes.end(), [](const Lane& lane) { return lane.tasks.empty(); });
    }
  };

  static Key keyOf(const std::optional<std::uint32_t>& uid) { return uid ? Key{*uid} : Key{-1}; }

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::map<Key, Lanes> byUID;
  // The uid served last, so the next turn starts after it.
  Key lastServed = -2;
  std::size_t running = 0;
  // Callers of waitUntilIdle waiting now.
  std::size_t draining = 0;
  bool quit = false;
  std::vector<std::thread> threads;
};

// Lets the timer reach the host only while it lives: the destructor empties it under the lock,
// after any turn under way has finished.
struct NetfilterFilterHost::PollGate {
  std::mutex mutex;
  NetfilterFilterHost* host = nullptr;
};

// Defined here, as the host's sources all call the kernel through it.
template <class F>
void NetfilterFilterHost::withKernel(std::uint64_t generation, F&& call) {
  std::shared_lock use(kernelUse_);
  if (kernelOpen_ && kernelGeneration_ == generation) call();
}

}  // namespace corvane
