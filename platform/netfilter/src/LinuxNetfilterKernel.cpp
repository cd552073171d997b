#include "corvane/platform/netfilter/LinuxNetfilterKernel.hpp"

// clang-format off
#include <arpa/inet.h>
// clang-format on
#include <linux/netfilter.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ConntrackTable.hpp"
#include "InboundLog.hpp"
#include "NftRuleset.hpp"
#include "PacketQueue.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/platform/linux/Threads.hpp"
#include "corvane/platform/netfilter/InboundPortBlocks.hpp"
#include "corvane/platform/netfilter/TransportPacket.hpp"

namespace corvane {
namespace {

const Logger& log() {
  static const Logger logger("quillot.corvane.filter", "netfilter");
  return logger;
}

const char* layoutName(LinuxNetfilterKernel::TableLayout layout) {
  switch (layout) {
    case LinuxNetfilterKernel::TableLayout::inet: return "one inet table";
    case LinuxNetfilterKernel::TableLayout::ipAndIp6: return "an ip and an ip6 table";
    case LinuxNetfilterKernel::TableLayout::none: break;
  }
  return "no table";
}

constexpr const char* readerLabel = "netfilter.reader";
// How long conntrack's ends may wait to be read together; only ends wait, never a queued packet.
constexpr std::chrono::nanoseconds endsGathering = std::chrono::milliseconds(2);

// The queues of new connections: as many as asked, as far as the numbers go (the DNS copies take
// the number after the last).
std::uint16_t queueCountFor(const LinuxNetfilterKernel::Settings& settings) {
  const unsigned room = 65535u - std::min<unsigned>(settings.queueNumber, 65534u);
  return static_cast<std::uint16_t>(std::clamp<unsigned>(settings.queueCount, 1u, room));
}

nft::RulesetOptions rulesetOptions(const LinuxNetfilterKernel::Settings& settings) {
  nft::RulesetOptions options;
  options.table = settings.tableName;
  options.queue = settings.queueNumber;
  options.queueCount = queueCountFor(settings);
  options.dnsQueue = static_cast<std::uint16_t>(settings.queueNumber + options.queueCount);
  options.verdictPacketMarks = settings.verdictPacketMarks;
  options.fastPathMark = settings.fastPathMark;
  options.fastPathLease = std::max(settings.fastPathLease, std::chrono::milliseconds(300));
  options.newFlowsPerSecondPerUid = settings.newFlowsPerSecondPerUid;
  options.newFlowBurstPerUid = settings.newFlowBurstPerUid;
  options.inboundLogGroup = settings.inboundLogGroup;
  return options;
}

}  // namespace

struct LinuxNetfilterKernel::Running {
  Handlers handlers;
  TableLayout layout = TableLayout::none;
  // The queues of new connections, one reader thread each; the first reader also reads the DNS
  // copies and conntrack's events.
  std::vector<std::unique_ptr<nfqueue::PacketQueue>> queues;
  std::unique_ptr<nfqueue::PacketQueue> dnsQueue;
  std::unique_ptr<conntrack::EndEvents> events;
  // The refused inbound attempts, read on a thread of their own.
  std::unique_ptr<nflog::InboundLog> inboundLog;
  // The readers take turns at the one events socket, and a turn ends only once what it read is
  // delivered.
  std::mutex endsMutex;
  FileDescriptor wake;
  std::atomic<bool> stopping{false};
  std::vector<std::thread> readers;
  std::uint32_t verdictPacketMarks = 0;
  std::chrono::nanoseconds spinBeforeSleep{};

  // What a verdict needs to know of a held packet: its queue and the kernel's id there; its
  // connection, to mark it and to answer TCP with a reset and UDP with silence; its own mark,
  // which an accept must not lose. Ids are the kernel's per queue, so the host is given ids of
  // our own, unique over every queue.
  struct Held {
    nfqueue::PacketQueue* queue = nullptr;
    std::uint32_t kernelId = 0;
    ConnectionTuple connection;
    std::uint32_t packetMark = 0;
  };
  std::mutex heldMutex;
  std::unordered_map<std::uint32_t, Held> held;
  std::uint32_t nextPacketId = 1;

  void readLoop(std::size_t index) {
    nfqueue::PacketQueue& queue = *queues[index];
    const bool first = index == 0;
    // Every reader reads the ends before its own queue, since any of them may meet a new
    // connection whose tuple an earlier connection's end still names; only the first sleeps on them.
    const bool ends = events && events->valid();
    pollfd watched[4] = {
        {wake.get(), POLLIN, 0},
        {queue.fd(), POLLIN, 0},
        {first ? dnsQueue->fd() : -1, POLLIN, 0},
        {first && ends ? events->fd() : -1, POLLIN, 0},
    };
    const auto onQueued = [this, &queue](const nfqueue::QueueMessage& message) { onPacket(queue, message); };
    const auto onCopied = [this](const nfqueue::QueueMessage& message) { onDNSCopy(message); };
    std::chrono::nanoseconds lastWork = FlowStageTimes::now();
    std::chrono::nanoseconds endsReadAt = lastWork;
    // Whether the queues may hold something: not after a wake-up by conntrack's ends alone.
    bool queuesDue = true;
    for (;;) {
      // Every socket is tried without waiting; only once none had anything for spinBeforeSleep
      // does the reader sleep, since a wake-up from poll costs more than a connect's worth of
      // time on a quiet machine.
      // Ends first: an earlier connection on a tuple ended before a new one's first packet was
      // queued, and its end must not be taken for the new connection's.
      if (ends && readEnds() > 0) endsReadAt = FlowStageTimes::now();
      std::size_t work = 0;
      if (queuesDue) {
        work = queue.read(onQueued);
        if (first) work += dnsQueue->read(onCopied);
      }
      if (stopping.load(std::memory_order_relaxed)) return;
      const std::chrono::nanoseconds now = FlowStageTimes::now();
      queuesDue = true;
      if (work > 0) {
        lastWork = now;
        continue;
      }
      if (now - lastWork < spinBeforeSleep) continue;
      // Ends come one datagram per connection: just after a read of them, the reader sleeps on
      // the queues alone a moment, so the ends that come meanwhile are read in one go rather than
      // with a wake-up each. A queued packet still wakes it at once, and ends are read before it.
      const std::chrono::nanoseconds sinceEnds = now - endsReadAt;
      const bool gathering = first && ends && sinceEnds < endsGathering;
      watched[3].fd = first && ends && !gathering ? events->fd() : -1;
      const auto rest = gathering ? endsGathering - sinceEnds : std::chrono::nanoseconds{};
      const timespec timeout{static_cast<time_t>(rest.count() / 1'000'000'000),
                             static_cast<long>(rest.count() % 1'000'000'000)};
      const int woken = ::ppoll(watched, 4, gathering ? &timeout : nullptr, nullptr);
      if (woken < 0) {
        if (errno == EINTR) continue;
        log().fault(std::string("The netfilter reader stopped: ") + std::strerror(errno) + ".");
        return;
      }
      if (watched[0].revents != 0) return;
      // Only a queue that woke it is worth the spin: conntrack's ends come for every connection,
      // the kernel fast path's too, and a spin after each would keep a CPU busy under a stream
      // of connections that never reach the queue. The ends are read at the loop's top.
      const bool queued = watched[1].revents != 0 || watched[2].revents != 0;
      queuesDue = queued;
      lastWork = queued ? FlowStageTimes::now() : FlowStageTimes::now() - spinBeforeSleep;
    }
  }

  // Renews the fast path's lease on its mark every third of the lease, until the stop. A renewal
  // the kernel refuses is logged once; the marked flows then go through the queue, judged there.
  void renewLease(const std::string& table, std::uint32_t mark, std::chrono::milliseconds lease) {
    pollfd watched{wake.get(), POLLIN, 0};
    const auto every = lease / 3;
    bool failing = false;
    for (;;) {
      const int woken = ::poll(&watched, 1, static_cast<int>(every.count()));
      if (woken < 0 && errno == EINTR) continue;
      if (woken != 0 || stopping.load(std::memory_order_relaxed)) return;
      const std::expected<void, int> renewed = nft::renewFastPathLease(table, layout, mark, lease);
      if (!renewed && !failing) {
        log().error(std::string("The fast path's lease in the netfilter tables could not be renewed (") +
                    std::strerror(renewed.error()) + "); its flows are judged in the queue until it is.");
      }
      if (renewed && failing) log().notice("The fast path's lease in the netfilter tables is renewed again.");
      failing = !renewed;
    }
  }

  void readRefusals() {
    pollfd watched[2] = {{wake.get(), POLLIN, 0}, {inboundLog->fd(), POLLIN, 0}};
    const auto onLogged = [this](std::span<const std::uint8_t> bytes) {
      const auto packet = TransportPacket::parse(bytes);
      if (!packet || !handlers.refusedInbound) return;
      deliver("refused inbound", [&] { handlers.refusedInbound(packet->addresses); });
    };
    for (;;) {
      inboundLog->read(onLogged);
      if (stopping.load(std::memory_order_relaxed)) return;
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        log().fault(std::string("The reader of refused inbound attempts stopped: ") + std::strerror(errno) + ".");
        return;
      }
      if (watched[0].revents != 0) return;
    }
  }

  std::size_t readEnds() {
    const std::lock_guard lock(endsMutex);
    return events->read(
        [this](const ConnectionEntry& ended) {
          if (handlers.connectionEnded) {
            deliver("connection end", [&] { handlers.connectionEnded(ended); });
          } else if (handlers.connectionGone) {
            deliver("connection end", [&] { handlers.connectionGone(ended.connection); });
          }
        },
        [this] {
          log().notice("Conntrack events were lost; the filter reads the connection table anew.");
          if (handlers.connectionsLost) deliver("lost connection ends", [&] { handlers.connectionsLost(); });
        });
  }

  // A handler that throws must not end the reader: every later connection would be dropped.
  // The thread's label is put together only then, not for every packet and end.
  template <class Call>
  static bool deliver(const char* what, Call&& call) noexcept {
    try {
      std::forward<Call>(call)();
      return true;
    } catch (...) {
      handlerFailed(what);
      return false;
    }
  }

  static void handlerFailed(const char* what) noexcept {
    try {
      logTaskFailure(std::string(readerLabel) + " (" + what + " handler)");
    } catch (...) {
      logTaskFailure(readerLabel);
    }
  }

  // The connection of a packet in its original direction: conntrack's own tuple when the kernel
  // sent it (it names the destination the program asked for, before any NAT), else the packet's.
  static ConnectionTuple originalConnection(const nfqueue::QueueMessage& message, const TransportPacket& packet,
                                            bool replyWhenUnknown) {
    if (message.original) return *message.original;
    const bool reply = message.isReply.value_or(replyWhenUnknown);
    return reply ? reversed(packet.addresses) : packet.addresses;
  }

  void onPacket(nfqueue::PacketQueue& queue, const nfqueue::QueueMessage& message) {
    const auto packet = TransportPacket::parse(message.packet);
    if (!packet) {
      // Only TCP and UDP reach the queue: one whose headers cannot be read is not let through.
      queue.verdict(message.packetId, NF_DROP, std::nullopt, std::nullopt, 0);
      return;
    }
    QueuedPacket queued;
    queued.hook = message.hook == NF_INET_LOCAL_IN ? QueuedPacket::Hook::input : QueuedPacket::Hook::output;
    queued.connection = originalConnection(message, *packet, false);
    queued.conntrackId = message.conntrackId;
    queued.uid = message.uid;
    queued.packetMark = message.packetMark;
    queued.readAt = message.readAt;
    queued.moreWaiting = message.moreWaiting;
    const auto payload = message.packet.subspan(packet->payloadOffset, packet->payloadLength);
    queued.payload.assign(payload.begin(), payload.end());
    queued.tcp = packet->tcp;
    {
      const std::lock_guard lock(heldMutex);
      // Never 0, and never an id still held (a packet held through four billion others).
      do {
        queued.packetId = nextPacketId++;
      } while (queued.packetId == 0 || held.contains(queued.packetId));
      held[queued.packetId] = Held{&queue, message.packetId, queued.connection, message.packetMark};
    }
    const std::uint32_t packetId = queued.packetId;
    const bool delivered = handlers.packet && deliver("packet", [&] { handlers.packet(std::move(queued)); });
    if (!delivered) {
      verdict(packetId, PacketVerdict::drop, std::nullopt);
    }
  }

  void onDNSCopy(const nfqueue::QueueMessage& message) {
    // The answer goes on only once its names are read: a program that connects the moment it has
    // its answer must find the name in the cache; and a query only once it is read, so that its
    // answer finds it asked. Reading takes microseconds, and the packet goes on whatever the
    // handler did. A TCP stream's SYN-ACK and FIN carry no bytes but place the others.
    const auto packet = TransportPacket::parse(message.packet);
    const bool bounds = packet && packet->tcp && (packet->tcp->syn || packet->tcp->fin);
    if (packet && (packet->payloadLength > 0 || bounds) && handlers.dnsCopy) {
      DNSPacketCopy copy;
      // The rules copy answers from port 53 and queries to it: a packet conntrack does not place
      // is taken by its ports.
      const bool fromServer = packet->addresses.sourcePort == 53;
      copy.connection = originalConnection(message, *packet, fromServer);
      copy.reply = message.isReply.value_or(fromServer);
      const auto payload = message.packet.subspan(packet->payloadOffset, packet->payloadLength);
      copy.payload.assign(payload.begin(), payload.end());
      copy.tcp = packet->tcp;
      deliver("DNS copy", [&] { handlers.dnsCopy(std::move(copy)); });
    }
    dnsQueue->verdict(message.packetId, NF_ACCEPT, std::nullopt, std::nullopt, 0);
    dnsQueue->sendGatheredVerdicts();
  }

  void verdict(std::uint32_t packetId, PacketVerdict verdict, std::optional<std::uint32_t> connectionMark) {
    std::optional<Held> packet;
    {
      const std::lock_guard lock(heldMutex);
      if (const auto found = held.find(packetId); found != held.end()) {
        packet = found->second;
        held.erase(found);
      }
    }
    // Answered already, or never ours: the kernel holds nothing under that id for us.
    if (!packet) return;
    nfqueue::PacketQueue* const queue = packet->queue;
    packetId = packet->kernelId;
    using netfilter_marks::connectionMarkMask;
    const bool tcp = packet->connection.protocol == IPPROTO_TCP;
    // Where the queue carries conntrack, the verdict itself marks the connection.
    const bool markedByQueue = queue->carriesConntrack();
    bool markLater = connectionMark && !markedByQueue;
    switch (verdict) {
      case PacketVerdict::accept:
        if (markLater && packet->packetMark == 0) {
          // The rules set the connection's mark on the way through, before the packet reaches
          // another hook (over loopback, the input hook sees it next).
          queue->verdict(packetId, NF_REPEAT, nft::verdict_marks::acceptWith(verdictPacketMarks, *connectionMark),
                         std::nullopt, 0);
          markLater = false;
        } else {
          queue->verdict(packetId, NF_ACCEPT, std::nullopt, connectionMark, connectionMarkMask);
        }
        break;
      case PacketVerdict::drop:
        queue->verdict(packetId, NF_DROP, std::nullopt, connectionMark, connectionMarkMask);
        break;
      case PacketVerdict::reject:
        if (tcp) {
          // The rules answer the marked packet with a reset; it is dropped, so its own mark is
          // not needed any more.
          queue->verdict(packetId, NF_REPEAT, nft::verdict_marks::reject(verdictPacketMarks), connectionMark,
                         connectionMarkMask);
        } else {
          queue->verdict(packetId, NF_DROP, std::nullopt, connectionMark, connectionMarkMask);
        }
        break;
    }
    // A packet with a mark of its own keeps it: its connection is marked through conntrack
    // instead. The kernel reinjects the packet within the verdict's send, so an accepted first
    // packet has made its entry by now. A refused first packet never makes one; its mark then
    // has nowhere to go, and only a later packet of a known connection gets it.
    if (markLater) {
      // A verdict gathered for a batch has not let the packet through yet.
      queue->sendGatheredVerdicts();
      conntrack::mark(packet->connection, *connectionMark, connectionMarkMask);
    }
  }
};

std::uint16_t LinuxNetfilterKernel::defaultQueueCount() {
  return static_cast<std::uint16_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

void LinuxNetfilterKernel::stopReaders(Running& running) {
  running.stopping.store(true, std::memory_order_relaxed);
  const std::uint64_t one = 1;
  if (::write(running.wake.get(), &one, sizeof one) != sizeof one) {
    log().fault("The netfilter reader could not be woken to stop.");
  }
  for (std::thread& reader : running.readers) {
    if (reader.joinable()) reader.join();
  }
}

std::uint16_t LinuxNetfilterKernel::queueNumberFromEnvironment() { return queueNumberSetting().value_or(4100); }

std::expected<std::uint16_t, std::string> LinuxNetfilterKernel::queueNumberSetting() {
  const char* text = std::getenv("CORVANE_NFQUEUE");
  if (text == nullptr) return 4100;
  const std::string_view view(text);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (view.empty() || error != std::errc() || end != view.data() + view.size() || value > 65534) {
    return std::unexpected("CORVANE_NFQUEUE is \"" + escapedForLog(view) +
                           "\", which is no queue number from 0 to 65534.");
  }
  return static_cast<std::uint16_t>(value);
}

std::expected<void, FilterHostError> LinuxNetfilterKernel::available(const Settings& settings) {
  if (::access("/proc/sys/net/netfilter/nf_conntrack_acct", F_OK) != 0) {
    return std::unexpected(FilterHostError{"The kernel has no connection tracking (nf_conntrack)."});
  }
  // A test setting, read here alone: pointed at a missing file, the probe finds no queue.
  const std::optional<std::string> queueFile = testseams::value("CORVANE_NFQUEUE_PROC");
  if (::access(queueFile && !queueFile->empty() ? queueFile->c_str() : "/proc/net/netfilter/nfnetlink_queue", F_OK) !=
      0) {
    return std::unexpected(FilterHostError{"The kernel has no netfilter queue (nfnetlink_queue)."});
  }
  // The same rules in chains on no hook, under a name of their own: the kernel checks every
  // expression, and no packet meets them.
  auto options = rulesetOptions(settings);
  options.table = "corvane_probe_" + std::to_string(::getpid());
  options.hooked = false;
  // Telling of refused attempts is not needed to judge: start() goes on without it.
  options.inboundLogGroup = 0;
  const auto installed = nft::install(options);
  nft::remove(options.table);
  if (!installed) return std::unexpected(FilterHostError{installed.error()});
  return {};
}

LinuxNetfilterKernel::LinuxNetfilterKernel(Settings settings)
    : settings_(std::move(settings)), lookups_(std::make_unique<conntrack::EntryLookups>()) {}

LinuxNetfilterKernel::~LinuxNetfilterKernel() { stop(); }

std::expected<void, FilterHostError> LinuxNetfilterKernel::start(Handlers handlers) {
  if (tableLayout() != TableLayout::none) {
    return std::unexpected(FilterHostError{"The netfilter kernel is already running."});
  }
  if (settings_.queueNumber == 65535) {
    return std::unexpected(FilterHostError{"Netfilter queue 65535 leaves no next queue for the DNS copies."});
  }
  const std::uint16_t queueCount = queueCountFor(settings_);
  auto running = std::make_unique<Running>();
  running->handlers = std::move(handlers);
  running->verdictPacketMarks = settings_.verdictPacketMarks;
  running->spinBeforeSleep = std::max(settings_.spinBeforeSleep, std::chrono::nanoseconds{});

  // Counters only exist for connections created after this.
  if (!conntrack::enableAccounting()) {
    log().error("Connection byte counting could not be turned on; byte counts stay zero.");
  }
  // The queues before the tables, so nothing queued is dropped for want of a reader.
  nfqueue::QueueOptions queueOptions;
  queueOptions.maxLength = settings_.queueMaxLength;
  queueOptions.receiveBufferBytes = settings_.receiveBufferBytes;
  queueOptions.copyRange = settings_.copyRange;
  for (std::uint16_t i = 0; i < queueCount; ++i) {
    queueOptions.number = static_cast<std::uint16_t>(settings_.queueNumber + i);
    auto queue = nfqueue::PacketQueue::open(queueOptions);
    if (!queue) return std::unexpected(FilterHostError{queue.error()});
    running->queues.push_back(std::move(*queue));
  }
  // DNS copies pass unread when the reader falls behind.
  queueOptions.number = static_cast<std::uint16_t>(settings_.queueNumber + queueCount);
  queueOptions.failOpen = true;
  auto dnsQueue = nfqueue::PacketQueue::open(queueOptions);
  if (!dnsQueue) return std::unexpected(FilterHostError{dnsQueue.error()});
  running->dnsQueue = std::move(*dnsQueue);
  running->events = std::make_unique<conntrack::EndEvents>();
  if (!running->events->valid()) {
    log().error("Conntrack events could not be read; ended connections are not reported.");
  }
  running->wake = FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!running->wake) {
    return std::unexpected(
        FilterHostError{std::string("The netfilter reader could not start: ") + std::strerror(errno) + "."});
  }

  nft::RulesetOptions options = rulesetOptions(settings_);
  // Only a reader of updates makes the kernel build a message for each step of each connection.
  options.quietConnectionSteps = running->events->hearsUpdates();
  if (options.inboundLogGroup != 0) {
    auto opened = nflog::InboundLog::open(options.inboundLogGroup, 256);
    if (opened) {
      running->inboundLog = std::move(*opened);
    } else {
      log().error("Refused inbound connections are not reported: " + opened.error() + ".");
      options.inboundLogGroup = 0;
    }
  }
  auto layout = nft::install(options);
  if (!layout && options.inboundLogGroup != 0) {
    log().error("The kernel refused the log of refused inbound connections (" + layout.error() +
                "); they are refused unreported.");
    options.inboundLogGroup = 0;
    running->inboundLog.reset();
    layout = nft::install(options);
  }
  if (!layout && options.quietConnectionSteps) {
    log().error("The kernel refused to quiet conntrack's events of each connection step (" + layout.error() +
                "); every step is told, at some cost to each connection.");
    options.quietConnectionSteps = false;
    layout = nft::install(options);
  }
  if (!layout) return std::unexpected(FilterHostError{layout.error()});
  running->layout = *layout;
  log().notice(std::string("netfilter tables \"") + settings_.tableName + "\" installed as " + layoutName(*layout) +
               ", queue " + std::to_string(settings_.queueNumber) +
               (queueCount > 1 ? " to " + std::to_string(settings_.queueNumber + queueCount - 1) : std::string()));

  try {
    for (std::size_t i = 0; i < queueCount; ++i) {
      running->readers.emplace_back([state = running.get(), i] { state->readLoop(i); });
      nameThread(running->readers.back(), readerLabel);
    }
    if (running->inboundLog) {
      running->readers.emplace_back([state = running.get()] { state->readRefusals(); });
      nameThread(running->readers.back(), "netfilter.refused");
    }
    if (options.fastPathMark != 0) {
      running->readers.emplace_back([state = running.get(), table = options.table, mark = options.fastPathMark,
                                     lease = options.fastPathLease] { state->renewLease(table, mark, lease); });
      nameThread(running->readers.back(), "netfilter.lease");
    }
  } catch (const std::system_error& error) {
    stopReaders(*running);
    nft::remove(settings_.tableName);
    return std::unexpected(FilterHostError{std::string("The netfilter reader could not start: ") + error.what() + "."});
  }
  if (settings_.inboundBlocks) settings_.inboundBlocks->attach(settings_.tableName, *layout);
  const std::unique_lock lock(runningMutex_);
  running_ = std::move(running);
  return {};
}

void LinuxNetfilterKernel::stop() {
  Running* state = nullptr;
  {
    const std::shared_lock lock(runningMutex_);
    state = running_.get();
  }
  if (state == nullptr) return;
  // A reader may be inside a handler calling setVerdict: it must finish before running_ goes.
  stopReaders(*state);
  std::unique_ptr<Running> running;
  {
    const std::unique_lock lock(runningMutex_);
    running = std::move(running_);
  }
  running->queues.clear();
  running->dnsQueue.reset();
  running->events.reset();
  running->inboundLog.reset();
  // A table left in place keeps its set: the blocks hold on while no filter runs.
  if (settings_.inboundBlocks) settings_.inboundBlocks->detach();
  if (settings_.keepTablesOnStop && settings_.keepTablesOnStop()) {
    // The fast path's marks stop counting now, not when the lease would lapse.
    if (settings_.fastPathMark != 0) {
      if (const auto ended = nft::endFastPathLease(settings_.tableName, running->layout); !ended) {
        log().error(std::string("The fast path's lease could not be ended (") + std::strerror(ended.error()) +
                    "); it lapses by itself within seconds.");
      }
    }
    log().notice(std::string("netfilter tables \"") + settings_.tableName +
                 "\" left in place: new connections wait until the filter starts again, or until protection is "
                 "switched off (corvane-filter-switch off) or the package removed");
    return;
  }
  if (!nft::remove(settings_.tableName)) {
    log().error("The filter's netfilter tables could not be removed; new connections stay blocked.");
  }
}

bool LinuxNetfilterKernel::removeTables(const std::string& tableName) { return nft::remove(tableName); }

void LinuxNetfilterKernel::setVerdict(std::uint32_t packetId, PacketVerdict verdict,
                                      std::optional<std::uint32_t> connectionMark) {
  const std::shared_lock lock(runningMutex_);
  if (running_) running_->verdict(packetId, verdict, connectionMark);
}

bool LinuxNetfilterKernel::markConnection(const ConnectionTuple& connection, std::uint32_t mark) {
  return conntrack::mark(connection, mark, netfilter_marks::connectionMarkMask);
}

bool LinuxNetfilterKernel::removeConnection(const ConnectionTuple& connection) { return conntrack::remove(connection); }

std::vector<ConnectionEntry> LinuxNetfilterKernel::connections() { return conntrack::dump(); }

std::vector<ConnectionEntry> LinuxNetfilterKernel::unclosedConnections() {
  // The rules keep each TCP connection's close in its mark.
  if (std::optional<std::vector<ConnectionEntry>> chosen = conntrack::dump(netfilter_marks::closed, 0)) {
    return std::move(*chosen);
  }
  return conntrack::dump();
}

std::vector<ConnectionEntry> LinuxNetfilterKernel::connectionsOf(std::span<const ConnectionTuple> wanted) {
  return lookups_->entries(wanted);
}

std::optional<ConnectionEntry> LinuxNetfilterKernel::connection(const ConnectionTuple& connection) {
  return lookups_->entry(connection);
}

LinuxNetfilterKernel::VerdictSends LinuxNetfilterKernel::verdictSends() const {
  const std::shared_lock lock(runningMutex_);
  VerdictSends counted;
  if (!running_) return counted;
  for (const auto& queue : running_->queues) {
    counted.verdicts += queue->verdictsSent();
    counted.sends += queue->verdictSends();
  }
  return counted;
}

LinuxNetfilterKernel::TableLayout LinuxNetfilterKernel::tableLayout() const {
  const std::shared_lock lock(runningMutex_);
  return running_ ? running_->layout : TableLayout::none;
}

}  // namespace corvane
