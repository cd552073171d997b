#include "corvane/app/modules/WifiNetworkMonitor.hpp"

#include <QMetaObject>
#include <filesystem>

namespace corvane {

std::optional<CurrentNetwork> readCurrentNetwork(const WifiNetworkLookups& lookups) {
  if (const std::optional<NetworkManagerPrimary> manager = lookups.networkManager()) {
    if (!manager->primary) return std::nullopt;
    const PrimaryNetwork& primary = *manager->primary;
    const NetworkKind kind = primary.medium == PrimaryMedium::wifi    ? NetworkKind::wifi
                             : primary.medium == PrimaryMedium::wired ? NetworkKind::wired
                                                                      : NetworkKind::other;
    return CurrentNetwork{NetworkIdentity::from(kind, primary.interface, primary.gateways), primary.security};
  }
  // No NetworkManager: the route the kernel would take to the internet.
  const DefaultRoutes routes = lookups.routes();
  const std::optional<DefaultRoute>& main = routes.v4 ? routes.v4 : routes.v6;
  if (!main || main->interfaceName.empty()) return std::nullopt;
  const std::string& interface = main->interfaceName;
  std::vector<std::string> gateways;
  for (const std::optional<DefaultRoute>& route : {routes.v4, routes.v6}) {
    if (route && route->interfaceName == interface && route->gateway) gateways.push_back(*route->gateway);
  }
  const bool wireless = lookups.isWireless
                            ? lookups.isWireless(interface)
                            : std::filesystem::exists(std::filesystem::path("/sys/class/net") / interface / "wireless");
  NetworkKind kind = NetworkKind::other;
  if (wireless) {
    kind = NetworkKind::wifi;
  } else {
    for (const LinkFacts& link : lookups.links()) {
      if (link.name == interface && classifyLink(link, false) == InterfaceKind::ethernet) kind = NetworkKind::wired;
    }
  }
  CurrentNetwork network{NetworkIdentity::from(kind, interface, gateways), std::nullopt};
  if (kind == NetworkKind::wifi) network.security = lookups.wifiSecurity(interface);
  return network;
}

WifiNetworkMonitor::WifiNetworkMonitor(NetworkChangeWatcher* watcher,
                                       std::function<void(std::optional<CurrentNetwork>)> deliver,
                                       WifiNetworkLookups lookups)
    : deliver_(std::move(deliver)), lookups_(std::move(lookups)) {
  if (watcher) connect(watcher, &NetworkChangeWatcher::changed, this, &WifiNetworkMonitor::readAgain);
  thread_ = std::thread([this] { run(); });
}

WifiNetworkMonitor::~WifiNetworkMonitor() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void WifiNetworkMonitor::readAgain() {
  {
    const std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_all();
}

void WifiNetworkMonitor::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return pending_ || stopping_; });
      if (stopping_) return;
      pending_ = false;
    }
    std::optional<CurrentNetwork> network = readCurrentNetwork(lookups_);
    // Queued calls run in the order posted, so an older reading never overtakes a newer one; Qt
    // drops those left for a monitor gone.
    QMetaObject::invokeMethod(
        this, [this, network = std::move(network)] { deliver_(network); }, Qt::QueuedConnection);
  }
}

WifiGuardCenter::MonitorFactory WifiNetworkMonitor::factory(std::function<NetworkChangeWatcher*()> watcher,
                                                            WifiNetworkLookups lookups) {
  return [watcher = std::move(watcher), lookups = std::move(lookups)](
             std::function<void(std::optional<CurrentNetwork>)> deliver) -> std::unique_ptr<QObject> {
    return std::make_unique<WifiNetworkMonitor>(watcher ? watcher() : nullptr, std::move(deliver), lookups);
  };
}

}  // namespace corvane
