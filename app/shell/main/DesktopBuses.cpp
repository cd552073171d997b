#include "DesktopBuses.hpp"

#include <unistd.h>
#include <QDBusConnection>

#include <cstdio>

namespace corvane::program {
namespace {

// QSystemTrayIcon makes a platform icon to ask whether there is a tray, then one to show: a few
// names spare.
constexpr int trayConnections = 4;

bool connect(const std::string& address, const QString& name) {
  return QDBusConnection::connectToBus(QString::fromStdString(address), name).isConnected();
}

}  // namespace

QStringList trayConnectionNames(qint64 pid, int count) {
  QStringList names;
  for (int n = 1; n <= count; ++n) names.append(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(pid).arg(n));
  return names;
}

void connectDesktopBuses(const securestart::StartSettings& settings) {
  if (!settings.secure) return;
  if (settings.sessionBusAddress) {
    bool connected = connect(*settings.sessionBusAddress, QStringLiteral("qt_default_session_bus"));
    for (const QString& name : trayConnectionNames(::getpid(), trayConnections)) {
      connected = connected && connect(*settings.sessionBusAddress, name);
    }
    if (!connected) std::fprintf(stderr, "Corvane: the session bus could not be reached.\n");
  }
  if (settings.systemBusAddress && !connect(*settings.systemBusAddress, QStringLiteral("qt_default_system_bus"))) {
    std::fprintf(stderr, "Corvane: the system bus could not be reached.\n");
  }
}

}  // namespace corvane::program
