#include "corvane/filter/inspector/authority/ValidatedHostName.hpp"

#include "corvane/filter/inspector/transport/ServerName.hpp"

namespace corvane {

// One rule for every reader of a server name: the ClientHello reader's.
std::optional<std::string> validatedHostName(std::string_view name) {
  return normalizedServerName(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

}  // namespace corvane
