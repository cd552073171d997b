#pragma once
// A stand-in for the machine's DNS settings: servers per service in memory, every set recorded in
// order, and chosen services that refuse (as missing or as failing), also when servers are put back.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "corvane/dnshelper/NetworkDNS.hpp"

namespace corvane::testing {

class RecordingNetworkDNS final : public NetworkDNS {
 public:
  std::map<std::string, std::vector<std::string>, std::less<>> servers;
  // Services that do not exist: unknownService.
  std::set<std::string, std::less<>> missing;
  // Services that exist and refuse every change: failed.
  std::set<std::string, std::less<>> refusing;
  // Services that take the first change and refuse every later one (the way back).
  std::set<std::string, std::less<>> refusingAfterOne;
  // "service=a,b" for every set that reached a service, in order; "" for an empty list.
  std::vector<std::string> sets;
  int flushes = 0;

  std::vector<std::string> currentServers(std::string_view service) override {
    auto found = servers.find(service);
    return found == servers.end() ? std::vector<std::string>{} : found->second;
  }

  std::expected<void, NetworkDNSError> setServers(std::string_view service,
                                                  const std::vector<std::string>& list) override {
    std::string name(service);
    if (missing.contains(service))
      return std::unexpected(
          NetworkDNSError{NetworkDNSError::Kind::unknownService, "No network service " + name + "."});
    if (refusing.contains(service) || (refusingAfterOne.contains(service) && changes_[name]++ > 0))
      return std::unexpected(NetworkDNSError{NetworkDNSError::Kind::failed, name + " refused its DNS servers."});
    std::string entry = name + "=";
    for (std::size_t i = 0; i < list.size(); ++i) entry += (i ? "," : "") + list[i];
    sets.push_back(entry);
    servers[name] = list;
    return {};
  }

  void flushCaches() override { ++flushes; }

 private:
  std::map<std::string, int> changes_;
};

}  // namespace corvane::testing
