#include "corvane/app/inspector/data/InspectorQuery.hpp"

#include <cstring>

#include <unicode/utf8.h>

#include <charconv>

#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane::InspectorQuery {
namespace {

// The decimal form of a signed 64-bit integer: an optional sign and ASCII digits, nothing else.
std::optional<std::int64_t> integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  // from_chars takes a minus sign itself; keeping it with the digits lets INT64_MIN read.
  const std::string digits = (negative ? "-" : "") + std::string(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  return out;
}

bool compare(std::int64_t status, Comparison comparison, std::int64_t number) {
  switch (comparison) {
    case Comparison::equal: return status == number;
    case Comparison::less: return status < number;
    case Comparison::lessOrEqual: return status <= number;
    case Comparison::greater: return status > number;
    case Comparison::greaterOrEqual: return status >= number;
  }
  return false;
}

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

unsigned char lowerASCII(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Whether `value` (ASCII) starts at `field[at]`, without regard to ASCII case.
bool startsAt(std::string_view field, std::size_t at, std::string_view value) {
  if (field.size() - at < value.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (lowerASCII(static_cast<unsigned char>(field[at + i])) != lowerASCII(static_cast<unsigned char>(value[i]))) {
      return false;
    }
  }
  return true;
}

// The table search runs this for several fields of every row. Both texts ASCII (nearly every
// host, path and program): eight bytes at a time, a word whose bytes, with the case bit set,
// hold none equal to the first letter's skipped whole. Anything else: the Unicode-aware search.
bool contains(std::string_view field, std::string_view value) {
  if (value.empty()) return true;
  unsigned char seen = 0;
  for (const char c : value) seen |= static_cast<unsigned char>(c);
  if (seen >= 0x80) return containsIgnoringCaseAndDiacritics(field, value);
  const std::uint64_t first = ones * (lowerASCII(static_cast<unsigned char>(value.front())) | 0x20U);
  std::size_t at = 0;
  for (; at + 8 <= field.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, field.data() + at, 8);
    if ((word & highs) != 0) return containsIgnoringCaseAndDiacritics(field, value);
    const std::uint64_t x = (word | (ones * 0x20U)) ^ first;
    if (((x - ones) & ~x & highs) == 0) continue;
    for (std::size_t i = at; i < at + 8; ++i) {
      if (startsAt(field, i, value)) return true;
    }
  }
  for (; at < field.size(); ++at) {
    if (static_cast<unsigned char>(field[at]) >= 0x80) return containsIgnoringCaseAndDiacritics(field, value);
    if (startsAt(field, at, value)) return true;
  }
  return false;
}

constexpr std::size_t maxNegations = 64;

std::optional<Term> plainTerm(std::string_view token);

}  // namespace

std::optional<Comparison> comparison(std::string_view text) {
  for (const Comparison c : {Comparison::equal, Comparison::less, Comparison::lessOrEqual, Comparison::greater,
                             Comparison::greaterOrEqual}) {
    if (sign(c) == text) return c;
  }
  return std::nullopt;
}

std::string_view sign(Comparison comparison) {
  switch (comparison) {
    case Comparison::equal: return "=";
    case Comparison::less: return "<";
    case Comparison::lessOrEqual: return "<=";
    case Comparison::greater: return ">";
    case Comparison::greaterOrEqual: return ">=";
  }
  return "=";
}

Term Term::of(Case kind, std::string value) {
  Term term;
  term.kind = kind;
  term.value = std::move(value);
  return term;
}

Term Term::status(Comparison compared, std::int64_t number) {
  Term term;
  term.kind = Case::status;
  term.compared = compared;
  term.number = number;
  return term;
}

Term Term::statusClass(std::int64_t digit) {
  Term term;
  term.kind = Case::statusClass;
  term.number = digit;
  return term;
}

Term Term::negation(Term inner) {
  Term term;
  term.kind = Case::negation;
  term.inner.push_back(std::move(inner));
  return term;
}

bool Term::matches(const Subject& s) const {
  switch (kind) {
    case Case::text:
      return contains(s.host, value) || contains(s.path, value) || contains(s.appName, value) ||
             contains(s.appIdentifier, value);
    case Case::host: return contains(s.host, value);
    case Case::app: return contains(s.appName, value) || contains(s.appIdentifier, value);
    case Case::path: return contains(s.path, value);
    case Case::method: return equalIgnoringCase(s.method, value);
    case Case::type: return equalIgnoringCase(s.type, value);
    case Case::status: return s.status && compare(*s.status, compared, number);
    case Case::statusClass: return s.status && *s.status / 100 == number;
    case Case::statusWord: return equalIgnoringCase(s.statusWord, value);
    case Case::negation: return !inner.empty() && !inner.front().matches(s);
  }
  return false;
}

Term statusTerm(std::string_view value) {
  for (const Comparison c : {Comparison::greaterOrEqual, Comparison::lessOrEqual, Comparison::greater, Comparison::less,
                             Comparison::equal}) {
    if (!value.starts_with(sign(c))) continue;
    if (const std::optional<std::int64_t> number = integer(value.substr(sign(c).size()))) {
      return Term::status(c, *number);
    }
  }
  if (const std::optional<std::int64_t> number = integer(value)) return Term::status(Comparison::equal, *number);
  const std::string lower = asciiLowercased(value);
  if (lower.size() == 3 && lower.ends_with("xx") && lower[0] >= '0' && lower[0] <= '9') {
    return Term::statusClass(lower[0] - '0');
  }
  return Term::of(Term::Case::statusWord, std::string(value));
}

std::optional<Term> term(std::string_view token) {
  // Each leading hyphen before at least one more character negates the rest; a pasted run of
  // thousands would nest terms deeper than the stack holds, so pairs past a sane depth, which
  // cancel out, are dropped.
  std::size_t negations = 0;
  while (token.size() - negations >= 2 && token[negations] == '-') ++negations;
  std::optional<Term> found = plainTerm(token.substr(negations));
  if (!found) return std::nullopt;
  while (negations > maxNegations) negations -= 2;
  for (; negations > 0; --negations) found = Term::negation(std::move(*found));
  return found;
}

namespace {

std::optional<Term> plainTerm(std::string_view token) {
  const std::size_t colon = token.find(':');
  if (colon == std::string_view::npos) return Term::of(Term::Case::text, std::string(token));
  const std::string key = asciiLowercased(token.substr(0, colon));
  const std::string_view value = token.substr(colon + 1);
  if (value.empty()) return std::nullopt;
  using C = Term::Case;
  if (key == "host") return Term::of(C::host, std::string(value));
  if (key == "app") return Term::of(C::app, std::string(value));
  if (key == "path" || key == "url") return Term::of(C::path, std::string(value));
  if (key == "method") return Term::of(C::method, std::string(value));
  if (key == "type") return Term::of(C::type, std::string(value));
  if (key == "status") return statusTerm(value);
  return Term::of(C::text, std::string(token));
}

}  // namespace

std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> found;
  std::string current;
  bool quoted = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c == '"') {
      quoted = !quoted;
    } else if (c >= 0 && !quoted && isUnicodeWhitespace(static_cast<char32_t>(c))) {
      found.push_back(std::move(current));
      current.clear();
      quoted = false;
    } else {
      // Bytes that are no UTF-8 are kept as they came.
      current.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  found.push_back(std::move(current));
  std::erase_if(found, [](const std::string& token) { return token.empty(); });
  return found;
}

Query parse(std::string_view text) {
  Query query;
  query.groups.emplace_back();
  for (const std::string& token : tokens(text)) {
    if (token == "OR") {
      if (!query.groups.back().empty()) query.groups.emplace_back();
      continue;
    }
    if (std::optional<Term> found = term(token)) query.groups.back().push_back(std::move(*found));
  }
  std::erase_if(query.groups, [](const std::vector<Term>& group) { return group.empty(); });
  return query;
}

bool Query::matches(const Subject& subject) const {
  if (groups.empty()) return true;
  for (const std::vector<Term>& group : groups) {
    bool all = true;
    for (const Term& t : group) {
      if (!t.matches(subject)) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

namespace {

void addNeeds(const Term& term, Needs& needs) {
  if (term.kind == Term::Case::statusWord) needs.statusWord = true;
  if (term.kind == Term::Case::type) needs.type = true;
  for (const Term& inner : term.inner) addNeeds(inner, needs);
}

}  // namespace

Needs Query::needs() const {
  Needs needs{false, false};
  for (const std::vector<Term>& group : groups) {
    for (const Term& t : group) addNeeds(t, needs);
  }
  return needs;
}

}  // namespace corvane::InspectorQuery
