#pragma once
// SHA-1, for the key identifiers of certificates (RFC 5280 4.2.1.2), never for anything that
// needs collision resistance.

#include <array>
#include <cstdint>
#include <span>

namespace corvane {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(std::span<const std::uint8_t> bytes);

}  // namespace corvane
