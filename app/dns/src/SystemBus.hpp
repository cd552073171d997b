#pragma once
// Small reads over the system bus for the resolver snapshot and the encrypted-DNS reader: one
// property, one call, with a short time limit, none when the peer does not answer.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QMap>
#include <QVariant>
#include <optional>
#include <string>
#include <vector>

namespace corvane::dnsbus {

using ConnectionSettings = QMap<QString, QVariantMap>;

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

struct ResolvedServer {
  // 0 for the global servers.
  int link = 0;
  std::string address;
};
// resolved's "DNS" of the Manager (a(iiay)) or of a link (a(iay), `link` given).
std::vector<ResolvedServer> resolvedServers(const QVariant& value, std::optional<int> link = std::nullopt);
std::optional<QString> resolvedLinkPath(const QDBusConnection& bus, int link);

}  // namespace corvane::dnsbus
