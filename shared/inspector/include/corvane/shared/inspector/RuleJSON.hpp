#pragma once
// The JSON value the Inspector's body rewrites work on. Unlike a general JSON library it keeps
// what a rewrite must not lose: members in source order, duplicate keys, and every number's
// literal text, so a body parsed and written again differs only in whitespace and escapes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

struct RuleJSON {
  struct Member;
  // A number keeps its literal text: 1.0 and 1 are different values.
  struct Number {
    std::string text;
  };
  using Object = std::vector<Member>;
  using Array = std::vector<RuleJSON>;
  using Null = std::monostate;

  std::variant<Object, Array, std::string, Number, bool, Null> value;

  static RuleJSON object(Object members);
  static RuleJSON array(Array elements);
  static RuleJSON string(std::string text);
  static RuleJSON number(std::string literal);
  static RuleJSON boolean(bool value);
  static RuleJSON null();

  // Exactly one JSON text (RFC 8259 with leading zeros allowed, nested at most 256 deep) with
  // optional whitespace around it; nothing otherwise.
  static std::optional<RuleJSON> parse(std::span<const std::uint8_t> bytes);
  static std::optional<RuleJSON> parse(std::string_view text);

  // Appends the compact JSON text.
  static void write(const RuleJSON& value, std::string& out);
  static std::string serialize(const RuleJSON& value);

  // The pieces between full stops, empty ones dropped; there is no escape for a full stop.
  static std::vector<std::string> pathComponents(std::string_view path);

  // Stores `newValue` at `path` inside `root`, creating objects (never arrays) for missing
  // members and for the element one past an array's end. False, with `root` untouched, when the
  // path runs through a scalar, a bad index or past an array's end.
  static bool set(std::span<const std::string> path, RuleJSON newValue, RuleJSON& root);

  // The (dotted path, new value) pairs that turn `before` into `after`: changed and added members
  // of objects, recursively; anything else that differs is reported whole at its own path.
  static std::vector<std::pair<std::string, RuleJSON>> changes(const RuleJSON& before, const RuleJSON& after,
                                                               const std::vector<std::string>& prefix = {});

  // Same case and contents; texts compare by canonical equivalence, numbers by their text.
  friend bool operator==(const RuleJSON& a, const RuleJSON& b);
};

struct RuleJSON::Member {
  std::string key;
  RuleJSON value;

  friend bool operator==(const Member& a, const Member& b);
};

// A setJSON rewrite (its dotted path and value text) on one message body: applied only to a body
// without content coding that parses as JSON and to a non-empty path; a value text that is not
// JSON stands for a string. True when the body was rewritten; otherwise it stays byte for byte.
bool applySetJSON(std::string_view path, std::string_view valueText, std::span<const HTTPHeader> headers,
                  std::vector<std::uint8_t>& body);

}  // namespace corvane
