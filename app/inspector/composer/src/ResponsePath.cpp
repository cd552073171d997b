#include "corvane/app/inspector/composer/ResponsePath.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane::ResponsePath {
namespace {

std::optional<std::int64_t> readIndex(std::string_view text) {
  // One sign at most: from_chars takes a "-" of its own, so "+-1" would read as -1.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t out = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

bool quotedBy(std::string_view text, char quote) {
  return text.size() >= 2 && text.front() == quote && text.back() == quote;
}

std::optional<std::vector<Component>> readComponents(std::string_view rest) {
  std::vector<Component> out;
  std::size_t at = 0;
  while (at < rest.size()) {
    if (rest[at] == '.') {
      const std::size_t end = std::min(rest.find_first_of(".[", at + 1), rest.size());
      if (end == at + 1) return std::nullopt;
      out.push_back(Key{std::string(rest.substr(at + 1, end - at - 1))});
      at = end;
    } else if (rest[at] == '[') {
      const std::size_t close = rest.find(']', at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view inside = trimmingSpacesAndTabs(rest.substr(at + 1, close - at - 1));
      if (inside.empty()) return std::nullopt;
      if (const auto index = readIndex(inside)) {
        out.push_back(Index{*index});
      } else if (quotedBy(inside, '"') || quotedBy(inside, '\'')) {
        out.push_back(Key{std::string(inside.substr(1, inside.size() - 2))});
      } else if (inside == "*") {
        return std::nullopt;
      } else {
        out.push_back(Key{std::string(inside)});
      }
      at = close + 1;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Compact, keys sorted, "/" escaped: outside strings JSON has no "/", so every one is in a string.
std::string canonicalEscaped(const json::Value& value) {
  const std::string compact = json::write(value);
  std::string out;
  out.reserve(compact.size());
  for (const char c : compact) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

Value fromJSON(const json::Value& value) {
  if (value.is_null()) return Value{Value::Kind::null, {}, 0, false};
  if (value.is_boolean()) return Value{Value::Kind::boolean, {}, 0, value.get<bool>()};
  if (value.is_number()) return Value{Value::Kind::number, {}, value.get<double>(), false};
  if (value.is_string()) return Value{Value::Kind::text, value.get<std::string>(), 0, false};
  return Value{Value::Kind::json, canonicalEscaped(value), 0, false};
}

std::optional<Value> bodyValue(const std::vector<Component>& components, const std::vector<std::uint8_t>& body) {
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  const auto parsed = json::parse(text);
  if (!parsed) {
    if (!components.empty() || !isWellFormedUtf8(text)) return std::nullopt;
    return Value{Value::Kind::text, std::string(text), 0, false};
  }
  const json::Value* at = &*parsed;
  for (const Component& component : components) {
    if (const Key* key = std::get_if<Key>(&component)) {
      if (!at->is_object()) return std::nullopt;
      const auto found = at->find(key->name);
      if (found == at->end()) return std::nullopt;
      at = &*found;
    } else {
      if (!at->is_array()) return std::nullopt;
      const auto count = static_cast<std::int64_t>(at->size());
      std::int64_t position = std::get<Index>(component).position;
      if (position < 0) position += count;
      if (position < 0 || position >= count) return std::nullopt;
      at = &(*at)[static_cast<std::size_t>(position)];
    }
  }
  return fromJSON(*at);
}

}  // namespace

std::string Value::displayText() const {
  switch (kind) {
    case Kind::text:
    case Kind::json: return text;
    case Kind::boolean: return boolean ? "true" : "false";
    case Kind::null: return "null";
    case Kind::number: break;
  }
  if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 1e15) {
    return std::to_string(static_cast<std::int64_t>(number));
  }
  char digits[64];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  return error == std::errc() ? std::string(digits, end) : std::string();
}

std::optional<double> Value::numericValue() const {
  if (kind == Kind::number) return number;
  if (kind == Kind::text) return readNumber(trimmingWhitespace(text));
  return std::nullopt;
}

std::optional<double> readNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  auto format = std::chars_format::general;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    format = std::chars_format::hex;
    // Digits or the point must follow: from_chars would also take a sign or "inf" and "nan".
    if (std::string_view("0123456789abcdefABCDEF.").find(text.front()) == std::string_view::npos) return std::nullopt;
  }
  double out = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, format);
  if (end != text.data() + text.size()) return std::nullopt;
  // A value beyond a double's range reads as strtod gives it: the infinity an overflow rounds to,
  // the zero an underflow does (from_chars tells neither apart). The "C" locale's, so a desktop
  // locale's decimal comma does not cut the text short.
  if (error == std::errc::result_out_of_range) {
    static const locale_t posix = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string whole = (format == std::chars_format::hex ? "0x" : "") + std::string(text);
    out = ::strtod_l(whole.c_str(), nullptr, posix);
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  return negative ? -out : out;
}

std::optional<Target> parse(std::string_view typed) {
  const std::string_view text = trimmingSpacesAndTabs(typed);
  const std::string lower = asciiLowercased(text);
  if (lower == "status" || lower == "code") return Status{};
  if (lower == "time" || lower == "duration") return Duration{};
  for (const std::string_view prefix : {"header.", "headers.", "header:", "headers:"}) {
    if (lower.starts_with(prefix)) {
      const std::string_view name = trimmingSpacesAndTabs(text.substr(prefix.size()));
      if (name.empty()) return std::nullopt;
      return Header{std::string(name)};
    }
  }
  if (lower == "body" || lower == "$") return Body{};
  std::string_view rest;
  if (lower.starts_with("body")) {
    rest = text.substr(4);
  } else if (lower.starts_with("$")) {
    rest = text.substr(1);
  } else {
    return std::nullopt;
  }
  auto components = readComponents(rest);
  if (!components) return std::nullopt;
  return Body{std::move(*components)};
}

std::optional<Value> value(std::string_view path, const ComposerResponse& response) {
  const std::optional<Target> target = parse(path);
  if (!target) return std::nullopt;
  if (std::holds_alternative<Status>(*target)) return Value{Value::Kind::number, {}, double(response.status), false};
  if (std::holds_alternative<Duration>(*target)) {
    return Value{Value::Kind::number, {}, std::round(response.timing.total * 1000), false};
  }
  if (const Header* header = std::get_if<Header>(&*target)) {
    for (const HTTPHeader& line : response.headers) {
      if (line.isNamed(header->name)) return Value{Value::Kind::text, line.value, 0, false};
    }
    return std::nullopt;
  }
  return bodyValue(std::get<Body>(*target).components, response.body);
}

}  // namespace corvane::ResponsePath
