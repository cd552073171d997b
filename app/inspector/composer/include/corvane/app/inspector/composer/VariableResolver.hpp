#pragma once
// The variables of one preparation or check: name-to-value layers searched in order (the first
// that holds a name wins) and the generated "$" names. A {{name}} reference takes its value,
// which is itself resolved, at most eight levels deep; what no layer defines stays as written and
// is reported.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRequest.hpp"

namespace corvane {

// The {{name}} syntax, for highlighting, the variables panel and the code export.
namespace VariableSyntax {

struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
struct Reference {
  // Trimmed of tabs and spaces (never of line breaks).
  std::string name;
  // As written, both brace pairs and any blanks inside them.
  std::string raw;
  bool operator==(const Reference&) const = default;
};
using Segment = std::variant<Text, Reference>;

// Literal text and references in order, no two texts side by side; a "{{" whose name is empty or
// holds "{" is text, and the search for a reference goes on behind it.
std::vector<Segment> segments(std::string_view text);

// Every name the request refers to, enabled rows or not, whatever its body kind, each once in the
// order first met: URL, parameters, headers, user name, header name, body, GraphQL query and
// variables, form rows, multipart values.
std::vector<std::string> names(const ComposerRequest& request);

}  // namespace VariableSyntax

// Where a name's value comes from, by the store's three layers.
enum class VariableSource { saved, environment, collection, generated, undefined };

struct VariableResolver {
  using Layer = std::map<std::string, std::string, std::less<>>;

  struct Resolved {
    std::string text;
    // The names used and not defined, each once, in the order first met.
    std::vector<std::string> missing;
    bool operator==(const Resolved&) const = default;
  };

  std::vector<Layer> layers;
  // The value of a name that begins with "$" ("$timestamp"), or none for a name it does not know.
  std::function<std::optional<std::string>(std::string_view)> dynamic;

  // Never fails. A reference is "{{", a name trimmed of white space (not empty, no "{") and "}}".
  // A "$" value is used as it is; a reference met again inside its own expansion, or deeper than
  // eight levels, stays as written and is not reported.
  Resolved resolve(std::string_view text) const;

  // The value of the first layer holding `name` (a "$" name: a generated one), unresolved.
  std::optional<std::string> value(std::string_view name) const;
  // By position in the three layers the store and the flow runner build; a layer that is not
  // there holds nothing.
  VariableSource source(std::string_view name) const;

  // The generated values: "$uuid", "$guid" and "$randomUUID" (lower-case), "$timestamp" and
  // "$timestampMs" (Unix time), "$isoTimestamp" (UTC, whole seconds) and "$randomInt" (0 to 1000
  // from the system's secure random source); none for any other name. Safe on any thread.
  static std::optional<std::string> dynamicValue(std::string_view name);

  // One layer of rows: the enabled ones with a name, a later row of a name replacing an earlier.
  static Layer layer(const std::vector<ComposerPair>& rows);
};

}  // namespace corvane
