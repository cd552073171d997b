#include "corvane/shared/records/IPNetwork.hpp"

namespace corvane {
namespace {

// The first `bits` bits of a 64-bit word set; `bits` in 0...64.
constexpr std::uint64_t leadingOnes(std::int64_t bits) {
  if (bits <= 0) return 0;
  if (bits >= 64) return ~std::uint64_t{0};
  return ~std::uint64_t{0} << (64 - bits);
}

}  // namespace

std::optional<IPNetwork> IPNetwork::make(IPAddress base, std::int64_t prefix) {
  if (prefix < 0 || prefix > (base.isV4() ? 32 : 128)) return std::nullopt;
  if (base.isIPv4Mapped() && prefix >= 96) return IPNetwork(base.unmapped(), prefix - 96);
  return IPNetwork(base, prefix);
}

std::optional<IPNetwork> IPNetwork::make(std::string_view address, std::int64_t prefix) {
  std::optional<IPAddress> base = IPAddress::parse(address);
  if (!base) return std::nullopt;
  return make(*base, prefix);
}

std::optional<IPNetwork> IPNetwork::parse(std::string_view cidr) {
  const std::size_t slash = cidr.find('/');
  if (slash == std::string_view::npos || cidr.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view digits = cidr.substr(slash + 1);
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  std::int64_t prefix = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    prefix = prefix * 10 + (c - '0');
  }
  return make(cidr.substr(0, slash), prefix);
}

bool IPNetwork::contains(const IPAddress& address) const noexcept {
  if (base_.isV4()) {
    if (!address.isV4()) return false;
    if (prefix_ == 0) return true;
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - prefix_);
    return ((address.v4Value() ^ base_.v4Value()) & mask) == 0;
  }
  if (prefix_ == 0) return address.isV6();
  const IPAddress candidate = address.mapped();
  const std::uint64_t highMask = leadingOnes(prefix_);
  const std::uint64_t lowMask = leadingOnes(prefix_ - 64);
  return ((candidate.high() ^ base_.high()) & highMask) == 0 && ((candidate.low() ^ base_.low()) & lowMask) == 0;
}

std::string IPNetwork::description() const { return base_.description() + "/" + std::to_string(prefix_); }

}  // namespace corvane

std::size_t std::hash<corvane::IPNetwork>::operator()(const corvane::IPNetwork& network) const noexcept {
  return corvane::detail::hashCombine(std::hash<corvane::IPAddress>{}(network.base()),
                                      static_cast<std::uint64_t>(network.prefix()));
}
