#pragma once
// The transparent proxy's nftables table: TCP connections of this host's sockets of one uid (the
// owner's) to the watched ports are redirected to the relay's listener; without a uid, none is.
// It is a table of its own beside the filter's, its chain's priority after the filter's chains;
// even so, on the kernels measured here the queue sees a redirected first packet already
// addressed to the listener (and no conntrack tuple of its original destination), so the filter
// judges the real destination on the relay's upstream connection, named after the program. The
// relay's own upstream sockets carry a mark and pass by, as does loopback.
//
// The table is owned by the netlink socket that made it (nftables' owner flag), which this object
// keeps open from install() to remove(): when the filter dies, however it dies, the kernel drops
// the table with the socket, so no connection is ever redirected to a listener that is gone (nor
// to whatever binds its port next). Only the owner may change it, so a second filter cannot take
// over the table of one that runs.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace corvane {

class ProxyRedirectTable {
 public:
  struct Settings {
    std::string table = "corvane_proxy";
    // SO_MARK of the relay's upstream sockets; outside the bits the filter's own marks use.
    std::uint32_t upstreamMark = 0x63770000;
    // After the filter's chains (priority 0) on the output hook.
    int priority = 10;
  };

  // The relay's listeners, one per family: a dual-stack socket cannot tell the original
  // destination of an IPv4 connection.
  struct ListenerPorts {
    std::uint16_t ipv4 = 0;
    std::uint16_t ipv6 = 0;
  };

  ProxyRedirectTable() : ProxyRedirectTable(Settings{}) {}
  explicit ProxyRedirectTable(Settings settings);

  // Replaces any table of the same name (a stale one of an earlier run, or this one's previous
  // ports) in one transaction, so there is no moment with two or with none. The error is a
  // sentence with the kernel's reason. Copies of this object share the one owning socket.
  // Only sockets of `uid` are redirected (`meta skuid`); none: nothing is.
  std::expected<void, std::string> install(std::span<const std::uint16_t> ports, ListenerPorts listeners,
                                           std::optional<std::uint32_t> uid) const;
  // Removes the table and closes the owning socket; also removes a stale table nobody owns.
  // Nothing to do when there is none.
  std::expected<void, std::string> remove() const;

  // The ruleset of a first install, which also replaces a stale table.
  std::string ruleset(std::span<const std::uint16_t> ports, ListenerPorts listeners,
                      std::optional<std::uint32_t> uid) const;

  const Settings& settings() const { return settings_; }

 private:
  struct Owner;

  Settings settings_;
  std::shared_ptr<Owner> owner_;
};

}  // namespace corvane
