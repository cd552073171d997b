#pragma once
// Reading what the user typed as a number or an HTTP status, and the hint shown beside a status
// field. Pure functions; any thread may call them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The text trimmed of spaces and tabs (line breaks stay) read as an optional "+" or "-" and one
// or more decimal digits that fit 64 bits; nothing for anything else, "" included.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// The whole number of the text when it is from 100 to 599.
std::optional<std::int64_t> statusCode(std::string_view text);

struct StatusCheck {
  // The status that goes out: the typed one when valid, else the fallback.
  std::int64_t code = 200;
  // The standard reason phrase of `code`, else "Status".
  std::string reason;
  bool isValid = false;
  bool hasStandardReason = false;

  // "Not Found"; "Status, no standard reason phrase"; "Not a status code; 200 OK goes out".
  std::string message() const;

  bool operator==(const StatusCheck&) const = default;
};

StatusCheck statusCheck(std::string_view typed, std::int64_t fallback);

}  // namespace corvane
