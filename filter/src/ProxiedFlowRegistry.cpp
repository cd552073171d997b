#include "corvane/filter/ProxiedFlowRegistry.hpp"

#include <algorithm>

#include "corvane/shared/records/HostnameNormalization.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {

namespace {

// The canonical text of `host` when it is an address, brackets of an IPv6 one allowed.
std::optional<std::string> literalAddress(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return IPAddress::canonicalText(host);
}

}  // namespace

void ProxiedFlowRegistry::unregister(const Uuid& id) {
  std::erase_if(entries, [&](const Entry& entry) { return entry.id == id; });
}

std::optional<ProxiedFlowRegistry::Entry> ProxiedFlowRegistry::take(std::string_view address,
                                                                    std::optional<std::string_view> hostname,
                                                                    std::uint16_t port, Date now) {
  std::erase_if(entries, [&](const Entry& entry) { return now - entry.registered > entryLifetime; });
  const std::optional<std::string> wanted = hostname ? std::optional(canonicalHost(*hostname)) : std::nullopt;
  const std::optional<std::string> flowAddress = IPAddress::canonicalText(address);
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->port != port) continue;
    const bool sameAddress = !address.empty() && it->address == address;
    const bool sameName = wanted && it->hostname && canonicalHost(*it->hostname) == *wanted;
    // A connection sent elsewhere by a rule registers its target as written, which may be an
    // address; its flow then shows that address and no name.
    const bool sameLiteral = flowAddress && it->hostname && literalAddress(*it->hostname) == flowAddress;
    if (sameAddress || sameName || sameLiteral) {
      Entry found = std::move(*it);
      entries.erase(it);
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace corvane
