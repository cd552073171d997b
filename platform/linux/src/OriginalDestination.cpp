#include "corvane/platform/linux/OriginalDestination.hpp"

#include <arpa/inet.h>
#include <linux/netfilter_ipv4.h>
#include <linux/netfilter_ipv6/ip6_tables.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace corvane {

std::expected<ProxyEndpoint, std::string> originalDestination(int acceptedSocket) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (::getsockname(acceptedSocket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return std::unexpected(std::string("The connection's local address could not be read (") + std::strerror(errno) +
                           ").");
  }
  sockaddr_storage original{};
  length = sizeof original;
  const bool v6 = local.ss_family == AF_INET6;
  const int level = v6 ? SOL_IPV6 : SOL_IP;
  const int option = v6 ? IP6T_SO_ORIGINAL_DST : SO_ORIGINAL_DST;
  if (::getsockopt(acceptedSocket, level, option, &original, &length) != 0) {
    return std::unexpected(std::string("The connection's original destination could not be read (") +
                           std::strerror(errno) + ").");
  }
  char text[INET6_ADDRSTRLEN] = {};
  ProxyEndpoint endpoint;
  if (original.ss_family == AF_INET6) {
    const auto& address = reinterpret_cast<const sockaddr_in6&>(original);
    ::inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof text);
    endpoint.port = ntohs(address.sin6_port);
  } else if (original.ss_family == AF_INET) {
    const auto& address = reinterpret_cast<const sockaddr_in&>(original);
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    endpoint.port = ntohs(address.sin_port);
  } else {
    return std::unexpected(std::string("The connection's original destination has an unknown address family."));
  }
  endpoint.address = text;
  return endpoint;
}

}  // namespace corvane
