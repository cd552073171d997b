#include "corvane/app/inspector/composer/ComposerChecks.hpp"

#include <array>

#include "corvane/app/inspector/composer/ResponsePath.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {
namespace {

using Op = ComposerCheckOperator;
using ResponsePath::Value;

std::string_view unquoted(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

bool isPath(std::string_view text) { return ResponsePath::parse(text).has_value(); }

bool matches(const Value& actual, const std::string& expected) {
  switch (actual.kind) {
    case Value::Kind::text: return actual.text == expected;
    case Value::Kind::number: {
      if (const auto number = ResponsePath::readNumber(expected)) return *number == actual.number;
      return actual.displayText() == expected;
    }
    case Value::Kind::boolean: return asciiLowercased(expected) == (actual.boolean ? "true" : "false");
    case Value::Kind::null: return expected == "null";
    case Value::Kind::json: {
      const auto left = json::parse(actual.text), right = json::parse(expected);
      if (left && right) return json::write(*left) == json::write(*right);
      return actual.text == expected;
    }
  }
  return false;
}

bool compares(Op op, double actual, double expected) {
  switch (op) {
    case Op::less: return actual < expected;
    case Op::lessOrEqual: return actual <= expected;
    case Op::greater: return actual > expected;
    case Op::greaterOrEqual: return actual >= expected;
    default: return false;
  }
}

bool passes(const ComposerCheck& check, const std::optional<Value>& actual, const std::string& expected) {
  if (check.op == Op::exists) return actual.has_value();
  if (!actual) return false;
  switch (check.op) {
    case Op::equals: return matches(*actual, expected);
    case Op::notEquals: return !matches(*actual, expected);
    case Op::contains:
      return !expected.empty() && foldedCase(actual->displayText()).find(foldedCase(expected)) != std::string::npos;
    case Op::exists: return true;
    default: break;
  }
  const auto left = actual->numericValue(), right = ResponsePath::readNumber(expected);
  return left && right && compares(check.op, *left, *right);
}

struct Candidate {
  Op op;
  std::size_t at;
  std::size_t length;
};

}  // namespace

CheckOutcome evaluateCheck(const ComposerCheck& check, const ComposerResponse& response,
                           const VariableResolver& variables) {
  const std::optional<Value> actual = ResponsePath::value(check.subject, response);
  const std::string resolved = variables.resolve(check.expected).text;
  const std::string expected(unquoted(trimmingWhitespace(resolved)));
  return {check.summary(), passes(check, actual, expected), actual ? actual->displayText() : "missing"};
}

std::vector<ComposerPair> evaluateExtractions(std::span<const ComposerExtraction> extractions,
                                              const ComposerResponse& response) {
  std::vector<ComposerPair> out;
  for (const ComposerExtraction& extraction : extractions) {
    if (!extraction.enabled || extraction.name.empty()) continue;
    const auto found = ResponsePath::value(extraction.source, response);
    if (found) out.push_back({Uuid::random(), extraction.name, found->displayText(), true});
  }
  return out;
}

std::optional<ComposerCheck> parseCheck(std::string_view typed) {
  const std::string_view line = trimmingSpacesAndTabs(typed);
  constexpr std::string_view existsSuffix = " exists";
  if (line.ends_with(existsSuffix)) {
    const std::string_view subject = trimmingSpacesAndTabs(line.substr(0, line.size() - existsSuffix.size()));
    if (!isPath(subject)) return std::nullopt;
    return ComposerCheck{Uuid::random(), std::string(subject), Op::exists, "", true};
  }
  static constexpr std::array<Op, 7> spaced = {Op::equals, Op::notEquals, Op::lessOrEqual, Op::greaterOrEqual,
                                               Op::less,   Op::greater,   Op::contains};
  std::vector<Candidate> candidates;
  for (const Op op : spaced) {
    const std::string needle = " " + std::string(rawValue(op)) + " ";
    if (const std::size_t at = line.find(needle); at != std::string_view::npos) {
      candidates.push_back({op, at, needle.size()});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  for (const Op op : std::span(spaced).first(6)) {
    const std::string_view needle = rawValue(op);
    if (const std::size_t at = line.find(needle); at != std::string_view::npos) {
      candidates.push_back({op, at, needle.size()});
    }
  }
  for (const Candidate& candidate : candidates) {
    const std::string_view subject = trimmingSpacesAndTabs(line.substr(0, candidate.at));
    std::string_view expected = trimmingSpacesAndTabs(line.substr(candidate.at + candidate.length));
    if (asciiLowercased(subject) == "time" && expected.ends_with("ms")) {
      expected = trimmingSpacesAndTabs(expected.substr(0, expected.size() - 2));
    }
    if (!isPath(subject) || (expected.empty() && candidate.op != Op::contains)) continue;
    return ComposerCheck{Uuid::random(), std::string(subject), candidate.op, std::string(expected), true};
  }
  return std::nullopt;
}

std::optional<ComposerExtraction> parseExtraction(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = trimmingSpacesAndTabs(line.substr(0, equals));
  const std::string_view source = trimmingSpacesAndTabs(line.substr(equals + 1));
  if (name.empty() || source.empty() || !isPath(source)) return std::nullopt;
  return ComposerExtraction{Uuid::random(), std::string(name), std::string(source), true};
}

}  // namespace corvane
