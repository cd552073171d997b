#pragma once
// How this computer resolves names now, read in one go over the system bus: its network services
// with the servers set by hand on each, the servers in effect per service (primary first, then by
// name as the file manager orders names: "Wi-Fi 2" before "Wi-Fi 10"), and the global servers.
// NetworkManager where it runs: services are its connection profiles (id the UUID, the interface
// of its active device, enabled while active, manual servers the profile's ipv4 and ipv6 "dns"),
// in effect from its DnsManager's Configuration, the primary its PrimaryConnection. Else
// systemd-resolved: services are its links by interface index, with their DNS; the Manager's DNS
// is global; the primary is the link of the default route. Else the resolv.conf reader, as one
// service. Identifiers are those the DNS helper sets servers by. Reading never fails: what cannot
// be read is left out. Blocks on the bus; the caller's thread.

#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/dns/SystemResolvers.hpp"

namespace corvane {

struct NetworkServiceInfo {
  std::string id;
  std::string name;
  std::optional<std::string> interface;
  bool enabled = false;
  std::vector<std::string> manualServers;

  bool operator==(const NetworkServiceInfo&) const = default;
};

struct InterfaceResolver {
  enum class Source { network, manual, vpn };

  std::string id;
  std::string name;
  std::optional<std::string> interface;
  // Never empty.
  std::vector<std::string> servers;
  Source source = Source::network;
  bool isPrimary = false;

  bool operator==(const InterfaceResolver&) const = default;
};

struct ResolverSnapshot {
  std::vector<NetworkServiceInfo> services;
  std::vector<InterfaceResolver> inEffect;
  std::vector<std::string> global;

  struct Sources {
    // The D-Bus address of NetworkManager and resolved; empty: the system bus.
    std::string busAddress;
    // The last resort, when neither answers; none: nothing.
    SystemResolverSourcePtr resolvConf;
  };

  static ResolverSnapshot read(const Sources& sources);
  // Primary first, then by name, numbers in names by value; stable.
  static void order(std::vector<InterfaceResolver>& inEffect);

  bool operator==(const ResolverSnapshot&) const = default;
};

}  // namespace corvane
