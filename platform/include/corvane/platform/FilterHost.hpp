#pragma once
// The system side of a content filter: it holds each new network flow until the filter's
// provider gives a verdict, hands over the bytes of the flows the provider chose to watch, and
// lets the provider answer a held flow later. Implemented by the netfilter queue backend and by
// SimulatedFilterHost, which tests and demo mode drive.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/platform/Uuid.hpp"

namespace corvane {

// A host-and-port endpoint as the system names it: a host name, or an address printed as
// inet_ntop prints it (an IPv4-mapped IPv6 address keeps its mapped form).
struct FilterEndpoint {
  std::string address;
  std::uint16_t port = 0;

  bool operator==(const FilterEndpoint&) const = default;
};

// The system's traffic direction of a flow: `any` when it cannot tell.
enum class FilterFlowDirection : std::uint8_t { any, inbound, outbound };

// A flow the system has seen open and not yet decided.
struct NewFlow {
  // The system's identifier of the flow, unique while the host runs.
  Uuid identifier;
  // False for flows that are not network sockets; the provider lets those pass unjudged.
  bool isSocketFlow = true;
  // Audit token bytes (AuditToken::bytes()) of the program the flow is attributed to; empty when
  // the system could not tell. Any other length than 32 is no token.
  std::vector<std::uint8_t> sourceAppAuditToken;
  // Audit token bytes of the process that opened the socket; the same program on Linux.
  std::vector<std::uint8_t> sourceProcessAuditToken;
  // Audit token bytes of the other programs the flow is judged for: the task that sent a TCP
  // connection's SYN where another called connect() (a fast-open connect handed on before its
  // first write), or the other processes holding its socket where no record names the caller.
  // The strictest of all their verdicts holds (deny over ask over allow).
  std::vector<std::vector<std::uint8_t>> otherProgramAuditTokens;
  // Absent when the system gives no host-and-port endpoint.
  std::optional<FilterEndpoint> remoteEndpoint;
  // The name the program asked for, as it reached the system (not normalised).
  std::optional<std::string> remoteHostname;
  std::optional<FilterEndpoint> localEndpoint;
  // IPPROTO_* of the socket: 6 TCP, 17 UDP.
  int socketProtocol = 0;
  FilterFlowDirection direction = FilterFlowDirection::outbound;
  // The mark the flow's first packet carried (its socket's SO_MARK), 0 for none: the filter's own
  // relay sockets are known by theirs.
  std::uint32_t packetMark = 0;
  // Hosts with a kernel fast path: the program's version as the kernel tells programs apart (its
  // executable file's), read before the verdict; in a decided flow, the version the kernel
  // answered for. None: the host has no such path or could not read it.
  std::optional<std::string> programVersion;
  // A decided flow's process as the kernel saw it as it connected (the flow is named by the
  // identity proven for its program version, with this pid); 0 otherwise.
  std::int32_t decidedPID = 0;
  // The parent process as the kernel saw it as the flow connected (a decided flow's, or a queued
  // one named by the kernel's record of its connect()): process token bytes of the parent and the
  // code it ran then, for the process sourceAppAuditToken names. Empty when the host could not read
  // it; the parent is then looked up as for any flow.
  std::vector<std::uint8_t> decidedParentAuditToken;
  // The uid of the flow's local socket as the kernel gave it (the queue's, or the fast path's
  // record); none for a flow without a local socket or a host that cannot tell.
  std::optional<std::uint32_t> uid;
  // An outbound datagram's: the effective group of the thread that sent it, as the kernel read it
  // in that thread; none where the host has no such record.
  std::optional<std::uint32_t> senderGroup;
  // The host sends the verdict before it runs the verdict's afterAnswer, and runs it before it
  // tells the flow's end or gives the verdict to a kernel fast path: the delegate may leave its
  // bookkeeping there.
  bool answersFirst = false;

  bool operator==(const NewFlow&) const = default;
};

// The answer to a new flow, and to a held flow when it is resumed.
struct NewFlowVerdict {
  enum class Kind : std::uint8_t { allow, drop, pause, filterData };

  Kind kind = Kind::allow;
  // filterData only: which directions' bytes go to the delegate, and how many bytes the first
  // chunk of each may hold.
  bool filterInbound = false;
  std::uint64_t peekInboundBytes = 0;
  bool filterOutbound = false;
  std::uint64_t peekOutboundBytes = 0;
  // Set when the verdict hangs on nothing but the program's file version, the remote address and
  // port and the protocol: a host with a kernel fast path may answer that program's next flows
  // to the same place itself for this long. Never set on a pause.
  std::optional<std::chrono::nanoseconds> kernelLifetime;
  // Only for a flow whose NewFlow::answersFirst was set: the delegate's bookkeeping of the verdict
  // (the flow's event, its tables), which the host runs once, after the verdict is sent.
  std::function<void()> afterAnswer;

  static NewFlowVerdict allow() { return {Kind::allow}; }
  static NewFlowVerdict drop() { return {Kind::drop}; }
  // Holds the flow until FilterHost::resumeFlow.
  static NewFlowVerdict pause() { return {Kind::pause}; }
  static NewFlowVerdict filterData(bool filterInbound, std::uint64_t peekInboundBytes, bool filterOutbound,
                                   std::uint64_t peekOutboundBytes) {
    return {Kind::filterData, filterInbound, peekInboundBytes, filterOutbound, peekOutboundBytes};
  }

  // The answer alone: afterAnswer is the delegate's own.
  bool operator==(const NewFlowVerdict& other) const {
    return kind == other.kind && filterInbound == other.filterInbound && peekInboundBytes == other.peekInboundBytes &&
           filterOutbound == other.filterOutbound && peekOutboundBytes == other.peekOutboundBytes &&
           kernelLifetime == other.kernelLifetime;
  }
};

// The answer to a chunk of a watched flow's bytes, or to the end of one direction.
struct DataVerdict {
  enum class Kind : std::uint8_t { allow, drop, passAndPeek };

  // allow: to a chunk, the flow passes from now on, unwatched, both ways; to the end of one way,
  // that way's waiting bytes pass and the other way stays watched. drop: the flow is cut.
  Kind kind = Kind::allow;
  // passAndPeek only: bytes from the chunk's start that may go on, and how many bytes past them
  // the next chunk may hold.
  std::uint64_t passBytes = 0;
  std::uint64_t peekBytes = 0;

  static DataVerdict allow() { return {Kind::allow}; }
  static DataVerdict drop() { return {Kind::drop}; }
  static DataVerdict passAndPeek(std::uint64_t passBytes, std::uint64_t peekBytes) {
    return {Kind::passAndPeek, passBytes, peekBytes};
  }

  bool operator==(const DataVerdict&) const = default;
};

// Why the host stopped delivering flows; the numbers are the system's stop reasons.
enum class FilterStopReason : std::int64_t { none = 0, userInitiated = 1, providerFailed = 2 };

struct FilterHostError {
  // A complete sentence for the user and the log.
  std::string message;

  bool operator==(const FilterHostError&) const = default;
};

// The provider side. Every handler may run on any of the host's threads, several flows at once;
// the calls of one flow come one at a time, in the order its bytes arrived.
class FilterHostDelegate {
 public:
  virtual ~FilterHostDelegate() = default;

  // A flow opened; the flow waits until this returns (and, after pause, until it is resumed).
  virtual NewFlowVerdict handleNewFlow(const NewFlow& flow) = 0;
  // The same verdict, given only when every answer it needs is at hand (the program already
  // named, nothing to read, hash or ask); none, with no effect, otherwise, and handleNewFlow
  // follows on another thread. Hosts call it on the thread that reads new flows: it never blocks.
  virtual std::optional<NewFlowVerdict> handleNewFlowAtOnce(const NewFlow& /*flow*/) { return std::nullopt; }
  // Bytes the flow's program sends; `offset` is the first byte's place in that direction's stream.
  virtual DataVerdict handleOutboundData(const Uuid& flow, std::uint64_t offset,
                                         std::span<const std::uint8_t> bytes) = 0;
  // Bytes that arrive for the flow's program; `offset` as above.
  virtual DataVerdict handleInboundData(const Uuid& flow, std::uint64_t offset,
                                        std::span<const std::uint8_t> bytes) = 0;
  // The program will send nothing more on a watched flow.
  virtual DataVerdict handleOutboundDataComplete(const Uuid& flow) = 0;
  // Nothing more will arrive on a watched flow; the host forgets it once both ways ended.
  virtual DataVerdict handleInboundDataComplete(const Uuid& flow) = 0;
  // The host delivers no more flows (stop(), or the system pulled it); held flows were dropped.
  // Handlers already under way on other threads may still be finishing.
  virtual void filterStopped(FilterStopReason reason) = 0;

  // Hosts that see a flow's bytes only as counts (the netfilter backend) call these two instead
  // of handing over the bytes, and only for flows answered with filterData: a plain allow means
  // unwatched. Bytes the flow sent and received since the last report:
  virtual void handleFlowByteCounts(const Uuid& /*flow*/, std::uint64_t /*sentBytes*/,
                                    std::uint64_t /*receivedBytes*/) {}
  // Whether a flow let through earlier must be cut now (network lock, kill switch, update lock);
  // such hosts ask this of their open watched flows from time to time, since no chunk comes to drop.
  virtual bool shouldCutFlow(const Uuid& /*flow*/) { return false; }

  // A flow the host's kernel fast path answered from an earlier verdict that carried a
  // kernelLifetime; it never waited. The delegate publishes it as it would a judged one and, for
  // an allowed one, says how to watch it (allow or filterData, as for a new flow).
  virtual NewFlowVerdict handleDecidedFlow(const NewFlow& /*flow*/, bool allowed) {
    return allowed ? NewFlowVerdict::allow() : NewFlowVerdict::drop();
  }
};

using FilterHostDelegatePtr = std::shared_ptr<FilterHostDelegate>;

// The system side. Thread-safe.
class FilterHost {
 public:
  virtual ~FilterHost() = default;

  // Begins handing flows to `delegate`, which the host keeps until it stops; an error when the
  // system refused the filter or the host already runs.
  virtual std::expected<void, FilterHostError> start(FilterHostDelegatePtr delegate) = 0;
  // Stops delivering flows and drops the held ones; the delegate hears filterStopped once.
  // Stopping a host that does not run does nothing.
  virtual void stop() = 0;
  // Answers a held flow with allow, drop or filterData. Each held flow is resumed once: a resume
  // of a flow that is not held, or with pause, changes nothing and is logged. A resume that comes
  // while the flow's handleNewFlow still runs takes effect when that returns pause.
  virtual void resumeFlow(const Uuid& flow, const NewFlowVerdict& verdict) = 0;
};

using FilterHostPtr = std::shared_ptr<FilterHost>;

}  // namespace corvane
