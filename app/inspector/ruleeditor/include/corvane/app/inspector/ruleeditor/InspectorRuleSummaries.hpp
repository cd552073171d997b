#pragma once
// The one-line texts of the Inspector rules list and the rule editor: a kind's label and chip,
// what a rule matches and does, how often it fired, and the list after a drag. Pure functions of
// their arguments; doubtful input gives a fallback text, never a failure.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/data/RuleRecordQueries.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"

namespace corvane {

// "Breakpoint", "Map local", "Map remote", "Rewrite", "Slow", "Block".
std::string_view label(InspectorRuleKind kind);

// The kind chip's label and colours, as kit tones, so the view draws them in the current
// appearance: the label in `ink` on `tint` at `tintOpacity`.
struct InspectorRuleKindChip {
  // Every chip is this wide whatever its label, so the titles beside the chips line up.
  static constexpr int width = 86;

  std::string label;
  Tone ink = Tone::Primary;
  Tone tint = Tone::Clear;
  double tintOpacity = 0;

  bool operator==(const InspectorRuleKindChip&) const = default;
};

InspectorRuleKindChip kindChip(InspectorRuleKind kind);

// "GET any host /api/*": the method upper-cased (left out when blank), the host or "any host",
// then the path unless it is blank or "*"; with a program, its name from `appName` and ", " first.
std::string summary(const InspectorRuleMatch& match, const std::function<std::string(const AppMatcher&)>& appName);

// What the action does: "Pause the response", "Answer with an empty body, status 200",
// "Send to https://staging.example.com, keep the path", "Return 403, never leaves this computer"...
std::string summary(const InspectorRuleAction& action);

// "Set request header Name: value", "Replace "a" with "b" in the response body"...
std::string summary(const RewriteOperation& operation);

// A byte count as the desktop writes file sizes: "512 bytes", "1.5 kB".
std::string ruleByteCountText(std::size_t bytes);

// "1 hit", else the count in the user's locale, digit grouping included, and " hits".
std::string hitCountText(std::int64_t count);

// The list after dragging the rules at `offsets` (kept in their order) to `destination`, an offset
// of the list before the move. Offsets past the end are ignored.
std::vector<InspectorRule> movingRules(std::vector<InspectorRule> rules, const std::set<std::size_t>& offsets,
                                       std::size_t destination);

}  // namespace corvane
