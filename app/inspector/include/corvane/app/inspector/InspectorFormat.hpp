#pragma once
// How the Inspector shows captured data.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::InspectorFormat {

// The body laid out as JSON, one value per line; nothing when it is empty, not exactly one JSON
// value (a bare scalar counts, repeated member names are allowed) or not UTF-8.
std::optional<std::string> prettyBody(std::span<const std::uint8_t> body, std::string_view indent = "  ");

}  // namespace corvane::InspectorFormat
