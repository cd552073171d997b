#include "corvane/throttlehelper/ThrottleRuleset.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace corvane {
namespace {

struct Address {
  ThrottleRuleset::Family family = ThrottleRuleset::Family::ipv4;
  std::array<std::uint8_t, 16> bytes{};
  int prefix = 32;
};

std::optional<Address> parseAddress(const std::string& text) {
  std::string host = text;
  std::optional<int> prefix;
  if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
    host = text.substr(0, slash);
    const std::string digits = text.substr(slash + 1);
    int value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    prefix = value;
  }
  Address address;
  if (::inet_pton(AF_INET, host.c_str(), address.bytes.data()) == 1) {
    address.family = ThrottleRuleset::Family::ipv4;
    address.prefix = prefix.value_or(32);
    if (address.prefix < 0 || address.prefix > 32) return std::nullopt;
    return address;
  }
  if (::inet_pton(AF_INET6, host.c_str(), address.bytes.data()) == 1) {
    address.family = ThrottleRuleset::Family::ipv6;
    address.prefix = prefix.value_or(128);
    if (address.prefix < 0 || address.prefix > 128) return std::nullopt;
    return address;
  }
  return std::nullopt;
}

std::uint32_t prefixMask(int bits) {
  if (bits <= 0) return 0;
  if (bits >= 32) return 0xffffffffu;
  return ~((1u << (32 - bits)) - 1u);
}

// The address words and, when given, the port, at their places in the IP header: the source for
// arriving packets, the destination for leaving ones. Ports sit right after a header without
// options (IPv4) or extension headers (IPv6), as the kernel's u32 keys see them.
std::vector<ThrottleRuleset::Key> keysFor(const Address& address, std::optional<std::uint16_t> port,
                                          ThrottleRuleset::Direction direction) {
  using D = ThrottleRuleset::Direction;
  const bool leaving = direction == D::leaving;
  std::vector<ThrottleRuleset::Key> keys;
  const int words = address.family == ThrottleRuleset::Family::ipv4 ? 1 : 4;
  const int addressOffset = address.family == ThrottleRuleset::Family::ipv4 ? (leaving ? 16 : 12) : (leaving ? 24 : 8);
  for (int word = 0; word < words; ++word) {
    const int bits = std::clamp(address.prefix - 32 * word, 0, 32);
    if (bits == 0) break;
    std::uint32_t value = 0;
    std::memcpy(&value, address.bytes.data() + 4 * word, 4);
    const std::uint32_t mask = prefixMask(bits);
    keys.push_back({ntohl(value) & mask, mask, addressOffset + 4 * word});
  }
  if (port) {
    const int transport = address.family == ThrottleRuleset::Family::ipv4 ? 20 : 40;
    // Source port in the upper half of the transport header's first word, destination below.
    keys.push_back(leaving ? ThrottleRuleset::Key{std::uint32_t{*port}, 0x0000ffffu, transport}
                           : ThrottleRuleset::Key{std::uint32_t{*port} << 16, 0xffff0000u, transport});
  }
  return keys;
}

std::uint16_t priorityOf(ThrottleRuleset::Family family) {
  return family == ThrottleRuleset::Family::ipv4 ? ThrottleRuleset::ipv4FilterPriority
                                                 : ThrottleRuleset::ipv6FilterPriority;
}

bool endpointBefore(const ThrottleEndpoint& a, const ThrottleEndpoint& b) {
  if (a.address != b.address) return a.address < b.address;
  return a.port.value_or(0) < b.port.value_or(0);
}

}  // namespace

std::expected<ThrottleRuleset, std::string> ThrottleRuleset::make(const ThrottlePlan& plan) {
  if (!plan.needsShaping()) return ThrottleRuleset{};
  ThrottleRuleset ruleset;
  ruleset.empty = false;
  std::vector<Filter> arriving;
  std::uint32_t nextClass = firstProgramClass;
  for (const ThrottleTarget& target : plan.targets) {
    if (target.bitsPerSecond < lowestShapedBitsPerSecond || target.endpoints.empty()) continue;
    if (nextClass > lastProgramClass) break;
    const auto minor = static_cast<std::uint16_t>(nextClass);
    ruleset.classes.push_back({minor, target.bitsPerSecond});
    std::vector<ThrottleEndpoint> endpoints = target.endpoints;
    std::ranges::stable_sort(endpoints, endpointBefore);
    for (const ThrottleEndpoint& endpoint : endpoints) {
      const std::optional<Address> address = parseAddress(endpoint.address);
      if (!address) return std::unexpected("\"" + endpoint.address + "\" is not an IP address.");
      ruleset.filters.push_back(
          {Direction::leaving, address->family, keysFor(*address, endpoint.port, Direction::leaving), minor, 0});
      arriving.push_back(
          {Direction::arriving, address->family, keysFor(*address, endpoint.port, Direction::arriving), minor, 0});
    }
    ++nextClass;
  }
  if (plan.capBitsPerSecond && *plan.capBitsPerSecond >= lowestShapedBitsPerSecond) {
    ruleset.classes.push_back({capClass, *plan.capBitsPerSecond});
    ruleset.defaultClass = capClass;
  }
  // One u32 list per family (a priority holds one protocol), in which the kernel tries the
  // filters in the order they were added.
  for (Filter& filter : ruleset.filters) filter.priority = priorityOf(filter.family);
  for (Filter& filter : arriving) filter.priority = priorityOf(filter.family);
  ruleset.filters.insert(ruleset.filters.end(), arriving.begin(), arriving.end());
  return ruleset;
}

}  // namespace corvane
