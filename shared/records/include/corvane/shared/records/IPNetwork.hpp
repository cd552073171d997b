#pragma once
// An address block: the address it was written with and a prefix length (address/prefix).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {

class IPNetwork {
 public:
  // The address text parsed with IPAddress::parse and the prefix checked against its family
  // (0...32 or 0...128). An IPv4-mapped base with a prefix of 96 or more becomes the IPv4
  // network of its low 32 bits with prefix - 96; with a smaller prefix it stays IPv6.
  static std::optional<IPNetwork> make(std::string_view address, std::int64_t prefix);
  static std::optional<IPNetwork> make(IPAddress base, std::int64_t prefix);

  // "address/prefix": exactly one "/", a prefix of one to three ASCII digits. Nothing is trimmed.
  static std::optional<IPNetwork> parse(std::string_view cidr);

  const IPAddress& base() const { return base_; }
  std::int64_t prefix() const { return prefix_; }

  // Whether `address` shares the first `prefix` bits of `base`. An IPv6 network tests an IPv4
  // address in its mapped form; an IPv4 network never contains an IPv6 address, mapped or not
  // (callers unmap first).
  bool contains(const IPAddress& address) const noexcept;

  // "base/prefix" with the base as written (bits after the prefix kept).
  std::string description() const;

  // 10.1.2.3/8 and 10.0.0.0/8 hold the same addresses but are different values.
  bool operator==(const IPNetwork&) const = default;

 private:
  IPNetwork(IPAddress base, std::int64_t prefix) : base_(base), prefix_(prefix) {}

  IPAddress base_;
  std::int64_t prefix_;
};

}  // namespace corvane

template <>
struct std::hash<corvane::IPNetwork> {
  std::size_t operator()(const corvane::IPNetwork& network) const noexcept;
};
