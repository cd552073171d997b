#include "corvane/platform/helpers/Unicode.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvane {
namespace {

// One code point starting at `i`; a bad sequence gives a negative value and advances past it.
UChar32 next(std::string_view text, std::int32_t& i) {
  UChar32 c;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, static_cast<std::int32_t>(text.size()), c);
  return c;
}

UChar32 previous(std::string_view text, std::int32_t& i) {
  UChar32 c;
  U8_PREV(reinterpret_cast<const std::uint8_t*>(text.data()), 0, i, c);
  return c;
}

template <class Predicate>
std::string_view trimming(std::string_view text, Predicate isTrimmed) {
  // ICU's iteration macros index with 32-bit integers; longer texts are left as they are.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return text;
  std::int32_t start = 0;
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  while (start < length) {
    std::int32_t after = start;
    UChar32 c = next(text, after);
    if (c < 0 || !isTrimmed(static_cast<char32_t>(c))) break;
    start = after;
  }
  std::int32_t end = length;
  while (end > start) {
    std::int32_t before = end;
    UChar32 c = previous(text, before);
    if (c < 0 || !isTrimmed(static_cast<char32_t>(c))) break;
    end = before;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isAscii(std::string_view text) {
  unsigned char seen = 0;
  for (const char c : text) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

std::string asciiFolded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  return out;
}

// Case-folded, then canonically decomposed without nonspacing marks (dropMarks) or composed.
std::string folded(std::string_view utf8, bool dropMarks) {
  if (isAscii(utf8)) return asciiFolded(utf8);
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(utf8);
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  text.foldCase(U_FOLD_CASE_DEFAULT);
  UErrorCode error = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer =
      dropMarks ? icu::Normalizer2::getNFDInstance(error) : icu::Normalizer2::getNFCInstance(error);
  if (U_SUCCESS(error)) {
    icu::UnicodeString normal = normalizer->normalize(text, error);
    if (U_SUCCESS(error)) text = normal;
  }
  if (dropMarks) {
    icu::UnicodeString kept;
    for (std::int32_t i = 0; i < text.length();) {
      const UChar32 c = text.char32At(i);
      if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
      i += U16_LENGTH(c);
    }
    text = kept;
  }
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string foldedWithoutDiacritics(std::string_view utf8) { return folded(utf8, true); }

std::string foldedCase(std::string_view utf8) { return folded(utf8, false); }

bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  if (isAscii(needle)) {
    // Table filtering runs this over every row: no copies for the common case, an ASCII haystack.
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    const auto first = lower(static_cast<unsigned char>(needle.front()));
    const std::size_t last = haystack.size() >= needle.size() ? haystack.size() - needle.size() : 0;
    bool ascii = true;
    for (std::size_t at = 0; at < haystack.size(); ++at) {
      const auto c = static_cast<unsigned char>(haystack[at]);
      if (c >= 0x80) {
        ascii = false;
        break;
      }
      if (lower(c) != first || at > last || haystack.size() < needle.size()) continue;
      std::size_t i = 1;
      while (i < needle.size() &&
             lower(static_cast<unsigned char>(haystack[at + i])) == lower(static_cast<unsigned char>(needle[i]))) {
        ++i;
      }
      if (i == needle.size()) return true;
    }
    if (ascii) return false;
  }
  return folded(haystack, true).find(folded(needle, true)) != std::string::npos;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (isAscii(a) && isAscii(b) && a.size() != b.size()) return false;
  return folded(a, false) == folded(b, false);
}

std::string lowercased(std::string_view utf8) {
  {
    // One pass for the common case: copy and fold A-Z while noting whether any byte is non-ASCII.
    std::string out(utf8.size(), '\0');
    unsigned char seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      seen |= c;
      out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    if (seen < 0x80) return out;
  }
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX / 2)) return std::string(utf8);

  UErrorCode status = U_ZERO_ERROR;
  std::int32_t units = 0;
  u_strFromUTF8WithSub(nullptr, 0, &units, utf8.data(), static_cast<std::int32_t>(utf8.size()), 0xFFFD, nullptr,
                       &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(utf8);
  std::vector<UChar> source(static_cast<std::size_t>(units) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(source.data(), static_cast<std::int32_t>(source.size()), &units, utf8.data(),
                       static_cast<std::int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string(utf8);

  // Lower-casing can lengthen the text (U+0130 becomes two code points), so ask for the size.
  status = U_ZERO_ERROR;
  std::int32_t lowerUnits = u_strToLower(nullptr, 0, source.data(), units, "", &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(utf8);
  std::vector<UChar> lower(static_cast<std::size_t>(lowerUnits) + 1);
  status = U_ZERO_ERROR;
  lowerUnits = u_strToLower(lower.data(), static_cast<std::int32_t>(lower.size()), source.data(), units, "", &status);
  if (U_FAILURE(status)) return std::string(utf8);

  status = U_ZERO_ERROR;
  std::int32_t bytes = 0;
  u_strToUTF8(nullptr, 0, &bytes, lower.data(), lowerUnits, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(utf8);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), bytes, &bytes, lower.data(), lowerUnits, &status);
  // A string-not-terminated warning is expected: the buffer holds exactly the bytes.
  if (U_FAILURE(status)) return std::string(utf8);
  return out;
}

bool isSpaceOrTab(char32_t c) {
  if (c == U'\t' || c == U' ') return true;
  if (c < 0x80) return false;
  return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isUnicodeWhitespace(char32_t c) { return isSpaceOrTab(c) || isLineBreak(c); }

std::vector<std::string_view> splitLines(std::string_view text, std::size_t maxSplits, bool omittingEmpty) {
  std::vector<std::string_view> lines;
  std::size_t splits = 0;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size() && splits < maxSplits) {
    // A break is at most three bytes (U+2028), so a 32-bit index at `i` always suffices.
    std::int32_t after = 0;
    const std::string_view rest = text.substr(i, 4);
    const UChar32 c = next(rest, after);
    std::size_t length = static_cast<std::size_t>(after);
    if (c < 0 || !isLineBreak(static_cast<char32_t>(c))) {
      i += length;
      continue;
    }
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == '\n') length = 2;
    if (!omittingEmpty || i > start) {
      lines.push_back(text.substr(start, i - start));
      ++splits;
    }
    i += length;
    start = i;
  }
  if (!omittingEmpty || start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string_view trimmingSpacesAndTabs(std::string_view text) { return trimming(text, isSpaceOrTab); }

std::string_view trimmingWhitespace(std::string_view text) { return trimming(text, isUnicodeWhitespace); }

bool containsWhitespace(std::string_view text) {
  // ICU's iteration macros index with 32-bit integers; a longer text is searched for ASCII space.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
  }
  std::int32_t i = 0;
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    UChar32 c = next(text, i);
    if (c >= 0 && isUnicodeWhitespace(static_cast<char32_t>(c))) return true;
  }
  return false;
}

}  // namespace corvane

namespace corvane {

namespace {

// Characters that change how the text around them is laid out rather than showing themselves.
bool hiddenInDisplay(UChar32 c) {
  const std::int8_t type = u_charType(c);
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

void appendEscape(std::string& out, UChar32 c) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  if (c <= 0xFFFF) {
    out += "\\u";
    appendHex(out, static_cast<std::uint32_t>(c), 4);
  } else {
    out += "\\U";
    appendHex(out, static_cast<std::uint32_t>(c), 8);
  }
}

}  // namespace

std::string escapedForDisplay(std::string_view utf8) {
  const auto plain = [](char c) { return c >= 0x20 && c < 0x7F; };
  if (std::all_of(utf8.begin(), utf8.end(), plain)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size() + 16);
  // ICU's iteration macros index with 32-bit integers: far longer texts go in windows.
  while (!utf8.empty()) {
    const std::string_view window = utf8.substr(0, static_cast<std::size_t>(INT32_MAX));
    const std::int32_t length = static_cast<std::int32_t>(window.size());
    std::int32_t i = 0;
    while (i < length) {
      const std::int32_t start = i;
      const UChar32 c = next(window, i);
      if (c < 0) {
        for (std::int32_t at = start; at < i; ++at) {
          out += "\\x";
          appendHex(out, static_cast<std::uint8_t>(window[static_cast<std::size_t>(at)]), 2);
        }
      } else if (hiddenInDisplay(c)) {
        appendEscape(out, c);
      } else {
        out.append(window.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
      }
    }
    utf8.remove_prefix(window.size());
  }
  return out;
}

}  // namespace corvane
