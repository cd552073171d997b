#include "corvane/dnshelper/NetworkDNS.hpp"

#include <algorithm>

namespace corvane {
namespace {

bool isInterfaceIndex(std::string_view service) {
  return !service.empty() && service.size() <= 9 &&
         std::all_of(service.begin(), service.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::expected<void, NetworkDNSError> setDNSServers(NetworkDNS& dns, const std::vector<std::string>& servers,
                                                   const std::vector<std::string>& services) {
  struct Changed {
    std::string service;
    std::vector<std::string> before;
  };
  std::vector<Changed> changed;
  for (const std::string& service : services) {
    // A service named twice keeps the servers it had before the first change.
    const bool seen =
        std::any_of(changed.begin(), changed.end(), [&](const Changed& c) { return c.service == service; });
    std::vector<std::string> before = seen ? std::vector<std::string>{} : dns.currentServers(service);
    auto set = dns.setServers(service, servers);
    if (set) {
      if (!seen) changed.push_back({service, std::move(before)});
      continue;
    }
    std::vector<std::string> stuck;
    for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
      if (!dns.setServers(it->service, it->before)) stuck.push_back(it->service);
    }
    NetworkDNSError error = set.error();
    if (!stuck.empty()) {
      std::reverse(stuck.begin(), stuck.end());
      error.message += " The earlier DNS servers of " + joined(stuck) + " could not be put back.";
    }
    return std::unexpected(std::move(error));
  }
  return {};
}

SystemNetworkDNS::SystemNetworkDNS(std::unique_ptr<NetworkManagerDNS> manager, std::unique_ptr<ResolvedDNS> resolved,
                                   std::unique_ptr<ResolvConfDNS> file)
    : manager_(std::move(manager)), resolved_(std::move(resolved)), file_(std::move(file)) {}

NetworkDNS& SystemNetworkDNS::holder(std::string_view service) {
  if (manager_ && !isInterfaceIndex(service) && manager_->available()) return *manager_;
  if (resolved_ && isInterfaceIndex(service) && resolved_->available()) return *resolved_;
  return *file_;
}

std::vector<std::string> SystemNetworkDNS::currentServers(std::string_view service) {
  return holder(service).currentServers(service);
}

std::expected<void, NetworkDNSError> SystemNetworkDNS::setServers(std::string_view service,
                                                                  const std::vector<std::string>& servers) {
  return holder(service).setServers(service, servers);
}

void SystemNetworkDNS::flushCaches() {
  if (resolved_ && resolved_->available()) resolved_->flushCaches();
}

}  // namespace corvane
