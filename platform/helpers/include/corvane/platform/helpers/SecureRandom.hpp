#pragma once
// Bytes from the system's cryptographically secure random generator.

#include <cstdint>
#include <span>

namespace corvane {

// Fills `out`; throws std::runtime_error when the generator fails, which never happens on a
// working system and must not be papered over with weaker bytes.
void secureRandomBytes(std::span<std::uint8_t> out);

}  // namespace corvane
