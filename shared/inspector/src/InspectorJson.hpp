#pragma once
// Reading and writing helpers the Inspector records share: bytes as Base64, finite durations.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"

namespace corvane::inspectorjson {

json::Value bytes(const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> bytes(const json::Reader& reader, std::string_view key);
std::optional<std::vector<std::uint8_t>> optionalBytes(const json::Reader& reader, std::string_view key);

// A duration or offset; writing refuses a value that is not finite.
json::Value duration(double seconds);
double duration(const json::Reader& reader, std::string_view key);
std::optional<double> optionalDuration(const json::Reader& reader, std::string_view key);

}  // namespace corvane::inspectorjson
