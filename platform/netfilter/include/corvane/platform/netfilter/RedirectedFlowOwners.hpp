#pragma once
// Who finds the owner of a connection the proxy's redirect takes, so that it is looked up once.
// Where the queue names a connection by conntrack's original tuple (its destination before the
// redirect), the filter host finds the owner while judging the first packet and leaves it here;
// the proxy host, accepting the connection moments later, takes it instead of asking the socket
// tables again. Where the queue only sees the packet as the redirect rewrote it (to one of the
// proxy's own listeners on the loopback), the filter host cannot name the socket without a dump of
// every connection, and needs no owner for a loopback leg: it leaves the one look-up to the proxy
// host, which asks for the socket by the original destination (SO_ORIGINAL_DST), exactly.
//
// Only connections the redirect takes are kept (TCP, to a watched port, of the watched uid, not of
// a relay's marked socket), each taken at most once, gone after `lifetime`, and at most `capacity`
// at once (the oldest first out). Any thread; one lock.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/netfilter/NetfilterKernel.hpp"

namespace corvane {

class RedirectedFlowOwners {
 public:
  struct Settings {
    std::size_t capacity = 4096;
    // Longer than a connection waits in the queue and in the listener's backlog.
    std::chrono::nanoseconds lifetime = std::chrono::seconds(10);
    // Required: std::invalid_argument without one.
    ClockPtr clock;
  };

  struct Owner {
    pid_t pid = 0;
    std::optional<std::uint32_t> uid;

    bool operator==(const Owner&) const = default;
  };

  explicit RedirectedFlowOwners(Settings settings);

  // What the redirect takes from now on: TCP to `ports` from sockets of `uid` whose mark is not
  // `passedMark`, to the proxy's listeners on `listenerPorts` of the loopback; none: nothing (and
  // what was kept is dropped).
  void watch(std::span<const std::uint16_t> ports, std::optional<std::uint32_t> uid, std::uint32_t passedMark,
             std::span<const std::uint16_t> listenerPorts);
  // Whether `connection` (as the queue saw it) goes to one of the proxy's listeners: the loopback
  // leg of a redirected connection, whose owner the proxy host finds.
  bool toListener(const ConnectionTuple& connection) const;
  // The filter host: the owner of a new connection's socket, found while judging its first packet.
  void record(const ConnectionTuple& connection, std::uint32_t packetMark, pid_t pid, std::optional<std::uint32_t> uid);
  // The proxy host: the owner recorded for the connection `connection` names in its original
  // direction, taken out.
  std::optional<Owner> take(const ConnectionTuple& connection);

  std::size_t count() const;

 private:
  struct Kept {
    Owner owner;
    std::chrono::nanoseconds at{};
  };
  // Under mutex_.
  void dropExpired(std::chrono::nanoseconds now);

  const Settings settings_;
  const ClockPtr clock_;
  mutable std::mutex mutex_;
  std::set<std::uint16_t> ports_;
  std::set<std::uint16_t> listenerPorts_;
  std::optional<std::uint32_t> uid_;
  std::uint32_t passedMark_ = 0;
  std::map<ConnectionTuple, Kept> kept_;
  // Recording order, for expiry and eviction; a tuple taken or replaced meanwhile is skipped.
  std::deque<std::pair<ConnectionTuple, std::chrono::nanoseconds>> order_;
};

using RedirectedFlowOwnersPtr = std::shared_ptr<RedirectedFlowOwners>;

}  // namespace corvane
