#pragma once
// What tells the LAN monitor to look again: changes of the network path, from rtnetlink's link,
// address and route events (coalesced), each turned into a signature of the path (whether a
// default route exists, the links up and running, the default routes' gateways) read on the
// watcher's thread; and wakes from sleep, from logind's PrepareForSleep(false) on the system bus.
// Both reach the monitor on the main thread, and none after the watch is gone.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/platform/interfaces/DefaultRoutes.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"

namespace corvane {

class InterfaceEvents;

// The path's text: only its changes matter.
std::string lanPathSignature(const std::vector<LinkFacts>& links, const DefaultRoutes& routes);

class LANSystemWatch : public QObject {
  Q_OBJECT

 public:
  // Reports to `monitor`, starting with the path as it is now. `bus`: where logind is.
  LANSystemWatch(LANMonitor& monitor, QDBusConnection bus, QObject* parent = nullptr);
  ~LANSystemWatch() override;

  // The monitor's observe setting: a watch on the system bus.
  static std::shared_ptr<void> observe(LANMonitor& monitor);

 private Q_SLOTS:
  void prepareForSleep(bool sleeping);

 private:
  void readPath();

  QPointer<LANMonitor> monitor_;
  QDBusConnection bus_;
  std::unique_ptr<InterfaceEvents> events_;
};

}  // namespace corvane
