#pragma once
// The key under which the maps and the prompt's host line group a remote endpoint: the part of its
// host name a registrant owns. Pure; any thread.

#include <optional>
#include <string>

namespace corvane {

// The lower-cased host name cut to its last two labels, or its last three when the last has two
// characters and the one before it is a common second level ("bbc.co.uk"); names of up to two
// labels stay whole, empty labels are dropped. Without a host name, or an empty one, the address.
std::string registrableDomain(const std::string& address, const std::optional<std::string>& hostname);

}  // namespace corvane
