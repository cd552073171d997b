#include "corvane/shared/records/HTTPHeader.hpp"

#include <array>
#include <string_view>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {
namespace {

// Token characters: codes 33 to 126 but the separators.
constexpr std::array<bool, 256> tokenCharacters = [] {
  std::array<bool, 256> table{};
  for (int c = 33; c <= 126; ++c) table[static_cast<std::size_t>(c)] = true;
  for (unsigned char c : std::string_view("()<>@,;:\\\"/[]?={}")) table[c] = false;
  return table;
}();

// Header names are ASCII tokens: a name that only folds to "host" under Unicode rules ("Hoſt")
// is another header to the server, so it must be another header here too.
bool isHostName(std::string_view name) { return equalsIgnoringASCIICase(name, "host"); }

}  // namespace

std::optional<std::string> HTTPHeader::host(std::span<const HTTPHeader> headers) {
  for (const HTTPHeader& header : headers) {
    if (!isHostName(header.name)) continue;
    const std::string_view value = header.value;
    if (value.starts_with('[')) {
      const std::size_t close = value.find(']');
      return std::string(value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    const std::size_t start = value.find_first_not_of(':');
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t end = value.find(':', start);
    return std::string(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  }
  return std::nullopt;
}

bool isHTTPToken(std::string_view text) {
  for (const char c : text) {
    if (!tokenCharacters[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// Trimming of spaces and tabs that settles ASCII edges itself; only a non-ASCII edge, which may
// be another space separator, needs the Unicode tables.
std::string_view trimmingHeaderWhitespace(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() &&
      (static_cast<unsigned char>(text.front()) >= 0x80 || static_cast<unsigned char>(text.back()) >= 0x80)) {
    return trimmingSpacesAndTabs(text);
  }
  return text;
}

bool HTTPHeader::isNamed(std::string_view other) const { return equalsIgnoringASCIICase(name, other); }

std::vector<std::string> HTTPHeader::tokens(std::string_view name, std::span<const HTTPHeader> headers) {
  std::vector<std::string> out;
  for (const HTTPHeader& header : headers) {
    if (!header.isNamed(name)) continue;
    std::string_view rest = header.value;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = trimmingHeaderWhitespace(rest.substr(0, comma));
      if (!piece.empty()) out.push_back(lowercased(piece));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return out;
}

std::optional<std::pair<std::string_view, std::string_view>> HTTPHeader::parts(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view name = line.substr(0, colon);
  if (!isHTTPToken(name)) return std::nullopt;
  return std::pair{name, trimmingHeaderWhitespace(line.substr(colon + 1))};
}

std::optional<HTTPHeader> HTTPHeader::parse(std::string_view line) {
  const auto found = parts(line);
  if (!found) return std::nullopt;
  return HTTPHeader{std::string(found->first), std::string(found->second)};
}

}  // namespace corvane
