#include "corvane/shared/blocklist/BlocklistText.hpp"

#include <algorithm>
#include <cstdint>

namespace corvane::blocklist_text {
namespace {

// The code point at `i` and its length in bytes; an invalid sequence reads as one byte of no
// meaning (U+FFFD), so no byte is ever skipped unread.
struct CodePoint {
  char32_t value;
  std::size_t length;
};

CodePoint decodeAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (i + length > s.size()) return {0xFFFD, 1};
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    value = (value << 6) | (b & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0xFFFD, 1};
  return {value, length};
}

bool isLineEnd(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Spaces and tabs, the Unicode space separators included: white space within a line.
bool isHorizontalSpace(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool isWhitespace(char32_t c) { return isHorizontalSpace(c) || isLineEnd(c); }

template <class Separator>
std::vector<std::string_view> splitAt(std::string_view text, Separator isSeparator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const CodePoint c = decodeAt(text, i);
    if (isSeparator(c.value)) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + c.length;
    }
    i += c.length;
  }
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

std::string_view trimHorizontal(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size()) {
    const CodePoint c = decodeAt(text, first);
    if (!isHorizontalSpace(c.value)) break;
    first += c.length;
  }
  text.remove_prefix(first);
  // From the end: find the last code point that is not a space by walking forward once.
  std::size_t keep = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const CodePoint c = decodeAt(text, i);
    i += c.length;
    if (!isHorizontalSpace(c.value)) keep = i;
  }
  return text.substr(0, keep);
}

void lowerAscii(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) { return splitAt(text, isLineEnd); }

std::vector<std::string_view> splitWords(std::string_view text) { return splitAt(text, isWhitespace); }

std::optional<std::string> hostname(std::string_view input) {
  std::string text(trimHorizontal(input));
  lowerAscii(text);
  std::string_view view = text;
  if (const auto scheme = view.find("://"); scheme != std::string_view::npos) view.remove_prefix(scheme + 3);
  if (const auto words = splitWords(view); !words.empty()) view = words.back();
  view = view.substr(0, view.find_first_of("/?#"));
  view = view.substr(0, view.find(':'));
  if (view.starts_with("*.")) view.remove_prefix(2);
  if (view.find('.') == std::string_view::npos || view.front() == '.' || view.back() == '.') return std::nullopt;
  const bool clean = std::all_of(view.begin(), view.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
  if (!clean) return std::nullopt;
  return std::string(view);
}

std::vector<std::string> domainsFromListText(std::string_view text, std::span<const std::string> extra) {
  std::vector<std::string> domains;
  for (std::string_view line : splitLines(text)) {
    line = trimHorizontal(line);
    if (line.empty() || line.front() == '#' || line.front() == '!') continue;
    const auto words = splitWords(line);
    if (words.empty()) continue;
    const std::string_view last = words.back();
    if (last.find('.') == std::string_view::npos || last.find('/') != std::string_view::npos) continue;
    std::string entry(last);
    lowerAscii(entry);
    domains.push_back(std::move(entry));
  }
  for (const std::string& name : extra) {
    std::string entry = name;
    lowerAscii(entry);
    domains.push_back(std::move(entry));
  }
  std::sort(domains.begin(), domains.end());
  domains.erase(std::unique(domains.begin(), domains.end()), domains.end());
  return domains;
}

std::string lineData(std::span<const std::string> entries) {
  std::size_t total = 0;
  for (const std::string& entry : entries) total += entry.size() + 1;
  std::string bytes;
  bytes.reserve(total);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) bytes.push_back('\n');
    bytes += entries[i];
  }
  return bytes;
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const CodePoint c = decodeAt(bytes, i);
    if (c.value == 0xFFFD && c.length == 1) return false;
    i += c.length;
  }
  return true;
}

std::vector<std::string> listFileLines(std::string_view bytes) {
  std::vector<std::string> lines;
  forEachListEntry(bytes, [&](std::string_view entry) {
    if (!isValidUtf8(entry)) return;
    std::string line(entry);
    lowerAscii(line);
    lines.push_back(std::move(line));
  });
  return lines;
}

std::vector<std::string> candidates(std::string_view host) {
  std::vector<std::string> names{std::string(host)};
  std::string_view rest = host;
  for (;;) {
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
    if (rest.find('.') == std::string_view::npos) break;
    names.emplace_back(rest);
  }
  return names;
}

}  // namespace corvane::blocklist_text
