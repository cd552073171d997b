#include "corvane/filter/ProxiedFlowRegistry.hpp"

#include <algorithm>

#include "corvane/shared/records/HostnameNormalization.hpp"

namespace corvane {

void ProxiedFlowRegistry::unregister(const Uuid& id) {
  std::erase_if(entries, [&](const Entry& entry) { return entry.id == id; });
}

std::optional<ProxiedFlowRegistry::Entry> ProxiedFlowRegistry::take(std::string_view address,
                                                                    std::optional<std::string_view> hostname,
                                                                    std::uint16_t port, Date now) {
  std::erase_if(entries, [&](const Entry& entry) { return now - entry.registered > entryLifetime; });
  const std::optional<std::string> wanted = hostname ? std::optional(canonicalHost(*hostname)) : std::nullopt;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->port != port) continue;
    const bool sameAddress = !address.empty() && it->address == address;
    const bool sameName = wanted && it->hostname && canonicalHost(*it->hostname) == *wanted;
    if (sameAddress || sameName) {
      Entry found = std::move(*it);
      entries.erase(it);
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace corvane
