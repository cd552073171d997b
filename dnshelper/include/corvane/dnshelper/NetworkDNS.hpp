#pragma once
// Which DNS servers this machine's network services use, and setting them all or none.
//
// A service is named as the application names it: a NetworkManager connection UUID, else a
// network interface index (systemd-resolved's links), else anything at all when neither runs and
// the plain /etc/resolv.conf holds the servers of the whole machine. No program here offers a
// transaction over several of them, so setDNSServers undoes what it already changed when a later
// service fails.
//
// Not safe for concurrent use: the DNS helper calls it from its one work strand.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/systembus/SystemBusConnection.hpp"

struct sd_bus;

namespace corvane {

struct NetworkDNSError {
  enum class Kind {
    unknownService,  // no such connection or interface
    failed,          // the service exists but would not take the servers
  };
  Kind kind;
  // A complete sentence for the user and the log.
  std::string message;

  bool operator==(const NetworkDNSError&) const = default;
};

// One place that keeps DNS servers per service.
class NetworkDNS {
 public:
  virtual ~NetworkDNS() = default;
  // The servers set by hand on the service, in order of preference; empty when it takes the ones
  // it learns (DHCP, the system's own settings) or does not exist. Never fails.
  virtual std::vector<std::string> currentServers(std::string_view service) = 0;
  // Sets the hand-set list of one service; an empty list gives it back the servers it learns.
  virtual std::expected<void, NetworkDNSError> setServers(std::string_view service,
                                                          const std::vector<std::string>& servers) = 0;
  // Forgets cached answers; failures are not reported (nothing depends on them).
  virtual void flushCaches() = 0;
};

// Sets `servers` on every service in order. When one fails, the services already changed get back
// the servers they had before this call, in reverse order, and the first failure is given; its
// message names what could not be put back. An empty list of services changes nothing.
std::expected<void, NetworkDNSError> setDNSServers(NetworkDNS& dns, const std::vector<std::string>& servers,
                                                   const std::vector<std::string>& services);

// The plain /etc/resolv.conf (a setting) of a machine without NetworkManager or systemd-resolved:
// one list for all services. The first change keeps the file's exact bytes as `backup`; the
// managed file keeps every line but the nameserver ones; an empty list puts the backup back. A
// symbolic link (resolvconf's, resolved's) belongs to another program and is left alone.
class ResolvConfDNS final : public NetworkDNS {
 public:
  ResolvConfDNS(std::filesystem::path file, std::filesystem::path backup);

  // Empty unless this helper manages the file: the servers it wrote.
  std::vector<std::string> currentServers(std::string_view service) override;
  std::expected<void, NetworkDNSError> setServers(std::string_view service,
                                                  const std::vector<std::string>& servers) override;
  // The C library reads the file again on change; there is no cache to flush.
  void flushCaches() override {}

  // The file's bytes with `servers` in place of its nameserver lines (pure, for tests).
  static std::string rendered(std::string_view original, const std::vector<std::string>& servers);
  // The nameserver addresses of a resolv.conf text, in order.
  static std::vector<std::string> nameservers(std::string_view text);

 private:
  std::filesystem::path file_;
  std::filesystem::path backup_;
};

// systemd-resolved over D-Bus: services are interface indexes, servers set with SetLinkDNS
// (runtime only: the helper sets them again when it starts) and given back with RevertLink.
class ResolvedDNS final : public NetworkDNS {
 public:
  // `busAddress` empty: the system bus.
  explicit ResolvedDNS(std::string busAddress = {});
  ~ResolvedDNS() override;

  // Whether resolved answers on the bus.
  bool available();
  // Empty: resolved keeps no hand-set list apart from the learned one, and RevertLink gives a link
  // back the servers of its own network configuration.
  std::vector<std::string> currentServers(std::string_view service) override;
  std::expected<void, NetworkDNSError> setServers(std::string_view service,
                                                  const std::vector<std::string>& servers) override;
  void flushCaches() override;

 private:
  std::expected<sd_bus*, std::string> bus();

  SystemBusConnection bus_;
};

// NetworkManager over D-Bus: services are connection UUIDs; the servers are saved in the
// connection (ipv4/ipv6 "dns" with "ignore-auto-dns") and its active devices apply them again.
class NetworkManagerDNS final : public NetworkDNS {
 public:
  // `busAddress` empty: the system bus.
  explicit NetworkManagerDNS(std::string busAddress = {});
  ~NetworkManagerDNS() override;

  // Whether NetworkManager answers on the bus.
  bool available();
  // The connection's own "dns" servers, IPv4 first.
  std::vector<std::string> currentServers(std::string_view service) override;
  std::expected<void, NetworkDNSError> setServers(std::string_view service,
                                                  const std::vector<std::string>& servers) override;
  // NetworkManager keeps no cache of its own; resolved's is flushed by the system setter.
  void flushCaches() override {}

 private:
  std::expected<sd_bus*, std::string> bus();
  std::optional<std::string> connectionPath(std::string_view uuid);
  void reapply(const std::string& connection);

  SystemBusConnection bus_;
};

// The machine's own: NetworkManager for what is not an interface index while it runs, else
// systemd-resolved for interface indexes while it runs, else the plain file.
class SystemNetworkDNS final : public NetworkDNS {
 public:
  SystemNetworkDNS(std::unique_ptr<NetworkManagerDNS> manager, std::unique_ptr<ResolvedDNS> resolved,
                   std::unique_ptr<ResolvConfDNS> file);

  std::vector<std::string> currentServers(std::string_view service) override;
  std::expected<void, NetworkDNSError> setServers(std::string_view service,
                                                  const std::vector<std::string>& servers) override;
  void flushCaches() override;

 private:
  NetworkDNS& holder(std::string_view service);

  std::unique_ptr<NetworkManagerDNS> manager_;
  std::unique_ptr<ResolvedDNS> resolved_;
  std::unique_ptr<ResolvConfDNS> file_;
};

}  // namespace corvane
