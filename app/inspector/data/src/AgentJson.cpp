#include "corvane/app/inspector/data/AgentJson.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane::AgentParser {

std::optional<Value> jsonObject(std::string_view text) {
  json::Result<Value> parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

const Value* member(const Value* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto found = object->find(key);
  if (found == object->end()) return nullptr;
  return &*found;
}

std::optional<std::string> textMember(const Value* object, std::string_view key) {
  const Value* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

namespace {

// A scanner over one JSON text that steps over values without reading them.
class Peek {
 public:
  explicit Peek(std::string_view text) : text_(text) {}

  bool done() const { return at_ >= text_.size(); }
  char next() const { return done() ? '\0' : text_[at_]; }
  void step() { ++at_; }
  void blanks() {
    while (!done() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }
  // A string without escapes, the opening quote next; none at an escape or an unclosed string.
  std::optional<std::string_view> plainString() {
    if (next() != '"') return std::nullopt;
    const std::size_t start = ++at_;
    const std::size_t end = quoteOrEscape(start);
    if (end == std::string_view::npos || text_[end] == '\\') return std::nullopt;
    at_ = end + 1;
    return text_.substr(start, end - start);
  }
  // Any value, escapes and nesting included; false when the text ends first.
  bool skipValue() {
    if (next() == '"') return skipString();
    std::size_t depth = 0;
    while (!done()) {
      const char c = text_[at_];
      if (c == '"') {
        if (!skipString()) return false;
      } else if (c == '{' || c == '[') {
        ++depth;
        ++at_;
      } else if (c == '}' || c == ']') {
        // At depth 0 the enclosing object ends a scalar.
        if (depth == 0) return true;
        ++at_;
        if (--depth == 0) return true;
      } else if (c == ',' && depth == 0) {
        return true;
      } else {
        ++at_;
      }
    }
    return false;
  }

 private:
  // A plain loop: find_first_of asks memchr once a character.
  std::size_t quoteOrEscape(std::size_t from) const {
    for (std::size_t i = from; i < text_.size(); ++i) {
      if (text_[i] == '"' || text_[i] == '\\') return i;
    }
    return std::string_view::npos;
  }

  bool skipString() {
    ++at_;
    while (!done()) {
      const std::size_t stop = quoteOrEscape(at_);
      if (stop == std::string_view::npos) break;
      if (text_[stop] == '"') {
        at_ = stop + 1;
        return true;
      }
      at_ = stop + 2;
    }
    at_ = text_.size();
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string_view> peekedType(std::string_view text, std::string_view fallback) {
  Peek peek(text);
  peek.blanks();
  if (peek.next() != '{') return std::nullopt;
  peek.step();
  peek.blanks();
  // The last "type" decides, as it does when the object is built; a type that is no text is none.
  std::optional<std::string_view> type;
  if (peek.next() == '}') return fallback;
  while (true) {
    const std::optional<std::string_view> key = peek.plainString();
    if (!key) return std::nullopt;
    peek.blanks();
    if (peek.next() != ':') return std::nullopt;
    peek.step();
    peek.blanks();
    if (*key == "type") {
      if (peek.next() == '"') {
        type = peek.plainString();
        if (!type) return std::nullopt;
      } else {
        type.reset();
        if (!peek.skipValue()) return std::nullopt;
      }
    } else if (!peek.skipValue()) {
      return std::nullopt;
    }
    peek.blanks();
    if (peek.next() == ',') {
      peek.step();
      peek.blanks();
      continue;
    }
    if (peek.next() != '}') return std::nullopt;
    break;
  }
  return type.value_or(fallback);
}

const Value* objectMember(const Value* object, std::string_view key) {
  const Value* value = member(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

const Value* objectListMember(const Value* object, std::string_view key) {
  const Value* value = member(object, key);
  if (value == nullptr || !value->is_array()) return nullptr;
  for (const Value& element : *value) {
    if (!element.is_object()) return nullptr;
  }
  return value;
}

const Value* listMember(const Value* object, std::string_view key) {
  const Value* value = member(object, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

std::optional<std::int64_t> jsonInteger(const Value* value) {
  if (value == nullptr) return std::nullopt;
  constexpr auto largest = std::numeric_limits<std::int64_t>::max();
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(largest) ? largest : static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    // Cut toward zero; a value past the integer range holds at its end rather than overflow.
    const double whole = std::trunc(value->get<double>());
    if (!std::isfinite(whole)) return std::nullopt;
    if (whole >= 9223372036854775807.0) return largest;
    if (whole <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(whole);
  }
  return std::nullopt;
}

std::optional<std::int64_t> jsonCount(const Value* value) {
  const std::optional<std::int64_t> n = jsonInteger(value);
  if (!n || *n < 0) return std::nullopt;
  return n;
}

std::string contentText(const Value* value) {
  if (value == nullptr) return {};
  if (value->is_string()) return value->get<std::string>();
  if (!value->is_array()) return {};
  for (const Value& element : *value) {
    if (!element.is_object()) return {};
  }
  std::string out;
  bool first = true;
  for (const Value& element : *value) {
    std::optional<std::string> text = textMember(&element, "text");
    if (!text) continue;
    if (!first) out += '\n';
    out += *text;
    first = false;
  }
  return out;
}

void mergeAnthropicUsage(const Value& usage, AgentUsage& into) {
  if (auto n = jsonCount(member(&usage, "input_tokens"))) into.input = *n;
  if (auto n = jsonCount(member(&usage, "output_tokens"))) into.output = *n;
  if (auto n = jsonCount(member(&usage, "cache_read_input_tokens"))) into.cacheRead = *n;
  if (auto n = jsonCount(member(&usage, "cache_creation_input_tokens"))) into.cacheWrite = *n;
}

AgentUsage openAIUsage(const Value& usage) {
  const std::int64_t prompt = jsonCount(member(&usage, "prompt_tokens"))
                                  .or_else([&] { return jsonCount(member(&usage, "input_tokens")); })
                                  .value_or(0);
  const std::int64_t output = jsonCount(member(&usage, "completion_tokens"))
                                  .or_else([&] { return jsonCount(member(&usage, "output_tokens")); })
                                  .value_or(0);
  const Value* details = objectMember(&usage, "prompt_tokens_details");
  if (details == nullptr) details = objectMember(&usage, "input_tokens_details");
  std::int64_t cached = jsonCount(member(details, "cached_tokens")).value_or(0);
  cached = std::min(cached, prompt);
  return AgentUsage{.input = prompt - cached, .output = output, .cacheRead = cached, .cacheWrite = 0};
}

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A whole text read as a number, as a strict conversion does: blanks trimmed by the caller, an
// optional sign, and nothing left over. Values that are not finite are refused.
std::optional<double> strictNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<AgentErrorKind> agentErrorKind(std::optional<std::int64_t> status, std::optional<std::string_view> type) {
  const std::string word = lowered(type.value_or(std::string_view{}));
  if (status == 529) return AgentErrorKind::overloaded;
  if (contains(word, "overloaded")) return AgentErrorKind::overloaded;
  if (status == 429) return AgentErrorKind::rateLimit;
  if (contains(word, "rate_limit") || contains(word, "rate limit")) return AgentErrorKind::rateLimit;
  if (status && *status >= 500) return AgentErrorKind::server;
  if (status && *status >= 400) return AgentErrorKind::client;
  if (contains(word, "server")) return AgentErrorKind::server;
  if (contains(word, "api_error")) return AgentErrorKind::server;
  return std::nullopt;
}

std::optional<AgentError> bodyError(const Value& body, std::int64_t status) {
  const Value* error = objectMember(&body, "error");
  if (error == nullptr) return std::nullopt;
  const std::optional<std::string> type = textMember(error, "type").or_else([&] { return textMember(error, "code"); });
  const std::optional<std::int64_t> counted = status >= 400 ? std::optional<std::int64_t>(status) : std::nullopt;
  const std::optional<AgentErrorKind> kind = agentErrorKind(counted, type);
  if (!kind) return std::nullopt;
  return AgentError{
      .kind = *kind, .status = counted, .type = type, .message = textMember(error, "message"), .retryAfter = {}};
}

std::optional<AgentError> httpError(const HTTPResponseRecord& response, std::optional<AgentError> current) {
  if (response.status < 400) return current;
  std::optional<std::string_view> type;
  if (current && current->type) type = *current->type;
  AgentError error;
  // Every status from 400 on names a kind.
  error.kind = agentErrorKind(response.status, type).value_or(AgentErrorKind::client);
  error.status = response.status;
  if (current) {
    error.type = current->type;
    error.message = current->message;
    error.retryAfter = current->retryAfter;
  }
  if (std::optional<std::string> retry = InspectorFormat::headerValue("Retry-After", response.headers)) {
    if (std::optional<double> seconds = strictNumber(trimmedBlanks(*retry))) error.retryAfter = *seconds;
  }
  return error;
}

namespace {

bool isLineBreak(UChar32 c) {
  return c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHorizontalSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

std::unique_ptr<icu::BreakIterator> characterBreaks() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return nullptr;
  return breaks;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  bool ascii = true;
  for (const char c : text) {
    // "\r\n" is one character, so only text without carriage returns takes the quick count.
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') {
      ascii = false;
      break;
    }
  }
  if (ascii) return text.size();
  const icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::unique_ptr<icu::BreakIterator> breaks = characterBreaks();
  if (!breaks) return static_cast<std::size_t>(wide.countChar32());
  breaks->setText(wide);
  std::size_t count = 0;
  breaks->first();
  while (breaks->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

std::string snippet(std::string_view text, std::size_t limit) {
  // Lines, empty ones dropped, joined with one blank each.
  std::string joined;
  std::string line;
  const auto flush = [&] {
    if (line.empty()) return;
    if (!joined.empty()) joined += ' ';
    joined += line;
    line.clear();
  };
  const auto size = static_cast<int32_t>(text.size());
  for (int32_t at = 0; at < size;) {
    const int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(text.data(), at, size, c);
    if (c >= 0 && isLineBreak(c)) {
      flush();
    } else {
      line.append(text.data() + start, static_cast<std::size_t>(at - start));
    }
  }
  flush();

  icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(joined.data(), static_cast<int32_t>(joined.size())));
  int32_t begin = 0;
  int32_t end = wide.length();
  while (begin < end && isHorizontalSpace(wide.char32At(begin))) begin = wide.moveIndex32(begin, 1);
  while (end > begin && isHorizontalSpace(wide.char32At(wide.moveIndex32(end, -1)))) end = wide.moveIndex32(end, -1);
  wide = icu::UnicodeString(wide, begin, end - begin);

  std::unique_ptr<icu::BreakIterator> breaks = characterBreaks();
  std::string out;
  if (!breaks) {
    wide.toUTF8String(out);
    return out;
  }
  breaks->setText(wide);
  std::size_t count = 0;
  int32_t cut = 0;
  for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) {
    ++count;
    if (count == limit) cut = at;
    if (count > limit) {
      icu::UnicodeString(wide, 0, cut).toUTF8String(out);
      out += "...";
      return out;
    }
  }
  wide.toUTF8String(out);
  return out;
}

}  // namespace corvane::AgentParser
