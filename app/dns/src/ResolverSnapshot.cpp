#include "corvane/app/dns/ResolverSnapshot.hpp"

#include <arpa/inet.h>
#include <net/if.h>

#include <QCollator>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "SystemBus.hpp"

namespace corvane {
namespace {

using namespace dnsbus;

// The servers a profile sets by hand: ipv4 "dns" (addresses in network order) or "dns-data"
// (texts, newer NetworkManager), then ipv6 "dns" (16 bytes each).
std::vector<std::string> profileServers(const ConnectionSettings& settings) {
  std::vector<std::string> servers;
  auto addUnique = [&](std::string text) {
    if (!text.empty() && std::find(servers.begin(), servers.end(), text) == servers.end())
      servers.push_back(std::move(text));
  };
  for (const char* family : {"ipv4", "ipv6"}) {
    const auto section = settings.find(QString::fromLatin1(family));
    if (section == settings.end()) continue;
    const QVariantMap& values = section.value();
    if (const auto data = values.find(QStringLiteral("dns-data")); data != values.end()) {
      for (const QString& text : unwrapped(data.value()).toStringList()) addUnique(text.toStdString());
    }
    const auto dns = values.find(QStringLiteral("dns"));
    if (dns == values.end()) continue;
    if (std::strcmp(family, "ipv4") == 0) {
      for (uint value : qdbus_cast<QList<uint>>(unwrapped(dns.value()))) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &value, text, sizeof text);
        addUnique(text);
      }
    } else {
      for (const QByteArray& bytes : qdbus_cast<QList<QByteArray>>(unwrapped(dns.value()))) {
        if (bytes.size() != 16) continue;
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, bytes.constData(), text, sizeof text);
        addUnique(text);
      }
    }
  }
  return servers;
}

struct ActiveConnection {
  std::string uuid;
  std::optional<std::string> interface;
};

std::optional<ResolverSnapshot> readNetworkManager(const QDBusConnection& bus) {
  const std::optional<QVariant> version = property(bus, nmService, nmPath, nmInterface, "Version");
  if (!version) return std::nullopt;
  ResolverSnapshot snapshot;

  // Active connections by path: their profile's UUID and the interface of their first device.
  std::map<QString, ActiveConnection> active;
  std::map<std::string, std::string> uuidByInterface;
  std::map<std::string, std::optional<std::string>> interfaceByUuid;
  for (const QDBusObjectPath& path : objectPaths(property(bus, nmService, nmPath, nmInterface, "ActiveConnections"))) {
    ActiveConnection connection;
    connection.uuid = text(property(bus, nmService, path.path(), nmActiveInterface, "Uuid")).value_or("");
    for (const QDBusObjectPath& device :
         objectPaths(property(bus, nmService, path.path(), nmActiveInterface, "Devices"))) {
      connection.interface = text(property(bus, nmService, device.path(), nmDeviceInterface, "Interface"));
      if (connection.interface) break;
    }
    if (connection.uuid.empty()) continue;
    if (connection.interface) uuidByInterface.emplace(*connection.interface, connection.uuid);
    interfaceByUuid.emplace(connection.uuid, connection.interface);
    active.emplace(path.path(), std::move(connection));
  }

  std::optional<std::string> primary;
  for (const QDBusObjectPath& path : objectPaths(property(bus, nmService, nmPath, nmInterface, "PrimaryConnection"))) {
    if (const auto found = active.find(path.path()); found != active.end()) primary = found->second.uuid;
  }

  const std::optional<QDBusMessage> listed =
      call(bus, nmService, nmSettingsPath, nmSettingsInterface, "ListConnections");
  if (listed && !listed->arguments().isEmpty()) {
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(listed->arguments().first())) {
      const std::optional<QDBusMessage> got = call(bus, nmService, path.path(), nmConnectionInterface, "GetSettings");
      if (!got || got->arguments().isEmpty()) continue;
      const ConnectionSettings settings = qdbus_cast<ConnectionSettings>(got->arguments().first());
      const QVariantMap connection = settings.value(QStringLiteral("connection"));
      NetworkServiceInfo service;
      service.id = connection.value(QStringLiteral("uuid")).toString().toStdString();
      if (service.id.empty()) continue;
      service.name = connection.value(QStringLiteral("id")).toString().toStdString();
      if (service.name.empty()) service.name = service.id;
      if (const auto running = interfaceByUuid.find(service.id); running != interfaceByUuid.end()) {
        service.enabled = true;
        service.interface = running->second;
      }
      if (!service.interface) {
        const QString named = connection.value(QStringLiteral("interface-name")).toString();
        if (!named.isEmpty()) service.interface = named.toStdString();
      }
      service.manualServers = profileServers(settings);
      snapshot.services.push_back(std::move(service));
    }
  }

  // What is in effect, per interface: NetworkManager lists IPv4 and IPv6 apart.
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>> serversByInterface;
  std::map<std::string, bool> vpnByInterface;
  if (const auto configuration = property(bus, nmService, nmDnsManagerPath, nmDnsManagerInterface, "Configuration")) {
    for (const QVariantMap& entry : qdbus_cast<QList<QVariantMap>>(*configuration)) {
      const std::string interface = unwrapped(entry.value(QStringLiteral("interface"))).toString().toStdString();
      const QStringList servers = unwrapped(entry.value(QStringLiteral("nameservers"))).toStringList();
      if (servers.isEmpty()) continue;
      if (!serversByInterface.contains(interface)) order.push_back(interface);
      auto& list = serversByInterface[interface];
      for (const QString& server : servers) {
        const std::string text = server.toStdString();
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
      }
      if (unwrapped(entry.value(QStringLiteral("vpn"))).toBool()) vpnByInterface[interface] = true;
    }
  }
  for (const std::string& interface : order) {
    InterfaceResolver resolver;
    const auto owner = uuidByInterface.find(interface);
    const NetworkServiceInfo* service = nullptr;
    if (owner != uuidByInterface.end()) {
      for (const NetworkServiceInfo& candidate : snapshot.services)
        if (candidate.id == owner->second) service = &candidate;
    }
    if (!interface.empty()) resolver.interface = interface;
    resolver.servers = serversByInterface[interface];
    if (service) {
      resolver.id = service->id;
      resolver.name = service->name;
      resolver.source =
          service->manualServers.empty() ? InterfaceResolver::Source::network : InterfaceResolver::Source::manual;
    } else {
      resolver.id = owner != uuidByInterface.end() ? owner->second : interface;
      resolver.name = interface.empty() ? "VPN" : interface;
      resolver.source = InterfaceResolver::Source::vpn;
    }
    resolver.isPrimary = primary && resolver.id == *primary;
    snapshot.inEffect.push_back(std::move(resolver));
  }
  return snapshot;
}

std::string linkName(int index) {
  char name[IF_NAMESIZE] = {};
  if (::if_indextoname(static_cast<unsigned>(index), name)) return name;
  return "Link " + std::to_string(index);
}

std::optional<ResolverSnapshot> readResolved(const QDBusConnection& bus) {
  const std::optional<QVariant> dns = property(bus, resolvedService, resolvedPath, resolvedManager, "DNS");
  if (!dns) return std::nullopt;
  ResolverSnapshot snapshot;
  std::map<int, std::vector<std::string>> byLink;
  for (const ResolvedServer& server : resolvedServers(*dns)) {
    if (server.link == 0) {
      snapshot.global.push_back(server.address);
    } else {
      byLink[server.link].push_back(server.address);
    }
  }
  std::set<int> links;
  for (const auto& [link, servers] : byLink) links.insert(link);
  if (struct if_nameindex* names = ::if_nameindex()) {
    for (struct if_nameindex* name = names; name->if_index != 0; ++name) {
      if (std::strcmp(name->if_name, "lo") != 0) links.insert(static_cast<int>(name->if_index));
    }
    ::if_freenameindex(names);
  }
  std::optional<int> primary;
  for (int link : links) {
    NetworkServiceInfo service;
    service.id = std::to_string(link);
    service.name = linkName(link);
    service.interface = service.name.starts_with("Link ") ? std::nullopt : std::optional(service.name);
    service.enabled = true;
    snapshot.services.push_back(service);
    const std::optional<QString> path = resolvedLinkPath(bus, link);
    if (!primary && path) {
      const auto defaultRoute = property(bus, resolvedService, *path, resolvedLink, "DefaultRoute");
      if (defaultRoute && defaultRoute->toBool()) primary = link;
    }
  }
  for (const auto& [link, servers] : byLink) {
    InterfaceResolver resolver;
    resolver.id = std::to_string(link);
    resolver.name = linkName(link);
    if (!resolver.name.starts_with("Link ")) resolver.interface = resolver.name;
    resolver.servers = servers;
    resolver.source = InterfaceResolver::Source::network;
    resolver.isPrimary = primary && *primary == link;
    snapshot.inEffect.push_back(std::move(resolver));
  }
  return snapshot;
}

}  // namespace

void ResolverSnapshot::order(std::vector<InterfaceResolver>& inEffect) {
  // The C locale compares code points only; names then follow the common (English) order.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  collator.setNumericMode(true);
  std::stable_sort(inEffect.begin(), inEffect.end(), [&](const InterfaceResolver& a, const InterfaceResolver& b) {
    if (a.isPrimary != b.isPrimary) return a.isPrimary;
    return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
  });
}

ResolverSnapshot ResolverSnapshot::read(const Sources& sources) {
  registerTypes();
  const QDBusConnection bus = systemBus(sources.busAddress);
  std::optional<ResolverSnapshot> snapshot;
  if (bus.isConnected()) {
    snapshot = readNetworkManager(bus);
    if (snapshot) {
      // NetworkManager keeps no global list; resolved's, when it runs beside it.
      if (const auto dns = property(bus, resolvedService, resolvedPath, resolvedManager, "DNS")) {
        for (const ResolvedServer& server : resolvedServers(*dns))
          if (server.link == 0) snapshot->global.push_back(server.address);
      }
    } else {
      snapshot = readResolved(bus);
    }
  }
  if (!snapshot) {
    snapshot = ResolverSnapshot{};
    if (sources.resolvConf) {
      std::vector<std::string> list;
      for (const std::string& entry : sources.resolvConf->resolverAddressTexts()) {
        for (const std::string& server : normalizedResolverAddresses({entry}))
          if (std::find(list.begin(), list.end(), server) == list.end()) list.push_back(server);
      }
      // One list serves the whole computer; the helper takes any identifier for it.
      NetworkServiceInfo service{"0", "This computer", std::nullopt, true, {}};
      snapshot->services.push_back(service);
      if (!list.empty()) {
        snapshot->inEffect.push_back(
            {"0", "This computer", std::nullopt, list, InterfaceResolver::Source::network, true});
        snapshot->global = list;
      }
    }
  }
  order(snapshot->inEffect);
  return std::move(*snapshot);
}

}  // namespace corvane
