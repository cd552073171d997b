#include "corvane/shared/hosts/HostsText.hpp"

#include <cstdint>

namespace corvane::hosts_text {
namespace {

// The code point at `at` and its length; an invalid byte is U+FFFD of length 1.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<std::uint8_t>(text[at]);
  std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xe ? 3 : (byte >> 3) == 0x1e ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {U'\uFFFD', 1};
  char32_t c = length == 1 ? byte : byte & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xc0) != 0x80) return {U'\uFFFD', 1};
    c = (c << 6) | (next & 0x3f);
  }
  return {c, length};
}

bool isSpace(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

// The start of the code point that ends just before `end`.
std::size_t previousStart(std::string_view text, std::size_t end) {
  std::size_t at = end - 1;
  while (at > 0 && end - at < 4 && (static_cast<std::uint8_t>(text[at]) & 0xc0) == 0x80) --at;
  return at;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto [c, length] = decodeAt(text, start);
    if (!isSpace(c)) break;
    start += length;
  }
  std::size_t end = text.size();
  while (end > start) {
    const std::size_t at = previousStart(text, end);
    const auto [c, length] = decodeAt(text, at);
    if (at + length != end || !isSpace(c)) break;
    end = at;
  }
  return text.substr(start, end - start);
}

bool hasControlCharacter(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, length] = decodeAt(text, at);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029) return true;
    at += length;
  }
  return false;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) at += decodeAt(text, at).second;
  return count;
}

}  // namespace corvane::hosts_text
