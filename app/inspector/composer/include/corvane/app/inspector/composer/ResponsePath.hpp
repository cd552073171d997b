#pragma once
// The short paths with which checks and extractions name a piece of a response: the status
// ("status", "code"), the time in milliseconds ("time", "duration"), a header ("header.X",
// "headers: X") or a place in the JSON body ("body", "$", "body.items[-1].id", "body['a.b']").
// A path is stored as typed and parsed at each use; one that does not parse or finds nothing
// yields missing, never an error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/app/inspector/composer/ComposerResponse.hpp"

namespace corvane::ResponsePath {

struct Key {
  std::string name;
  bool operator==(const Key&) const = default;
};
struct Index {
  // Negative counts from the end.
  std::int64_t position = 0;
  bool operator==(const Index&) const = default;
};
using Component = std::variant<Key, Index>;

struct Status {
  bool operator==(const Status&) const = default;
};
struct Duration {
  bool operator==(const Duration&) const = default;
};
struct Header {
  std::string name;
  bool operator==(const Header&) const = default;
};
struct Body {
  // None selects the whole body.
  std::vector<Component> components;
  bool operator==(const Body&) const = default;
};
using Target = std::variant<Status, Duration, Header, Body>;

// What a path yields.
struct Value {
  enum class Kind { text, number, boolean, json, null };
  Kind kind = Kind::null;
  // The text of `text` and `json` (compact JSON, keys sorted, "/" escaped).
  std::string text;
  double number = 0;
  bool boolean = false;
  bool operator==(const Value&) const = default;

  // The payload as text; a whole number below 1e15 in magnitude as its integer digits, any other
  // number in the shortest form that reads back the same.
  std::string displayText() const;
  // A number's value; a text trimmed of white space and read as a number; none for the rest.
  std::optional<double> numericValue() const;
};

std::optional<Target> parse(std::string_view text);

std::optional<Value> value(std::string_view path, const ComposerResponse& response);

// A floating-point number only when `text` is exactly one: an optional sign, decimal or "0x"
// hexadecimal digits, or the infinity and NaN words, with nothing before or after.
std::optional<double> readNumber(std::string_view text);

}  // namespace corvane::ResponsePath
