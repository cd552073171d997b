#include "corvane/app/modules/VPNTunnelMonitor.hpp"

#include <algorithm>

namespace corvane {

VPNPathSnapshot VPNPathSnapshot::make(const DefaultRoutes& routes, const std::vector<LinkFacts>& links,
                                      const std::optional<VPNProfiles>& profiles) {
  VPNPathSnapshot snapshot;
  for (const std::optional<DefaultRoute>& route : {routes.v4, routes.v6}) {
    if (!route || route->interfaceName.empty()) continue;
    if (std::find(snapshot.defaultInterfaces.begin(), snapshot.defaultInterfaces.end(), route->interfaceName) ==
        snapshot.defaultInterfaces.end())
      snapshot.defaultInterfaces.push_back(route->interfaceName);
  }
  snapshot.tunnelActive =
      !snapshot.defaultInterfaces.empty() &&
      std::all_of(snapshot.defaultInterfaces.begin(), snapshot.defaultInterfaces.end(), [&](const std::string& name) {
        const auto link = std::find_if(links.begin(), links.end(), [&](const LinkFacts& l) { return l.name == name; });
        // A Wi-Fi radio is never a tunnel, so whether it is one does not matter here.
        return link != links.end() && classifyLink(*link, false) == InterfaceKind::vpn;
      });
  if (profiles) {
    snapshot.networkSatisfied = profiles->networkSatisfied();
    snapshot.configuredProfiles.emplace();
    for (const VPNProfile& profile : profiles->profiles) {
      snapshot.configuredProfiles->push_back(profile.uuid);
      if (profile.connected) snapshot.connectedServers.emplace(profile.uuid, profile.servers);
    }
  } else {
    snapshot.networkSatisfied = routes.v4.has_value() || routes.v6.has_value();
  }
  return snapshot;
}

VPNTunnelMonitor::VPNTunnelMonitor(NetworkChangeWatcher* watcher, std::function<void(VPNPathSnapshot)> snapshot,
                                   Lookups lookups)
    : snapshot_(std::move(snapshot)), lookups_(std::move(lookups)), watcher_(watcher) {
  // Watching starts before the first reading, so a change between the two is read again.
  if (watcher) changes_ = QObject::connect(watcher, &NetworkChangeWatcher::changed, [this] { readAgain(); });
  thread_ = std::thread([this] { run(); });
}

VPNTunnelMonitor::~VPNTunnelMonitor() {
  QObject::disconnect(changes_);
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void VPNTunnelMonitor::readAgain() {
  {
    const std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_all();
}

void VPNTunnelMonitor::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return pending_ || stopping_; });
      if (stopping_) return;
      pending_ = false;
    }
    snapshot_(read());
  }
}

VPNPathSnapshot VPNTunnelMonitor::read() const {
  return VPNPathSnapshot::make(lookups_.routes(), lookups_.links(), lookups_.profiles());
}

bool VPNTunnelMonitor::watching() const { return watcher_ && watcher_->watchingNetlink(); }

}  // namespace corvane
