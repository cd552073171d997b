#pragma once
// The network this computer reaches the internet through, as NetworkManager says: the first
// device of its PrimaryConnection (DeviceType, Interface), the gateways of that device's IPv4 and
// IPv6 configurations, and for a Wi-Fi device the security of the access point in use (Flags,
// WpaFlags, RsnFlags) with the key management of the profile it joined with. The Wi-Fi guard
// tells networks apart by it. No NetworkManager, no reading. Blocks on the bus; the caller's
// thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/interfaces/InterfaceReading.hpp"

namespace corvane {

enum class PrimaryMedium { wifi, wired, other };

struct PrimaryNetwork {
  PrimaryMedium medium = PrimaryMedium::other;
  // Empty when the device has no name.
  std::string interface;
  // The IPv4 gateway, then the IPv6 one; only those set.
  std::vector<std::string> gateways;
  // Wi-Fi only, and only when the access point or the profile could be read.
  std::optional<WiFiSecurity> security;

  bool operator==(const PrimaryNetwork&) const = default;
};

// An access point's properties as NetworkManager gives them (NM80211ApFlags, NM80211ApSecurityFlags).
struct AccessPointFlags {
  std::uint32_t flags = 0;
  std::uint32_t wpa = 0;
  std::uint32_t rsn = 0;
  bool operator==(const AccessPointFlags&) const = default;
};

struct NetworkManagerPrimary {
  // NetworkManager's State.
  std::uint32_t state = 0;
  // None while NetworkManager has no primary connection.
  std::optional<PrimaryNetwork> primary;

  // `busAddress` empty: the system bus. None when NetworkManager does not answer.
  static std::optional<NetworkManagerPrimary> read(const std::string& busAddress);

  // What the access point asks of a joining station, the weakest way in where it offers several.
  static WiFiSecurity securityOfAccessPoint(const AccessPointFlags& accessPoint);
  // The profile's 802-11-wireless-security key-mgmt decides (no such setting: open; "none" and
  // "ieee8021x": WEP; "wpa-psk": WPA2, or WPA when the access point offers only WPA; "sae",
  // "wpa-eap", "wpa-eap-suite-b-192", "owe"); a key management it does not name, or no profile,
  // leaves it to the access point. None when neither was read.
  static std::optional<WiFiSecurity> securityOf(std::optional<std::optional<std::string>> profileKeyManagement,
                                                std::optional<AccessPointFlags> accessPoint);

  bool operator==(const NetworkManagerPrimary&) const = default;
};

}  // namespace corvane
