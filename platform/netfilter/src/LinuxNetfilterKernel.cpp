#include "corvane/platform/LinuxNetfilterKernel.hpp"

// clang-format off
#include <arpa/inet.h>
// clang-format on
#include <linux/netfilter.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "ConntrackTable.hpp"
#include "NftRuleset.hpp"
#include "PacketQueue.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/TransportPacket.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/Threads.hpp"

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

nft::RulesetOptions rulesetOptions(const LinuxNetfilterKernel::Settings& settings) {
  nft::RulesetOptions options;
  options.table = settings.tableName;
  options.queue = settings.queueNumber;
  options.dnsQueue = static_cast<std::uint16_t>(settings.queueNumber + 1);
  options.verdictPacketMarks = settings.verdictPacketMarks;
  options.newFlowsPerSecondPerUid = settings.newFlowsPerSecondPerUid;
  options.newFlowBurstPerUid = settings.newFlowBurstPerUid;
  return options;
}

}  // namespace

struct LinuxNetfilterKernel::Running {
  Handlers handlers;
  TableLayout layout = TableLayout::none;
  std::unique_ptr<nfqueue::PacketQueue> queue;
  std::unique_ptr<nfqueue::PacketQueue> dnsQueue;
  std::unique_ptr<conntrack::EndEvents> events;
  FileDescriptor wake;
  std::thread reader;
  std::uint32_t verdictPacketMarks = 0;

  // What a verdict needs to know of a held packet: its connection, to mark it and to answer TCP
  // with a reset and UDP with silence; its own mark, which an accept must not lose.
  struct Held {
    ConnectionTuple connection;
    std::uint32_t packetMark = 0;
  };
  std::mutex heldMutex;
  std::unordered_map<std::uint32_t, Held> held;

  void readLoop() {
    pollfd watched[4] = {
        {wake.get(), POLLIN, 0},
        {queue->fd(), POLLIN, 0},
        {dnsQueue->fd(), POLLIN, 0},
        {events && events->valid() ? events->fd() : -1, POLLIN, 0},
    };
    for (;;) {
      if (::poll(watched, 4, -1) < 0) {
        if (errno == EINTR) continue;
        log().fault(std::string("The netfilter reader stopped: ") + std::strerror(errno) + ".");
        return;
      }
      if (watched[0].revents != 0) return;
      // Ends first, whenever packets wait too: an earlier connection on a tuple ended before a new
      // one's first packet was queued, and its end must not be taken for the new connection's.
      if (watched[3].fd >= 0 && (watched[3].revents != 0 || watched[1].revents != 0)) readEnds();
      if (watched[1].revents != 0) queue->read([this](const nfqueue::QueueMessage& message) { onPacket(message); });
      if (watched[2].revents != 0) {
        dnsQueue->read([this](const nfqueue::QueueMessage& message) { onDNSAnswer(message); });
      }
    }
  }

  void readEnds() {
    events->read(
        [this](const ConnectionTuple& connection) {
          if (handlers.connectionGone) deliver("connection end", [&] { handlers.connectionGone(connection); });
        },
        [this] {
          log().notice("Conntrack events were lost; the filter reads the connection table anew.");
          if (handlers.connectionsLost) deliver("lost connection ends", [&] { handlers.connectionsLost(); });
        });
  }

  // A handler that throws must not end the reader: every later connection would be dropped.
  template <class Call>
  static bool deliver(const char* what, Call&& call) {
    return runTask(std::string(readerLabel) + " (" + what + " handler)", std::forward<Call>(call));
  }

  // The connection of a packet in its original direction: conntrack's own tuple when the kernel
  // sent it (it names the destination the program asked for, before any NAT), else the packet's.
  static ConnectionTuple originalConnection(const nfqueue::QueueMessage& message, const TransportPacket& packet,
                                            bool replyWhenUnknown) {
    if (message.original) return *message.original;
    const bool reply = message.isReply.value_or(replyWhenUnknown);
    return reply ? reversed(packet.addresses) : packet.addresses;
  }

  void onPacket(const nfqueue::QueueMessage& message) {
    const auto packet = TransportPacket::parse(message.packet);
    if (!packet) {
      // Only TCP and UDP reach the queue: one whose headers cannot be read is not let through.
      queue->verdict(message.packetId, NF_DROP, std::nullopt, std::nullopt, 0);
      return;
    }
    QueuedPacket queued;
    queued.packetId = message.packetId;
    queued.hook = message.hook == NF_INET_LOCAL_IN ? QueuedPacket::Hook::input : QueuedPacket::Hook::output;
    queued.connection = originalConnection(message, *packet, false);
    queued.conntrackId = message.conntrackId;
    queued.uid = message.uid;
    queued.packetMark = message.packetMark;
    queued.readAt = message.readAt;
    pollfd behind{queue->fd(), POLLIN, 0};
    queued.moreWaiting = ::poll(&behind, 1, 0) > 0;
    const auto payload = message.packet.subspan(packet->payloadOffset, packet->payloadLength);
    queued.payload.assign(payload.begin(), payload.end());
    {
      const std::lock_guard lock(heldMutex);
      held[message.packetId] = Held{queued.connection, message.packetMark};
    }
    const bool delivered = handlers.packet && deliver("packet", [&] { handlers.packet(std::move(queued)); });
    if (!delivered) {
      verdict(message.packetId, PacketVerdict::drop, std::nullopt);
    }
  }

  void onDNSAnswer(const nfqueue::QueueMessage& message) {
    // Let it go first: the name cache must never delay resolution.
    dnsQueue->verdict(message.packetId, NF_ACCEPT, std::nullopt, std::nullopt, 0);
    const auto packet = TransportPacket::parse(message.packet);
    if (!packet || packet->payloadLength == 0 || !handlers.dnsAnswer) return;
    DNSAnswerPacket answer;
    answer.connection = originalConnection(message, *packet, true);
    const auto payload = message.packet.subspan(packet->payloadOffset, packet->payloadLength);
    answer.payload.assign(payload.begin(), payload.end());
    deliver("DNS answer", [&] { handlers.dnsAnswer(std::move(answer)); });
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
    using netfilter_marks::connectionMarkMask;
    const bool tcp = packet && packet->connection.protocol == IPPROTO_TCP;
    // Where the queue carries conntrack, the verdict itself marks the connection.
    const bool markedByQueue = queue->carriesConntrack();
    bool markLater = connectionMark && packet && !markedByQueue;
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
    if (markLater) conntrack::mark(packet->connection, *connectionMark, connectionMarkMask);
  }
};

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
  const char* queueFile = std::getenv("CORVANE_NFQUEUE_PROC");
  if (::access(queueFile != nullptr && *queueFile != '\0' ? queueFile : "/proc/net/netfilter/nfnetlink_queue", F_OK) !=
      0) {
    return std::unexpected(FilterHostError{"The kernel has no netfilter queue (nfnetlink_queue)."});
  }
  // The same rules in chains on no hook, under a name of their own: the kernel checks every
  // expression, and no packet meets them.
  auto options = rulesetOptions(settings);
  options.table = "corvane_probe_" + std::to_string(::getpid());
  options.hooked = false;
  const auto installed = nft::install(options);
  nft::remove(options.table);
  if (!installed) return std::unexpected(FilterHostError{installed.error()});
  return {};
}

LinuxNetfilterKernel::LinuxNetfilterKernel(Settings settings) : settings_(std::move(settings)) {}

LinuxNetfilterKernel::~LinuxNetfilterKernel() { stop(); }

std::expected<void, FilterHostError> LinuxNetfilterKernel::start(Handlers handlers) {
  if (tableLayout() != TableLayout::none) {
    return std::unexpected(FilterHostError{"The netfilter kernel is already running."});
  }
  if (settings_.queueNumber == 65535) {
    return std::unexpected(FilterHostError{"Netfilter queue 65535 leaves no next queue for the DNS answers."});
  }
  auto running = std::make_unique<Running>();
  running->handlers = std::move(handlers);
  running->verdictPacketMarks = settings_.verdictPacketMarks;

  // Counters only exist for connections created after this.
  if (!conntrack::enableAccounting()) {
    log().error("Connection byte counting could not be turned on; byte counts stay zero.");
  }
  // The queues before the tables, so nothing queued is dropped for want of a reader.
  nfqueue::QueueOptions queueOptions;
  queueOptions.number = settings_.queueNumber;
  queueOptions.maxLength = settings_.queueMaxLength;
  queueOptions.receiveBufferBytes = settings_.receiveBufferBytes;
  queueOptions.copyRange = settings_.copyRange;
  auto queue = nfqueue::PacketQueue::open(queueOptions);
  if (!queue) return std::unexpected(FilterHostError{queue.error()});
  running->queue = std::move(*queue);
  // DNS copies pass unread when the reader falls behind.
  queueOptions.number = static_cast<std::uint16_t>(settings_.queueNumber + 1);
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

  const auto layout = nft::install(rulesetOptions(settings_));
  if (!layout) return std::unexpected(FilterHostError{layout.error()});
  running->layout = *layout;
  log().notice(std::string("netfilter tables \"") + settings_.tableName + "\" installed as " + layoutName(*layout) +
               ", queue " + std::to_string(settings_.queueNumber));

  try {
    running->reader = std::thread([state = running.get()] { state->readLoop(); });
    nameThread(running->reader, readerLabel);
  } catch (const std::system_error& error) {
    nft::remove(settings_.tableName);
    return std::unexpected(FilterHostError{std::string("The netfilter reader could not start: ") + error.what() + "."});
  }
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
  // The reader may be inside a handler calling setVerdict: it must finish before running_ goes.
  const std::uint64_t one = 1;
  if (::write(state->wake.get(), &one, sizeof one) != sizeof one) {
    log().fault("The netfilter reader could not be woken to stop.");
  }
  if (state->reader.joinable()) state->reader.join();
  std::unique_ptr<Running> running;
  {
    const std::unique_lock lock(runningMutex_);
    running = std::move(running_);
  }
  running->queue.reset();
  running->dnsQueue.reset();
  running->events.reset();
  if (!nft::remove(settings_.tableName)) {
    log().error("The filter's netfilter tables could not be removed; new connections stay blocked.");
  }
}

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

LinuxNetfilterKernel::TableLayout LinuxNetfilterKernel::tableLayout() const {
  const std::shared_lock lock(runningMutex_);
  return running_ ? running_->layout : TableLayout::none;
}

}  // namespace corvane
