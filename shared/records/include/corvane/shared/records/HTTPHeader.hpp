#pragma once
// One header field of a parsed HTTP/1 message; a message keeps its fields in arrival order.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

struct HTTPHeader {
  std::string name;
  std::string value;

  // The server named by the first header called "Host" (ASCII letters in any case): the text
  // inside the brackets of an IPv6 literal ("[::1]:443" gives "::1", an unclosed "[::1" gives
  // "::1", "[]" gives ""), else the first non-empty piece between colons. Nothing without a Host
  // header or when its value has no such piece; a later Host header is never consulted. The text
  // is not trimmed, folded or checked.
  static std::optional<std::string> host(std::span<const HTTPHeader> headers);

  // The comma-separated tokens of every header called `name` (any letter case), in order:
  // trimmed of white space, lower-cased, empty pieces dropped.
  static std::vector<std::string> tokens(std::string_view name, std::span<const HTTPHeader> headers);

  // One "name: value" line: the name before the first colon must be a non-empty token; the value
  // is trimmed of white space. Nothing for a line that breaks the rule.
  static std::optional<HTTPHeader> parse(std::string_view line);
  // The name and trimmed value `parse` would give, as views into `line`.
  static std::optional<std::pair<std::string_view, std::string_view>> parts(std::string_view line);

  // Whether `name` is this header's name, without regard to ASCII letter case.
  bool isNamed(std::string_view name) const;

  bool operator==(const HTTPHeader&) const = default;
};

// True when every character is an HTTP token character (so also for an empty text).
bool isHTTPToken(std::string_view text);

// `text` without leading and trailing spaces, tabs and other Unicode space separators: the white
// space header values are trimmed of.
std::string_view trimmingHeaderWhitespace(std::string_view text);

}  // namespace corvane
