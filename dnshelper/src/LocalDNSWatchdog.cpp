#include "corvane/dnshelper/LocalDNSWatchdog.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/SecureRandom.hpp"
#include "corvane/shared/dns/DNSMessage.hpp"

namespace corvane {

WatchdogOutcome LocalDNSWatchdog::step(bool answered) {
  if (answered) {
    misses_ = 0;
    ++answers_;
    if (state_ == WatchdogState::fallback && rules_.returnToLocal && answers_ >= 2) {
      state_ = WatchdogState::local;
      return WatchdogOutcome::toLocal;
    }
    return WatchdogOutcome::none;
  }
  answers_ = 0;
  ++misses_;
  if (state_ == WatchdogState::local && rules_.autoFallback && misses_ >= rules_.missedProbes) {
    state_ = WatchdogState::fallback;
    return WatchdogOutcome::toFallback;
  }
  return WatchdogOutcome::none;
}

std::expected<std::optional<WatchdogState>, NetworkDNSError> carryOut(LocalDNSWatchdog& watchdog,
                                                                      WatchdogOutcome outcome, NetworkDNS& dns,
                                                                      const WatchdogServers& servers) {
  if (outcome == WatchdogOutcome::none) return std::nullopt;
  const auto& wanted = outcome == WatchdogOutcome::toFallback ? servers.fallback : servers.local;
  if (auto set = setDNSServers(dns, wanted, servers.services); !set) {
    watchdog.undoSwitch();
    return std::unexpected(set.error());
  }
  dns.flushCaches();
  return watchdog.state();
}

}  // namespace corvane

namespace corvane {
namespace {

void putShort(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

std::uint16_t randomQueryID() {
  for (;;) {
    std::uint8_t bytes[2];
    secureRandomBytes(bytes);
    const auto id = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    if (id != 0) return id;
  }
}

}  // namespace

std::vector<std::uint8_t> makeDNSQuery(std::uint16_t id, std::string_view name) {
  std::vector<std::uint8_t> query;
  putShort(query, id);
  putShort(query, 0x0100);
  putShort(query, 1);
  for (int count = 0; count < 3; ++count) putShort(query, 0);
  while (!name.empty()) {
    const std::size_t dot = name.find('.');
    std::string_view label = name.substr(0, dot);
    name = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (label.empty()) continue;
    label = label.substr(0, 63);
    query.push_back(static_cast<std::uint8_t>(label.size()));
    query.insert(query.end(), label.begin(), label.end());
  }
  query.push_back(0);
  putShort(query, 1);
  putShort(query, 1);
  return query;
}

std::optional<double> probeDNS(std::string_view host, std::uint16_t port, std::chrono::milliseconds wait) {
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(port);
  if (::inet_pton(AF_INET, std::string(host).c_str(), &destination.sin_addr) != 1) return std::nullopt;
  FileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::nullopt;

  const std::uint16_t id = randomQueryID();
  const std::vector<std::uint8_t> query = makeDNSQuery(id, probedName);
  using Steady = std::chrono::steady_clock;
  const Steady::time_point start = Steady::now();
  const ssize_t sent = ::sendto(socket.get(), query.data(), query.size(), 0,
                                reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
  if (sent != static_cast<ssize_t>(query.size())) return std::nullopt;

  std::uint8_t buffer[1500];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + wait - Steady::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{socket.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    const std::optional<DNSResponse> response = parseDNSResponse(DNSBytes(buffer, static_cast<std::size_t>(got)));
    // A late answer to an earlier probe, a forged one, or a server failure is no answer.
    if (!response || response->id != id || (response->responseCode != 0 && response->responseCode != 3)) continue;
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
  }
}

}  // namespace corvane
