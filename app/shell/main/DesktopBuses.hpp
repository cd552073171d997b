#pragma once
// The desktop's buses for a program libdbus takes for set-group-ID: in a secure execution it ignores
// DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR and DBUS_SYSTEM_BUS_ADDRESS (and will not autolaunch), so
// every connection Qt opens by bus type fails. This opens them by the addresses the program read at
// start, under the names Qt looks them up by, before anything asks for them: the default session
// and system buses (QDBusConnection::sessionBus() and systemBus(): the appearance portal,
// notifications, the file manager, accessibility, logind) and the tray icon's own connections
// (Qt's StatusNotifierItem connects as "org.kde.StatusNotifierItem-PID-N" for its Nth icon).

#include <QString>
#include <QStringList>

#include "corvane/platform/linux/SecureStart.hpp"

namespace corvane::program {

// The connection names Qt gives the tray icons of process `pid`, the first `count`.
QStringList trayConnectionNames(qint64 pid, int count);

// Opens the connections above when `settings` is a secure execution's; nothing otherwise, since
// libdbus then finds the buses itself. Says what it could not open on standard error.
void connectDesktopBuses(const securestart::StartSettings& settings);

}  // namespace corvane::program
