#include "corvane/shared/inspector/RuleJSON.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

constexpr std::size_t maxDepth = 256;

bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString normal = normalizer->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normal.toUTF8String(out);
  return out;
}

// Canonical equivalence: equal bytes, or equal once both are in NFC.
bool textEquals(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isASCII(a) && isASCII(b)) return false;
  return nfc(a) == nfc(b);
}

bool isWhitespace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> bytes) : b_(bytes) {}

  std::optional<RuleJSON> document() {
    skipWhitespace();
    auto value = parseValue(0);
    if (!value) return std::nullopt;
    skipWhitespace();
    if (at_ != b_.size()) return std::nullopt;
    return value;
  }

 private:
  bool atEnd() const { return at_ >= b_.size(); }
  std::uint8_t peek() const { return b_[at_]; }
  void skipWhitespace() {
    while (!atEnd() && isWhitespace(peek())) ++at_;
  }

  std::optional<RuleJSON> parseValue(std::size_t depth) {
    if (depth >= maxDepth || atEnd()) return std::nullopt;
    switch (peek()) {
      case '"': {
        auto text = parseString();
        if (!text) return std::nullopt;
        return RuleJSON::string(std::move(*text));
      }
      case '[': return parseArray(depth);
      case '{': return parseObject(depth);
      case 't': return literal("true", RuleJSON::boolean(true));
      case 'f': return literal("false", RuleJSON::boolean(false));
      case 'n': return literal("null", RuleJSON::null());
      default: return parseNumber();
    }
  }

  std::optional<RuleJSON> literal(std::string_view word, RuleJSON value) {
    if (b_.size() - at_ < word.size()) return std::nullopt;
    if (!std::equal(word.begin(), word.end(), b_.begin() + static_cast<std::ptrdiff_t>(at_))) return std::nullopt;
    at_ += word.size();
    return value;
  }

  std::optional<RuleJSON> parseArray(std::size_t depth) {
    ++at_;
    RuleJSON::Array elements;
    skipWhitespace();
    if (!atEnd() && peek() == ']') {
      ++at_;
      return RuleJSON::array(std::move(elements));
    }
    while (true) {
      skipWhitespace();
      auto element = parseValue(depth + 1);
      if (!element) return std::nullopt;
      elements.push_back(std::move(*element));
      skipWhitespace();
      if (atEnd()) return std::nullopt;
      const std::uint8_t c = b_[at_++];
      if (c == ']') return RuleJSON::array(std::move(elements));
      if (c != ',') return std::nullopt;
    }
  }

  std::optional<RuleJSON> parseObject(std::size_t depth) {
    ++at_;
    RuleJSON::Object members;
    skipWhitespace();
    if (!atEnd() && peek() == '}') {
      ++at_;
      return RuleJSON::object(std::move(members));
    }
    while (true) {
      skipWhitespace();
      if (atEnd() || peek() != '"') return std::nullopt;
      auto key = parseString();
      if (!key) return std::nullopt;
      skipWhitespace();
      if (atEnd() || peek() != ':') return std::nullopt;
      ++at_;
      skipWhitespace();
      auto value = parseValue(depth + 1);
      if (!value) return std::nullopt;
      members.push_back(RuleJSON::Member{std::move(*key), std::move(*value)});
      skipWhitespace();
      if (atEnd()) return std::nullopt;
      const std::uint8_t c = b_[at_++];
      if (c == '}') return RuleJSON::object(std::move(members));
      if (c != ',') return std::nullopt;
    }
  }

  std::optional<unsigned> hex4() {
    if (b_.size() - at_ < 4) return std::nullopt;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t c = b_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v |= c - 'A' + 10;
      else
        return std::nullopt;
    }
    return v;
  }

  static void appendScalar(std::string& out, char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  // Raw bytes are taken run by run between escapes, each run checked as UTF-8 once.
  std::optional<std::string> parseString() {
    ++at_;
    std::string out;
    while (true) {
      const std::size_t run = at_;
      while (!atEnd() && peek() != '"' && peek() != '\\' && peek() >= 0x20) ++at_;
      const std::string_view raw(reinterpret_cast<const char*>(b_.data()) + run, at_ - run);
      if (!isWellFormedUtf8(raw)) return std::nullopt;
      out.append(raw);
      if (atEnd()) return std::nullopt;
      const std::uint8_t c = b_[at_++];
      if (c == '"') return out;
      if (c < 0x20) return std::nullopt;
      if (atEnd()) return std::nullopt;
      const std::uint8_t e = b_[at_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return std::nullopt;
          if (*unit >= 0xDC00 && *unit <= 0xDFFF) return std::nullopt;
          if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            if (b_.size() - at_ < 2 || b_[at_] != '\\' || b_[at_ + 1] != 'u') return std::nullopt;
            at_ += 2;
            auto low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            appendScalar(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
          } else {
            appendScalar(out, *unit);
          }
          break;
        }
        default: return std::nullopt;
      }
    }
  }

  bool digits() {
    const std::size_t start = at_;
    while (!atEnd() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ > start;
  }

  std::optional<RuleJSON> parseNumber() {
    const std::size_t start = at_;
    if (peek() == '-') ++at_;
    if (!digits()) return std::nullopt;
    if (!atEnd() && peek() == '.') {
      ++at_;
      if (!digits()) return std::nullopt;
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      ++at_;
      if (!atEnd() && (peek() == '+' || peek() == '-')) ++at_;
      if (!digits()) return std::nullopt;
    }
    return RuleJSON::number(std::string(reinterpret_cast<const char*>(b_.data()) + start, at_ - start));
  }

  std::span<const std::uint8_t> b_;
  std::size_t at_ = 0;
};

void writeString(std::string_view text, std::string& out) {
  out.push_back('"');
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// An optional sign and at least one digit, within the signed 64-bit range.
std::optional<std::int64_t> arrayIndex(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::string signedText = (negative ? "-" : "") + std::string(digits);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
  if (error != std::errc{} || end != signedText.data() + signedText.size()) return std::nullopt;
  return value;
}

// In place: a level changes its node only after the levels below it succeeded, so a failure
// anywhere leaves every node as it was.
bool setIn(RuleJSON& node, std::span<const std::string> path, RuleJSON& newValue) {
  if (path.empty()) {
    node = std::move(newValue);
    return true;
  }
  const std::string& key = path.front();
  const auto rest = path.subspan(1);
  if (auto* members = std::get_if<RuleJSON::Object>(&node.value)) {
    for (auto it = members->rbegin(); it != members->rend(); ++it) {
      if (textEquals(it->key, key)) return setIn(it->value, rest, newValue);
    }
    RuleJSON child = RuleJSON::object({});
    if (!setIn(child, rest, newValue)) return false;
    members->push_back(RuleJSON::Member{key, std::move(child)});
    return true;
  }
  if (auto* elements = std::get_if<RuleJSON::Array>(&node.value)) {
    const auto index = arrayIndex(key);
    if (!index || *index < 0 || static_cast<std::uint64_t>(*index) > elements->size()) return false;
    if (static_cast<std::size_t>(*index) == elements->size()) {
      RuleJSON child = RuleJSON::object({});
      if (!setIn(child, rest, newValue)) return false;
      elements->push_back(std::move(child));
      return true;
    }
    return setIn((*elements)[static_cast<std::size_t>(*index)], rest, newValue);
  }
  return false;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('.');
    out += parts[i];
  }
  return out;
}

}  // namespace

RuleJSON RuleJSON::object(Object members) { return RuleJSON{std::move(members)}; }
RuleJSON RuleJSON::array(Array elements) { return RuleJSON{std::move(elements)}; }
RuleJSON RuleJSON::string(std::string text) { return RuleJSON{std::move(text)}; }
RuleJSON RuleJSON::number(std::string literal) { return RuleJSON{Number{std::move(literal)}}; }
RuleJSON RuleJSON::boolean(bool value) { return RuleJSON{value}; }
RuleJSON RuleJSON::null() { return RuleJSON{Null{}}; }

std::optional<RuleJSON> RuleJSON::parse(std::span<const std::uint8_t> bytes) { return Parser(bytes).document(); }

std::optional<RuleJSON> RuleJSON::parse(std::string_view text) {
  return parse(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void RuleJSON::write(const RuleJSON& node, std::string& out) {
  if (const auto* members = std::get_if<Object>(&node.value)) {
    out.push_back('{');
    for (std::size_t i = 0; i < members->size(); ++i) {
      if (i > 0) out.push_back(',');
      writeString((*members)[i].key, out);
      out.push_back(':');
      write((*members)[i].value, out);
    }
    out.push_back('}');
  } else if (const auto* elements = std::get_if<Array>(&node.value)) {
    out.push_back('[');
    for (std::size_t i = 0; i < elements->size(); ++i) {
      if (i > 0) out.push_back(',');
      write((*elements)[i], out);
    }
    out.push_back(']');
  } else if (const auto* text = std::get_if<std::string>(&node.value)) {
    writeString(*text, out);
  } else if (const auto* number = std::get_if<Number>(&node.value)) {
    out += number->text;
  } else if (const auto* flag = std::get_if<bool>(&node.value)) {
    out += *flag ? "true" : "false";
  } else {
    out += "null";
  }
}

std::string RuleJSON::serialize(const RuleJSON& value) {
  std::string out;
  write(value, out);
  return out;
}

std::vector<std::string> RuleJSON::pathComponents(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('.', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool RuleJSON::set(std::span<const std::string> path, RuleJSON newValue, RuleJSON& root) {
  return setIn(root, path, newValue);
}

std::vector<std::pair<std::string, RuleJSON>> RuleJSON::changes(const RuleJSON& before, const RuleJSON& after,
                                                                const std::vector<std::string>& prefix) {
  if (before == after) return {};
  const auto* oldMembers = std::get_if<Object>(&before.value);
  const auto* newMembers = std::get_if<Object>(&after.value);
  if (!oldMembers || !newMembers) return {{joined(prefix), after}};
  std::vector<std::pair<std::string, RuleJSON>> out;
  for (const Member& member : *newMembers) {
    std::vector<std::string> path = prefix;
    path.push_back(member.key);
    const auto found = std::find_if(oldMembers->rbegin(), oldMembers->rend(),
                                    [&](const Member& old) { return textEquals(old.key, member.key); });
    if (found == oldMembers->rend()) {
      out.emplace_back(joined(path), member.value);
    } else {
      auto deeper = changes(found->value, member.value, path);
      out.insert(out.end(), std::make_move_iterator(deeper.begin()), std::make_move_iterator(deeper.end()));
    }
  }
  return out;
}

bool operator==(const RuleJSON& a, const RuleJSON& b) {
  if (a.value.index() != b.value.index()) return false;
  if (const auto* x = std::get_if<RuleJSON::Object>(&a.value)) {
    const auto& y = std::get<RuleJSON::Object>(b.value);
    return x->size() == y.size() && std::equal(x->begin(), x->end(), y.begin());
  }
  if (const auto* x = std::get_if<RuleJSON::Array>(&a.value)) {
    const auto& y = std::get<RuleJSON::Array>(b.value);
    return x->size() == y.size() && std::equal(x->begin(), x->end(), y.begin());
  }
  if (const auto* x = std::get_if<std::string>(&a.value)) return textEquals(*x, std::get<std::string>(b.value));
  if (const auto* x = std::get_if<RuleJSON::Number>(&a.value))
    return x->text == std::get<RuleJSON::Number>(b.value).text;
  if (const auto* x = std::get_if<bool>(&a.value)) return *x == std::get<bool>(b.value);
  return true;
}

bool operator==(const RuleJSON::Member& a, const RuleJSON::Member& b) {
  return textEquals(a.key, b.key) && a.value == b.value;
}

bool applySetJSON(std::string_view pathText, std::string_view valueText, std::span<const HTTPHeader> headers,
                  std::vector<std::uint8_t>& body) {
  for (const std::string& coding : HTTPHeader::tokens("Content-Encoding", headers)) {
    if (coding != "identity") return false;
  }
  auto root = RuleJSON::parse(body);
  if (!root) return false;
  const std::vector<std::string> path = RuleJSON::pathComponents(pathText);
  if (path.empty()) return false;
  RuleJSON newValue = RuleJSON::parse(valueText).value_or(RuleJSON::string(std::string(valueText)));
  if (!RuleJSON::set(path, std::move(newValue), *root)) return false;
  const std::string written = RuleJSON::serialize(*root);
  body.assign(written.begin(), written.end());
  return true;
}

}  // namespace corvane
