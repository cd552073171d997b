#include "corvane/app/dns/PrimaryNetwork.hpp"

#include <QDBusObjectPath>

#include "SystemBus.hpp"

namespace corvane {
namespace {

using namespace dnsbus;

// NMDeviceType.
constexpr std::uint32_t deviceEthernet = 1;
constexpr std::uint32_t deviceWifi = 2;

// NM80211ApFlags and NM80211ApSecurityFlags.
constexpr std::uint32_t apPrivacy = 0x1;
constexpr std::uint32_t keyPSK = 0x100;
constexpr std::uint32_t key8021X = 0x200;
constexpr std::uint32_t keySAE = 0x400;
constexpr std::uint32_t keyOWE = 0x800;
constexpr std::uint32_t keyOWETransition = 0x1000;
constexpr std::uint32_t keySuiteB192 = 0x2000;

std::optional<std::uint32_t> number(const std::optional<QVariant>& value) {
  if (!value) return std::nullopt;
  bool ok = false;
  const std::uint32_t n = value->toUInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}

std::optional<QString> firstPath(const std::optional<QVariant>& value) {
  const std::vector<QDBusObjectPath> paths = objectPaths(value);
  if (paths.empty()) return std::nullopt;
  return paths.front().path();
}

// The key-mgmt of the profile at `path`: none inside for a profile without Wi-Fi security; none
// at all when the profile could not be read.
std::optional<std::optional<std::string>> profileKeyManagement(const QDBusConnection& bus, const QString& path) {
  const auto got = call(bus, nmService, path, nmConnectionInterface, "GetSettings");
  if (!got || got->arguments().isEmpty()) return std::nullopt;
  const ConnectionSettings settings = qdbus_cast<ConnectionSettings>(got->arguments().first());
  const auto security = settings.find(QStringLiteral("802-11-wireless-security"));
  if (security == settings.end()) return std::optional<std::string>();
  const QString keyManagement = unwrapped(security->value(QStringLiteral("key-mgmt"))).toString();
  if (keyManagement.isEmpty()) return std::optional<std::string>();
  return std::optional<std::string>(keyManagement.toStdString());
}

}  // namespace

WiFiSecurity NetworkManagerPrimary::securityOfAccessPoint(const AccessPointFlags& ap) {
  const std::uint32_t offered = ap.wpa | ap.rsn;
  if ((offered & (key8021X | keySuiteB192)) != 0) return WiFiSecurity::enterprise;
  if ((ap.rsn & keyPSK) != 0) return WiFiSecurity::wpa2;
  if ((ap.wpa & keyPSK) != 0) return WiFiSecurity::wpa;
  if ((ap.rsn & keySAE) != 0) return WiFiSecurity::wpa3;
  // An OWE transition network is open beside its encrypted twin.
  if ((ap.rsn & keyOWETransition) != 0) return WiFiSecurity::open;
  if ((ap.rsn & keyOWE) != 0) return WiFiSecurity::owe;
  return (ap.flags & apPrivacy) != 0 ? WiFiSecurity::wep : WiFiSecurity::open;
}

std::optional<WiFiSecurity> NetworkManagerPrimary::securityOf(
    std::optional<std::optional<std::string>> profileKeyManagement, std::optional<AccessPointFlags> accessPoint) {
  if (profileKeyManagement) {
    if (!*profileKeyManagement) return WiFiSecurity::open;
    const std::string& keyManagement = **profileKeyManagement;
    if (keyManagement == "none" || keyManagement == "ieee8021x") return WiFiSecurity::wep;
    if (keyManagement == "wpa-psk") {
      const bool onlyWPA = accessPoint && accessPoint->rsn == 0 && (accessPoint->wpa & keyPSK) != 0;
      return onlyWPA ? WiFiSecurity::wpa : WiFiSecurity::wpa2;
    }
    if (keyManagement == "sae") return WiFiSecurity::wpa3;
    if (keyManagement == "wpa-eap" || keyManagement == "wpa-eap-suite-b-192") return WiFiSecurity::enterprise;
    if (keyManagement == "owe") return WiFiSecurity::owe;
  }
  if (accessPoint) return securityOfAccessPoint(*accessPoint);
  return std::nullopt;
}

std::optional<NetworkManagerPrimary> NetworkManagerPrimary::read(const std::string& busAddress) {
  registerTypes();
  const QDBusConnection bus = systemBus(busAddress);
  const auto state = number(property(bus, nmService, nmPath, nmInterface, "State"));
  if (!state) return std::nullopt;
  NetworkManagerPrimary reading;
  reading.state = *state;
  const auto active = firstPath(property(bus, nmService, nmPath, nmInterface, "PrimaryConnection"));
  if (!active) return reading;
  const auto device = firstPath(property(bus, nmService, *active, nmActiveInterface, "Devices"));
  if (!device) return reading;

  PrimaryNetwork network;
  const auto type = number(property(bus, nmService, *device, nmDeviceInterface, "DeviceType"));
  network.medium = type == deviceWifi       ? PrimaryMedium::wifi
                   : type == deviceEthernet ? PrimaryMedium::wired
                                            : PrimaryMedium::other;
  network.interface = text(property(bus, nmService, *device, nmDeviceInterface, "Interface")).value_or("");
  const std::pair<const char*, const char*> configs[] = {{"Ip4Config", nmIP4ConfigInterface},
                                                         {"Ip6Config", nmIP6ConfigInterface}};
  for (const auto& [name, interface] : configs) {
    const auto config = firstPath(property(bus, nmService, *device, nmDeviceInterface, name));
    if (!config) continue;
    if (auto gateway = text(property(bus, nmService, *config, interface, "Gateway"))) {
      network.gateways.push_back(std::move(*gateway));
    }
  }

  if (network.medium == PrimaryMedium::wifi) {
    // The device's access point in use; the active connection's specific object names it too.
    auto accessPointPath = firstPath(property(bus, nmService, *device, nmWirelessInterface, "ActiveAccessPoint"));
    if (!accessPointPath)
      accessPointPath = firstPath(property(bus, nmService, *active, nmActiveInterface, "SpecificObject"));
    std::optional<AccessPointFlags> accessPoint;
    if (accessPointPath) {
      const auto flags = number(property(bus, nmService, *accessPointPath, nmAccessPointInterface, "Flags"));
      const auto wpa = number(property(bus, nmService, *accessPointPath, nmAccessPointInterface, "WpaFlags"));
      const auto rsn = number(property(bus, nmService, *accessPointPath, nmAccessPointInterface, "RsnFlags"));
      if (flags || wpa || rsn) accessPoint = AccessPointFlags{flags.value_or(0), wpa.value_or(0), rsn.value_or(0)};
    }
    std::optional<std::optional<std::string>> keyManagement;
    if (const auto profile = firstPath(property(bus, nmService, *active, nmActiveInterface, "Connection"))) {
      keyManagement = profileKeyManagement(bus, *profile);
    }
    network.security = securityOf(keyManagement, accessPoint);
  }
  reading.primary = std::move(network);
  return reading;
}

}  // namespace corvane
