#include "InspectorJson.hpp"

#include <cmath>

#include "corvane/shared/records/Base64.hpp"

namespace corvane::inspectorjson {

json::Value bytes(const std::vector<std::uint8_t>& data) { return base64Encode(data); }

std::vector<std::uint8_t> bytes(const json::Reader& reader, std::string_view key) {
  std::optional<std::vector<std::uint8_t>> decoded = base64Decode(reader.string(key));
  if (!decoded) json::fail("The value of \"" + reader.describe(key) + "\" is not Base64 text.");
  return std::move(*decoded);
}

std::optional<std::vector<std::uint8_t>> optionalBytes(const json::Reader& reader, std::string_view key) {
  if (!reader.has(key)) return std::nullopt;
  return bytes(reader, key);
}

json::Value duration(double seconds) { return json::number(seconds); }

double duration(const json::Reader& reader, std::string_view key) {
  const double value = reader.number(key);
  if (!std::isfinite(value)) json::fail("The value of \"" + reader.describe(key) + "\" is not a finite number.");
  return value;
}

std::optional<double> optionalDuration(const json::Reader& reader, std::string_view key) {
  if (!reader.has(key)) return std::nullopt;
  return duration(reader, key);
}

}  // namespace corvane::inspectorjson
