#pragma once
// The VPNs NetworkManager knows, read over the system bus: its profiles of type "vpn" (named by
// their plugin's vpn.service-type) and "wireguard", each with the servers it connects to and
// whether it is connected now (an active connection of its UUID, activated), and NetworkManager's
// overall State. The kill switch follows the tunnel with it and lets the connected profiles'
// servers through; the filter reads it to tell a VPN's server from any other address it is asked
// to let through. No NetworkManager, no reading. Blocks on the bus (each call at most 2 s) on a
// connection of its own; the caller's thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct VPNProfile {
  std::string uuid;
  std::string name;
  // "wireguard", or the VPN plugin's service ("org.freedesktop.NetworkManager.openvpn").
  std::string service;
  // Hosts, without ports: WireGuard peers' endpoints, a VPN's "remote" or "gateway" in vpn.data.
  std::vector<std::string> servers;
  bool connected = false;
  // The interface of its active connection's device; none while not connected.
  std::optional<std::string> interface;

  bool operator==(const VPNProfile&) const = default;
};

struct VPNProfiles {
  // NetworkManager's NM_STATE values that matter here.
  static constexpr std::uint32_t stateConnectedSite = 60;
  static constexpr std::uint32_t activeConnectionActivated = 2;

  std::vector<VPNProfile> profiles;  // in ListConnections' order
  std::uint32_t state = 0;           // NetworkManager's State

  // The network can carry traffic beyond this computer: State at least connected-site.
  bool networkSatisfied() const { return state >= stateConnectedSite; }

  // `busAddress` empty: the system bus.
  static std::optional<VPNProfiles> read(const std::string& busAddress);

  // The host of one WireGuard endpoint ("host:port", "[v6]:port", a bare host); none when empty.
  static std::optional<std::string> endpointHost(std::string_view endpoint);
  // The hosts of a vpn.data "remote" or "gateway" value: a list split at commas of items
  // "host", "host:port[:proto]", "[v6]:port", a bare IPv6 address or a URL
  // ("https://host:443/group"); what follows a space in an item (a port, a protocol) is dropped.
  // Each host once, in order.
  static std::vector<std::string> serverHosts(std::string_view value);

  bool operator==(const VPNProfiles&) const = default;
};

}  // namespace corvane
