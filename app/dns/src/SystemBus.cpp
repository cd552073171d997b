#include "SystemBus.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <QDBusMetaType>

namespace corvane::dnsbus {
namespace {

constexpr int timeLimitMilliseconds = 2000;

std::optional<std::string> addressText(int family, const QByteArray& bytes) {
  char text[INET6_ADDRSTRLEN] = {};
  if (family == AF_INET && bytes.size() == 4 && ::inet_ntop(AF_INET, bytes.constData(), text, sizeof text))
    return std::string(text);
  if (family == AF_INET6 && bytes.size() == 16 && ::inet_ntop(AF_INET6, bytes.constData(), text, sizeof text))
    return std::string(text);
  return std::nullopt;
}

}  // namespace

void registerTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<ConnectionSettings>();
    qDBusRegisterMetaType<QList<QVariantMap>>();
    return true;
  }();
  (void)registered;
}

QDBusConnection systemBus(const std::string& address) {
  if (address.empty()) return QDBusConnection::systemBus();
  const QString text = QString::fromStdString(address);
  return QDBusConnection::connectToBus(text, QStringLiteral("corvane.dns ") + text);
}

std::optional<QDBusMessage> call(const QDBusConnection& bus, const QString& service, const QString& path,
                                 const QString& interface, const QString& method, const QList<QVariant>& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  QDBusMessage reply = bus.call(message, QDBus::Block, timeLimitMilliseconds);
  if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  return reply;
}

std::optional<QVariant> property(const QDBusConnection& bus, const QString& service, const QString& path,
                                 const QString& interface, const QString& name) {
  const auto reply = call(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                          {interface, name});
  if (!reply || reply->arguments().isEmpty()) return std::nullopt;
  return unwrapped(reply->arguments().first());
}

QVariant unwrapped(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QDBusVariant>()) return value.value<QDBusVariant>().variant();
  return value;
}

std::optional<std::string> text(const std::optional<QVariant>& value) {
  if (!value) return std::nullopt;
  const QString string = value->toString();
  if (string.isEmpty()) return std::nullopt;
  return string.toStdString();
}

std::vector<QDBusObjectPath> objectPaths(const std::optional<QVariant>& value) {
  std::vector<QDBusObjectPath> out;
  if (!value) return out;
  if (value->metaType() == QMetaType::fromType<QDBusObjectPath>()) {
    const QDBusObjectPath path = value->value<QDBusObjectPath>();
    if (path.path() != QStringLiteral("/")) out.push_back(path);
    return out;
  }
  for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(*value))
    if (path.path() != QStringLiteral("/")) out.push_back(path);
  return out;
}

std::vector<NMActiveConnection> nmActiveConnections(const QDBusConnection& bus) {
  std::vector<NMActiveConnection> out;
  for (const QDBusObjectPath& path : objectPaths(property(bus, nmService, nmPath, nmInterface, "ActiveConnections"))) {
    NMActiveConnection connection;
    connection.path = path.path();
    connection.uuid = text(property(bus, nmService, path.path(), nmActiveInterface, "Uuid")).value_or("");
    if (connection.uuid.empty()) continue;
    if (const auto state = property(bus, nmService, path.path(), nmActiveInterface, "State"))
      connection.state = state->toUInt();
    for (const QDBusObjectPath& device :
         objectPaths(property(bus, nmService, path.path(), nmActiveInterface, "Devices"))) {
      connection.interface = text(property(bus, nmService, device.path(), nmDeviceInterface, "Interface"));
      if (connection.interface) break;
    }
    out.push_back(std::move(connection));
  }
  return out;
}

std::vector<ConnectionSettings> nmProfileSettings(const QDBusConnection& bus) {
  std::vector<ConnectionSettings> out;
  const std::optional<QDBusMessage> listed =
      call(bus, nmService, nmSettingsPath, nmSettingsInterface, "ListConnections");
  if (!listed || listed->arguments().isEmpty()) return out;
  for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(listed->arguments().first())) {
    const std::optional<QDBusMessage> got = call(bus, nmService, path.path(), nmConnectionInterface, "GetSettings");
    if (!got || got->arguments().isEmpty()) continue;
    out.push_back(qdbus_cast<ConnectionSettings>(got->arguments().first()));
  }
  return out;
}

std::vector<ResolvedServer> resolvedServers(const QVariant& value, std::optional<int> link) {
  std::vector<ResolvedServer> out;
  if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return out;
  const QDBusArgument argument = value.value<QDBusArgument>();
  if (argument.currentType() != QDBusArgument::ArrayType) return out;
  argument.beginArray();
  while (!argument.atEnd()) {
    int index = link.value_or(0);
    int family = 0;
    QByteArray bytes;
    argument.beginStructure();
    if (!link) argument >> index;
    argument >> family >> bytes;
    argument.endStructure();
    if (auto address = addressText(family, bytes)) out.push_back({index, std::move(*address)});
  }
  argument.endArray();
  return out;
}

std::optional<QString> resolvedLinkPath(const QDBusConnection& bus, int link) {
  const auto reply = call(bus, QString::fromLatin1(resolvedService), QString::fromLatin1(resolvedPath),
                          QString::fromLatin1(resolvedManager), QStringLiteral("GetLink"), {QVariant(link)});
  if (!reply || reply->arguments().isEmpty()) return std::nullopt;
  return reply->arguments().first().value<QDBusObjectPath>().path();
}

}  // namespace corvane::dnsbus
