#pragma once
// One netfilter queue bound with libnetfilter_queue: packets copied whole, with the socket's uid
// and the packet's conntrack entry, answered by id.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "corvane/platform/netfilter/NetfilterKernel.hpp"

struct mnl_socket;
struct nlattr;

namespace corvane::nfqueue {

struct QueueOptions {
  std::uint16_t number = 0;
  std::uint32_t maxLength = 0;
  int receiveBufferBytes = 0;
  std::uint32_t copyRange = 0xffff;
  // When the queue is full: let packets pass (true) or drop them (false).
  bool failOpen = false;
};

struct QueueMessage {
  std::uint32_t packetId = 0;
  // NF_INET_LOCAL_IN or NF_INET_LOCAL_OUT.
  std::uint8_t hook = 0;
  std::span<const std::uint8_t> packet;
  std::optional<std::uint32_t> uid;
  // The packet's own mark (0 when it has none).
  std::uint32_t packetMark = 0;
  std::optional<std::uint32_t> conntrackId;
  // The entry's tuple in its original direction, when the kernel sent the entry.
  std::optional<ConnectionTuple> original;
  // The packet goes in the reply direction of its connection.
  std::optional<bool> isReply;
  // When the read that brought it began (FlowStageTimes::now()).
  std::chrono::nanoseconds readAt{};
  // Other packets were already waiting in the queue behind it.
  bool moreWaiting = false;
};

// What a queued packet's conntrack attribute (NFQA_CT) says of its entry: the kernel's id, and the
// tuple in its original direction (TCP and UDP only). Read in place, without an nf_conntrack
// allocated and filled per packet; `family` is the message's (nfgen_family).
struct PacketConntrack {
  std::optional<std::uint32_t> id;
  std::optional<ConnectionTuple> original;
};
PacketConntrack packetConntrack(const nlattr* conntrack, std::uint8_t family);

class PacketQueue {
 public:
  // Binds the queue; fails when another process holds it or the kernel has no queue support.
  static std::expected<std::unique_ptr<PacketQueue>, std::string> open(const QueueOptions& options);
  ~PacketQueue();
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  int fd() const;
  // Whether packets come with their conntrack entry and verdicts can mark it.
  bool carriesConntrack() const { return carriesConntrack_; }
  // Reads what is waiting, up to a bounded share, without blocking; the number of packets handled.
  // Verdicts the handler gives on this thread for packets with others waiting behind them are
  // gathered and sent together (at most 16 to a send), at the latest after the handler of the
  // last packet waiting.
  std::size_t read(const std::function<void(const QueueMessage&)>& handle);
  // NF_ACCEPT, NF_DROP or NF_REPEAT; the packet mark, and the connection mark under its mask
  // when carriesConntrack(), are set with it. Safe from any thread.
  void verdict(std::uint32_t packetId, std::uint32_t verdict, std::optional<std::uint32_t> packetMark,
               std::optional<std::uint32_t> connectionMark, std::uint32_t connectionMarkMask);

  // Sends at once the verdicts this thread's read has gathered so far; nothing on another thread.
  void sendGatheredVerdicts();

  // Verdicts sent so far, and the sends that carried them; for tests and diagnostics.
  std::uint64_t verdictsSent() const { return verdictsSent_.load(std::memory_order_relaxed); }
  std::uint64_t verdictSends() const { return verdictSends_.load(std::memory_order_relaxed); }

 private:
  PacketQueue(mnl_socket* socket, std::uint16_t number);
  // Sends the verdicts gathered by read's thread in one datagram.
  void flushVerdicts();

  mnl_socket* socket_;
  std::uint16_t number_;
  // The datagram being handled, and the one read ahead behind it (when ahead_), with its length
  // and when the read that brought it began.
  std::array<std::vector<char>, 2> buffers_;
  bool ahead_ = false;
  std::size_t aheadLength_ = 0;
  std::chrono::nanoseconds aheadReadAt_{};
  bool carriesConntrack_ = false;
  // The thread inside read, whose verdicts are gathered; only it touches the batch.
  std::atomic<std::thread::id> batchingThread_{};
  std::vector<char> batch_;
  std::size_t batchLength_ = 0;
  std::size_t batchCount_ = 0;
  // Packets waited behind the one being handled.
  bool backlog_ = false;
  std::atomic<std::uint64_t> verdictsSent_{0};
  std::atomic<std::uint64_t> verdictSends_{0};
};

}  // namespace corvane::nfqueue
