#include "corvane/app/inspector/ruleeditor/RuleHeaderLines.hpp"

#include <array>
#include <utility>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {

std::optional<RuleHeaderField> headerField(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view name = trimmingSpacesAndTabs(line.substr(0, colon));
  if (name.empty()) return std::nullopt;
  return RuleHeaderField{std::string(name), std::string(trimmingSpacesAndTabs(line.substr(colon + 1)))};
}

std::vector<RuleHeaderField> headerFields(std::string_view text) {
  std::vector<RuleHeaderField> fields;
  for (const std::string_view line : splitLines(text)) {
    if (std::optional<RuleHeaderField> field = headerField(line)) fields.push_back(std::move(*field));
  }
  return fields;
}

std::string headerFieldsText(std::span<const RuleHeaderField> fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const RuleHeaderField& field = fields[i];
    if (i > 0) text += '\n';
    text += field.name;
    text += ": ";
    text += field.value;
  }
  return text;
}

std::optional<std::string> contentTypeForFileName(std::string_view fileName) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
      {"json", "application/json"},
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"log", "text/plain; charset=utf-8"},
      {"xml", "application/xml"},
      {"js", "text/javascript"},
      {"css", "text/css"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"svg", "image/svg+xml"},
      {"webp", "image/webp"},
  }};
  std::string_view name = fileName;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string extension = asciiLowercased(name.substr(dot + 1));
  for (const auto& [known, type] : types) {
    if (known == extension) return std::string(type);
  }
  return std::nullopt;
}

}  // namespace corvane
