#include "corvane/app/dns/VPNProfiles.hpp"

#include <arpa/inet.h>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <algorithm>
#include <map>

#include "SystemBus.hpp"

namespace corvane {
namespace {

using namespace dnsbus;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isIPv6(std::string_view text) {
  const std::string copy(text);
  in6_addr address{};
  return ::inet_pton(AF_INET6, copy.c_str(), &address) == 1;
}

void addUnique(std::vector<std::string>& list, std::string text) {
  if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

struct Active {
  bool activated = false;
  std::optional<std::string> interface;
};

std::vector<std::string> profileServers(const ConnectionSettings& settings, std::string_view type) {
  std::vector<std::string> servers;
  if (type == "wireguard") {
    const QVariant peers = unwrapped(settings.value(QStringLiteral("wireguard")).value(QStringLiteral("peers")));
    for (const QVariantMap& peer : qdbus_cast<QList<QVariantMap>>(peers)) {
      const std::string endpoint = unwrapped(peer.value(QStringLiteral("endpoint"))).toString().toStdString();
      if (auto host = VPNProfiles::endpointHost(endpoint)) addUnique(servers, std::move(*host));
    }
    return servers;
  }
  const QVariant data = unwrapped(settings.value(QStringLiteral("vpn")).value(QStringLiteral("data")));
  const auto values = qdbus_cast<QMap<QString, QString>>(data);
  for (const char* key : {"remote", "gateway"}) {
    for (std::string& host : VPNProfiles::serverHosts(values.value(QString::fromLatin1(key)).toStdString()))
      addUnique(servers, std::move(host));
  }
  return servers;
}

}  // namespace

std::optional<std::string> VPNProfiles::endpointHost(std::string_view endpoint) {
  endpoint = trimmed(endpoint);
  if (endpoint.empty()) return std::nullopt;
  if (endpoint.front() == '[') {
    const auto close = endpoint.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    return std::string(endpoint.substr(1, close - 1));
  }
  if (isIPv6(endpoint)) return std::string(endpoint);
  const std::string_view host = endpoint.substr(0, endpoint.find(':'));
  if (host.empty()) return std::nullopt;
  return std::string(host);
}

std::vector<std::string> VPNProfiles::serverHosts(std::string_view value) {
  std::vector<std::string> hosts;
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view item = trimmed(value.substr(0, comma));
    value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    item = item.substr(0, item.find_first_of(" \t"));
    if (const auto scheme = item.find("://"); scheme != std::string_view::npos) {
      item = item.substr(scheme + 3);
      item = item.substr(0, item.find_first_of("/?#"));
      if (const auto at = item.rfind('@'); at != std::string_view::npos) item = item.substr(at + 1);
    }
    if (auto host = endpointHost(item)) addUnique(hosts, std::move(*host));
  }
  return hosts;
}

std::optional<VPNProfiles> VPNProfiles::read(const std::string& busAddress) {
  registerTypes();
  const QDBusConnection bus = systemBus(busAddress);
  const std::optional<QVariant> state = property(bus, nmService, nmPath, nmInterface, "State");
  if (!state) return std::nullopt;
  VPNProfiles reading;
  reading.state = state->toUInt();

  // Active connections by profile UUID; a profile may be activating or deactivating, which is
  // not connected.
  std::map<std::string, Active> active;
  for (const QDBusObjectPath& path : objectPaths(property(bus, nmService, nmPath, nmInterface, "ActiveConnections"))) {
    const std::string uuid = text(property(bus, nmService, path.path(), nmActiveInterface, "Uuid")).value_or("");
    if (uuid.empty()) continue;
    Active entry;
    const auto activeState = property(bus, nmService, path.path(), nmActiveInterface, "State");
    entry.activated = activeState && activeState->toUInt() == activeConnectionActivated;
    for (const QDBusObjectPath& device :
         objectPaths(property(bus, nmService, path.path(), nmActiveInterface, "Devices"))) {
      entry.interface = text(property(bus, nmService, device.path(), nmDeviceInterface, "Interface"));
      if (entry.interface) break;
    }
    Active& kept = active[uuid];
    if (!kept.activated) kept = std::move(entry);
  }

  const std::optional<QDBusMessage> listed =
      call(bus, nmService, nmSettingsPath, nmSettingsInterface, "ListConnections");
  if (!listed || listed->arguments().isEmpty()) return reading;
  for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(listed->arguments().first())) {
    const std::optional<QDBusMessage> got = call(bus, nmService, path.path(), nmConnectionInterface, "GetSettings");
    if (!got || got->arguments().isEmpty()) continue;
    const ConnectionSettings settings = qdbus_cast<ConnectionSettings>(got->arguments().first());
    const QVariantMap connection = settings.value(QStringLiteral("connection"));
    const std::string type = unwrapped(connection.value(QStringLiteral("type"))).toString().toStdString();
    if (type != "vpn" && type != "wireguard") continue;
    VPNProfile profile;
    profile.uuid = unwrapped(connection.value(QStringLiteral("uuid"))).toString().toStdString();
    if (profile.uuid.empty()) continue;
    profile.name = unwrapped(connection.value(QStringLiteral("id"))).toString().toStdString();
    if (profile.name.empty()) profile.name = profile.uuid;
    profile.service = type == "wireguard"
                          ? type
                          : unwrapped(settings.value(QStringLiteral("vpn")).value(QStringLiteral("service-type")))
                                .toString()
                                .toStdString();
    // A VPN profile without its plugin's name cannot be brought up: not one NetworkManager runs.
    if (profile.service.empty()) continue;
    profile.servers = profileServers(settings, type);
    if (const auto found = active.find(profile.uuid); found != active.end() && found->second.activated) {
      profile.connected = true;
      profile.interface = found->second.interface;
    }
    reading.profiles.push_back(std::move(profile));
  }
  return reading;
}

}  // namespace corvane
