#pragma once
// The netfilter kernel of this machine's network namespace: nftables tables that send the first
// packet of every TCP and UDP connection to a netfilter queue, the queue itself, and conntrack
// for marks, counters and the end of connections. Fails closed: a process that dies leaves the
// tables in place, and with no reader on the queue new connections are dropped.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>

#include "corvane/platform/netfilter/NetfilterKernel.hpp"

namespace corvane {

class InboundPortBlocks;
namespace conntrack {
class EntryLookups;
}

class LinuxNetfilterKernel final : public NetfilterKernel {
 public:
  // Where the tables went: one table of family inet, or one of ip and one of ip6 when the kernel
  // refuses the queue target in an inet table.
  enum class TableLayout : std::uint8_t { none, inet, ipAndIp6 };

  struct Settings {
    // The first queue of new connections; DNS packets are copied on the number after the last.
    std::uint16_t queueNumber = queueNumberFromEnvironment();
    // Queues of new connections, each with a reader thread of its own; the kernel puts a packet
    // on the queue of the CPU that sent it. Fewer when the numbers run out before 65535.
    std::uint16_t queueCount = defaultQueueCount();
    // After its last packet a reader keeps trying its queue this long before it sleeps in poll, so
    // a connection that follows soon is read without a wake-up; zero: it sleeps at once. A reader
    // with nothing to do costs no CPU once this has passed.
    std::chrono::nanoseconds spinBeforeSleep = std::chrono::microseconds(50);
    std::string tableName = "corvane_filter";
    // Packets the kernel holds at most before dropping new ones (a burst of 10 000 connections fits).
    std::uint32_t queueMaxLength = 32768;
    // Socket receive buffer of each queue, so a burst is not lost before it is read.
    int receiveBufferBytes = 32 << 20;
    // Bytes of each packet copied to us.
    std::uint32_t copyRange = 0xffff;
    // Packet marks by which a verdict asks the filter's rules to finish it: the kernel repeats
    // the chain for the packet, and a rule there resets it (base | 0x100), or sets its
    // connection's mark and lets it through (base | 0x200 | the four mask bits of the mark, in
    // order) before any later hook sees it, and clears the packet mark again. Used only on
    // packets that carry no mark of their own. The low 12 bits of the base are ignored.
    std::uint32_t verdictPacketMarks = 0x63760000;
    // The mark of sockets whose flows the kernel fast path allowed in this run (ConnectFastPath's
    // allowMark, which carries the run's epoch): their packets pass before the queue, but only
    // while the tables' lease on the mark lasts. The running kernel renews it every third of
    // `fastPathLease`; a filter killed or stopped leaves it to lapse (a stop ends it at once), so
    // its marked sockets then wait in the queue like new ones, and a later run, whose mark is
    // another, never honours them. 0: none pass. Outside the range of verdictPacketMarks.
    std::uint32_t fastPathMark = 0;
    std::chrono::milliseconds fastPathLease = std::chrono::seconds(3);
    // New connections one local uid may send to the queue per second, and at once after a quiet
    // spell; beyond them the kernel drops its first packets before the queue (the client's stack
    // sends them again), so one user's flood never delays another's connections. 0: no limit.
    // Sockets with a mark of their own (privileged ones) are not limited.
    std::uint32_t newFlowsPerSecondPerUid = 10000;
    std::uint32_t newFlowBurstPerUid = 20000;
    // Asked at each stop: while it answers true, the tables stay in place. With no reader on the
    // queue the kernel then drops every new connection (fail closed) until the next start replaces
    // them in one batch, so a filter that is stopped or restarted lets nothing through unjudged in
    // between. The filter answers true unless protection is being switched off.
    std::function<bool()> keepTablesOnStop;
    // The inbound port blocks the set at the head of the input chain is filled from after each
    // start; none: the set stays empty and only the queue refuses blocked ports.
    std::shared_ptr<InboundPortBlocks> inboundBlocks;
    // The nflog group the refused inbound attempts are told on (some of them: rate-limited), and
    // reach Handlers::refusedInbound; 0: none. A group the kernel will not give leaves them untold.
    std::uint16_t inboundLogGroup = 0;
  };

  // One queue per CPU up to four; one on a machine of one CPU.
  static std::uint16_t defaultQueueCount();
  // CORVANE_NFQUEUE when it holds a number from 0 to 65534, else 4100.
  static std::uint16_t queueNumberFromEnvironment();
  // CORVANE_NFQUEUE as set: 4100 when unset, the sentence saying why when it holds no usable
  // queue number (the DNS copies take the next number, so 65535 is none).
  static std::expected<std::uint16_t, std::string> queueNumberSetting();

  // Whether this process may install the filter's tables here and the kernel has what they need
  // (conntrack, the queue, the NFQUEUE target); the error says what is missing. Leaves nothing
  // behind and touches no traffic. CORVANE_NFQUEUE_PROC (tests only) names the file that shows
  // the queue instead of /proc/net/netfilter/nfnetlink_queue.
  static std::expected<void, FilterHostError> available(const Settings& settings);

  // Removes the filter's tables named `tableName` from this network namespace, in every family,
  // whether or not a filter runs: what opens the network once protection is switched off or the
  // product is removed while the filter is stopped. True when none is left.
  static bool removeTables(const std::string& tableName);

  explicit LinuxNetfilterKernel(Settings settings);
  ~LinuxNetfilterKernel() override;

  LinuxNetfilterKernel(const LinuxNetfilterKernel&) = delete;
  LinuxNetfilterKernel& operator=(const LinuxNetfilterKernel&) = delete;

  // The packet handler runs on each queue's reading thread, so on several at once when there are
  // several queues; the DNS and connection-end handlers run on the first queue's thread. One that
  // throws is logged, and its packet dropped.
  std::expected<void, FilterHostError> start(Handlers handlers) override;
  void stop() override;
  void setVerdict(std::uint32_t packetId, PacketVerdict verdict, std::optional<std::uint32_t> connectionMark) override;
  bool markConnection(const ConnectionTuple& connection, std::uint32_t mark) override;
  bool removeConnection(const ConnectionTuple& connection) override;
  std::vector<ConnectionEntry> connections() override;
  std::vector<ConnectionEntry> unclosedConnections() override;
  std::vector<ConnectionEntry> connectionsOf(std::span<const ConnectionTuple> wanted) override;
  std::optional<ConnectionEntry> connection(const ConnectionTuple& connection) override;

  // The layout start() installed; none before start and after stop.
  TableLayout tableLayout() const;

  // Verdicts sent on the queues of new connections and the sends that carried them (a reader
  // sends the verdicts its handlers gave in one go); zero before start. For tests and diagnostics.
  struct VerdictSends {
    std::uint64_t verdicts = 0;
    std::uint64_t sends = 0;
  };
  VerdictSends verdictSends() const;

 private:
  struct Running;
  // Stops and joins every reader of `running`.
  static void stopReaders(Running& running);

  Settings settings_;
  // Held shared by setVerdict (any thread) and exclusively while start and stop swap running_;
  // start and stop themselves come from one thread at a time.
  mutable std::shared_mutex runningMutex_;
  std::unique_ptr<Running> running_;
  const std::unique_ptr<conntrack::EntryLookups> lookups_;
};

}  // namespace corvane
