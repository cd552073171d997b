#pragma once
// A kernel for the filter host tests: tests hand it packets, DNS copies and ends of connections,
// set its connection table, and read back every verdict, mark and removal. Thread-safe; the
// handlers run on the thread that hands a packet in.

#include <netinet/in.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "corvane/platform/netfilter/NetfilterKernel.hpp"

namespace corvane::testing {

class FakeNetfilterKernel final : public NetfilterKernel {
 public:
  struct Verdict {
    std::uint32_t packetId = 0;
    PacketVerdict verdict = PacketVerdict::accept;
    std::optional<std::uint32_t> mark;

    bool operator==(const Verdict&) const = default;
  };
  struct Mark {
    ConnectionTuple connection;
    std::uint32_t mark = 0;

    bool operator==(const Mark&) const = default;
  };

  // Set before start: start fails with it.
  std::optional<FilterHostError> refusal;
  // Set before start: runs after each verdict is noted, as packets the kernel had queued before
  // it reach the host.
  std::function<void(const Verdict&)> onVerdict;

  std::expected<void, FilterHostError> start(Handlers handlers) override {
    std::lock_guard lock(mutex_);
    if (refusal) return std::unexpected(*refusal);
    if (running_) return std::unexpected(FilterHostError{"The fake kernel runs already."});
    handlers_ = std::move(handlers);
    running_ = true;
    return {};
  }
  void stop() override {
    std::lock_guard lock(mutex_);
    running_ = false;
    handlers_ = {};
    ++stops_;
  }
  void setVerdict(std::uint32_t packetId, PacketVerdict verdict, std::optional<std::uint32_t> mark) override {
    {
      std::lock_guard lock(mutex_);
      verdicts_.push_back({packetId, verdict, mark});
      if (!running_) ++callsWhileStopped_;
    }
    if (onVerdict) onVerdict({packetId, verdict, mark});
  }
  bool markConnection(const ConnectionTuple& connection, std::uint32_t mark) override {
    std::lock_guard lock(mutex_);
    marks_.push_back({connection, mark});
    if (!running_) ++callsWhileStopped_;
    // The table's entry carries the mark from then on, as conntrack's does.
    for (ConnectionEntry& entry : table_) {
      if (entry.connection == connection) entry.mark |= mark;
    }
    return true;
  }
  bool removeConnection(const ConnectionTuple& connection) override {
    std::lock_guard lock(mutex_);
    removals_.push_back(connection);
    if (!running_) ++callsWhileStopped_;
    return true;
  }
  std::vector<ConnectionEntry> connections() override {
    std::lock_guard lock(mutex_);
    ++dumps_;
    if (!running_) ++callsWhileStopped_;
    return table_;
  }
  // As the kernel chooses them by the closing mark the rules keep: closed TCP entries stay out.
  std::vector<ConnectionEntry> unclosedConnections() override {
    std::lock_guard lock(mutex_);
    ++unclosedDumps_;
    if (!running_) ++callsWhileStopped_;
    std::vector<ConnectionEntry> chosen;
    for (const ConnectionEntry& entry : table_) {
      if (!(entry.closed && entry.connection.protocol == IPPROTO_TCP)) chosen.push_back(entry);
    }
    return chosen;
  }
  std::vector<ConnectionEntry> connectionsOf(std::span<const ConnectionTuple> wanted) override {
    std::lock_guard lock(mutex_);
    ++batchReads_;
    lookups_ += static_cast<int>(wanted.size());
    if (!running_) ++callsWhileStopped_;
    std::vector<ConnectionEntry> found;
    for (const ConnectionTuple& each : wanted) {
      for (const ConnectionEntry& entry : table_) {
        if (entry.connection == each) found.push_back(entry);
      }
    }
    return found;
  }
  std::optional<ConnectionEntry> connection(const ConnectionTuple& connection) override {
    std::lock_guard lock(mutex_);
    ++lookups_;
    if (!running_) ++callsWhileStopped_;
    for (const ConnectionEntry& entry : table_) {
      if (entry.connection == connection) return entry;
    }
    return std::nullopt;
  }

  // --- What the kernel would do

  void queue(QueuedPacket packet) {
    if (Handlers handlers = current(); handlers.packet) handlers.packet(std::move(packet));
  }
  void copyDNS(DNSPacketCopy copy) {
    if (Handlers handlers = current(); handlers.dnsCopy) handlers.dnsCopy(std::move(copy));
  }
  void gone(const ConnectionTuple& connection) {
    if (Handlers handlers = current(); handlers.connectionGone) handlers.connectionGone(connection);
  }
  // An end as conntrack's event tells it, with the entry's mark (and counters, when destroyed).
  void ended(const ConnectionEntry& entry) {
    Handlers handlers = current();
    if (handlers.connectionEnded) {
      handlers.connectionEnded(entry);
    } else if (handlers.connectionGone) {
      handlers.connectionGone(entry.connection);
    }
  }
  void lost() {
    if (Handlers handlers = current(); handlers.connectionsLost) handlers.connectionsLost();
  }
  void setConnections(std::vector<ConnectionEntry> table) {
    std::lock_guard lock(mutex_);
    table_ = std::move(table);
  }

  // --- Looking on

  bool running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  int stops() const {
    std::lock_guard lock(mutex_);
    return stops_;
  }
  // Calls that reached the kernel while it was stopped: a host must make none.
  int callsWhileStopped() const {
    std::lock_guard lock(mutex_);
    return callsWhileStopped_;
  }
  // How many times the whole table was read.
  int dumps() const {
    std::lock_guard lock(mutex_);
    return dumps_;
  }
  // How many times the table was read without its closed TCP connections.
  int unclosedDumps() const {
    std::lock_guard lock(mutex_);
    return unclosedDumps_;
  }
  // How many times one connection was looked up, alone or among others.
  int lookups() const {
    std::lock_guard lock(mutex_);
    return lookups_;
  }
  // How many times connections were looked up together.
  int batchReads() const {
    std::lock_guard lock(mutex_);
    return batchReads_;
  }
  std::vector<Verdict> verdicts() const {
    std::lock_guard lock(mutex_);
    return verdicts_;
  }
  // Every verdict given to the packet, in order.
  std::vector<Verdict> verdictsOf(std::uint32_t packetId) const {
    std::lock_guard lock(mutex_);
    std::vector<Verdict> found;
    for (const Verdict& verdict : verdicts_) {
      if (verdict.packetId == packetId) found.push_back(verdict);
    }
    return found;
  }
  std::vector<Mark> marks() const {
    std::lock_guard lock(mutex_);
    return marks_;
  }
  std::vector<ConnectionTuple> removals() const {
    std::lock_guard lock(mutex_);
    return removals_;
  }

 private:
  Handlers current() const {
    std::lock_guard lock(mutex_);
    return handlers_;
  }

  mutable std::mutex mutex_;
  Handlers handlers_;
  bool running_ = false;
  int stops_ = 0;
  int callsWhileStopped_ = 0;
  int dumps_ = 0;
  int lookups_ = 0;
  int batchReads_ = 0;
  int unclosedDumps_ = 0;
  std::vector<Verdict> verdicts_;
  std::vector<Mark> marks_;
  std::vector<ConnectionTuple> removals_;
  std::vector<ConnectionEntry> table_;
};

}  // namespace corvane::testing
