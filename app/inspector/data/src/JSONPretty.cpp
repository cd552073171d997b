#include "corvane/app/inspector/data/JSONPretty.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>

#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane::JSONPretty {
namespace {

// One user-perceived character (extended grapheme cluster) of the input.
struct Character {
  std::size_t begin = 0;
  std::size_t end = 0;
  // The character when it is one scalar (CR LF counts as whitespace too), else 0 with `single` off.
  char32_t scalar = 0;
  bool single = false;
  bool whitespace = false;

  // A delimiter only as that exact single-scalar character: one followed by a combining mark is
  // an ordinary character.
  bool is(char c) const { return single && scalar == static_cast<char32_t>(c); }
  bool punctuation() const { return is('{') || is('}') || is('[') || is(']') || is(',') || is(':'); }
};

char32_t decodeScalar(std::string_view text, std::size_t at, std::size_t length) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i])); };
  switch (length) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

Character classify(std::string_view text, std::size_t begin, std::size_t end) {
  Character c{begin, end};
  const std::size_t length = utf8SequenceLength(text, begin);
  if (length == end - begin) {
    c.single = true;
    c.scalar = decodeScalar(text, begin, length);
    c.whitespace = u_hasBinaryProperty(static_cast<UChar32>(c.scalar), UCHAR_WHITE_SPACE);
  } else if (text.substr(begin, end - begin) == "\r\n") {
    c.whitespace = true;
  }
  return c;
}

// The characters, found once; ASCII text needs no break iterator (only CR LF joins there).
std::vector<Character> characters(std::string_view text) {
  std::vector<Character> out;
  out.reserve(text.size());
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      out.push_back(classify(text, i, i + n));
      i += n;
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
  if (U_SUCCESS(status)) ubrk_setUText(breaks, utext, &status);
  if (U_FAILURE(status)) {
    // Without ICU's break data each scalar stands alone, which still keeps every byte.
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = std::max<std::size_t>(1, utf8SequenceLength(text, i));
      out.push_back(classify(text, i, i + n));
      i += n;
    }
  } else {
    std::int32_t begin = ubrk_first(breaks);
    for (std::int32_t end = ubrk_next(breaks); end != UBRK_DONE; begin = end, end = ubrk_next(breaks)) {
      out.push_back(classify(text, static_cast<std::size_t>(begin), static_cast<std::size_t>(end)));
    }
  }
  ubrk_close(breaks);
  utext_close(utext);
  return out;
}

std::string_view slice(std::string_view text, const std::vector<Character>& chars, std::size_t from, std::size_t to) {
  const std::size_t begin = chars[from].begin;
  const std::size_t end = to >= chars.size() ? text.size() : chars[to].begin;
  return text.substr(begin, end - begin);
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  const std::vector<Character> chars = characters(text);
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < chars.size()) {
    std::size_t end = i + 1;
    TokenKind kind;
    if (chars[i].is('"')) {
      bool escaped = false;
      while (end < chars.size()) {
        const Character& c = chars[end++];
        if (escaped) {
          escaped = false;
        } else if (c.is('\\')) {
          escaped = true;
        } else if (c.is('"')) {
          break;
        }
      }
      std::size_t ahead = end;
      while (ahead < chars.size() && chars[ahead].whitespace) ++ahead;
      kind = ahead < chars.size() && chars[ahead].is(':') ? TokenKind::key : TokenKind::string;
    } else if (chars[i].whitespace) {
      while (end < chars.size() && chars[end].whitespace) ++end;
      kind = TokenKind::whitespace;
    } else if (chars[i].punctuation()) {
      kind = TokenKind::punctuation;
    } else {
      while (end < chars.size() && !chars[end].whitespace && !chars[end].punctuation() && !chars[end].is('"')) ++end;
      const std::string_view word = slice(text, chars, i, end);
      kind = word == "true" || word == "false" || word == "null" ? TokenKind::literal : TokenKind::number;
    }
    tokens.push_back(Token{kind, std::string(slice(text, chars, i, end))});
    i = end;
  }
  return tokens;
}

std::string reindent(std::string_view text, std::string_view indent) {
  const std::vector<Character> chars = characters(text);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  long depth = 0;
  bool inString = false;
  bool escaped = false;
  const auto lineBreak = [&] {
    out.push_back('\n');
    for (long d = 0; d < depth; ++d) out += indent;
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const Character& c = chars[i];
    const std::string_view bytes = text.substr(c.begin, c.end - c.begin);
    if (inString) {
      out += bytes;
      if (escaped) {
        escaped = false;
      } else if (c.is('\\')) {
        escaped = true;
      } else if (c.is('"')) {
        inString = false;
      }
      continue;
    }
    if (c.is('"')) {
      out += bytes;
      inString = true;
    } else if (c.is('{') || c.is('[')) {
      const char closer = c.is('{') ? '}' : ']';
      std::size_t next = i + 1;
      while (next < chars.size() && chars[next].whitespace) ++next;
      if (next < chars.size() && chars[next].is(closer)) {
        out += bytes;
        out.push_back(closer);
        i = next;
      } else {
        out += bytes;
        ++depth;
        lineBreak();
      }
    } else if (c.is('}') || c.is(']')) {
      --depth;
      lineBreak();
      out += bytes;
    } else if (c.is(',')) {
      out += bytes;
      lineBreak();
    } else if (c.is(':')) {
      out += ": ";
    } else if (!c.whitespace) {
      out += bytes;
    }
  }
  return out;
}

}  // namespace corvane::JSONPretty
