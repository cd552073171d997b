#pragma once
// The transparent proxy's nftables table: TCP connections of this host to the watched ports are
// redirected to the relay's listener. It is a table of its own beside the filter's, and its nat
// chain runs after the filter's new-connection chain, so the filter still judges the connection's
// real destination. The relay's own upstream sockets carry a mark and pass by, as does loopback.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace corvane {

class ProxyRedirectTable {
 public:
  struct Settings {
    std::string table = "corvane_proxy";
    std::filesystem::path nft = "/usr/sbin/nft";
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

  ProxyRedirectTable() = default;
  explicit ProxyRedirectTable(Settings settings) : settings_(std::move(settings)) {}

  // Replaces any table of the same name (a stale one of an earlier run) in one transaction, so
  // there is no moment with two or with none. The error is a sentence with nft's reason.
  std::expected<void, std::string> install(std::span<const std::uint16_t> ports, ListenerPorts listeners) const;
  // Removes the table; nothing to do when there is none.
  std::expected<void, std::string> remove() const;

  // The ruleset install() feeds to nft.
  std::string ruleset(std::span<const std::uint16_t> ports, ListenerPorts listeners) const;

  const Settings& settings() const { return settings_; }

 private:
  std::expected<void, std::string> apply(const std::string& ruleset, const char* what) const;

  Settings settings_;
};

}  // namespace corvane
