#pragma once
// The header block of a local answer as the rule editor shows it ("Name: value", one a line) and
// the Content-Type a chosen file's name suggests. Pure functions; any thread may call them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/inspector/InspectorRule.hpp"

namespace corvane {

// The field of one "Name: value" line: split at the first ":", both sides trimmed of spaces and
// tabs. Nothing for a line without ":" or with an empty name; an empty value is kept.
std::optional<RuleHeaderField> headerField(std::string_view line);

// The fields of every line that reads as one, in line order, repeated names kept; blank lines
// and lines that are no field are skipped.
std::vector<RuleHeaderField> headerFields(std::string_view text);

// Each field as "name: value", joined by "\n" with none after the last; "" for no fields.
std::string headerFieldsText(std::span<const RuleHeaderField> fields);

// The Content-Type of a file's extension (any letter case): json, html, htm, txt, log, xml, js,
// css, png, jpg, jpeg, gif, svg, webp. Nothing for any other extension or none.
std::optional<std::string> contentTypeForFileName(std::string_view fileName);

}  // namespace corvane
