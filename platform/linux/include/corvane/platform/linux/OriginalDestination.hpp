#pragma once
// Where a connection that nftables redirected to a local listener was going before the redirect.

#include <expected>
#include <string>

#include "corvane/platform/AppProxyTCPFlow.hpp"

namespace corvane {

// From SO_ORIGINAL_DST (IPv4) or IP6T_SO_ORIGINAL_DST (IPv6) of the accepted socket; the error is a
// sentence with the system's reason. The listener must be of the connection's family: an IPv4
// connection accepted by a dual-stack socket has no original destination the kernel will tell.
std::expected<ProxyEndpoint, std::string> originalDestination(int acceptedSocket);

}  // namespace corvane
