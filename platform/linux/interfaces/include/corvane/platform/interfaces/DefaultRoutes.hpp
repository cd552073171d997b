#pragma once
// The interfaces the kernel would send a packet to the internet through, for IPv4 and IPv6: one
// rtnetlink route lookup (RTM_GETROUTE with RTA_DST) per family for a global destination, in the
// calling thread's network namespace. The kernel answers with the route it would use, policy
// rules included, so a VPN that routes by a firewall-mark rule (wg-quick) or by two /1 routes
// (OpenVPN) is seen as the default. No packet is sent.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvane {

struct DefaultRoute {
  std::uint32_t interfaceIndex = 0;
  // Empty when the interface went away between the answer and the lookup of its name.
  std::string interfaceName;
  // The next hop; none for a route straight onto the link (a tunnel).
  std::optional<std::string> gateway;
  bool operator==(const DefaultRoute&) const = default;
};

struct DefaultRoutes {
  std::optional<DefaultRoute> v4;
  std::optional<DefaultRoute> v6;
  bool operator==(const DefaultRoutes&) const = default;

  // The destinations asked about: any global address does, these are well known.
  static constexpr const char* v4Probe = "1.1.1.1";
  static constexpr const char* v6Probe = "2606:4700:4700::1111";

  // Both lookups; a family without a route (or a failed lookup) is none.
  static DefaultRoutes read();
  // One reply of the kernel (a netlink message, RTM_NEWROUTE) to a route lookup: the output
  // interface and the gateway; none for an error, another message or one without an interface.
  // The interface's name is not looked up here.
  static std::optional<DefaultRoute> parseReply(std::span<const std::uint8_t> message);
};

}  // namespace corvane
