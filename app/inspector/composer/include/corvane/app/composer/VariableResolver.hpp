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
#include <vector>

#include "corvane/app/composer/ComposerRequest.hpp"

namespace corvane {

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

  // One layer of rows: the enabled ones with a name, a later row of a name replacing an earlier.
  static Layer layer(const std::vector<ComposerPair>& rows);
};

}  // namespace corvane
