#include "corvane/app/inspector/InspectorFormat.hpp"

#include <nlohmann/json.hpp>

#include "corvane/app/inspector/JSONPretty.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane::InspectorFormat {

std::optional<std::string> prettyBody(std::span<const std::uint8_t> body, std::string_view indent) {
  if (body.empty()) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  // The parser would skip a byte-order mark, which is no part of a JSON text.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // Any value at the top, repeated names allowed; the parsed value itself is not needed.
  if (!nlohmann::json::accept(text)) return std::nullopt;
  if (!isWellFormedUtf8(text)) return std::nullopt;
  return JSONPretty::reindent(text, indent);
}

}  // namespace corvane::InspectorFormat
