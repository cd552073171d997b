#pragma once
// One header field of a parsed HTTP/1 message; a message keeps its fields in arrival order.

#include <optional>
#include <span>
#include <string>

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

  bool operator==(const HTTPHeader&) const = default;
};

}  // namespace corvane
