#include "corvane/app/dns/DNSResolver.hpp"

#include <algorithm>

#include "SystemBus.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/ResolvConfResolverSource.hpp"

namespace corvane {
namespace {

using namespace dnsbus;

bool isOn(const std::optional<QVariant>& setting) { return setting && setting->toString() == QStringLiteral("yes"); }

}  // namespace

std::optional<std::string> DNSResolver::configurationProfile(const DNSResolver& resolver, bool useTLS) {
  if (!useTLS) return std::nullopt;
  const auto text = resolveddropin::text(dropInFields(resolver));
  if (!text) return std::nullopt;
  return *text;
}

resolveddropin::Fields DNSResolver::dropInFields(const DNSResolver& resolver) {
  return {resolver.id, resolver.name, resolver.dotHost, resolver.addresses};
}

bool DNSResolver::systemdResolvedInUse(const std::filesystem::path& resolvConf) {
  const std::filesystem::path file =
      resolvConf.empty() ? ResolvConfResolverSource::filesFromEnvironment().resolvConf : resolvConf;
  const auto text = readFile(file);
  if (!text) return false;
  const std::vector<std::string> servers = resolvConfNameservers(*text);
  return std::any_of(servers.begin(), servers.end(), [](const std::string& server) {
    return server == systemdResolvedStubAddress || server == "127.0.0.54";
  });
}

bool DNSResolver::encryptedDNSInEffect(const std::string& busAddress) {
  registerTypes();
  const QDBusConnection bus = systemBus(busAddress);
  if (!bus.isConnected()) return false;
  if (isOn(property(bus, resolvedService, resolvedPath, resolvedManager, "DNSOverTLS"))) return true;
  // Each link resolved knows of: those with servers, and the machine's interfaces.
  if (const auto dns = property(bus, resolvedService, resolvedPath, resolvedManager, "DNS")) {
    std::vector<int> links;
    for (const ResolvedServer& server : resolvedServers(*dns))
      if (server.link != 0 && std::find(links.begin(), links.end(), server.link) == links.end())
        links.push_back(server.link);
    for (int link : links) {
      const std::optional<QString> path = resolvedLinkPath(bus, link);
      if (path && isOn(property(bus, resolvedService, *path, resolvedLink, "DNSOverTLS"))) return true;
    }
  }
  // NetworkManager: connection.dns-over-tls of each active profile, 2 meaning "yes".
  for (const QDBusObjectPath& active :
       objectPaths(property(bus, nmService, nmPath, nmInterface, "ActiveConnections"))) {
    for (const QDBusObjectPath& profile :
         objectPaths(property(bus, nmService, active.path(), nmActiveInterface, "Connection"))) {
      const auto got = call(bus, nmService, profile.path(), nmConnectionInterface, "GetSettings");
      if (!got || got->arguments().isEmpty()) continue;
      const ConnectionSettings settings = qdbus_cast<ConnectionSettings>(got->arguments().first());
      const QVariant value =
          unwrapped(settings.value(QStringLiteral("connection")).value(QStringLiteral("dns-over-tls")));
      if (value.isValid() && value.toInt() == 2) return true;
    }
  }
  return false;
}

}  // namespace corvane
