#include "corvane/platform/ProxyHost.hpp"

#include <algorithm>

namespace corvane {

std::vector<std::uint16_t> ProxyNetworkSettings::includedPorts() const {
  std::vector<std::uint16_t> ports;
  for (const ProxyNetworkRule& rule : includedRules) ports.push_back(rule.port);
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

}  // namespace corvane
