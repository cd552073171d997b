#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), as records carry bytes in JSON.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

std::string base64Encode(std::span<const std::uint8_t> bytes);

// Strict: the length must be a multiple of four, every character from the alphabet, and "=" only as
// the last one or two characters. White space and the URL-safe alphabet are refused.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace corvane
