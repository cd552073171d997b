#include "corvane/app/lan/LANNetworkReader.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <thread>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/interfaces/NeighbourSweep.hpp"
#include "corvane/platform/interfaces/NeighbourTable.hpp"
#include "corvane/platform/linux/ConnectingGroup.hpp"

namespace corvane {

LANReading readLANNetwork(const LANNetworkReaderSettings& settings) {
  const std::vector<OnLinkPrefix> prefixes = NeighbourSweep::onLinkPrefixes();
  const std::vector<std::uint32_t> targets =
      settings.probe ? NeighbourSweep::targets(prefixes, settings.sweepLimit) : std::vector<std::uint32_t>{};
  if (!targets.empty()) {
    const clientgroup::ConnectingScope group;
    NeighbourSweep::send(targets, [](std::chrono::nanoseconds gap) { std::this_thread::sleep_for(gap); });
  }
  if (!targets.empty()) std::this_thread::sleep_for(settings.settle);
  const NeighbourReading table = NeighbourTable::read(settings.procARP);

  std::map<std::string, std::string> dnsNames;
  if (settings.probe && settings.names && settings.clock && !table.entries.empty()) {
    std::vector<std::string> addresses;
    for (const ARPEntry& entry : table.entries) addresses.push_back(entry.ip);
    const clientgroup::ConnectingScope group;
    dnsNames = settings.names->names(addresses, table.gateway, settings.clock->now());
  }
  Logger("quillot.corvane", "lan")
      .info("neighbour scan (" + table.method + "): " + std::to_string(table.entries.size()) + " peers, " +
            std::to_string(targets.size()) + " swept, gateway " + table.gateway.value_or("none"));

  LANReading reading;
  for (const ARPEntry& entry : table.entries) {
    LANScanResult result;
    result.mac = entry.mac;
    result.ip = entry.ip;
    result.interface = entry.interface;
    if (const auto name = dnsNames.find(entry.ip); name != dnsNames.end()) result.dnsName = name->second;
    result.isGateway = table.gateway == entry.ip;
    reading.results.push_back(std::move(result));
  }
  // A gateway but no neighbour: the way out is a point-to-point route (a tunnel), which has no
  // neighbours to list.
  reading.accessRestricted = reading.results.empty() && table.gateway.has_value();
  return reading;
}

void addBonjourNames(LANReading& reading, const std::map<std::string, std::string>& hostnames,
                     const std::map<std::string, std::set<std::string>>& services) {
  for (LANScanResult& result : reading.results) {
    if (const auto name = hostnames.find(result.ip); name != hostnames.end()) result.hostname = name->second;
    if (const auto offered = services.find(result.ip); offered != services.end())
      result.services.assign(offered->second.begin(), offered->second.end());
  }
}

LANReader liveLANReader(LANNetworkReaderSettings settings) {
  return [settings](std::function<void(LANReading)> done) {
    LANNetworkReaderSettings reading = settings;
    reading.probe = !settings.probes || settings.probes();
    std::thread([settings = std::move(reading), done = std::move(done)] {
      LANReading reading = readLANNetwork(settings);
      std::weak_ptr<const BonjourBrowser> bonjour = settings.bonjour;
      // The application may have ended while the reading ran.
      QCoreApplication* application = QCoreApplication::instance();
      if (application == nullptr) return;
      QMetaObject::invokeMethod(
          application,
          [done, bonjour = std::move(bonjour), reading = std::move(reading)]() mutable {
            if (const auto browser = bonjour.lock())
              addBonjourNames(reading, browser->hostnames(), browser->services());
            done(std::move(reading));
          },
          Qt::QueuedConnection);
    }).detach();
  };
}

}  // namespace corvane
