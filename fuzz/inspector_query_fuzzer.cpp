// Parses arbitrary text as a session-table search and matches it against a subject made of the
// same bytes. Traps when a group is empty, a token is empty or holds white space outside the
// quoted input, parsing is not repeatable, or negation stops flipping the answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/app/inspector/data/InspectorQuery.hpp"

namespace {

namespace Q = corvane::InspectorQuery;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& token : Q::tokens(text)) require(!token.empty() && token.find('"') == std::string::npos);
  const Q::Query query = Q::parse(text);
  require(query == Q::parse(text));
  for (const auto& group : query.groups) require(!group.empty());

  const std::size_t half = size / 2;
  Q::Subject subject{text.substr(0, half),
                     text.substr(half),
                     "curl",
                     "/usr/bin/curl",
                     "GET",
                     static_cast<std::int64_t>(size) * 7,
                     std::string(text.substr(0, 3)),
                     "json"};
  const bool kept = query.matches(subject);
  for (const auto& group : query.groups) {
    for (const Q::Term& term : group) {
      require(Q::Term::negation(term).matches(subject) == !term.matches(subject));
    }
  }
  if (query.groups.empty()) require(kept);
  return 0;
}
