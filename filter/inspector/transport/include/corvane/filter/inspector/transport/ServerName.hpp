#pragma once
// The host-name check every TLS server name passes before the Inspector trusts it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvane {

// The raw bytes of a server name, lower-cased, without one trailing dot; nothing unless the name
// is 1 to 253 bytes of ASCII letters, digits, "-" and "_" in dot-separated labels of 1 to 63 bytes.
std::optional<std::string> normalizedServerName(std::span<const std::uint8_t> raw);

}  // namespace corvane
