#pragma once
// The kill switch's eyes: after each change of links, addresses, routes or NetworkManager's state
// (the one NetworkChangeWatcher, coalesced),
// which interfaces carry the default routes, whether all of them are VPN tunnels by what the
// kernel says the link is, whether the network is usable, and which VPN profiles NetworkManager
// holds and has connected, with their servers. One `VPNPathSnapshot` per change; the kill switch
// centre alone decides about blocking. The monitor keeps nothing between readings.

#include <QMetaObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/app/modules/NetworkChangeWatcher.hpp"
#include "corvane/platform/interfaces/DefaultRoutes.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"
#include "corvane/platform/systembus/VPNProfiles.hpp"

namespace corvane {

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

  // `snapshot` runs on the monitor's own thread, once at the start and once after each change
  // `watcher` reports (not owned, may be none: then only the first reading comes), one call at a
  // time, each with a reading made just before it; the caller passes it on to its own thread.
  // Nothing is read on the calling thread. Made and destroyed on the watcher's (main) thread.
  VPNTunnelMonitor(NetworkChangeWatcher* watcher, std::function<void(VPNPathSnapshot)> snapshot,
                   Lookups lookups = VPNMonitorLookups());
  // Waits for a reading under way; none is handed over afterwards.
  ~VPNTunnelMonitor();
  VPNTunnelMonitor(const VPNTunnelMonitor&) = delete;
  VPNTunnelMonitor& operator=(const VPNTunnelMonitor&) = delete;

  // One reading with the lookups, on the calling thread.
  VPNPathSnapshot read() const;
  // Whether rtnetlink's changes reach it; without them only the first reading comes.
  bool watching() const;
  // Reads again soon (a burst of asks is one reading more).
  void readAgain();

 private:
  void run();

  std::function<void(VPNPathSnapshot)> snapshot_;
  Lookups lookups_;
  QPointer<NetworkChangeWatcher> watcher_;
  QMetaObject::Connection changes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = true;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace corvane
