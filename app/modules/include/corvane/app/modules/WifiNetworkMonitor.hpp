#pragma once
// The Wi-Fi guard's eyes: the network in use, read once at the start and again after each change
// the network watcher reports. NetworkManager's primary connection where it runs (its device's
// type and interface, its IPv4 and IPv6 gateways, the access point's security); else the kernel's
// default route, Wi-Fi when /sys/class/net/<interface>/wireless exists, with the security of the
// associated network from nl80211. Readings block, so they run one at a time on a thread of the
// monitor's own; each is handed to the main thread in order.

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/app/dns/PrimaryNetwork.hpp"
#include "corvane/app/modules/NetworkChangeWatcher.hpp"
#include "corvane/app/modules/WifiGuardCenter.hpp"
#include "corvane/platform/interfaces/DefaultRoutes.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"

namespace corvane {

// What a reading asks: this computer's by default, others in tests.
struct WifiNetworkLookups {
  // None when NetworkManager does not answer.
  std::function<std::optional<NetworkManagerPrimary>()> networkManager = [] { return NetworkManagerPrimary::read({}); };
  std::function<DefaultRoutes()> routes = [] { return DefaultRoutes::read(); };
  std::function<std::vector<LinkFacts>()> links = [] { return InterfaceReader::links(); };
  std::function<bool(const std::string& interface)> isWireless;  // none: /sys/class/net
  std::function<std::optional<WiFiSecurity>(const std::string& interface)> wifiSecurity = [](const std::string& name) {
    return InterfaceReader::wifiSecurity(name);
  };
};

// One reading; none while there is no network (no primary connection, or no default route).
std::optional<CurrentNetwork> readCurrentNetwork(const WifiNetworkLookups& lookups);

class WifiNetworkMonitor : public QObject {
  Q_OBJECT

 public:
  // `deliver` runs on the main thread; `watcher` (not owned, may be none) says when to read again.
  WifiNetworkMonitor(NetworkChangeWatcher* watcher, std::function<void(std::optional<CurrentNetwork>)> deliver,
                     WifiNetworkLookups lookups = {});
  // Waits for a reading under way; none is handed over afterwards.
  ~WifiNetworkMonitor() override;

  // Reads again soon (a burst of asks is one reading more).
  void readAgain();

  // A factory for the centre: monitors on this watcher with these lookups.
  static WifiGuardCenter::MonitorFactory factory(std::function<NetworkChangeWatcher*()> watcher,
                                                 WifiNetworkLookups lookups = {});

 private:
  void run();

  std::function<void(std::optional<CurrentNetwork>)> deliver_;
  WifiNetworkLookups lookups_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = true;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace corvane
