#pragma once
// What the body editor tells of a body as it is typed: whether a JSON body parses with its
// {{name}} references counted as filled in, its pretty form, and whether GraphQL variables are
// JSON. Checks read the text without building a tree, so a body of megabytes is checked quickly.

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The parser's sentence for the JSON problem of `text` once each reference stands as 0 (a lone
// scalar is valid); none when it parses.
std::optional<std::string> jsonProblem(std::string_view text);

struct JsonStatus {
  enum class Kind { hidden, valid, problem };
  Kind kind = Kind::hidden;
  // "Valid JSON", "Valid JSON once variables are filled in", or the problem.
  std::string text;
  bool operator==(const JsonStatus&) const = default;
};
// Hidden for a blank text.
JsonStatus jsonStatus(std::string_view text);

// Whether the text as written (references unfilled) is one JSON value: "Pretty" can be pressed.
bool parsesAsJson(std::string_view text);

// The text re-indented by two spaces as written (member order, numbers and escapes kept); none
// when it is empty or not exactly one JSON value, references unfilled included.
std::optional<std::string> prettyJsonForm(std::string_view text);

// True when GraphQL variables must say "Not valid JSON": not blank, holding no "{{", and not an
// object or an array that parses.
bool graphQLVariablesInvalid(std::string_view text);

}  // namespace corvane
