#pragma once
// The rule an answered prompt leaves behind. The filter and the demo engine both make it here, so
// an answer means the same rule wherever it is given.

#include <optional>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/AppMatcher.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

// The program of a flow as a rule names it: its signing identifier with its team when it has one,
// else its path.
AppMatcher programMatcher(const AppIdentity& program);

// Nothing for scope once, nor for a program with neither signing identifier nor path. Otherwise a new enabled rule with
// a random id, created `now`, without expiry: the flow's program; for appAndHost and appHostAndPort the flow's host
// name (else its address) as a host matcher; for appHostAndPort also its port and transport. The action is deny for a
// deny answer and allow for allow and ask alike.
std::optional<Rule> ruleFromPrompt(const FlowEvent& event, const PromptDecision& decision, Date now);

}  // namespace corvane
