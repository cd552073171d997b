#include "corvane/app/modules/NetworkChangeWatcher.hpp"

#include <QMetaObject>
#include <atomic>

#include "corvane/platform/interfaces/InterfaceEvents.hpp"

namespace corvane {
namespace {

QDBusConnection busAt(const std::string& address) {
  if (address.empty()) return QDBusConnection::systemBus();
  static std::atomic<int> serial{0};
  const QString text = QString::fromStdString(address);
  return QDBusConnection::connectToBus(text, QStringLiteral("corvane.network %1 %2").arg(text).arg(++serial));
}

constexpr const char* nmService = "org.freedesktop.NetworkManager";

}  // namespace

NetworkChangeWatcher::NetworkChangeWatcher(const std::string& busAddress, std::chrono::milliseconds coalescing,
                                           QObject* parent)
    : QObject(parent), bus_(busAt(busAddress)) {
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(static_cast<int>(coalescing.count()));
  connect(&coalesce_, &QTimer::timeout, this, &NetworkChangeWatcher::changed);
  if (bus_.isConnected()) {
    // Every object's properties: the primary connection, a device's configuration, an access point.
    watchingNetworkManager_ =
        bus_.connect(QString::fromLatin1(nmService), QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("PropertiesChanged"), this, SLOT(networkManagerChanged()));
    service_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(nmService), bus_,
                                                     QDBusServiceWatcher::WatchForOwnerChange);
    connect(service_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { poke(); });
  }
  // The watcher's thread hands each burst over as a queued call, dropped once this is gone.
  events_ = std::make_unique<InterfaceEvents>(
      [this] {
        QMetaObject::invokeMethod(
            this, [this] { poke(); }, Qt::QueuedConnection);
      },
      coalescing);
}

// The netlink thread ends first, so nothing is queued to a watcher gone.
NetworkChangeWatcher::~NetworkChangeWatcher() { events_.reset(); }

bool NetworkChangeWatcher::watchingNetlink() const { return events_ && events_->watching(); }

void NetworkChangeWatcher::networkManagerChanged() { poke(); }

void NetworkChangeWatcher::poke() {
  if (!coalesce_.isActive()) coalesce_.start();
}

}  // namespace corvane
