#include "corvane/app/inspector/ruleeditor/StatusCheck.hpp"

#include <charconv>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/inspector/RuleMessage.hpp"

namespace corvane {

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::string_view digits = trimmingSpacesAndTabs(text);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  // from_chars takes no sign of its own here, so "+-5" and "--5" stay refused; the minus goes back
  // on before reading so that the lowest 64-bit number still fits.
  std::string number = negative ? "-" : "";
  number += digits;
  std::int64_t value = 0;
  const char* end = number.data() + number.size();
  const auto [at, error] = std::from_chars(number.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

std::optional<std::int64_t> statusCode(std::string_view text) {
  const std::optional<std::int64_t> value = wholeNumber(text);
  if (!value || *value < 100 || *value > 599) return std::nullopt;
  return value;
}

StatusCheck statusCheck(std::string_view typed, std::int64_t fallback) {
  StatusCheck check;
  const std::optional<std::int64_t> code = statusCode(typed);
  check.isValid = code.has_value();
  check.code = code.value_or(fallback);
  const std::optional<std::string_view> phrase = httpReasonPhrase(check.code);
  check.hasStandardReason = phrase.has_value();
  check.reason = phrase ? std::string(*phrase) : std::string("Status");
  return check;
}

std::string StatusCheck::message() const {
  if (!isValid) return "Not a status code; " + std::to_string(code) + " " + reason + " goes out";
  if (hasStandardReason) return reason;
  return reason + ", no standard reason phrase";
}

}  // namespace corvane
