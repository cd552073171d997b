#pragma once
// The IPv4 neighbours of this computer and its default gateway, as the kernel of the calling
// thread's network namespace knows them: an rtnetlink neighbour dump (RTM_GETNEIGH), with
// /proc/net/arp when the dump cannot be made, and the gateway of the main table's default route.
//
// Every list kept: no hardware address all zero or with the group bit set (broadcast, multicast),
// none twice (the first in the source's order stays), the source's order kept. Nothing is reported
// as an error: a failure gives fewer entries or no gateway. Blocking; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct ARPEntry {
  std::string ip;   // dotted decimal, no leading zeros
  std::string mac;  // six groups of two lower-case hexadecimal digits joined by ":"
  std::optional<std::string> interface;

  bool operator==(const ARPEntry&) const = default;
};

// Six bytes, not all zero, the group bit clear, as lower-case "aa:bb:cc:dd:ee:ff"; none otherwise.
std::optional<std::string> macText(std::span<const std::uint8_t> bytes);
// A text of six ":"-separated hexadecimal groups (one or more digits each, either case) in the
// form macText gives; none otherwise.
std::optional<std::string> normalizedMAC(std::string_view text);
// Four "."-separated decimal numbers from 0 to 255.
bool isIPv4Text(std::string_view text);

// The entries of the neighbour dump's replies in `replies` (netlink messages back to back):
// IPv4 neighbours with a 6-byte address in a valid state (reachable, stale, delay, probe,
// permanent), named by `interfaceName` of their interface index.
std::vector<ARPEntry> neighboursFromReplies(
    std::span<const std::uint8_t> replies,
    const std::function<std::optional<std::string>(std::uint32_t)>& interfaceName);
// The complete entries (flag 0x2) of /proc/net/arp's text.
std::vector<ARPEntry> neighboursFromProcARP(std::string_view text);
// The gateway of the main table's IPv4 default unicast route of least metric in a route dump's
// replies; none without one.
std::optional<std::string> gatewayFromReplies(std::span<const std::uint8_t> replies);

struct NeighbourReading {
  std::vector<ARPEntry> entries;
  std::optional<std::string> gateway;
  // How the entries were read: "rtnetlink" or "proc".
  std::string method;
};

struct NeighbourTable {
  // The neighbours and the gateway now; `procARP` is read only when the dump fails.
  static NeighbourReading read(const std::string& procARP = "/proc/net/arp");
  // The neighbour dump; none when it cannot be made.
  static std::optional<std::vector<ARPEntry>> dump();
  static std::optional<std::string> defaultGateway();
};

}  // namespace corvane
