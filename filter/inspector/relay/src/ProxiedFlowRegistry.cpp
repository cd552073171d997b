#include "corvane/filter/inspector/relay/ProxiedFlowRegistry.hpp"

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

// The same program's relays to the same server, whose entries any of their flows may take.
bool twins(const ProxiedFlowRegistry::Entry& a, const ProxiedFlowRegistry::Entry& b) {
  return a.app == b.app && a.pid == b.pid && a.address == b.address && a.hostname == b.hostname && a.port == b.port;
}

}  // namespace

void ProxiedFlowRegistry::unregister(const Uuid& id) {
  std::erase_if(taken, [&](const Entry& entry) { return entry.id == id; });
  std::erase_if(entries, [&](Entry& entry) {
    if (entry.id != id) return false;
    const auto twin = std::find_if(taken.begin(), taken.end(), [&](const Entry& other) { return twins(entry, other); });
    if (twin == taken.end()) return true;
    entry.id = twin->id;
    taken.erase(twin);
    return false;
  });
}

std::optional<ProxiedFlowRegistry::Entry> ProxiedFlowRegistry::take(std::string_view address,
                                                                    std::optional<std::string_view> hostname,
                                                                    std::uint16_t port, Date now) {
  std::erase_if(entries, [&](const Entry& entry) { return now - entry.registered > entryLifetime; });
  std::erase_if(taken, [&](const Entry& entry) { return now - entry.registered > entryLifetime; });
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
      if (taken.size() >= takenCapacity) taken.erase(taken.begin());
      taken.push_back(found);
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace corvane
