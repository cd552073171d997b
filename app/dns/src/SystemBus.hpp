#pragma once
// Small reads over the system bus for the resolver snapshot, the VPN profiles, the primary
// network and the encrypted-DNS reader: the names of NetworkManager and resolved, one property,
// one call, with a short time limit, none when the peer does not answer.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QMap>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::dnsbus {

using ConnectionSettings = QMap<QString, QVariantMap>;

inline constexpr const char* nmService = "org.freedesktop.NetworkManager";
inline constexpr const char* nmPath = "/org/freedesktop/NetworkManager";
inline constexpr const char* nmInterface = "org.freedesktop.NetworkManager";
inline constexpr const char* nmSettingsPath = "/org/freedesktop/NetworkManager/Settings";
inline constexpr const char* nmSettingsInterface = "org.freedesktop.NetworkManager.Settings";
inline constexpr const char* nmConnectionInterface = "org.freedesktop.NetworkManager.Settings.Connection";
inline constexpr const char* nmActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
inline constexpr const char* nmDeviceInterface = "org.freedesktop.NetworkManager.Device";
inline constexpr const char* nmWirelessInterface = "org.freedesktop.NetworkManager.Device.Wireless";
inline constexpr const char* nmAccessPointInterface = "org.freedesktop.NetworkManager.AccessPoint";
inline constexpr const char* nmIP4ConfigInterface = "org.freedesktop.NetworkManager.IP4Config";
inline constexpr const char* nmIP6ConfigInterface = "org.freedesktop.NetworkManager.IP6Config";
inline constexpr const char* nmDnsManagerPath = "/org/freedesktop/NetworkManager/DnsManager";
inline constexpr const char* nmDnsManagerInterface = "org.freedesktop.NetworkManager.DnsManager";

inline constexpr const char* resolvedService = "org.freedesktop.resolve1";
inline constexpr const char* resolvedPath = "/org/freedesktop/resolve1";
inline constexpr const char* resolvedManager = "org.freedesktop.resolve1.Manager";
inline constexpr const char* resolvedLink = "org.freedesktop.resolve1.Link";

void registerTypes();
// The system bus, or the bus at `address` (tests, CORVANE_DNS_BUS).
QDBusConnection systemBus(const std::string& address);

std::optional<QDBusMessage> call(const QDBusConnection& bus, const QString& service, const QString& path,
                                 const QString& interface, const QString& method,
                                 const QList<QVariant>& arguments = {});
std::optional<QVariant> property(const QDBusConnection& bus, const QString& service, const QString& path,
                                 const QString& interface, const QString& name);

// A variant's value with any D-Bus variant wrapping taken off.
QVariant unwrapped(const QVariant& value);
std::optional<std::string> text(const std::optional<QVariant>& value);
// An object path or a list of them; "/" names none.
std::vector<QDBusObjectPath> objectPaths(const std::optional<QVariant>& value);

// One of NetworkManager's active connections: its profile's UUID (never empty), its State (none
// when unreadable) and the interface of its first device that names one.
struct NMActiveConnection {
  QString path;
  std::string uuid;
  std::optional<std::uint32_t> state;
  std::optional<std::string> interface;
};
// In NetworkManager's order; connections without a UUID are left out.
std::vector<NMActiveConnection> nmActiveConnections(const QDBusConnection& bus);
// Every profile's settings (GetSettings), in ListConnections' order; those that cannot be read
// are left out, and none when the list itself cannot be.
std::vector<ConnectionSettings> nmProfileSettings(const QDBusConnection& bus);

struct ResolvedServer {
  // 0 for the global servers.
  int link = 0;
  std::string address;
};
// resolved's "DNS" of the Manager (a(iiay)) or of a link (a(iay), `link` given).
std::vector<ResolvedServer> resolvedServers(const QVariant& value, std::optional<int> link = std::nullopt);
std::optional<QString> resolvedLinkPath(const QDBusConnection& bus, int link);

}  // namespace corvane::dnsbus
