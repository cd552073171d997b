#pragma once
// Each account's share of the filter host's flow table and of the rate at which it takes new
// flows, so that one user's flood only ever refuses that user's own new connections. An account
// is the uid of the packet's socket, or one account for every packet whose socket the kernel did
// not name (inbound connections from other hosts, mostly). Packets that carry a socket mark of
// their own come from privileged sockets (setting SO_MARK needs CAP_NET_ADMIN), the filter's own
// relays among them: they are bounded only by the whole table. Not thread-safe: the host calls
// it under its own lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace corvane {

class FlowShares {
 public:
  struct Settings {
    // Flows the whole table holds.
    std::size_t capacity = 65536;
    // Flows one account may hold at once.
    std::size_t perAccount = 16384;
    // New flows one account may open per second, sustained, and at once after a quiet spell.
    double newFlowsPerSecond = 10000;
    double burst = 20000;
  };

  struct Account {
    // None: the kernel named no socket's uid.
    std::optional<std::uint32_t> uid;
    // A packet with a socket mark of its own: counted in the whole table only.
    bool privileged = false;

    static Account of(std::optional<std::uint32_t> uid, std::uint32_t packetMark) { return {uid, packetMark != 0}; }
    bool operator==(const Account&) const = default;
  };

  enum class Admission : std::uint8_t { admitted, tableFull, shareFull, rateExceeded };

  explicit FlowShares(Settings settings);

  // Takes a slot for a new flow of `account` at `now` (any monotonic clock), or says why not.
  Admission admit(const Account& account, std::chrono::nanoseconds now);
  // Gives back a slot that admit took.
  void release(const Account& account);
  // Gives back a slot and the rate it cost: the flow admitted was never taken in after all.
  void withdraw(const Account& account);
  // Gives back every slot (the host stopped).
  void clear();

  std::size_t total() const { return total_; }
  std::size_t held(const Account& account) const;
  const Settings& settings() const { return settings_; }

 private:
  struct Share {
    std::size_t held = 0;
    double tokens = 0;
    std::chrono::nanoseconds refilledAt{};
  };
  // The key of an account: its uid, or one above every uid for the unnamed.
  static std::uint64_t keyOf(const Account& account);

  Settings settings_;
  std::size_t total_ = 0;
  std::size_t privileged_ = 0;
  std::unordered_map<std::uint64_t, Share> shares_;
};

}  // namespace corvane
