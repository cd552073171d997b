#pragma once
// One reading of every network interface of the calling thread's network namespace: counters,
// flags and MTU from one rtnetlink link dump (64-bit statistics), addresses from one address
// dump, and for each nl80211 radio the details of its network. No state survives a reading.
//
// Nothing is reported: every failure shrinks the reading (no link dump, no interfaces; no address
// dump, no addresses; no nl80211, no Wi-Fi details).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/interfaces/InterfaceReading.hpp"

namespace corvane {

// What the link dump says of one interface, before it is classified.
struct LinkFacts {
  std::string name;
  std::uint32_t index = 0;
  std::uint32_t flags = 0;     // IFF_*
  std::uint16_t linkType = 0;  // ARPHRD_*
  std::string infoKind;        // IFLA_INFO_KIND ("veth", "wireguard", "tun", ...); empty for a device
  int mtu = 0;
  std::uint64_t bytesIn = 0, bytesOut = 0, packetsIn = 0, packetsOut = 0;
  std::uint64_t errorsIn = 0, errorsOut = 0, drops = 0;

  bool operator==(const LinkFacts&) const = default;
};

// The kind of a link, first rule that holds: a radio nl80211 knows is wifi (loopback when it has
// the loopback flag); the loopback flag; WireGuard, tun (not tap), PPP, the IPsec and IP tunnels
// (xfrm, vti, gre, ipip, ip6tnl, sit; not their Ethernet-frame kinds), links without hardware
// addresses (ARPHRD_NONE) and other point-to-point links are vpn; an Ethernet device (no link kind) is ethernet; the
// rest (veth, bridges, tap,
// ...) other.
InterfaceKind classifyLink(const LinkFacts& link, bool isWifiRadio);

struct InterfaceReader {
  // One full reading, in the link dump's order.
  static std::vector<InterfaceReading> read();
  // The links of the dump, in its order; empty when the dump fails.
  static std::vector<LinkFacts> links();
  // Interface index to its numeric addresses, in the dump's order.
  static std::map<std::uint32_t, std::vector<std::string>> addresses();
  // Interface name to its Wi-Fi details, for every interface nl80211 reports.
  static std::map<std::string, WiFiInfo> wifi();
  // The security of the network the radio `interface` is associated with, from nl80211's scan
  // results; none without nl80211, without such a radio or while it is not associated.
  static std::optional<WiFiSecurity> wifiSecurity(const std::string& interface);
};

}  // namespace corvane
