#pragma once
// The kill switch's eyes: after each change of links, addresses or routes (rtnetlink, coalesced),
// which interfaces carry the default routes, whether all of them are VPN tunnels by what the
// kernel says the link is, whether the network is usable, and which VPN profiles NetworkManager
// holds and has connected, with their servers. One `VPNPathSnapshot` per change; the kill switch
// centre alone decides about blocking. The monitor keeps nothing between readings.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/app/dns/VPNProfiles.hpp"
#include "corvane/platform/interfaces/DefaultRoutes.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"

namespace corvane {

class InterfaceEvents;

struct VPNPathSnapshot {
  // The interfaces of the IPv4 and IPv6 default routes, each once, IPv4 first.
  std::vector<std::string> defaultInterfaces;
  // Some default route, and every one of them over a tunnel.
  bool tunnelActive = false;
  // NetworkManager's State at least connected-site; without NetworkManager, some default route.
  bool networkSatisfied = false;
  // The UUIDs of the VPN and WireGuard profiles; none when NetworkManager could not be read, so
  // what was known of them stands.
  std::optional<std::vector<std::string>> configuredProfiles;
  // The servers of each connected one, by UUID.
  std::map<std::string, std::vector<std::string>> connectedServers;

  // One reading put together: a default interface is a tunnel when its link classifies as vpn; a
  // name no link has (gone since the lookup) is not.
  static VPNPathSnapshot make(const DefaultRoutes& routes, const std::vector<LinkFacts>& links,
                              const std::optional<VPNProfiles>& profiles);

  bool operator==(const VPNPathSnapshot&) const = default;
};

// What the monitor reads with: this computer's by default, others in tests.
struct VPNMonitorLookups {
  std::function<DefaultRoutes()> routes = [] { return DefaultRoutes::read(); };
  std::function<std::vector<LinkFacts>()> links = [] { return InterfaceReader::links(); };
  // NetworkManager on the system bus.
  std::function<std::optional<VPNProfiles>()> profiles = [] { return VPNProfiles::read({}); };
};

class VPNTunnelMonitor {
 public:
  using Lookups = VPNMonitorLookups;

  // `snapshot` runs off the calling thread, once at the start and once after each burst of
  // changes, one call at a time, each with a reading made just before it; the caller passes it
  // on to its own thread. Nothing is read on the calling thread.
  VPNTunnelMonitor(std::function<void(VPNPathSnapshot)> snapshot, Lookups lookups = VPNMonitorLookups());
  ~VPNTunnelMonitor();
  VPNTunnelMonitor(const VPNTunnelMonitor&) = delete;
  VPNTunnelMonitor& operator=(const VPNTunnelMonitor&) = delete;

  // One reading with the lookups, on the calling thread.
  VPNPathSnapshot read() const;
  // Whether rtnetlink's changes reach it; without them only the first reading comes.
  bool watching() const;

 private:
  void deliver();

  std::function<void(VPNPathSnapshot)> snapshot_;
  Lookups lookups_;
  // Held across a reading and its call, so a later reading is never overtaken by an older one.
  std::mutex delivering_;
  std::unique_ptr<InterfaceEvents> events_;
  std::thread first_;
};

}  // namespace corvane
