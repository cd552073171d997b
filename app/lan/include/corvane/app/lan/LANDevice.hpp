#pragma once
// The records of the local network's devices: a remembered device (identified by its hardware
// address), one device as one reading saw it, and the kind guessed from what it tells about
// itself; with the rules every part of the LAN area relies on (creating and merging from a
// reading, list order, display name, search, grouping). Plain values and pure functions.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

class OUIDatabase;

enum class LANDeviceKind : std::uint8_t {
  router,
  computer,
  phone,
  tablet,
  watch,
  tv,
  speaker,
  printer,
  nas,
  console,
  iot,
  unknown
};

std::string_view text(LANDeviceKind kind);
std::optional<LANDeviceKind> lanDeviceKindNamed(std::string_view text);
// "Router", "TV or media", ...
std::string_view label(LANDeviceKind kind);
// The symbol the views draw for the kind.
std::string_view symbolName(LANDeviceKind kind);

// The kind of a device: the gateway is a router; then its services, its names (host name first),
// its maker decide, the first group that matches in each. `maker` none or empty: no maker.
LANDeviceKind guessLANDeviceKind(bool isGateway, const std::vector<std::string>& services,
                                 const std::vector<std::string>& names, const std::optional<std::string>& maker);

// One device as one reading saw it.
struct LANScanResult {
  std::string mac;
  std::string ip;
  std::optional<std::string> interface;
  std::optional<std::string> hostname;
  std::optional<std::string> dnsName;
  std::vector<std::string> services;  // sorted
  bool isGateway = false;

  bool operator==(const LANScanResult&) const = default;
};

struct LANDevice {
  std::string mac;
  std::string ip;
  std::optional<std::string> hostname;  // announced over mDNS, typically "name.local"
  std::optional<std::string> dnsName;   // the reverse-DNS name of ip
  std::optional<std::string> interface;
  std::vector<std::string> services;  // mDNS service types, sorted
  bool isGateway = false;
  Date firstSeen;
  Date lastSeen;

  bool operator==(const LANDevice&) const = default;

  const std::string& id() const { return mac; }

  // A new device from a reading's result.
  static LANDevice fromResult(const LANScanResult& result, Date seenAt);
  // Takes a later reading of the same device; true when its names or services changed.
  bool merge(const LANScanResult& result, Date seenAt);

  // The host name without its trailing "." and ".local", else the DNS name, else the address.
  std::string displayName() const;
  // The address is locally administered (a rotating private address): it names no maker.
  bool hasPrivateAddress() const;
  LANDeviceKind kind(const OUIDatabase& makers) const;
  // Whether the device passes the search text typed above the list.
  bool matches(std::string_view query, const OUIDatabase& makers) const;

  // Gateways first, then by address (those that are no dotted quad first); stable.
  static bool listOrder(const LANDevice& first, const LANDevice& second);
  // The sort key of an address text: 0 unless it has exactly four decimal parts.
  static std::uint32_t ipv4Value(std::string_view ip);
  // The devices that pass `query`, split into those whose id is in `newIDs` and the rest.
  static std::pair<std::vector<LANDevice>, std::vector<LANDevice>> split(const std::vector<LANDevice>& devices,
                                                                         const std::set<std::string>& newIDs,
                                                                         std::string_view query,
                                                                         const OUIDatabase& makers);
  // A service type's short form: "_airplay._tcp." is "airplay"; other forms stay as they are.
  static std::string serviceName(const std::string& service);
  // The interface most of the devices name (the first in order on a tie); none when none names one.
  static std::optional<std::string> commonInterface(const std::vector<LANDevice>& devices);
};

template <>
struct json::Codec<LANDevice> {
  static Value write(const LANDevice& device, DateForm form);
  static LANDevice read(const Reader& reader, DateForm form);
};

// Whether a scan sends its probes (a datagram to each on-link address, name queries to the
// gateway) or reads the kernel's neighbour table alone. The probes go out only where the filter
// said at check-in that it lets them pass unasked: elsewhere each would be a prompt about Corvane
// itself, and a hundred of them would fill the owner's prompts.
enum class LANProbing : std::uint8_t {
  sent,
  withheldByFilter,  // the filter said it cannot (its kernel connect record does not run here)
  withheldUnknown,   // no check-in answer says so yet (the filter not reached, or an older one)
};

}  // namespace corvane
