#pragma once
// The search language of the Inspector's session table: free text, the keys host:, app:, path:
// (url:), method:, type: and status: (404, >=400, 4xx, a status word), a leading "-" to negate,
// terms ANDed, "OR" starting another group. Parsing never fails; a text without a term keeps every
// session. Only the subject of a session needs the session records; the parser and the matcher
// are plain text work.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct InspectorSession;

namespace InspectorQuery {

enum class Comparison : std::uint8_t { equal, less, lessOrEqual, greater, greaterOrEqual };

// "=", "<", "<=", ">", ">="; nothing for any other text.
std::optional<Comparison> comparison(std::string_view sign);
std::string_view sign(Comparison comparison);

// The searchable facts of one session. The texts are views into the session (or constants), so
// the table can make one per row cheaply; a subject must not outlive its session.
struct Subject {
  // The server name, else the remote host name, else the address.
  std::string_view host;
  std::string_view path;
  std::string_view appName;
  // The signing identifier, else the program's path.
  std::string_view appIdentifier;
  // The request's method, "TCP" without a request, "-" when denied, "TLS" when sealed.
  std::string_view method;
  std::optional<std::int64_t> status;
  std::string statusWord;
  std::string type;
  bool operator==(const Subject&) const = default;
};

// The parts of a subject that cost most to make (a text each), which only some terms read.
struct Needs {
  bool statusWord = true;
  bool type = true;
  bool operator==(const Needs&) const = default;
};

Subject subject(const InspectorSession& session, Needs needs = {});

struct Term {
  enum class Case : std::uint8_t { text, host, app, path, method, type, status, statusClass, statusWord, negation };

  Case kind = Case::text;
  // The payload as typed, for every case with a text.
  std::string value;
  // For `status`.
  Comparison compared = Comparison::equal;
  // The number of `status`, the class digit of `statusClass`.
  std::int64_t number = 0;
  // The one negated term of `negation`.
  std::vector<Term> inner;

  static Term of(Case kind, std::string value);
  static Term status(Comparison compared, std::int64_t number);
  static Term statusClass(std::int64_t digit);
  static Term negation(Term inner);

  bool matches(const Subject& subject) const;
  bool operator==(const Term&) const = default;
};

// One token to a term; nothing for a token that names a key with no value.
std::optional<Term> term(std::string_view token);
// The value of a status key (not empty) to its term.
Term statusTerm(std::string_view value);
// The text split at white space outside double quotes, the quotes dropped, empty tokens dropped.
std::vector<std::string> tokens(std::string_view text);

struct Query {
  // The OR groups in the order typed; none is empty. No group at all keeps every session.
  std::vector<std::vector<Term>> groups;

  bool matches(const Subject& subject) const;
  // What of a subject the terms read: the table makes each row's subject with only these.
  Needs needs() const;
  bool operator==(const Query&) const = default;
};

Query parse(std::string_view text);

}  // namespace InspectorQuery
}  // namespace corvane
