#pragma once
// One reading of a network interface: its kernel counters, flags, MTU and addresses, what kind of
// link it is, and for a Wi-Fi radio the details of the network it is on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class InterfaceKind { wifi, ethernet, vpn, loopback, other };

// "wifi", "ethernet", "vpn", "loopback", "other".
std::string_view rawValue(InterfaceKind kind);
// The kind of exactly one of those texts (letter case counts); nothing for any other.
std::optional<InterfaceKind> interfaceKindFromRaw(std::string_view text);

// How a Wi-Fi network protects what is sent over it: open (nothing), WEP (broken), WPA, WPA2 or
// WPA3 with a shared password, Enterprise (802.1X logins) or Enhanced Open (OWE: encrypted, but
// anyone may join).
enum class WiFiSecurity { open, wep, wpa, wpa2, wpa3, enterprise, owe };

struct WiFiInfo {
  std::optional<std::string> ssid;  // none while the radio is not associated
  int rssi = 0;                     // dBm; 0 while not associated
  int noise = 0;                    // dBm
  double txRate = 0;                // Mbit/s
  int channel = 0;                  // 0 when no channel is known
  std::string band;                 // "2.4 GHz", "5 GHz", "6 GHz" or empty
  int width = 0;                    // MHz: 20, 40, 80, 160, else 0

  bool operator==(const WiFiInfo&) const = default;
};

struct InterfaceReading {
  std::string name;
  InterfaceKind kind = InterfaceKind::other;
  bool isUp = false;  // both up and running
  int mtu = 0;
  std::vector<std::string> addresses;  // numeric IPv4 and IPv6, no zone suffix, in the kernel's order
  std::uint64_t bytesIn = 0, bytesOut = 0;
  std::uint64_t packetsIn = 0, packetsOut = 0;
  std::uint64_t errorsIn = 0, errorsOut = 0;
  std::uint64_t drops = 0;  // received packets dropped
  std::optional<WiFiInfo> wifi;

  bool operator==(const InterfaceReading&) const = default;
};

}  // namespace corvane
