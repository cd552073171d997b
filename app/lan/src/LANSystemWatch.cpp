#include "corvane/app/lan/LANSystemWatch.hpp"

#include <net/if.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <utility>

#include "corvane/platform/interfaces/InterfaceEvents.hpp"

namespace corvane {

std::string lanPathSignature(const std::vector<LinkFacts>& links, const DefaultRoutes& routes) {
  std::vector<std::string> up;
  for (const LinkFacts& link : links) {
    constexpr std::uint32_t running = IFF_UP | IFF_RUNNING;
    if ((link.flags & running) == running && (link.flags & IFF_LOOPBACK) == 0) up.push_back(link.name);
  }
  std::string signature = routes.v4 || routes.v6 ? "satisfied|" : "unsatisfied|";
  for (std::size_t i = 0; i < up.size(); ++i) signature += (i ? "," : "") + up[i];
  signature += "|";
  for (const auto& route : {routes.v4, routes.v6}) {
    if (route) signature += route->interfaceName + "@" + route->gateway.value_or("") + ",";
  }
  return signature;
}

LANSystemWatch::LANSystemWatch(LANMonitor& monitor, QDBusConnection bus, QObject* parent)
    : QObject(parent), monitor_(&monitor), bus_(std::move(bus)) {
  if (bus_.isConnected()) {
    bus_.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                 QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                 SLOT(prepareForSleep(bool)));
  }
  // The signature of the path as it is now, which the monitor only records.
  readPath();
  events_ = std::make_unique<InterfaceEvents>([this] { readPath(); });
}

LANSystemWatch::~LANSystemWatch() {
  // Joins the watcher's thread before the monitor pointer goes.
  events_.reset();
}

void LANSystemWatch::readPath() {
  std::string signature = lanPathSignature(InterfaceReader::links(), DefaultRoutes::read());
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return;
  QMetaObject::invokeMethod(
      application,
      [monitor = monitor_, signature = std::move(signature)] {
        if (monitor) monitor->pathChanged(signature);
      },
      Qt::QueuedConnection);
}

void LANSystemWatch::prepareForSleep(bool sleeping) {
  if (!sleeping && monitor_) monitor_->woke();
}

std::shared_ptr<void> LANSystemWatch::observe(LANMonitor& monitor) {
  return std::make_shared<LANSystemWatch>(monitor, QDBusConnection::systemBus());
}

}  // namespace corvane
