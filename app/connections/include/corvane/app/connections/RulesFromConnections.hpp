#pragma once
// What the Connections section turns flows into: an allow rule per flow, the de-duplicated allow
// rules of a list of flows (the export), and a program's per-server decision read from and written
// into a rule list. Pure functions; the caller sends a changed list through the rules client.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/shared/records/AppMatcher.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

// An enabled allow rule for the flow's program and host text, without port, transport or expiry.
Rule allowRule(const FlowEvent& event, Date now);
// One allow rule per distinct program and host, in the order of their first flow.
std::vector<Rule> allowRules(const std::vector<FlowEvent>& events, Date now);
// Exports the shown flows' allow rules to the file `chooseFile` gives (asked only when there is
// something to write) and returns the title and message of the notice that reports it; none when
// the user cancelled the choice.
std::optional<std::pair<std::string, std::string>> exportAllowRules(
    const std::vector<FlowEvent>& shown, Date now,
    const std::function<std::optional<std::filesystem::path>()>& chooseFile);

// The action of the first enabled rule for exactly this program and host, with no port and no
// transport; none without one.
std::optional<Verdict> ruleCoverage(const std::vector<Rule>& rules, const AppMatcher& app, std::string_view host);

// The list without the program's rules for exactly this host (no port, no transport, enabled or
// not), then, with a verdict, one new enabled rule for them appended.
std::vector<Rule> makeRule(std::optional<Verdict> verdict, const std::vector<Rule>& rules, const AppMatcher& app,
                           std::string_view host, Date now);

// The list with a quick decision's rule appended, after dropping the rules of the same program, host,
// port and transport with the other of allow and deny: otherwise an earlier Deny would still win
// over a later Allow of the same reach, and the click would change nothing.
std::vector<Rule> withQuickRule(const std::vector<Rule>& rules, Rule rule);

}  // namespace corvane
